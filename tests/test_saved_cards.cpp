// The saved cards against a hostile file system: whatever lies where myfile5.txt should be, no
// saved card is lost, the user is told where a read or a save failed, and the file stays whole.
// Also: answers reach the file however the app ends, and two instances never see a torn file.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "content/content.h"
#include "fixture.h"
#include "platform/files.h"
#include "platform/services.h"

using testing_app::App;
using testing_app::EnvGuard;
using testing_app::fileText;
using testing_app::kZeros;
using testing_app::saved;
using testing_app::writeFile;
namespace fs = std::filesystem;

namespace {

// The cards "Мои карточки" lists, by number, top to bottom.
std::vector<int> listed(App& a) {
    std::vector<int> out;
    for (plat::Object* o : a.h->allObjects())
        if (o->name == "entryAnswer" && a.h->sceneOf(o) == a.current() && o->visibleInTree())
            for (int k = 1; k <= 29; ++k)
                if (o->text() == content::copingCards[size_t(k - 1)].answer) out.push_back(k);
    return out;
}

// Titles of the alerts shown since `mark`; each open one is answered with "Понятно".
std::vector<std::string> alertsSince(App& a, size_t mark) {
    while (a.r().system().alertOpen()) {
        EXPECT_EQ(a.r().system().openAlert()["buttons"], plat::json::array({"Понятно"}));
        a.h->answerAlert(1);
    }
    std::vector<std::string> out;
    for (auto& e : a.h->since(mark, "alert")) out.push_back(e["title"]);
    return out;
}

void answerYes(App& a) {
    ASSERT_TRUE(a.h->tapText("Да"));
    a.h->wait(800);
    plat::Object* card = nullptr;
    for (plat::Object* o : a.h->allObjects())
        if (o->name == "answerCard" && a.h->sceneOf(o) == a.current()) card = o;
    ASSERT_NE(card, nullptr);
    auto b = card->screenBounds();
    a.h->tap(b.x + b.w / 2, b.y + 10);
    a.h->wait(600);
}

std::string kindOf(const std::string& p) {
    std::error_code ec;
    auto st = fs::symlink_status(p, ec);
    if (ec || st.type() == fs::file_type::not_found) return "none";
    if (fs::is_symlink(st)) return "symlink";
    if (fs::is_directory(st)) return "directory";
    if (fs::is_fifo(st)) return "fifo";
    return fs::is_regular_file(st) ? "file" : "other";
}

}  // namespace

TEST(SavedCardFaults, NoCardLostTheUserToldTheFileWhole) {
    const std::string victimText = "someone else's file";
    // clang-format off
    struct Case {
        const char* name;
        std::function<void(App&)> plant;            // what lies in the documents directory
        std::function<void(plat::FileFaults&)> fault;  // what the disk refuses
        std::vector<std::string> browserAlerts;     // told in the browser visit ("Да", then back)
        std::string fileAfter;                      // myfile5.txt's bytes afterwards, or its kind
        std::vector<std::string> myCardsAlerts;
        std::vector<int> listedAfter;  // by "Мои карточки", with the disk mended
    } cases[] = {
        {"missing: nothing saved yet", nullptr, nullptr, {}, saved({1}), {}, {1}},
        {"unreadable", [](App& a) { writeFile(a.cardFile(), saved({4, 9, 20})); },
         [](plat::FileFaults& f) { f.openRead = true; }, {app::kCardsNotReadTitle}, saved({4, 9, 20}),
         {app::kCardsNotReadTitle}, {4, 9, 20}},
        {"a directory in its place", [](App& a) { fs::create_directory(a.cardFile()); }, nullptr,
         {app::kCardsNotReadTitle}, "directory", {app::kCardsNotReadTitle}, {}},
        {"read-only file system", [](App& a) { writeFile(a.cardFile(), saved({2, 3})); },
         [](plat::FileFaults& f) { f.readOnly = true; }, {app::kCardsNotWrittenTitle}, saved({2, 3}), {}, {2, 3}},
        {"full disk", [](App& a) { writeFile(a.cardFile(), saved({2, 3})); },
         [](plat::FileFaults& f) { f.diskFull = true; }, {app::kCardsNotWrittenTitle}, saved({2, 3}), {}, {2, 3}},
        {"a symlink planted at the old temporary name",
         [&](App& a) {
             writeFile(a.cardFile(), saved({5}));
             writeFile(a.data + "/victim", victimText);
             fs::create_symlink(a.data + "/victim", a.cardFile() + ".tmp");
         },
         nullptr, {}, saved({1, 5}), {}, {1, 5}},
        {"a stale directory at the old temporary name",
         [](App& a) {
             writeFile(a.cardFile(), saved({5}));
             fs::create_directory(a.cardFile() + ".tmp");
         },
         nullptr, {}, saved({1, 5}), {}, {1, 5}},
        {"a FIFO in its place", [](App& a) { ASSERT_EQ(mkfifo(a.cardFile().c_str(), 0600), 0); }, nullptr,
         {app::kCardsNotReadTitle}, "fifo", {app::kCardsNotReadTitle}, {}},
        {"an endless device in its place", [](App& a) { fs::create_symlink("/dev/zero", a.cardFile()); }, nullptr,
         {app::kCardsNotReadTitle}, "symlink", {app::kCardsNotReadTitle}, {}},
        {"a huge file (3 GiB, sparse)",
         [](App& a) {
             writeFile(a.cardFile(), saved({6, 29}) + "trailing junk");
             fs::resize_file(a.cardFile(), 3ull << 30);
         },
         nullptr, {}, saved({1, 6, 29}), {}, {1, 6, 29}},
    };
    // clang-format on
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        App a;
        if (c.plant) c.plant(a);
        if (c.fault) c.fault(a.r().files().faults);
        size_t mark = a.h->traceMark();
        a.open("page3-3");
        if (a.r().system().alertOpen()) a.h->answerAlert(1);  // a read failure is told before the first answer
        answerYes(a);
        a.h->back();
        a.h->wait(400);
        EXPECT_EQ(alertsSince(a, mark), c.browserAlerts);
        const std::string kind = kindOf(a.cardFile());
        if (kind == "file") {
            if (c.fileAfter.size() == 29)
                EXPECT_EQ(fileText(a.cardFile()), c.fileAfter);
            else
                ADD_FAILURE() << "a file where there was a " << c.fileAfter;
        } else {
            EXPECT_EQ(kind, c.fileAfter);
        }
        if (fs::exists(a.data + "/victim")) {
            EXPECT_EQ(fileText(a.data + "/victim"), victimText);
        }

        mark = a.h->traceMark();
        a.open("page4-2");
        EXPECT_EQ(alertsSince(a, mark), c.myCardsAlerts);
        // With the disk mended, "Мои карточки" lists every card the file held or got.
        a.r().files().faults = {};
        a.open("menu4-1");
        a.open("page4-2");
        if (a.r().system().alertOpen()) a.h->answerAlert(1);
        EXPECT_EQ(listed(a), c.listedAfter);
        // Nothing but the card file (and what was planted) is left in the directory.
        for (auto& e : fs::directory_iterator(a.data)) {
            std::string n = e.path().filename().string();
            EXPECT_TRUE(n == app::kCardFile || n == "victim" || n == std::string(app::kCardFile) + ".tmp") << n;
        }
    }
}

TEST(SavedCardFaults, EveryAnswerIsInTheFileAtOnceAndAFailedOneIsFinishedWhenTheAppEnds) {
    App a;
    a.open("page3-3");
    answerYes(a);  // card 1
    EXPECT_EQ(fileText(a.cardFile()), saved({1}));
    ASSERT_TRUE(a.h->tapText("Нет"));  // card 2
    EXPECT_EQ(fileText(a.cardFile()), saved({1}));

    // A save that fails is told once, and the answers stay pending...
    a.r().files().faults.rename = true;
    size_t mark = a.h->traceMark();
    answerYes(a);  // card 3
    ASSERT_TRUE(a.h->tapText("Нет"));
    EXPECT_EQ(alertsSince(a, mark), std::vector<std::string>{app::kCardsNotWrittenTitle});
    EXPECT_EQ(fileText(a.cardFile()), saved({1}));
    // ...until the app ends (its window closed, the system ending it), which writes them first.
    a.r().files().faults = {};
    a.host().appEnding("quit");
    EXPECT_EQ(fileText(a.cardFile()), saved({1, 3}));
    mark = a.h->traceMark();
    a.host().appEnding("background");
    EXPECT_TRUE(a.h->since(mark, "write").empty());  // nothing pending any more
}

TEST(SavedCardFaults, AScriptThatQuitsRightAfterAnAnswerKeepsIt) {
    const std::string dir = testing_app::newScratchDir("quit"), script = dir + "/s.txt",
                      trace = dir + "/trace.jsonl";
    fs::create_directory(dir + "/data");
    writeFile(script,
              "wait 3500\ntap-text \"03. \\nТренинг \\n \"\nwait 2300\n"
              "tap-text \"Совладающие \\nкарточки\"\nwait 1200\ntap-text Да\nquit\n");
    const std::string cmd = std::string(ROVNODUKH_BINARY) + " --script " + script + " --data-dir " + dir +
                            "/data --assets " + testing_app::assetDir() + " --trace " + trace + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    EXPECT_EQ(fileText(dir + "/data/" + app::kCardFile), saved({1}));
    EXPECT_NE(fileText(trace).find("\"ev\":\"ending\""), std::string::npos);
    fs::remove_all(dir);
}

TEST(SavedCardFaults, TwoInstancesWritingAtOnceNeverShowAReaderATornFile) {
    const std::string dir = testing_app::newScratchDir("two");
    plat::Runtime r(testing_app::filesOnly(dir));
    plat::FileError err;
    ASSERT_TRUE(r.files().replaceFile(app::kCardFile, kZeros, &err)) << err.message;
    const std::string a = saved({1, 2, 3}), b = saved({27, 28, 29});
    std::vector<pid_t> kids;
    for (const std::string* text : {&a, &b}) {
        pid_t p = fork();
        ASSERT_GE(p, 0);
        if (p == 0) {
            for (;;)
                if (!r.files().replaceFile(app::kCardFile, *text, nullptr)) _exit(3);
        }
        kids.push_back(p);
    }
    int torn = 0, failed = 0, reads = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    while (std::chrono::steady_clock::now() < end) {
        auto got = r.files().readFile(app::kCardFile, &err);
        ++reads;
        if (!got)
            ++failed;
        else if (*got != a && *got != b && *got != kZeros)
            ++torn;
    }
    for (pid_t p : kids) {
        int status = 0;
        // A child that stopped by itself met a failed write: another instance's lock held.
        EXPECT_EQ(waitpid(p, &status, WNOHANG), 0) << "a writer failed";
        kill(p, SIGKILL);
        waitpid(p, &status, 0);
    }
    EXPECT_EQ(torn, 0) << "of " << reads;
    EXPECT_EQ(failed, 0) << "of " << reads;
    // The next write clears what the killed writers left behind.
    ASSERT_TRUE(r.files().replaceFile(app::kCardFile, a, &err)) << err.message;
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{app::kCardFile});
    fs::remove_all(dir);
}

TEST(Documents, AnEmptyOrMissingVariableNeverPutsTheFileInTheWorkingDirectoryOrAtTheRoot) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string want;  // "" for no documents directory at all
    } cases[] = {
        {"/tmp/xdg", "/tmp/home", "/tmp/xdg/" ROVNODUKH_APP_ID "/"},
        {"", "/tmp/home", "/tmp/home/.local/share/" ROVNODUKH_APP_ID "/"},
        {"relative/dir", "/tmp/home/", "/tmp/home/.local/share/" ROVNODUKH_APP_ID "/"},
        {nullptr, "/tmp/home", "/tmp/home/.local/share/" ROVNODUKH_APP_ID "/"},
        {"", "", ""},
        {nullptr, nullptr, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " / " + (c.home ? c.home : "(unset)"));
        EnvGuard x("XDG_DATA_HOME", c.xdg), h("HOME", c.home);
        EXPECT_EQ(plat::prefPath(), c.want);
    }

    // With no home at all, the browser and "Мои карточки" say so, and nothing lands anywhere.
    const std::string scratch = testing_app::newScratchDir("cwd");
    const fs::path cwd = fs::current_path();
    fs::current_path(scratch);
    {
        EnvGuard x("XDG_DATA_HOME", ""), h("HOME", nullptr);
        app::resetGlobals();
        plat::Options o;
        o.device = *plat::deviceProfile("720x1280");
        o.assetDir = testing_app::assetDir();
        o.seed = 1;
        plat::Harness hs(o);
        hs.start(app::start);
        hs.wait(3400);
        app::openScene("page3-3", "crossFade", 350);
        hs.wait(400);
        ASSERT_TRUE(hs.runtime().system().alertOpen());
        EXPECT_EQ(hs.runtime().system().openAlert()["title"], app::kCardsNotReadTitle);
        hs.answerAlert(1);
        ASSERT_TRUE(hs.tapText("Нет"));
        app::openScene("page4-2", "crossFade", 350);
        hs.wait(400);
        EXPECT_TRUE(hs.runtime().system().alertOpen());
        app::resetGlobals();
    }
    EXPECT_TRUE(fs::is_empty(scratch));
    EXPECT_FALSE(fs::exists("/" + std::string(app::kCardFile)));
    fs::current_path(cwd);
    fs::remove_all(scratch);
}
