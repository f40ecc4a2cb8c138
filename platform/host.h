// Runs the app in a real window: the desktop's event loop, render on demand.
#pragma once
#include <functional>

#include "runtime.h"

namespace plat {

bool displayAvailable();  // DISPLAY or WAYLAND_DISPLAY is set (or a mobile system)
struct WindowOptions {
    bool frameLog = false;  // print the slowest frames and the count over budget at exit
    double quitAfterMs = 0; // for timed runs: close the window after this much app time
};
// The runtime must not be headless. Returns the process exit code.
int runWindow(Runtime& r, const std::function<void()>& appStart, const WindowOptions& w);
// Initialises SDL's video-free parts needed headless (fonts, images).
void initHeadlessSdl();

}  // namespace plat
