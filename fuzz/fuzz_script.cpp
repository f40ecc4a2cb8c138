// Fuzzes the script reader and, through it, the whole app: each input is a script run on the
// started app (taps, drags, keys, alert answers, waits). The app must neither crash nor break
// its scene rules, whatever the lines say.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/harness.h"
#include "platform/host.h"
#include "platform/input.h"
#include "platform/services.h"

#ifndef ROVNODUKH_ASSETS
#define ROVNODUKH_ASSETS "assets"
#endif

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "fuzz_script: %s\n", what.c_str());
    std::abort();
}

// Each input runs within a few seconds of app time, so it runs in well under a millisecond.
constexpr double kLineWaitCap = 10000, kInputWaitCap = 20000;

struct World {
    std::string dir;
    plat::Harness* h = nullptr;
};

World& world() {
    static World w = [] {
        World w;
        char tmpl[] = "/tmp/rovnodukh-fuzz-script-XXXXXX";
        if (!mkdtemp(tmpl)) fail("no temporary directory");
        w.dir = tmpl;
        static std::string dir = tmpl;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
        plat::initHeadlessSdl();
        plat::Options o;
        o.device = *plat::deviceProfile("720x1280");
        o.assetDir = ROVNODUKH_ASSETS;
        o.dataDir = w.dir;
        o.seed = 1;
        o.keepTrace = false;
        w.h = new plat::Harness(o);
        w.h->start(app::start);
        w.h->wait(3400);
        return w;
    }();
    return w;
}

// The wait a line asks for, or 0 when it is no wait line the reader would accept.
double waitOf(const std::string& line) {
    std::istringstream in(line);
    std::string cmd;
    double ms = 0;
    if (!(in >> cmd) || cmd != "wait" || !(in >> ms)) return 0;
    return ms;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = world();
    plat::Runtime& r = w.h->runtime();
    // Every input starts on the main menu, with no dialog open and no finger down.
    while (r.system().alertOpen()) r.system().answerAlert(0);
    if (r.input().touchActive()) r.input().touchUp(0, 0);
    app::openScene("menu", "none", 0);

    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream script;
    std::string line;
    double waited = 0;
    while (std::getline(in, line)) {
        double ms = waitOf(line);
        if (ms > kLineWaitCap || waited + ms > kInputWaitCap) continue;
        waited += ms > 0 ? ms : 0;
        // No files are written: "screenshot" and "dump" take only a path, and rendering or
        // serialising the whole display tree would take nearly all of each run.
        std::istringstream words(line);
        std::string cmd;
        words >> cmd;
        if (cmd == "screenshot" || cmd == "dump") continue;
        script << line << "\n";
    }
    // A bad line stops the reader with its message; the run then goes on after it, so one
    // mutated line does not hide the rest of the input from the app.
    std::istringstream run(script.str());
    std::string err;
    while (!w.h->runScript(run, &err)) err.clear();

    const std::string cur = r.scenes().currentSceneId();
    const auto& ids = app::sceneIds();
    if (std::find(ids.begin(), ids.end(), cur) == ids.end())
        fail("current scene \"" + cur + "\" is not the app's");
    if (r.scenes().sceneIds().size() > 3) fail("more than three scenes exist");
    return 0;
}
