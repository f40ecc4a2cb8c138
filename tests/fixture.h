// A fresh launch of the whole app on the virtual clock, driven like a person would.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "app/app.h"
#include "platform/harness.h"
#include "platform/widgets.h"
#include "scratch.h"

#ifndef ROVNODUKH_SOURCE
#define ROVNODUKH_SOURCE "."
#endif

namespace testing_app {

inline std::string assetDir() { return std::string(ROVNODUKH_SOURCE) + "/assets"; }
// The address the app opens for one of its own pages, run from this checkout.
inline std::string sitePage(const std::string& page) {
    return app::settings::pageUrlIn(std::string(ROVNODUKH_SOURCE) + "/site", page);
}

// The saved-card file's bytes, or "<no file>".
inline std::string fileText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return "<no file>";
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline const std::string kZeros(29, '0');

// "0...0" with a 1 at each given card number.
inline std::string saved(std::initializer_list<int> cards) {
    std::string s = kZeros;
    for (int k : cards) s[size_t(k - 1)] = '1';
    return s;
}

// Sets (or, with nullptr, unsets) an environment variable for one scope.
struct EnvGuard {
    std::string name;
    std::optional<std::string> old;
    EnvGuard(const char* n, const char* v) : name(n) {
        if (const char* o = std::getenv(n)) old = o;
        if (v)
            setenv(n, v, 1);
        else
            unsetenv(n);
    }
    ~EnvGuard() {
        if (old)
            setenv(name.c_str(), old->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
};

// A runtime without the app, its documents directory in `dir`: for the files layer alone.
inline plat::Options filesOnly(const std::string& dir) {
    plat::Options o;
    o.assetDir = assetDir();
    o.dataDir = dir;
    o.keepTrace = false;
    return o;
}

class App {
public:
    // Launches on a device profile; `untilMenu` waits out the splash and the menu's fade.
    explicit App(const std::string& device = "720x1280", uint32_t seed = 1, bool untilMenu = true,
                 const std::string& dataDir = "", std::optional<float> textScale = {},
                 std::optional<float> systemTextScale = {})
        : App(*plat::deviceProfile(device), seed, untilMenu, dataDir, textScale, systemTextScale) {}
    // On a device described field by field (a desktop's platform name, say); `textScale` and
    // `systemTextScale` as the command line's --text-size and --system-text-size.
    App(const plat::Device& device, uint32_t seed, bool untilMenu = true, const std::string& dataDir = "",
        std::optional<float> textScale = {}, std::optional<float> systemTextScale = {}) {
        app::resetGlobals();
        if (dataDir.empty()) {
            data = newScratchDir("data");
            ownData = true;
        } else {
            data = dataDir;
        }
        plat::Options o;
        o.headless = true;
        o.device = device;
        o.assetDir = assetDir();
        o.dataDir = data;
        o.seed = seed;
        o.textScale = textScale;
        o.systemTextScale = systemTextScale;
        h = std::make_unique<plat::Harness>(o);
        h->start(app::start);
        if (untilMenu) h->wait(3000 + 400);
    }
    ~App() {
        h.reset();
        app::resetGlobals();
        if (ownData) {
            std::error_code ec;
            std::filesystem::remove_all(data, ec);
        }
    }
    plat::Runtime& r() { return h->runtime(); }
    plat::Host host() { return h->host(); }
    // Opens a screen by the app's own rule and lets its fade finish.
    void open(const std::string& id, double ms = 350) {
        app::openScene(id, ms > 0 ? "crossFade" : "none", ms);
        h->wait(ms + 50);
    }
    std::string current() { return r().scenes().currentSceneId(); }
    float W() { return float(r().device().W); }
    float H() { return float(r().device().H); }
    // The object of the current screen with this name, or null.
    plat::Object* named(const std::string& name) {
        for (auto* o : h->allObjects())
            if (o->name == name && h->sceneOf(o) == current()) return o;
        return nullptr;
    }
    std::string cardFile() { return data + "/" + app::kCardFile; }
    // Scrolls the scroll view holding `o` (if any) so that `o`'s middle is in the middle of it.
    void scrollIntoView(plat::Object* o) {
        for (plat::Group* p = o->parent; p; p = p->parent)
            if (auto* sv = dynamic_cast<plat::ScrollView*>(p)) {
                const float mid = o->screenBounds().y + o->screenBounds().h / 2 + sv->scrollY() -
                                  sv->worldTransform().apply(0, 0).y;
                const float y = std::clamp(mid - sv->clipH / 2, sv->minScrollY(),
                                           std::max(sv->minScrollY(), sv->maxScrollY()));
                sv->scrollTo(sv->scrollX(), y);
                return;
            }
    }

    std::unique_ptr<plat::Harness> h;
    std::string data;
    bool ownData = false;
};

// The visible object of the current screen with this name (the last one drawn), or null.
inline plat::Object* shownNamed(App& a, const std::string& name) {
    plat::Object* found = nullptr;
    for (plat::Object* o : a.h->allObjects())
        if (o->name == name && a.h->sceneOf(o) == a.current() && o->visibleInTree()) found = o;
    return found;
}

// Scrolls the object's list until it is in view, as a finger would, and taps it.
inline void tapInView(App& a, const std::string& name) {
    plat::Object* o = shownNamed(a, name);
    ASSERT_NE(o, nullptr) << name;
    if (plat::ScrollView* sv = plat::enclosingScrollView(o)) {
        // The part of the list that is on the screen, below the bar.
        const auto& so = sv->options();
        const float top = std::max(so.top, app::barBottom()), bottom = std::min(so.top + so.height, app::H());
        const plat::RectF view{so.left, top, so.width, bottom - top};
        for (int i = 0; i < 20; ++i) {
            plat::RectF b = o->screenBounds();
            const float cy = b.y + b.h / 2;
            if (cy > view.y + 0.15f * view.h && cy < view.y + 0.85f * view.h) break;
            const float x = view.x + view.w * 0.97f,
                        step = std::min(0.3f * view.h, std::abs(cy - (view.y + view.h / 2)));
            const float from = view.y + view.h / 2;
            a.h->drag(x, from, x, cy > from ? from - step : from + step, 600);
            a.h->wait(2500);
            o = shownNamed(a, name);
            ASSERT_NE(o, nullptr) << name;
        }
    }
    plat::RectF b = o->screenBounds();
    a.h->tap(b.x + b.w / 2, b.y + b.h / 2);
}

}  // namespace testing_app
