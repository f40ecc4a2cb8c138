// The saved cards survive the app being killed at any moment: a child process rewrites the
// card file through the app's own writeCardFlags as fast as it can and is killed with SIGKILL
// at random moments; after every kill the file holds one whole content that was written.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "content/content.h"
#include "fixture.h"
#include "platform/files.h"

using testing_app::fileText;
using testing_app::kZeros;
using testing_app::saved;
using testing_app::writeFile;

namespace fs = std::filesystem;

namespace {

// Temporary files beside the card file (every name but the card file itself).
std::vector<std::string> tempsIn(const std::string& dir) {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename() != app::kCardFile) out.push_back(e.path().filename().string());
    return out;
}

bool isCardText(const std::string& s) {
    return s.size() == 29 && s.find_first_not_of("0123456789") == std::string::npos;
}

// Rewrites the card file with random flags until killed, telling the parent each content just
// before it starts writing it. A 30-byte record is below PIPE_BUF, so each arrives whole.
[[noreturn]] void rewriteForever(int report, uint32_t seed) {
    std::mt19937 rng(seed);
    std::array<int, 30> flags{};
    for (;;) {
        for (int k = 1; k <= 29; ++k) flags[size_t(k)] = int(rng() % 10);
        std::string text = app::cardFlagsText(std::vector<int>(flags.begin(), flags.end())) + "\n";
        if (write(report, text.data(), text.size()) != ssize_t(text.size())) _exit(3);
        if (!app::writeCardFlags(flags)) _exit(4);
    }
}

// Kills the child when a failed assertion leaves the loop early.
struct Child {
    pid_t pid = -1;
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

}  // namespace

TEST(CrashSafety, AKillAtAnyMomentLeavesOneWholeWrittenContent) {
    const std::string dir = testing_app::newScratchDir("crash");
    plat::Runtime r(testing_app::filesOnly(dir));
    const std::string path = r.files().pathForFile(app::kCardFile);

    std::array<int, 30> start{};
    start[3] = 1;
    ASSERT_TRUE(app::writeCardFlags(start));
    std::string onDisk = fileText(path);

    std::mt19937 rng(20260);
    // CRASH_KILLS asks for a longer run (the README's figures: 10000).
    const char* asked = std::getenv("CRASH_KILLS");
    const int kKills = asked && std::atoi(asked) > 0 ? std::atoi(asked) : 200;
    int keptOld = 0, tookNew = 0, tempLeft = 0;
    for (int i = 0; i < kKills; ++i) {
        SCOPED_TRACE("kill " + std::to_string(i));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        Child child;
        child.pid = fork();
        ASSERT_GE(child.pid, 0);
        if (child.pid == 0) {
            close(fds[0]);
            rewriteForever(fds[1], uint32_t(i) * 7919u + 1);
        }
        close(fds[1]);
        // Let the child reach its loop, then kill it anywhere within the next few rewrites.
        pollfd p{fds[0], POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 5000), 1);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
        ASSERT_EQ(kill(child.pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
        child.pid = -1;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended by itself: " << status;

        std::string reports;
        char buf[4096];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) reports.append(buf, size_t(n));
        close(fds[0]);
        ASSERT_EQ(reports.size() % 30, 0u);
        std::vector<std::string> contents;
        for (size_t k = 0; k < reports.size(); k += 30) contents.push_back(reports.substr(k, 29));
        ASSERT_FALSE(contents.empty());

        // The last content announced if its rename happened, else the one before it.
        const std::string now = fileText(path);
        ASSERT_TRUE(isCardText(now)) << "\"" << now << "\"";
        const std::string& last = contents.back();
        const std::string& before = contents.size() > 1 ? contents[contents.size() - 2] : onDisk;
        ASSERT_TRUE(now == last || now == before) << now << " is neither " << last << " nor " << before;
        (now == last && last != before ? tookNew : keptOld)++;

        // The app reads exactly that, whatever half-written temporary file lies beside it; a
        // new run clears what a killed one left, so at most one such file is ever there.
        auto temps = tempsIn(dir);
        // the message is built only when the check fails, that is with two or more names
        // cppcheck-suppress containerOutOfBounds
        ASSERT_LE(temps.size(), 1u) << temps[0] << " and more";
        if (!temps.empty()) {
            ++tempLeft;
            EXPECT_EQ(temps[0].rfind(std::string(app::kCardFile) + ".", 0), 0u) << temps[0];
        }
        std::vector<int> flags;
        ASSERT_TRUE(app::readCardFlags(flags));
        EXPECT_EQ(app::cardFlagsText(flags), now);
        onDisk = now;
    }
    std::printf("[ crash    ] %d kills: %d kept the previous content, %d the new one, %d left a temp file\n",
                kKills, keptOld, tookNew, tempLeft);
    // Both sides of the rename were hit, so the test saw kills inside the write.
    EXPECT_GT(keptOld, 0);
    EXPECT_GT(tookNew, 0);

    // The next ordinary write clears a leftover temporary file.
    std::array<int, 30> end{};
    ASSERT_TRUE(app::writeCardFlags(end));
    EXPECT_EQ(fileText(path), std::string(29, '0'));
    EXPECT_TRUE(tempsIn(dir).empty());
    fs::remove_all(dir);
}

TEST(CrashSafety, ALeftoverTempFileIsNeverTakenForTheCardFile) {
    struct Case {
        const char* name;
        std::optional<std::string> card;  // myfile5.txt
        std::string temp;                 // myfile5.txt.tmp, as a kill mid-write left it
        std::vector<int> listed;
    } cases[] = {
        {"killed before the first rename", std::nullopt, std::string(29, '1'), {}},
        {"killed before the first byte", std::nullopt, "", {}},
        {"torn temp beside a whole file", "00100" + std::string(24, '0'), "1111", {3}},
        {"whole temp beside the old file", "01" + std::string(27, '0'), std::string(29, '1'), {2}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_app::App a;
        if (c.card) std::ofstream(a.cardFile(), std::ios::binary) << *c.card;
        std::ofstream(a.cardFile() + ".tmp", std::ios::binary) << c.temp;
        app::show("page4-2");
        a.h->wait(400);
        std::vector<std::string> listed, want;
        for (plat::Object* o : a.h->allObjects())
            if (o->name == "entryAnswer" && o->visibleInTree()) listed.push_back(o->text());
        for (int k : c.listed) want.push_back(content::copingCards[size_t(k - 1)].answer);
        EXPECT_EQ(listed, want);

        // The browser starts from the same file and, leaving, replaces the temp file's leftovers.
        app::show("page3-3");
        a.h->wait(400);
        for (int k = 1; k <= 29; ++k) {
            bool on = std::find(c.listed.begin(), c.listed.end(), k) != c.listed.end();
            EXPECT_EQ(app::checked[size_t(k)], on ? 1 : 0) << k;
        }
        a.h->back();
        a.h->wait(400);
        EXPECT_TRUE(isCardText(fileText(a.cardFile())));
        EXPECT_EQ(fileText(a.cardFile()), c.card.value_or(std::string(29, '0')));
        EXPECT_FALSE(fs::exists(a.cardFile() + ".tmp"));
    }
}
