// The desktop window's own loop, on SDL's offscreen driver: what a person resizing it sees.
#include <SDL.h>

#include <filesystem>
#include <vector>

#include "fixture.h"
#include "platform/device.h"
#include "platform/host.h"
#include "platform/runtime.h"
#include "platform/trace.h"

namespace {

// The app's one window (the only one this process opens).
SDL_Window* theWindow() {
    for (Uint32 id = 1; id < 64; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
    return nullptr;
}

}  // namespace

TEST(Window, AResizedWindowLaysTheAppOutAtItsNewShapeAndKeepsItsMinimum) {
    testing_app::EnvGuard video("SDL_VIDEODRIVER", "offscreen");
    testing_app::EnvGuard sound("SDL_AUDIODRIVER", "dummy");
    const std::string dir = testing_app::newScratchDir("window-resize");
    struct Seen {
        int winW = 0, winH = 0, minW = 0, minH = 0;  // the window as it opened
        plat::Device wider, landscape, shrunk;
        int shrunkW = 0, shrunkH = 0;
        bool found = false;
    } seen;
    int rc = 1;
    {
        plat::Options o;
        o.headless = false;
        o.device = *plat::deviceProfile("1080x2340");
        o.assetDir = testing_app::assetDir();
        o.dataDir = dir;
        plat::Runtime r(o);
        plat::WindowOptions wo;
        // Once the menu stands: a quarter wider, then wider than tall, then far too small.
        wo.actions.push_back({3800, [&] {
                                  SDL_Window* w = theWindow();
                                  if (!(seen.found = w != nullptr)) return;
                                  SDL_GetWindowSize(w, &seen.winW, &seen.winH);
                                  SDL_GetWindowMinimumSize(w, &seen.minW, &seen.minH);
                                  SDL_SetWindowSize(w, seen.winW * 5 / 4, seen.winH);
                              }});
        wo.actions.push_back({4300, [&] {
                                  seen.wider = r.device();
                                  if (SDL_Window* w = theWindow())
                                      SDL_SetWindowSize(w, seen.winH * 2, seen.winH);
                              }});
        wo.actions.push_back({4800, [&] {
                                  seen.landscape = r.device();
                                  if (SDL_Window* w = theWindow()) SDL_SetWindowSize(w, 20, 20);
                              }});
        wo.actions.push_back({5300, [&] {
                                  seen.shrunk = r.device();
                                  if (SDL_Window* w = theWindow())
                                      SDL_GetWindowSize(w, &seen.shrunkW, &seen.shrunkH);
                              }});
        wo.quitAfterMs = 5600;
        rc = plat::runWindow(
            r, [] { app::start(); }, wo);
        ASSERT_EQ(rc, 0);
        ASSERT_TRUE(seen.found);
        ASSERT_GT(seen.winW, 0);
        const double perPixel = 2340.0 / seen.winH;  // the app's pixels per window pixel

        // Text keeps its size on the screen: a quarter more window is a quarter more of the
        // app's pixels across, at the same height, not larger letters.
        EXPECT_NEAR(seen.wider.W, 1080 * 1.25, perPixel + 2);
        EXPECT_EQ(seen.wider.H, 2340);
        EXPECT_EQ(seen.wider.screenW, seen.wider.W);
        EXPECT_FLOAT_EQ(seen.wider.Ws, float(seen.wider.W));
        EXPECT_FLOAT_EQ(seen.wider.Hs, 2340 - seen.wider.T);
        // Wider than tall: the portrait column of its height, not a stretched phone.
        EXPECT_EQ(seen.landscape.H, 2340);
        EXPECT_NEAR(seen.landscape.W, 2340 * plat::kColumnAspect, 1);
        // Too small: the window holds its minimum, and the app takes that shape.
        ASSERT_GT(seen.minW, 0);
        EXPECT_EQ(seen.shrunkW, seen.minW);
        EXPECT_EQ(seen.shrunkH, seen.minH);
        EXPECT_NEAR(seen.shrunk.H, seen.minH * perPixel, perPixel + 2);
        EXPECT_NEAR(seen.shrunk.W, seen.minW * perPixel, perPixel + 2);

        // Each new shape reached the app, and the screen on show was built again at it.
        std::vector<int> widths;
        bool rebuiltAfterEach = true;
        const auto& ev = r.trace().events();
        for (size_t i = 0; i < ev.size(); ++i) {
            if (ev[i].value("ev", "") != "device") continue;
            widths.push_back(ev[i].value("W", 0));
            rebuiltAfterEach = rebuiltAfterEach && i + 1 < ev.size() && ev[i + 1].value("ev", "") == "scene" &&
                               ev[i + 1].value("id", "") == "menu";
        }
        ASSERT_GE(widths.size(), 2u);
        EXPECT_EQ(widths[0], seen.wider.W);
        EXPECT_EQ(widths[1], seen.landscape.W);
        EXPECT_TRUE(rebuiltAfterEach);
        app::resetGlobals();
    }
    std::filesystem::remove_all(dir);
}
