// The settings screen's rows: each registered row shows its name and choice, a tap moves to the
// next choice round, applies it and keeps it in settings.json; a stored value that is no choice
// reads as the default; a row that changes the layout rebuilds the screen; a settings file that
// cannot be read is said so and never written over.
#include <filesystem>

#include "fixture.h"
#include "platform/access.h"
#include "platform/files.h"
#include "platform/services.h"

using testing_app::App;

namespace {

// A three-way row of the test's own, counting what it was told to apply.
struct Sizes {
    std::vector<plat::json> applied;
    app::SettingRegistrar reg{{.key = "testSize",
                               .name = "Проба",
                               .about = "Строка для проверки экрана настроек.",
                               .choices = {{"один", 1}, {"два", 2}, {"три", 3}},
                               .apply = [this](const plat::json& v) { applied.push_back(v); },
                               .relayout = true,
                               .order = 1000}};
};

std::string label(App& a, const std::string& key) {
    plat::Object* b = a.named("setting:" + key);
    if (!b) return "<none>";
    plat::Object* t = plat::buttonLabel(static_cast<plat::Group*>(b));
    return t ? t->text() : "<no label>";
}

}  // namespace

TEST(SettingsScreen, ATapMovesRoundTheChoicesAppliesKeepsAndRebuildsTheScreen) {
    Sizes sizes;
    const std::string dir = testing_app::newScratchDir("settings");
    // A value that is none of the choices reads as the first; unknown keys are kept.
    testing_app::writeFile(dir + "/settings.json", "{\"testSize\": 7, \"other\": \"x\"}\n");
    {
        App a("720x1280", 1, true, dir);
        ASSERT_EQ(sizes.applied.size(), 1u) << "applied once, as the run starts";
        EXPECT_EQ(sizes.applied[0], 1);
        a.open("page5-2");
        EXPECT_EQ(label(a, "lessMotion"), "Меньше движения: выкл.");
        EXPECT_EQ(label(a, "testSize"), "Проба: один");
        // In screen order: less motion (10) before the test's row (1000).
        EXPECT_LT(a.named("setting:lessMotion")->screenBounds().y, a.named("setting:testSize")->screenBounds().y);

        const std::vector<std::string> expected = {"Проба: два", "Проба: три", "Проба: один"};
        for (size_t i = 0; i < expected.size(); ++i) {
            plat::Object* before = a.named("setting:testSize");
            ASSERT_NE(before, nullptr);
            a.scrollIntoView(before);
            plat::Point p;
            ASSERT_TRUE(plat::shownCentre(a.r(), before, &p));
            a.h->tap(p.x, p.y);
            a.h->wait(100);
            EXPECT_NE(a.named("setting:testSize"), before) << "the screen was laid out again";
            EXPECT_EQ(label(a, "testSize"), expected[i]);
            EXPECT_EQ(a.current(), "page5-2");
        }
        EXPECT_EQ(sizes.applied, (std::vector<plat::json>{1, 2, 3, 1}));
        // Below the other rows: brought into view first.
        a.scrollIntoView(a.named("setting:testSize"));
        ASSERT_TRUE(a.h->tapText("Проба: один"));
        a.h->wait(100);
    }
    plat::json stored = plat::json::parse(testing_app::fileText(dir + "/settings.json"));
    EXPECT_EQ(stored["testSize"], 2);
    EXPECT_EQ(stored["other"], "x");
    App again("720x1280", 1, true, dir);
    EXPECT_EQ(sizes.applied.back(), 2) << "the kept choice applies at the next launch";
}

// A settings file that is there but cannot be read: the screen says the defaults are in force,
// a choice still holds for the run, the user is told it was not kept, and the file stays.
TEST(SettingsScreen, AnUnreadableFileIsSaidSoAndNotWrittenOver) {
    const std::string dir = testing_app::newScratchDir("settings-unread");
    std::filesystem::create_directory(dir + "/settings.json");
    App a("720x1280", 1, true, dir);
    EXPECT_FALSE(a.r().lessMotion());
    a.open("page5-2");
    bool said = false;
    for (auto& n : plat::accessTree(a.r()).nodes)
        if (n.name.rfind("Сохранённые настройки не удалось прочитать", 0) == 0) said = true;
    EXPECT_TRUE(said);
    ASSERT_TRUE(a.h->tapText("Меньше движения: выкл."));
    a.h->wait(100);
    EXPECT_TRUE(a.r().lessMotion());
    ASSERT_TRUE(a.r().system().alertOpen());
    EXPECT_EQ(a.r().system().openAlert()["title"], "Настройка не сохранена");
    a.h->answerAlert(1);
    EXPECT_EQ(label(a, "lessMotion"), "Меньше движения: вкл.");
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/settings.json"));
    // Back and in again: the screen shows the choice in force, not the unreadable file's.
    a.open("page5-1");
    a.open("page5-2");
    EXPECT_EQ(label(a, "lessMotion"), "Меньше движения: вкл.");
}
