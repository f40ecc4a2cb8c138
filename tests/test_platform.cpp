// The platform layer through its runtime, without the app: animation as the runtime wires it,
// scenes, input, scroll views, alerts, text layout, audio, device profiles, the script reader.
// The parts that stand alone are tested on their own in test_platform_parts.cpp.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "frame_pixels.h"
#include "offscreen_gl.h"
#include "platform/backend.h"
#include "platform/channels.h"
#include "platform/harness.h"
#include "platform/mp3info.h"
#include "platform/scenes.h"
#include "platform/services.h"
#include "platform/stage.h"
#include "platform/text_layout.h"
#include "platform/transitions.h"
#include "platform/widgets.h"
#include "scratch.h"

#ifndef ROVNODUKH_SOURCE
#define ROVNODUKH_SOURCE "."
#endif

namespace {

plat::Options opts(const std::string& device = "720x1280") {
    plat::Options o;
    o.device = *plat::deviceProfile(device);
    o.assetDir = std::string(ROVNODUKH_SOURCE) + "/assets";
    o.dataDir = testing_app::newScratchDir("plat");
    o.seed = 7;
    return o;
}

struct World {
    explicit World(const std::string& device = "720x1280") : h(opts(device)) {}
    ~World() {
        std::error_code ec;
        std::filesystem::remove_all(h.runtime().options().dataDir, ec);
    }
    plat::Runtime& r() { return h.runtime(); }
    plat::Host host() { return h.host(); }
    plat::Group* root() { return r().stage().top(); }
    plat::Harness h;
};

}  // namespace

TEST(Transition, CancelledWhenItsObjectIsRemoved) {
    World w;
    auto* g = plat::newGroup(w.root());
    auto* o = plat::newRect(g, 0, 0, 10, 10);
    bool done = false;
    w.r().transitions().to(o, {.alpha = 0.0f}, {.time = 100, .onComplete = [&] { done = true; }});
    plat::removeObject(g);
    w.host().advance(500);
    EXPECT_FALSE(done);
    EXPECT_FALSE(w.host().animating());
}

TEST(Scene, CrossFadeAlphasMidWayAndHiddenAfterwards) {
    World w;
    std::vector<std::string> events;
    auto scene = [&](const std::string& id) {
        return [&events, id] {
            return plat::SceneHandlers{[&events, id](plat::Scene& s) {
                                           events.push_back("create " + id);
                                           plat::newRect(s.view, 10, 10, 20, 20);
                                       },
                                       nullptr, [&events, id](plat::Scene&) { events.push_back("hide " + id); },
                                       [&events, id](plat::Scene&) { events.push_back("destroy " + id); }};
        };
    };
    w.r().scenes().registerScene("a", scene("a"));
    w.r().scenes().registerScene("b", scene("b"));
    w.r().scenes().gotoScene("a", "crossFade", 0);
    w.r().scenes().gotoScene("b", "crossFade", 400);
    // The old screen is hidden before the new one is built.
    EXPECT_EQ(events, (std::vector<std::string>{"create a", "hide a", "create b"}));
    w.host().advance(100);
    EXPECT_NEAR(w.r().scenes().scene("b")->view->alpha, 0.25, 1e-4);
    EXPECT_NEAR(w.r().scenes().scene("a")->view->alpha, 0.75, 1e-4);
    w.host().advance(300);
    EXPECT_FALSE(w.r().scenes().scene("a")->view->isVisible);
    EXPECT_FLOAT_EQ(w.r().scenes().scene("b")->view->alpha, 1);
    w.r().scenes().removeHidden();
    EXPECT_EQ(w.r().scenes().scene("a"), nullptr);
    EXPECT_EQ(events.back(), "destroy a");
    // Going to a hidden scene shows it again without building it anew.
    w.r().scenes().gotoScene("a", "none", 0);
    w.r().scenes().gotoScene("b", "crossFade", 100);
    size_t creates = std::count(events.begin(), events.end(), "create b");
    EXPECT_EQ(creates, 1u);
}

TEST(Input, TouchesSkipTransparentAndInvisibleObjectsAndFallThroughOnFalse) {
    World w;
    std::vector<std::string> got;
    auto handler = [&](const char* n, bool consume) {
        return [&got, n, consume](const plat::TouchEvent& e) {
            if (e.phase == plat::Phase::Began) got.push_back(n);
            return consume;
        };
    };
    auto* bottom = plat::newRect(w.root(), 100, 100, 200, 200);
    bottom->onTouch = handler("bottom", true);
    auto* passing = plat::newRect(w.root(), 100, 100, 200, 200);
    passing->onTouch = handler("passing", false);
    auto* clear = plat::newRect(w.root(), 100, 100, 200, 200);
    clear->fill.a = 0;  // transparent through its fill
    clear->onTouch = handler("clear", true);
    auto* faded = plat::newRect(w.root(), 100, 100, 200, 200);
    faded->alpha = 0;
    faded->onTouch = handler("faded", true);
    auto* hiddenParent = plat::newGroup(w.root());
    hiddenParent->isVisible = false;
    plat::newRect(hiddenParent, 100, 100, 200, 200)->onTouch = handler("hidden", true);
    w.h.tap(100, 100);
    EXPECT_EQ(got, (std::vector<std::string>{"passing", "bottom"}));
}

TEST(Input, RotatedAndScaledHitTestAndCircles) {
    World w;
    int hits = 0;
    auto* r = plat::newRect(w.root(), 300, 300, 200, 20);
    r->rotation = 90;  // now tall and thin
    r->onTouch = [&](const plat::TouchEvent& e) { return e.phase == plat::Phase::Began ? ++hits, true : true; };
    w.h.tap(300, 380);
    w.h.tap(380, 300);
    EXPECT_EQ(hits, 1);
    auto* c = plat::newCircle(w.root(), 100, 600, 50);
    int ch = 0;
    c->onTap = [&](const plat::TapEvent&) { return ++ch, true; };
    w.h.tap(100, 640);
    w.h.tap(145, 645);  // inside the box, outside the circle
    EXPECT_EQ(ch, 1);
}

TEST(Input, FocusStaysAndReleaseCountsOnlyOverTheButton) {
    World w;
    int presses = 0, releases = 0;
    plat::ShapeButtonOptions o;
    o.width = 200;
    o.height = 100;
    o.onPress = [&](const plat::TouchEvent&) { return ++presses, true; };
    o.onRelease = [&](const plat::TouchEvent&) { return ++releases, true; };
    auto* b = plat::newShapeButton(w.root(), o);
    b->x = 300;
    b->y = 300;
    w.h.down(300, 300);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(plat::buttonShape(b)->fill.r, o.fillOver.r);
    w.h.move(600, 900);  // off the button: the press look goes, the focus stays
    EXPECT_EQ(plat::buttonShape(b)->fill.r, o.fillDefault.r);
    w.h.up(600, 900);
    EXPECT_EQ(releases, 0);
    w.h.tap(310, 310);
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(releases, 1);
    // Tap needs down and up on the same object within a small distance.
    int taps = 0;
    auto* t = plat::newRect(w.root(), 300, 800, 300, 300);
    t->onTap = [&](const plat::TapEvent&) { return ++taps, true; };
    w.h.drag(250, 800, 350, 800, 100);
    EXPECT_EQ(taps, 0);
    w.h.tap(300, 800);
    EXPECT_EQ(taps, 1);
}

TEST(Scroll, BoundsMarginsAndDragOffAButton) {
    World w;
    plat::ScrollViewOptions so;
    so.left = 0;
    so.top = 100;
    so.width = 720;
    so.height = 1000;
    so.topPadding = 40;
    so.bottomPadding = 200;
    so.horizontalScrollDisabled = true;
    so.isBounceEnabled = false;
    auto* sv = plat::newScrollView(w.root(), so);
    auto* tall = plat::newRect(nullptr, 360, 1500, 700, 3000);  // content 0..3000
    sv->insert(plat::own(tall));
    int releases = 0;
    plat::ShapeButtonOptions bo;
    bo.width = 300;
    bo.height = 100;
    bo.onRelease = [&](const plat::TouchEvent&) { return ++releases, true; };
    auto* b = plat::newShapeButton(nullptr, bo);
    b->x = 360;
    b->y = 300;
    sv->insert(plat::own(b));
    EXPECT_FLOAT_EQ(sv->maxScrollY(), 3000 + 200 - 1000);
    EXPECT_FLOAT_EQ(sv->minScrollY(), -40);
    // A drag that starts on the button scrolls and never releases it.
    w.h.drag(360, 400, 360, 200, 200);
    w.h.wait(2000);
    EXPECT_EQ(releases, 0);
    EXPECT_GT(sv->scrollY(), 150);
    // Flinging far stops at the limits; sideways does nothing.
    for (int i = 0; i < 6; ++i) w.h.drag(360, 1000, 360, 150, 60);
    w.h.wait(3000);
    EXPECT_FLOAT_EQ(sv->scrollY(), sv->maxScrollY());
    w.h.drag(600, 600, 100, 600, 200);
    EXPECT_FLOAT_EQ(sv->scrollX(), 0);
    for (int i = 0; i < 6; ++i) w.h.drag(360, 150, 360, 1000, 60);
    w.h.wait(3000);
    EXPECT_FLOAT_EQ(sv->scrollY(), -40);
    // Clipped content takes no touches outside the viewport.
    sv->scrollTo(0, 0);
    w.h.tap(360, 300 + 100);
    EXPECT_EQ(releases, 1);
}

TEST(Alert, AnswerCancelAndModality) {
    World w;
    std::vector<int> answers;
    int under = 0;
    auto* below = plat::newRect(w.root(), 360, 640, 720, 1280);
    below->onTap = [&](const plat::TapEvent&) { return ++under, true; };
    w.r().system().alert("Т", "Сообщение", {"Один", "Два"}, [&](int b) { answers.push_back(b); });
    EXPECT_TRUE(w.r().system().alertOpen());
    std::string err;
    ASSERT_TRUE(w.h.tapText("Два", &err)) << err;
    w.r().system().alert("Т", "Сообщение", {"Один"}, [&](int b) { answers.push_back(b); });
    w.h.tap(5, 5);  // beside the alert: closes it without a button
    w.r().system().alert("Т", "Сообщение", {"Один"}, [&](int b) { answers.push_back(b); });
    w.h.back();  // the back key closes it too, and goes no further
    EXPECT_EQ(answers, (std::vector<int>{2, 0, 0}));
    EXPECT_EQ(under, 0);
    EXPECT_FALSE(w.r().system().alertOpen());
    auto ev = w.h.since(0, "alert-answer");
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0]["button"], 2);
    EXPECT_EQ(ev[1]["button"], "cancel");
}

TEST(Text, LayoutIsExactAndTheSameWithARenderer) {
    World w;
    auto* t = plat::newText(w.root(), "Первая строка довольно длинная, чтобы перенестись  \nи вторая", 0, 0,
                            "segoeuil.ttf", 37.89f, 300, plat::Align::Center);
    const plat::TextLayout before = t->layout();
    EXPECT_GE(before.lines.size(), 3u);
    EXPECT_FLOAT_EQ(t->height, before.lineHeight * float(before.lines.size()));
    for (auto& l : before.lines) {
        EXPECT_LE(l.width, 300.5f) << l.text;
        EXPECT_NE(l.text.back(), ' ') << "a kept trailing blank shifts centred lines";
    }
    ASSERT_TRUE(w.h.screenshot(testing_app::newScratchDir("shot") + "/layout-check.png"));
    t->setText(t->text() + " ");
    t->setText(t->text().substr(0, t->text().size() - 1));
    EXPECT_FLOAT_EQ(t->height, before.height);
    // An empty line has its full height; no wrap keeps one line per break.
    auto* e = plat::newText(w.root(), "\n\n", 0, 0, "segoeuil.ttf", 30);
    EXPECT_EQ(e->layout().lines.size(), 3u);
    EXPECT_GT(e->height, 0);
}

TEST(Text, ShortWordsAndListNumbersStayWithTheNextWord) {
    World w;
    const std::string font = "segoeuil.ttf";
    const float size = 37.89f;
    auto width = [&](const std::string& s) { return plat::layoutText(s, font, size, 0).lines.at(0).width; };
    struct Case {
        const char* text;
        const char* fitsExactly;  // the box is just wide enough for this and each line below
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"Обратитесь к психологу", "Обратитесь к", {"Обратитесь", "к психологу"}},
        {"боль не меньше", "боль не", {"боль", "не меньше"}},
        {"сжатие и в груди", "сжатие и в", {"сжатие", "и в груди"}},  // a chain of short words
        {"Столбцы 3. Мысли", "Столбцы 3.", {"Столбцы", "3. Мысли"}},  // a list number
        {"так же надёжно", "так же", {"так же", "надёжно"}},          // a particle leans back
        {"Это — работа", "Это —", {"Это —", "работа"}},               // a dash ends the line
        {"один два три", "один два", {"один два", "три"}},            // ordinary words as before
        // Bound words too wide together break between them, not inside a word.
        {"в психологическому", "психологическому", {"в", "психологическому"}},
        // A compound too wide for the box breaks after its hyphen, not between two letters.
        {"когнитивно-поведенческой", "когнитивно-", {"когнитивно-", "поведенческой"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        float box = width(c.fitsExactly);
        for (const auto& l : c.lines) box = std::max(box, width(l));
        const plat::TextLayout L = plat::layoutText(c.text, font, size, box + 1);
        std::vector<std::string> got;
        for (auto& l : L.lines) got.push_back(l.text);
        EXPECT_EQ(got, c.lines);
    }
}

TEST(Text, TheTextScaleLaysOutAndDrawsLargerKeepingTheAskedSize) {
    World w;
    const std::string font = "segoeuil.ttf";
    const plat::TextLayout usual = plat::layoutText("Дышите медленно", font, 45, 0);
    plat::setTextScale(1.5f);
    auto* t = plat::newText(w.root(), "Дышите медленно", 0, 0, font, 30);
    EXPECT_FLOAT_EQ(t->fontSize(), 30);
    EXPECT_FLOAT_EQ(t->drawnSize(), 45);
    EXPECT_FLOAT_EQ(t->height, usual.height);
    EXPECT_FLOAT_EQ(t->width, usual.width);
    // A word wider than its box is cut between letters, and the layout says so; the size for
    // whole words gives up just enough of the scale, and no more than down to the floor.
    const float box = plat::layoutText("Диагностические", font, 30, 0).width * 0.8f;
    EXPECT_TRUE(plat::layoutText("Диагностические", font, 30, box).cutWords);
    const float whole = plat::sizeForWholeWords("Диагностические критерии", font, 30, box, 10);
    EXPECT_LT(whole, 30);
    EXPECT_FALSE(plat::layoutText("Диагностические критерии", font, whole, box).cutWords);
    EXPECT_FLOAT_EQ(plat::sizeForWholeWords("Диагностические", font, 30, box, 25), 25);
    EXPECT_FLOAT_EQ(plat::sizeForWholeWords("Да", font, 30, box, 20), 30);
    // Values outside reason fall back to the usual size.
    plat::setTextScale(0);
    EXPECT_FLOAT_EQ(plat::textScale(), 1);
}

// Lines of text are drawn in batches: each must still come out under what is drawn over it
// later, and inside the clip it was drawn in.
TEST(Text, ALineStaysUnderWhatIsDrawnOverItAndInsideItsClip) {
    World w;
    const std::string font = "segoeuil.ttf";
    auto text = [&](plat::Group* in, float x, float y) {
        auto* t = plat::newText(in, "ЖЖЖЖЖЖ", x, y, font, 80);
        t->anchorX = t->anchorY = 0;
        return t;
    };
    plat::Object* under = text(w.root(), 20, 20);
    plat::Object* cover = plat::newRect(w.root(), 20 + under->width / 4, 20 + under->height / 2,
                                        under->width / 2, under->height);
    cover->fill = {1, 0, 0, 1};
    plat::Group* clipped = plat::newGroup(w.root());
    clipped->y = 300;
    clipped->clipW = 150;
    clipped->clipH = 150;
    text(clipped, 0, 0);
    text(w.root(), 20, 600);  // after the group: drawn under no clip
    SDL_Surface* s = testing_app::framePixels(w.h, testing_app::newScratchDir("held") + "/frame.png");
    ASSERT_NE(s, nullptr);
    auto at = [&](int x, int y) {
        const Uint32 p = static_cast<const Uint32*>(s->pixels)[size_t(y) * size_t(s->pitch / 4) + size_t(x)];
        return p & 0xFFFFFF;
    };
    // Letters in a box: how many of its pixels are not the background.
    auto inked = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += at(x, y) != 0;
        return n;
    };
    const int cw = int(under->width / 2), ch = int(under->height);
    int notRed = 0;
    for (int y = 21; y < 20 + ch - 1; ++y)
        for (int x = 21; x < 20 + cw - 1; ++x) notRed += at(x, y) != 0xFF0000;
    EXPECT_EQ(notRed, 0) << "the text was drawn over the square drawn after it";
    EXPECT_GT(inked(20 + cw + 2, 20, int(20 + under->width), 20 + ch), 0);
    EXPECT_GT(inked(0, 300, 150, 450), 0);
    EXPECT_EQ(inked(152, 300, int(under->width) + 10, 450), 0) << "the clipped text ran past its clip";
    EXPECT_GT(inked(152, 600, int(under->width) + 10, 600 + ch), 0);
    SDL_FreeSurface(s);
}

// On GL (skipped where there is none), an opaque rectangle over the whole screen drawn first is
// given by the clear: the frame looks as drawn whether it is, or is short of an edge, translucent,
// clipped, or drawn over something.
TEST(Drawing, AScreenFilledByItsFirstRectangleLooksAsDrawn) {
    testing_app::holdOffscreenGl();
    const int W = 360, H = 640;
    const Uint32 clear = 0x405766, red = 0xFF0000, green = 0x00FF00;
    struct Case {
        const char* name;
        float right = 0, alpha = 1, clipH = 0;  // the rectangle's shortfall at the right edge
        bool under = false;                     // a green square drawn before it
        int x, y;                               // a pixel and its colour
        Uint32 expect;
    } cases[] = {
        {"whole", 0, 1, 0, false, W - 1, H - 1, red},
        {"whole, the square over it", 0, 1, 0, false, 15, 15, green},
        {"a pixel short of the right edge", 1, 1, 0, false, W - 1, 5, clear},
        {"a pixel short of the right edge, inside", 1, 1, 0, false, W - 2, 5, red},
        {"translucent", 0, 0.5f, 0, false, 100, 100, 0xA02C33},
        {"in a clip of the top half", 0, 1, float(H) / 2, false, 100, H - 10, clear},
        {"in a clip of the top half, inside", 0, 1, float(H) / 2, false, 100, 10, red},
        {"over a square drawn first", 0, 1, 0, true, 105, 105, red},
    };
    const std::string dir = testing_app::newScratchDir("covering");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w("360x640");
        auto gl = plat::makeWindowRenderer(W, H, std::string(ROVNODUKH_SOURCE) + "/assets", "opengl");
        if (!gl) GTEST_SKIP() << "no GL renderer here";
        w.host().setRenderer(std::move(gl));
        w.r().stage().clearColor = {0x40 / 255.0f, 0x57 / 255.0f, 0x66 / 255.0f, 1};
        if (c.under) plat::newRect(w.root(), 110, 110, 20, 20)->fill = {0, 1, 0, 1};
        plat::Group* in = plat::newGroup(w.root());
        if (c.clipH > 0) {
            in->clipW = float(W);
            in->clipH = c.clipH;
        }
        plat::Object* bg = plat::newRect(in, (W - c.right) / 2, float(H) / 2, W - c.right, float(H));
        bg->fill = {1, 0, 0, c.alpha};
        plat::newRect(in, 15, 15, 10, 10)->fill = {0, 1, 0, 1};
        w.host().renderer()->draw(w.r().stage());  // the renderer's first frame draws all it is given
        SDL_Surface* s = testing_app::framePixels(w.h, dir + "/" + std::to_string(n++) + ".png");
        ASSERT_NE(s, nullptr);
        const Uint32 p = static_cast<const Uint32*>(s->pixels)[size_t(c.y) * size_t(s->pitch / 4) + size_t(c.x)];
        SDL_FreeSurface(s);
        auto near = [](Uint32 a, Uint32 b) {
            for (int sh = 0; sh < 24; sh += 8)
                if (std::abs(int((a >> sh) & 0xFF) - int((b >> sh) & 0xFF)) > 1) return false;
            return true;
        };
        EXPECT_TRUE(near(p & 0xFFFFFF, c.expect)) << std::hex << (p & 0xFFFFFF) << " against " << c.expect;
    }
}

TEST(Text, MissingFontStillLaysOutAndLogsOnce) {
    World w;
    auto* t = plat::newText(w.root(), "текст", 0, 0, "nofont.ttf", 30);
    plat::newText(w.root(), "ещё", 0, 0, "nofont.ttf", 30);
    EXPECT_GT(t->width, 0);
    auto logs = w.h.since(0, "log");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(std::string(logs[0]["text"]).find("nofont.ttf"), std::string::npos);
}

// Only a few faces of the font library are open at once, closed and opened again as sizes come
// and go: texts of more sizes than that, drawn in turn, look and measure as each size on its own.
TEST(Text, SizesDrawnInTurnLookAsEachSizeAlone) {
    const std::string font = "segoeuil.ttf";
    const std::vector<float> sizes = {18, 33, 47, 26, 21, 29, 38, 52, 15, 44, 18, 33};
    const std::string line = "Дышите медленно, AVA 112";
    const std::string dir = testing_app::newScratchDir("sizes");
    // All texts, or those of one size only, each in its own band of rows.
    auto draw = [&](float only, std::vector<float>* widths) -> SDL_Surface* {
        World w;
        for (size_t i = 0; i < sizes.size(); ++i)
            if (only == 0 || sizes[i] == only) {
                // Letters new to each text: a size seen before rasterises again.
                const std::string own = line + " " + char('a' + i) + char('m' + i);
                auto* t = plat::newText(w.root(), own, 360, 60 + 100 * float(i), font, sizes[i]);
                if (widths) widths->push_back(t->width);
            }
        return testing_app::framePixels(w.h, dir + "/" + std::to_string(int(only)) + ".png");
    };
    std::vector<float> widths;
    SDL_Surface* all = draw(0, &widths);
    ASSERT_TRUE(all);
    for (float size : std::set<float>(sizes.begin(), sizes.end())) {
        SCOPED_TRACE(size);
        std::vector<float> alone;
        SDL_Surface* one = draw(size, &alone);
        ASSERT_TRUE(one);
        size_t k = 0, inked = 0;
        for (size_t i = 0; i < sizes.size(); ++i) {
            if (sizes[i] != size) continue;
            EXPECT_FLOAT_EQ(alone.at(k++), widths.at(i));
            for (int y = 10 + 100 * int(i); y < 110 + 100 * int(i); ++y) {
                const auto* a = static_cast<const Uint32*>(all->pixels) + y * all->pitch / 4;
                const auto* b = static_cast<const Uint32*>(one->pixels) + y * one->pitch / 4;
                for (int x = 0; x < all->w; ++x) {
                    inked += a[x] != a[0];
                    if (a[x] != b[x]) {
                        ADD_FAILURE() << "text " << i << " differs at " << x << "," << y;
                        y = 1 << 20;
                        break;
                    }
                }
            }
        }
        EXPECT_GT(inked, 500u);  // the bands hold the texts
        SDL_FreeSurface(one);
    }
    SDL_FreeSurface(all);
}

TEST(Images, MissingImageLogsAndDrawsNothing) {
    World w;
    plat::newImage(w.root(), "no-such.png", 100, 100);
    EXPECT_TRUE(w.h.screenshot(testing_app::newScratchDir("shot") + "/missing-image.png"));
    auto logs = w.h.since(0, "log");
    ASSERT_GE(logs.size(), 1u);
    EXPECT_NE(std::string(logs[0]["text"]).find("no-such.png"), std::string::npos);
}

TEST(Audio, PlayingStateFollowsTheFileLengthOnTheVirtualClock) {
    World w;
    auto s = w.r().audio().loadSound("click01.mp3");
    ASSERT_TRUE(s->ok);
    EXPECT_GT(s->durationMs, 10);
    w.r().audio().play(s, 4);
    EXPECT_TRUE(w.r().audio().isPlaying(4));
    w.host().advance(s->durationMs + 1);
    EXPECT_FALSE(w.r().audio().isPlaying(4));
    w.r().audio().play(s, 3, -1);
    w.host().advance(100000);
    EXPECT_TRUE(w.r().audio().isPlaying(3));
    w.r().audio().stopAll();
    EXPECT_FALSE(w.r().audio().isPlaying(3));
    auto missing = w.r().audio().loadSound("no-such.mp3");
    EXPECT_FALSE(missing->ok);
    size_t mark = w.h.traceMark();
    w.r().audio().play(missing, 2);
    EXPECT_TRUE(w.h.since(mark, "play").empty());
    EXPECT_FALSE(w.r().audio().isPlaying(2));
}

TEST(Audio, NoDeviceGoesOnSilently) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    {
        World w;
        w.host().setAudioDevice(plat::makeAudioDevice());
        EXPECT_FALSE(w.r().audio().available());
        auto s = w.r().audio().loadSound("click01.mp3");
        w.r().audio().play(s, 4);
        EXPECT_TRUE(w.r().audio().isPlaying(4));
        auto logs = w.h.since(0, "log");
        ASSERT_EQ(logs.size(), 1u);
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// Sounds no screen asked for lately keep a small budget of their own (4 MB of what they hold:
// their files, or their samples where they are decoded whole): what a screen long left loaded
// is not kept for the rest of the run, while a sound the screen before prepared for this one
// stays.
TEST(Audio, SoundsOfScreensLongLeftAreNotKept) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto dev = plat::makeAudioDevice();
    ASSERT_TRUE(dev->open());
    const std::string dir = std::string(ROVNODUKH_SOURCE) + "/assets/";
    // Every sound of the app loaded whole by one screen: 11 MB of files, 100 MB of samples.
    struct Loaded {
        std::weak_ptr<plat::SoundData> data;
        uintmax_t bytes;
    };
    std::vector<Loaded> early;
    for (auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".mp3" && e.path().filename() != "444.mp3")
            early.push_back({dev->load(e.path().string(), false), e.file_size()});
    auto kept = [&] {
        uintmax_t n = 0, bytes = 0;
        for (auto& l : early)
            if (!l.data.expired()) ++n, bytes += l.bytes;
        return std::pair{n, bytes};
    };
    const size_t all = kept().first;
    EXPECT_GE(all, 10u);  // within the whole budget, for a visit that comes back
    dev->newScreen();     // the next screen prepares what the one after it plays
    dev->prepare(dir + "444.mp3", false);
    while (dev->preparing()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(kept().first, all);
    dev->newScreen();  // that one: the first screen's sounds are two screens old now
    std::weak_ptr<plat::SoundData> breathing = dev->load(dir + "444.mp3", false);
    EXPECT_FALSE(breathing.expired());
    auto [n, bytes] = kept();
    EXPECT_LT(n, all);
    EXPECT_GE(n, 1u);
    EXPECT_LE(bytes, uintmax_t(4) << 20);
    dev.reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);  // as found: the next test decodes with a mixer of its own
}

// What the mixer sends to the speaker for a sound loaded whole (kept as its file and decoded
// as it plays, where the platform can) or streamed (decoded ahead from its file while it
// plays) is the file's samples as the mixer decodes it whole: from the first sample, across
// the seam of a loop, and from a point part-way (a sound taken up again). SDL's disk driver
// writes the speaker's samples to a file, faster than real time.
TEST(Audio, ASoundSoundsAsTheFileDecodedWhole) {
    const std::string out = testing_app::newScratchDir("speaker") + "/out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    struct Case {
        const char* file;
        bool stream;
        int loops;
        double fromMs;
    } cases[] = {{"praktika-10.mp3", false, 0, 0},
                 {"444.mp3", false, 1, 0},
                 {"praktika-nachalo.mp3", false, 1, 1234.5},
                 {"praktika-10.mp3", true, 1, 0},
                 {"praktika-konec.mp3", true, 0, 2500}};
    for (auto& c : cases) {
        // ms for 1024 samples: about 20 times real time, a stream's about 2 times (it is decoded
        // ahead at a real stream's pace)
        setenv("SDL_DISKAUDIODELAY", c.stream ? "10" : "1", 1);
        const std::string path = std::string(ROVNODUKH_SOURCE) + "/assets/" + c.file;
        std::vector<Sint16> whole, heard;
        {
            auto dev = plat::makeAudioDevice();
            ASSERT_TRUE(dev->open()) << SDL_GetError();
            Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
            ASSERT_TRUE(chunk) << c.file;
            whole.assign(reinterpret_cast<Sint16*>(chunk->abuf),
                         reinterpret_cast<Sint16*>(chunk->abuf) + chunk->alen / 2);
            Mix_FreeChunk(chunk);
            auto sound = dev->load(path, c.stream);
            ASSERT_TRUE(sound) << c.file;
            EXPECT_NEAR(dev->lengthMs(sound), 1000.0 * double(whole.size()) / 44100, 0.01) << c.file;
            // The speaker has been writing silence since the device opened: on a loaded machine
            // the decoding above can take long enough for that to be most of the file.
            std::error_code sizeEc;
            const uintmax_t before = std::filesystem::file_size(out, sizeEc);
            dev->playFrom(2, sound, c.stream, c.loops, c.fromMs);
            // Until the speaker has had all of it and a little silence after.
            const auto want = (sizeEc ? 0 : before) + uintmax_t(whole.size() * (c.loops + 1) + 8820) * 2;
            for (int i = 0; i < 3000; ++i) {
                std::error_code ec;
                if (std::filesystem::file_size(out, ec) > want) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        std::ifstream f(out, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), {});
        heard.assign(reinterpret_cast<const Sint16*>(bytes.data()),
                     reinterpret_cast<const Sint16*>(bytes.data()) + bytes.size() / 2);
        std::vector<Sint16> expected;
        const auto from = size_t(c.fromMs * 44100 / 1000);
        expected.assign(whole.begin() + long(from), whole.end());
        for (int pass = 0; pass < c.loops; ++pass) expected.insert(expected.end(), whole.begin(), whole.end());
        expected.insert(expected.end(), 4410, 0);  // and then nothing
        // Before the play the speaker was silent; line both up at their first sound.
        auto firstSound = [](const std::vector<Sint16>& v) {
            return size_t(std::find_if(v.begin(), v.end(), [](Sint16 x) { return x != 0; }) - v.begin());
        };
        const size_t e0 = firstSound(expected), h0 = firstSound(heard);
        ASSERT_LT(e0, expected.size()) << c.file;
        ASSERT_GE(h0, e0) << c.file;
        ASSERT_GE(heard.size() - (h0 - e0), expected.size()) << c.file;
        size_t differ = 0, firstDiffer = expected.size();
        for (size_t i = 0; i < expected.size(); ++i)
            if (heard[h0 - e0 + i] != expected[i]) {
                ++differ;
                firstDiffer = std::min(firstDiffer, i);
            }
        EXPECT_EQ(differ, 0u) << c.file << ": first at sample " << firstDiffer << " of " << expected.size();
    }
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

TEST(Audio, Mp3LengthHonoursEncoderDelayAndPadding) {
    // The count tracks loop gaplessly: their playing length is exactly the breathing cycle.
    struct Case {
        const char* file;
        double ms;
    } cases[] = {{"444.mp3", 17764}, {"711.mp3", 22014}, {"delay7.mp3", 18481}};
    for (auto& c : cases) {
        std::string path = std::string(ROVNODUKH_SOURCE) + "/assets/" + c.file;
        EXPECT_NEAR(plat::mp3DurationMs(path), c.ms, 26.2) << c.file;
        EXPECT_NEAR(plat::decodeSoundMs(path), c.ms, 26.2) << c.file;
    }
    unsigned char junk[100] = {0};
    EXPECT_LT(plat::mp3DurationMsOfBytes(junk, sizeof junk), 0);
}

TEST(Device, ProfilesAndLiteralForm) {
    struct Case {
        const char* name;
        bool ok;
        int W, H;
        float T;
        const char* platform;
    } cases[] = {
        {"720x1280", true, 720, 1280, 0, "android"},
        {"1080x2340", true, 1080, 2340, 80, "android"},
        {"750x1334", true, 750, 1334, 40, "ios"},
        {"1125x2436", true, 1125, 2436, 132, "ios"},
        {"800x1280+24:ios", true, 800, 1280, 24, "ios"},
        // A named shape written with its platform keeps its inset; a given inset wins.
        {"1125x2436:ios", true, 1125, 2436, 132, "ios"},
        {"750x1334:ios", true, 750, 1334, 40, "ios"},
        {"1080x2340:ios", true, 1080, 2340, 80, "ios"},
        {"1125x2436+0:ios", true, 1125, 2436, 0, "ios"},
        // Landscape: the portrait column of the window's default shape, the screen's height.
        {"2400x1080", true, 498, 1080, 0, "android"},
        {"2436x1125+44:ios", true, 519, 1125, 44, "ios"},
        {"640x960", true, 640, 960, 0, "android"},
        {"640x", false, 0, 0, 0, ""},
        {"x960", false, 0, 0, 0, ""},
        {"640x960:windows", false, 0, 0, 0, ""},
        {"640x960+abc", false, 0, 0, 0, ""},
        {"10x10", false, 0, 0, 0, ""},
    };
    for (auto& c : cases) {
        auto d = plat::deviceProfile(c.name);
        ASSERT_EQ(bool(d), c.ok) << c.name;
        if (!d) continue;
        EXPECT_EQ(d->W, c.W) << c.name;
        EXPECT_EQ(d->H, c.H) << c.name;
        EXPECT_FLOAT_EQ(d->T, c.T) << c.name;
        EXPECT_FLOAT_EQ(d->Hs, float(c.H) - c.T) << c.name;
        EXPECT_EQ(d->platform, c.platform) << c.name;
        // The screen is the shape as named.
        const std::string n = c.name;
        EXPECT_EQ(std::to_string(d->screenW) + "x" + std::to_string(d->screenH),
                  n.substr(0, n.find_first_of("+:")))
            << c.name;
    }
}

TEST(Script, LinesAndErrors) {
    World w;
    int taps = 0;
    auto* t = plat::newText(w.root(), "  два пробела ", 360, 640, "segoeuil.ttf", 40);
    t->onTap = [&](const plat::TapEvent&) { return ++taps, true; };
    std::istringstream ok("# comment\n\nwait 100\ntap-text \"  два пробела \"\nkey volumeUp\nquit\nbogus\n");
    std::string err;
    EXPECT_TRUE(w.h.runScript(ok, &err)) << err;
    EXPECT_EQ(taps, 1);
    EXPECT_NEAR(w.r().clock().now(), 100 + 1000.0 / 60, 1e-6);
    struct Bad {
        const char* script;
        const char* needle;
    } bad[] = {{"wait\n", "line 1"},
               {"tap 1\n", "tap needs"},
               {"\nfly 1 2\n", "line 2: unknown"},
               {"tap-text nothing\n", "nothing"},
               {"alert 1\n", "no alert"},
               {"tap-text \"open\n", "quoted"}};
    for (auto& b : bad) {
        std::istringstream in(b.script);
        err.clear();
        EXPECT_FALSE(w.h.runScript(in, &err)) << b.script;
        EXPECT_NE(err.find(b.needle), std::string::npos) << b.script << " -> " << err;
    }
    std::string out;
    EXPECT_TRUE(plat::parseTextArg("\"a\\nb \\\"c\\\"\"", &out));
    EXPECT_EQ(out, "a\nb \"c\"");
}

TEST(Scene, AScreenFadingOutTakesNoInput) {
    World w;
    int oldTaps = 0;
    w.r().scenes().registerScene("a", [&] {
        return plat::SceneHandlers{[&](plat::Scene& s) {
                                       auto* r = plat::newRect(s.view, 360, 640, 720, 1280);
                                       r->onTap = [&](const plat::TapEvent&) { return ++oldTaps, true; };
                                   },
                                   nullptr, nullptr, nullptr};
    });
    w.r().scenes().registerScene("b", [] { return plat::SceneHandlers{}; });
    w.r().scenes().gotoScene("a", "none", 0);
    w.h.tap(100, 100);
    EXPECT_EQ(oldTaps, 1);
    w.r().scenes().gotoScene("b", "crossFade", 400);
    w.h.tap(100, 100);  // mid-fade: "a" is still drawn but already left
    EXPECT_EQ(oldTaps, 1);
}

// The browser holds a screen's opening until its files have come; the opening that comes late
// must not override one asked for after it, and the gate is asked only for screens to build.
TEST(Scene, GateHoldsAnOpeningAndDropsOneOvertakenByAnother) {
    World w;
    for (const char* id : {"menu", "slow", "other"})
        w.r().scenes().registerScene(id, [] { return plat::SceneHandlers{}; });
    std::set<std::string> here = {"menu"};  // scenes whose files have come
    std::vector<std::string> asked;
    std::map<std::string, std::function<void()>> held;
    w.r().scenes().setGate([&](const std::string& id, std::function<void()> proceed) {
        asked.push_back(id);
        if (here.count(id)) return true;
        held[id] = std::move(proceed);
        return false;
    });
    auto arrive = [&](const std::string& id) {
        here.insert(id);
        held.at(id)();
    };
    EXPECT_TRUE(w.r().scenes().gotoScene("menu", "none", 0));
    EXPECT_EQ(w.r().scenes().currentSceneId(), "menu");

    // Held, then let through when the files are in.
    EXPECT_TRUE(w.r().scenes().gotoScene("slow", "none", 0));
    EXPECT_EQ(w.r().scenes().currentSceneId(), "menu");
    EXPECT_EQ(w.r().scenes().scene("slow"), nullptr);  // nothing is built while it waits
    arrive("slow");
    EXPECT_EQ(w.r().scenes().currentSceneId(), "slow");

    // Two openings held in turn: the first one's late answer is stale, the second one's opens.
    w.r().scenes().gotoScene("menu", "none", 0);
    w.r().scenes().removeHidden();
    here.erase("slow");
    w.r().scenes().gotoScene("slow", "none", 0);
    w.r().scenes().gotoScene("other", "none", 0);
    arrive("slow");
    EXPECT_EQ(w.r().scenes().currentSceneId(), "menu");
    arrive("other");
    EXPECT_EQ(w.r().scenes().currentSceneId(), "other");

    // A scene that exists is not asked about, nor an unknown id (which fails as before).
    size_t before = asked.size();
    w.r().scenes().gotoScene("menu", "none", 0);
    EXPECT_FALSE(w.r().scenes().gotoScene("nowhere", "none", 0));
    EXPECT_EQ(asked.size(), before);
}
