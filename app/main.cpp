// The app's entry point: a phone-shaped window, or the scripted headless mode.
#include <algorithm>
#include <filesystem>
#include <fstream>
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
    "  --assets DIR         where the images, sounds and fonts are (default: next to the binary)\n"
    "  --tour DIR           headless: render a screenshot tour into DIR\n"
    "  --monkey N           headless: N pseudo-random events with invariant checks\n"
    "  --monkey-minutes M   with --monkey: stop after M minutes if the events are not all sent\n"
    "  --frame-log          window: print the slowest frames at exit\n"
    "  --quit-after MS      window: close after MS of app time\n"
    "  --version            print the name and version\n"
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

}  // namespace

int main(int argc, char** argv) {
    plat::Options o;
    std::string script, traceFile, tourDir, device, openId;
    bool headless = false, frameLog = false, printNeeds = false;
    long monkey = -1;
    double quitAfter = 0, visitEvery = 0, monkeyMinutes = 0;
    std::string assets;
    Given given;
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
            if (a == "--headless") headless = true;
            else if (a == "--script") script = next(), given.modes.push_back(a);
            else if (a == "--trace") traceFile = next();
            else if (a == "--device") device = next();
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
            else if (a == "--assets") assets = next();
            else if (a == "--tour") tourDir = next(), given.modes.push_back(a);
            else if (a == "--monkey") {
                long long n = 0;
                if (!plat::parseWholeArg(next(), 0, 1000000000000LL, &n)) throw std::invalid_argument("monkey");
                monkey = long(n);
                given.modes.push_back(a);
            }
            else if (a == "--monkey-minutes") {
                if (!plat::parseNumberArg(next(), &monkeyMinutes) || monkeyMinutes <= 0) throw std::invalid_argument("min");
                given.monkeyMinutes = true;
            }
            else if (a == "--frame-log") frameLog = true;
            else if (a == "--print-needs") printNeeds = true;
            else if (a == "--open") openId = next();
            else if (a == "--visit-all") {
                if (!plat::parseNumberArg(next(), &visitEvery) || visitEvery <= 0) throw std::invalid_argument("ms");
            }
            else if (a == "--quit-after") {
                if (!plat::parseNumberArg(next(), &quitAfter) || quitAfter < 0) throw std::invalid_argument("ms");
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
#ifdef __EMSCRIPTEN__
    // The page writes the files into its folder as they arrive, after main() has begun: there
    // is nothing to search, and a file still missing is fetched when a screen asks for it.
    o.assetDir = assets.empty() ? "/assets" : assets;
#else
    auto found = app::findAssets(assets, plat::executableDir(), ROVNODUKH_ASSETS);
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
    if (!openId.empty() && !app::screens().count(openId)) {
        std::cerr << "rovnodukh-lite: no screen " << openId << " to open\n";
        return 2;
    }
    if (!script.empty() || !tourDir.empty() || monkey >= 0 || printNeeds) headless = true;
    if (!headless && !plat::displayAvailable()) {
        tourDir = "out/screens";
        std::cout << "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): rendering a screenshot tour into "
                  << tourDir << "/ instead of opening a window.\n";
        headless = true;
    }
    if (!device.empty()) {
        std::string why;
        auto d = plat::deviceProfile(device, &why);
        if (!d) {
            std::cerr << "rovnodukh-lite: " << why << "\n";
            return 2;
        }
        o.device = *d;
    } else if (!headless) {
        o.device = *plat::deviceProfile("1080x2340");
    } else {
        o.device = *plat::deviceProfile("720x1280");
    }
    o.headless = headless;
    o.echoLog = !headless;
    o.keepTrace = false;  // effects go to --trace FILE, not into memory

    std::ofstream trace;
    if (!traceFile.empty()) {
        trace.open(traceFile);
        if (!trace) {
            std::cerr << "cannot write " << traceFile << "\n";
            return 2;
        }
    }
    auto sink = [&](const plat::json& ev) {
        if (trace) trace << plat::traceLine(ev) << "\n";
    };

    // --open: once the splash is over and the menu has faded in, by the app's own opening rule.
    auto openLater = [&openId](plat::Runtime& r) {
        if (!openId.empty()) r.timers().performWithDelay(3400, [openId] { app::show(openId); });
    };
    if (!headless) {
        // A window already open on these documents takes this launch's --open and comes to the
        // front: two windows on one diary would each write back what they read.
        std::error_code ec;
        const std::string docs = o.dataDir.empty() ? plat::prefPath() : o.dataDir;
        std::mutex asked;  // before the listener, which outlives neither
        std::vector<std::string> requests;
        plat::SingleInstance single(std::filesystem::weakly_canonical(docs, ec).string());
        if (single.handOver(openId)) {
            std::cout << "Ровнодух Lite is already open: its window has come to the front.\n";
            return 0;
        }
        single.listen(
            [&](const std::string& id) {
                std::lock_guard<std::mutex> g(asked);
                requests.push_back(id);
            },
            plat::wakeWindow);
        plat::Runtime r(o);
        r.trace().setSink(sink);
        plat::WindowOptions wo;
        wo.frameLog = frameLog;
        wo.quitAfterMs = quitAfter;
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
        if (visitEvery > 0) {
            // Each screen's parent first, so that it stands idle as a person would read it.
            double t = 3400;
            for (auto& id : app::sceneIds()) {
                if (id == "menu" || !app::screens().count(id)) continue;
                wo.actions.push_back({t += visitEvery, [id] { app::openScene(app::backTarget(id)); }});
                wo.actions.push_back({t += visitEvery, [id] { app::show(id); }});
            }
            wo.quitAfterMs = t + visitEvery;
        }
        auto startUp = [&] {
            app::start();
            openLater(r);
        };
        int rc = plat::runWindow(r, startUp, wo);
        app::resetGlobals();
        if (trace.is_open() && !trace.flush()) {
            std::cerr << "the trace could not be written to " << traceFile << "\n";
            rc = rc ? rc : 1;
        }
        // The answers are in their files (the ending handler ran before the loop ended): the
        // process ends now rather than waiting on the sound device and the decoders to close.
        single.~SingleInstance();  // its socket goes with it: the next launch is the first
        plat::endProcessNow(rc);
    }

    plat::initHeadlessSdl();
    if (monkey >= 0) return app::runMonkey(o, monkey, traceFile, monkeyMinutes);
    std::string tourData;
    if (!tourDir.empty() && o.dataDir.empty()) {
        // The tour saves a card on its way: keep that away from the user's own saved cards.
        char tmpl[] = "/tmp/rovnodukh-tour-XXXXXX";
        if (char* d = mkdtemp(tmpl)) tourData = o.dataDir = d;
    }
    plat::Harness h(o);
    h.runtime().trace().setSink(sink);
    h.start(app::start);
    if (printNeeds) {
        std::cout << app::needsJson().dump(1) << "\n";
        app::resetGlobals();
        return 0;
    }
    // The same opening as in the window, so a launcher's action can be driven by a script.
    if (tourDir.empty()) openLater(h.runtime());
    std::string err;
    bool ok = true;
    if (!tourDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(tourDir, ec);
        std::istringstream in(tourScript(tourDir));
        ok = h.runScript(in, &err);
        if (ok) std::cout << "Screenshots written to " << tourDir << "/\n";
    } else if (script == "-") {
        ok = h.runScript(std::cin, &err);
    } else if (!script.empty()) {
        std::ifstream in(script);
        std::error_code ec;
        if (!in || std::filesystem::is_directory(script, ec)) {
            std::cerr << "cannot read " << script << "\n";
            return 2;
        }
        ok = h.runScript(in, &err);
    } else {
        h.wait(3500);
    }
    if (!tourData.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(tourData, ec);
    }
    if (!ok) {
        std::cerr << "script error: " << err << "\n";
        app::resetGlobals();
        return 1;
    }
    app::resetGlobals();
    if (trace.is_open()) {
        trace.flush();
        if (!trace) {
            std::cerr << "the trace could not be written to " << traceFile << "\n";
            return 1;
        }
    }
    return 0;
}
