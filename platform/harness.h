// The testing seam: drives the app through the real layer on the virtual clock, the way a
// person would (touches, keys, alert answers, waiting), and reads back what it did.
#pragma once
#include <functional>
#include <istream>
#include <memory>
#include <string>

#include "host.h"
#include "runtime.h"
#include "trace.h"

namespace plat {

class Harness {
public:
    explicit Harness(Options o);
    ~Harness();
    Runtime& runtime() { return *rt_; }
    // The host's side of the same runtime: the clock, the backends, preparation, the ending.
    Host host() { return Host(*rt_); }

    // Runs the app's start-up and lets the first frame happen.
    void start(const std::function<void()>& appStart);

    void wait(double ms);  // in frame steps of 1000/60 ms
    void down(float x, float y);
    void move(float x, float y);
    void up(float x, float y);
    void tap(float x, float y);
    // Drags from one point to another over `ms`, lifting at the end.
    void drag(float x0, float y0, float x1, float y1, double ms = 300);
    // Taps the topmost visible text whose whole string is `text`, at the centre of its part that
    // is on screen; fails when no such text shows or every one lies off screen.
    bool tapText(const std::string& text, std::string* err = nullptr);
    // A mouse wheel turned over a point by dy content units (positive: towards the end).
    bool wheel(float x, float y, float dy);
    void back();
    void key(const std::string& name);
    bool answerAlert(int button);  // 0 = cancel
    bool screenshot(const std::string& path);
    json dump();

    // Finds display objects: the topmost visible text with this string, or null.
    Object* findText(const std::string& text, bool onlyShown = true);
    std::vector<Object*> allObjects();  // drawing order, current and fading scenes, top, alerts
    std::string sceneOf(Object* o);

    // Trace helpers.
    const std::vector<json>& trace() const { return rt_->trace().events(); }
    size_t traceMark() const { return rt_->trace().events().size(); }
    std::vector<json> since(size_t mark, const std::string& ev = "") const;

    // Script lines (see the README); returns false with a message naming the line.
    bool runScript(std::istream& in, std::string* err,
                   const std::function<void(const std::string&)>& onQuit = nullptr);
    bool runLine(const std::string& line, std::string* err, bool* quit);

private:
    std::unique_ptr<Runtime> rt_;
};

// What the harness reads, for any runtime (the browser's page reads the app through these too):
// the visible objects in drawing order, the scene an object belongs to ("alert" for alerts),
// and the dump of every visible object.
std::vector<Object*> stageObjects(Runtime& r);
std::string sceneOfObject(Runtime& r, Object* o);
json dumpStage(Runtime& r);
// The longest wait a script may ask for: one hour of app time.
inline constexpr double kMaxWaitMs = 3600000;
// The longest script line, in bytes: a longer one stops the run with its line number.
inline constexpr size_t kMaxScriptLine = 65536;
// A piece of a script line for an error message: quoted, control bytes escaped, at most 200
// characters.
std::string scriptQuote(const std::string& s);
// Strict numbers for the command line and scripts: the whole word or nothing.
bool parseWholeArg(const std::string& w, long long lo, long long hi, long long* v);
bool parseNumberArg(const std::string& w, double* v);

// Parses a script's TEXT argument: the rest of the line, or a double-quoted string with \n, \"
// and \\ escapes.
bool parseTextArg(const std::string& rest, std::string* out);

}  // namespace plat
