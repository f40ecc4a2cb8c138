// What the app must survive and still behave: a disk that fails at every step, a documents
// directory it cannot make, no sound device, broken asset files, a held back key, taps faster
// than the animations, and the back key while a screen fades in.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "content/content.h"
#include "fixture.h"
#include "platform/mp3info.h"

using testing_app::App;
namespace fs = std::filesystem;

namespace {

const std::string kZeros(29, '0');

std::string fileText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return "<no file>";
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string saved(std::initializer_list<int> cards) {
    std::string s = kZeros;
    for (int k : cards) s[size_t(k - 1)] = '1';
    return s;
}

// Objects of the current screen with this name, in drawing order.
std::vector<plat::Object*> named(App& a, const std::string& name) {
    std::vector<plat::Object*> out;
    for (plat::Object* o : a.h->allObjects())
        if (o->name == name && a.h->sceneOf(o) == a.current() && o->visibleInTree()) out.push_back(o);
    return out;
}
plat::Object* first(App& a, const std::string& name) {
    auto v = named(a, name);
    return v.empty() ? nullptr : v[0];
}

std::pair<float, float> centre(plat::Object* o) {
    auto b = o->screenBounds();
    return {b.x + b.w / 2, b.y + b.h / 2};
}
void tapObject(App& a, plat::Object* o) {
    auto [x, y] = centre(o);
    a.h->tap(x, y);
}

std::vector<std::string> logs(App& a, size_t mark) {
    std::vector<std::string> out;
    for (auto& e : a.h->since(mark, "log")) out.push_back(e["text"]);
    return out;
}
std::vector<std::string> opened(App& a, size_t mark) {
    std::vector<std::string> out;
    for (auto& e : a.h->since(mark, "scene")) out.push_back(e["id"]);
    return out;
}
// Narrations and count tracks: channels 2 and 3.
std::vector<plat::json> narrationPlays(App& a, size_t mark) {
    std::vector<plat::json> out;
    for (auto& e : a.h->since(mark, "play"))
        if (e["ch"] == 2 || e["ch"] == 3) out.push_back(e);
    return out;
}

// The controls by which a menu opens its screens.
bool navigates(const std::string& name) {
    return name.rfind("tile:", 0) == 0 || name.rfind("bar:", 0) == 0 || name == "help" || name == "gameButton";
}
std::vector<std::string> navigationControls(App& a) {
    std::vector<std::string> out;
    for (plat::Object* o : a.h->allObjects())
        if (navigates(o->name) && a.h->sceneOf(o) == a.current() &&
            std::find(out.begin(), out.end(), o->name) == out.end())
            out.push_back(o->name);
    return out;
}

// Acts on a control as a person would: a tap, and "Продолжить" on the audio notice.
void useControl(App& a, const std::string& name) {
    plat::Object* c = first(a, name);
    ASSERT_NE(c, nullptr) << name << " on " << a.current();
    tapObject(a, c);
    if (a.r().alertOpen()) a.h->answerAlert(1);
}

}  // namespace

// ---- the back key while a screen fades in -------------------------------------------------------

TEST(CrossFade, BackKeyDuringEveryOpeningLeadsToTheParentAndSilencesThePage) {
    struct From {
        std::string screen;
        std::vector<std::string> controls;  // empty: every navigation control of the menu
        std::set<std::string> targets;      // empty: every screen whose parent it is
    };
    std::vector<From> froms;
    for (auto& id : app::sceneIds())
        if (id.rfind("menu", 0) == 0) froms.push_back({id, {}, {}});
    froms.push_back({"page2-2-0", {"navigationBarRight", "button:Точки"}, {"page2-2"}});
    froms.push_back({"page3-3", {"button:Мои карточки"}, {"page4-2"}});
    froms.push_back({"page4-2", {"button:Мои страхи"}, {"page3-3"}});

    for (auto& from : froms) {
        SCOPED_TRACE(from.screen);
        App a;
        a.open(from.screen);
        if (a.r().alertOpen()) a.h->answerAlert(0);
        std::vector<std::string> controls = from.controls.empty() ? navigationControls(a) : from.controls;
        std::set<std::string> want = from.targets;
        if (want.empty())
            for (auto& id : app::sceneIds())
                if (id != from.screen && id != "menu" && id != "page2-2" && app::backTarget(id) == from.screen)
                    want.insert(id);
        std::set<std::string> reached;
        for (auto& control : controls) {
            SCOPED_TRACE(control);
            a.open(from.screen);
            size_t mark = a.h->traceMark();
            useControl(a, control);
            auto o = a.h->since(mark, "scene");
            if (o.empty()) {
                // A link out of the app (the full edition's store page): it opens the browser.
                EXPECT_EQ(a.h->since(mark, "url").size(), 1u);
                continue;
            }
            ASSERT_EQ(o.size(), 1u);
            std::string target = o[0]["id"];
            reached.insert(target);
            a.h->wait(100);
            if (o[0]["effect"] == "crossFade") EXPECT_TRUE(a.r().fading()) << target;

            const std::string parent = app::backTarget(target);
            mark = a.h->traceMark();
            a.h->back();
            EXPECT_EQ(opened(a, mark), std::vector<std::string>{parent}) << target;
            a.h->wait(2000);  // past every start-up timer of the page and the fade
            EXPECT_EQ(a.current(), parent) << target;
            EXPECT_TRUE(a.r().idleTimer()) << target;
            EXPECT_TRUE(narrationPlays(a, mark).empty()) << target;
            EXPECT_EQ(a.r().channelFile(2), "") << target;
            EXPECT_EQ(a.r().channelFile(3), "") << target;
            EXPECT_LE(a.r().sceneIds().size(), 2u) << target;
            EXPECT_FALSE(a.r().alertOpen()) << target;
            EXPECT_FLOAT_EQ(a.r().scene(parent)->view->alpha, 1) << target;
            if (auto* s = a.r().scene(target)) EXPECT_FALSE(s->view->isVisible) << target;

            // Nothing was left half-open: the parent's own control works again at once.
            if (parent == from.screen) {
                mark = a.h->traceMark();
                useControl(a, control);
                EXPECT_EQ(opened(a, mark), std::vector<std::string>{target});
                a.h->wait(400);
            }
        }
        EXPECT_EQ(reached, want);
    }
}

TEST(CrossFade, APressTakenBeforeLeavingDoesNotActAfterwards) {
    // The finger is on "Мои карточки" when the back key leaves the browser; lifting it over the
    // button, on a screen already left, must not open "Мои карточки" from there.
    App a;
    a.open("page3-3");
    ASSERT_TRUE(a.h->tapText("Да"));
    a.h->wait(800);
    tapObject(a, first(a, "answerCard"));
    a.h->wait(600);
    auto [x, y] = centre(first(a, "button:Мои карточки"));
    size_t mark = a.h->traceMark();
    a.h->down(x, y);
    a.h->wait(50);
    a.h->back();
    a.h->wait(100);
    a.h->up(x, y);
    a.h->wait(400);
    EXPECT_EQ(opened(a, mark), std::vector<std::string>{"menu3-1"});
    EXPECT_EQ(a.current(), "menu3-1");
    EXPECT_EQ(a.h->since(mark, "write").size(), 1u);
    EXPECT_EQ(fileText(a.cardFile()), saved({1}));
}
