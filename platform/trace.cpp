#include "trace.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace plat {

std::string traceLine(const json& ev) { return ev.dump(-1, ' ', false, json::error_handler_t::replace); }

json contentSummary(const std::string& content) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a: enough to tell two writes apart in a trace
    for (unsigned char c : content) h = (h ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return {{"bytes", content.size()}, {"fnv1a", hex}};
}

void Trace::emit(json ev) {
    if (!sink_ && !keep_) return;  // nobody reads the trace (the app, soak runs)
    json out = {{"t", std::round(clock_.now() * 1000) / 1000}};
    for (auto& [k, v] : ev.items()) out[k] = v;
    if (sink_) sink_(out);
    if (keep_) events_.push_back(std::move(out));
}

void Trace::log(const std::string& text, bool echo) {
    emit({{"ev", "log"}, {"text", text}});
    // stdio rather than a stream: the browser build then links no stream code at all
    if (echoLog_ && echo) std::fprintf(stderr, "%s\n", text.c_str());
}

void Trace::logAssetProblem(const std::string& file, const std::string& text) {
    if (assetLogged_[file]) return;
    assetLogged_[file] = true;
    log(text);
}

}  // namespace plat
