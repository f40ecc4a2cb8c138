// What the app must survive and still behave: a disk that fails at every step, a documents
// directory it cannot make, no sound device, broken asset files, a held back key, taps faster
// than the animations, and the back key while a screen fades in.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "content/content.h"
#include "fixture.h"
#include "platform/backend.h"
#include "platform/channels.h"
#include "platform/files.h"
#include "platform/identity.h"
#include "platform/input.h"
#include "platform/mp3info.h"
#include "platform/services.h"

using testing_app::App;
using testing_app::EnvGuard;
using testing_app::fileText;
using testing_app::kZeros;
using testing_app::saved;
using testing_app::writeFile;
namespace fs = std::filesystem;

namespace {

// Objects of the current screen with this name, in drawing order.
std::vector<plat::Object*> named(App& a, const std::string& name) {
    std::vector<plat::Object*> out;
    for (plat::Object* o : a.h->allObjects())
        if (o->name == name && a.h->sceneOf(o) == a.current() && o->visibleInTree()) out.push_back(o);
    return out;
}
plat::Object* first(App& a, const std::string& name) {
    auto v = named(a, name);
    return v.empty() ? nullptr : v[0];
}

std::pair<float, float> centre(plat::Object* o) {
    auto b = o->screenBounds();
    return {b.x + b.w / 2, b.y + b.h / 2};
}
void tapObject(App& a, plat::Object* o) {
    auto [x, y] = centre(o);
    a.h->tap(x, y);
}

std::vector<std::string> logs(App& a, size_t mark) {
    std::vector<std::string> out;
    for (auto& e : a.h->since(mark, "log")) out.push_back(e["text"]);
    return out;
}
std::vector<std::string> opened(App& a, size_t mark) {
    std::vector<std::string> out;
    for (auto& e : a.h->since(mark, "scene")) out.push_back(e["id"]);
    return out;
}
// Narrations and count tracks: channels 2 and 3.
std::vector<plat::json> narrationPlays(App& a, size_t mark) {
    std::vector<plat::json> out;
    for (auto& e : a.h->since(mark, "play"))
        if (e["ch"] == 2 || e["ch"] == 3) out.push_back(e);
    return out;
}

// The controls by which a menu opens its screens.
bool navigates(const std::string& name) {
    return name.rfind("tile:", 0) == 0 || name.rfind("bar:", 0) == 0 || name == "help" || name == "gameButton";
}
std::vector<std::string> navigationControls(App& a) {
    std::vector<std::string> out;
    for (plat::Object* o : a.h->allObjects())
        if (navigates(o->name) && a.h->sceneOf(o) == a.current() &&
            std::find(out.begin(), out.end(), o->name) == out.end())
            out.push_back(o->name);
    return out;
}

// Acts on a control as a person would: a tap, and "Продолжить" on the audio notice.
void useControl(App& a, const std::string& name) {
    plat::Object* c = first(a, name);
    ASSERT_NE(c, nullptr) << name << " on " << a.current();
    tapObject(a, c);
    if (a.r().system().alertOpen()) a.h->answerAlert(1);
}

// The open alert's title, after which it is answered; "" when none is open.
std::string takeAlert(App& a) {
    if (!a.r().system().alertOpen()) return "";
    std::string title = a.r().system().openAlert()["title"];
    a.h->answerAlert(1);
    return title;
}

}  // namespace

// ---- the back key while a screen fades in -------------------------------------------------------

TEST(CrossFade, BackKeyDuringEveryOpeningLeadsToTheParentAndSilencesThePage) {
    struct From {
        std::string screen;
        std::vector<std::string> controls;  // empty: every navigation control of the menu
        std::set<std::string> targets;      // empty: every screen whose parent it is
    };
    std::vector<From> froms;
    for (auto& id : app::sceneIds())
        if (id.rfind("menu", 0) == 0) froms.push_back({id, {}, {}});
    froms.push_back({"page2-2-0", {"navigationBarRight", "button:Точки"}, {"page2-2"}});
    froms.push_back({"page3-3", {"button:Мои карточки"}, {"page4-2"}});
    froms.push_back({"page4-2", {"button:Мои страхи"}, {"page3-3"}});

    for (auto& from : froms) {
        SCOPED_TRACE(from.screen);
        App a;
        a.open(from.screen);
        if (a.r().system().alertOpen()) a.h->answerAlert(0);
        std::vector<std::string> controls = from.controls.empty() ? navigationControls(a) : from.controls;
        std::set<std::string> want = from.targets;
        if (want.empty())
            for (auto& id : app::sceneIds())
                if (id != from.screen && id != "menu" && app::backTarget(id) == from.screen &&
                    app::screens().at(id).openedFrom.empty())  // one opened elsewhere is listed above
                    want.insert(id);
        std::set<std::string> reached;
        for (auto& control : controls) {
            SCOPED_TRACE(control);
            a.open(from.screen);
            size_t mark = a.h->traceMark();
            useControl(a, control);
            auto o = a.h->since(mark, "scene");
            if (o.empty()) {
                // A link out of the app (the full edition's store page): it opens the browser.
                EXPECT_EQ(a.h->since(mark, "url").size(), 1u);
                continue;
            }
            ASSERT_EQ(o.size(), 1u);
            std::string target = o[0]["id"];
            reached.insert(target);
            a.h->wait(100);
            if (o[0]["effect"] == "crossFade") {
                EXPECT_TRUE(a.r().scenes().fading()) << target;
            }

            const std::string parent = app::backTarget(target);
            mark = a.h->traceMark();
            a.h->back();
            EXPECT_EQ(opened(a, mark), std::vector<std::string>{parent}) << target;
            a.h->wait(2000);  // past every start-up timer of the page and the fade
            EXPECT_EQ(a.current(), parent) << target;
            EXPECT_TRUE(a.r().system().idleTimer()) << target;
            EXPECT_TRUE(narrationPlays(a, mark).empty()) << target;
            EXPECT_EQ(a.r().audio().channelFile(2), "") << target;
            EXPECT_EQ(a.r().audio().channelFile(3), "") << target;
            EXPECT_LE(a.r().scenes().sceneIds().size(), 2u) << target;
            EXPECT_FALSE(a.r().system().alertOpen()) << target;
            EXPECT_FLOAT_EQ(a.r().scenes().scene(parent)->view->alpha, 1) << target;
            if (auto* s = a.r().scenes().scene(target)) {
                EXPECT_FALSE(s->view->isVisible) << target;
            }

            // Nothing was left half-open: the parent's own control works again at once.
            if (parent == from.screen) {
                mark = a.h->traceMark();
                useControl(a, control);
                EXPECT_EQ(opened(a, mark), std::vector<std::string>{target});
                a.h->wait(400);
            }
        }
        EXPECT_EQ(reached, want);
    }
}

TEST(CrossFade, APressTakenBeforeLeavingDoesNotActAfterwards) {
    // The finger is on "Мои карточки" when the back key leaves the browser; lifting it over the
    // button, on a screen already left, must not open "Мои карточки" from there.
    App a;
    a.open("page3-3");
    ASSERT_TRUE(a.h->tapText("Да"));
    a.h->wait(800);
    tapObject(a, first(a, "answerCard"));
    a.h->wait(600);
    auto [x, y] = centre(first(a, "button:Мои карточки"));
    size_t mark = a.h->traceMark();
    a.h->down(x, y);
    a.h->wait(50);
    a.h->back();
    a.h->wait(100);
    a.h->up(x, y);
    a.h->wait(400);
    EXPECT_EQ(opened(a, mark), std::vector<std::string>{"menu3-1"});
    EXPECT_EQ(a.current(), "menu3-1");
    EXPECT_EQ(a.h->since(mark, "write").size(), 1u);
    EXPECT_EQ(fileText(a.cardFile()), saved({1}));
}

// ---- the back key held down ---------------------------------------------------------------------

TEST(BackKey, HeldDownOpensOneParentOnlyAndTheNextPressGoesOn) {
    // A held key repeats "down" without an "up": at once (a stuck key) or at the system's rate.
    // Only the first "down" acts; a person who holds Esc means one step back.
    struct Case {
        const char* start;
        double repeatMs;
        std::function<void(App&)> before;
    } cases[] = {
        {"page3-1-1", 0, [](App& a) { tapObject(a, first(a, "card")); }},  // narration and count track on
        {"page3-1-2", 50, nullptr},
        {"page3-3", 0, [](App& a) { ASSERT_TRUE(a.h->tapText("Да")); }},
        {"page3-3", 50, [](App& a) { ASSERT_TRUE(a.h->tapText("Да")); }},
        {"page2-2", 50, [](App& a) { tapObject(a, first(a, "point1")); }},
        {"page2-1", 0, [](App& a) { a.h->wait(600); }},
        {"page4-1", 50, nullptr},
        {"page3-5", 50, [](App& a) { ASSERT_TRUE(a.h->tapText("Нет")); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " every " + std::to_string(int(c.repeatMs)) + " ms");
        App a;
        a.open(c.start);
        if (c.before) c.before(a);
        const std::vector<std::string> want{app::backTarget(c.start)};
        size_t mark = a.h->traceMark();
        for (int i = 0; i < 12; ++i) {
            a.r().input().key("back", "down");
            EXPECT_LE(a.r().scenes().sceneIds().size(), 2u);
            if (c.repeatMs > 0) a.h->wait(c.repeatMs);
        }
        EXPECT_EQ(opened(a, mark), want);
        a.h->wait(1000);
        EXPECT_EQ(a.current(), want[0]);
        EXPECT_FLOAT_EQ(a.r().scenes().scene(want[0])->view->alpha, 1);
        EXPECT_TRUE(a.r().system().idleTimer());
        EXPECT_EQ(a.r().audio().channelFile(2), "");
        EXPECT_EQ(a.r().audio().channelFile(3), "");
        if (std::string(c.start) == "page3-3") {
            EXPECT_EQ(a.h->since(mark, "write").size(), 1u);
            EXPECT_EQ(fileText(a.cardFile()), saved({1}));
        }
        // The release changes nothing; presses after it walk on to the menu, one step each.
        mark = a.h->traceMark();
        a.r().input().key("back", "up");
        EXPECT_TRUE(opened(a, mark).empty());
        std::vector<std::string> rest;
        for (std::string id = want[0]; id != "menu";) rest.push_back(id = app::backTarget(id));
        for (size_t i = 0; i < rest.size(); ++i) {
            a.h->back();
            a.h->wait(400);
        }
        EXPECT_EQ(opened(a, mark), rest);
        EXPECT_EQ(a.current(), "menu");
        mark = a.h->traceMark();
        useControl(a, "help");
        EXPECT_EQ(opened(a, mark), std::vector<std::string>{"page5-1"});
    }
}

// ---- taps faster than the animations -----------------------------------------------------------

namespace {
// Taps that all land within one frame.
void burst(App& a, plat::Object* o, int n) {
    auto [x, y] = centre(o);
    for (int i = 0; i < n; ++i) {
        a.r().input().touchDown(x, y);
        a.r().input().touchUp(x, y);
    }
}
}  // namespace

TEST(Bursts, TapsOnAMenuControlOpenItsScreenOnce) {
    for (auto& menu : app::sceneIds()) {
        if (menu.rfind("menu", 0) != 0) continue;
        SCOPED_TRACE(menu);
        App a;
        a.open(menu);
        for (auto& control : navigationControls(a)) {
            SCOPED_TRACE(control);
            a.open(menu);
            size_t mark = a.h->traceMark();
            burst(a, first(a, control), 10);
            // At most the one audio notice is up; "Продолжить" on it opens the page.
            int up = int(a.h->since(mark, "alert").size()) - int(a.h->since(mark, "alert-answer").size());
            EXPECT_LE(up, 1);
            if (a.r().system().alertOpen()) a.h->answerAlert(1);
            EXPECT_FALSE(a.r().system().alertOpen());
            auto o = opened(a, mark);
            EXPECT_LE(o.size(), 1u);
            a.h->wait(400);
            if (!o.empty()) {
                EXPECT_EQ(a.current(), o[0]);
                EXPECT_EQ(app::backTarget(o[0]), menu);
            }
            EXPECT_LE(a.r().scenes().sceneIds().size(), 2u);
        }
    }
}

TEST(Bursts, TheBrowserCountsEveryNoAndOnlyTheFirstYes) {
    App a;
    a.open("page3-3");
    auto* fear = first(a, "fear");
    burst(a, first(a, "button:Нет"), 30);  // card 1 + 30, round the deck of 29
    EXPECT_EQ(fear->text(), content::copingCards[1].fear);
    a.h->wait(800);
    EXPECT_FLOAT_EQ(fear->yScale, 1);

    // The first "Да" dims the screen; the dimming layer swallows the rest of the burst.
    burst(a, first(a, "button:Да"), 10);
    a.h->wait(800);
    EXPECT_EQ(fear->text(), content::copingCards[2].fear);
    EXPECT_EQ(first(a, "answerText")->text(), content::copingCards[1].answer);
    EXPECT_FLOAT_EQ(first(a, "answerCard")->alpha, 1);
    // A burst on the answer card closes it once and does not reach the buttons below.
    burst(a, first(a, "answerCard"), 10);
    a.h->wait(800);
    EXPECT_EQ(first(a, "answerCard")->alpha, 0);
    EXPECT_EQ(fear->text(), content::copingCards[2].fear);
    a.h->back();
    a.h->wait(400);
    EXPECT_EQ(fileText(a.cardFile()), saved({2}));
}

TEST(Bursts, TheGameMeterStaysWholeUnderAStormOfAnswers) {
    App a;
    a.open("page3-5");
    auto check = [&] {
        int shown = 0;
        for (int k = 0; k <= 100; k += 5)
            if (auto* p = first(a, "level:" + std::to_string(k) + "%.png"); p && p->alpha > 0) ++shown;
        EXPECT_EQ(shown, 1);
        std::string pct = first(a, "percentage")->text();
        ASSERT_TRUE(std::regex_match(pct, std::regex("[0-9]+%"))) << pct;
        int v = std::stoi(pct);
        EXPECT_TRUE(v >= 0 && v <= 100 && v % 5 == 0) << pct;
    };
    for (const char* b : {"button:Да", "button:Нет", "button:Да", "button:Нет"}) {
        SCOPED_TRACE(b);
        // An end alert from the previous storm: play on ("Продолжить"), or try again.
        if (a.r().system().alertOpen())
            a.h->answerAlert(a.r().system().openAlert()["buttons"].size() == 3 ? 3 : 2);
        auto* button = first(a, b);
        ASSERT_NE(button, nullptr);
        size_t mark = a.h->traceMark();
        burst(a, button, 25);
        // Every tap is an answer until an end alert takes the input.
        size_t answered = a.h->since(mark, "play").size();  // each answer clicks
        if (a.h->since(mark, "alert").empty())
            EXPECT_EQ(answered, 25u);
        else
            EXPECT_GE(answered, 10u);
        check();
        a.h->wait(1500);
        check();
        EXPECT_EQ(a.current(), "page3-5");
    }
}

// ---- the saved-card file on a failing disk ------------------------------------------------------

TEST(CardFaults, LeavingTheBrowserByAnyWayOnAFailingDiskKeepsTheOldFile) {
    struct Fault {
        const char* name;
        bool plat::FileFaults::*flag;
        int err;
    } faults[] = {
        {"open", &plat::FileFaults::openWrite, EACCES},     {"write", &plat::FileFaults::write, EIO},
        {"fsync", &plat::FileFaults::fsync, EIO},           {"rename", &plat::FileFaults::rename, EIO},
        {"disk full", &plat::FileFaults::diskFull, ENOSPC},
    };
    enum Exit { BackKey, BackButton, MyCardsButton };
    for (auto& f : faults) {
        for (Exit exit : {BackKey, BackButton, MyCardsButton}) {
            SCOPED_TRACE(std::string(f.name) + " / exit " + std::to_string(int(exit)));
            App a;
            writeFile(a.cardFile(), saved({1, 5}));
            a.open("page3-3");
            ASSERT_TRUE(a.h->tapText("Нет"));  // clears card 1
            ASSERT_TRUE(a.h->tapText("Да"));   // saves card 2
            a.h->wait(800);
            tapObject(a, first(a, "answerCard"));
            a.h->wait(600);

            a.r().files().faults.*f.flag = true;
            size_t mark = a.h->traceMark();
            if (exit == BackKey)
                a.h->back();
            else if (exit == BackButton)
                tapObject(a, first(a, "navigationBarLeft"));
            else
                ASSERT_TRUE(a.h->tapText("Мои карточки"));
            a.h->wait(400);

            EXPECT_EQ(logs(a, mark),
                      std::vector<std::string>{"File error: " + a.cardFile() + ": " + std::strerror(f.err)});
            // Each answer reached the file when it was given; the failed write on leaving left
            // that file whole, with no temporary file beside it, and the user is told.
            EXPECT_EQ(fileText(a.cardFile()), saved({2, 5}));
            for (auto& e : fs::directory_iterator(a.data)) EXPECT_EQ(e.path().filename(), app::kCardFile);
            EXPECT_TRUE(a.h->since(mark, "write").empty());
            EXPECT_EQ(a.current(), exit == MyCardsButton ? "page4-2" : "menu3-1");
            EXPECT_EQ(app::checked[1], 0);
            EXPECT_EQ(app::checked[2], 1);
            EXPECT_EQ(takeAlert(a), app::kCardsNotWrittenTitle);
            if (exit == MyCardsButton) {
                // "Мои карточки" lists what the file holds.
                std::vector<std::string> listed;
                for (auto* o : named(a, "entryAnswer")) listed.push_back(o->text());
                EXPECT_EQ(listed, (std::vector<std::string>{content::copingCards[1].answer,
                                                            content::copingCards[4].answer}));
            }
            // The disk mends: the next visit reads the old file and its leaving writes again.
            a.r().files().faults = {};
            a.open("page3-3");
            a.h->back();
            a.h->wait(400);
            EXPECT_EQ(fileText(a.cardFile()), saved({2, 5}));
            EXPECT_FALSE(a.r().system().alertOpen());
        }
    }
}

TEST(CardFaults, ACardFileThatIsADirectoryIsReportedAndNothingBreaks) {
    App a;
    fs::create_directory(a.cardFile());
    size_t mark = a.h->traceMark();
    a.open("page3-3");
    const std::string isDir = "File error: " + a.cardFile() + ": " + std::strerror(EISDIR);
    EXPECT_EQ(logs(a, mark), std::vector<std::string>{isDir});
    EXPECT_EQ(takeAlert(a), app::kCardsNotReadTitle);
    EXPECT_EQ(first(a, "fear")->text(), content::copingCards[0].fear);
    ASSERT_TRUE(a.h->tapText("Да"));
    a.h->wait(800);
    tapObject(a, first(a, "answerCard"));
    a.h->wait(600);

    // The visit that could not read writes nothing; "Мои карточки" cannot read either.
    mark = a.h->traceMark();
    ASSERT_TRUE(a.h->tapText("Мои карточки"));
    a.h->wait(400);
    EXPECT_EQ(logs(a, mark), std::vector<std::string>{isDir});
    EXPECT_EQ(takeAlert(a), app::kCardsNotReadTitle);
    EXPECT_TRUE(fs::is_directory(a.cardFile()));
    EXPECT_EQ(a.current(), "page4-2");
    EXPECT_EQ(a.h->findText(app::kNoCardsNotice), nullptr);
    EXPECT_NE(a.h->findText(app::kCardsUnreadNotice), nullptr);
    EXPECT_TRUE(named(a, "entryAnswer").empty());
    ASSERT_TRUE(a.h->tapText("Мои страхи"));
    a.h->wait(400);
    EXPECT_EQ(takeAlert(a), app::kCardsNotReadTitle);
    EXPECT_EQ(a.current(), "page3-3");
    EXPECT_EQ(app::checked[1], 1);  // the failed reads kept the browser's own answer
}

TEST(Documents, EveryFolderTheAppMakesIsPrivateAndOneThatIsThereKeepsItsMode) {
    const std::string root = testing_app::newScratchDir("private");
    ::mkdir((root + "/shared").c_str(), 0755);
    ::chmod((root + "/shared").c_str(), 0755);
    auto mode = [](const std::string& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    struct Case {
        const char* what;
        std::string dataDir, xdg;                       // --data-dir, else $XDG_DATA_HOME
        std::vector<std::pair<std::string, int>> want;  // folder, its mode afterwards
    } cases[] = {
        {"--data-dir two levels deep", root + "/a/b", "", {{root + "/a", 0700}, {root + "/a/b", 0700}}},
        {"--data-dir that is there", root + "/shared", "", {{root + "/shared", 0755}}},
        {"the system's folder and its parent",
         "",
         root + "/xdg",
         {{root + "/xdg", 0700}, {root + "/xdg/" ROVNODUKH_APP_ID, 0700}}},
        {"the system's folder in a parent that is there",
         "",
         root + "/shared",
         {{root + "/shared", 0755}, {root + "/shared/" ROVNODUKH_APP_ID, 0700}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnvGuard xdg("XDG_DATA_HOME", c.xdg.empty() ? nullptr : c.xdg.c_str());
        plat::Runtime r(testing_app::filesOnly(c.dataDir));
        ASSERT_FALSE(r.files().documentsDir().empty());
        for (auto& [dir, m] : c.want) EXPECT_EQ(mode(dir), m) << dir;
    }
}

TEST(Documents, ADirectoryThatCannotBeMadeLeavesTheCardsWorkingInMemory) {
    const std::string root = testing_app::newScratchDir("nodir");
    writeFile(root + "/file", "a regular file where a directory should be");
    {
        App a("720x1280", 1, true, root + "/file/sub");
        size_t mark = a.h->traceMark();
        a.open("page3-3");
        EXPECT_EQ(takeAlert(a), app::kCardsNotReadTitle);
        ASSERT_TRUE(a.h->tapText("Да"));
        a.h->wait(800);
        tapObject(a, first(a, "answerCard"));
        a.h->wait(600);
        ASSERT_TRUE(a.h->tapText("Нет"));
        ASSERT_TRUE(a.h->tapText("Мои карточки"));
        a.h->wait(400);
        EXPECT_EQ(a.current(), "page4-2");
        EXPECT_EQ(takeAlert(a), app::kCardsNotReadTitle);
        EXPECT_NE(a.h->findText(app::kCardsUnreadNotice), nullptr);
        ASSERT_TRUE(a.h->tapText("Мои страхи"));
        a.h->wait(400);
        EXPECT_EQ(takeAlert(a), app::kCardsNotReadTitle);
        EXPECT_EQ(a.current(), "page3-3");
        EXPECT_EQ(first(a, "fear")->text(), content::copingCards[0].fear);
        a.h->back();
        a.h->wait(400);
        EXPECT_EQ(a.current(), "menu3-1");

        // Every read was refused with the system's reason; no visit tried to write.
        int fileErrors = 0, dirLines = 0;
        for (auto& l : logs(a, mark))
            if (l.rfind("File error: ", 0) == 0) {
                ++fileErrors;
                EXPECT_NE(l.find(std::strerror(ENOTDIR)), std::string::npos) << l;
            }
        // The directory is looked for once a run: by the first screen, which reads the settings.
        for (auto& l : logs(a, 0)) dirLines += l.rfind("documents directory ", 0) == 0;
        EXPECT_EQ(fileErrors, 3);  // reads: browser, "Мои карточки", browser
        EXPECT_EQ(dirLines, 1);
        EXPECT_TRUE(a.h->since(mark, "write").empty());
        EXPECT_TRUE(fs::is_regular_file(root + "/file"));
    }
    fs::remove_all(root);
}

// ---- no sound device ----------------------------------------------------------------------------

namespace {

double lengthOf(const std::string& file) { return plat::mp3DurationMs(testing_app::assetDir() + "/" + file); }
// The breathing pages: the explanation to its end, then the card closed for the count track.
std::function<void(App&)> closeCardAfter(const char* narration) {
    return [narration](App& a) {
        a.h->wait(lengthOf(narration));
        tapObject(a, first(a, "card"));
    };
}
}  // namespace

TEST(NoAudioDevice, EveryAudioPageOpensAndPlaysThrough) {
    EnvGuard driver("SDL_AUDIODRIVER", "no-such-driver");
    struct Page {
        const char* id;
        const char* menu;
        const char* control;
        std::function<void(App&)> play;  // what a person does for the sound to start
        std::set<std::string> files;     // every file the visit must play
    };
    std::set<std::string> points;
    for (int k : {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13}) points.insert("tochka" + std::to_string(k) + ".mp3");
    const std::vector<Page> pages = {
        {"page2-1", "menu2-1", "tile:Замкнутый \nкруг ПА", nullptr, {"zamknutykrug.mp3"}},
        {"page2-2-0", "menu2-1", "tile:Реакция \n«бей или беги»", nullptr, {"beyilibegi.mp3"}},
        {"page2-2", "page2-2-0", "button:Точки",
         [](App& a) {
             // Each point speaks to its end, then the popup is closed.
             for (int k = 1; k <= 12; ++k) {
                 size_t mark = a.h->traceMark();
                 tapObject(a, first(a, "point" + std::to_string(k)));
                 auto p = narrationPlays(a, mark);
                 ASSERT_EQ(p.size(), 1u) << k;
                 a.h->wait(lengthOf(p[0]["file"]) + 100);
                 EXPECT_EQ(a.r().audio().channelFile(p[0]["ch"]), "") << k;
                 tapObject(a, first(a, "panel"));
             }
         },
         points},
        {"page3-1-1", "menu3-2", "bar:Техника 1", closeCardAfter("444text.mp3"), {"444text.mp3", "444.mp3"}},
        {"page3-1-2", "menu3-2", "bar:Техника 2", closeCardAfter("711text.mp3"), {"711text.mp3", "711.mp3"}},
        {"page3-1-3",
         "menu3-2",
         "bar:Техника 3",
         closeCardAfter("delay7text.mp3"),
         {"delay7text.mp3", "delay7.mp3"}},
        {"page3-2-1",
         "menu3-3",
         "bar:Техника 1",
         [](App& a) { ASSERT_TRUE(a.h->tapText("Старт")); },
         {"trenirovkavovne.mp3"}},
        {"page4-1", "menu4-1", "tile:Аудио- \nтаблетка", nullptr, {"audiotabletka.mp3"}},
    };
    for (auto& p : pages) {
        SCOPED_TRACE(p.id);
        App a;
        size_t mark = a.h->traceMark();
        a.host().setAudioDevice(plat::makeAudioDevice());
        EXPECT_FALSE(a.r().audio().available());
        EXPECT_EQ(logs(a, mark).size(), 1u);  // the one line that says the app goes on silently
        a.open(p.menu);
        useControl(a, p.control);
        a.h->wait(1000);
        ASSERT_EQ(a.current(), p.id);
        if (p.play) p.play(a);
        a.h->wait(600);

        // The page's own sounds: from its scene event on (the intro before the body map has
        // its own narration, cut short on purpose by "Точки").
        auto all = a.h->since(mark);
        size_t from = 0;
        while (from < all.size() && !(all[from]["ev"] == "scene" && all[from]["id"] == p.id)) ++from;
        ASSERT_LT(from, all.size());
        double longest = 0;
        std::set<std::string> files;
        for (size_t i = from; i < all.size(); ++i)
            if (all[i]["ev"] == "play" && all[i]["ch"] != 4) {
                files.insert(all[i]["file"]);
                longest = std::max(longest, lengthOf(all[i]["file"]));
            }
        EXPECT_EQ(files, p.files);
        a.h->wait(longest + 500);
        EXPECT_EQ(a.current(), p.id);
        all = a.h->since(mark);
        // Every sound runs its full length on the clock: nothing stops or replaces a single play
        // before its end, and a looping count track keeps going.
        for (size_t i = from; i < all.size(); ++i) {
            const auto& e = all[i];
            if (e["ev"] != "play" || e["ch"] == 4) continue;
            double end = e["loops"] == -1 ? 1e18 : double(e["t"]) + lengthOf(e["file"]) - 1;
            for (size_t j = i + 1; j < all.size(); ++j) {
                const auto& n = all[j];
                bool cuts = (n["ev"] == "stop" && (n["ch"] == e["ch"] || n["ch"] == "all")) ||
                            (n["ev"] == "play" && n["ch"] == e["ch"]);
                if (!cuts) continue;
                EXPECT_GE(double(n["t"]), end) << e.dump() << " cut short by " << n.dump();
                break;
            }
            if (e["loops"] == -1) {
                EXPECT_EQ(a.r().audio().channelFile(e["ch"]), e["file"]);
            }
        }
        a.h->back();
        a.h->wait(400);
        EXPECT_EQ(a.r().audio().channelFile(2), "");
        EXPECT_EQ(a.r().audio().channelFile(3), "");
    }
}

// ---- missing and corrupt asset files ------------------------------------------------------------

namespace {

// A copy of the assets, each file a link to the real one; `make` may put something else in a
// file's place (it returns false to leave the link).
fs::path assetCopy(const std::function<bool(const std::string& rel, const fs::path& to)>& make) {
    fs::path copy = testing_app::newScratchDir("assets");
    const fs::path src = testing_app::assetDir();
    for (auto& f : fs::recursive_directory_iterator(src)) {
        fs::path rel = fs::relative(f.path(), src), to = copy / rel;
        if (f.is_directory())
            fs::create_directories(to);
        else if (!make(rel.string(), to))
            fs::create_symlink(f.path(), to);
    }
    return copy;
}

// Every screen twice on the assets in `copy`, drawn the first time (a corrupt picture shows only
// when decoded), with the body map's third point and the vicious circle's narration sounding;
// the log lines of the run.
std::vector<std::string> everyScreenTwice(const fs::path& copy) {
    app::resetGlobals();
    plat::Options o;
    o.device = *plat::deviceProfile("400x720");
    o.assetDir = copy.string();
    o.dataDir = (copy / "data").string();
    o.seed = 1;
    std::vector<std::string> lines;
    {
        plat::Harness h(o);
        h.start(app::start);
        h.wait(3400);
        for (int round = 0; round < 2; ++round) {
            for (auto& id : app::sceneIds()) {
                SCOPED_TRACE(id);
                app::openScene(id, "crossFade", 350);
                h.wait(700);
                if (h.runtime().system().alertOpen()) h.answerAlert(0);
                EXPECT_EQ(h.runtime().scenes().currentSceneId(), id);
                if (id == "page2-2") {
                    for (plat::Object* p : h.allObjects())
                        if (p->name == "point3") {
                            auto b = p->screenBounds();
                            h.tap(b.x + b.w / 2, b.y + b.h / 2);
                        }
                }
                if (round == 0) {
                    EXPECT_TRUE(h.screenshot((copy / "shot.png").string()));
                }
            }
        }
        for (auto& e : h.trace())
            if (e["ev"] == "log") lines.push_back(e["text"]);
    }
    app::resetGlobals();
    return lines;
}

// Each broken file is named in exactly one line, and nothing else was reported but the
// saved-card file that does not exist yet.
void expectEachLoggedOnce(const std::vector<std::string>& lines, const std::set<std::string>& broken) {
    for (auto& f : broken) {
        std::string name = fs::path(f).filename().string();
        int n = 0;
        for (auto& l : lines)
            if (l.find(name) != std::string::npos) ++n;
        EXPECT_EQ(n, 1) << name;
    }
    for (auto& l : lines) {
        bool named = l.rfind("File error: ", 0) == 0;
        for (auto& f : broken) named = named || l.find(fs::path(f).filename().string()) != std::string::npos;
        EXPECT_TRUE(named) << l;
    }
}

}  // namespace

TEST(BrokenAssets, EachMissingOrCorruptFileLogsOnceAndEveryScreenStillOpens) {
    // Some files are gone and some are garbage.
    const std::set<std::string> missing = {"image01.jpg", "help01.png",     "Lungs02.png",
                                           "click01.mp3", "beyilibegi.mp3", "fonts/Roboto-Black.ttf"};
    const std::set<std::string> corrupt = {"image03.jpg", "woman-body01.png", "zamknutykrug.mp3", "tochka3.mp3",
                                           "fonts/Roboto-Thin.ttf"};
    const fs::path copy = assetCopy([&](const std::string& rel, const fs::path& to) {
        if (corrupt.count(rel)) {
            std::string junk;
            for (int i = 0; i < 200; ++i) junk += "not what the name says\n";
            writeFile(to.string(), junk);
        }
        return missing.count(rel) || corrupt.count(rel);
    });
    ASSERT_FALSE(copy.empty());
    std::set<std::string> broken = missing;
    broken.insert(corrupt.begin(), corrupt.end());
    expectEachLoggedOnce(everyScreenTwice(copy), broken);
    fs::remove_all(copy);
}

TEST(BrokenAssets, AFifoOrADeviceUnderAnAssetsNameIsRefusedWithoutWaitingOnIt) {
    // Opened, a FIFO waits for a writer and a device never ends: the picture and the sound of
    // the first screens, a narration, a face; and pictures in other formats than the shipped
    // PNG and JPEG under their names (SDL_image would decode them, of any size).
    const std::set<std::string> fifos = {"help01.png", "click01.mp3", "zamknutykrug.mp3",
                                         "fonts/Roboto-Thin.ttf"};
    const std::set<std::string> devices = {"image03.jpg", "tochka3.mp3"};
    // A 1 x 1 GIF and a 2 x 2 BMP, each a valid picture of its kind.
    const std::string gif(
        "GIF89a\x01\0\x01\0\x80\0\0\0\0\0\xff\xff\xff,\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;", 35);
    std::string bmp("BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x02\0\0\0\x02\0\0\0\x01\0\x18\0", 30);
    bmp += std::string(24, '\0') + std::string(16, '\x7f');
    const std::map<std::string, std::string> foreign = {{"woman-body01.png", gif}, {"image01.jpg", bmp}};
    const fs::path copy = assetCopy([&](const std::string& rel, const fs::path& to) {
        if (fifos.count(rel)) return mkfifo(to.c_str(), 0600) == 0;
        if (devices.count(rel)) return fs::create_symlink("/dev/zero", to), true;
        if (foreign.count(rel)) return writeFile(to.string(), foreign.at(rel)), true;
        return false;
    });
    ASSERT_FALSE(copy.empty());
    std::set<std::string> broken = fifos;
    broken.insert(devices.begin(), devices.end());
    for (auto& [f, bytes] : foreign) broken.insert(f);
    const auto lines = everyScreenTwice(copy);
    expectEachLoggedOnce(lines, broken);
    for (auto& l : lines)
        if (l.find("woman-body01.png") != std::string::npos) {
            EXPECT_NE(l.find("not a PNG or JPEG"), std::string::npos) << l;
        }
    fs::remove_all(copy);
}

// In the browser a face can arrive after the app first asked for it: read again once its file
// is there, it is no longer reported missing, and text is measured with it, not by a guess.
TEST(BrokenAssets, AFaceWhoseFileArrivesLaterIsReadAgain) {
    const fs::path copy = testing_app::newScratchDir("late-face"), src = testing_app::assetDir();
    fs::create_directories(copy / "fonts");
    for (auto& f : fs::directory_iterator(src / "fonts"))
        if (f.path().filename() != "Roboto-Light.ttf")
            fs::create_symlink(f.path(), copy / "fonts" / f.path().filename());
    plat::Options o = testing_app::filesOnly((copy / "data").string());
    o.assetDir = copy.string();
    {
        plat::Runtime r(o);
        auto& fonts = r.fonts();
        EXPECT_FALSE(fonts.available("segoeuil.ttf"));
        const float guess = fonts.measure("segoeuil.ttf", 40, "Дыхание");
        fonts.fileArrived("fonts/Roboto-Light.ttf");  // not there yet: still missing
        EXPECT_FALSE(fonts.available("segoeuil.ttf"));
        fs::copy_file(src / "fonts" / "Roboto-Light.ttf", copy / "fonts" / "Roboto-Light.ttf");
        EXPECT_FALSE(fonts.available("segoeuil.ttf"));  // until it is said to be there
        fonts.fileArrived("fonts/Roboto-Light.ttf");
        EXPECT_TRUE(fonts.available("segoeuil.ttf"));
        const float measured = fonts.measure("segoeuil.ttf", 40, "Дыхание");
        EXPECT_GT(measured, 0);
        EXPECT_NE(measured, guess);
        EXPECT_TRUE(fonts.available("seguibl.ttf"));  // the others were never touched
    }
}

// ---- a touch that becomes a gesture of the system's --------------------------------------------

TEST(Touches, ATouchCancelledByASecondFingerTapsNothing) {
    App a;
    a.open("menu3-1");
    a.host().advance(1000);
    plat::Object* tile = nullptr;
    for (plat::Object* o : a.h->allObjects())
        if (o->text() == "Совладающие \nкарточки" && a.h->sceneOf(o) == a.current() && o->visibleInTree())
            tile = o;
    ASSERT_NE(tile, nullptr);
    auto [x, y] = centre(tile);
    a.r().input().touchDown(x, y);
    a.r().input().touchCancel();  // the second finger: a pinch
    a.r().input().touchUp(x, y);
    a.host().advance(1000);
    EXPECT_EQ(a.current(), "menu3-1");
    a.r().input().touchDown(x, y);
    a.r().input().touchUp(x, y);
    a.host().advance(1000);
    EXPECT_EQ(a.current(), "page3-3");
}
