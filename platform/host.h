// Runs the app in a real window: the desktop's event loop, render on demand.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime.h"

namespace plat {

bool displayAvailable();  // DISPLAY or WAYLAND_DISPLAY is set (or a mobile system)
struct WindowOptions {
    bool frameLog = false;   // print the slowest frames and the count over budget at exit
    double quitAfterMs = 0;  // for timed runs: close the window after this much app time
    // For measured runs: what to do at which app time (ms, in order), as if a person did it.
    std::vector<std::pair<double, std::function<void()>>> actions;
    // Looked at on every turn of the loop: true when another launch asked for this window,
    // which then comes to the front (see SingleInstance).
    std::function<bool()> incoming;
};
// Wakes a window's loop that sleeps for events; callable from any thread.
void wakeWindow();
// The runtime must not be headless. Returns the process exit code.
int runWindow(Runtime& r, const std::function<void()>& appStart, const WindowOptions& w);
// Initialises SDL's video-free parts needed headless (fonts, images).
void initHeadlessSdl();
// Starts SDL's video and events with the settings the desktop window and the browser share,
// then the headless parts; false, with a line on stderr, when the window system cannot start.
bool initWindowSdl();
// Why the face in `path` cannot draw the app's texts (unreadable, not a font, no letters);
// empty when it can.
std::string fontFileProblem(const std::string& path);
// Ends the window's process at once, once the app has ended its own way (what it keeps written
// and synced, the trace flushed). The teardown left to the system only waited: the sound
// device's close (SDL drains it: the longest wait, hundreds of ms on a real device), a decode in
// flight on each decoding thread, the renderer's textures and the faces, all of which the
// system frees as the process ends.
[[noreturn]] inline void endProcessNow(int rc) {
    std::fflush(nullptr);
    std::_Exit(rc);
}
// The directory of the running binary with links resolved, or empty where the system has none.
std::string executableDir();

}  // namespace plat
