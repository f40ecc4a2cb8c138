// The app as a whole: its config and globals, the start-up, and navigation with the back key.
#pragma once
#include <optional>
#include <string>

#include "../platform/identity.h"
#include "../platform/sound.h"
#include "../platform/widgets.h"

namespace plat {
struct KeyEvent;
}  // namespace plat

namespace app {

// ---- config ----------------------------------------------------------------------------------
struct Config {
    const char* name = "РовнодухLite";
    const char* version = ROVNODUKH_VERSION;
    const char* packageId = ROVNODUKH_APP_ID;
    int fps = 60;
    bool contentScaling = false;
    const char* buildMode = "release";
};
extern const Config config;

// ---- globals ---------------------------------------------------------------------------------
extern plat::SoundHandle touch02;
extern float sizeHeader1, sizeHeader2, sizeHeader3, sizeHeader4, sizeNormal1, sizeNormal4;
extern std::optional<std::string> enterTextText01;

struct MyApp {
    plat::Theme theme = plat::Theme::Android;
};
extern MyApp myapp;

// ---- start-up --------------------------------------------------------------------------------
// The start-up sequence: globals, back key, splash for 3000 ms, then the main menu.
void start();
// The same, where the browser's page has already shown the splash for `ms`, drawn by itself
// while the code loaded: the splash stands that much less.
void startAfterSplashOf(double ms);
// Resets every global to its state before start-up (a fresh launch in tests).
void resetGlobals();

// ---- navigation ------------------------------------------------------------------------------
// The opening rule: discard every hidden scene, then open the target.
bool openScene(const std::string& id, const std::string& effect = "crossFade", double ms = 350);
// The game's exception: open without discarding hidden scenes.
bool openSceneKeepHidden(const std::string& id, double ms);
// The hardware key handler.
bool backblock(const plat::KeyEvent& e);
void backAction();

}  // namespace app
