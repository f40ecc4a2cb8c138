#include <algorithm>
#include <cstdlib>
#include <ctime>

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
}

// ---- screen registry ---------------------------------------------------------------------------
static std::map<std::string, ScreenFactory>& registry() {
    static std::map<std::string, ScreenFactory> r;
    return r;
}

ScreenRegistrar::ScreenRegistrar(const char* id, ScreenFactory f) { registry()[id] = std::move(f); }
const std::map<std::string, ScreenFactory>& screens() { return registry(); }

const std::vector<std::string>& sceneIds() {
    // clang-format off
    static const std::vector<std::string> ids = {
        "menu",      "menu1-1",   "menu2-1",   "menu3-1", "menu3-2", "menu3-3",   "menu4-1",
        "page1-1",   "page1-2",   "page1-3",   "page2-1", "page2-2-0", "page2-2", "page2-3",
        "page3-1-1", "page3-1-2", "page3-1-3", "page3-2-1", "page3-3", "page3-4", "page3-4-1", "page3-4-2", "page3-5",
        "page3-6", "page3-6-2", "page3-6-2-1", "page3-6-2-2", "page3-6-2-3",
        "page4-1",   "page4-2",   "page5-1"};
    // clang-format on
    return ids;
}

// ---- navigation --------------------------------------------------------------------------------
// clang-format off
const std::map<std::string, std::string> backTargets = {
    {"page1-1", "menu1-1"},   {"page1-2", "menu1-1"},   {"page1-3", "menu1-1"},
    {"page2-1", "menu2-1"},   {"page2-2", "menu2-1"},   {"page2-2-0", "menu2-1"},
    {"page2-3", "menu2-1"},   {"menu3-2", "menu3-1"},   {"menu3-3", "menu3-1"},
    {"page3-3", "menu3-1"},   {"page3-4", "menu3-1"},   {"page3-4-1", "page3-4"}, {"page3-4-2", "page3-4-1"},   {"page3-5", "menu3-1"},
    {"page3-6", "menu3-1"},     {"page3-6-2", "page3-6"},   {"page3-6-2-1", "page3-6-2"},
    {"page3-6-2-2", "page3-6-2"}, {"page3-6-2-3", "page3-6-2-2"},
    {"page3-1-1", "menu3-2"}, {"page3-1-2", "menu3-2"}, {"page3-1-3", "menu3-2"},
    {"page3-2-1", "menu3-3"}, {"page4-1", "menu4-1"},   {"page4-2", "menu4-1"},
};
// clang-format on

std::string backTarget(const std::string& id) {
    auto it = backTargets.find(id);
    return it == backTargets.end() ? "menu" : it->second;
}

bool openScene(const std::string& id, const std::string& effect, double ms) {
    auto& r = plat::rt();
    r.removeHidden();
    return r.gotoScene(id, effect, ms);
}

bool openSceneKeepHidden(const std::string& id, double ms) { return plat::rt().gotoScene(id, "crossFade", ms); }

void backAction() {
    auto& r = plat::rt();
    r.setIdleTimer(true);
    r.cancelAllTimers();
    std::string id = r.currentSceneId();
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

struct Splash {
    Object* background = nullptr;
    Object* appLogo = nullptr;
    Object* makerLogo = nullptr;
    Object* fundLogo = nullptr;
    int timer = 0;
    bool done = false;
};
Splash g_splash;

// Ends the splash exactly once, whether its timer fired or the back key came first.
void endSplash() {
    if (g_splash.done) return;
    g_splash.done = true;
    for (Object* o : {g_splash.appLogo, g_splash.makerLogo, g_splash.fundLogo, g_splash.background})
        plat::removeObject(o);
    g_splash = Splash{};
    g_splash.done = true;
    myapp.showScreen1();
}

}  // namespace

void start() {
    auto& r = plat::rt();
    g_splash = Splash{};
    // 1. Status bar in its default style.
    r.setStatusBarDefault();
    // 2. The back key, from here on (the splash included). During the splash no screen is
    // current: the key ends the splash early and opens the menu, once.
    r.setKeyHandler([](const plat::KeyEvent& e) {
        if (!g_splash.done) {
            if (e.key != "back") return false;
            if (e.phase == "down") {
                plat::rt().setIdleTimer(true);
                plat::rt().cancelAllTimers();
                endSplash();
            }
            return true;
        }
        return backblock(e);
    });
    // Whatever way the app ends, answers not yet in the file get there first.
    r.setEndingHandler([] {
        if (pendingCardWrite) pendingCardWrite();
    });
    // 3, 4. Flags and the list of "Мои карточки".
    checked.fill(0);
    parcedData.clear();
    // 5. Random numbers from the clock (the runtime seeds from --seed when given).
    if (!r.options().seed) r.seedRandom(static_cast<uint32_t>(std::time(nullptr)));
    // 6. The click and its channel.
    touch02 = r.loadSound("click01.mp3");
    r.setVolume(4, 0.1f);
    // 7. Text sizes from the pixel width.
    const float w = W();
    sizeHeader1 = w / 10;
    sizeHeader2 = w / 20;
    sizeHeader3 = w / 23;
    sizeHeader4 = w / 12;
    sizeNormal1 = w / 19;
    sizeNormal4 = w / 22;
    // 8. The widget look.
    if (r.platformName() == "android") {
        myapp.theme = plat::Theme::Android;
    } else {
        std::string b = r.buildString();
        int build = std::atoi(b.size() > 5 ? b.substr(5, 7).c_str() : "0");
        myapp.theme = build < 1206 ? plat::Theme::IOSOld : plat::Theme::IOS7;
    }
    plat::setTheme(myapp.theme);
    // 9. Navigation functions.
    auto nav = [](const char* id, const char* effect = "crossFade") {
        return [id, effect] { return openScene(id, effect, 350); };
    };
    myapp.showScreen1 = nav("menu");
    myapp.showMenu11 = nav("menu1-1");
    myapp.showMenu21 = nav("menu2-1");
    myapp.showMenu31 = nav("menu3-1");
    myapp.showMenu41 = nav("menu4-1");
    myapp.showMenu32 = nav("menu3-2");
    myapp.showMenu33 = nav("menu3-3");
    myapp.showPage111 = nav("page1-1");
    myapp.showPage112 = nav("page1-2");
    myapp.showPage113 = nav("page1-3");
    myapp.showPage211 = nav("page2-1", "none");
    myapp.showPage220 = nav("page2-2-0");
    myapp.showPage213 = nav("page2-3");
    myapp.showPage311 = nav("page3-1-1");
    myapp.showPage312 = nav("page3-1-2");
    myapp.showPage313 = nav("page3-1-3");
    myapp.showPage321 = nav("page3-2-1");
    myapp.showPage331 = nav("page3-3");
    myapp.showPage341 = nav("page3-4");
    myapp.showPage3410 = nav("page3-4-1");
    myapp.showPage3420 = nav("page3-4-2");
    myapp.showPage351 = nav("page3-5");
    myapp.showPage361 = nav("page3-6");
    myapp.showPage411 = nav("page4-1");
    myapp.showPage421 = nav("page4-2");
    myapp.showPage510 = nav("page5-1");
    for (auto& [id, f] : screens()) {
        // Once a screen is shown, the screens it leads to are prepared while it stands still.
        r.registerScene(id, [id = id, f = f] {
            plat::SceneHandlers handlers = f();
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
    Group* top = r.stage().top();
    const float h = H(), hs = Hs();
    g_splash.background = plat::newRect(top, w / 2, h / 2, w, h);
    g_splash.background->fill = colors::base;
    g_splash.background->name = "splash";
    g_splash.appLogo = plat::newImage(top, "logo04.png", 0.3f * h, 0.3f * h);
    g_splash.appLogo->x = w / 2;
    g_splash.appLogo->y = h / 2 - h / 10;
    g_splash.makerLogo = plat::newImage(top, "logo-bxq.png", 0.2f * hs, 0.2f * hs);
    g_splash.makerLogo->x = 0.3f * w;
    g_splash.makerLogo->y = h / 2 + h / 5;
    g_splash.fundLogo = plat::newImage(top, "logo-fund.png", 0.2f * hs, 0.2f * hs);
    g_splash.fundLogo->x = 0.7f * w;
    g_splash.fundLogo->y = h / 2 + h / 5;
    // While the splash stands still, the menu and the screens it opens are prepared.
    queueNeeds("menu");
    prepareNeighbours("menu");
    // 11. After 3000 ms the splash goes and the menu fades in.
    g_splash.timer = r.performWithDelay(3000, endSplash);
}

}  // namespace app
