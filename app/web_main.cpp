// The browser build's entry point. The page hands it the phone's shape, the folder it writes
// the assets into and a screen to open; the desktop's other modes (scripts, the screenshot tour,
// the monkey) and their stream-based reading and printing are not in this build, whose every
// byte of code is fetched before the first frame.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../platform/host.h"
#include "../platform/timers.h"
#include "../platform/web/web_bridge.h"
#include "myapp.h"
#include "screen.h"

int main(int argc, char** argv) {
    plat::Options o;
    o.assetDir = "/assets";
    std::string device = "1080x2340", openId;
    for (int i = 1; i < argc; i += 2) {
        const std::string a = argv[i];
        // the phone's wishes: less motion, more contrast (flags without a value)
        if (a == "--reduced-motion" || a == "--high-contrast") {
            (a == "--reduced-motion" ? o.reducedMotion : o.highContrast) = true;
            --i;
            continue;
        }
        if (i + 1 >= argc || (a != "--device" && a != "--assets" && a != "--open" && a != "--system-text-size")) {
            std::fprintf(stderr, "rovnodukh: unknown option or no value: %s\n", a.c_str());
            return 2;
        }
        const std::string v = argv[i + 1];
        if (a == "--device") {
            device = v;
        } else if (a == "--assets") {
            o.assetDir = v;
        } else if (a == "--open") {
            openId = v;
        } else {
            // the browser's text size: the step the texts start at while the user has chosen none
            char* end = nullptr;
            const double f = std::strtod(v.c_str(), &end);
            if (end == v.c_str() || *end || !(f > 0 && f <= 10)) {
                std::fprintf(stderr, "rovnodukh: bad value for --system-text-size: %s\n", v.c_str());
                return 2;
            }
            o.systemTextScale = float(f);
        }
    }
    std::string why;
    auto d = plat::deviceProfile(device, &why);
    if (!d) {
        std::fprintf(stderr, "rovnodukh: %s\n", why.c_str());
        return 2;
    }
    o.device = *d;
    o.headless = false;
    o.echoLog = true;
    o.keepTrace = false;
    // The page has checked the name against the build's screens; the app starts at the menu
    // whatever it is.
    if (!openId.empty() && !app::screens().count(openId)) {
        std::fprintf(stderr, "rovnodukh: no screen %s to open\n", openId.c_str());
        openId.clear();
    }
    // The page is the one window of its tab: the runtime lives as long as the page, and
    // runWindow hands the loop to the browser without returning.
    static plat::Runtime r(o);
    return plat::runWindow(
        r,
        [openId] {
            app::startAfterSplashOf(plat::web::splashShownMs());
            // once the splash is over and the menu has faded in, as the desktop's --open
            if (!openId.empty()) plat::rt().timers().performWithDelay(3400, [openId] { app::show(openId); });
        },
        plat::WindowOptions{});
}
