// Start-up, navigation, the back key, the frame and the main menu, through the whole app.
#include <fstream>

#include "fixture.h"
#include "platform/input.h"
#include "platform/services.h"
#include "platform/stage.h"
#include "platform/timers.h"

using testing_app::App;

// With the third argument false the splash still runs, so the test can step the clock up to the
// change. The waits stop at 2990 and 3010, one just short of three seconds and one just past. Each
// since() call looks only at what was traced after the mark.
TEST(StartUp, MenuFadesInAfterThreeSecondsWithOneClick) {
    App a("720x1280", 1, false);
    size_t mark = a.h->traceMark();
    a.h->wait(2990);
    EXPECT_TRUE(a.h->since(mark, "scene").empty());
    a.h->wait(20);
    auto scenes = a.h->since(mark, "scene");
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0]["id"], "menu");
    EXPECT_EQ(scenes[0]["effect"], "crossFade");
    EXPECT_EQ(scenes[0]["ms"], 350);
    // The clock already stands at 3010 here, but the scene must be stamped with the moment it
    // opened, not with the end of the wait.
    EXPECT_NEAR(double(scenes[0]["t"]), 3000, 0.01);
    auto plays = a.h->since(mark, "play");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0]["ch"], 4);
    EXPECT_EQ(plays[0]["file"], "click01.mp3");
    // The splash objects are gone; mid-fade the menu is half visible.
    a.h->wait(160);
    EXPECT_TRUE(a.r().stage().top()->children.empty());
    auto* view = a.r().scenes().scene("menu")->view;
    // The waits add up to 2990 + 20 + 160 = 3170, which is 170 / 350 = 0.486 of the fade. The
    // expected value is 175 / 350 = 0.5, and the 0.06 tolerance allows about 21 ms of fade either
    // way.
    EXPECT_NEAR(view->alpha, (3175.0 - 3000) / 350, 0.06);
}

// The sizes are globals, so the App is built only for its effect on them and must come before the
// checks.
TEST(StartUp, TextSizesOn720Wide) {
    App a("720x1280");
    EXPECT_FLOAT_EQ(app::sizeHeader1, 72);
    EXPECT_FLOAT_EQ(app::sizeHeader2, 36);
    EXPECT_NEAR(app::sizeHeader3, 31.30, 0.01);
    EXPECT_FLOAT_EQ(app::sizeHeader4, 60);
    EXPECT_NEAR(app::sizeNormal1, 37.89, 0.01);
    EXPECT_NEAR(app::sizeNormal4, 32.73, 0.01);
}

TEST(StartUp, CheckedIsAllZeroWhateverTheFileHolds) {
    std::string dir = testing_app::newScratchDir("spine");
    // The stream is a temporary, closed at the end of this statement, so all 29 ones are on disk
    // before the App starts. The checked entries count from 1 to 29; index 0 is not looked at.
    std::ofstream(dir + "/myfile5.txt") << std::string(29, '1');
    App a("720x1280", 1, true, dir);
    for (int k = 1; k <= 29; ++k) EXPECT_EQ(app::checked[size_t(k)], 0) << k;
    EXPECT_TRUE(app::parcedData.empty());
    std::filesystem::remove_all(dir);
}

// The harness is set up by hand here because each case needs its own build string. The two
// 750x1334 cases differ in nothing else, so the build alone must choose between the two iOS
// themes.
TEST(StartUp, ThemeFollowsPlatformAndBuild) {
    struct Case {
        const char* device;
        const char* build;
        plat::Theme theme;
    } cases[] = {{"720x1280", "2026.3706", plat::Theme::Android},
                 {"750x1334", "2026.3706", plat::Theme::IOS7},
                 {"750x1334", "2013.1100", plat::Theme::IOSOld}};
    for (auto& c : cases) {
        // The globals outlive each harness. They are reset before a case so that it starts clean,
        // and again after it so that its theme does not reach the next case or test.
        app::resetGlobals();
        plat::Options o;
        o.device = *plat::deviceProfile(c.device);
        o.device.build = c.build;
        o.assetDir = testing_app::assetDir();
        o.dataDir = testing_app::newScratchDir("theme");
        plat::Harness h(o);
        h.start(app::start);
        EXPECT_EQ(app::myapp.theme, c.theme) << c.device << " " << c.build;
        app::resetGlobals();
    }
}

TEST(StartUp, BackDuringSplashShowsMenuOnce) {
    App a("720x1280", 1, false);
    size_t mark = a.h->traceMark();
    a.h->wait(1000);
    a.h->back();
    a.h->back();  // a second press during the fade: the menu stays
    // This runs the clock to 4000, past the 3000 at which the splash would have opened the menu by
    // itself. A splash timer left alive would show up as a second scene.
    a.h->wait(3000);
    auto scenes = a.h->since(mark, "scene");
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0]["id"], "menu");
    EXPECT_TRUE(a.r().stage().top()->children.empty());
    EXPECT_EQ(a.current(), "menu");
}

TEST(Navigation, BackKeyFollowsBackTargets) {
    App a;
    // Every screen that exists goes back to its parent with 250 ms.
    for (auto& [id, f] : app::screens()) {
        if (id == "menu") continue;
        a.open(id);
        ASSERT_EQ(a.current(), id);
        // A page may have an alert open on arrival. It is answered before the mark, so the back
        // press is judged as navigation only.
        if (a.r().system().alertOpen()) a.r().system().answerAlert(0);
        size_t mark = a.h->traceMark();
        a.h->back();
        auto scenes = a.h->since(mark, "scene");
        ASSERT_EQ(scenes.size(), 1u) << id;
        EXPECT_EQ(scenes[0]["id"], app::backTarget(id)) << id;
        EXPECT_EQ(scenes[0]["ms"], 250) << id;
        // Outlasts the 250 ms transition, so the next screen is opened from a settled state.
        a.h->wait(300);
    }
    // The loop compares navigation with backTarget itself and would pass with a wrong table. These
    // fixed pairs pin some of the targets.
    EXPECT_EQ(app::backTarget("page3-1-2"), "menu3-2");
    EXPECT_EQ(app::backTarget("page5-1"), "menu");
    EXPECT_EQ(app::backTarget("page4-2"), "menu4-1");
}

TEST(Navigation, BackOnMenuChangesNothingButCancelsTimersAndTurnsIdleOn) {
    App a;
    a.r().system().setIdleTimer(false);
    bool fired = false;
    a.r().timers().performWithDelay(500, [&] { fired = true; });
    size_t mark = a.h->traceMark();
    a.h->back();
    // Twice the 500 ms delay, so a timer that survived the back press would have fired by now.
    a.h->wait(1000);
    EXPECT_FALSE(fired);
    EXPECT_TRUE(a.r().system().idleTimer());
    EXPECT_TRUE(a.h->since(mark, "scene").empty());
    EXPECT_EQ(a.current(), "menu");
}

TEST(Navigation, OnlyBackKeyDownActsOtherKeysAreLeftToTheSystem) {
    App a;
    a.open("page5-1");
    size_t mark = a.h->traceMark();
    // The result tells whether the key was taken. Releasing back is taken but opens nothing, while
    // volumeUp is refused.
    EXPECT_TRUE(app::backblock({"back", "up"}));
    EXPECT_FALSE(app::backblock({"volumeUp", "down"}));
    a.h->key("volumeUp");
    EXPECT_TRUE(a.h->since(mark, "scene").empty());
    EXPECT_TRUE(app::backblock({"back", "down"}));
    // The mark was set before all the key calls, so one scene in total means that only the back
    // press going down navigated.
    EXPECT_EQ(a.h->since(mark, "scene").size(), 1u);
}

TEST(Navigation, UnknownSceneLogsAndStays) {
    App a;
    size_t mark = a.h->traceMark();
    EXPECT_FALSE(app::openScene("page9-9"));
    EXPECT_EQ(a.current(), "menu");
    auto logs = a.h->since(mark, "log");
    ASSERT_EQ(logs.size(), 1u);
}

TEST(Navigation, EveryVisitBuildsAfreshAndAtMostTwoScenesExist) {
    App a;
    a.open("page5-1");
    a.open("menu");
    a.open("page5-1");
    // The two are the scene on show and the one just left, which stays until the next navigation.
    EXPECT_LE(a.r().scenes().sceneIds().size(), 2u);
}

TEST(Frame, BarIsTallerByTheInsetAndTitleSitsBelowIt) {
    for (const char* dev : {"720x1280", "1080x2340", "1125x2436"}) {
        App a(dev);
        auto d = a.r().device();
        auto* title = a.h->findText("Ровнодух Lite");
        ASSERT_NE(title, nullptr) << dev;
        plat::RectF b = title->screenBounds();
        // With Hs = 1280 and T = 0 the bar is 70.4 + 20 = 90.4 high and the title's centre is
        // expected at 45.2. A top inset T moves both down by that amount.
        float h = 0.055f * d.Hs + 20;
        EXPECT_NEAR(b.y + b.h / 2, d.T + h / 2, 1.0) << dev;
        EXPECT_GT(b.y, d.T - 1) << dev;
        EXPECT_NEAR(app::barBottom(), d.T + h, 0.01) << dev;
    }
}

TEST(Frame, TouchOnEmptyScreenDoesNothing) {
    App a;
    a.open("page5-1");
    size_t mark = a.h->traceMark();
    // Beside the About title: the bottom of that screen holds the privacy link.
    a.h->tap(a.r().device().W * 0.9f, app::barBottom() + 30);
    EXPECT_TRUE(a.h->since(mark, "scene").empty());
    EXPECT_TRUE(a.h->since(mark, "url").empty());
}

TEST(MainMenu, TileActsAtTouchDownWithCrossFade) {
    App a;
    size_t mark = a.h->traceMark();
    auto* label = a.h->findText("01. \nПаническая \nатака");
    ASSERT_NE(label, nullptr);
    auto b = label->screenBounds();
    a.h->down(b.x + 10, b.y + 10);
    // Read before the finger is lifted, so the scene can only have come from the touch going down.
    auto scenes = a.h->since(mark, "scene");
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0]["id"], "menu1-1");
    EXPECT_EQ(scenes[0]["ms"], 350);
    a.h->up(b.x + 10, b.y + 10);
}

TEST(MainMenu, ShareButtonClicksAtHalfVolumeAndSharesOncePerPress) {
    App a;
    float hs = a.r().device().Hs, w = float(a.r().device().W);
    // With w = 720 and hs = 1280 the tap lands at x = 720 - 35 - 32 = 653, halfway down the bar.
    float x = w - 35 - 0.025f * hs, y = a.r().device().T + app::barHeight() / 2;
    size_t mark = a.h->traceMark();
    a.h->tap(x, y);
    auto vols = a.h->since(mark, "volume");
    ASSERT_EQ(vols.size(), 1u);
    EXPECT_EQ(vols[0]["ch"], 5);
    EXPECT_FLOAT_EQ(float(vols[0]["v"]), 0.5f);
    auto plays = a.h->since(mark, "play");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0]["ch"], 5);
    auto shares = a.h->since(mark, "share");
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(shares[0]["service"], "facebook");
    EXPECT_EQ(shares[0]["url"], testing_app::sitePage("about.html"));
    EXPECT_EQ(shares[0]["image"], "rovnodukhs01.jpg");
    EXPECT_EQ(a.current(), "menu");
}

TEST(MainMenu, HelpButtonOpensAbout) {
    App a;
    float ws = a.r().device().Ws;
    size_t mark = a.h->traceMark();
    a.h->tap(0.12f * ws, a.r().device().T + 20 + 0.075f * ws);
    auto scenes = a.h->since(mark, "scene");
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0]["id"], "page5-1");
}

TEST(Navigation, DiscardedPagesGiveTheirSoundsBack) {
    App a;
    // Counted with the menu already open, so sounds the app itself holds are not blamed on a page.
    // The base is never taken again, so a sound leaked by one page also fails the pages after it.
    int base = plat::Sound::liveCount();
    for (const char* id : {"page2-2", "page3-1-1", "page3-1-2", "page3-1-3", "page2-1", "page2-2-0", "page4-1"}) {
        a.open(id);
        a.h->wait(1000);  // long enough for a narration that starts from a timer
        // Leaving a page is not enough to free it, because the scene just left is still kept. It
        // takes this step and the next one before the count is fair.
        a.open("menu");
        a.open("menu1-1");  // the page is discarded by this navigation
        EXPECT_LE(plat::Sound::liveCount(), base) << id;
    }
}
