// The app's entry point: a phone-shaped window, or the scripted headless mode.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "../platform/backend.h"
#include "../platform/harness.h"
#include "../platform/host.h"
#include "../platform/single_instance.h"
#include "../platform/timers.h"
#include "app.h"
#include "assets_dir.h"
#include "monkey.h"

// The checkout's assets, for `make run`; a packaged build has none and looks only where it is
// installed.
#ifndef ROVNODUKH_ASSETS
#define ROVNODUKH_ASSETS ""
#endif

namespace {

const char* kUsage =
    "usage: rovnodukh-lite [options]\n"
    "  --headless           no window: virtual clock, audio recorded, not heard\n"
    "  --script FILE|-      run input events from FILE (or stdin), headless\n"
    "  --trace FILE         write every effect as JSON lines\n"
    "  --device NAME        720x1280, 1080x2340, 750x1334, 1125x2436 or WxH[+T][:android|:ios]\n"
    "  --data-dir DIR       documents directory (default: the system's per-app directory)\n"
    "  --seed N             seed of the random numbers\n"
    "  --text-size F        texts at F times their size, 1 to 2 (the steps: 1, 1.25, 1.5)\n"
    "  --system-text-size F the system's text size as a factor: its step until the user picks one\n"
    "  --assets DIR         where the images, sounds and fonts are (default: next to the binary)\n"
    "  --tour DIR           headless: render a screenshot tour into DIR\n"
    "  --monkey N           headless: N pseudo-random events with invariant checks\n"
    "  --monkey-minutes M   with --monkey: stop after M minutes if the events are not all sent\n"
    "  --frame-log          window: print the slowest frames at exit\n"
    "  --quit-after MS      window: close after MS of app time\n"
    "  --version            print the name and version\n"
    "  --high-contrast      every text drawn to stand out from what lies under it\n"
    "  --reduced-motion     the system asks for less motion (as «Меньше движения» does)\n"
    "  --open ID            once the menu is up, open the screen ID (the launcher's actions)\n"
    "  --visit-all MS       window: once the menu is up, open every screen from its parent, MS ms\n"
    "                       apart, then close (for measurements with --frame-log)\n"
    "  --print-needs        headless: print, as JSON, the files each screen needs (for the web build)\n";

// What `make run` shows without a display: the main screens, one PNG each, reached by taps.
std::string tourScript(const std::string& dir) {
    std::ostringstream s;
    int n = 1;
    auto shot = [&](const std::string& name) {
        s << "screenshot " << dir << "/" << (n < 10 ? "0" : "") << n << "-" << name << ".png\n";
        ++n;
    };
    s << "wait 1000\n";
    shot("splash");
    s << "wait 2700\n";
    shot("menu");
    s << "tap-text \"01. \\nПаническая \\nатака\"\nwait 600\n";
    shot("menu1-1");
    s << "tap-text Определение ПА\nwait 600\n";
    shot("page1-1");
    s << "back\nwait 400\nback\nwait 400\ntap-text \"02. \\nМеханизмы \\nПА\"\nwait 600\n";
    shot("menu2-1");
    s << "tap-text \"Замкнутый \\nкруг ПА\"\nwait 100\n";
    shot("audio-notice");
    s << "alert 1\nwait 60000\n";
    shot("page2-1");
    s << "back\nwait 400\nback\nwait 400\ntap-text \"03. \\nТренинг \\n \"\nwait 2300\n";
    shot("menu3-1");
    s << "tap-text \"Совладающие \\nкарточки\"\nwait 1200\ntap-text Да\nwait 1200\n";
    shot("page3-3");
    s << "tap 360 640\nwait 800\nback\nwait 400\ntap-text Помоги паникеру!\nwait 600\n";
    shot("page3-5");
    s << "back\nwait 400\nback\nwait 400\ntap-text \"04. \\nВо время \\nприступа\"\nwait 600\n";
    shot("menu4-1");
    s << "tap-text \"Мои \\nкарточки\"\nwait 600\n";
    shot("page4-2");
    return s.str();
}

// What the command line asked for that is checked as a whole, before anything starts.
struct Given {
    std::vector<std::string> emptyValues;  // options given "" (a folder, a file, a name)
    std::vector<std::string> modes;        // the run modes asked for: --script, --tour, --monkey
    bool monkeyMinutes = false;            // a bound that only --monkey takes
};

// Why the options cannot run, in one line; empty when they can. An empty value would otherwise
// fall back to a default silently (--data-dir "" to the user's own folder), and of two run modes
// one would be dropped without a word.
std::string optionsProblem(const Given& g) {
    if (!g.emptyValues.empty()) return g.emptyValues.front() + " needs a value that is not empty";
    if (g.monkeyMinutes && std::find(g.modes.begin(), g.modes.end(), "--monkey") == g.modes.end())
        return "--monkey-minutes bounds a --monkey run: give --monkey N too";
    if (g.modes.size() > 1) {
        std::string both;
        for (const auto& m : g.modes) both += (both.empty() ? "" : " and ") + m;
        return both + " cannot run together: choose one";
    }
    return std::string();
}

// What the command line asked for.
struct Run {
    plat::Options o;
    std::string script, traceFile, tourDir, device, openId, assets;
    bool headless = false, frameLog = false, printNeeds = false;
    long monkey = -1;
    double quitAfter = 0, visitEvery = 0, monkeyMinutes = 0;
    Given given;
};

// Reads the command line into `run`: -1 to go on, else the exit code (the usage, the version,
// a bad value).
int parseOptions(int argc, char** argv, Run& run) {
    plat::Options& o = run.o;
    Given& given = run.given;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::optional<std::string> inlineValue;  // --text-size=1.25
        if (a.rfind("--text-size=", 0) == 0) inlineValue = a.substr(12), a = "--text-size";
        auto next = [&]() -> std::string {
            if (inlineValue) {
                if (inlineValue->empty()) given.emptyValues.push_back(a);
                return *inlineValue;
            }
            if (i + 1 >= argc) {
                std::cerr << a << " needs a value\n" << kUsage;
                std::exit(2);
            }
            std::string v = argv[++i];
            if (v.empty()) given.emptyValues.push_back(a);
            return v;
        };
        try {
            // clang-format off
            if (a == "--headless") run.headless = true;
            else if (a == "--script") run.script = next(), given.modes.push_back(a);
            else if (a == "--trace") run.traceFile = next();
            else if (a == "--device") run.device = next();
            else if (a == "--data-dir") o.dataDir = next();
            else if (a == "--seed") {
                long long n = 0;
                if (!plat::parseWholeArg(next(), 0, 4294967295LL, &n)) throw std::invalid_argument("seed");
                o.seed = static_cast<uint32_t>(n);
            }
            else if (a == "--text-size") {
                double f = 0;
                if (!plat::parseNumberArg(next(), &f) || f < 1 || f > 2) throw std::invalid_argument("size");
                o.textScale = float(f);
            }
            else if (a == "--system-text-size") {
                double f = 0;
                if (!plat::parseNumberArg(next(), &f) || f <= 0 || f > 10) throw std::invalid_argument("size");
                o.systemTextScale = float(f);
            }
            else if (a == "--assets") run.assets = next();
            else if (a == "--tour") run.tourDir = next(), given.modes.push_back(a);
            else if (a == "--monkey") {
                long long n = 0;
                if (!plat::parseWholeArg(next(), 0, 1000000000000LL, &n)) throw std::invalid_argument("monkey");
                run.monkey = long(n);
                given.modes.push_back(a);
            }
            else if (a == "--monkey-minutes") {
                if (!plat::parseNumberArg(next(), &run.monkeyMinutes) || run.monkeyMinutes <= 0) throw std::invalid_argument("min");
                given.monkeyMinutes = true;
            }
            else if (a == "--frame-log") run.frameLog = true;
            else if (a == "--print-needs") run.printNeeds = true;
            else if (a == "--high-contrast") o.highContrast = true;
            else if (a == "--reduced-motion") o.reducedMotion = true;
            else if (a == "--open") run.openId = next();
            else if (a == "--visit-all") {
                if (!plat::parseNumberArg(next(), &run.visitEvery) || run.visitEvery <= 0) throw std::invalid_argument("ms");
            }
            else if (a == "--quit-after") {
                if (!plat::parseNumberArg(next(), &run.quitAfter) || run.quitAfter < 0) throw std::invalid_argument("ms");
            }
            else if (a == "--version") {
                std::cout << "Ровнодух Lite " << app::config.version << "\n";
                return 0;
            }
            else if (a == "--help" || a == "-h") {
                std::cout << kUsage;
                return 0;
            } else {
                std::cerr << "unknown option " << a << "\n" << kUsage;
                return 2;
            }
            // clang-format on
        } catch (const std::exception&) {
            std::cerr << "bad value for " << a << (i < argc ? ": " + plat::scriptQuote(argv[i]) : "") << "\n";
            return 2;
        }
    }
    if (std::string why = optionsProblem(given); !why.empty()) {
        std::cerr << "rovnodukh-lite: " << why << "\n";
        return 2;
    }
    return -1;
}

// Finds the assets and the device, and whether a window opens: -1 to go on, else the exit code.
int settle(Run& run) {
    plat::Options& o = run.o;
#ifdef __EMSCRIPTEN__
    // The page writes the files into its folder as they arrive, after main() has begun: there
    // is nothing to search, and a file still missing is fetched when a screen asks for it.
    o.assetDir = run.assets.empty() ? "/assets" : run.assets;
#else
    auto found = app::findAssets(run.assets, plat::executableDir(), ROVNODUKH_ASSETS);
    if (found.dir.empty()) {
        std::cerr << "rovnodukh-lite: " << found.error << "\n";
        return 3;
    }
    if (std::string why = app::fontProblem(found.dir); !why.empty()) {
        std::cerr << "rovnodukh-lite: " << why << "\n";
        return 3;
    }
    o.assetDir = found.dir;
#endif
    if (!run.openId.empty() && !app::screens().count(run.openId)) {
        std::cerr << "rovnodukh-lite: no screen " << run.openId << " to open\n";
        return 2;
    }
    if (!run.script.empty() || !run.tourDir.empty() || run.monkey >= 0 || run.printNeeds) run.headless = true;
    if (!run.headless && !plat::displayAvailable()) {
        run.tourDir = "out/screens";
        std::cout << "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): rendering a screenshot tour into "
                  << run.tourDir << "/ instead of opening a window.\n";
        run.headless = true;
    }
    if (!run.device.empty()) {
        std::string why;
        auto d = plat::deviceProfile(run.device, &why);
        if (!d) {
            std::cerr << "rovnodukh-lite: " << why << "\n";
            return 2;
        }
        o.device = *d;
    } else if (!run.headless) {
        o.device = *plat::deviceProfile("1080x2340");
    } else {
        o.device = *plat::deviceProfile("720x1280");
    }
    o.headless = run.headless;
    o.echoLog = !run.headless;
    o.keepTrace = false;  // effects go to --trace FILE, not into memory
    return -1;
}

// --trace FILE: every effect as a JSON line.
struct TraceFile {
    std::string name;
    std::ofstream out;
    bool open(const std::string& file) {
        name = file;
        if (file.empty()) return true;
        out.open(file);
        if (!out) std::cerr << "cannot write " << file << "\n";
        return bool(out);
    }
    std::function<void(const plat::json&)> sink() {
        return [this](const plat::json& ev) {
            if (out) out << plat::traceLine(ev) << "\n";
        };
    }
    // False, with a line on stderr, when what was written did not reach the file.
    bool finish() {
        if (!out.is_open()) return true;
        out.flush();
        if (out) return true;
        std::cerr << "the trace could not be written to " << name << "\n";
        return false;
    }
};

// --open: once the splash is over and the menu has faded in, by the app's own opening rule.
void openLater(plat::Runtime& r, const std::string& openId) {
    if (!openId.empty()) r.timers().performWithDelay(3400, [openId] { app::show(openId); });
}

// The phone-shaped window. A window already open on these documents takes this launch's --open
// and comes to the front instead: two windows on one diary would each write back what they read.
int windowMode(Run& run, TraceFile& trace) {
    std::error_code ec;
    const std::string docs = run.o.dataDir.empty() ? plat::prefPath() : run.o.dataDir;
    // What the running loop uses is static: in the browser runWindow hands the loop to the
    // page, and the stack of its callers is taken back while the loop goes on; on the desktop
    // the process ends right after it, without tearing any of it down.
    static std::mutex asked;  // before the listener, which outlives neither
    static std::vector<std::string> requests;
    static plat::SingleInstance single(std::filesystem::weakly_canonical(docs, ec).string());
    if (single.handOver(run.openId)) {
        std::cout << "Ровнодух Lite is already open: its window has come to the front.\n";
        return 0;
    }
    single.listen(
        [&](const std::string& id) {
            std::lock_guard<std::mutex> g(asked);
            requests.push_back(id);
        },
        plat::wakeWindow);
    static plat::Runtime r(run.o);
    r.trace().setSink(trace.sink());
    static plat::WindowOptions wo;
    wo.frameLog = run.frameLog;
    wo.quitAfterMs = run.quitAfter;
    wo.incoming = [&] {
        std::vector<std::string> ids;
        {
            std::lock_guard<std::mutex> g(asked);
            ids.swap(requests);
        }
        for (auto& id : ids) {
            if (id.empty() || !app::screens().count(id)) continue;  // only a screen of the app
            // During the splash: once the menu is up, like a first launch's --open.
            const double wait = std::max(0.0, 3400 - r.clock().now());
            r.timers().performWithDelay(wait, [id] { app::show(id); });
        }
        return !ids.empty();
    };
    if (run.visitEvery > 0) {
        // Each screen's parent first, so that it stands idle as a person would read it.
        double t = 3400;
        for (auto& id : app::sceneIds()) {
            if (id == "menu" || !app::screens().count(id)) continue;
            wo.actions.push_back({t += run.visitEvery, [id] { app::openScene(app::backTarget(id)); }});
            wo.actions.push_back({t += run.visitEvery, [id] { app::show(id); }});
        }
        wo.quitAfterMs = t + run.visitEvery;
    }
    auto startUp = [&] {
        app::start();
        openLater(r, run.openId);
    };
    int rc = plat::runWindow(r, startUp, wo);
    app::resetGlobals();
    if (!trace.finish()) rc = rc ? rc : 1;
    // The answers are in their files (the ending handler ran before the loop ended): the
    // process ends now rather than waiting on the sound device and the decoders to close.
    single.~SingleInstance();  // its socket goes with it: the next launch is the first
    plat::endProcessNow(rc);
}

// The headless modes run on the virtual clock: the app starts, `body` drives it, and its code
// is the exit code (the trace's state decides too when the body succeeded).
int headless(Run& run, TraceFile& trace, const std::function<int(plat::Harness&)>& body) {
    plat::Harness h(run.o);
    h.runtime().trace().setSink(trace.sink());
    h.start(app::start);
    int rc = body(h);
    app::resetGlobals();
    return rc == 0 && !trace.finish() ? 1 : rc;
}

// A script's lines, then the end; a failing line names itself.
int scriptDone(bool ok, const std::string& err) {
    if (ok) return 0;
    std::cerr << "script error: " << err << "\n";
    return 1;
}

int scriptMode(Run& run, TraceFile& trace) {
    return headless(run, trace, [&](plat::Harness& h) {
        // The same opening as in the window, so a launcher's action can be driven by a script.
        openLater(h.runtime(), run.openId);
        std::string err;
        if (run.script == "-") return scriptDone(h.runScript(std::cin, &err), err);
        std::ifstream in(run.script);
        std::error_code ec;
        if (!in || std::filesystem::is_directory(run.script, ec)) {
            std::cerr << "cannot read " << run.script << "\n";
            return 2;
        }
        return scriptDone(h.runScript(in, &err), err);
    });
}

// The screenshot tour: the main screens, one PNG each.
int tourMode(Run& run, TraceFile& trace) {
    std::string tourData;
    if (run.o.dataDir.empty()) {
        // The tour saves a card on its way: keep that away from the user's own saved cards.
        char tmpl[] = "/tmp/rovnodukh-tour-XXXXXX";
        if (char* d = mkdtemp(tmpl)) tourData = run.o.dataDir = d;
    }
    int rc = headless(run, trace, [&](plat::Harness& h) {
        std::error_code ec;
        std::filesystem::create_directories(run.tourDir, ec);
        std::istringstream in(tourScript(run.tourDir));
        std::string err;
        bool ok = h.runScript(in, &err);
        if (ok) std::cout << "Screenshots written to " << run.tourDir << "/\n";
        return scriptDone(ok, err);
    });
    if (!tourData.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(tourData, ec);
    }
    return rc;
}

// What each screen needs, as JSON, for the web build.
int printNeedsMode(Run& run, TraceFile& trace) {
    return headless(run, trace, [](plat::Harness&) {
        std::cout << app::needsJson().dump(1) << "\n";
        return 0;
    });
}

// --headless alone: the start-up and the splash.
int startMode(Run& run, TraceFile& trace) {
    return headless(run, trace, [&](plat::Harness& h) {
        openLater(h.runtime(), run.openId);
        h.wait(3500);
        return 0;
    });
}

enum class Mode { Window, Monkey, PrintNeeds, Tour, Script, Start };

Mode modeOf(const Run& run) {
    if (!run.headless) return Mode::Window;
    if (run.monkey >= 0) return Mode::Monkey;
    if (run.printNeeds) return Mode::PrintNeeds;
    if (!run.tourDir.empty()) return Mode::Tour;
    if (!run.script.empty()) return Mode::Script;
    return Mode::Start;
}

}  // namespace

int main(int argc, char** argv) {
    Run run;
    if (int rc = parseOptions(argc, argv, run); rc >= 0) return rc;
    if (int rc = settle(run); rc >= 0) return rc;
    TraceFile trace;
    if (!trace.open(run.traceFile)) return 2;
    const Mode mode = modeOf(run);
    if (mode != Mode::Window) plat::initHeadlessSdl();
    switch (mode) {
        case Mode::Window: return windowMode(run, trace);
        case Mode::Monkey: return app::runMonkey(run.o, run.monkey, run.traceFile, run.monkeyMinutes);
        case Mode::PrintNeeds: return printNeedsMode(run, trace);
        case Mode::Tour: return tourMode(run, trace);
        case Mode::Script: return scriptMode(run, trace);
        case Mode::Start: return startMode(run, trace);
    }
    return 1;
}
