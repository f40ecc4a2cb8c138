// The platform's parts that stand alone, each on its own without the runtime: the clock
// with the transitions and timers it drives, and the files part's faults.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/sdl/decode_worker.h"
#include "platform/single_instance.h"
#include "platform/timers.h"
#include "platform/trace.h"
#include "platform/transitions.h"
#include "scratch.h"

namespace {

// A clock moved by hand, driving transitions and timers in the order the app's runtime does.
struct Time : plat::Clock::Steps {
    plat::Clock clock;
    plat::Transitions tr{clock};
    plat::Timers timers{clock};
    plat::Group root;
    double nextDue() const override { return std::min(tr.nextDue(), timers.nextDue()); }
    void runDue(double t) override {
        tr.apply(t, true);
        timers.runDue(t);
    }
    void settle(double t) override { tr.apply(t, true); }
    void advance(double ms) { clock.advanceTo(clock.now() + ms, *this); }
};

// The files part in a fresh directory of its own, with its trace.
struct FilesWorld {
    explicit FilesWorld(const std::string& dir = "")
        : dir_(dir.empty() ? makeTemp() : dir), files(dir_, trace) {}
    ~FilesWorld() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    static std::string makeTemp() { return testing_app::newScratchDir("files"); }
    std::string dir_;
    plat::Clock clock;
    plat::Trace trace{clock, true, false};
    plat::Files files;
};

}  // namespace

TEST(Easing, KnownPoints) {
    using plat::Easing;
    struct Case {
        Easing e;
        float t, v;
    } cases[] = {
        {Easing::Linear, 0.25f, 0.25f},
        {Easing::OutBack, 0, 0},
        {Easing::OutBack, 1, 1},
        {Easing::OutBack, 0.5f, 1.0876975f},
        {Easing::InBack, 0.5f, -0.0876975f},
        {Easing::InBack, 1, 1},
        {Easing::InBack, 0, 0},
    };
    for (auto& c : cases) EXPECT_NEAR(plat::ease(c.e, c.t), c.v, 1e-5) << int(c.e) << " " << c.t;
    // Back-out overshoots above 1 before settling.
    float peak = 0;
    for (int i = 0; i <= 100; ++i) peak = std::max(peak, plat::ease(Easing::OutBack, i / 100.0f));
    EXPECT_NEAR(peak, 1.1, 0.01);
}

TEST(Transition, DelayBoundaryStartValueAndCompletion) {
    Time w;
    auto* o = plat::newRect(&w.root, 0, 0, 10, 10);
    o->xScale = 0.5f;
    int done = 0;
    w.tr.to(o, {.xScale = 1.0f}, {.time = 1000, .delay = 500, .onComplete = [&] { ++done; }});
    w.advance(250);
    o->xScale = 0.2f;  // the animation starts from the value the delay ends on
    w.advance(250);
    EXPECT_FLOAT_EQ(o->xScale, 0.2f);
    w.advance(500);
    EXPECT_NEAR(o->xScale, 0.6f, 1e-4);
    EXPECT_EQ(done, 0);
    w.advance(500);
    EXPECT_FLOAT_EQ(o->xScale, 1.0f);
    EXPECT_EQ(done, 1);
    w.advance(1000);
    EXPECT_EQ(done, 1);
}

TEST(Transition, ChainedCompletionsKeepExactTime) {
    // A loop of animations restarted from their completions does not drift, however coarse
    // the steps the clock takes.
    Time w;
    auto* o = plat::newRect(&w.root, 0, 0, 10, 10);
    std::vector<double> starts;
    std::function<void()> cycle = [&] {
        starts.push_back(w.clock.now());
        w.tr.to(o, {.yScale = 0.0f}, {.time = 777, .onComplete = cycle});
    };
    cycle();
    w.advance(10000);
    ASSERT_GE(starts.size(), 12u);
    for (size_t k = 0; k < starts.size(); ++k) EXPECT_DOUBLE_EQ(starts[k], 777.0 * double(k));
}

TEST(Timer, CancelAllAlsoFromInsideACallback) {
    Time w;
    std::vector<int> fired;
    w.timers.performWithDelay(100, [&] {
        fired.push_back(1);
        w.timers.cancelAll();
    });
    w.timers.performWithDelay(100, [&] { fired.push_back(2); });
    w.timers.performWithDelay(200, [&] { fired.push_back(3); });
    w.advance(1000);
    EXPECT_EQ(fired, std::vector<int>{1});
    int id = w.timers.performWithDelay(50, [&] { fired.push_back(4); });
    w.timers.cancel(id);
    w.advance(100);
    EXPECT_EQ(fired, std::vector<int>{1});
}

TEST(Files, AtomicReplaceKeepsTheOldFileOnEveryFailure) {
    FilesWorld w;
    plat::FileError err;
    ASSERT_TRUE(w.files.replaceFile("f.txt", "old", &err)) << err.message;
    struct Case {
        const char* name;
        void (*set)(plat::FileFaults&);
    } cases[] = {{"open", [](plat::FileFaults& f) { f.openWrite = true; }},
                 {"write", [](plat::FileFaults& f) { f.write = true; }},
                 {"fsync", [](plat::FileFaults& f) { f.fsync = true; }},
                 {"rename", [](plat::FileFaults& f) { f.rename = true; }},
                 {"full", [](plat::FileFaults& f) { f.diskFull = true; }}};
    for (auto& c : cases) {
        w.files.faults = {};
        c.set(w.files.faults);
        EXPECT_FALSE(w.files.replaceFile("f.txt", "new content", &err)) << c.name;
        EXPECT_TRUE(err.failed() && err.code != 0 && !err.message.empty()) << c.name;
        w.files.faults = {};
        EXPECT_EQ(*w.files.readFile("f.txt", &err), "old") << c.name;
        EXPECT_FALSE(std::filesystem::exists(w.files.pathForFile("f.txt.tmp"))) << c.name;
    }
    ASSERT_TRUE(w.files.replaceFile("f.txt", "new", &err));
    EXPECT_EQ(*w.files.readFile("f.txt", &err), "new");
    EXPECT_FALSE(w.files.readFile("missing.txt", &err));
    EXPECT_TRUE(err.missing() && !err.failed()) << err.message;
    EXPECT_NE(err.message.find("No such file"), std::string::npos) << err.message;
}

// Every way a read can go wrong has one kind, so callers tell "nothing saved yet" from a file
// that is there and must not be written over without reading system codes.
TEST(Files, EachFailedReadSaysWhatKindOfFailureItIs) {
    FilesWorld w;
    std::filesystem::create_directory(w.files.pathForFile("adir"));
    ASSERT_TRUE(w.files.replaceFile("long.txt", std::string(100, 'x')));
    using K = plat::FileError::Kind;
    struct Case {
        const char* name;
        size_t whole;
        bool refuse;
        K kind;
        int code;
    } cases[] = {{"missing.txt", 0, false, K::Missing, ENOENT},
                 {"adir", 0, false, K::NotRegular, EISDIR},
                 {"long.txt", 10, false, K::TooLong, EFBIG},
                 {"long.txt", 0, true, K::System, EACCES}};
    for (auto& c : cases) {
        w.files.faults.openRead = c.refuse;
        plat::FileError err;
        EXPECT_FALSE(w.files.readFile(c.name, &err, c.whole)) << c.name;
        EXPECT_EQ(err.kind, c.kind) << c.name;
        EXPECT_EQ(err.code, c.code) << c.name;
        EXPECT_NE(err.message.find(c.name), std::string::npos) << err.message;
    }
    w.files.faults = {};
    plat::FileError err;
    EXPECT_TRUE(w.files.readFile("long.txt", &err, 100));
    EXPECT_TRUE(err.ok());
}

TEST(Clock, RunsEachDueMomentInOrderThenSettlesAndNeverGoesBack) {
    // Due moments that the steps themselves add, before and at the end of a move, run in the
    // same move; the end time is reached even with nothing due.
    struct Recorder : plat::Clock::Steps {
        std::vector<double> due{30, 10};
        std::vector<std::string> log;
        double nextDue() const override {
            return due.empty() ? 1e300 : *std::min_element(due.begin(), due.end());
        }
        void runDue(double t) override {
            log.push_back("due " + std::to_string(int(t)));
            due.erase(std::find(due.begin(), due.end(), t));
            if (t == 10) due.push_back(20);   // a callback that arms the next one
            if (t == 30) due.push_back(100);  // exactly at the end of the move
        }
        void settle(double t) override { log.push_back("settle " + std::to_string(int(t))); }
    } r;
    plat::Clock c;
    c.advanceTo(100, r);
    EXPECT_EQ(r.log, (std::vector<std::string>{"due 10", "due 20", "due 30", "due 100", "settle 100"}));
    EXPECT_EQ(c.now(), 100);
    r.log.clear();
    c.advanceTo(50, r);  // backwards: stays, and settles where it is
    EXPECT_EQ(c.now(), 100);
    EXPECT_EQ(r.log, std::vector<std::string>{"settle 100"});
    // Frame steps: every settle one frame apart, the last one on the exact end.
    r.log.clear();
    c.advanceInFrames(40, r);
    EXPECT_EQ(c.now(), 140);
    EXPECT_EQ(r.log.size(), 3u);  // 116.67, 133.33, 140
}

TEST(Timer, TiesRunInTheOrderSetAndADueTimerSetFromACallbackRunsAtOnce) {
    Time w;
    std::vector<std::string> fired;
    w.timers.performWithDelay(100, [&] {
        fired.push_back("a");
        w.timers.performWithDelay(0, [&] { fired.push_back("from a"); });
    });
    w.timers.performWithDelay(100, [&] { fired.push_back("b"); });
    w.timers.performWithDelay(-5, [&] { fired.push_back("negative"); });  // counts as no delay
    w.advance(0);
    EXPECT_EQ(fired, std::vector<std::string>{"negative"});
    w.advance(100);
    EXPECT_EQ(fired, (std::vector<std::string>{"negative", "a", "b", "from a"}));
    EXPECT_EQ(w.timers.pending(), 0u);
}

TEST(Files, ADocumentsDirectoryThatCannotBeMadeIsLoggedAndEveryWriteFails) {
    FilesWorld base;
    std::string blocker = base.dir_ + "/a-file";
    std::ofstream(blocker) << "x";
    FilesWorld w(blocker + "/documents");  // a directory inside a regular file
    plat::FileError err;
    EXPECT_FALSE(w.files.replaceFile("f.txt", "data", &err));
    EXPECT_NE(err.message.find("f.txt"), std::string::npos) << err.message;
    EXPECT_TRUE(err.failed());
    EXPECT_FALSE(w.files.readFile("f.txt", &err));
    EXPECT_TRUE(err.failed()) << err.message;
    auto& ev = w.trace.events();
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev[0]["ev"], "log");
    EXPECT_NE(std::string(ev[0]["text"]).find("documents directory"), std::string::npos);
    // No write is reported that did not happen.
    for (auto& e : ev) EXPECT_NE(e["ev"], "write");
}

// Decoding ahead happens off the main thread, in the order it was asked for; a job's result
// (or its exception) reaches the caller through its future.
TEST(DecodeWorker, RunsJobsInOrderOffTheCallersThread) {
    plat::DecodeWorker w;
    std::mutex m;
    std::vector<int> order;
    std::vector<std::future<std::thread::id>> done;
    done.reserve(5);
    for (int i = 0; i < 5; ++i)
        done.push_back(w.submit<std::thread::id>([&, i] {
            std::lock_guard<std::mutex> l(m);
            order.push_back(i);
            return std::this_thread::get_id();
        }));
    auto failing = w.submit<int>([]() -> int { throw std::runtime_error("unreadable"); });
    for (auto& f : done) EXPECT_NE(f.get(), std::this_thread::get_id());
    EXPECT_THROW(failing.get(), std::runtime_error);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

// Another instance on the same folder: a process of its own holding the file's lock.
TEST(Files, ALockMakesAnotherInstanceWaitAndIsTakenAgainFreelyWithinOne) {
    FilesWorld w;
    plat::FileError err;
    {
        plat::FileLock a = w.files.lock("diary.csv", &err);
        plat::FileLock nested = w.files.lock("diary.csv", &err, 50);  // the same process: no wait
        EXPECT_TRUE(a.ok() && nested.ok()) << err.message;
        EXPECT_TRUE(std::filesystem::exists(w.files.pathForFile("diary.csv.lock")));
    }
    EXPECT_FALSE(std::filesystem::exists(w.files.pathForFile("diary.csv.lock")))
        << "a lock let go leaves no file";
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const std::string lockPath = w.files.pathForFile("diary.csv.lock");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
        char c = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(done[0], &c, 1);  // held until the parent has tried
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    plat::FileLock busy = w.files.lock("diary.csv", &err, 100);
    EXPECT_FALSE(busy.ok());
    EXPECT_EQ(err.kind, plat::FileError::Kind::Busy);
    EXPECT_NE(err.message.find("diary.csv"), std::string::npos) << err.message;
    // Another file's lock is its own.
    EXPECT_TRUE(w.files.lock("plan.txt", &err, 100).ok());
    (void)!::write(done[1], "x", 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(w.files.lock("diary.csv", &err, 1000).ok()) << err.message;
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

TEST(Files, TheTraceTellsAWritesSizeAndHashNeverItsBytesAndNeverThrows) {
    FilesWorld w;
    plat::FileError err;
    const std::string text = "10.03.2026,\xff\xfe broken,,,,5\r\n";
    ASSERT_TRUE(w.files.replaceFile("diary.csv", text, &err)) << err.message;
    ASSERT_TRUE(w.files.replaceFile("diary.csv", text + "x", &err)) << err.message;
    std::vector<plat::json> writes;
    for (auto& e : w.trace.events())
        if (e["ev"] == "write") writes.push_back(e);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0]["bytes"], text.size());
    EXPECT_FALSE(writes[0].contains("content"));
    EXPECT_NE(writes[0]["fnv1a"], writes[1]["fnv1a"]);
    // A log line may still carry a stray byte (a path, a system message): the line is written.
    std::string line;
    EXPECT_NO_THROW(line = plat::traceLine({{"ev", "log"}, {"text", "file \xff"}}));
    EXPECT_NE(line.find("file \xEF\xBF\xBD"), std::string::npos) << line;
}

TEST(SingleInstance, ASecondLaunchHandsItsRequestToTheFirstAndAStaleSocketIsTakenOver) {
    const std::string dir = testing_app::newScratchDir("run");
    // 0700, as $XDG_RUNTIME_DIR is
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    {
        plat::SingleInstance first("/home/u/docs", dir);
        ASSERT_FALSE(first.socketPath().empty());
        ASSERT_FALSE(first.handOver("page3-4-1"));  // nobody there: this one is the first
        std::mutex m;
        std::vector<std::string> got;
        std::atomic<int> woken{0};
        first.listen(
            [&](const std::string& id) {
                std::lock_guard<std::mutex> g(m);
                got.push_back(id);
            },
            [&] { ++woken; });
        plat::SingleInstance second("/home/u/docs", dir), other("/home/u/other", dir);
        EXPECT_TRUE(second.handOver("page3-4-2"));
        EXPECT_TRUE(plat::SingleInstance("/home/u/docs", dir).handOver(""));
        EXPECT_NE(other.socketPath(), first.socketPath());  // another folder has a window of its own
        EXPECT_FALSE(other.handOver("menu"));
        std::lock_guard<std::mutex> g(m);
        EXPECT_EQ(got, (std::vector<std::string>{"page3-4-2", ""}));
        EXPECT_EQ(woken, 2);
    }
    // A run that was killed leaves its socket file: the next launch is the first again.
    plat::SingleInstance killed("/home/u/docs", dir);
    std::ofstream(killed.socketPath()) << "stale";
    EXPECT_FALSE(killed.handOver("x"));
    EXPECT_FALSE(plat::SingleInstance("/home/u/docs", dir + "/missing").handOver("x"));
    std::filesystem::permissions(dir, std::filesystem::perms::group_read, std::filesystem::perm_options::add);
    EXPECT_TRUE(plat::SingleInstance("/home/u/docs", dir).socketPath().empty()) << "a directory others can read";
    std::filesystem::remove_all(dir);
}
