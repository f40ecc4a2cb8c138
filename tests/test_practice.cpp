// «Моя практика» and the exposure exercises, driven through the whole app as a person would:
// taps, the back key, alerts and the virtual clock.
#include <algorithm>
#include <cmath>

#include "fixture.h"
#include "platform/widgets.h"

using testing_app::App;
using testing_app::fileText;
using testing_app::writeFile;

namespace {

// The visible object of the current screen with this name (the last one drawn), or null.
plat::Object* find(App& a, const std::string& name) {
    plat::Object* found = nullptr;
    for (plat::Object* o : a.h->allObjects())
        if (o->name == name && a.h->sceneOf(o) == a.current() && o->visibleInTree()) found = o;
    return found;
}

// Brings the object into view by dragging its page, as a finger would, then taps it.
void press(App& a, const std::string& name) {
    plat::Object* o = find(a, name);
    ASSERT_NE(o, nullptr) << name << " on " << a.current();
    if (plat::ScrollView* sv = plat::enclosingScrollView(o)) {
        const auto& so = sv->options();
        const float top = std::max(so.top, app::barBottom()), bottom = std::min(so.top + so.height, a.H());
        for (int i = 0; i < 30; ++i) {
            const plat::RectF b = o->screenBounds();
            const float cy = b.y + b.h / 2;
            if (cy > top + 0.1f * (bottom - top) && cy < bottom - 0.1f * (bottom - top)) break;
            const float x = 0.97f * a.W(), from = (top + bottom) / 2;
            const float step = std::min(0.3f * (bottom - top), std::abs(cy - from));
            a.h->drag(x, from, x, cy > from ? from - step : from + step, 600);
            a.h->wait(2500);
            o = find(a, name);
            ASSERT_NE(o, nullptr) << name;
        }
    }
    const plat::RectF b = o->screenBounds();
    a.h->tap(b.x + b.w / 2, b.y + b.h / 2);
    a.h->wait(50);
}

void settle(App& a) { a.h->wait(450); }

}  // namespace

// The bar to the hub lies in the band under the tiles, across the whole width, and leaves the
// tiles where they were; the hub is reached from the menu and from the diary page, lists the
// diary, and leads back to section 03.
TEST(PracticeHub, ReachedFromTheMenuAndTheDiaryPageAndLeadsBack) {
    for (const char* device : {"720x1280", "1080x2340"}) {
        SCOPED_TRACE(device);
        App a(device);
        a.open("menu3-1");
        plat::Object* bar = find(a, "bar:Моя практика");
        ASSERT_NE(bar, nullptr);
        const plat::RectF b = bar->screenBounds();
        EXPECT_NEAR(b.x, 0, 0.5);
        EXPECT_NEAR(b.w, a.W(), 0.5);
        EXPECT_NEAR(b.y + b.h, a.H(), 0.5);
        for (const char* tile : {"tile:Совладающие \nкарточки", "tile:Дневник \nПА"}) {
            const plat::RectF t = find(a, tile)->screenBounds();
            EXPECT_NEAR(t.h, a.H() / 3.3f, 0.5) << tile;
            EXPECT_NEAR(t.y + t.h / 2, 0.8f * a.H(), 0.5) << tile;
            EXPECT_LE(t.y + t.h, b.y) << tile;
        }
        press(a, "bar:Моя практика");
        settle(a);
        EXPECT_EQ(a.current(), "page3-6");
        EXPECT_NE(find(a, "card:Мой дневник"), nullptr);
        press(a, "card:Мой дневник");
        settle(a);
        EXPECT_EQ(a.current(), "page3-4-1");

        a.open("page3-4");
        press(a, "button:Моя практика");
        settle(a);
        EXPECT_EQ(a.current(), "page3-6");
        a.h->back();
        settle(a);
        EXPECT_EQ(a.current(), "menu3-1");
    }
}
