// Every screen reads whole on every phone shape: scrolled to its end, each scrolling screen
// shows its last object in full; bar titles keep clear of the buttons; buttons look pressed
// as their screens say. Also the desktop's ways of scrolling (wheel, Page Up/Down, Home, End).
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <SDL.h>

#include "fixture.h"
#include "frame_pixels.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/services.h"

using testing_app::App;

namespace {

// "" is the fixture's default device; the last is a landscape screen, shown as a portrait column.
const char* const kDevices[] = {"", "720x1280", "1080x2340", "750x1334", "1125x2436", "2400x1080"};

std::unique_ptr<App> launch(const std::string& dev) {
    return dev.empty() ? std::make_unique<App>() : std::make_unique<App>(dev);
}

plat::ScrollView* mainScroll(App& a) { return a.r().input().mainScrollView(); }

// The visible leaf of the scrolled content that reaches furthest down.
plat::Object* lastObject(plat::ScrollView* sv) {
    plat::Object* last = nullptr;
    float bottom = -1e9f;
    std::vector<plat::Object*> stack{sv->content()};
    while (!stack.empty()) {
        plat::Object* o = stack.back();
        stack.pop_back();
        if (!o->isVisible) continue;
        if (o->kind == plat::Kind::Group) {
            for (auto& c : static_cast<plat::Group*>(o)->children) stack.push_back(c.get());
            continue;
        }
        if (o->effectiveAlpha() <= 0) continue;
        plat::RectF b = o->screenBounds();
        if (b.y + b.h > bottom) {
            bottom = b.y + b.h;
            last = o;
        }
    }
    return last;
}

// Flings upwards until the content rests at its end.
void flingToEnd(App& a, plat::ScrollView* sv) {
    plat::Affine t = sv->worldTransform();
    const float top = t.apply(0, 0).y, bottom = std::min(a.H(), t.apply(0, sv->clipH).y);
    const float x = 0.1f * a.W(), y0 = top + 0.8f * (bottom - top), y1 = top + 0.2f * (bottom - top);
    for (int i = 0; i < 80 && sv->scrollY() < sv->maxScrollY() - 0.5f; ++i) {
        a.h->drag(x, y0, x, y1, 120);
        a.h->wait(2500);
    }
}

}  // namespace

TEST(EveryScreen, FlungToItsEndShowsItsLastObjectWhole) {
    const char* screens[] = {"page1-1", "page1-2", "page1-3", "page2-1", "page2-2-0",
                             "page3-4", "page4-1", "page4-2", "page5-1"};
    for (const char* dev : kDevices) {
        auto app = launch(dev);
        App& a = *app;
        // My cards at its longest: all 29 saved.
        testing_app::writeFile(a.cardFile(), std::string(29, '1'));
        for (const char* id : screens) {
            SCOPED_TRACE(std::string(*dev ? dev : "default") + " " + id);
            a.open(id);
            // The vicious circle draws itself over a minute; read it once it is whole.
            if (std::string(id) == "page2-1") a.h->wait(120000);
            plat::ScrollView* sv = mainScroll(a);
            ASSERT_NE(sv, nullptr);
            flingToEnd(a, sv);
            EXPECT_NEAR(sv->scrollY(), sv->maxScrollY(), 0.5f);
            plat::Object* last = lastObject(sv);
            ASSERT_NE(last, nullptr);
            plat::RectF b = last->screenBounds();
            plat::Affine t = sv->worldTransform();
            const float viewTop = std::max(t.apply(0, 0).y, app::barBottom());
            const float viewBottom = std::min(t.apply(0, sv->clipH).y, a.H());
            EXPECT_LE(b.y + b.h, viewBottom + 0.5f) << last->name << " " << last->text();
            // A text's last line, or an object short enough to show whole above the room
            // that follows the content, lies below the bar too.
            float top = b.y;
            if (last->kind == plat::Kind::Text && !last->layout().lines.empty())
                top = b.y + b.h - last->layout().lineHeight;
            else if (b.h > viewBottom - viewTop - sv->options().bottomPadding)
                top = viewTop;
            EXPECT_GE(top, viewTop - 0.5f) << last->name;
            // Where the content cannot be moved sideways, it must fit the width as well.
            if (!sv->canScrollX()) {
                EXPECT_GE(b.x, -0.5f) << last->name;
                EXPECT_LE(b.x + b.w, a.W() + 0.5f) << last->name;
            }
        }
    }
}

TEST(EveryScreen, FightOrFlightIntroShowsTheWholeSquareBesideItsHeading) {
    for (const char* dev : {"720x1280", "1080x2340"}) {
        SCOPED_TRACE(dev);
        App a(dev);
        a.open("page2-2-0");
        auto* marker = a.named("marker");
        auto* heading = a.named("heading");
        auto* body = a.named("body");
        ASSERT_TRUE(marker && heading && body);
        plat::RectF m = marker->screenBounds(), hb = heading->screenBounds(), bb = body->screenBounds();
        EXPECT_NEAR(m.x, 0, 0.01);
        EXPECT_NEAR(m.w, a.W() / 9, 0.01);
        EXPECT_NEAR(m.h, a.W() / 9, 0.01);
        EXPECT_LE(m.x + m.w, hb.x);
        EXPECT_EQ(heading->layout().lines.size(), 1u);
        EXPECT_LE(hb.x + heading->layout().lines[0].width, a.W());
        EXPECT_GT(heading->fontSize(), 0.9f * app::sizeHeader4);
        // The body stays inside the screen's width.
        EXPECT_GE(bb.x, 0);
        EXPECT_LE(bb.x + body->wrapWidth(), a.W() + 0.01f);
    }
}

TEST(EveryScreen, DeleteButtonIsATenthOfTheHeightUnlessThatPassesTheCardsBottom) {
    for (const char* dev : kDevices) {
        SCOPED_TRACE(dev);
        auto app = launch(dev);
        App& a = *app;
        testing_app::writeFile(a.cardFile(), testing_app::saved({5}));
        app::show("page4-2");
        a.h->wait(400);
        auto* b = static_cast<plat::Group*>(a.named("button:Удалить"));
        auto* card = a.named("entryCard");
        ASSERT_TRUE(b && card);
        // 110 units lie between the button's centre and the card's bottom edge.
        const float want = a.H() / 10, room = 2 * (110 - card->strokeWidth);
        plat::RectF s = plat::buttonShape(b)->screenBounds(), c = card->screenBounds();
        EXPECT_NEAR(s.h, std::min(want, room), 0.01);
        if (a.H() <= 2160) {
            EXPECT_NEAR(s.h, want, 0.01);
        }
        EXPECT_LE(s.y + s.h, c.y + c.h - card->strokeWidth + 0.01f);
    }
}

TEST(EveryScreen, PressedAnswerButtonsDimTheLabelAndKeepTheFillExceptInTheCardBrowser) {
    struct Case {
        const char* screen;
        const char* label;
        bool fillDarkens;
    } cases[] = {{"page3-2-1", "Старт", false}, {"page3-2-1", "Стоп", false}, {"page3-5", "Да", false},
                 {"page3-5", "Нет", false},     {"page3-3", "Да", true},      {"page3-3", "Нет", true}};
    App a;
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " " + c.label);
        a.open(c.screen);
        auto* g = static_cast<plat::Group*>(a.named(std::string("button:") + c.label));
        ASSERT_NE(g, nullptr);
        plat::Object* shape = plat::buttonShape(g);
        plat::Object* label = plat::buttonLabel(g);
        const plat::Color rest = shape->fill;
        plat::RectF b = g->screenBounds();
        // Pressed, then slid off before lifting, so nothing is answered.
        a.h->down(b.x + b.w / 2, b.y + b.h / 2);
        EXPECT_FLOAT_EQ(label->fill.a, 0.4f);
        EXPECT_EQ(shape->fill.r != rest.r || shape->fill.g != rest.g, c.fillDarkens);
        a.h->move(b.x + b.w / 2, 0.3f * a.H());
        a.h->up(b.x + b.w / 2, 0.3f * a.H());
        EXPECT_FLOAT_EQ(label->fill.a, 1);
        EXPECT_FLOAT_EQ(shape->fill.r, rest.r);
        a.open("menu3-1");
    }
}

TEST(EveryScreen, LongBarTitlesShrinkToKeepClearOfTheBackButtonAndStayCentred) {
    const char* screens[] = {"page3-3", "page3-4", "page2-2-0", "page2-2", "page4-2", "page1-1", "menu3-1"};
    for (const char* dev : kDevices) {
        auto app = launch(dev);
        App& a = *app;
        const auto& d = a.r().device();
        const float chevronRight = 35 + 0.0885f * d.Hs;
        for (const char* id : screens) {
            SCOPED_TRACE(std::string(*dev ? dev : "default") + " " + id);
            a.open(id);
            auto* title = a.named("navigationBarTitle");
            ASSERT_NE(title, nullptr);
            plat::RectF t = title->screenBounds();
            EXPECT_NEAR(t.x + t.w / 2, a.W() / 2, 0.5f);
            EXPECT_GE(t.x, chevronRight + 0.02f * a.W() - 0.5f);
            EXPECT_EQ(title->layout().lines.size(), 1u);
            EXPECT_LE(title->fontSize(), 0.03f * d.Hs + 0.001f);
            // Short titles keep the standard size; only those that need it shrink. (The landscape
            // screen's column is narrower for its height than any of the phones: there the
            // article's title needs it too.)
            const bool narrow = d.screenW > d.W;
            if ((std::string(id) == "page1-1" && !narrow) || std::string(id) == "menu3-1") {
                EXPECT_FLOAT_EQ(title->fontSize(), 0.03f * d.Hs);
            }
        }
    }
}

// ---- wheel and keys ----------------------------------------------------------------------------

TEST(DesktopScrolling, WheelMovesTheAreaUnderThePointerWithinTheDragLimits) {
    App a("1080x2340");
    a.open("page1-2");
    plat::ScrollView* sv = mainScroll(a);
    ASSERT_NE(sv, nullptr);
    const float x = a.W() / 2, y = 0.6f * a.H();
    EXPECT_TRUE(a.h->wheel(x, y, 150));
    EXPECT_NEAR(sv->scrollY(), 150, 0.01);
    // Up past the top: stops at the top, as a drag comes to rest there.
    EXPECT_TRUE(a.h->wheel(x, y, -1000));
    EXPECT_NEAR(sv->scrollY(), sv->minScrollY(), 0.01);
    EXPECT_FALSE(a.h->wheel(x, y, -10));
    // Down past the end: stops at the end.
    for (int i = 0; i < 100; ++i) a.h->wheel(x, y, 400);
    EXPECT_NEAR(sv->scrollY(), sv->maxScrollY(), 0.01);
    EXPECT_GT(sv->maxScrollY(), 0);
    // Over the bar nothing scrolls.
    const float before = sv->scrollY();
    EXPECT_FALSE(a.h->wheel(x, app::T() + app::barHeight() / 2, -200));
    EXPECT_FLOAT_EQ(sv->scrollY(), before);
    // The article takes no sideways scroll.
    EXPECT_NEAR(sv->scrollX(), 0, 0.01);
}

TEST(DesktopScrolling, WheelIsIgnoredWhileAnAlertIsOpenOrAFingerIsDown) {
    App a;
    a.open("page1-1");
    plat::ScrollView* sv = mainScroll(a);
    const float x = a.W() / 2, y = 0.6f * a.H();
    a.h->down(x, y);
    EXPECT_FALSE(a.h->wheel(x, y, 100));
    a.h->up(x, y);
    a.h->wait(1000);
    a.r().system().alert("t", "m", {"OK"}, nullptr);
    EXPECT_FALSE(a.h->wheel(x, y, 100));
    EXPECT_NEAR(sv->scrollY(), 0, 0.01);
}

TEST(DesktopScrolling, PageKeysHomeAndEndScrollTheMainArea) {
    App a("1125x2436");
    a.open("page5-1");
    plat::ScrollView* sv = mainScroll(a);
    ASSERT_NE(sv, nullptr);
    ASSERT_GT(sv->maxScrollY(), 0);
    plat::Affine t = sv->worldTransform();
    const float seen = std::min(a.H(), t.apply(0, sv->clipH).y) - t.apply(0, 0).y;
    a.h->key("pagedown");
    EXPECT_NEAR(sv->scrollY(), std::min(sv->maxScrollY(), 0.9f * seen), 0.5f);
    a.h->key("end");
    EXPECT_NEAR(sv->scrollY(), sv->maxScrollY(), 0.01);
    a.h->key("pagedown");
    EXPECT_NEAR(sv->scrollY(), sv->maxScrollY(), 0.01);
    a.h->key("pageup");
    EXPECT_NEAR(sv->scrollY(), std::max(sv->minScrollY(), sv->maxScrollY() - 0.9f * seen), 0.5f);
    a.h->key("home");
    EXPECT_NEAR(sv->scrollY(), sv->minScrollY(), 0.01);
    // The keys leave the screen where it is.
    EXPECT_EQ(a.current(), "page5-1");
}

TEST(DesktopScrolling, ScriptWheelLineScrollsAndMalformedOnesStopTheRun) {
    App a;
    a.open("page1-2");
    plat::ScrollView* sv = mainScroll(a);
    std::string err;
    bool quit = false;
    EXPECT_TRUE(a.h->runLine("wheel 360 800 120", &err, &quit)) << err;
    EXPECT_NEAR(sv->scrollY(), 120, 0.01);
    for (const char* bad : {"wheel", "wheel 1 2", "wheel 1 2 x", "wheel 1 2 3 4"}) {
        SCOPED_TRACE(bad);
        err.clear();
        EXPECT_FALSE(a.h->runLine(bad, &err, &quit));
        EXPECT_NE(err.find("wheel needs X Y DY"), std::string::npos) << err;
    }
}

// ---- the terminal ------------------------------------------------------------------------------

TEST(Terminal, NoSavedFileYetIsTracedButNotPrintedWhileRealFileErrorsAreBoth) {
    struct Case {
        const char* what;
        bool openFails;
        bool printed;
    } cases[] = {{"first visit, no file", false, false}, {"file cannot be opened", true, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        app::resetGlobals();
        const std::string scratch = testing_app::newScratchDir("term");
        plat::Options o;
        o.device = *plat::deviceProfile("720x1280");
        o.assetDir = testing_app::assetDir();
        o.dataDir = scratch;
        o.seed = 1;
        o.echoLog = true;  // as in the window
        {
            plat::Harness h(o);
            h.start(app::start);
            h.wait(3400);
            h.runtime().files().faults.openRead = c.openFails;
            size_t mark = h.traceMark();
            testing::internal::CaptureStderr();
            app::show("page3-3");
            h.wait(400);
            std::string err = testing::internal::GetCapturedStderr();
            bool traced = false;
            for (auto& ev : h.since(mark, "log"))
                traced = traced || ev["text"].get<std::string>().rfind("File error: ", 0) == 0;
            EXPECT_TRUE(traced);
            EXPECT_EQ(err.find("File error: ") != std::string::npos, c.printed) << err;
        }
        app::resetGlobals();
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }
}

TEST(Landscape, AWideScreenShowsThePortraitColumnCentredWithBarsBesideIt) {
    // The screens, laid out for portrait, are drawn into a column of the screen's height: pixel
    // for pixel what a portrait phone of the column's size shows, with bars of the clear colour
    // at its sides.
    const std::string dir = testing_app::newScratchDir("landscape");
    // One app at a time: the app's state is global.
    auto shot = [&](const std::string& device, const std::string& id) -> SDL_Surface* {
        App a(device);
        EXPECT_EQ(a.W(), 498);
        if (id != "menu") a.open(id);
        if (a.r().system().alertOpen()) a.h->answerAlert(0);
        a.h->wait(1000);
        return testing_app::framePixels(*a.h, dir + "/" + device + ".png");
    };
    auto px = [](SDL_Surface* s, int x, int y) {
        return static_cast<const Uint32*>(s->pixels)[size_t(y) * size_t(s->pitch / 4) + size_t(x)];
    };
    // The rasteriser interpolates a gradient's colours by the pixel's place in the target: one
    // level apart at the most.
    auto near = [](Uint32 a, Uint32 b) {
        for (int k = 0; k < 32; k += 8)
            if (std::abs(int((a >> k) & 0xFF) - int((b >> k) & 0xFF)) > 1) return false;
        return true;
    };
    for (const char* id : {"menu", "page3-3", "page5-1"}) {
        SCOPED_TRACE(id);
        SDL_Surface* w = shot("2400x1080", id);
        SDL_Surface* t = shot("498x1080", id);
        ASSERT_TRUE(w && t);
        EXPECT_EQ(w->w, 2400);
        EXPECT_EQ(w->h, 1080);
        const int left = (2400 - 498) / 2;
        long differ = 0, barsOff = 0, drawn = 0;
        const Uint32 bar = px(w, 0, 0);
        for (int y = 0; y < 1080; ++y)
            for (int x = 0; x < 2400; ++x) {
                if (x >= left && x < left + 498)
                    differ += !near(px(w, x, y), px(t, x - left, y));
                else
                    barsOff += px(w, x, y) != bar;
            }
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(barsOff, 0);
        for (int y = 0; y < 1080; ++y) drawn += px(w, left + 249, y) != bar;
        EXPECT_GT(drawn, 100);  // the column is drawn, not bare
        SDL_FreeSurface(w);
        SDL_FreeSurface(t);
    }
}
