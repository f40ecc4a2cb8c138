// The keyboard's way through a screen: Tab and Shift+Tab in reading order, the arrows between
// neighbours, Enter and Space as a tap, Esc as the back key, and the ring that shows the focus
// only once a key has moved it.
#include "fixture.h"
#include "platform/access.h"
#include "platform/contrast.h"
#include "platform/input.h"
#include "platform/stage.h"

using testing_app::App;

namespace {

std::string focused(App& a) {
    const plat::AccessNode* n = a.r().keyboard().current(a.r());
    return n ? n->name : "";
}

plat::Object* ring(App& a) {
    for (auto& c : a.r().stage().overlay()->children)
        if (c->name == "focusRing") return c.get();
    return nullptr;
}

bool ringShows(App& a) {
    plat::Object* o = ring(a);
    return o && o->isVisible;
}

}  // namespace

// Tab walks the buttons in reading order and wraps; Shift+Tab walks back; the ring shows only
// after the first key, keeps clear of the object it marks, is 2 px of a 360 px phone and stands
// out against the screen; a touch puts it away.
TEST(Keyboard, TabWalksTheButtonsInReadingOrderAndTheRingShowsOnlyAfterAKey) {
    App a;
    EXPECT_FALSE(ringShows(a));
    std::vector<std::string> order;
    for (auto& n : plat::actionNodes(a.r())) order.push_back(n.name);
    ASSERT_EQ(order.size(), 6u);
    for (size_t i = 0; i < order.size(); ++i) {
        a.h->key("tab");
        EXPECT_EQ(focused(a), order[i]);
    }
    a.h->key("tab");
    EXPECT_EQ(focused(a), order[0]) << "wraps round";
    a.h->key("backtab");
    EXPECT_EQ(focused(a), order.back());
    ASSERT_TRUE(ringShows(a));
    plat::Object* o = ring(a);
    const plat::AccessNode* n = a.r().keyboard().current(a.r());
    plat::RectF b = n->box;
    EXPECT_LT(o->x - o->width / 2, b.x);
    EXPECT_GT(o->x + o->width / 2, b.x + b.w);
    EXPECT_FLOAT_EQ(o->strokeWidth, 2 * a.W() / 360);
    EXPECT_GE(plat::contrastRatio(o->stroke, app::colors::base), 3.0f);
    a.h->tap(a.W() / 2, a.H() / 2 + 5);
    EXPECT_FALSE(ringShows(a));
    EXPECT_EQ(focused(a), "");
}

// Enter and Space act as a tap; Esc is still the back key; the arrows move between the paired
// answers and along a list; a screen that opens starts with no ring until a key moves it.
TEST(Keyboard, EnterSpaceArrowsAndEsc) {
    App a;
    a.h->key("tab");
    a.h->key("tab");  // the first tile, after the help and share buttons
    a.h->key("tab");
    ASSERT_EQ(focused(a), "01. Паническая атака");
    a.h->key("return");
    a.h->wait(600);
    EXPECT_EQ(a.current(), "menu1-1");
    EXPECT_FALSE(ringShows(a)) << "a new screen: no ring until a key moves it";
    a.h->key("back");
    a.h->wait(600);
    EXPECT_EQ(a.current(), "menu");

    a.open("page3-5");
    a.h->wait(1000);
    a.h->key("tab");
    a.h->key("tab");
    EXPECT_EQ(focused(a), "Да");
    a.h->key("right");
    EXPECT_EQ(focused(a), "Нет");
    a.h->key("right");
    EXPECT_EQ(focused(a), "Нет") << "nothing further that way";
    a.h->key("left");
    EXPECT_EQ(focused(a), "Да");
    a.h->key("up");
    EXPECT_EQ(focused(a), "Назад");
    a.h->key("down");
    EXPECT_EQ(focused(a), "Да");
    size_t mark = a.h->traceMark();
    a.h->key("space");
    a.h->wait(300);
    EXPECT_FALSE(a.h->since(mark).empty());
    bool answered = false;
    for (auto& e : a.h->since(mark))
        if (e.dump().find("play") != std::string::npos) answered = true;
    EXPECT_TRUE(answered) << "the answer's click sounded";
    EXPECT_TRUE(ringShows(a)) << "a key's own tap keeps the ring";

    // A list: down goes to the next chip below, into the part scrolled out of view.
    a.open("page3-4-2");
    auto* sv = a.r().input().mainScrollView();
    ASSERT_NE(sv, nullptr);
    for (int i = 0; i < 30; ++i) a.h->key("down");
    EXPECT_GT(sv->scrollY(), 0.0f) << "the focus scrolled its list";
    plat::Point p;
    const plat::AccessNode* n = a.r().keyboard().current(a.r());
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(plat::shownCentre(a.r(), n->object, &p)) << "the focused one is in view";
}

// While a text is typed, every key is the typing's: Tab does not move the focus, Enter ends it.
TEST(Keyboard, TypingKeepsItsKeys) {
    App a;
    bool ended = false;
    a.r().input().startTextInput([&](const plat::TextEdit& e) { ended = ended || e.done; });
    a.h->key("tab");
    EXPECT_EQ(focused(a), "");
    EXPECT_FALSE(ringShows(a));
    a.h->key("return");
    EXPECT_TRUE(ended);
}
