// The desktop host: the phone-shaped window and its event loop, asleep while nothing moves.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "../host.h"
#include "../identity.h"
#include "../input.h"
#include "../sdl/frame_loop.h"
#include "../sdl/sdl_backend.h"
#include "../services.h"
#include "../trace.h"

namespace plat {

bool displayAvailable() {
#if defined(__ANDROID__) || defined(__IPHONEOS__)
    return true;
#else
    const char* d = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    const char* v = std::getenv("SDL_VIDEODRIVER");  // an explicit choice, e.g. "offscreen"
    return (d && *d) || (w && *w) || (v && *v);
#endif
}

void wakeWindow() {
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    SDL_PushEvent(&e);
}

int runWindow(Runtime& r, const std::function<void()>& appStart, const WindowOptions& wo) {
    // The window class (X11) and app id (Wayland) by which the desktop matches the window to the
    // app's desktop entry and icon; a user's own setting wins.
    SDL_setenv("SDL_VIDEO_X11_WMCLASS", ROVNODUKH_APP_ID, 0);
    SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", ROVNODUKH_APP_ID, 0);
    SDL_SetHint(SDL_HINT_APP_NAME, "Ровнодух Lite");
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    if (!initWindowSdl()) return 1;
    const Device& dev = r.device();
    SDL_Rect usable{0, 0, 1280, 800};
    SDL_GetDisplayUsableBounds(0, &usable);
    float scale = std::min({1.0f, 0.92f * float(usable.h) / float(dev.H), 0.92f * float(usable.w) / float(dev.W)});
    int ww = std::max(200, int(float(dev.W) * scale)), wh = std::max(300, int(float(dev.H) * scale));
    SDL_Window* win = SDL_CreateWindow("Ровнодух Lite", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ww, wh,
                                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!win) {
        std::fprintf(stderr, "could not open a window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Renderer* sr = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!sr) sr = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    if (!sr) {
        std::fprintf(stderr, "could not draw into the window: %s\n", SDL_GetError());
        SDL_DestroyWindow(win);
        return 1;
    }
    // Small enough for a laptop's corner, large enough that the phone stays readable.
    const int minH = std::min(wh, 640), minW = std::max(1, int(float(minH) * float(dev.W) / float(dev.H)));
    SDL_SetWindowMinimumSize(win, minW, minH);
    // The app works in device pixels; the window only shows them scaled to fit.
    SDL_RenderSetLogicalSize(sr, dev.W, dev.H);
    auto renderer = std::make_unique<SdlRenderer>(sr, win, nullptr, dev.W, dev.H, r.options().assetDir);
    SdlRenderer* sdlRenderer = renderer.get();
    // Glyphs are rasterised at the output's real pixel size (the high-DPI drawable, not the
    // window's points), and again whenever the window is resized.
    auto fitPixelScale = [&] {
        int ow = 0, oh = 0;
        if (SDL_GetRendererOutputSize(sr, &ow, &oh) == 0 && ow > 0 && oh > 0)
            sdlRenderer->setPixelScale(std::min(float(ow) / float(dev.W), float(oh) / float(dev.H)));
    };
    fitPixelScale();
    Host(r).setRenderer(std::move(renderer));
    Host(r).holdChangesForPictures(true);
    Host(r).setServices(makeServices());
    // SDL starts with the screen saver off; the app's idle timer starts on (the menus).
    if (r.system().idleTimer())
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
    r.trace().emit({{"ev", "screenSaver"}, {"on", SDL_IsScreenSaverEnabled() == SDL_TRUE}});
    SDL_StartTextInput();
    SDL_StopTextInput();

    const Uint64 freq = SDL_GetPerformanceFrequency();
    const Uint64 t0 = SDL_GetPerformanceCounter();
    auto appNow = [&] { return 1000.0 * double(SDL_GetPerformanceCounter() - t0) / double(freq); };
    // A resized window lays the app out again at its new shape, at the scale it opened with (so
    // text keeps its size on the screen); a landscape one shows the portrait column of its height.
    const float openScale = std::max(0.05f, sdlRenderer->pixelScale());
    auto reshape = [&] {
        int ow = 0, oh = 0;
        if (SDL_GetRendererOutputSize(sr, &ow, &oh) != 0 || ow <= 0 || oh <= 0) return;
        Device d = dev;
        d.H = std::max(kMinDeviceSide, int(std::lround(float(oh) / openScale)));
        d.W = std::max(kMinDeviceSide, int(std::lround(float(ow) / openScale)));
        if (d.W > d.H) d.W = std::max(kMinDeviceSide, int(std::lround(double(d.H) * kColumnAspect)));
        d.screenW = d.W;
        d.screenH = d.H;
        d.T = std::min(d.T, float(d.H) / 4);
        d.Ws = float(d.W);
        d.Hs = float(d.H) - d.T;
        // the window's own rounding is no new shape
        if (std::abs(d.W - dev.W) <= 2 && std::abs(d.H - dev.H) <= 2) return;
        SDL_RenderSetLogicalSize(sr, d.W, d.H);  // SDL centres it with bars where the shapes differ
        Host(r).advanceTo(appNow());
        Host(r).setDevice(d);
        fitPixelScale();
    };
    FrameLoop loop(r, sr,
                   {.now = appNow,
                    .makeAudio = [] { return makeAudioDevice(); },
                    .onEvent =
                        [&](const SDL_Event& e) {
                            if (e.type != SDL_WINDOWEVENT || e.window.event != SDL_WINDOWEVENT_SIZE_CHANGED)
                                return;
                            // Without a window manager nothing else holds the minimum size.
                            int cw = e.window.data1, ch = e.window.data2;
                            if (cw < minW || ch < minH)
                                SDL_SetWindowSize(win, std::max(cw, minW), std::max(ch, minH));
                            reshape();
                            fitPixelScale();
                        }});
    appStart();
    // A bounded record of frame times, however long the app runs: the slowest few, the count
    // and the count over budget; frames per second of app time only for --frame-log, capped.
    constexpr size_t kSlowest = 10, kSeconds = 600;
    std::vector<double> slowest;
    size_t framesDrawn = 0, overBudget = 0;
    std::vector<int> perSecond;
    Uint64 lastFrame = SDL_GetPerformanceCounter();
    bool running = true;
    size_t nextAction = 0;
    while (running) {
        // Sleep until an event or the next timer while nothing moves.
        const bool busy = loop.busy();
        const double wake = nextAction < wo.actions.size()
                                ? std::min(Host(r).nextDue(), wo.actions[nextAction].first)
                                : Host(r).nextDue();
        // Idle time (the splash, a still screen) decodes pictures queued by the app.
        if (loop.idleSlice(wake)) {
            // The decoding thread is at work: wait for it, or for input, without spinning.
            if (Host(r).preloadWaiting()) SDL_WaitEventTimeout(nullptr, 2);
            continue;
        }
        SDL_Event e;
        bool got;
        if (busy) {
            got = SDL_PollEvent(&e);
        } else {
            double due = wake - appNow();
            int timeout = due > 1e9 ? 1000 : std::clamp(int(due), 0, 1000);
            got = SDL_WaitEventTimeout(&e, timeout);
        }
        // A frame's time counts from here: the taps and timers it handles build screens too.
        const Uint64 woke = SDL_GetPerformanceCounter();
        if (got && !loop.feed(&e)) running = false;
        double now = appNow();
        if (wo.incoming && wo.incoming()) {
            Host(r).advanceTo(now);
            SDL_ShowWindow(win);
            SDL_RestoreWindow(win);
            SDL_RaiseWindow(win);
            loop.changed();
        }
        for (; nextAction < wo.actions.size() && now >= wo.actions[nextAction].first; ++nextAction) {
            Host(r).advanceTo(now);
            wo.actions[nextAction].second();
            loop.changed();
        }
        loop.step(now);
        if (running && wo.quitAfterMs > 0 && now >= wo.quitAfterMs) {
            Host(r).appEnding("quit");
            running = false;
        }
        if (loop.draw()) {
            const double ms = 1000.0 * double(SDL_GetPerformanceCounter() - woke) / double(freq);
            ++framesDrawn;
            if (ms > 16.7) ++overBudget;
            if (slowest.size() < kSlowest || ms > slowest.back()) {
                slowest.insert(std::upper_bound(slowest.begin(), slowest.end(), ms, std::greater<>()), ms);
                if (slowest.size() > kSlowest) slowest.pop_back();
            }
            // Without a working vsync, hold the frame rate at 60 rather than spinning.
            double spent = 1000.0 * double(SDL_GetPerformanceCounter() - lastFrame) / double(freq);
            if (spent < 1000.0 / 60.0 - 0.5) SDL_Delay(Uint32(1000.0 / 60.0 - spent));
            lastFrame = SDL_GetPerformanceCounter();
            size_t sec = size_t(now / 1000.0);
            if (wo.frameLog && sec < kSeconds) {
                if (perSecond.size() <= sec) perSecond.resize(sec + 1, 0);
                ++perSecond[sec];
            }
            if (running) loop.shown();
        }
    }
    if (wo.frameLog) {
        std::printf("frames drawn: %zu, over 16.7 ms: %zu\nslowest (ms):", framesDrawn, overBudget);
        for (double v : slowest) std::printf(" %.2f", v);
        std::printf("\nframes in each second of app time:");
        for (int n : perSecond) std::printf(" %d", n);
        std::printf("\n");
    }
    return 0;
}

}  // namespace plat
