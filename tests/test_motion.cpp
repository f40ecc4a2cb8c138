// «Меньше движения»: the setting on the settings screen (reached from About), kept in
// settings.json, or the system's preference; with it the screens cut, the game button stands
// still, the diagram's parts only fade, and the lungs fill by colour while the pulses and the
// count track go on.
#include <set>

#include "fixture.h"
#include "platform/access.h"
#include "platform/audio.h"
#include "platform/files.h"
#include "platform/services.h"

using testing_app::App;

namespace {

bool activate(App& a, const std::string& name) {
    for (auto& n : plat::accessTree(a.r()).nodes)
        if (n.name == name) {
            bool ok = plat::activateNode(a.r(), n.id);
            a.h->wait(600);
            return ok;
        }
    return false;
}

}  // namespace

// From About to the settings, the switch flips, is kept across a launch and applies at once.
TEST(LessMotion, TheSettingIsReachedFromAboutKeptAndAppliedAtOnce) {
    const std::string dir = testing_app::newScratchDir("motion");
    {
        App a("720x1280", 1, true, dir);
        EXPECT_FALSE(a.r().lessMotion());
        a.open("page5-1");
        ASSERT_TRUE(activate(a, "Настройки"));
        EXPECT_EQ(a.current(), "page5-2");
        ASSERT_TRUE(activate(a, "Меньше движения: выкл."));
        EXPECT_TRUE(a.r().lessMotion());
        ASSERT_TRUE(activate(a, "Назад"));
        EXPECT_EQ(a.current(), "page5-1");
        size_t mark = a.h->traceMark();
        a.open("menu");
        auto scenes = a.h->since(mark, "scene");
        ASSERT_FALSE(scenes.empty());
        EXPECT_EQ(scenes.back()["effect"], "none") << "a cut, not a cross-fade";
    }
    plat::json stored = plat::json::parse(testing_app::fileText(dir + "/settings.json"));
    EXPECT_EQ(stored["lessMotion"], true);
    {
        App a("720x1280", 1, true, dir);
        EXPECT_TRUE(a.r().lessMotion()) << "kept for the next launch";
        a.open("page5-2");
        ASSERT_TRUE(activate(a, "Меньше движения: вкл."));
        EXPECT_FALSE(a.r().lessMotion());
    }
    EXPECT_EQ(plat::json::parse(testing_app::fileText(dir + "/settings.json"))["lessMotion"], false);
}

// A settings file that cannot be written: the choice holds for this run and the user is told.
TEST(LessMotion, AChoiceThatCannotBeKeptIsSaidSo) {
    const std::string dir = testing_app::newScratchDir("motion-ro");
    testing_app::writeFile(dir + "/settings.json", "{\"vibration\": false}\n");
    App a("720x1280", 1, true, dir);
    a.open("page5-2");
    a.r().files().faults.readOnly = true;
    ASSERT_TRUE(activate(a, "Меньше движения: выкл."));
    EXPECT_TRUE(a.r().lessMotion());
    ASSERT_TRUE(a.r().system().alertOpen());
    EXPECT_EQ(a.r().system().openAlert()["title"], "Настройка не сохранена");
    EXPECT_EQ(testing_app::fileText(dir + "/settings.json"), "{\"vibration\": false}\n");
}

// The system's preference alone: cuts, a still game button, a diagram whose parts fade in at
// full size, and lungs that keep their size, deepen in colour and still pulse.
TEST(LessMotion, WhatStandsStillAndWhatStays) {
    app::resetGlobals();
    plat::Options o;
    o.device = *plat::deviceProfile("720x1280");
    o.assetDir = testing_app::assetDir();
    o.dataDir = testing_app::newScratchDir("motion-sys");
    o.seed = 1;
    o.reducedMotion = true;
    plat::Harness h(o);
    h.start(app::start);
    h.wait(3400);
    auto& r = h.runtime();
    EXPECT_TRUE(r.lessMotion());
    for (auto& e : h.since(0, "scene")) EXPECT_EQ(e["effect"], "none");

    app::openScene("menu3-1");
    h.wait(5000);
    plat::Object* game = nullptr;
    for (auto* obj : h.allObjects())
        if (obj->name == "gameButton") game = obj;
    ASSERT_NE(game, nullptr);
    EXPECT_FLOAT_EQ(game->xScale, 1);
    h.wait(700);
    EXPECT_FLOAT_EQ(game->xScale, 1) << "the pulse stands still";

    app::openScene("page2-1");
    bool grewOrMoved = false, faded = false;
    for (int i = 0; i < 60 * 25; ++i) {  // the first balloons and the first box
        h.wait(1000.0 / 60);
        for (auto* obj : h.allObjects())
            if (obj->name.rfind("balloon", 0) == 0 || obj->name.rfind("box", 0) == 0) {
                if (obj->alpha > 0.01f && obj->xScale < 0.999f) grewOrMoved = true;
                if (obj->alpha > 0.05f && obj->alpha < 0.95f) faded = true;
            }
    }
    EXPECT_FALSE(grewOrMoved) << "parts appear at full size";
    EXPECT_TRUE(faded) << "they fade in";

    app::openScene("page3-1-1");
    h.wait(500);
    ASSERT_TRUE(h.tapText("Закрыть"));
    plat::Object* fill = nullptr;
    for (auto* obj : h.allObjects())
        if (obj->name == "lungsFill") fill = obj;
    ASSERT_NE(fill, nullptr);
    size_t mark = h.traceMark();
    float lo = 1, hi = 0;
    for (int i = 0; i < 60 * 18; ++i) {
        h.wait(1000.0 / 60);
        EXPECT_FLOAT_EQ(fill->yScale, 1);
        lo = std::min(lo, fill->alpha);
        hi = std::max(hi, fill->alpha);
    }
    EXPECT_LT(lo, 0.3f);
    EXPECT_GT(hi, 0.9f);
    EXPECT_FALSE(h.since(mark, "vibrate").empty()) << "the pulses stay";
    EXPECT_EQ(r.audio().channelFile(3), "444.mp3") << "the count track plays";
}

// The system's wishes change while the app runs (the browser passes its media queries on): the
// screen on show follows at once, the settings say so, and what the user chose stays theirs
// once the system's wish goes again.
TEST(LessMotion, TheSystemsWishesChangingWhileTheAppRuns) {
    App a("720x1280", 1, true);
    auto gameScales = [&] {
        plat::Object* game = nullptr;
        for (auto* obj : a.h->allObjects())
            if (obj->name == "gameButton") game = obj;
        std::set<int> seen;
        if (!game) return seen;
        for (int i = 0; i < 40; ++i) {
            a.h->wait(1000.0 / 30);
            seen.insert(int(std::lround(game->xScale * 1000)));
        }
        return seen;
    };
    a.open("menu3-1");
    a.h->wait(2500);
    EXPECT_GT(gameScales().size(), 1u) << "the button pulses";
    EXPECT_TRUE(a.host().setSystemWishes(true, false));
    EXPECT_TRUE(a.r().lessMotion());
    EXPECT_EQ(a.current(), "menu3-1");
    a.h->wait(2500);
    EXPECT_EQ(gameScales(), std::set<int>{1000}) << "the screen on show stands still at once";
    EXPECT_FALSE(a.host().setSystemWishes(true, false)) << "nothing changed";
    EXPECT_TRUE(a.host().setSystemWishes(false, false));
    a.h->wait(2500);
    EXPECT_GT(gameScales().size(), 1u) << "and pulses again";

    // The user's «Высокий контраст» holds through the system's wish coming and going.
    a.open("page5-2");
    ASSERT_TRUE(activate(a, "Высокий контраст: выкл."));
    EXPECT_TRUE(a.r().highContrast());
    EXPECT_EQ(a.h->findText("Сейчас высокий контраст уже включён в настройках Вашего устройства."), nullptr);
    EXPECT_TRUE(a.host().setSystemWishes(false, true));
    a.h->wait(100);
    EXPECT_NE(a.h->findText("Сейчас высокий контраст уже включён в настройках Вашего устройства."), nullptr)
        << "the settings screen is built again with the system's note";
    EXPECT_TRUE(a.host().setSystemWishes(false, false));
    EXPECT_TRUE(a.r().highContrast()) << "the user's own choice";
    ASSERT_TRUE(activate(a, "Высокий контраст: вкл."));
    EXPECT_FALSE(a.r().highContrast());
    EXPECT_TRUE(a.host().setSystemWishes(false, true));
    EXPECT_TRUE(a.r().highContrast()) << "the system's wish alone";
    EXPECT_FALSE(a.r().lessMotion());
}
