// The host's side of the runtime, for what drives it (the desktop window, the browser's frames,
// the harness, the benchmarks) and never for a screen: the clock's steps, the machine's backends,
// the idle slices of preparation, the app's ending; and the window that runs the app.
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

class AudioDevice;
class Renderer;
class Services;

// What only a host calls on the runtime: made on the spot, `Host(r).stepFrame(t)`.
class Host {
public:
    explicit Host(Runtime& r) : r_(r) {}
    // Runs every timer, animation and completion that falls due up to `t`, each at its own
    // exact time, then leaves the clock at t.
    void advanceTo(double t) { r_.advanceTo(t); }
    void advance(double ms) { r_.advanceTo(r_.clock().now() + ms); }
    // In frame steps of 1000/60 ms, as a running window would.
    void advanceInFrames(double ms) { r_.advanceInFrames(ms); }
    // One turn of a running window's loop, whatever the backend: moves the clock to the real
    // time `t`; true when something changed by itself and the stage must be drawn again.
    bool stepFrame(double t) { return r_.stepFrame(t); }
    // True while something moves by itself (animation, cross-fade, scroll momentum).
    bool animating() const { return r_.animating(); }
    // Time of the next timer or animation boundary, or +inf.
    double nextDue() const { return r_.nextDue(); }
    // The app is ending or going to the background ("quit", "background", ...): the app's
    // ending handler finishes its pending writes.
    void appEnding(const std::string& why) { r_.appEnding(why); }
    // The machine's lasting storage failed after the files layer had done its part (see
    // Runtime::setStorageHandler for the kinds): the app's handler tells the user.
    void storageProblem(const std::string& kind, const std::vector<std::string>& files, int code) {
        r_.storageProblem(kind, files, code);
    }
    // The device took another size while the app runs (a turned phone, a resized window or
    // browser): W, H and the inset are the new ones from here on, a touch under way ends without
    // a tap, what was prepared or rasterised for the old size goes, and the app's layout handler
    // builds what is shown again. False when nothing changed.
    bool setDevice(const Device& d) { return r_.setDevice(d); }
    // The system's wishes changed while the app runs (the phone's settings for less motion or
    // more contrast): they hold from here on beside the user's own settings, and what is shown
    // is built again. False when nothing changed.
    bool setSystemWishes(bool reducedMotion, bool highContrast) {
        return r_.setSystemWishes(reducedMotion, highContrast);
    }
    // The machine's backends, set by the window (or a test).
    void setServices(std::unique_ptr<Services> s);
    void setAudioDevice(std::unique_ptr<AudioDevice> a);
    void setRenderer(std::unique_ptr<Renderer> r);
    Renderer* renderer() { return r_.renderer(); }
    // A window's screen change waits (up to a second) for the pictures its screen draws first,
    // decoded off the drawing thread, so that no frame decodes them; the screen before stands
    // meanwhile. Off (the default) where time is virtual: scripts, tests and screenshots.
    void holdChangesForPictures(bool on) { r_.holdChangesForPictures(on); }
    // Does the next piece of preloading; false when none is left.
    bool preloadOne() { return r_.preloadOne(); }
    // True when the last preloadOne() only found a decoding thread still at work: the caller
    // may wait a little (for it or for input) before the next.
    bool preloadWaiting() const { return r_.preloadWaiting_; }
    // Draws the stage offscreen (making an offscreen renderer on first use) and saves a PNG.
    bool screenshot(const std::string& path) { return r_.screenshot(path); }
    // Frees the objects removed during the event just handled.
    void collectGarbage() { r_.collectGarbage(); }

private:
    Runtime& r_;
};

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
