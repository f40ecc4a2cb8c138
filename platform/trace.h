// The trace and the log: every effect the app has on the outside (a screen shown, a sound
// played, a file written, a log line) as one JSON event stamped with the app's time. Tests read
// it back; --trace streams it.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "clock.h"

namespace plat {

using json = nlohmann::json;

// One event as a line of the trace file. Never throws: a byte that is not UTF-8 (in a path or
// a log line) is written as U+FFFD.
std::string traceLine(const json& ev);
// What the trace says of a file's contents: its size and a hash, never the words themselves.
json contentSummary(const std::string& content);

class Trace {
public:
    // keep: hold every event in memory for events() (tests); echoLog: copy log lines to stderr.
    Trace(const Clock& clock, bool keep, bool echoLog) : clock_(clock), keep_(keep), echoLog_(echoLog) {}
    void emit(json ev);  // adds "t"
    const std::vector<json>& events() const { return events_; }
    void setSink(std::function<void(const json&)> sink) { sink_ = std::move(sink); }
    // A developer-log line: always in the trace, and on the terminal unless `echo` is false
    // (a normal state worth recording but not worth alarming anyone with).
    void log(const std::string& text, bool echo = true);
    // Logs a missing or unreadable asset once per file and run: a screen that is visited again,
    // or that shows the same picture many times, does not repeat the line.
    void logAssetProblem(const std::string& file, const std::string& text);

private:
    const Clock& clock_;
    bool keep_, echoLog_;
    std::vector<json> events_;
    std::function<void(const json&)> sink_;
    std::map<std::string, bool> assetLogged_;
};

}  // namespace plat
