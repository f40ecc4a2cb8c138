// The app in a browser tab: the page's animation frames drive the loop, the canvas is the
// phone's screen, and the page (web/app.js) supplies files, storage, history and audio unlock.
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <optional>
#include <string>

#include "../assets.h"
#include "../channels.h"
#include "../device.h"
#include "../harness.h"
#include "../host.h"
#include "../input.h"
#include "../scenes.h"
#include "../services.h"
#include "../stage.h"
#include "../trace.h"
#include "../sdl/frame_loop.h"
#include "../sdl/sdl_backend.h"
#include "web_bridge.h"

namespace plat {

bool displayAvailable() { return true; }

namespace {

struct Loop {
    Runtime* r = nullptr;
    std::function<void()> appStart;
    WindowOptions opts;
    std::unique_ptr<FrameLoop> turn;
    SDL_Window* win = nullptr;
    double t0 = 0;
    bool appStarted = false;
    double now() const { return emscripten_get_now() - t0; }
};
Loop* loop = nullptr;

void frame() {
    Loop& L = *loop;
    if (!L.appStarted) {
        // The canvas and its renderer were made while the page fetched the splash's files and
        // read the stored cards; the app starts once both are in.
        if (!web::filesReady()) return;
        L.appStarted = true;
        L.t0 = emscripten_get_now();
        L.appStart();
        web::started();
    }
    FrameLoop& turn = *L.turn;
    turn.feed();  // a page is not closed from within: the tab goes with it
    turn.step(L.now());
    if (turn.draw())
        turn.shown();
    else
        turn.idleSlice(Host(*L.r).nextDue());
}

}  // namespace

namespace web {
bool appTime(double* now) {
    if (!hasRuntime() || !loop || !loop->appStarted) return false;
    *now = loop->now();
    return true;
}
void redrawSoon() {
    if (loop && loop->turn) loop->turn->changed();
}
}  // namespace web

// The page is the one window of its tab; no other launch hands it requests.
void wakeWindow() {}

int runWindow(Runtime& r, const std::function<void()>& appStart, const WindowOptions& wo) {
    // Keys go to the app only while the page has them; the page's own shortcuts stay the browser's.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    if (!initWindowSdl()) return 1;
    const Device& dev = r.device();
    // The canvas holds the device's pixels; the page's style sizes it to the viewport.
    SDL_Window* win = SDL_CreateWindow("Ровнодух Lite", 0, 0, dev.W, dev.H, 0);
    SDL_Renderer* sr = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (win && !sr) sr = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    if (!sr) {
        std::fprintf(stderr, "could not draw into the canvas: %s\n", SDL_GetError());
        return 1;
    }
    Host(r).setRenderer(std::make_unique<SdlRenderer>(sr, win, nullptr, dev.W, dev.H, r.options().assetDir));
    Host(r).setServices(web::makeServices({
        .audio = r.audio(),
        .assets = r.assets(),
        .fonts = r.fonts(),
        .renderer = [&r] { return Host(r).renderer(); },
        .storage = [&r](const std::string& kind, const std::vector<std::string>& files,
                        int code) { Host(r).storageProblem(kind, files, code); },
    }));
    r.scenes().setGate(web::sceneGate);
    static Loop L;
    L.r = &r;
    L.appStart = appStart;
    L.opts = wo;
    L.win = win;
    L.t0 = emscripten_get_now();
    L.turn = std::make_unique<FrameLoop>(
        r, sr,
        FrameLoop::Hooks{.now = [] { return loop->now(); },
                         .makeAudio = [] { return web::makeAudioDevice(); },
                         // A still screen decodes the pictures the app queued for the pages it
                         // leads to, once the page has fetched them.
                         .mayPrepare = [] { return web::allFetched(); },
                         .firstFrame = [] { web::firstFrame(); }});
    loop = &L;
    // Does not return: the browser calls frame() before every repaint, and the objects on this
    // stack (the runtime) stay where they are.
    emscripten_set_main_loop(frame, 0, 1);
    return 0;
}

}  // namespace plat

// ---- what the page calls ------------------------------------------------------------------------
extern "C" {

EMSCRIPTEN_KEEPALIVE const char* rovnodukh_scene() {
    static std::string id;
    id = plat::hasRuntime() ? plat::rt().scenes().currentSceneId() : std::string();
    return id.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* rovnodukh_dump() {
    static std::string out;
    out = plat::hasRuntime() ? plat::dumpStage(plat::rt()).dump() : std::string("[]");
    return out.c_str();
}

// A key pressed and released outside the canvas: the browser's Back (and the phone's back
// gesture) is "back"; while typing, the page's text field sends "backspace" and "return".
EMSCRIPTEN_KEEPALIVE void rovnodukh_key(const char* name) {
    if (!plat::hasRuntime() || !plat::loop || !plat::loop->appStarted) return;
    plat::Runtime& r = plat::rt();
    plat::Host(r).advanceTo(plat::loop->now());
    r.input().key(name, "down");
    r.input().key(name, "up");
    plat::loop->turn->changed();
}

// Text typed into the page's text field while the app takes typing.
EMSCRIPTEN_KEEPALIVE void rovnodukh_text(const char* utf8) {
    if (!plat::hasRuntime() || !plat::loop || !plat::loop->appStarted) return;
    plat::Host(plat::rt()).advanceTo(plat::loop->now());
    plat::rt().input().textInput(utf8);
    plat::loop->turn->changed();
}

// The page is hidden or left: a phone may end a hidden app without another word, so the app
// finishes its pending writes now (the page then copies them into the lasting storage).
EMSCRIPTEN_KEEPALIVE void rovnodukh_hidden() {
    if (!plat::hasRuntime() || !plat::loop || !plat::loop->appStarted) return;
    plat::Host(plat::rt()).advanceTo(plat::loop->now());
    plat::Host(plat::rt()).appEnding("background");
}

// The page saw a touch become a gesture of the browser's (a second finger: the pinch that
// zooms the page, or the browser's own touchcancel): it ends without a tap.
EMSCRIPTEN_KEEPALIVE void rovnodukh_touch_cancel() {
    if (!plat::hasRuntime() || !plat::loop || !plat::loop->appStarted) return;
    plat::Host(plat::rt()).advanceTo(plat::loop->now());
    plat::loop->turn->input().cancelTouch(plat::rt());
    plat::loop->turn->changed();
}

// The viewport took another shape (the phone turned, the window resized, the page zoomed): the
// canvas takes the device pixels of the new one ("WxH+T:platform", as --device) and the app lays
// out again at that size. False for a shape the app cannot take (the page keeps the old one).
EMSCRIPTEN_KEEPALIVE int rovnodukh_device(const char* shape) {
    if (!plat::hasRuntime() || !plat::loop) return 0;
    std::string why;
    std::optional<plat::Device> d = plat::deviceProfile(shape, &why);
    if (!d) {
        std::fprintf(stderr, "the page's new shape is refused: %s\n", why.c_str());
        return 0;
    }
    plat::Runtime& r = plat::rt();
    d->build = r.device().build;
    SDL_SetWindowSize(plat::loop->win, d->W, d->H);  // the canvas's own pixels
    if (plat::loop->appStarted) plat::Host(r).advanceTo(plat::loop->now());
    plat::Host(r).setDevice(*d);
    plat::loop->turn->changed();
    return 1;
}

// The phone's wish for less motion or more contrast changed while the page is open.
EMSCRIPTEN_KEEPALIVE void rovnodukh_system_wishes(int reducedMotion, int highContrast) {
    if (!plat::hasRuntime() || !plat::loop || !plat::loop->appStarted) return;
    plat::Runtime& r = plat::rt();
    plat::Host(r).advanceTo(plat::loop->now());
    if (plat::Host(r).setSystemWishes(reducedMotion != 0, highContrast != 0)) plat::loop->turn->changed();
}

// Something outside the loop changed what is seen (a fetched picture, the page shown again).
EMSCRIPTEN_KEEPALIVE void rovnodukh_redraw() {
    if (plat::loop) plat::loop->turn->changed();
}

}  // extern "C"
