// One table of figures, each measured in the same run as its floor: a bare SDL window that
// clears, presents and waits for the GPU, and a bare SDL process that shows one frame.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <SDL_mixer.h>

#include "app/app.h"
#include "app/diary.h"
#include "content/content.h"
#include "floor.h"
#include "platform/backend.h"
#include "platform/harness.h"
#include "platform/host.h"
#include "platform/input.h"
#include "platform/stage.h"

#ifndef ROVNODUKH_SOURCE
#define ROVNODUKH_SOURCE "."
#endif
#ifndef ROVNODUKH_BINARY
#define ROVNODUKH_BINARY "build/rovnodukh-lite"
#endif

namespace bench {
int bareCrossFade(int w, int h, int frames);
}

namespace {

using Clock = std::chrono::steady_clock;
std::string g_self;
std::optional<float> g_textScale;  // --visits --text-size F
// The app measured by the process figures: this build's, or another build's for a comparison
// with the same floors (ROVNODUKH_APP=path).
std::string appBinary() {
    const char* other = std::getenv("ROVNODUKH_APP");
    return other && *other ? other : ROVNODUKH_BINARY;
}

// ---- the floors --------------------------------------------------------------------------------
void floorFrame(benchmark::State& st, int W, int H, const char* driver) {
    auto b = bench::makeBareFrame(W, H, driver);
    if (!b->ok()) {
        st.SkipWithError("no renderer");
        return;
    }
    for (auto _ : st) b->frame();
}

double runProcess(const std::vector<std::string>& args) {
    auto t0 = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void startupFloor(benchmark::State& st) {
    for (auto _ : st) st.SetIterationTime(runProcess({g_self, "--bare-sdl"}));
}

void startupApp(benchmark::State& st) {
    char tmpl[] = "/tmp/rovnodukh-bench-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    for (auto _ : st)
        st.SetIterationTime(
            runProcess({appBinary(), "--device", "1080x2340", "--quit-after", "0.001", "--data-dir", dir}));
    std::filesystem::remove_all(dir);
}

// ---- the app on an offscreen renderer ----------------------------------------------------------
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct AppOn {
    std::unique_ptr<plat::Harness> h;
    std::string dir;
    plat::Renderer* ren = nullptr;
    double splashSlice = 0;  // the longest slice of the splash's idle preparation, ms
    double cpuSlice = 0;     // the longest slice so far in this thread's processor time, ms
    AppOn(const std::string& device, const char* driver, double wait = 3400) {
        app::resetGlobals();
        char tmpl[] = "/tmp/rovnodukh-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        plat::Options o;
        o.device = *plat::deviceProfile(device);
        o.assetDir = std::string(ROVNODUKH_SOURCE) + "/assets";
        o.dataDir = dir;
        o.seed = 3;
        o.keepTrace = false;
        o.textScale = g_textScale;
        h = std::make_unique<plat::Harness>(o);
        auto r = plat::makeWindowRenderer(o.device.W, o.device.H, o.assetDir, driver);
        ren = r.get();
        h->host().setRenderer(std::move(r));
        // The silent driver: sounds are decoded as in the window, nothing is heard.
        h->host().setAudioDevice(plat::makeAudioDevice());
        h->start(app::start);
        frame();  // the window shows the splash at once
        // As in the window, the splash's idle time prepares the menu and what it opens.
        splashSlice = idle();
        h->wait(wait);
    }
    ~AppOn() {
        h.reset();
        app::resetGlobals();
        std::filesystem::remove_all(dir);
    }
    void frame() {
        h->host().advance(0);
        ren->draw(h->runtime().stage());
        ren->present();
        ren->finish();
    }
    // Frames until a change that waits for its pictures is made.
    void untilShown() {
        while (h->runtime().scenes().waiting()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            frame();
        }
    }
    // The window's idle time: the queued preparation, slice by slice; the longest slice in ms.
    // Beside the wall time, the thread's processor time: on a loaded machine the wall time of a
    // slice is mostly waiting for a processor.
    double idle() {
        double longest = 0;
        for (;;) {
            auto t0 = Clock::now();
            const double c0 = threadCpuMs();
            if (!h->host().preloadOne()) break;
            cpuSlice = std::max(cpuSlice, threadCpuMs() - c0);
            longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            // As the window does while the decoding thread works (its time is not the main thread's).
            if (h->host().preloadWaiting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return longest;
    }
};

// The screens a person passes through to reach `id` from the menu, `id` last.
std::vector<std::string> pathTo(const std::string& id) {
    std::vector<std::string> path{id};
    while (path.back() != "menu") {
        const app::Screen* s = app::screenOf(path.back());
        path.push_back(s && !s->openedFrom.empty() ? s->openedFrom : app::backTarget(path.back()));
    }
    std::reverse(path.begin(), path.end());
    return path;
}

// A screen's first visit in a fresh run, after the way there stood idle for a while, and a
// later visit from the same screen; each is the screen's build plus its first frame. Beside the
// wall time, the main thread's processor time: on a loaded machine the wall time is mostly
// waiting for a processor, and the renderer's own threads are not the app's work.
struct Visits {
    double first = 0, warm = 0, slice = 0;  // ms; the longest idle slice on the way
    double firstCpu = 0, warmCpu = 0;       // the builds by the thread's processor time
    double sliceCpu = 0;                    // the longest slice by the thread's processor time
    // A change that waited for its pictures: from the tap until the screen was on show, and
    // the longest frame meanwhile (the new screen's first one included); first visits.
    double held = 0, heldFrame = 0;
};
struct Timed {
    double wall = 0, cpu = 0;  // ms
    double held = 0, heldFrame = 0;
};
// Kept out of line so that a profiler can count what the visits cost (callgrind
// --toggle-collect=*timedVisit*).
[[gnu::noinline]] Timed timedVisit(AppOn& a, const std::string& id) {
    const auto t0 = Clock::now();
    const double c0 = threadCpuMs();
    app::openScene(id, "none", 0);
    a.frame();
    Timed t{std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), threadCpuMs() - c0};
    // The screen before stands while the pictures decode: frames go on, as in the window.
    while (plat::rt().scenes().waiting()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto f0 = Clock::now();
        a.frame();
        t.heldFrame = std::max(t.heldFrame, std::chrono::duration<double, std::milli>(Clock::now() - f0).count());
        if (!plat::rt().scenes().waiting()) {
            const auto f1 = Clock::now();
            a.frame();  // the screen's first frame
            t.heldFrame = std::max(t.heldFrame,
                                   std::chrono::duration<double, std::milli>(Clock::now() - f1).count());
        }
    }
    t.held = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() - t.wall;
    return t;
}
// The first visit alone (callgrind --toggle-collect=*timedFirstVisit*).
[[gnu::noinline]] Timed timedFirstVisit(AppOn& a, const std::string& id) { return timedVisit(a, id); }
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
Visits visits(const std::string& id, int reps = 5) {
    std::vector<double> first, warm, slice, sliceCpu, firstCpu, warmCpu, held, heldFrame;
    for (int rep = 0; rep < reps; ++rep) {
        // The menu's first frame is the one after the splash; it is rebuilt for the timing.
        AppOn a("1080x2340", "opengl", id == "menu" ? 3001 : 3400);
        if (!a.ren) return {};
        // As the window does (the scene builds below measure a tap's decoding in its frame).
        a.h->host().holdChangesForPictures(true);
        double longest = a.splashSlice;
        auto path = pathTo(id);
        std::string from = path.size() > 1 ? path[path.size() - 2] : "page5-1";
        for (size_t k = 0; k + 1 < path.size(); ++k) {
            app::openScene(path[k], "none", 0);
            a.frame();
            a.untilShown();
            longest = std::max(longest, a.idle());
        }
        Timed t = timedFirstVisit(a, id);
        first.push_back(t.wall);
        firstCpu.push_back(t.cpu);
        held.push_back(t.held);
        heldFrame.push_back(t.heldFrame);
        slice.push_back(longest);
        sliceCpu.push_back(a.cpuSlice);
        for (int k = 0; k < 3; ++k) {
            app::openScene(from, "none", 0);
            a.frame();
            a.untilShown();
            a.idle();
            t = timedVisit(a, id);
            warm.push_back(t.wall);
            warmCpu.push_back(t.cpu);
        }
    }
    return {median(first),   median(warm),     median(slice), median(firstCpu),
            median(warmCpu), median(sliceCpu), median(held),  median(heldFrame)};
}

std::string loadAverage() {
    std::ifstream f("/proc/loadavg");
    std::string one, five, fifteen;
    f >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The floor of a visit: a bare window of the same size clearing and presenting one frame.
Timed floorVisit() {
    auto b = bench::makeBareFrame(1080, 2340, "opengl");
    if (!b->ok()) return {};
    std::vector<double> wall, cpu;
    for (int k = 0; k < 60; ++k) {
        const auto t0 = Clock::now();
        const double c0 = threadCpuMs();
        b->frame();
        if (k < 10) continue;  // the first frames set the driver up
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        cpu.push_back(threadCpuMs() - c0);
    }
    return {median(wall), median(cpu)};
}

// The menu standing still, drawn again: the frame of the app's own floor program.
Timed menuFrame() {
    AppOn a("1080x2340", "opengl");
    if (!a.ren) return {};
    std::vector<double> wall, cpu;
    for (int k = 0; k < 40; ++k) {
        const auto t0 = Clock::now();
        const double c0 = threadCpuMs();
        a.frame();
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        cpu.push_back(threadCpuMs() - c0);
    }
    return {median(wall), median(cpu)};
}

void visitTable(const std::vector<std::string>& only = {}) {
    const Timed fl = floorVisit();
    const Timed menu = menuFrame();
    std::printf(
        "\nvisits: load average %s; text size %.2f; floor frame gl 1080x2340 %.3f ms wall, %.3f ms cpu\n",
        loadAverage().c_str(), g_textScale.value_or(1.0f), fl.wall, fl.cpu);
    std::printf("visits: the menu's frame standing still %.3f ms wall (%.2f x floor), %.3f ms cpu\n", menu.wall,
                fl.wall > 0 ? menu.wall / fl.wall : 0, menu.cpu);
    std::printf(
        "(build plus first frame, gl 1080x2340, medians of 5 fresh runs; the first visit comes after\n"
        " the screens on the way to it stood idle long enough for their preparation; cpu = the main\n"
        " thread's processor time; x floor = wall over the floor frame's wall)\n");
    std::printf(
        "(held ms: a first visit's change waited that long for its pictures, the screen before\n"
        " standing; its frame: the longest frame meanwhile, the new screen's first included)\n");
    std::printf("%-12s %9s %9s %9s %9s %8s %8s %9s %9s %8s %9s\n", "screen", "first ms", "its cpu", "warm ms",
                "its cpu", "first x", "warm x", "slice ms", "its cpu", "held ms", "its frame");
    for (auto& id : app::sceneIds()) {
        if (!app::screens().count(id)) continue;
        if (!only.empty() && std::find(only.begin(), only.end(), id) == only.end()) continue;
        Visits v = visits(id);
        std::printf("%-12s %9.3f %9.3f %9.3f %9.3f %8.2f %8.2f %9.3f %9.3f %8.1f %9.3f\n", id.c_str(), v.first,
                    v.firstCpu, v.warm, v.warmCpu, fl.wall > 0 ? v.first / fl.wall : 0,
                    fl.wall > 0 ? v.warm / fl.wall : 0, v.slice, v.sliceCpu, v.held, v.heldFrame);
    }
    std::printf("visits: load average at the end %s\n", loadAverage().c_str());
}

void sceneBuild(benchmark::State& st, const std::string& id, const std::string& device, const char* driver,
                bool cold) {
    AppOn a(device, driver);
    if (!a.ren) return st.SkipWithError("no renderer");
    std::string away = id == "menu" ? "menu1-1" : "menu";
    // Every repetition starts a new renderer: a warm figure needs one untimed visit first.
    if (!cold) {
        app::openScene(id, "none", 0);
        a.frame();
    }
    for (auto _ : st) {
        st.PauseTiming();
        app::openScene(away, "none", 0);
        a.frame();
        a.h->runtime().scenes().removeHidden();
        a.h->host().collectGarbage();
        if (cold) a.ren->dropImageCache();
        st.ResumeTiming();
        app::openScene(id, "none", 0);
        a.frame();
    }
}

void sceneSteady(benchmark::State& st, const std::string& id, const std::string& device, const char* driver) {
    AppOn a(device, driver);
    if (!a.ren) return st.SkipWithError("no renderer");
    app::openScene(id, "none", 0);
    a.h->wait(600);
    a.frame();
    for (auto _ : st) a.frame();
}

// A moment set up by `prepare`, then drawn again and again.
void moment(benchmark::State& st, const std::function<void(AppOn&)>& prepare) {
    AppOn a("1080x2340", "opengl");
    if (!a.ren) return st.SkipWithError("no renderer");
    prepare(a);
    a.frame();
    for (auto _ : st) a.frame();
}

void flingMyCards(benchmark::State& st) {
    AppOn a("1080x2340", "opengl");
    std::ofstream(a.dir + "/myfile5.txt") << std::string(29, '1');
    app::openScene("page4-2", "none", 0);
    a.h->wait(400);
    a.frame();
    float W = 1080, H = 2340;
    for (auto _ : st) {
        if (!a.h->host().animating()) {
            st.PauseTiming();
            static bool up = true;
            a.h->drag(W / 2, up ? H * 0.8f : H * 0.3f, W / 2, up ? H * 0.3f : H * 0.8f, 80);
            up = !up;
            st.ResumeTiming();
        }
        a.h->host().advance(1000.0 / 60);
        a.frame();
    }
}

void layoutOf(benchmark::State& st, const char* textName, float factor, float left) {
    AppOn a("1080x2340", "software");
    std::string text(content::text(textName));
    for (auto _ : st) {
        plat::ScrollViewOptions so;
        so.width = 1080;
        so.height = 2000;
        auto* sv = plat::newScrollView(a.h->runtime().stage().top(), so);
        app::LineSplitStyle s{left * 1080, 1080 / 1.13f, "segoeuil.ttf", app::sizeNormal4};
        benchmark::DoNotOptimize(app::lineSplitLayout(sv, text, factor, s));
        plat::removeObject(sv);
        a.h->host().collectGarbage();
    }
}

void cardsRead(benchmark::State& st) {
    AppOn a("720x1280", "software");
    app::writeCardFlags(app::checked);
    for (auto _ : st) benchmark::DoNotOptimize(app::readCardFlags(app::checked));
}

void cardsWrite(benchmark::State& st) {
    AppOn a("720x1280", "software");
    for (auto _ : st) {
        app::checked[size_t(1 + st.iterations() % 29)] ^= 1;
        benchmark::DoNotOptimize(app::writeCardFlags(app::checked));
    }
}

// A diary of `n` entries, each about as long as a quickly written one (74 bytes on average, so
// 100,000 make the 7.4 MB a years-long diary reaches), some with quoted lists.
std::string diaryOf(int n) {
    std::string out = "Дата,Ситуация,Мысли,Эмоции,Заменяющие мысли,Сила приступа\r\n";
    out.reserve(size_t(n) * 80 + 100);
    for (int k = 0; k < n; ++k) {
        char row[160];
        std::snprintf(row, sizeof row, "%02d.%02d.%04d %02d:%02d,%s,%s,,,%d\r\n", 1 + k % 28, 1 + (k / 28) % 12,
                      2020 + k / 336 % 6, k % 24, k % 60, k % 3 ? "дома" : "\"в метро, в толпе\"",
                      k % 2 ? "я задыхаюсь" : "", k % 11);
        out += row;
    }
    return out;
}

// Opening «Мой дневник» with `n` entries: the screen's build and its first frame.
void diaryOpen(benchmark::State& st, int n) {
    AppOn a("720x1280", "software");
    if (!a.ren) return st.SkipWithError("no renderer");
    std::ofstream(a.dir + "/diary.csv", std::ios::binary) << diaryOf(n);
    for (auto _ : st) {
        st.PauseTiming();
        app::openScene("page3-4", "none", 0);
        a.frame();
        a.h->runtime().scenes().removeHidden();
        a.h->host().collectGarbage();
        st.ResumeTiming();
        app::openScene("page3-4-1", "none", 0);
        a.frame();
    }
}

// ---- collecting the table ----------------------------------------------------------------------
struct Row {
    std::string name, floor;
    double median = 0;  // ms
};
std::vector<Row> g_rows;
std::map<std::string, std::string> g_floorOf;

class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (auto& r : runs) {
            if (r.run_type != Run::RT_Aggregate || r.aggregate_name != "median") continue;
            std::string name = r.run_name.function_name;
            double ms = r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMicrosecond  ? 1e-3
                                                   : r.time_unit == benchmark::kNanosecond ? 1e-6
                                                   : r.time_unit == benchmark::kSecond     ? 1e3
                                                                                           : 1.0);
            g_rows.push_back({name, g_floorOf[name], ms});
        }
    }
};

void add(const std::string& name, const std::string& floor, const std::function<void(benchmark::State&)>& fn,
         bool manual = false, int iterations = 0) {
    auto* b = benchmark::RegisterBenchmark(name.c_str(), [fn](benchmark::State& st) { fn(st); });
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
    if (manual) b->UseManualTime();
    if (iterations) b->Iterations(iterations);
    g_floorOf[name] = floor;
}

long rssKB() {
    std::ifstream f("/proc/self/statm");
    long pages = 0, res = 0;
    f >> pages >> res;
    return res * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs a program in the real window system with `env` added; its output and its peak resident
// memory in kB (0 when unknown). The peak is told by /usr/bin/time: a child forked from this
// large process would count the memory it shared before it started the program.
std::string runWindowed(const std::vector<std::string>& program, long* maxKB,
                        const std::vector<std::pair<std::string, std::string>>& env = {}) {
    *maxKB = 0;
    char tmpl[] = "/tmp/rovnodukh-bench-rss-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) return {};
    close(fd);
    std::vector<std::string> args = {"/usr/bin/time", "-f", "%M", "-o", tmpl};
    args.insert(args.end(), program.begin(), program.end());
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        unsetenv("SDL_VIDEODRIVER");  // the display, not the benchmarks' offscreen driver
        for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        dup2(fds[1], 1);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        close(fds[0]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream(tmpl) >> *maxKB;
    std::remove(tmpl);
    return out;
}

// The memory floor of the app's window: the same window, renderer and menu as the app's, the
// splash skipped and nothing prepared ahead, drawn for a while and closed. What the app holds
// at its tour's peak above this is what its other screens and their preparation cost.
int menuWindow(const std::string& device) {
    char tmpl[] = "/tmp/rovnodukh-bench-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    int rc = 1;
    {
        plat::Options o;
        o.headless = false;
        o.device = *plat::deviceProfile(device);
        o.assetDir = std::string(ROVNODUKH_SOURCE) + "/assets";
        o.dataDir = dir;
        o.keepTrace = false;
        plat::Runtime r(o);
        plat::WindowOptions wo;
        wo.quitAfterMs = 2500;
        rc = plat::runWindow(
            r,
            [&r] {
                app::start();
                // The menu alone, without the preparation of the screens it leads to.
                r.scenes().registerScene("menu", [] { return app::handlersOf(app::screens().at("menu")); });
                r.input().key("back", "down");  // ends the splash at once: the menu fades in
                r.input().key("back", "up");
            },
            wo);
        app::resetGlobals();
    }
    std::filesystem::remove_all(dir);
    return rc;
}

struct WindowRun {
    long floorKB = 0, appKB = 0;
    std::string log;
    double heldMB() const { return double(appKB - floorKB) / 1024; }
};

// The window touring every screen (each from its parent, `every` ms apart) against the menu
// floor, both on `driver` ("" for the window's own choice, GL here).
WindowRun windowTour(const std::string& device, const std::string& driver, int every) {
    std::vector<std::pair<std::string, std::string>> env;
    if (!driver.empty()) env.emplace_back("SDL_RENDER_DRIVER", driver);
    WindowRun w;
    runWindowed({g_self, "--menu-window", device}, &w.floorKB, env);
    char tmpl[] = "/tmp/rovnodukh-bench-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    w.log = runWindowed(
        {appBinary(), "--device", device, "--visit-all", std::to_string(every), "--frame-log", "--data-dir", dir},
        &w.appKB, env);
    std::filesystem::remove_all(dir);
    return w;
}

// The window at 1080x2340 touring every screen (each from its parent, 1.5 s apart), against the
// menu floor and a bare SDL window of the same size and renderer showing one full-screen
// texture; then how the app's own memory grows with the phone's size.
void windowFigures() {
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        std::printf("\nwindow: no display (make bench runs the benchmarks under xvfb-run)\n");
        return;
    }
    long bareKB = 0;
    runWindowed({g_self, "--bare-window"}, &bareKB);
    WindowRun gl = windowTour("1080x2340", "", 1500);
    long fadeKB = 0;
    const std::string fade = runWindowed({g_self, "--bare-crossfade"}, &fadeKB);
    std::printf("\nwindow tour of every screen at 1080x2340 (--visit-all 1500 --frame-log):\n");
    std::istringstream lines(gl.log);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("frames drawn", 0) == 0 || line.rfind("slowest", 0) == 0)
            std::printf("  %s\n", line.c_str());
    // The share of frames over 16.7 ms, the app's against a bare window cross-fading two
    // full-screen pictures in every frame, in the same run.
    auto overShare = [](const std::string& log) {
        double drawn = 0, over = 0;
        if (std::sscanf(log.c_str() + std::min(log.size(), log.find("frames drawn")),
                        "frames drawn: %lf, over 16.7 ms: %lf", &drawn, &over) == 2 &&
            drawn > 0)
            return 100 * over / drawn;
        return -1.0;
    };
    std::printf("  frames over 16.7 ms: app %.1f %%, a bare window cross-fading in every frame %.1f %% (%s)\n",
                overShare(gl.log), overShare(fade), fade.substr(0, fade.find('\n')).c_str());
    std::printf(
        "window: peak RSS %.1f MB against %.1f MB for a bare SDL window with one full-screen texture (%.2fx)\n",
        double(gl.appKB) / 1024, double(bareKB) / 1024, bareKB ? double(gl.appKB) / double(bareKB) : 0.0);
    WindowRun sw = windowTour("1080x2340", "software", 1500);
    std::printf("window memory above the menu floor (the same window, renderer and menu, nothing prepared):\n");
    std::printf("  %-10s %12s %12s %14s\n", "renderer", "tour MB", "floor MB", "app-held MB");
    for (auto* w : {&gl, &sw})
        std::printf("  %-10s %12.1f %12.1f %14.1f\n", w == &gl ? "gl" : "software", double(w->appKB) / 1024,
                    double(w->floorKB) / 1024, w->heldMB());
    // Growth: the same tour at three phone sizes (GL); the app's own memory against the pixels.
    struct Size {
        const char* device;
        double pixels;
    } sizes[] = {{"720x1280", 720.0 * 1280}, {"1080x2340", 1080.0 * 2340}, {"1440x3200", 1440.0 * 3200}};
    std::printf("growth with the phone (gl, tour 1500 ms apart; growth against 720x1280):\n");
    std::printf("  %-10s %10s %10s %12s %12s %12s %6s %8s\n", "device", "tour MB", "floor MB", "app-held MB",
                "held growth", "pixel growth", "over", "slowest");
    double base = 0;
    for (auto& s : sizes) {
        WindowRun w = std::string(s.device) == "1080x2340" ? gl : windowTour(s.device, "", 1500);
        if (base == 0) base = w.heldMB();
        std::string over = "?", slowest = "?";
        std::istringstream l(w.log);
        for (std::string line; std::getline(l, line);) {
            if (line.rfind("frames drawn", 0) == 0) over = line.substr(line.rfind(' ') + 1);
            if (line.rfind("slowest (ms):", 0) == 0) {
                std::istringstream v(line.substr(13));
                v >> slowest;
            }
        }
        std::printf("  %-10s %10.1f %10.1f %12.1f %11.2fx %11.2fx %6s %8s\n", s.device, double(w.appKB) / 1024,
                    double(w.floorKB) / 1024, w.heldMB(), base > 0 ? w.heldMB() / base : 0,
                    s.pixels / (720.0 * 1280), over.c_str(), slowest.c_str());
    }
}

void memoryFigures() {
    AppOn a("1080x2340", "opengl");
    std::vector<std::string> ids;
    for (auto& id : app::sceneIds())
        if (app::screens().count(id)) ids.push_back(id);
    for (auto& id : ids) {
        app::openScene(id);
        a.h->wait(500);
        a.frame();
    }
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    long at100 = 0;
    for (int n = 1; n <= 2000; ++n) {
        app::openScene(ids[size_t(n) % ids.size()], "none", 0);
        a.h->wait(20);
        a.frame();
        if (n == 100) at100 = rssKB();
    }
    long at2000 = rssKB();
    std::printf("\nmemory: peak RSS of the process after a tour of %zu screens: %.1f MB\n", ids.size(),
                double(ru.ru_maxrss) / 1024);
    std::printf("memory: RSS after 100 navigations %.1f MB, after 2000 %.1f MB (growth %+.1f %%)\n",
                double(at100) / 1024, double(at2000) / 1024, 100.0 * double(at2000 - at100) / double(at100));
}

// How long a tap waits for its sound: from play() to the sound's first samples at the speaker
// (SDL's disk driver, which takes a 1024-sample buffer every 23.2 ms as a sound card does), for
// a narration loaded whole as the platform keeps it (its file, decoded as it plays) against the
// same narration decoded whole beforehand and played by the mixer's channel (the floor). The
// two alternate in one run; a sound card adds its own buffering to both alike.
int soundLatency() {
    char tmpl[] = "/tmp/rovnodukh-bench-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string out = dir + "/speaker.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    int rc = 1;
    {
        auto dev = plat::makeAudioDevice();
        const std::string path = std::string(ROVNODUKH_SOURCE) + "/assets/tochka1.mp3";
        if (dev->open()) {
            auto kept = dev->load(path, false);
            Mix_Chunk* whole = Mix_LoadWAV(path.c_str());
            // A stream: opened (as a page does before it plays it) from its file, against the
            // mixer's own music opened on the whole file in memory (the floor).
            const std::string streamed = std::string(ROVNODUKH_SOURCE) + "/assets/audiotabletka.mp3";
            std::string fileBytes;
            {
                std::ifstream in(streamed, std::ios::binary);
                fileBytes.assign(std::istreambuf_iterator<char>(in), {});
            }
            std::vector<double> wait[4], call[4];
            std::ifstream f;
            for (int round = 0; round < 80 && kept && whole; ++round) {
                // 0: kept as its file, 1: decoded whole, 2: a stream from its file, 3: music
                const int way = round % 4;
                std::shared_ptr<plat::SoundData> stream;
                Mix_Music* music = nullptr;
                if (way == 2) stream = dev->load(streamed, true);
                if (way == 3)
                    music = Mix_LoadMUS_RW(SDL_RWFromConstMem(fileBytes.data(), int(fileBytes.size())), 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(80));  // silence again
                std::error_code ec;
                const auto from = std::filesystem::file_size(out, ec);
                const auto t0 = Clock::now();
                if (way == 0) dev->play(3, kept, false, 0);
                if (way == 1) Mix_PlayChannel(5, whole, 0);
                if (way == 2 && stream) dev->play(3, stream, true, 0);
                if (way == 3 && music) Mix_PlayMusic(music, 1);
                call[way].push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
                f.open(out, std::ios::binary);
                f.seekg(std::streamoff(from));
                bool heard = false;
                for (int polls = 0; !heard && polls < 4000; ++polls) {
                    Sint16 v[512];
                    f.read(reinterpret_cast<char*>(v), sizeof v);
                    const auto n = size_t(f.gcount() / 2);
                    heard = std::any_of(v, v + n, [](Sint16 x) { return x != 0; });
                    if (!heard) {
                        f.clear();
                        if (n == 0) std::this_thread::sleep_for(std::chrono::microseconds(250));
                    }
                }
                f.close();
                if (heard)
                    wait[way].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                dev->stopAll();
                Mix_HaltChannel(5);
                Mix_HaltMusic();
                if (music) Mix_FreeMusic(music);
            }
            double leadMs = 0;  // the narration's own quiet start, heard as part of the wait
            if (whole) {
                const auto* v = reinterpret_cast<const Sint16*>(whole->abuf);
                const size_t n = whole->alen / 2;
                leadMs = 1000.0 * double(std::find_if(v, v + n, [](Sint16 x) { return x != 0; }) - v) / 44100;
                Mix_FreeChunk(whole);
            }
            auto median = [](std::vector<double> v) {
                std::sort(v.begin(), v.end());
                return v.empty() ? -1.0 : v[v.size() / 2];
            };
            std::printf(
                "sound: play() to the first samples at the speaker, median of %zu / %zu: kept as its file "
                "%.1f ms, decoded whole (floor) %.1f ms (%.2fx), of it the file's quiet start %.1f ms; play() "
                "itself "
                "%.0f / %.0f us\n",
                wait[0].size(), wait[1].size(), median(wait[0]), median(wait[1]),
                median(wait[0]) / median(wait[1]), leadMs, median(call[0]), median(call[1]));
            std::printf(
                "sound: a stream, play() to its first samples: from its file %.1f ms, the mixer's music on "
                "the file in memory (floor) %.1f ms (%.2fx); play() itself %.0f / %.0f us\n",
                median(wait[2]), median(wait[3]), median(wait[2]) / median(wait[3]), median(call[2]),
                median(call[3]));
            rc = 0;
        }
    }
    std::filesystem::remove_all(dir);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    g_self = std::filesystem::absolute(argv[0]).string();
    // The window floors run in the window system, as the app's window does.
    if (argc > 1 && std::string(argv[1]) == "--bare-window") return bench::bareWindow(1080, 2340, 120);
    if (argc > 1 && std::string(argv[1]) == "--bare-crossfade") return bench::bareCrossFade(1080, 2340, 600);
    if (argc > 2 && std::string(argv[1]) == "--menu-window") {
        if (!plat::deviceProfile(argv[2])) return 2;
        return menuWindow(argv[2]);
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (argc > 1 && std::string(argv[1]) == "--bare-sdl") return bench::bareProcess(1080, 2340);
    if (argc > 1 && std::string(argv[1]) == "--sound-latency") return soundLatency();
    if (argc > 1 && std::string(argv[1]) == "--window") {
        windowFigures();
        return 0;
    }
    std::string err;
    if (!bench::initVideo(&err)) {
        std::fprintf(stderr, "no video: %s\n", err.c_str());
        return 1;
    }
    plat::initHeadlessSdl();
    if (argc > 1 && std::string(argv[1]) == "--memory") {
        memoryFigures();
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "--visits") {
        // All screens, or the screens named; --text-size F lays the texts out at F times their size.
        std::vector<std::string> ids;
        for (int k = 2; k < argc; ++k) {
            if (std::string(argv[k]) == "--text-size" && k + 1 < argc)
                g_textScale = std::strtof(argv[++k], nullptr);
            else
                ids.push_back(argv[k]);
        }
        visitTable(ids);
        return 0;
    }
    if (argc > 2 && std::string(argv[1]) == "--time-build") {
        // Where a screen's build goes: create, draw, present, GPU wait (warm, 1080x2340).
        AppOn a("1080x2340", "opengl");
        std::vector<double> c, d, p, f;
        auto ms = [](Clock::time_point t0) {
            return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        };
        for (int i = 0; i < 15; ++i) {
            app::openScene("menu", "none", 0);
            a.frame();
            a.h->runtime().scenes().removeHidden();
            if (argc > 3 && std::string(argv[3]) == "cold") a.ren->dropImageCache();
            auto t0 = Clock::now();
            app::openScene(argv[2], "none", 0);
            a.h->host().advance(0);
            c.push_back(ms(t0));
            t0 = Clock::now();
            a.ren->draw(a.h->runtime().stage());
            d.push_back(ms(t0));
            t0 = Clock::now();
            a.ren->present();
            p.push_back(ms(t0));
            t0 = Clock::now();
            a.ren->finish();
            f.push_back(ms(t0));
        }
        for (auto* v : {&c, &d, &p, &f}) std::sort(v->begin(), v->end());
        std::printf("%s: create %.2f ms, draw %.2f ms, present %.2f ms, GPU wait %.2f ms (medians)\n", argv[2],
                    c[7], d[7], p[7], f[7]);
        return 0;
    }
    benchmark::Initialize(&argc, argv);

    add("floor frame gl 720x1280", "", [](auto& s) { floorFrame(s, 720, 1280, "opengl"); });
    add("floor frame gl 1080x2340", "", [](auto& s) { floorFrame(s, 1080, 2340, "opengl"); });
    add("floor frame sw 720x1280", "", [](auto& s) { floorFrame(s, 720, 1280, "software"); });
    add("floor start-up", "", startupFloor, true, 15);
    add("start-up to first splash frame", "floor start-up", startupApp, true, 15);
    for (auto& id : app::sceneIds()) {
        if (!app::screens().count(id)) continue;
        // Cold: the screen's pictures are decoded and uploaded anew; warm: as on every later
        // visit, when the renderer has them already.
        add("build " + id + " gl 1080x2340 cold", "floor frame gl 1080x2340",
            [id](auto& s) { sceneBuild(s, id, "1080x2340", "opengl", true); });
        add("build " + id + " gl 1080x2340 warm", "floor frame gl 1080x2340",
            [id](auto& s) { sceneBuild(s, id, "1080x2340", "opengl", false); });
        add("build " + id + " gl 720x1280 cold", "floor frame gl 720x1280",
            [id](auto& s) { sceneBuild(s, id, "720x1280", "opengl", true); });
        add("build " + id + " sw 720x1280 cold", "floor frame sw 720x1280",
            [id](auto& s) { sceneBuild(s, id, "720x1280", "software", true); });
        add("frame " + id + " gl 1080x2340", "floor frame gl 1080x2340",
            [id](auto& s) { sceneSteady(s, id, "1080x2340", "opengl"); });
        add("frame " + id + " gl 720x1280", "floor frame gl 720x1280",
            [id](auto& s) { sceneSteady(s, id, "720x1280", "opengl"); });
        add("frame " + id + " sw 720x1280", "floor frame sw 720x1280",
            [id](auto& s) { sceneSteady(s, id, "720x1280", "software"); });
    }
    const std::string fl = "floor frame gl 1080x2340";
    add("busy: vicious circle, balloon pops while a box grows", fl, [](auto& s) {
        moment(s, [](AppOn& a) {
            app::openScene("page2-1", "none", 0);
            a.h->wait(86700);
        });
    });
    add("busy: cross-fade between two menus", fl, [](auto& s) {
        moment(s, [](AppOn& a) {
            app::openScene("menu3-1");
            a.h->wait(175);
        });
    });
    add("busy: card browser, answer card growing", fl, [](auto& s) {
        moment(s, [](AppOn& a) {
            app::openScene("page3-3", "none", 0);
            a.h->wait(800);
            a.h->tapText("Да");
            a.h->wait(400);
        });
    });
    add("busy: game, cover moving", fl, [](auto& s) {
        moment(s, [](AppOn& a) {
            app::openScene("page3-5", "none", 0);
            a.h->wait(400);
            a.h->tapText("Нет");
            a.h->wait(500);
        });
    });
    add("busy: fling on Мои карточки with 29 entries", fl, flingMyCards);
    add("layout: About page (line-split)", "", [](auto& s) { layoutOf(s, "about", 1.01f, 0.07f); });
    add("layout: audio tablet (line-split)", "", [](auto& s) { layoutOf(s, "audiotablet", 1.03f, 0.1f); });
    for (int n : {10, 1000, 100000})
        add("diary list: open with " + std::to_string(n) + " entries sw 720x1280",
            n == 10 ? "" : "diary list: open with 10 entries sw 720x1280", [n](auto& s) { diaryOpen(s, n); });
    add("diary: parse 100000 entries (7.4 MB)", "", [](auto& s) {
        AppOn a("720x1280", "software");
        const std::string text = diaryOf(100000);
        for (auto _ : s) benchmark::DoNotOptimize(app::diary::parse(text));
    });
    add("readCardFlags", "", cardsRead);
    add("writeCardFlags (atomic replace)", "", cardsWrite);

    Collector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    std::map<std::string, double> medians;
    for (auto& r : g_rows) medians[r.name] = r.median;
    std::printf("\n%-58s %12s %10s\n", "figure (median of 5 runs)", "ms", "x floor");
    for (auto& r : g_rows) {
        double f = r.floor.empty() ? 0 : medians[r.floor];
        if (f > 0)
            std::printf("%-58s %12.3f %10.2f\n", r.name.c_str(), r.median, r.median / f);
        else
            std::printf("%-58s %12.3f %10s\n", r.name.c_str(), r.median, "");
    }
    std::printf("(%ld cores)\n", sysconf(_SC_NPROCESSORS_ONLN));
    visitTable();
    {
        long kb = 0;
        std::printf("\n%s", runWindowed({g_self, "--sound-latency"}, &kb).c_str());
    }
    memoryFigures();
    windowFigures();
    bench::quitVideo();
    return 0;
}
