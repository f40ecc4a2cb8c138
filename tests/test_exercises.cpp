// The exercises: the three breathing pages, attention training and the audio tablet, through
// the whole app on the virtual clock.
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/backend.h"
#include "platform/channels.h"
#include "platform/mp3info.h"
#include "platform/services.h"

using testing_app::App;

namespace {

// The named object in the current screen, or null.
plat::Object* named(App& a, const std::string& name) {
    // Walks the scene's tree with an explicit stack. The child added last is popped first, so if
    // two objects share a name, the later sibling's branch wins. The pointer is still owned by the
    // scene, so look the object up again after opening another page or visiting the same one
    // twice.
    plat::Scene* sc = a.r().scenes().scene(a.current());
    if (!sc) return nullptr;
    std::vector<plat::Object*> stack{sc->view};
    while (!stack.empty()) {
        plat::Object* o = stack.back();
        stack.pop_back();
        if (o->name == name) return o;
        if (o->kind == plat::Kind::Group)
            for (auto& c : static_cast<plat::Group*>(o)->children) stack.push_back(c.get());
    }
    return nullptr;
}

// A missing object is recorded as a failure, but the test runs on with a default rectangle. Check
// named() with an ASSERT first where the following steps would make no sense without the object.
plat::RectF bounds(App& a, const std::string& name) {
    plat::Object* o = named(a, name);
    EXPECT_NE(o, nullptr) << name;
    return o ? o->screenBounds() : plat::RectF{};
}

void tapCentre(App& a, const plat::RectF& b) { a.h->tap(b.x + b.w / 2, b.y + b.h / 2); }

void pressBackButton(App& a) { tapCentre(a, bounds(a, "navigationBarLeft")); }

// Index of the first trace event of kind `ev` on channel `ch` after `mark`, or -1.
int indexOf(App& a, size_t mark, const std::string& ev, const plat::json& ch) {
    // The result indexes the list that since(mark) returns, so it can only be compared with, or
    // used to subscript, results taken with the same mark. A null `ch` matches events on any
    // channel, which suits "idle" and "scene"; a channel may also be the string "all".
    auto t = a.h->since(mark);
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i]["ev"] == ev && (ch.is_null() || t[i]["ch"] == ch)) return int(i);
    return -1;
}

// What one breathing page is expected to show and play. `narration` is the spoken introduction on
// channel 2, `count` the looping voice on channel 3 that goes with the lungs animation.
struct Breathing {
    const char* id;
    const char* title;
    const char* instruction;
    const char* rhythm;
    const char* narration;
    const char* count;
    double cycleMs;
    double inMs;  // the in-breath
};

// The times here are repeated as literals in the lungs test below (c1 to c3 and the ends of the
// in-breaths), so a changed technique has to be changed in both places.
const Breathing kBreathing[] = {
    {"page3-1-1", "Техника 1",
     "Для прекращения приступа необходимо нормализовать дыхание, выполняя вдохи, задержки и выдохи под счет.",
     "Вдох на 4 счета \nЗадержка на 4 счета \nВыдох на 4 счета", "444text.mp3", "444.mp3", 17764, 6429},
    {"page3-1-2", "Техника 2",
     "Нормализовать дыхание во время ПА можно с помощью медленных вдохов и ещё более медленных выдохов под "
     "счет.",
     "Вдох на 7 счетов \nВыдох на 11 счетов", "711text.mp3", "711.mp3", 22014, 9000},
    {"page3-1-3", "Техника 3",
     "Нормализовать дыхание и избавиться от мучительных симптомов можно с помощью задержки дыхания.",
     "Медленный вдох \nМедленный выдох \nЗадержка на 7 секунд", "delay7text.mp3", "delay7.mp3", 18481, 5254},
};

}  // namespace

// ---- breathing -------------------------------------------------------------------------------

TEST(Breathing, EveryVisitStartsWithTheCardAndTheNarrationFromItsStart) {
    for (const Breathing& p : kBreathing) {
        SCOPED_TRACE(p.id);
        App a;
        // Both visits share one App, so anything the page leaves behind after the first visit
        // shows up in the checks of the second.
        for (int visit = 1; visit <= 2; ++visit) {
            SCOPED_TRACE(visit);
            size_t mark = a.h->traceMark();
            a.open(p.id);
            // Screen sleep off, then the narration once on channel 2, then the frame's click.
            int idle = indexOf(a, mark, "idle", nullptr);
            int narration = indexOf(a, mark, "play", 2);
            int click = indexOf(a, mark, "play", 4);
            // indexOf gives -1 for a missing event, which would pass as "earlier" in the order
            // checks and wrap to a huge subscript when cast to size_t. These two asserts rule that
            // out. The click needs none: it must come after a narration index that is at least 0.
            ASSERT_GE(idle, 0);
            ASSERT_GE(narration, 0);
            EXPECT_EQ(a.h->since(mark)[size_t(idle)]["on"], false);
            EXPECT_LT(idle, narration);
            EXPECT_LT(narration, click);
            auto n = a.h->since(mark)[size_t(narration)];
            EXPECT_EQ(n["file"], p.narration);
            EXPECT_EQ(n["loops"], 0);
            EXPECT_FALSE(n.contains("stream"));  // loaded whole
            // Exactly the narration and the click: the count track must not start before the card
            // is tapped.
            EXPECT_EQ(a.h->since(mark, "play").size(), 2u);
            // GoogleTest evaluates the streamed message only when the check fails, so the [0] is
            // never applied to an empty list. The same pattern is used further down.
            EXPECT_TRUE(a.h->since(mark, "log").empty()) << a.h->since(mark, "log")[0].dump();
            EXPECT_FALSE(a.r().audio().isPlaying(3));
            EXPECT_EQ(a.r().audio().channelFile(2), p.narration);

            // The starting state: card nearly opaque and lungs empty. Empty is a scale of 0.001,
            // not 0, and the same value is the low end of every breath in the cycle test.
            EXPECT_FLOAT_EQ(named(a, "card")->alpha, 0.96f);
            EXPECT_FLOAT_EQ(named(a, "lungsFill")->yScale, 0.001f);
            EXPECT_NE(a.h->findText(p.title), nullptr);
            EXPECT_NE(a.h->findText(p.instruction), nullptr);
            EXPECT_NE(a.h->findText(p.rhythm), nullptr);
            EXPECT_NE(a.h->findText("Закрыть"), nullptr);

            // Run the exercise on the first visit; the second must not remember it.
            if (visit == 1) {
                // Five seconds is still within the first in-breath of all three techniques, the
                // shortest being 5254 ms. The page is therefore left with partly filled lungs and
                // the count playing, the state most likely to leak into the second visit.
                tapCentre(a, bounds(a, "card"));
                a.h->wait(5000);
                a.open("menu");
            }
        }
        // Without a tap the page stays with its card, awake and silent once the narration ends.
        a.h->wait(120000);
        EXPECT_FALSE(a.r().system().idleTimer());
        EXPECT_FALSE(a.r().audio().isPlaying(2));
        EXPECT_FALSE(a.r().audio().isPlaying(3));
        EXPECT_GT(named(a, "card")->alpha, 0);
    }
}

// Covers each part of the card on each page, with a new App for every pair, because only the first
// tap on a page counts.
TEST(Breathing, FirstTapOnAnyPartOfTheCardStartsTheExerciseLaterTapsDoNothing) {
    for (const char* part : {"card", "cardIcon", "cardLabel"}) {
        for (const Breathing& p : kBreathing) {
            SCOPED_TRACE(std::string(p.id) + " " + part);
            App a;
            a.open(p.id);
            // One second in, the narration is still speaking, so the tap has to interrupt it
            // rather than find channel 2 already quiet.
            a.h->wait(1000);
            ASSERT_TRUE(a.r().audio().isPlaying(2));
            plat::RectF b = bounds(a, part);
            // Tap the card's rectangle near its corner, away from the icon and the label.
            if (std::string(part) == "card") b = {b.x + 10, b.y + 10, 20, 20};
            size_t mark = a.h->traceMark();
            tapCentre(a, b);
            // Zero point of the exercise. The virtual clock stands still between calls, so this is
            // the moment the animation started, and later positions can be computed from it
            // exactly.
            const double t0 = a.r().clock().now();
            auto plays = a.h->since(mark, "play");
            ASSERT_EQ(plays.size(), 2u);
            EXPECT_EQ(plays[0]["ch"], 4);
            EXPECT_EQ(plays[1]["ch"], 3);
            EXPECT_EQ(plays[1]["file"], p.count);
            EXPECT_EQ(plays[1]["loops"], -1);
            // The narration has to be silenced before the count begins, or two voices would
            // overlap on channels 2 and 3.
            EXPECT_LT(indexOf(a, mark, "stop", 2), indexOf(a, mark, "play", 3));
            EXPECT_FALSE(a.r().audio().isPlaying(2));
            for (const char* o : {"card", "cardIcon", "cardLabel"})
                EXPECT_EQ(named(a, o)->effectiveAlpha(), 0) << o;

            // Later taps where the card stood: no click, no restart, no second animation.
            a.h->wait(1000);
            // The faded parts are still in the scene tree, so bounds() still finds where they
            // stood. The new mark leaves out the events of the first tap, so even a single click
            // sound fails the check.
            mark = a.h->traceMark();
            for (const char* o : {"card", "cardIcon", "cardLabel"}) tapCentre(a, bounds(a, o));
            EXPECT_TRUE(a.h->since(mark).empty()) << a.h->since(mark)[0].dump();
            EXPECT_EQ(a.r().audio().channelFile(3), p.count);
            // One animation only, the one the first tap started.
            a.host().advanceTo(t0 + p.inMs / 2);
            // Halfway through the in-breath the scale is 0.001 + 0.999 / 2 = 0.5005. Had the taps
            // a second later restarted the animation, technique 1 would be only 2214.5 of 6429 ms
            // in, at about 0.345.
            EXPECT_NEAR(named(a, "lungsFill")->yScale, 0.5005f, 2e-4);
        }
    }
}

TEST(Breathing, TapBesideTheCardDoesNothing) {
    for (const Breathing& p : kBreathing) {
        SCOPED_TRACE(p.id);
        App a;
        a.open(p.id);
        plat::RectF card = bounds(a, "card");
        const float w = float(a.r().device().W), h = float(a.r().device().H);
        size_t mark = a.h->traceMark();
        // Each point lies midway between an edge of the card and the edge of the free area on that
        // side, so the taps miss both the card and the navigation bar on any screen size.
        a.h->tap(w / 2, (card.y + card.h + h) / 2);        // below the card
        a.h->tap(w / 2, (app::barBottom() + card.y) / 2);  // above it
        a.h->tap(card.x / 2, h / 2);                       // beside it
        EXPECT_TRUE(a.h->since(mark).empty()) << a.h->since(mark)[0].dump();
        EXPECT_GT(named(a, "card")->alpha, 0);
        EXPECT_TRUE(a.r().audio().isPlaying(2));
        EXPECT_FLOAT_EQ(named(a, "lungsFill")->yScale, 0.001f);
    }
}

TEST(Breathing, LungsFollowEachTechniquesCycleWithoutDrift) {
    const float mid = 0.5005f;  // halfway between 0.001 and 1
    // Expected scale `t` ms into a linear breath lasting `of` ms, between 0.001 and 1. For
    // example, rising(6329, 6429) is about 0.9845, and falling(100, 5255) is about 0.9810.
    auto rising = [](double t, double of) { return float(0.001 + 0.999 * t / of); };
    auto falling = [](double t, double of) { return float(1 - 0.999 * t / of); };
    struct Sample {
        double t;  // ms since the tap
        float yScale;
    };
    struct Case {
        const char* id;
        std::vector<Sample> samples;
    };
    // Each cycle is the sum of its phases. Technique 1: 6429 in + 6080 held + 5255 out = 17764.
    // Technique 2: 9000 in + 13014 out = 22014. Technique 3: 5254 in + 4746 out + 8481 empty =
    // 18481. The samples after ten cycles are the ones that expose drift, since a small error per
    // cycle has added up by then.
    const double c1 = 17764, c2 = 22014, c3 = 18481;
    // clang-format off
    const Case cases[] = {
        // Technique 1: full from 6429 to 12509 ms, out until 17764.
        {"page3-1-1",
         {{0, 0.001f}, {3214.5, mid}, {6329, rising(6329, 6429)}, {6429, 1}, {9469, 1}, {12509, 1},
          {12609, falling(100, 5255)}, {15136.5, mid}, {c1, 0.001f},
          {c1 + 3214.5, mid}, {c1 + 6329, rising(6329, 6429)}, {c1 + 6429, 1}, {c1 + 12509, 1},
          {c1 + 12609, falling(100, 5255)}, {2 * c1, 0.001f},
          {10 * c1 + 6329, rising(6329, 6429)}, {10 * c1 + 12609, falling(100, 5255)}}},
        // Technique 2: the out-breath follows the in-breath at once.
        {"page3-1-2",
         {{4500, mid}, {8800, rising(8800, 9000)}, {9000, 1}, {9200, falling(200, 13014)}, {15507, mid},
          {c2, 0.001f}, {c2 + 4500, mid}, {c2 + 8800, rising(8800, 9000)}, {c2 + 9000, 1},
          {c2 + 9200, falling(200, 13014)}, {2 * c2, 0.001f},
          {10 * c2 + 8800, rising(8800, 9000)}, {10 * c2 + 9200, falling(200, 13014)}}},
        // Technique 3: empty from 10000 ms for 8481 ms, then the next in-breath.
        {"page3-1-3",
         {{2627, mid}, {5254, 1}, {7627, mid}, {9900, falling(4646, 4746)}, {10000, 0.001f},
          {14240, 0.001f}, {18400, 0.001f}, {c3, 0.001f}, {c3 + 100, rising(100, 5254)},
          {c3 + 5254, 1}, {c3 + 10000, 0.001f}, {c3 + 18400, 0.001f}, {2 * c3 + 100, rising(100, 5254)},
          {10 * c3 + 100, rising(100, 5254)}, {10 * c3 + 18400, 0.001f}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        App a;
        a.open(c.id);
        tapCentre(a, bounds(a, "card"));
        const double t0 = a.r().clock().now();
        // The pointer is kept for the whole run of samples, which works because the page is not
        // left in between.
        plat::Object* fill = named(a, "lungsFill");
        ASSERT_NE(fill, nullptr);
        double last = -1;
        for (const Sample& s : c.samples) {
            // The clock is only ever moved forward, so the samples must ascend. `last` starts at
            // -1 to let a sample at 0 ms through.
            ASSERT_GT(s.t, last) << "samples in time order";
            last = s.t;
            a.host().advanceTo(t0 + s.t);
            // The tolerance is tight in time as well: on technique 1's in-breath, 2e-4 of scale
            // equals about 1.3 ms. After ten cycles that allows an error of roughly 0.13 ms per
            // cycle.
            EXPECT_NEAR(fill->yScale, s.yScale, 2e-4) << c.id << " at " << s.t << " ms";
        }
        // The fill grows from its bottom edge: that edge stays where it is.
        EXPECT_FLOAT_EQ(fill->anchorY, 1);
    }
}

TEST(Breathing, LeavingStopsAllSoundAndTurnsScreenSleepOn) {
    // Twelve runs: during the narration or the exercise, by button or by key, on each page. The
    // two phases differ in which channel is sounding and in whether the lungs are moving.
    for (bool exercise : {false, true}) {
        for (bool key : {false, true}) {
            for (const Breathing& p : kBreathing) {
                SCOPED_TRACE(std::string(p.id) + (exercise ? " exercise" : " narration") +
                             (key ? " back key" : " back button"));
                App a;
                a.open(p.id);
                if (exercise) tapCentre(a, bounds(a, "card"));
                a.h->wait(3000);
                ASSERT_FALSE(a.r().system().idleTimer());
                size_t mark = a.h->traceMark();
                if (key)
                    a.h->back();
                else
                    pressBackButton(a);
                auto scenes = a.h->since(mark, "scene");
                ASSERT_EQ(scenes.size(), 1u);
                EXPECT_EQ(scenes[0]["id"], "menu3-2");
                EXPECT_EQ(scenes[0]["ms"], 250);
                EXPECT_TRUE(a.r().system().idleTimer());
                EXPECT_GE(indexOf(a, mark, "stop", "all"), 0);
                // Screen sleep has to be restored before the change of scene is issued, as part of
                // leaving the page.
                EXPECT_LT(indexOf(a, mark, "idle", nullptr), indexOf(a, mark, "scene", nullptr));
                for (int ch : {2, 3}) EXPECT_FALSE(a.r().audio().isPlaying(ch)) << ch;
                // Nothing of the page keeps running once it is gone.
                a.h->wait(300);
                // The wait outlasts the 250 ms transition, so an animation still running now could
                // only be one that the page failed to stop.
                EXPECT_FALSE(a.host().animating());
            }
        }
    }
}

// Each count track loops beside a lungs cycle of fixed length: decoded as the app decodes it,
// it must last that cycle, or every loop shifts the voice against the lungs.
TEST(Breathing, CountTracksLastTheirCycleWithinOneMp3Frame) {
    // An MPEG-1 Layer III frame holds 1152 samples and a track is a whole number of frames, so it
    // can't be cut to the exact millisecond of a cycle. One frame at 44.1 kHz is the margin.
    const double frameMs = 1152 * 1000.0 / 44100;  // 26.1 ms
    for (const Breathing& p : kBreathing) {
        std::string path = testing_app::assetDir() + "/" + p.count;
        double mixer = plat::decodeSoundMs(path);
        double frames = plat::mp3DurationMs(path);
        EXPECT_NEAR(mixer, p.cycleMs, frameMs) << p.count << " decoded by the mixer";
        EXPECT_NEAR(frames, p.cycleMs, frameMs) << p.count << " from its frames";
    }
}

// ---- attention training ----------------------------------------------------------------------

namespace {
// The ASSERT returns from this helper only. If the label is not found, the failure is recorded and
// the calling test carries on.
void release(App& a, const char* label) { ASSERT_TRUE(a.h->tapText(label)) << label; }
}  // namespace

TEST(Attention, OpeningPlaysOnlyTheClick) {
    App a;
    size_t mark = a.h->traceMark();
    a.open("page3-2-1");
    auto plays = a.h->since(mark, "play");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0]["ch"], 4);
    EXPECT_TRUE(a.h->since(mark, "idle").empty());
    EXPECT_TRUE(a.h->since(mark, "log").empty());
    EXPECT_NE(a.h->findText("Умение переключать внимание с внутренних переживаний на внешние факторы  и обратно "
                            "помогает справиться ПА. Начнем тренировку?"),
              nullptr);
    EXPECT_NE(a.h->findText("Техника 1"), nullptr);
    // A minute of waiting shows that nothing starts by itself here, unlike on the breathing pages
    // and the audio tablet.
    a.h->wait(60000);
    EXPECT_TRUE(a.h->since(mark, "stop").empty());
    EXPECT_EQ(a.h->since(mark, "play").size(), 1u);
}

TEST(Attention, StopBeforeStartTurnsSleepOnAndStaysSilent) {
    App a;
    a.open("page3-2-1");
    // Opening this page doesn't touch screen sleep, so the test turns it off by hand; otherwise
    // the check after Stop would prove nothing. The mark comes afterwards so that this call isn't
    // counted among the "idle" events.
    a.r().system().setIdleTimer(false);
    size_t mark = a.h->traceMark();
    release(a, "Стоп");
    EXPECT_TRUE(a.r().system().idleTimer());
    ASSERT_EQ(a.h->since(mark, "idle").size(), 1u);
    EXPECT_EQ(a.h->since(mark, "idle")[0]["on"], true);
    EXPECT_GE(indexOf(a, mark, "stop", "all"), 0);
    EXPECT_TRUE(a.h->since(mark, "play").empty());
}

TEST(Attention, ButtonsActOnReleaseWithTheirLabelDimmedWhilePressed) {
    App a;
    a.open("page3-2-1");
    for (const char* label : {"Старт", "Стоп"}) {
        SCOPED_TRACE(label);
        plat::Object* text = a.h->findText(label);
        ASSERT_NE(text, nullptr);
        plat::RectF b = text->screenBounds();
        const float x = b.x + b.w / 2, y = b.y + b.h / 2;
        size_t mark = a.h->traceMark();
        a.h->down(x, y);
        // Holding the button only dims its label; the action waits for the release.
        EXPECT_FLOAT_EQ(text->fill.a, 0.4f);
        EXPECT_TRUE(a.h->since(mark, "idle").empty());
        // Lifted away from the button: nothing happens.
        a.h->move(x, y - 0.3f * a.r().device().H);
        a.h->up(x, y - 0.3f * a.r().device().H);
        EXPECT_FLOAT_EQ(text->fill.a, 1);
        // Start and Stop both set the idle timer when they act, so a missing "idle" event proves
        // for either button that it didn't fire.
        EXPECT_TRUE(a.h->since(mark, "idle").empty());
        EXPECT_TRUE(a.h->since(mark, "play").empty());
    }
}

TEST(Attention, StartAfterStopPlaysTheNarrationFromItsBeginning) {
    App a;
    a.open("page3-2-1");
    // Taken from the file itself, so the timing checks below follow the recording if it is
    // replaced.
    const double dur = plat::mp3DurationMs(testing_app::assetDir() + "/trenirovkavovne.mp3");
    ASSERT_GT(dur, 60000);  // a guided exercise of a few minutes

    size_t mark = a.h->traceMark();
    release(a, "Старт");
    auto plays = a.h->since(mark, "play");
    ASSERT_EQ(plays.size(), 1u);  // no click
    EXPECT_EQ(plays[0]["ch"], 3);
    EXPECT_EQ(plays[0]["file"], "trenirovkavovne.mp3");
    EXPECT_EQ(plays[0]["loops"], 0);
    EXPECT_EQ(plays[0]["stream"], true);
    EXPECT_FALSE(a.r().system().idleTimer());

    a.h->wait(20000);
    release(a, "Стоп");
    EXPECT_TRUE(a.r().system().idleTimer());
    EXPECT_FALSE(a.r().audio().isPlaying(3));

    a.h->wait(5000);
    mark = a.h->traceMark();
    release(a, "Старт");
    const double t1 = a.r().clock().now();
    ASSERT_EQ(a.h->since(mark, "play").size(), 1u);
    EXPECT_FALSE(a.r().system().idleTimer());
    // The whole narration is still ahead.
    a.host().advanceTo(t1 + dur - 100);
    // If the second start had resumed where Stop cut in, 20 s into the track, playback would have
    // ended about 20 s before this moment.
    EXPECT_TRUE(a.r().audio().isPlaying(3));
    // Ending by itself changes nothing: screen sleep stays off.
    a.host().advanceTo(t1 + dur + 100);
    EXPECT_FALSE(a.r().audio().isPlaying(3));
    EXPECT_FALSE(a.r().system().idleTimer());
}

TEST(Attention, StartWhilePlayingStartsOver) {
    App a;
    a.open("page3-2-1");
    const double dur = plat::mp3DurationMs(testing_app::assetDir() + "/trenirovkavovne.mp3");
    release(a, "Старт");
    a.h->wait(30000);
    size_t mark = a.h->traceMark();
    release(a, "Старт");
    const double t1 = a.r().clock().now();
    auto plays = a.h->since(mark, "play");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0]["ch"], 3);
    // The first start began 30 s earlier and would have run out by now, so sound at this point can
    // only come from a restart at the beginning.
    a.host().advanceTo(t1 + dur - 100);  // past the end of the first start
    EXPECT_TRUE(a.r().audio().isPlaying(3));
}

TEST(Attention, LeavingSilencesTheNarration) {
    for (bool key : {false, true}) {
        SCOPED_TRACE(key ? "back key" : "back button");
        App a;
        a.open("page3-2-1");
        release(a, "Старт");
        a.h->wait(10000);
        size_t mark = a.h->traceMark();
        if (key)
            a.h->back();
        else
            pressBackButton(a);
        auto scenes = a.h->since(mark, "scene");
        ASSERT_EQ(scenes.size(), 1u);
        EXPECT_EQ(scenes[0]["id"], "menu3-3");
        EXPECT_EQ(scenes[0]["ms"], 250);
        // This page stops its own channel, whereas leaving a breathing page is expected to stop
        // "all".
        EXPECT_GE(indexOf(a, mark, "stop", 3), 0);
        EXPECT_FALSE(a.r().audio().isPlaying(3));
        EXPECT_TRUE(a.r().system().idleTimer());
    }
}

// ---- audio tablet ----------------------------------------------------------------------------

namespace {
// Borrowed pointers into the open page's scene; they must not be used once the page has been left.
struct Tablet {
    plat::ScrollView* scroll = nullptr;
    std::vector<plat::Object*> texts;  // the pieces in layout order
};
// If the scroll view is missing or of another type, the cast gives null and the result stays
// empty, so callers assert on `scroll` before using it.
Tablet tablet(App& a) {
    Tablet t;
    t.scroll = dynamic_cast<plat::ScrollView*>(named(a, "scrollView"));
    if (!t.scroll) return t;
    for (auto& c : t.scroll->content()->children)
        if (c->kind == plat::Kind::Text) t.texts.push_back(c.get());
    return t;
}
}  // namespace

TEST(AudioTablet, NarrationStartsWithoutATap) {
    App a;
    for (int visit = 1; visit <= 2; ++visit) {
        SCOPED_TRACE(visit);
        size_t mark = a.h->traceMark();
        a.open("page4-1");
        int idle = indexOf(a, mark, "idle", nullptr);
        int click = indexOf(a, mark, "play", 4);
        int narration = indexOf(a, mark, "play", 3);
        ASSERT_GE(idle, 0);
        ASSERT_GE(narration, 0);
        // The order differs from the breathing pages: there the narration comes before the click,
        // here the click comes first.
        EXPECT_LT(idle, click);
        EXPECT_LT(click, narration);
        auto n = a.h->since(mark)[size_t(narration)];
        EXPECT_EQ(n["file"], "audiotabletka.mp3");
        EXPECT_EQ(n["loops"], 0);
        EXPECT_EQ(n["stream"], true);
        EXPECT_TRUE(a.h->since(mark, "log").empty());
        EXPECT_FALSE(a.r().system().idleTimer());
        EXPECT_NE(a.h->findText("Аудио-таблетка"), nullptr);
        a.h->wait(5000);
        a.open("menu");
    }
    // The reading is a real narration of the text, minutes long.
    EXPECT_GT(plat::mp3DurationMs(testing_app::assetDir() + "/audiotabletka.mp3"), 120000);
}

TEST(AudioTablet, FirstParagraphStartsBelowThreeEmptyLines) {
    App a;
    a.open("page4-1");
    Tablet t = tablet(a);
    ASSERT_NE(t.scroll, nullptr);
    ASSERT_EQ(t.texts.size(), 8u);  // three empty lines, five paragraphs
    float lineHeight = t.texts[0]->layout().lineHeight;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(t.texts[size_t(k)]->text(), "");
        EXPECT_NEAR(t.texts[size_t(k)]->height, lineHeight, 0.01);
    }
    EXPECT_EQ(t.texts[3]->text().rfind("Сейчас Вы переживаете", 0), 0u);
    // The first piece starts at -10 and each empty line moves the next one down by 1.03 line
    // heights. With a line height of 40, the pieces lie at -10, 31.2, 72.4 and, for the first
    // paragraph, 113.6.
    EXPECT_NEAR(t.texts[3]->y, -10 + 3 * 1.03f * lineHeight, 0.01);
    // Each piece starts 3 % of the one before's height below it, at 0.1 W.
    for (size_t k = 1; k < t.texts.size(); ++k) {
        EXPECT_NEAR(t.texts[k]->y, t.texts[k - 1]->y + 1.03f * t.texts[k - 1]->height, 0.01) << k;
        EXPECT_FLOAT_EQ(t.texts[k]->x, 0.1f * float(a.r().device().W));
    }
    // On screen, below the bar, with the marker in the blank band above it.
    EXPECT_GT(t.texts[3]->screenBounds().y, app::barBottom());
    plat::RectF marker = bounds(a, "marker");
    EXPECT_NEAR(marker.w, a.r().device().W / 10.0, 0.01);
    EXPECT_LT(marker.y, t.texts[3]->screenBounds().y);
}

TEST(AudioTablet, EndOfTheTextIsReachableWithFreeSpaceAndNoBounce) {
    for (const char* device : {"720x1280", "1080x2340", "1125x2436"}) {
        SCOPED_TRACE(device);
        App a(device);
        a.open("page4-1");
        Tablet t = tablet(a);
        ASSERT_NE(t.scroll, nullptr);
        const float w = float(a.r().device().W), h = float(a.r().device().H);
        // Pulling down at the top does not move the text.
        a.h->drag(w / 2, 0.4f * h, w / 2, 0.8f * h, 300);
        a.h->wait(1000);
        EXPECT_EQ(t.scroll->scrollY(), 0);
        // Flick up until the end; past the end the text never moves further.
        for (int k = 0; k < 30 && t.scroll->scrollY() < t.scroll->maxScrollY(); ++k) {
            // Each flick gets time to run out before the next. The limit of 30 keeps the loop
            // finite if the end can't be reached, and the assert after it then fails.
            a.h->drag(w / 2, 0.8f * h, w / 2, 0.2f * h, 200);
            a.h->wait(1500);
        }
        ASSERT_FLOAT_EQ(t.scroll->scrollY(), t.scroll->maxScrollY());
        a.h->down(w / 2, 0.8f * h);
        a.h->move(w / 2, 0.5f * h);
        // Checked with the finger still down, because a rubber-band effect would show during the
        // drag and be gone again after the release.
        EXPECT_FLOAT_EQ(t.scroll->scrollY(), t.scroll->maxScrollY());
        a.h->up(w / 2, 0.2f * h);
        a.h->wait(1000);
        EXPECT_FLOAT_EQ(t.scroll->scrollY(), t.scroll->maxScrollY());
        // The last paragraph is wholly on screen, with 200 units of free space below it.
        plat::RectF last = t.texts.back()->screenBounds();
        EXPECT_NEAR(h - (last.y + last.h), 200, 1);
        // Scrolling does not touch the narration.
        EXPECT_TRUE(a.r().audio().isPlaying(3));
    }
}

TEST(AudioTablet, LeavingSilencesTheNarration) {
    for (bool key : {false, true}) {
        SCOPED_TRACE(key ? "back key" : "back button");
        App a;
        a.open("page4-1");
        a.h->wait(10000);
        ASSERT_TRUE(a.r().audio().isPlaying(3));
        size_t mark = a.h->traceMark();
        if (key)
            a.h->back();
        else
            pressBackButton(a);
        auto scenes = a.h->since(mark, "scene");
        ASSERT_EQ(scenes.size(), 1u);
        EXPECT_EQ(scenes[0]["id"], "menu4-1");
        // Here the two ways out differ: the key fades in 250 ms, the bar's button in 350. On the
        // other exercise pages both take 250.
        EXPECT_EQ(scenes[0]["ms"], key ? 250 : 350);
        EXPECT_GE(indexOf(a, mark, "stop", 3), 0);
        EXPECT_FALSE(a.r().audio().isPlaying(3));
        EXPECT_TRUE(a.r().system().idleTimer());
    }
}
