#include "trace.h"

#include <cmath>
#include <iostream>

namespace plat {

void Trace::emit(json ev) {
    if (!sink_ && !keep_) return;  // nobody reads the trace (the app, soak runs)
    json out = {{"t", std::round(clock_.now() * 1000) / 1000}};
    for (auto& [k, v] : ev.items()) out[k] = v;
    if (sink_) sink_(out);
    if (keep_) events_.push_back(std::move(out));
}

void Trace::log(const std::string& text, bool echo) {
    emit({{"ev", "log"}, {"text", text}});
    if (echoLog_ && echo) std::cerr << text << "\n";
}

void Trace::logAssetProblem(const std::string& file, const std::string& text) {
    if (assetLogged_[file]) return;
    assetLogged_[file] = true;
    log(text);
}

}  // namespace plat
