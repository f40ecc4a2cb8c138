#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

#include "../platform/channels.h"
#include "../platform/input.h"
#include "../platform/random.h"
#include "../platform/scenes.h"
#include "../platform/services.h"
#include "../platform/stage.h"
#include "../platform/text_layout.h"
#include "../platform/timers.h"
#include "../platform/widgets.h"
#include "app.h"
#include "diary.h"
#include "practice.h"
#include "prepare.h"

namespace app {

const Config config{};

std::array<int, 30> checked{};
std::vector<int> parcedData;
plat::SoundHandle touch02;
float sizeHeader1 = 0, sizeHeader2 = 0, sizeHeader3 = 0, sizeHeader4 = 0, sizeNormal1 = 0, sizeNormal4 = 0;
std::optional<std::string> enterTextText01;
MyApp myapp;

void resetGlobals() {
    checked.fill(0);
    parcedData.clear();
    touch02.reset();
    sizeHeader1 = sizeHeader2 = sizeHeader3 = sizeHeader4 = sizeNormal1 = sizeNormal4 = 0;
    enterTextText01.reset();
    pendingCardWrite = nullptr;
    myapp = MyApp{};
    diary::resetGlobals();
    practice::resetGlobals();
    forgetSettings();
}

// ---- navigation --------------------------------------------------------------------------------
bool openScene(const std::string& id, const std::string& effect, double ms) {
    auto& r = plat::rt();
    r.scenes().removeHidden();
    return r.scenes().gotoScene(id, effect, ms);
}

bool openSceneKeepHidden(const std::string& id, double ms) {
    return plat::rt().scenes().gotoScene(id, "crossFade", ms);
}

void backAction() {
    auto& r = plat::rt();
    r.system().setIdleTimer(true);
    r.timers().cancelAll();
    std::string id = r.scenes().currentSceneId();
    if (id == "menu") return;
    openScene(backTarget(id), "crossFade", 250);
}

bool backblock(const plat::KeyEvent& e) {
    if (e.key != "back") return false;
    if (e.phase == "down") backAction();
    return true;
}

// ---- start-up ----------------------------------------------------------------------------------
namespace {

const char* const kAppLogo = "logo04.png";
const char* const kMakerLogo = "logo-bxq.png";
const char* const kFundLogo = "logo-fund.png";
const char* const kClick = "click01.mp3";

struct Splash {
    Object* background = nullptr;
    Object* appLogo = nullptr;
    Object* makerLogo = nullptr;
    Object* fundLogo = nullptr;
    int timer = 0;
    bool done = false;
};
Splash g_splash;

void setTextSizes() {
    const float w = W();
    sizeHeader1 = w / 10;
    sizeHeader2 = w / 20;
    sizeHeader3 = w / 23;
    sizeHeader4 = w / 12;
    sizeNormal1 = w / 19;
    sizeNormal4 = w / 22;
}

// The splash's pictures on the stage's top layer, over whatever they replace.
void buildSplash() {
    for (Object* o : {g_splash.appLogo, g_splash.makerLogo, g_splash.fundLogo, g_splash.background})
        if (o) plat::removeObject(o);
    Group* top = plat::rt().stage().top();
    const float w = W(), h = H(), hs = Hs();
    g_splash.background = plat::newRect(top, w / 2, h / 2, w, h);
    g_splash.background->fill = colors::base;
    g_splash.background->name = "splash";
    g_splash.appLogo = plat::newImage(top, kAppLogo, 0.3f * h, 0.3f * h);
    g_splash.appLogo->x = w / 2;
    g_splash.appLogo->y = h / 2 - h / 10;
    g_splash.makerLogo = plat::newImage(top, kMakerLogo, 0.2f * hs, 0.2f * hs);
    g_splash.makerLogo->x = 0.3f * w;
    g_splash.makerLogo->y = h / 2 + h / 5;
    g_splash.fundLogo = plat::newImage(top, kFundLogo, 0.2f * hs, 0.2f * hs);
    g_splash.fundLogo->x = 0.7f * w;
    g_splash.fundLogo->y = h / 2 + h / 5;
}

bool g_layingOut = false;
std::vector<std::function<void()>> g_afterLayout;

// The scroll areas of a view, in the order they were made.
void scrollViewsIn(Object* o, std::vector<plat::ScrollView*>& out) {
    if (auto* s = dynamic_cast<plat::ScrollView*>(o)) out.push_back(s);
    if (auto* g = dynamic_cast<Group*>(o))
        for (auto& c : g->children) scrollViewsIn(c.get(), out);
}

// Ends the splash exactly once, whether its timer fired or the back key came first.
void endSplash() {
    if (g_splash.done) return;
    g_splash.done = true;
    for (Object* o : {g_splash.appLogo, g_splash.makerLogo, g_splash.fundLogo, g_splash.background})
        plat::removeObject(o);
    g_splash = Splash{};
    g_splash.done = true;
    show("menu");
}

}  // namespace

bool layingOut() { return g_layingOut; }
void afterLayout(std::function<void()> f) { g_afterLayout.push_back(std::move(f)); }

void layoutAgain() {
    auto& r = plat::rt();
    setTextSizes();
    if (!g_splash.done) buildSplash();
    // How far each scroll area was along its length: the text flows again at the new width, so
    // the same share of it stays in view.
    std::vector<float> along;
    std::vector<plat::ScrollView*> views;
    if (Group* v = r.scenes().currentView()) scrollViewsIn(v, views);
    for (auto* s : views) {
        const float span = s->maxScrollY() - s->minScrollY();
        along.push_back(span > 0 ? (s->scrollY() - s->minScrollY()) / span : 0);
    }
    r.audio().hold();
    r.system().holdRepeats(true);
    r.input().holdKeyboard(true);
    g_layingOut = true;
    g_afterLayout.clear();
    const bool rebuilt = r.scenes().rebuildCurrent();
    g_layingOut = false;
    if (rebuilt && !along.empty()) {
        views.clear();
        scrollViewsIn(r.scenes().currentView(), views);
        for (size_t k = 0; k < views.size() && k < along.size(); ++k) {
            plat::ScrollView* s = views[k];
            const float span = std::max(0.0f, s->maxScrollY() - s->minScrollY());
            s->scrollTo(s->scrollX(), s->minScrollY() + along[k] * span);
        }
    }
    auto after = std::move(g_afterLayout);
    g_afterLayout.clear();
    for (auto& f : after) f();
    r.audio().endHold();
    r.input().holdKeyboard(false);
    r.system().holdRepeats(false);
    r.system().layoutAgain();
}

ScreenNeeds startNeeds() { return {.pictures = {kAppLogo, kMakerLogo, kFundLogo}, .sounds = {kClick}}; }

void start() { startAfterSplashOf(0); }

void startAfterSplashOf(double splashShownMs) {
    auto& r = plat::rt();
    g_splash = Splash{};
    // 1. Status bar in its default style.
    r.system().setStatusBarDefault();
    // 2. The back key, from here on (the splash included). During the splash no screen is
    // current: the key ends the splash early and opens the menu, once.
    r.input().setKeyHandler([](const plat::KeyEvent& e) {
        if (!g_splash.done) {
            if (e.key != "back") return false;
            if (e.phase == "down") {
                plat::rt().system().setIdleTimer(true);
                plat::rt().timers().cancelAll();
                endSplash();
            }
            return true;
        }
        return backblock(e);
    });
    // Whatever way the app ends, answers not yet in the file get there first.
    r.setEndingHandler([] {
        if (pendingCardWrite) pendingCardWrite();
        if (practice::pendingWrite) practice::pendingWrite();
        practice::keepDraft();  // the step's plan as it stands, typing included
        // A half-written diary entry is kept for the next run to offer back.
        if (diary::draft) diary::keepDraft();
    });
    r.setStorageHandler(tellStorageProblem);
    // 3, 4. Flags and the list of "Мои карточки".
    checked.fill(0);
    parcedData.clear();
    // 5. Random numbers from the clock (the runtime seeds from --seed when given).
    if (!r.options().seed) r.random().seed(static_cast<uint32_t>(std::time(nullptr)));
    // 6. The click and its channel.
    touch02 = r.audio().loadSound(kClick);
    r.audio().setVolume(4, 0.1f);
    // 7. Text sizes from the pixel width, drawn at the user's text size (the command line's
    // holds over the stored one, which holds over the system's).
    plat::setTextScale(startingTextSize());
    setTextSizes();
    // 8. The widget look.
    if (r.device().platform == "android") {
        myapp.theme = plat::Theme::Android;
    } else {
        std::string b = r.device().build;
        int build = std::atoi(b.size() > 5 ? b.substr(5, 7).c_str() : "0");
        myapp.theme = build < 1206 ? plat::Theme::IOSOld : plat::Theme::IOS7;
    }
    plat::setTheme(myapp.theme);
    // 9. Every screen, by its declaration.
    for (auto& [id, screen] : screens()) {
        // Once a screen is shown, the screens it leads to are prepared while it stands still.
        r.scenes().registerScene(id, [id = id, s = &screen] {
            applySettings();  // once a run, before the first screen is built
            plat::SceneHandlers handlers = handlersOf(*s);
            handlers.show = [id, show = handlers.show](plat::Scene& sc) {
                if (show) show(sc);
                prepareNeighbours(id);
            };
            return handlers;
        });
    }
    // Screens fade in over the base colour, the background of most of them, not over black.
    r.stage().clearColor = colors::base;
    // 10. The splash, straight onto the stage, and its timer.
    buildSplash();
    r.setLayoutHandler(layoutAgain);
    // While the splash stands still, the menu and the screens it opens are prepared.
    queueNeeds("menu");
    prepareNeighbours("menu");
    // 11. After 3000 ms the splash goes and the menu fades in.
    g_splash.timer = r.timers().performWithDelay(std::max(0.0, 3000 - splashShownMs), endSplash);
}

}  // namespace app
