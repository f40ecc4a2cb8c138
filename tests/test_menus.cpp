// The six section menus: which tile acts on press and which on release, the audio notice,
// the game button's pulse, the store link, the way back, and labels that fit their tiles.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "fixture.h"
#include "platform/services.h"
#include "platform/timers.h"
#include "platform/transitions.h"
#include "platform/widgets.h"

using testing_app::App;

namespace {

const std::vector<std::string> kMenus = {"menu1-1", "menu2-1", "menu3-1", "menu3-2", "menu3-3", "menu4-1"};

// A named object of the current screen, or null.
plat::Group* named(App& a, const std::string& name) {
    a.host().advance(0);
    for (plat::Object* o : a.h->allObjects())
        if (o->name == name && a.h->sceneOf(o) == a.current() && o->kind == plat::Kind::Group)
            return static_cast<plat::Group*>(o);
    return nullptr;
}

plat::Object* namedObject(App& a, const std::string& name) {
    a.host().advance(0);
    for (plat::Object* o : a.h->allObjects())
        if (o->name == name && a.h->sceneOf(o) == a.current()) return o;
    return nullptr;
}

struct Point {
    float x, y;
};
Point centre(plat::Object* o) {
    plat::RectF b = o->screenBounds();
    return {b.x + b.w / 2, b.y + b.h / 2};
}

// What happened since `mark`: screens opened ("scene:<id>", also for a page that is not in the
// app yet, which the layer reports as "scene not found: <id>"), alerts shown, addresses opened.
std::vector<std::string> outcomes(App& a, size_t mark) {
    std::vector<std::string> out;
    const std::string missing = "scene not found: ";
    for (auto& ev : a.h->since(mark)) {
        if (ev["ev"] == "scene") out.push_back("scene:" + ev["id"].get<std::string>());
        if (ev["ev"] == "alert") out.push_back("alert");
        if (ev["ev"] == "url") out.push_back("url:" + ev["url"].get<std::string>());
        if (ev["ev"] == "log") {
            std::string t = ev["text"];
            if (t.rfind(missing, 0) == 0) out.push_back("scene:" + t.substr(missing.size()));
        }
    }
    return out;
}

using Outcomes = std::vector<std::string>;

bool sameColor(const plat::Color& c, float r, float g, float b) {
    return std::fabs(c.r - r) < 1e-4 && std::fabs(c.g - g) < 1e-4 && std::fabs(c.b - b) < 1e-4;
}

struct TileCase {
    const char* menu;
    const char* name;  // "tile:<label>" or "bar:<label>"
    float r, g, b;     // colour at rest
    bool onPress;
    const char* result;  // what acting on it does
};

const std::string kStore = "url:" + testing_app::sitePage("about.html");

const TileCase kTiles[] = {
    {"menu1-1", "tile:Определение ПА", 0.95f, 0.54f, 0, true, "scene:page1-1"},
    {"menu1-1", "tile:Диагностические\nкритерии ПА", 0.9f, 0.5f, 0, true, "scene:page1-2"},
    {"menu1-1", "tile:Типичные\nстрахи", 0.9f, 0.5f, 0, true, "scene:page1-3"},
    {"menu2-1", "tile:Замкнутый \nкруг ПА", 0.73f, 0, 0.38f, false, "alert"},
    {"menu2-1", "tile:Реакция \n«бей или беги»", 0.68f, 0, 0.33f, false, "alert"},
    {"menu2-1", "tile:Помощь \nспециалиста", 0.68f, 0, 0.33f, false, "scene:page2-3"},
    {"menu3-1", "tile:Дыхательные \nтехники", 0.27f, 0.67f, 0.77f, false, "scene:menu3-2"},
    {"menu3-1", "tile:Работа с \nвниманием", 0.22f, 0.62f, 0.77f, false, "scene:menu3-3"},
    {"menu3-1", "tile:Совладающие \nкарточки", 0.22f, 0.62f, 0.77f, false, "scene:page3-3"},
    {"menu3-1", "tile:Дневник \nПА", 0.17f, 0.57f, 0.77f, false, "scene:page3-4"},
    {"menu3-1", "gameButton", 0.95f, 0.54f, 0, false, "scene:page3-5"},
    {"menu3-1", "bar:Моя практика", 0.27f, 0.67f, 0.77f, false, "scene:page3-6"},
    {"menu3-2", "bar:Техника 1", 0.27f, 0.67f, 0.77f, false, "alert"},
    {"menu3-2", "bar:Техника 2", 0.17f, 0.57f, 0.67f, false, "alert"},
    {"menu3-2", "bar:Техника 3", 0.07f, 0.47f, 0.57f, false, "alert"},
    {"menu3-3", "bar:Техника 1", 0.27f, 0.67f, 0.77f, false, "alert"},
    {"menu3-3", "bar:Больше практических упражнений", 0.17f, 0.57f, 0.67f, false, kStore.c_str()},
    {"menu4-1", "tile:Аудио- \nтаблетка", 0.74f, 0.75f, 0, false, "alert"},
    {"menu4-1", "tile:Мои \nкарточки", 0.69f, 0.7f, 0, false, "scene:page4-2"},
};

}  // namespace

// Press tiles act at touch-down; release tiles only when lifted over them. A finger that
// slides off before lifting opens nothing, and the tile shows its pressed colour only while
// the finger is over it.
TEST(SectionMenus, PressOrReleaseAndSlidingOffPerTile) {
    App a;
    const float offY = 0.33f * a.r().device().H;  // between heading and tiles: nothing there
    for (const TileCase& c : kTiles) {
        SCOPED_TRACE(std::string(c.menu) + " " + c.name);
        // Lift over the tile.
        a.open(c.menu);
        plat::Group* t = named(a, c.name);
        ASSERT_NE(t, nullptr);
        plat::Object* shape = plat::buttonShape(t);
        EXPECT_TRUE(sameColor(shape->fill, c.r, c.g, c.b));
        Point p = centre(t);
        size_t mark = a.h->traceMark();
        a.h->down(p.x, p.y);
        EXPECT_TRUE(sameColor(shape->fill, 0.49f, 0.57f, 0.62f));
        EXPECT_EQ(outcomes(a, mark), c.onPress ? Outcomes{c.result} : Outcomes{});
        a.h->wait(100);
        a.h->up(p.x, p.y);
        EXPECT_EQ(outcomes(a, mark), Outcomes{c.result});
        if (a.r().system().alertOpen()) a.r().system().answerAlert(0);
        a.h->wait(400);

        // Slide off before lifting.
        a.open(c.menu);
        t = named(a, c.name);
        shape = plat::buttonShape(t);
        p = centre(t);
        mark = a.h->traceMark();
        a.h->down(p.x, p.y);
        a.h->wait(50);
        a.h->move(p.x, offY);
        if (!c.onPress) {
            EXPECT_TRUE(sameColor(shape->fill, c.r, c.g, c.b));
        }
        a.h->up(p.x, offY);
        EXPECT_EQ(outcomes(a, mark), c.onPress ? Outcomes{c.result} : Outcomes{});
        if (!c.onPress) {
            EXPECT_EQ(a.current(), c.menu);
        }
        a.h->wait(400);
    }
}

// The bars' own labels drop to half opacity while pressed; grid labels are separate texts.
TEST(SectionMenus, BarLabelHalfOpaqueWhilePressed) {
    App a;
    a.open("menu3-2");
    plat::Group* bar = named(a, "bar:Техника 2");
    ASSERT_NE(bar, nullptr);
    plat::Object* label = plat::buttonLabel(bar);
    ASSERT_NE(label, nullptr);
    EXPECT_FLOAT_EQ(label->fill.a, 1);
    Point p = centre(bar);
    a.h->down(p.x, p.y);
    EXPECT_FLOAT_EQ(label->fill.a, 0.5f);
    a.h->move(p.x, 0.33f * a.r().device().H);
    EXPECT_FLOAT_EQ(label->fill.a, 1);
    a.h->up(p.x, 0.33f * a.r().device().H);
}

// The seven narrated pages open only from "Продолжить"; specialist help and the saved cards
// open straight away. A cancel, by the back key or a touch beside the dialog, leaves the menu.
TEST(AudioNotice, PrecedesTheSevenAudioPagesAndOpensOnlyOnContinue) {
    struct Case {
        const char* menu;
        const char* tile;
        const char* page;
        bool notice;
    } cases[] = {
        {"menu2-1", "tile:Замкнутый \nкруг ПА", "page2-1", true},
        {"menu2-1", "tile:Реакция \n«бей или беги»", "page2-2-0", true},
        {"menu2-1", "tile:Помощь \nспециалиста", "page2-3", false},
        {"menu3-2", "bar:Техника 1", "page3-1-1", true},
        {"menu3-2", "bar:Техника 2", "page3-1-2", true},
        {"menu3-2", "bar:Техника 3", "page3-1-3", true},
        {"menu3-3", "bar:Техника 1", "page3-2-1", true},
        {"menu4-1", "tile:Аудио- \nтаблетка", "page4-1", true},
        {"menu4-1", "tile:Мои \nкарточки", "page4-2", false},
    };
    enum class Cancel { BackKey, TapBeside };
    App a;
    const float w = float(a.r().device().W), h = float(a.r().device().H);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.menu) + " -> " + c.page);
        const std::string opened = std::string("scene:") + c.page;
        a.open(c.menu);
        size_t mark = a.h->traceMark();
        Point p = centre(named(a, c.tile));
        a.h->tap(p.x, p.y);
        if (!c.notice) {
            EXPECT_FALSE(a.r().system().alertOpen());
            EXPECT_EQ(outcomes(a, mark), Outcomes{opened});
            a.h->wait(400);
            continue;
        }
        auto alerts = a.h->since(mark, "alert");
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]["title"], "Инструкция");
        EXPECT_EQ(alerts[0]["message"], "В упражнении будет проигрываться аудио - пожалуйста, включите звук.");
        EXPECT_EQ(alerts[0]["buttons"], plat::json::array({"Продолжить"}));
        EXPECT_EQ(outcomes(a, mark), Outcomes{"alert"});  // nothing opened yet
        a.h->wait(1000);                                  // the notice waits for the user as long as it takes
        EXPECT_EQ(outcomes(a, mark), Outcomes{"alert"});

        // "Продолжить" opens the page (a page not in the app yet is logged by name).
        ASSERT_TRUE(a.h->tapText("Продолжить"));
        EXPECT_FALSE(a.r().system().alertOpen());
        EXPECT_EQ(outcomes(a, mark), (Outcomes{"alert", opened}));
        a.h->wait(400);

        // Either way of cancelling leaves the menu as it was.
        for (Cancel how : {Cancel::BackKey, Cancel::TapBeside}) {
            a.open(c.menu);
            p = centre(named(a, c.tile));
            a.h->tap(p.x, p.y);
            ASSERT_TRUE(a.r().system().alertOpen());
            mark = a.h->traceMark();
            if (how == Cancel::BackKey)
                a.h->back();
            else
                a.h->tap(w / 2, 0.97f * h);
            EXPECT_FALSE(a.r().system().alertOpen());
            a.h->wait(400);
            EXPECT_EQ(outcomes(a, mark), Outcomes{});
            EXPECT_EQ(a.current(), c.menu);
            EXPECT_NE(named(a, c.tile), nullptr);
        }
    }
}

// The page opens with its own transition: the vicious circle at once, the others cross-fade;
// a launcher's --open opens it the same way.
TEST(AudioNotice, ContinueUsesThePagesOwnTransitionAndSoDoesOpen) {
    App a;
    const std::string dir = testing_app::newScratchDir("open");
    testing_app::writeFile(dir + "/wait.txt", "wait 4000\n");
    struct Case {
        const char* menu;
        const char* tile;
        const char* page;
        const char* effect;
        double ms;
    } cases[] = {{"menu2-1", "tile:Замкнутый \nкруг ПА", "page2-1", "none", 0},
                 {"menu4-1", "tile:Аудио- \nтаблетка", "page4-1", "crossFade", 350}};
    for (auto& c : cases) {
        a.open(c.menu);
        Point p = centre(named(a, c.tile));
        a.h->tap(p.x, p.y);
        size_t mark = a.h->traceMark();
        ASSERT_TRUE(a.h->answerAlert(1));
        auto scenes = a.h->since(mark, "scene");
        ASSERT_EQ(scenes.size(), 1u) << c.page;
        EXPECT_EQ(scenes[0]["id"], c.page);
        EXPECT_EQ(scenes[0]["effect"], c.effect);
        EXPECT_EQ(scenes[0]["ms"], c.ms);
        a.h->wait(400);

        const std::string trace = dir + "/" + c.page + ".jsonl";
        std::string cmd = ROVNODUKH_BINARY;
        cmd += " --assets " + testing_app::assetDir();
        cmd += " --data-dir " + dir;
        cmd += "/data --open ";
        cmd += c.page;
        cmd += " --script " + dir;
        cmd += "/wait.txt --trace " + trace;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream in(trace);
        int opened = 0;
        for (std::string line; std::getline(in, line);) {
            auto e = plat::json::parse(line);
            if (e["ev"] != "scene" || e["id"] != c.page) continue;
            ++opened;
            EXPECT_EQ(e["effect"], c.effect) << "--open " << c.page;
            EXPECT_EQ(e["ms"], c.ms) << "--open " << c.page;
        }
        EXPECT_EQ(opened, 1) << "--open " << c.page;
    }
}

// Still for two seconds, then shrinking to 0.9 and back once a second, about the middle of the
// top edge, and pressable at any point of the pulse.
TEST(GameButton, PulseBeginsAtTwoSecondsAndRepeatsEverySecond) {
    App a;
    const float w = float(a.r().device().W), h = float(a.r().device().H);
    size_t mark = a.h->traceMark();
    a.open("menu3-1", 0);
    const double built = a.h->since(mark, "scene").at(0)["t"];
    plat::Group* b = named(a, "gameButton");
    ASSERT_NE(b, nullptr);
    const float half = plat::ease(plat::Easing::OutBack, 0.5f);
    struct Instant {
        double ms;  // after the menu was built
        float scale;
    } instants[] = {
        {1000, 1},
        {1990, 1},
        {2250, 1 - 0.1f * half},  // shrinking (back-out overshoots below 0.9)
        {2500, 0.9f},
        {2750, 0.9f + 0.1f * half},
        {3000, 1},
        {3250, 1 - 0.1f * half},
        {3500, 0.9f},
        {4000, 1},
        {6500, 0.9f},
        {7000, 1},
    };
    for (auto& in : instants) {
        a.h->wait(built + in.ms - a.r().clock().now());
        a.host().advance(0);
        EXPECT_NEAR(b->xScale, in.scale, 1e-3) << in.ms;
        EXPECT_NEAR(b->yScale, in.scale, 1e-3) << in.ms;
        plat::RectF r = b->screenBounds();
        EXPECT_NEAR(r.y, 0.2f * h, 0.5f) << in.ms;         // the top edge stays put
        EXPECT_NEAR(r.x + r.w / 2, w / 2, 0.5f) << in.ms;  // centred
        EXPECT_NEAR(r.h, h / 11 * in.scale, 0.5f) << in.ms;
    }
    // Mid-shrink it still opens the game.
    a.h->wait(built + 7250 - a.r().clock().now());
    mark = a.h->traceMark();
    Point p = centre(b);
    a.h->tap(p.x, p.y);
    EXPECT_EQ(outcomes(a, mark), Outcomes{"scene:page3-5"});
}

// The back key cancels the pulse's timer; a menu discarded before the timer fires takes the
// timer with it.
TEST(GameButton, TimerEndsWithBackKeyAndWithTheScreen) {
    {
        App a;
        a.open("menu3-1");
        plat::Group* b = named(a, "gameButton");
        a.h->wait(600);
        a.h->back();
        EXPECT_EQ(a.r().timers().pending(), 0u);
        a.h->wait(2500);  // menu3-1 still exists, hidden: its button never moved
        EXPECT_FLOAT_EQ(b->xScale, 1);
        EXPECT_EQ(a.current(), "menu");
    }
    {
        App a;
        a.open("menu3-1");
        Point p = centre(named(a, "tile:Дыхательные \nтехники"));
        a.h->tap(p.x, p.y);
        a.h->wait(400);
        ASSERT_EQ(a.current(), "menu3-2");
        a.open("menu");  // discards the hidden menu3-1 before its timer is due
        EXPECT_EQ(a.r().scenes().scene("menu3-1"), nullptr);
        EXPECT_EQ(a.r().timers().pending(), 0u);
        a.h->wait(3000);
        EXPECT_EQ(a.current(), "menu");
    }
}

// The full edition is in no store yet: on every platform the link leads to the app's own page;
// the app stays.
TEST(StoreLink, LeadsToTheAppsOwnPageOnEveryPlatform) {
    for (const char* device : {"720x1280", "1080x2340", "750x1334", "1125x2436"}) {
        App a(device);
        a.open("menu3-3");
        size_t mark = a.h->traceMark();
        ASSERT_TRUE(a.h->tapText("Больше практических упражнений"));
        EXPECT_EQ(outcomes(a, mark), Outcomes{"url:" + testing_app::sitePage("about.html")}) << device;
        a.h->wait(400);
        EXPECT_EQ(a.current(), "menu3-3") << device;
    }
}

// The bar's back button (350 ms) and the back key (250 ms) both lead to the menu's parent.
TEST(SectionMenus, BackButtonAndBackKeyLeadToTheParent) {
    struct Case {
        const char* menu;
        const char* parent;
    } cases[] = {{"menu1-1", "menu"},    {"menu2-1", "menu"},    {"menu3-1", "menu"},
                 {"menu3-2", "menu3-1"}, {"menu3-3", "menu3-1"}, {"menu4-1", "menu"}};
    App a;
    for (auto& c : cases) {
        for (bool key : {false, true}) {
            SCOPED_TRACE(std::string(c.menu) + (key ? " back key" : " back button"));
            a.open(c.menu);
            size_t mark = a.h->traceMark();
            if (key) {
                a.h->back();
            } else {
                plat::Group* back = named(a, "navigationBarLeft");
                ASSERT_NE(back, nullptr);
                Point p = centre(back);
                a.h->down(p.x, p.y);  // bar buttons act at touch-down
                a.h->up(p.x, p.y);
            }
            auto scenes = a.h->since(mark, "scene");
            ASSERT_EQ(scenes.size(), 1u);
            EXPECT_EQ(scenes[0]["id"], c.parent);
            EXPECT_EQ(scenes[0]["ms"], key ? 250 : 350);
            a.h->wait(400);
            EXPECT_EQ(a.current(), c.parent);
        }
    }
}

// Seen as a user sees it: every tile and bar at full height from the first frame, each label
// inside its tile (every line, with room to the right edge), headings clear of the tiles and
// never beginning a line with a dash, notices inside their cell.
TEST(SectionMenus, LabelsSitInsideTheirTilesOnBothProfiles) {
    for (const char* dev : {"720x1280", "1080x2340"}) {
        App a(dev);
        const float h = float(a.r().device().H);
        for (const auto& menu : kMenus) {
            SCOPED_TRACE(std::string(dev) + " " + menu);
            app::openScene(menu, "none", 0);
            a.host().advance(0);
            ASSERT_EQ(a.current(), menu);
            float tilesTop = h;
            for (plat::Object* o : a.h->allObjects()) {
                if (a.h->sceneOf(o) != menu) continue;
                const bool tile = o->name.rfind("tile:", 0) == 0, bar = o->name.rfind("bar:", 0) == 0;
                if (!tile && !bar && o->name != "gameButton") continue;
                EXPECT_FLOAT_EQ(o->yScale, 1) << o->name;
                plat::RectF tb = o->screenBounds();
                if (tile || bar) tilesTop = std::min(tilesTop, tb.y);
                plat::Object* label = nullptr;
                if (tile) {
                    label = namedObject(a, "label:" + o->name.substr(5));
                    ASSERT_NE(label, nullptr) << o->name;
                    EXPECT_FLOAT_EQ(label->yScale, 1) << o->name;
                } else {
                    label = plat::buttonLabel(static_cast<plat::Group*>(o));
                }
                ASSERT_NE(label, nullptr) << o->name;
                const auto& L = label->layout();
                plat::RectF lb = label->screenBounds();
                float widest = 0;
                for (auto& line : L.lines) widest = std::max(widest, line.width);
                // As many lines as the text has: no word was wrapped or cut.
                EXPECT_EQ(L.lines.size(), size_t(std::count(label->text().begin(), label->text().end(), '\n') + 1))
                    << o->name;
                const float textLeft = label->align() == plat::Align::Left ? lb.x : lb.x + (lb.w - widest) / 2;
                EXPECT_GE(textLeft, tb.x + 0.05f * tb.w) << o->name;
                EXPECT_LE(textLeft + widest, tb.x + 0.95f * tb.w) << o->name;
                EXPECT_GE(lb.y, tb.y) << o->name;
                EXPECT_LE(lb.y + lb.h, tb.y + tb.h) << o->name;
                if (tile) {
                    // Lines start 12 % in, the first one centred on the tile's middle height.
                    EXPECT_NEAR(lb.x, tb.x + 0.12f * tb.w, 0.5f) << o->name;
                    EXPECT_NEAR(lb.y + L.lineHeight / 2, tb.y + tb.h / 2, 0.5f) << o->name;
                }
            }
            if (plat::Object* heading = namedObject(a, "heading")) {
                plat::RectF hb = heading->screenBounds();
                EXPECT_LE(hb.y + hb.h, tilesTop) << "heading overlaps the tiles";
                for (auto& line : heading->layout().lines) EXPECT_NE(line.text.rfind("–", 0), 0u) << line.text;
            }
            if (plat::Object* notice = namedObject(a, "notice")) {
                plat::RectF nb = notice->screenBounds();
                const float w = float(a.r().device().W);
                EXPECT_GE(nb.x, w / 2);
                EXPECT_LE(nb.x + nb.w, w);
                EXPECT_GE(nb.y, 0.8f * h - h / 6.6f);
                EXPECT_LE(nb.y + nb.h, 0.8f * h + h / 6.6f);
            }
        }
    }
}
