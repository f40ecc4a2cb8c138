// The device taking another size while the app runs (a turned phone, a resized browser): the
// screen is laid out again at the new size as if opened there, and what the user has on it stays.
#include <SDL_image.h>

#include <cmath>

#include "app/diary.h"
#include "fixture.h"
#include "platform/channels.h"
#include "platform/input.h"
#include "platform/scenes.h"
#include "platform/services.h"
#include "platform/widgets.h"

using testing_app::App;

namespace {

plat::Device shape(const std::string& name) { return *plat::deviceProfile(name); }

// The screen as drawn now, in ARGB.
SDL_Surface* shot(App& a, const std::string& file) {
    if (!a.h->screenshot(file)) return nullptr;
    SDL_Surface* s = IMG_Load(file.c_str());
    if (!s) return nullptr;
    SDL_Surface* out = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    return out;
}

// Mean difference per channel (of 255) of two pictures of one size.
double meanDiff(SDL_Surface* a, SDL_Surface* b) {
    double sum = 0;
    for (int y = 0; y < a->h; ++y) {
        auto* pa = static_cast<const Uint32*>(a->pixels) + size_t(y) * size_t(a->pitch / 4);
        auto* pb = static_cast<const Uint32*>(b->pixels) + size_t(y) * size_t(b->pitch / 4);
        for (int x = 0; x < a->w; ++x)
            for (int k = 0; k < 24; k += 8) sum += std::abs(int((pa[x] >> k) & 0xFF) - int((pb[x] >> k) & 0xFF));
    }
    return sum / (double(a->w) * a->h * 3);
}

plat::Object* named(App& a, const std::string& name) { return testing_app::shownNamed(a, name); }

void tapNamed(App& a, const std::string& name) {
    testing_app::tapInView(a, name);
    a.h->wait(450);
}

// Events of the trace from the `k`-th on with this "ev".
std::vector<plat::json> eventsSince(App& a, size_t k, const std::string& ev) {
    std::vector<plat::json> out;
    const auto& all = a.r().trace().events();
    for (size_t i = k; i < all.size(); ++i)
        if (all[i].value("ev", "") == ev) out.push_back(all[i]);
    return out;
}

}  // namespace

TEST(Layout, AScreenLaidOutAgainLooksAsOneOpenedAtTheNewSize) {
    // A phone turned to landscape and back, a browser window made larger or smaller: pixel for
    // pixel (up to the text's antialiasing) what a run started at that size shows.
    struct Case {
        const char *from, *to, *screen;
    } cases[] = {
        {"720x1280", "1080x2340", "menu"},
        {"1080x2340", "498x1080", "menu3-1"},      // the portrait column of a landscape phone
        {"498x1080", "1080x2340", "page1-1"},      // and back upright
        {"720x1280", "750x1334:ios", "page5-1"},   // a scrolled text
        {"1125x2436:ios", "720x1280", "page3-4"},  // a section page with its buttons
        {"720x1280", "1080x2340", "splash"},       // during the splash: the menu comes at the new size
    };
    const std::string dir = testing_app::newScratchDir("layout");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to + " on " + c.screen);
        const bool splash = std::string(c.screen) == "splash";
        const std::string id = splash ? "menu" : c.screen;
        SDL_Surface* fresh = nullptr;
        {
            App a(c.to);
            if (id != "menu") a.open(id);
            a.h->wait(1500);
            fresh = shot(a, dir + "/fresh.png");
        }
        SDL_Surface* again = nullptr;
        {
            App a(c.from, 1, !splash);
            if (splash) {
                a.h->wait(1200);
            } else if (id != "menu") {
                a.open(id);
            }
            a.h->wait(300);
            ASSERT_TRUE(a.host().setDevice(shape(c.to)));
            EXPECT_FALSE(a.host().setDevice(shape(c.to))) << "the same size again changes nothing";
            a.h->wait(splash ? 3500 : 1500);
            EXPECT_EQ(a.current(), id);
            again = shot(a, dir + "/again.png");
        }
        ASSERT_TRUE(fresh && again);
        EXPECT_EQ(again->w, fresh->w);
        EXPECT_EQ(again->h, fresh->h);
        if (again->w == fresh->w && again->h == fresh->h) {
            EXPECT_LT(meanDiff(again, fresh), 1.0);
        }
        SDL_FreeSurface(fresh);
        SDL_FreeSurface(again);
    }
}

TEST(Layout, TypedTextAnOpenAlertAndTheTypingStayThroughANewSize) {
    App a;
    a.open("page3-4");
    tapNamed(a, "button:Мой дневник");
    tapNamed(a, "button:Новая запись");
    ASSERT_EQ(a.current(), "page3-4-2");
    tapNamed(a, "fieldBox:1");
    ASSERT_TRUE(a.r().input().textInputActive());
    a.r().input().textInput("в метро");
    const size_t before = a.r().trace().events().size();
    ASSERT_TRUE(a.host().setDevice(shape("1080x2340")));
    a.h->wait(400);
    EXPECT_EQ(a.current(), "page3-4-2");
    EXPECT_EQ(app::diary::draft->situation, "в метро");
    // Typing goes on in the same field, and the keyboard was never put away meanwhile.
    ASSERT_TRUE(a.r().input().textInputActive());
    EXPECT_TRUE(eventsSince(a, before, "textInput").empty());
    a.r().input().textInput(", душно");
    ASSERT_NE(named(a, "field:1"), nullptr);
    EXPECT_EQ(named(a, "field:1")->text(), "в метро, душно|");
    // The field stays above the half a phone's keyboard covers, at the new size.
    const plat::RectF box = named(a, "fieldBox:1")->screenBounds();
    EXPECT_LT(box.y + box.h, a.H() / 2);

    // An alert open when the size changes stays open, drawn at the new size, and answers.
    a.r().input().key("return", "down");
    a.r().input().key("return", "up");
    tapNamed(a, "button:Отмена");
    ASSERT_TRUE(a.r().system().alertOpen());
    const std::string title = a.r().system().openAlert()["title"];
    ASSERT_TRUE(a.host().setDevice(shape("498x1080")));
    a.h->wait(300);
    ASSERT_EQ(a.r().system().alertCount(), 1u);
    EXPECT_EQ(a.r().system().openAlert()["title"], title);
    for (plat::Object* o : a.h->allObjects())
        if (o->name == "alert-box") {
            EXPECT_NEAR(o->screenBounds().w, 0.82f * 498, 2);
        }
    a.h->answerAlert(2);  // go on with the entry
    a.h->wait(300);
    EXPECT_EQ(a.current(), "page3-4-2");
    EXPECT_EQ(app::diary::draft->situation, "в метро, душно");
}

TEST(Layout, ANarrationPlaysOnAndTheTextKeepsItsPlace) {
    App a;
    a.open("page4-1");
    a.h->wait(6000);
    ASSERT_TRUE(a.r().audio().isPlaying(3));
    // Halfway down the text.
    std::vector<plat::ScrollView*> views;
    for (plat::Object* o : a.h->allObjects())
        if (auto* s = dynamic_cast<plat::ScrollView*>(o); s && a.h->sceneOf(o) == "page4-1") views.push_back(s);
    ASSERT_EQ(views.size(), 1u);
    plat::ScrollView* s = views[0];
    s->scrollTo(0, s->minScrollY() + 0.5f * (s->maxScrollY() - s->minScrollY()));
    const size_t before = a.r().trace().events().size();
    ASSERT_TRUE(a.host().setDevice(shape("1080x2340")));
    a.h->wait(2000);
    // Not started again, not stopped, and no click of a screen being built.
    EXPECT_TRUE(eventsSince(a, before, "play").empty());
    EXPECT_TRUE(eventsSince(a, before, "stop").empty());
    EXPECT_TRUE(a.r().audio().isPlaying(3));
    EXPECT_EQ(a.r().audio().channelFile(3), "audiotabletka.mp3");
    views.clear();
    for (plat::Object* o : a.h->allObjects())
        if (auto* v = dynamic_cast<plat::ScrollView*>(o); v && a.h->sceneOf(o) == "page4-1") views.push_back(v);
    ASSERT_EQ(views.size(), 1u);
    s = views[0];
    const float along = (s->scrollY() - s->minScrollY()) / (s->maxScrollY() - s->minScrollY());
    EXPECT_NEAR(along, 0.5f, 0.02f);
    // Leaving stops it as before.
    a.h->back();
    a.h->wait(500);
    EXPECT_FALSE(a.r().audio().isPlaying(3));
}

TEST(Layout, ABreathingExerciseUnderWayGoesOnInStep) {
    float laidOut = 0;
    {
        App a;
        a.open("page3-1-1");
        tapNamed(a, "card");  // the exercise begins: the count plays, the lungs move with it
        a.h->wait(7300);
        ASSERT_TRUE(a.r().audio().isPlaying(3));
        const float lungs = named(a, "lungsFill")->yScale;
        const size_t before = a.r().trace().events().size();
        ASSERT_TRUE(a.host().setDevice(shape("1080x2340")));
        // Right away the lungs stand where they stood, the card stays away, and the narration
        // does not begin again.
        ASSERT_NE(named(a, "lungsFill"), nullptr);
        EXPECT_NEAR(named(a, "lungsFill")->yScale, lungs, 0.02f);
        EXPECT_EQ(named(a, "card")->alpha, 0);
        a.h->wait(3000);
        EXPECT_TRUE(eventsSince(a, before, "play").empty());
        EXPECT_TRUE(eventsSince(a, before, "stop").empty());
        EXPECT_TRUE(a.r().audio().isPlaying(3));
        EXPECT_FALSE(a.r().audio().isPlaying(2));
        laidOut = named(a, "lungsFill")->yScale;
    }
    // In step with a visit that never changed size (one app at a time: its state is global).
    App b("1080x2340");
    b.open("page3-1-1");
    tapNamed(b, "card");
    b.h->wait(7300 + 3000);
    EXPECT_NEAR(laidOut, named(b, "lungsFill")->yScale, 0.02f);
}

TEST(Layout, ATapAtTheNewSizeLandsWhereItIsDrawn) {
    App a;
    ASSERT_TRUE(a.host().setDevice(shape("1080x2340")));
    a.h->wait(400);
    std::string err;
    ASSERT_TRUE(a.h->tapText("01. \nПаническая \nатака", &err)) << err;
    a.h->wait(500);
    EXPECT_EQ(a.current(), "menu1-1");
}
