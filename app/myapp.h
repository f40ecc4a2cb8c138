// The app as a whole: its config and globals, the start-up, and navigation with the back key.
#pragma once
#include <functional>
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
// Lays out again what is shown, at the device's present size (the runtime calls it when the
// device takes another size): the text sizes follow the width, the splash or the current screen
// is built again in place, and what the user has there stays: the screen itself, how far it is
// scrolled, an open alert, a sound that plays (it plays on where it was), typed text.
void layoutAgain();
// True while layoutAgain builds the screen: its create may take up what its last build left
// (a field being typed into, an exercise under way) instead of starting afresh.
bool layingOut();
// Runs once the screen built again has its scroll positions back (a field scrolled into view).
void afterLayout(std::function<void()> f);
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
