// The reading pages: the three articles, specialist help, About and the diary, driven through
// the whole app the way a reader would scroll and tap them.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "content/content.h"
#include "fixture.h"
#include "pages/article.h"
#include "platform/backend.h"

using testing_app::App;

namespace {

// Sizes come from the running device, so positions written as fractions of Wd and Hd land on the
// same relative spot whichever screen the App was made with.
float Wd(App& a) { return float(a.r().device().W); }
float Hd(App& a) { return float(a.r().device().H); }

// The object of the current screen with this name.
plat::Object* named(App& a, const std::string& name) {
    // Names repeat between screens ("marker" is on the articles and on About), so a match also has
    // to belong to the current scene. The first match in allObjects order wins.
    for (auto* o : a.h->allObjects())
        if (o->name == name && a.h->sceneOf(o) == a.current()) return o;
    // Null means the current screen has no such object; callers assert on the result before
    // relying on it.
    return nullptr;
}

plat::ScrollView* scroller(App& a, const std::string& name) {
    // The cast turns both a missing object and one that is not a ScrollView into null, so one
    // assertion in the caller covers both.
    return dynamic_cast<plat::ScrollView*>(named(a, name));
}

// Flings the content in one direction, several times, and lets momentum and bounce settle.
void fling(App& a, float dx, float dy, int times = 6) {
    // The stroke is centred on (cx, cy), half of it on either side. With dy = -0.6 H the finger
    // goes from 0.85 H up to 0.25 H, which keeps it on the screen; a negative dy moves the finger
    // up and so raises scrollY.
    const float cx = Wd(a) / 2, cy = 0.55f * Hd(a);
    for (int i = 0; i < times; ++i) {
        a.h->drag(cx - dx / 2, cy - dy / 2, cx + dx / 2, cy + dy / 2, 250);
        // The wait lets the content come to rest before the next stroke. Strokes made after the
        // end is reached just settle back there, so a generous count is harmless.
        a.h->wait(2500);
    }
}

// Drags and rests before lifting, so the content stays where the finger left it.
void slowDrag(App& a, float x0, float y0, float x1, float y1) {
    a.h->down(x0, y0);
    // Counting from 1 to 10 makes the last move land exactly on (x1, y1), in steps of a tenth of
    // the way.
    for (int i = 1; i <= 10; ++i) {
        a.h->move(x0 + (x1 - x0) * float(i) / 10, y0 + (y1 - y0) * float(i) / 10);
        a.h->wait(20);
    }
    // This pause with the finger still down is what separates the drag from a fling: the release
    // then carries no speed that would add momentum to the distance.
    a.h->wait(200);
    a.h->up(x1, y1);
    a.h->wait(1500);
}

void tapCentre(App& a, plat::Object* o) {
    // Uses screen bounds because an object's own x and y are relative to its parent, which may be
    // scrolled. The object must exist and its centre must be on the screen for the tap to reach
    // it.
    plat::RectF b = o->screenBounds();
    a.h->tap(b.x + b.w / 2, b.y + b.h / 2);
}

size_t leadingBreaks(const std::string& s) {
    // "\n\nabc" gives 2; text with no break at the front, and empty text, give 0. The size test
    // comes first so that a string made up of breaks alone stops at its end.
    size_t n = 0;
    while (n < s.size() && s[n] == '\n') ++n;
    return n;
}

}  // namespace

// ---- articles ----------------------------------------------------------------------------------

TEST(Article, LayoutHeadingBesideSquareAndBodyBelowIt) {
    struct Case {
        const char* id;
        const char* heading;
        // How many empty lines the text begins with. They push its first visible line down past
        // the heading, since body and heading start at the same height.
        size_t breaks;
    } cases[] = {{"page1-1", "Паническая атака", 3}, {"page1-2", "Симптомы", 2}, {"page1-3", "Типичные страхи", 3}};
    for (const char* dev : {"720x1280", "1080x2340"}) {
        App a(dev);
        const float w = Wd(a);
        for (auto& c : cases) {
            SCOPED_TRACE(std::string(dev) + " " + c.id);
            a.open(c.id);
            auto* sv = scroller(a, "articleScroller");
            auto* marker = named(a, "marker");
            auto* heading = named(a, "heading");
            auto* body = named(a, "body");
            // A failed ASSERT leaves the whole test, so the remaining cases and devices are not
            // run, and the lines below can use the pointers.
            ASSERT_TRUE(sv && marker && heading && body);
            EXPECT_EQ(heading->text(), c.heading);
            EXPECT_EQ(body->text(), content::text(c.id));
            // Just below the bar, full width, ending at the screen's bottom edge (not past it,
            // or the end of the text could not be scrolled into view).
            EXPECT_NEAR(sv->y, app::barBottom(), 0.01);
            EXPECT_FLOAT_EQ(sv->options().width, w);
            EXPECT_NEAR(sv->y + sv->options().height, Hd(a), 0.01);
            EXPECT_TRUE(sv->options().backgroundColor.has_value());
            // Square, heading and body all start 40 below the content's top.
            EXPECT_FLOAT_EQ(marker->width, w / 9);
            EXPECT_FLOAT_EQ(marker->height, w / 9);
            // Both bounds are on the screen, so the difference is the distance from the viewport's
            // top; it equals the place in the content because the page has just been opened and is
            // not scrolled.
            EXPECT_NEAR(marker->screenBounds().y - sv->screenBounds().y, 40, 0.01);
            EXPECT_NEAR(heading->screenBounds().y - sv->screenBounds().y, 40, 0.01);
            EXPECT_NEAR(body->screenBounds().y - sv->screenBounds().y, 40, 0.01);
            // The square is left of the heading, and the body's text begins below the heading.
            EXPECT_LE(marker->screenBounds().x + marker->width, heading->screenBounds().x);
            // Checked before it enters the sum below, so a changed text is reported here and not
            // as a misplaced line.
            ASSERT_EQ(leadingBreaks(body->text()), c.breaks);
            float firstLine = body->y + float(c.breaks) * body->layout().lineHeight;
            EXPECT_GE(firstLine, heading->y + heading->height);
        }
    }
}

TEST(Article, BodyScrollsVerticallyOnlyAndStops200PastItsEnd) {
    // The viewport is a screen's height from below the bar, so a body shorter than that less
    // the 200 units of room (the fears on a 720 x 1280 phone) does not scroll at all.
    struct Case {
        const char* id;
        bool scrolls;
    } cases[] = {{"page1-1", true}, {"page1-2", true}, {"page1-3", false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.id);
        App a;
        a.open(c.id);
        auto* sv = scroller(a, "articleScroller");
        auto* body = named(a, "body");
        ASSERT_TRUE(sv && body);
        // Content coordinates: end is the bottom of the text measured from the content's top, view
        // the height of the window it is seen through.
        const float end = body->y + body->height, view = sv->options().height;
        // The table's flag is compared with the measured text first. If an article grows or
        // shrinks across the limit, the test stops here and not on a scroll offset further down.
        ASSERT_EQ(end + 200 > view, c.scrolls);

        // Sideways the content does not follow the finger, not even while it is down.
        a.h->down(0.9f * Wd(a), 0.5f * Hd(a));
        a.h->move(0.5f * Wd(a), 0.5f * Hd(a));
        a.h->move(0.1f * Wd(a), 0.5f * Hd(a));
        // Read before the finger lifts, because content that had been pulled aside could bounce
        // back after release and look right by then.
        EXPECT_FLOAT_EQ(sv->scrollX(), 0);
        a.h->up(0.1f * Wd(a), 0.5f * Hd(a));
        a.h->wait(2000);
        EXPECT_FLOAT_EQ(sv->scrollX(), 0);
        EXPECT_FLOAT_EQ(sv->scrollY(), 0);

        fling(a, 0, -0.6f * Hd(a), 8);
        // The largest offset is the content's length less the viewport. With end at 1500 and view
        // at 1200 it is 1500 + 200 - 1200 = 500; when the sum is negative the content stays at 0.
        EXPECT_NEAR(sv->scrollY(), std::max(0.0f, end + 200 - view), 0.6);
        EXPECT_FLOAT_EQ(sv->scrollX(), 0);
        // The short article has no room to move, so the drag below would have nothing to show.
        if (!c.scrolls) continue;

        // A diagonal drag moves the content only up and down.
        slowDrag(a, 0.8f * Wd(a), 0.4f * Hd(a), 0.2f * Wd(a), 0.45f * Hd(a));
        // The finger went from 0.4 H down to 0.45 H, so the offset drops by 0.05 H from the end,
        // 64 units on a screen 1280 high. The 0.6 W it travelled sideways leaves no trace.
        float y = sv->scrollY();
        EXPECT_NEAR(y, end + 200 - view - 0.05f * Hd(a), 0.6);
        EXPECT_FLOAT_EQ(sv->scrollX(), 0);
        // The wide sideways stroke must not act as a page change either.
        EXPECT_EQ(a.current(), c.id);
    }
}

TEST(Article, ReopeningShowsItScrolledToTheTop) {
    App a;
    a.open("page1-2");
    fling(a, 0, -0.6f * Hd(a), 3);
    // Makes sure the page really was scrolled, otherwise finding 0 after the return would prove
    // nothing.
    ASSERT_GT(scroller(a, "articleScroller")->scrollY(), 100);
    a.open("menu");
    a.open("page1-2");
    // The scroller is looked up again by name, since a pointer kept from the first visit need not
    // belong to the page now shown.
    EXPECT_FLOAT_EQ(scroller(a, "articleScroller")->scrollY(), 0);
}

// ---- bars and back buttons ---------------------------------------------------------------------

TEST(ReadingPages, BarTitleColourAndBackButtonParent) {
    struct Case {
        const char* id;
        const char* title;
        plat::Color color;
        const char* parent;
        // Length of the transition back to the parent. It is compared with the trace and also sets
        // how long the test waits before opening the next page.
        double ms;
    } cases[] = {
        {"page1-1", "Определение ПА", app::colors::section1, "menu1-1", 250},
        {"page1-2", "Критерии ПА", app::colors::section1, "menu1-1", 250},
        {"page1-3", "Типичные страхи", app::colors::section1, "menu1-1", 250},
        {"page2-3", "Помощь специалиста", app::colors::section2, "menu2-1", 250},
        {"page5-1", "О проекте", app::colors::about, "menu", 250},
        {"page3-4", "Дневник регистрации ПА", app::colors::section3, "menu3-1", 350},
    };
    App a;
    for (auto& c : cases) {
        SCOPED_TRACE(c.id);
        a.open(c.id);
        auto* title = named(a, "navigationBarTitle");
        auto* rect = named(a, "navigationBarRect");
        ASSERT_TRUE(title && rect);
        EXPECT_EQ(title->text(), c.title);
        EXPECT_FLOAT_EQ(rect->fill.r, c.color.r);
        EXPECT_FLOAT_EQ(rect->fill.g, c.color.g);
        EXPECT_FLOAT_EQ(rect->fill.b, c.color.b);
        // The bar is drawn over the page's scroller.
        auto* view = a.r().scenes().scene(c.id)->view;
        // Children later in the list are drawn over earlier ones, so the bar needs the higher
        // index. Starting at -1 means a bar that is not found fails the comparison, as -1 is never
        // greater than scrollAt.
        int barAt = -1, scrollAt = -1;
        for (size_t k = 0; k < view->children.size(); ++k) {
            if (view->children[k]->name == "navigationBar") barAt = int(k);
            if (dynamic_cast<plat::ScrollView*>(view->children[k].get())) scrollAt = int(k);
        }
        EXPECT_GT(barAt, scrollAt);

        // Events are read from this mark on, so the scene change made by opening the page is not
        // counted with the one the button makes.
        size_t mark = a.h->traceMark();
        tapCentre(a, named(a, "navigationBarLeft"));
        auto scenes = a.h->since(mark, "scene");
        ASSERT_EQ(scenes.size(), 1u);
        EXPECT_EQ(scenes[0]["id"], c.parent);
        EXPECT_EQ(scenes[0]["ms"], c.ms);
        // Lets the transition finish, with 50 to spare, before the next page is opened in the same
        // App.
        a.h->wait(c.ms + 50);
    }
}

// ---- emergency numbers -------------------------------------------------------------------------

TEST(Emergency, BothNumbersAreOnTheFirstScreenOfTheHelpPageAtEveryShape) {
    for (const char* device : {"720x1280", "1080x2340", "750x1334", "1125x2436", "480x800"}) {
        SCOPED_TRACE(device);
        App a(device);
        a.open("page2-3");
        for (const char* n : {"call:112", "call:103", "link:Как найти специалиста", "link:О проекте и авторах"}) {
            // Non-null is asserted for all four names here, which is what lets the lines after the
            // loop dereference them directly.
            plat::Object* b = named(a, n);
            ASSERT_NE(b, nullptr) << n;
            plat::RectF r = b->screenBounds();
            // The page has not been scrolled, so the screen bounds tell whether the whole button
            // is visible at once: its bottom within the screen and its top below the bar, with
            // half a unit for rounding.
            EXPECT_LE(r.y + r.h, Hd(a) + 0.5f) << n;
            EXPECT_GE(r.y, float(app::barBottom()) - 0.5f) << n;
        }
        // Below the two links, in their order, and the sentence that says when right above them.
        EXPECT_GT(named(a, "call:112")->y, named(a, "link:О проекте и авторах")->y);
        EXPECT_GT(named(a, "call:103")->y, named(a, "call:112")->y);
        // buttonLabel wants a Group while named returns a plain Object, hence the cast.
        EXPECT_EQ(plat::buttonLabel(static_cast<plat::Group*>(named(a, "call:112")))->text(), "Позвонить 112");
        EXPECT_EQ(plat::buttonLabel(static_cast<plat::Group*>(named(a, "call:103")))->text(),
                  "Скорая помощь 103");
        const std::string crisis = named(a, "crisis")->text();
        EXPECT_NE(crisis.find("самоубийств"), std::string::npos);
        EXPECT_NE(crisis.find("инсульт"), std::string::npos);
        EXPECT_NE(crisis.find("\u00a0112 или\u00a0103"), std::string::npos) << "the numbers never split off";
    }
}

TEST(Emergency, APhoneDialsTheNumberAndADesktopShowsItLarge) {
    struct Case {
        const char* platform;
        // Whether the platform can place the call itself. Where it cannot, the number is expected
        // in an alert as well.
        bool dialer;
    } cases[] = {{"android", true}, {"ios", true}, {"linux", false}};
    for (const Case& c : cases) {
        for (const char* number : {"112", "103"}) {
            SCOPED_TRACE(std::string(c.platform) + " " + number);
            // A copy of the profile with just the platform changed, so the page has the same shape
            // in all the cases and differences come from the platform alone.
            plat::Device d = *plat::deviceProfile("720x1280");
            d.platform = c.platform;
            App a(d, 1);
            a.open("page2-3");
            const size_t mark = a.h->traceMark();
            tapCentre(a, named(a, std::string("call:") + number));
            auto urls = a.h->since(mark, "url");
            ASSERT_EQ(urls.size(), 1u);
            // The tel: address is requested on the desktop too; the alert comes in addition to it,
            // not in its place.
            EXPECT_EQ(urls[0]["url"], std::string("tel:") + number);
            EXPECT_EQ(a.h->since(mark, "play").size(), 1u);
            auto alerts = a.h->since(mark, "alert");
            if (c.dialer) {
                EXPECT_TRUE(alerts.empty());
                continue;
            }
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0]["title"], number);
            EXPECT_EQ(alerts[0]["large"], true);
            EXPECT_EQ(alerts[0]["buttons"], (plat::json{"Понятно"}));
            // Closing the alert must leave the reader on the help page.
            a.h->answerAlert(1);
            EXPECT_EQ(a.current(), "page2-3");
        }
    }
}

// ---- link buttons ------------------------------------------------------------------------------

TEST(LinkButtons, OpenTheirAddressOnReleaseOnlyWithOneClickAndThePageStays) {
    struct Case {
        const char* page;
        std::string button;
        const char* url;
    } cases[] = {
        {"page2-3", std::string("link:Как найти специалиста"), "help.html"},
        {"page2-3", std::string("link:О проекте и авторах"), "about.html"},
        {"page5-1", std::string("button:Кто поддержал проект"), "about.html#podderzhka"},
        {"page5-1", "button:Политика конфиденциальности", "privacy.html"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.button);
        App a;
        a.open(c.page);
        auto* b = dynamic_cast<plat::Group*>(named(a, c.button));
        // The Group type is needed for buttonLabel; a missing button and an object of another type
        // both give null here.
        ASSERT_NE(b, nullptr);
        plat::Object* label = plat::buttonLabel(b);
        ASSERT_NE(label, nullptr);
        plat::RectF r = b->screenBounds();
        const float x = r.x + r.w / 2, y = r.y + r.h / 2;
        // Nothing is scrolled in this test, so the button's centre has to be on the first screen
        // for the touches to hit it.
        ASSERT_LT(y, Hd(a));

        // Pressing alone opens nothing; the label dims while the finger is on it.
        size_t mark = a.h->traceMark();
        a.h->down(x, y);
        EXPECT_FLOAT_EQ(label->fill.a, 0.5f);
        // The press has already been handled at this point, so an address or a click in the trace
        // would mean that the button acts on touch and not on release.
        EXPECT_TRUE(a.h->since(mark, "url").empty());
        EXPECT_TRUE(a.h->since(mark, "play").empty());
        a.h->up(x, y);
        EXPECT_FLOAT_EQ(label->fill.a, 1.0f);
        auto urls = a.h->since(mark, "url");
        // The mark was taken before the press, so this counts press and release together: one
        // address in all.
        ASSERT_EQ(urls.size(), 1u);
        EXPECT_EQ(urls[0]["url"], testing_app::sitePage(c.url));
        auto plays = a.h->since(mark, "play");
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_EQ(plays[0]["ch"], 4);
        EXPECT_EQ(plays[0]["file"], "click01.mp3");

        // Coming back from the browser finds the page as it was.
        a.h->wait(1000);
        EXPECT_EQ(a.current(), c.page);
        EXPECT_TRUE(a.h->since(mark, "scene").empty());
        // The button object from before the press is still in place, so the page was not rebuilt
        // meanwhile.
        EXPECT_FALSE(b->removed());

        // A finger that slides off before lifting opens nothing.
        mark = a.h->traceMark();
        a.h->down(x, y);
        // From the centre, one button height up is already half a height above the button's top
        // edge. For a button 100 high the finger ends 50 and then 150 above it.
        a.h->move(x, y - r.h);
        a.h->move(x, y - 2 * r.h);
        a.h->up(x, y - 2 * r.h);
        // A long wait, so that an opening which comes late would be caught as well.
        a.h->wait(3000);
        EXPECT_TRUE(a.h->since(mark, "url").empty());
        EXPECT_TRUE(a.h->since(mark, "play").empty());
        // Sliding off must also undo the dimming, or the button would look pressed for good.
        EXPECT_FLOAT_EQ(label->fill.a, 1.0f);
    }
}

// ---- About -------------------------------------------------------------------------------------

TEST(About, FiveBlocksEachBelowTheLastWithTheTitleClearOfTheSquare) {
    for (const char* dev : {"720x1280", "1080x2340"}) {
        SCOPED_TRACE(dev);
        App a(dev);
        a.open("page5-1");
        auto* sv = scroller(a, "aboutScroller");
        auto* marker = named(a, "marker");
        ASSERT_TRUE(sv && marker);
        // Direct children of the content in layout order. Button labels sit inside their groups
        // and so are not picked up.
        std::vector<plat::Object*> blocks;
        for (auto& c : sv->content()->children)
            if (c->kind == plat::Kind::Text) blocks.push_back(c.get());
        // The fixed indexes below depend on this count.
        ASSERT_EQ(blocks.size(), 5u);
        EXPECT_EQ(blocks[0]->text(), "");
        EXPECT_EQ(blocks[1]->text(), "       О проекте");
        EXPECT_EQ(blocks[2]->text(), "");
        EXPECT_NEAR(blocks[0]->y, -10, 0.01);
        for (size_t k = 0; k < blocks.size(); ++k) {
            EXPECT_NEAR(blocks[k]->x, 0.07f * Wd(a), 0.01) << k;
            // Colour parts are not negative, so a sum of 0 means all three are 0, which is black.
            EXPECT_FLOAT_EQ(blocks[k]->fill.r + blocks[k]->fill.g + blocks[k]->fill.b, 0) << k;
            if (k > 0) {
                // Each block starts 1.01 heights of the one above it further down. A block at y =
                // 50 that is 100 high puts the next at 151.
                EXPECT_NEAR(blocks[k]->y, blocks[k - 1]->y + 1.01f * blocks[k - 1]->height, 0.01) << k;
            }
        }
        // The long paragraphs are one block each, however many lines they wrap to.
        EXPECT_GT(blocks[3]->layout().lines.size(), 3u);
        EXPECT_GT(blocks[4]->layout().lines.size(), 3u);
        // The title's first letter stands right of the square, beside it.
        EXPECT_FLOAT_EQ(marker->width, Wd(a) / 7);
        EXPECT_NEAR(marker->y, 40, 0.01);
        // Measures the title's leading spaces as the difference between "О" with and without them.
        // Added to the block's x, this gives where the visible letter begins.
        float spaces = a.r().fonts().measure("segoeuil.ttf", app::sizeNormal4, "       О") -
                       a.r().fonts().measure("segoeuil.ttf", app::sizeNormal4, "О");
        EXPECT_GT(blocks[1]->x + spaces, marker->x + marker->width);
        // Together with the next line this says that the title and the square overlap vertically:
        // the title starts above the square's bottom and ends below its top.
        EXPECT_LT(blocks[1]->y, marker->y + marker->height);
        EXPECT_GT(blocks[1]->y + blocks[1]->height, marker->y);
    }
}

TEST(About, ButtonsFollowTheEndOfTheTextWhateverItsLength) {
    App a;
    a.open("page5-1");
    const std::string about(content::text("about"));
    // The About text ends with a break, so each help text added with its own break makes one more
    // block: 5 + 2 = 7.
    const std::string longer = about + std::string(content::text("page2-3")) + "\n" +
                               std::string(content::text("page2-3")) + "\n";
    struct Case {
        std::string text;
        // A break closes a block, and text after the last break makes one more. "\n\n" therefore
        // gives two empty blocks, and a text with no break gives one.
        size_t blocks;
    } cases[] = {{about, 5}, {longer, 7}, {"без переноса в конце", 1}, {"\n\n", 2}};
    const float hs = a.r().device().Hs;
    // Lower than any real position, so the first comparison passes.
    float previousEnd = -1e9f;
    for (auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        // Each case lays its text out in a fresh scroll view placed in the open page and removed
        // at the end of the loop, so cases do not see each other's objects.
        plat::ScrollViewOptions so;
        so.width = Wd(a);
        so.height = Hd(a);
        auto* sv = plat::newScrollView(a.r().scenes().scene("page5-1")->view, so);
        app::AboutColumn col = app::layoutAboutColumn(sv, c.text);
        ASSERT_EQ(col.blocks.size(), c.blocks);
        auto* last = col.blocks.back();
        // The end of the text includes the same 1 percent gap that separates the blocks.
        EXPECT_NEAR(col.textEnd, last->y + 1.01f * last->height, 0.01);
        ASSERT_TRUE(col.foundation && col.privacy);
        EXPECT_NEAR(col.foundation->y, col.textEnd + 0.1f * hs, 0.01);
        // A button's y is its centre. At 0.1 hs high and centred 0.21 hs below the text, this one
        // covers 0.16 to 0.26 hs; the one above is centred at 0.1 hs.
        EXPECT_NEAR(col.privacy->y, col.textEnd + 0.21f * hs, 0.01);
        EXPECT_FLOAT_EQ(col.foundation->screenBounds().w, Wd(a));
        EXPECT_NEAR(col.privacy->screenBounds().h, 0.1f * hs, 0.01);
        // Growth is compared between the two long texts alone; the shorter ones after them
        // naturally end higher up.
        if (c.blocks >= 5) {
            EXPECT_GT(col.textEnd, previousEnd);
            previousEnd = col.textEnd;
        }
        plat::removeObject(sv);
    }
    // The page itself uses the real text.
    auto* privacy = named(a, "button:Политика конфиденциальности");
    auto* foundation = named(a, "button:Кто поддержал проект");
    ASSERT_TRUE(privacy && foundation);
    // The difference between the two offsets checked above, 0.21 - 0.1.
    EXPECT_NEAR(privacy->y - foundation->y, 0.11f * hs, 0.01);
}

TEST(About, ScrollsUntil300PastItsContentWithTheBarAlwaysShown) {
    // On a short screen the column runs past the screen's height; on a tall one the scroll
    // area keeps at least the screen's height, and the 300 units come after that.
    struct Case {
        const char* device;
        bool columnLonger;
    } cases[] = {{"720x1000", true}, {"1080x2340", false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.device);
        App a(c.device);
        a.open("page5-1");
        auto* sv = scroller(a, "aboutScroller");
        // The column ends with the settings button, under the two links.
        auto* privacy = named(a, "button:Настройки");
        // The scroll bar is a child of the scroller itself and not of its content, so it does not
        // move away with the text.
        auto* bar = [&]() -> plat::Object* {
            for (auto& ch : sv->children)
                if (ch->name == "scrollBar") return ch.get();
            return nullptr;
        }();
        ASSERT_TRUE(sv && privacy && bar);
        EXPECT_NEAR(sv->y, app::barBottom(), 0.01);
        EXPECT_NEAR(sv->y + sv->options().height, Hd(a), 0.01);
        EXPECT_TRUE(bar->isVisible);
        // The button's y is its centre, so half its height is added to reach the bottom edge.
        const float privacyBottom = privacy->y + privacy->screenBounds().h / 2;
        // Confirms that the chosen device really is the short or the tall case before the expected
        // end is picked from it.
        ASSERT_EQ(privacyBottom > Hd(a), c.columnLonger);

        fling(a, 0, -0.6f * Hd(a), 8);
        const float end = c.columnLonger ? privacyBottom : Hd(a);
        // Offset plus viewport height is the lowest content position in view. On the 2340 high
        // screen the column is shorter than that, so this is 2340 + 300 = 2640.
        EXPECT_NEAR(sv->scrollY() + sv->options().height, end + 300, 0.6);
        EXPECT_FLOAT_EQ(sv->scrollX(), 0);
        EXPECT_TRUE(bar->isVisible);
        if (c.columnLonger) {
            // The same end seen on the screen: the last button rests 300 above the bottom edge.
            EXPECT_NEAR(privacy->screenBounds().y + privacy->screenBounds().h + 300, Hd(a), 0.6);
        }
    }
}

// ---- diary -------------------------------------------------------------------------------------

TEST(Diary, PictureTopFollowsTheScreenShape) {
    // 0.32 H at W/H = 0.5, and 15 units further down for every 0.01 above it; never onto the
    // in-app diary's button above it.
    struct Case {
        const char* device;
        // Worked from W/H: 720/1280 = 0.5625 is 6.25 hundredths above 0.5, so 0.32 * 1280 + 6.25 *
        // 15 = 409.6 + 93.75. Below 0.5 the same slope lifts the picture: 720/1600 = 0.45 gives
        // 512 - 75.
        float top;
    } cases[] = {{"720x1440", 460.8f},
                 {"720x1280", 409.6f + 93.75f},
                 {"800x1280", 409.6f + 187.5f},
                 {"720x1600", 512.0f - 75.0f}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.device);
        App a(c.device);
        a.open("page3-4");
        auto* sv = scroller(a, "diaryScroller");
        auto* table = named(a, "table");
        auto* text = named(a, "instructions");
        auto* mine = named(a, "button:Мой дневник");
        ASSERT_TRUE(sv && table && text && mine);
        const float mineBottom = mine->y + mine->screenBounds().h / 2;
        // The shape gives the wanted top, but the picture keeps at least 0.03 H below the diary
        // button, so the lower of the two positions applies.
        EXPECT_NEAR(table->y, std::max(c.top, mineBottom + 0.03f * Hd(a)), 0.05);
        EXPECT_NEAR(table->x, 0.03f * Wd(a), 0.01);
        // Twice the screen's width, which is why this page scrolls sideways as well.
        EXPECT_FLOAT_EQ(table->width, 2 * Wd(a));
        EXPECT_NEAR(table->height, 1.19f * Wd(a), 0.01);
        EXPECT_EQ(table->file, "table01.jpg");
        // Under the bar's lower edge by 20, the bar drawn over it.
        EXPECT_NEAR(sv->y, app::barBottom() - 20, 0.01);
        EXPECT_FALSE(sv->options().backgroundColor.has_value());
        EXPECT_EQ(text->text(), content::text("diary"));
    }
}

TEST(Diary, InstructionsEndAboveThePictureOnCommonPhones) {
    for (const char* dev : {"720x1280", "1080x2340", "750x1334", "1125x2436", "720x1440", "800x1280"}) {
        SCOPED_TRACE(dev);
        App a(dev);
        a.open("page3-4");
        auto* table = named(a, "table");
        auto* text = named(a, "instructions");
        ASSERT_TRUE(table && text);
        // The scroller begins 20 above the bar's lower edge, so a content y of 20 is exactly level
        // with that edge.
        EXPECT_GE(text->y, 20);  // clear of the bar's lower edge
        // The in-app diary between the text and the picture, whole on the first screen.
        auto* mine = named(a, "button:Мой дневник");
        ASSERT_NE(mine, nullptr);
        const plat::RectF m = mine->screenBounds();
        EXPECT_GT(m.y, text->screenBounds().y + text->height);
        EXPECT_LE(m.y + m.h, Hd(a));
        // Repeated in content coordinates, where y is the button's centre and the picture's top
        // edge.
        EXPECT_LT(mine->y + m.h / 2, table->y);
        EXPECT_FLOAT_EQ(text->layout().width, Wd(a) - 60);
    }
}

TEST(Diary, ScrollsSidewaysToThePictureRightEdgeAndDownTo200PastTheButton) {
    App a;
    a.open("page3-4");
    auto* sv = scroller(a, "diaryScroller");
    auto* table = named(a, "table");
    auto* button = named(a, "button:Шаблон таблицы");
    ASSERT_TRUE(sv && table && button);
    // Centred on the screen, under the picture.
    EXPECT_NEAR(button->x, Wd(a) / 2, 0.01);
    EXPECT_GT(button->y - button->screenBounds().h / 2, table->y + table->height);

    fling(a, -0.7f * Wd(a), 0, 4);
    plat::RectF t = table->screenBounds();
    EXPECT_NEAR(t.x + t.w, Wd(a), 0.6);
    // The picture starts at 0.03 W and is 2 W wide, so its right edge is at 2.03 W and meets the
    // screen's right edge at an offset of 1.03 W.
    EXPECT_GT(sv->scrollX(), Wd(a));

    fling(a, 0, -0.6f * Hd(a), 8);
    // «Моя практика» under the template's button, ending the content.
    auto* practice = named(a, "button:Моя практика");
    ASSERT_TRUE(practice);
    EXPECT_NEAR(practice->x, button->x, 0.01);
    EXPECT_GT(practice->y - practice->screenBounds().h / 2, button->y + button->screenBounds().h / 2);
    const float bottom = practice->y + practice->screenBounds().h / 2;
    // The last button's bottom plus 200 is the lowest content position that can be brought into
    // view.
    EXPECT_NEAR(sv->scrollY() + sv->options().height, bottom + 200, 0.6);
    // Pulling down at the top stops at the content's top: no room above it.
    fling(a, 0, 0.6f * Hd(a), 8);
    EXPECT_NEAR(sv->scrollY(), 0, 0.01);
}

TEST(Diary, TemplateButtonOpensTheTemplateOnceWithAClick) {
    App a;
    a.open("page3-4");
    // Brings the template button onto the screen; the assertion below checks that it is wholly
    // above the bottom edge before it is touched.
    fling(a, 0, -0.6f * Hd(a), 8);
    auto* button = dynamic_cast<plat::Group*>(named(a, "button:Шаблон таблицы"));
    ASSERT_NE(button, nullptr);
    plat::RectF r = button->screenBounds();
    ASSERT_LT(r.y + r.h, Hd(a));

    size_t mark = a.h->traceMark();
    a.h->down(r.x + r.w / 2, r.y + r.h / 2);
    EXPECT_TRUE(a.h->since(mark, "url").empty());
    EXPECT_LT(plat::buttonLabel(button)->fill.a, 1.0f);
    a.h->up(r.x + r.w / 2, r.y + r.h / 2);
    auto urls = a.h->since(mark, "url");
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0]["url"], testing_app::sitePage("dnevnik-shablon.csv"));
    auto plays = a.h->since(mark, "play");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0]["ch"], 4);
    a.h->wait(1000);
    EXPECT_EQ(a.current(), "page3-4");
    EXPECT_TRUE(a.h->since(mark, "scene").empty());
}

// ---- the project's own pages ----------------------------------------------------------------

namespace {

// The file an address the app opens stands for, or "" when it is none of the project's pages.
std::string targetOf(const std::string& url) {
    // The anchor is cut off first because it is no part of a file name. Without a '#', find
    // returns npos and substr keeps the whole address.
    std::string u = url.substr(0, url.find('#'));
    const std::string prefix = app::settings::siteUrl();
    const std::string site = std::string(ROVNODUKH_SOURCE) + "/site/";
    // With a site address set, what follows it is the path inside the site folder, so prefix +
    // "help.html" becomes site/help.html. An address that does not begin with it gives "".
    if (!prefix.empty()) return u.rfind(prefix, 0) == 0 ? site + u.substr(prefix.size()) : "";
    // With no site address set, the pages are files on the disk and the address has to say so.
    if (u.rfind("file://", 0) != 0) return "";
    std::string path;
    for (size_t i = 7; i < u.size(); ++i) {
        // Decodes %XX into one byte, so "%20" becomes a space, and a Cyrillic letter is put
        // together again from its two bytes. A '%' without two characters after it is copied as it
        // stands.
        if (u[i] == '%' && i + 2 < u.size()) {
            path += char(std::stoi(u.substr(i + 1, 2), nullptr, 16));
            // Skips the two hex digits; the loop's own step skips the '%'.
            i += 2;
        } else {
            path += u[i];
        }
    }
    return path;
}

}  // namespace

TEST(OutsidePages, EveryAddressTheAppOpensIsOneOfItsPagesAndIsThere) {
    App a;
    std::vector<std::string> urls = {app::settings::appPageUrl(),      app::settings::storeUrl(),
                                     app::settings::psychologistUrl(), app::settings::makerUrl(),
                                     app::settings::foundationUrl(),   app::settings::privacyUrl(),
                                     app::settings::diaryTemplateUrl()};
    // And what the screens really open, every link of every screen pressed.
    const size_t mark = a.h->traceMark();
    struct Press {
        const char* screen;
        const char* text;
    } presses[] = {{"page2-3", "Как найти специалиста"},
                   {"page2-3", "О проекте и авторах"},
                   {"page5-1", "Кто поддержал проект"},
                   {"page5-1", "Политика конфиденциальности"},
                   {"menu3-3", "Больше практических упражнений"}};
    for (const Press& p : presses) {
        a.open(p.screen);
        EXPECT_TRUE(a.h->tapText(p.text)) << p.text;
    }
    for (auto& ev : a.h->since(mark, "url")) urls.push_back(ev["url"]);
    // Seven addresses from the settings and five from the presses. Repeats are kept, so a link
    // that opens nothing, or opens twice, changes the count.
    EXPECT_EQ(urls.size(), 12u);
    for (const std::string& u : urls) {
        SCOPED_TRACE(u);
        const std::string file = targetOf(u);
        ASSERT_FALSE(file.empty());
        EXPECT_TRUE(std::filesystem::is_regular_file(file));
        // An anchor names a place the page has.
        if (size_t hash = u.find('#'); hash != std::string::npos) {
            // For "about.html#podderzhka" the page must contain id="podderzhka"; otherwise the
            // browser would open it at the top.
            EXPECT_NE(testing_app::fileText(file).find("id=\"" + u.substr(hash + 1) + "\""), std::string::npos);
        }
    }
}

TEST(OutsidePages, LinkToEachOtherAndTheTemplateOpensInASpreadsheet) {
    namespace fs = std::filesystem;
    const fs::path site = fs::path(ROVNODUKH_SOURCE) / "site";
    for (const char* page : {"about.html", "help.html", "privacy.html"}) {
        SCOPED_TRACE(page);
        const std::string html = testing_app::fileText((site / page).string());
        EXPECT_NE(html.find("<html lang=\"ru\">"), std::string::npos);
        for (size_t at = html.find("href=\""); at != std::string::npos; at = html.find("href=\"", at + 1)) {
            // href=" is six characters long, so the value starts at at + 6 and runs up to the next
            // quote.
            const std::string href = html.substr(at + 6, html.find('"', at + 6) - at - 6);
            if (href.rfind("tel:", 0) == 0 || href == "./") continue;
            // What is left after the skipped links must be a file in the site folder, with any
            // anchor removed. A link to some other site would fail here.
            EXPECT_TRUE(fs::is_regular_file(site / href.substr(0, href.find('#')))) << href;
        }
    }
    const std::string help = testing_app::fileText((site / "help.html").string());
    EXPECT_NE(help.find("href=\"tel:112\""), std::string::npos);
    EXPECT_NE(help.find("href=\"tel:103\""), std::string::npos);
    // A byte-order mark so that spreadsheets read it as UTF-8; the diary's five columns.
    EXPECT_EQ(testing_app::fileText((site / "dnevnik-shablon.csv").string()),
              "\xEF\xBB\xBF"
              "Дата;Ситуация;Мысли;Эмоции;Заменяющие мысли\r\n");
}

// No address that leads nowhere is left anywhere a build or a package takes text from.
TEST(OutsidePages, NoPlaceholderAddressIsLeft) {
    namespace fs = std::filesystem;
    const fs::path root(ROVNODUKH_SOURCE);
    // Put together from two pieces, so the complete strings do not appear in this source.
    const std::string dead[] = {std::string(".") + "example", std::string("id") + "0000000000"};
    // Each folder has to exist under the root, as the iterator throws on a missing one.
    for (const char* dir : {"app", "menus", "pages", "content", "platform", "web", "site", "tools"}) {
        for (auto& e : fs::recursive_directory_iterator(root / dir)) {
            // Installed packages under node_modules are not the project's own text and are passed
            // over.
            if (!e.is_regular_file() || e.path().string().find("node_modules") != std::string::npos) continue;
            const std::string ext = e.path().extension().string();
            // Pictures, sounds and fonts hold no text to search; a file with any other extension
            // is read.
            if (ext == ".png" || ext == ".jpg" || ext == ".mp3" || ext == ".ttf" || ext == ".wav") continue;
            const std::string text = testing_app::fileText(e.path().string());
            for (const std::string& d : dead) EXPECT_EQ(text.find(d), std::string::npos) << e.path() << " " << d;
        }
    }
    // The readme lies in the root, outside the folders walked above, so it is read separately.
    const std::string readme = testing_app::fileText((root / "README.md").string());
    for (const std::string& d : dead) EXPECT_EQ(readme.find(d), std::string::npos) << d;
}
