// A seeded monkey: pseudo-random taps, drags, wheel turns, keys, alert answers and waits
// across the whole app, with the app's invariants checked after every event.
#include "monkey.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "../platform/channels.h"
#include "../platform/files.h"
#include "../platform/harness.h"
#include "../platform/input.h"
#include "../platform/services.h"
#include "../platform/stage.h"
#include "app.h"

extern "C" {
// Present when built with a sanitizer: lets the monkey print its last events before the
// process dies on a sanitizer report.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the sanitizer runtime's own name
void __sanitizer_set_death_callback(void (*)()) __attribute__((weak));
}

namespace app {

namespace {

// Kept at namespace scope because onDeath takes no arguments and can reach nothing else. runMonkey
// fills them and clears the list at the start of a run.
std::deque<std::string> g_recent;
long g_event = 0;
uint32_t g_seed = 0;

// Oldest first, so the last line is the event nearest to the failure.
void printRecent(std::ostream& out) {
    out << "last events:\n";
    for (auto& e : g_recent) out << "  " << e << "\n";
}

// The list lags by one here: an event is added only after its step and check return. If the
// process dies inside event 37, the list ends with event 36 and only g_event points at 37.
void onDeath() {
    std::cerr << "monkey: the process is dying (seed " << g_seed << ", event " << g_event << ")\n";
    printRecent(std::cerr);
}

// Which screen a sound belongs to: its page stops it on hide.
std::string ownerOf(const std::string& file) {
    // Static, so the patterns are compiled once although check() comes here after every event.
    // regex_match needs the whole name to fit: "444.mp3" and "444text.mp3" belong to page3-1-1,
    // "x444.mp3" to nobody.
    static const std::vector<std::pair<std::regex, std::string>> owners = {
        {std::regex("zamknutykrug\\.mp3"), "page2-1"},      {std::regex("beyilibegi\\.mp3"), "page2-2-0"},
        {std::regex("tochka[0-9]+\\.mp3"), "page2-2"},      {std::regex("444(text)?\\.mp3"), "page3-1-1"},
        {std::regex("711(text)?\\.mp3"), "page3-1-2"},      {std::regex("delay7(text)?\\.mp3"), "page3-1-3"},
        {std::regex("trenirovkavovne\\.mp3"), "page3-2-1"}, {std::regex("audiotabletka\\.mp3"), "page4-1"},
    };
    for (auto& [re, id] : owners)
        if (std::regex_match(file, re)) return id;
    // No owner: check() lets such a sound play on any screen.
    return "";
}

// An object's opacity within its screen, leaving out the screen's own fade.
float alphaInScene(plat::Object* o, plat::Group* view) {
    // The product stops below `view`. An object at 0.5 in a group at 0.5 gives 0.25, even while
    // the screen itself is faded to 0.
    float a = o->alpha * o->fill.a;
    for (plat::Group* p = o->parent; p && p != view; p = p->parent) a *= p->alpha;
    return a;
}

// A hidden or removed object cuts off its whole subtree, while a fully transparent one is only
// left out itself and its children are still searched. The pointers are raw, so they are to be
// used before the next event can change the tree.
void collectTouchable(plat::Object* o, std::vector<plat::Object*>& out) {
    if (!o->isVisible || o->removed()) return;
    if ((o->onTouch || o->onTap) && o->effectiveAlpha() > 0 && o->name != "background") out.push_back(o);
    if (o->kind == plat::Kind::Group)
        for (auto& c : static_cast<plat::Group*>(o)->children) collectTouchable(c.get(), out);
}

// Used in turns: step() sends one event and describes it, then check() looks at the state it left.
// The generator lives here and the order of draws is part of a replay, so adding or moving a draw
// changes the events a given seed produces.
class Monkey {
public:
    Monkey(plat::Harness& h, uint32_t seed) : h_(h), rng_(seed) {}

    // Gives 0 to n - 1, so n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    float uni(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng_); }

    std::string step() {
        auto& r = h_.runtime();
        const float W = float(r.device().W), H = float(r.device().H);
        std::ostringstream d;
        // One roll from 0 to 999 selects the event by ranges: 550 to 649 is a drag, for example,
        // 10% of the rolls.
        int roll = pick(1000);
        if (r.system().alertOpen() && roll < 500) {
            int n = int(r.system().openAlert()["buttons"].size());
            // 0 cancels and 1 to n are the buttons, so an alert with two buttons gets 0, 1 or 2.
            int b = pick(n + 1);
            d << "alert " << (b == 0 ? std::string("cancel") : std::to_string(b));
            h_.answerAlert(b);
            return d.str();
        }
        if (roll < 450) {
            std::vector<plat::Object*> targets;
            if (r.system().alertOpen()) {
                collectTouchable(r.stage().alerts(), targets);
            } else {
                // More than one scene can exist at a time; only those whose view is visible offer
                // targets.
                for (auto& id : r.scenes().sceneIds())
                    if (auto* s = r.scenes().scene(id); s && s->view->isVisible)
                        collectTouchable(s->view, targets);
            }
            if (!targets.empty()) {
                plat::Object* t = targets[size_t(pick(int(targets.size())))];
                plat::RectF b = t->screenBounds();
                // The point falls in the middle 80% of the object and is then pulled at least one
                // unit inside the screen. An object at x = -100 with width 50 gives -95 to -55,
                // which becomes 1, so the tap may land on something else.
                float x = std::clamp(b.x + uni(0.1f, 0.9f) * b.w, 1.0f, W - 1);
                float y = std::clamp(b.y + uni(0.1f, 0.9f) * b.h, 1.0f, H - 1);
                // Described before the tap, because the tap's handler may remove the object.
                d << "tap " << int(x) << " " << int(y) << " (" << describe(t) << ")";
                h_.tap(x, y);
                return d.str();
            }
        }
        // Rolls under 450 that found no target end up here too, as a tap anywhere.
        if (roll < 550) {
            float x = uni(0, W), y = uni(0, H);
            d << "tap " << int(x) << " " << int(y);
            h_.tap(x, y);
        } else if (roll < 650) {
            float x0 = uni(0, W), y0 = uni(0, H), x1 = uni(0, W), y1 = uni(0, H);
            double ms = uni(40, 600);
            d << "drag " << int(x0) << " " << int(y0) << " -> " << int(x1) << " " << int(y1) << " in " << int(ms);
            h_.drag(x0, y0, x1, y1, ms);
        } else if (roll < 760) {
            d << "back";
            h_.back();
        } else if (roll < 775) {
            // Two to seven downs before a single up, like a key that repeats while held.
            int n = 2 + pick(6);
            d << "back held (" << n << " downs)";
            for (int i = 0; i < n; ++i) r.input().key("back", "down");
            r.input().key("back", "up");
        } else if (roll < 790) {
            d << "key volumeUp";
            h_.key("volumeUp");
        } else if (roll < 795) {
            float x = uni(0, W), y = uni(0, H), dy = uni(-0.5f, 0.5f) * H;
            d << "wheel " << int(x) << " " << int(y) << " " << int(dy);
            h_.wheel(x, y, dy);
        } else if (roll < 800) {
            static const char* const keys[] = {"pageup", "pagedown", "home", "end"};
            const char* k = keys[pick(4)];
            d << "key " << k;
            h_.key(k);
        } else if (roll < 830) {
            // Three to ten down and up pairs on one spot, with no wait between them, to catch
            // handlers that cannot bear a repeated tap.
            int n = 3 + pick(8);
            float x = uni(0, W), y = uni(0, H);
            d << "burst of " << n << " taps at " << int(x) << " " << int(y);
            for (int i = 0; i < n; ++i) {
                r.input().touchDown(x, y);
                r.input().touchUp(x, y);
            }
        } else if (roll < 985) {
            double ms = uni(16, 2500);
            d << "wait " << int(ms);
            h_.wait(ms);
        } else {
            double ms = uni(5000, 130000);
            d << "long wait " << int(ms);
            h_.wait(ms);
        }
        return d.str();
    }

    static std::string describe(plat::Object* o) {
        if (!o->name.empty()) return o->name;
        if (o->kind == plat::Kind::Text) return "text \"" + o->text().substr(0, 30) + "\"";
        if (o->kind == plat::Kind::Image) return "image " + o->file;
        return "object";
    }

    // Returns an empty string when every invariant holds.
    std::string check() {
        auto& r = h_.runtime();
        std::string cur = r.scenes().currentSceneId();
        const auto& ids = sceneIds();
        // An empty id, meaning no current scene, is allowed.
        if (!cur.empty() && std::find(ids.begin(), ids.end(), cur) == ids.end())
            return "current scene \"" + cur + "\" is not one of the app's";
        if (r.scenes().sceneIds().size() > 3) return "more than three scenes exist";
        std::string path = r.files().pathForFile(kCardFile);
        // A missing file is fine, but one that exists must be complete after every event. The read
        // is binary, so each byte counts: 29 digits and a newline make 30 and fail.
        if (std::filesystem::exists(path)) {
            std::ifstream f(path, std::ios::binary);
            std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            if (s.size() != 29 || s.find_first_not_of("0123456789") != std::string::npos)
                return "myfile5.txt holds \"" + s + "\", not 29 digits";
        }
        for (int ch : {2, 3}) {
            std::string file = r.audio().channelFile(ch);
            if (file.empty()) continue;
            // For example, tochka4.mp3 passes while page2-2 is current and fails once menu2-1 is.
            std::string owner = ownerOf(file);
            if (!owner.empty() && owner != cur)
                // NOLINTNEXTLINE(performance-inefficient-string-concatenation): built once, on failure
                return "channel " + std::to_string(ch) + " plays " + file + " on " + cur + " after " + owner +
                       " was left";
        }
        // rfind at position 0 is a prefix test: it takes in "menu" as well as "menu2-1".
        if (cur.rfind("menu", 0) == 0 && !r.system().idleTimer()) return "the idle timer is off on " + cur;
        if (cur == "page3-5") {
            auto* s = r.scenes().scene("page3-5");
            int visible = 0;
            std::string percent;
            // A std::function, because the lambda has to call itself for the children of groups.
            std::function<void(plat::Object*)> walk = [&](plat::Object* o) {
                // The size is tested first, since size() - 5 would wrap around on a shorter name.
                // Opacity is taken within the scene, so the screen's own fade does not make
                // alphaInScene count a picture as hidden.
                if (o->kind == plat::Kind::Image && o->file.size() > 5 &&
                    o->file.substr(o->file.size() - 5) == "%.png" && o->visibleInTree() &&
                    alphaInScene(o, s->view) > 0)
                    ++visible;
                static const std::regex kPercent("[0-9]+%");
                if (o->kind == plat::Kind::Text && std::regex_match(o->text(), kPercent)) percent = o->text();
                if (o->kind == plat::Kind::Group)
                    for (auto& c : static_cast<plat::Group*>(o)->children) walk(c.get());
            };
            walk(s->view);
            if (visible != 1) return "the game shows " + std::to_string(visible) + " level pictures";
            // stoi stops at the percent sign. "35%" passes, "37%" and "105%" fail, and a missing
            // text becomes -1 and fails as well.
            int v = percent.empty() ? -1 : std::stoi(percent);
            if (v < 0 || v > 100 || v % 5 != 0) return "the game shows \"" + percent + "\"";
        }
        return "";
    }

private:
    plat::Harness& h_;
    std::mt19937 rng_;
};

}  // namespace

// Returns 0 when every check passed and 1 at the first that did not. The run ends after `events`
// events or, when `minutes` is above 0, at the time limit if that comes first.
int runMonkey(const plat::Options& base, long events, const std::string& traceFile, double minutes) {
    plat::Options o = base;
    g_seed = o.seed ? *o.seed : 1;
    // Written back, so that a run without a seed uses 1 both in the app and in the reports.
    o.seed = g_seed;
    std::string ownDir;
    if (o.dataDir.empty()) {
        // mkdtemp writes the final name into this array, so it has to be a writable copy and not a
        // literal.
        char tmpl[] = "/tmp/rovnodukh-monkey-XXXXXX";
        if (char* d = mkdtemp(tmpl)) ownDir = o.dataDir = d;
    }
    // The symbol is weak: without a sanitizer its address is null and must not be called.
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(onDeath);
    int rc = 0;
    {
        // The harness lives only inside this block, so it is gone before the globals are reset and
        // the temporary folder is deleted.
        plat::Harness h(o);
        std::ofstream trace;
        if (!traceFile.empty()) trace.open(traceFile);
        if (trace)
            h.runtime().trace().setSink([&](const plat::json& ev) { trace << plat::traceLine(ev) << "\n"; });
        h.start(start);
        // Unsigned arithmetic wraps at 32 bits. Seed 1 gives 2654435762, so the monkey does not
        // start from the same number as the app.
        Monkey m(h, g_seed * 2654435761u + 1);
        std::set<std::string> visited;
        g_recent.clear();
        const auto began = std::chrono::steady_clock::now();
        const auto deadline = began + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                          std::chrono::duration<double, std::ratio<60>>(minutes));
        // Kept apart from g_event, which has already moved on when the loop ends: after 100 events
        // it is 101, and a time stop at 2048 means 2047 were sent.
        long sent = 0;
        for (g_event = 1; g_event <= events; ++g_event) {
            // The clock is looked at now and then: it costs more than an event.
            if (minutes > 0 && g_event % 1024 == 0 && std::chrono::steady_clock::now() >= deadline) break;
            sent = g_event;
            std::string what;
            std::string broken;
            // An exception counts as a broken invariant. If step() threw, `what` is still empty
            // and check() was skipped; if check() threw, `what` names the event.
            try {
                what = m.step();
                broken = m.check();
            } catch (const std::exception& e) {
                broken = std::string("exception: ") + e.what();
            }
            g_recent.push_back(what.empty() ? "(the event itself threw)" : what);
            // The event is added before `broken` is examined, so a failing one is the last of the
            // 20 printed.
            if (g_recent.size() > 20) g_recent.pop_front();
            visited.insert(h.runtime().scenes().currentSceneId());
            if (!broken.empty()) {
                std::cerr << "monkey: invariant broken at event " << g_event << " (seed " << g_seed
                          << "): " << broken << "\n";
                printRecent(std::cerr);
                rc = 1;
                break;
            }
        }
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        // The floor of a millisecond keeps a run too short to measure from dividing by zero.
        if (rc == 0)
            std::cout << "monkey: " << sent << " events in " << std::lround(secs) << " s ("
                      << std::lround(double(sent) / std::max(secs, 1e-3)) << " events/s), seed " << g_seed
                      << ", every invariant held, " << visited.size() << " screens visited\n";
    }
    resetGlobals();
    // Only a folder created here is deleted; one given by the caller stays, with its files.
    if (!ownDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(ownDir, ec);
    }
    return rc;
}

}  // namespace app
