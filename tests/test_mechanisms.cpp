// The vicious circle and the fight-or-flight pages, through the trace and the display dump.
#include <filesystem>
#include <set>

#include "fixture.h"
#include "platform/channels.h"
#include "platform/services.h"

namespace app {
// The numbering jumps from 4 to 6: up to point 4 a body map point and its sound share a number,
// from point 5 on the sound is one ahead, so point 12 plays tochka13.
extern plat::SoundHandle tochka1, tochka2, tochka3, tochka4, tochka6, tochka7, tochka8, tochka9, tochka10,
    tochka11, tochka12, tochka13;
}

namespace {

using plat::json;
using testing_app::App;

// The running app with the steps these tests share. Opening a page, leaving it and reading its
// dump all go through here, and so does the wait for a moment counted from its opening.
struct Page : App {
    explicit Page(const std::string& device = "720x1280") : App(device) {}
    // Opens a page the way its menu does and returns the moment it was built.
    double open(const std::string& id, const std::string& effect = "none", double ms = 0) {
        // Calls the scene change directly instead of tapping through the menus. The clock value
        // returned serves as zero for the page's schedule, and waitUntil counts from it.
        app::openScene(id, effect, ms);
        return r().clock().now();
    }
    // Takes an absolute clock time and waits only for what is left of it, so time already spent in
    // other steps does not add up: after t0 + 499, asking for t0 + 501 waits 2 ms. Call it with
    // rising times.
    void waitUntil(double t) { h->wait(t - r().clock().now()); }
    plat::Device dev() { return r().device(); }

    // The dump entry of a named object of the current screen.
    json obj(const std::string& name) {
        // The scene is compared as well as the name, so an object of another scene still in the
        // dump is not mistaken for this page's. The first match wins.
        for (auto& e : h->dump())
            if (e.value("name", "") == name && e["scene"] == current()) return e;
        // Records the failure without ending the test, and the caller goes on with an empty object
        // that has none of the fields it wants.
        ADD_FAILURE() << "no object " << name << " on " << current();
        return json::object();
    }
    double alpha(const std::string& name) { return obj(name)["alpha"].get<double>(); }

    // Sounds are told apart by channel: 4 carries the clicks and 3 the narrations. Asking for 3
    // leaves out the click that a page gives on opening.
    std::vector<json> plays(size_t mark, int ch) {
        std::vector<json> out;
        for (auto& e : h->since(mark, "play"))
            if (e["ch"] == ch) out.push_back(e);
        return out;
    }

    enum Way { BackButton, BackKey };
    // Only does the leaving and adds no wait of its own, so a caller can check what has changed at
    // once and what comes later separately.
    void leave(Way way) {
        if (way == BackKey) return h->back();
        const auto d = dev();
        // Aims at the middle of the bar's height, below the inset T, and as far in from the left
        // edge as half the button's size plus 35. forwardButton mirrors this from the right edge.
        h->tap(35 + 0.0885f * d.Hs / 2, d.T + app::barHeight() / 2);
    }
    void forwardButton() {
        const auto d = dev();
        h->tap(float(d.W) - 35 - 0.0885f * d.Hs / 2, d.T + app::barHeight() / 2);
    }
};

const char* wayName(Page::Way w) { return w == Page::BackButton ? "back button" : "back key"; }

const char* const kBalloons[] = {"balloon01", "balloon02", "balloon03", "balloon04", "balloon05", "balloon06",
                                 "balloon11", "balloon12", "balloon13", "balloon14", "balloon15", "balloon16"};

// The balloon that is clearly shown, or "" when none is.
std::string shownBalloon(Page& p) {
    std::string shown;
    for (auto& e : p.h->dump()) {
        std::string n = e.value("name", "");
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. A balloon still at alpha 0.5 or less while popping in or out counts as not shown.
        if (n.rfind("balloon", 0) == 0 && e["alpha"].get<double>() > 0.5) {
            EXPECT_EQ(shown, "") << "two balloons shown at once";
            shown = n;
        }
    }
    return shown;
}

// ---- vicious circle -------------------------------------------------------------------------------

TEST(ViciousCircle, LeavingWithinHalfASecondNeverStartsTheNarration) {
    struct Case {
        Page::Way way;
        double after;
    } cases[] = {{Page::BackButton, 0}, {Page::BackButton, 480}, {Page::BackKey, 250}, {Page::BackKey, 490}};
    for (auto& c : cases) {
        // Built inside the loop so that one app is gone before the next begins, since the app
        // keeps its state in globals.
        Page a;
        size_t mark = a.h->traceMark();
        a.open("page2-1");
        a.h->wait(c.after);
        a.leave(c.way);
        // Goes well past 500 ms after opening even for the case that left at 0, so a narration
        // timer that outlived the page would show up in the trace.
        a.h->wait(3000);
        std::string what = std::string(wayName(c.way)) + " at " + std::to_string(int(c.after)) + " ms";
        for (auto& e : a.h->since(mark, "play")) EXPECT_EQ(e["ch"], 4) << what << ": only the clicks sound";
        EXPECT_FALSE(a.r().audio().isPlaying(3)) << what;
        EXPECT_EQ(a.current(), "menu2-1") << what;
        EXPECT_TRUE(a.r().system().idleTimer()) << what;
    }
}

TEST(ViciousCircle, LeavingLaterStopsTheNarrationAtOnce) {
    struct Case {
        Page::Way way;
        double after;
    } cases[] = {
        {Page::BackButton, 600}, {Page::BackKey, 30000}, {Page::BackButton, 90000}, {Page::BackKey, 114000}};
    for (auto& c : cases) {
        Page a;
        a.open("page2-1");
        a.h->wait(c.after);
        std::string what = std::string(wayName(c.way)) + " at " + std::to_string(int(c.after)) + " ms";
        // Makes sure the narration really is on its channel first; without that, the checks for
        // silence below would pass on a page that had never spoken.
        ASSERT_EQ(a.r().audio().channelFile(3), "zamknutykrug.mp3") << what;
        size_t mark = a.h->traceMark();
        double left = a.r().clock().now();
        a.leave(c.way);
        auto stops = a.h->since(mark, "stop");
        ASSERT_FALSE(stops.empty()) << what;
        EXPECT_EQ(stops[0]["ch"], 3) << what;
        // The stop must come within 20 ms of leaving, so there is no room for the voice to run on
        // through the change of screen.
        EXPECT_NEAR(stops[0]["t"].get<double>(), left, 20) << what;
        EXPECT_FALSE(a.r().audio().isPlaying(3)) << what;
        a.h->wait(2000);
        EXPECT_TRUE(a.plays(mark, 3).empty()) << what;
        EXPECT_FALSE(a.r().audio().isPlaying(3)) << what;
    }
}

TEST(ViciousCircle, ScheduleAndNarrationRunFromTheMomentThePageIsBuilt) {
    Page a;
    size_t mark = a.h->traceMark();
    double t0 = a.open("page2-1");
    // Nothing but the click before the narration's timer.
    a.waitUntil(t0 + 499);
    // Checking at 499 and again at 501 ms pins the timer from both sides: a start too early fails
    // here, one too late fails the count of 1 below.
    EXPECT_TRUE(a.plays(mark, 3).empty());
    a.waitUntil(t0 + 501);
    auto narr = a.plays(mark, 3);
    ASSERT_EQ(narr.size(), 1u);
    EXPECT_EQ(narr[0]["file"], "zamknutykrug.mp3");
    EXPECT_EQ(narr[0]["loops"], 0);
    EXPECT_EQ(narr[0]["stream"], true);
    EXPECT_NEAR(narr[0]["t"].get<double>(), t0 + 500, 0.01);

    struct Instant {
        double t;
        const char* balloon;
    } instants[] = {{2000, "balloon13"}, {7000, "balloon14"},  {28000, "balloon01"},
                    {60000, ""},         {87000, "balloon11"}, {100000, ""}};
    // The instants must stay in rising order, as each wait runs to an absolute time. An empty name
    // marks a gap in which no balloon is clearly shown.
    for (auto& i : instants) {
        a.waitUntil(t0 + i.t);
        EXPECT_EQ(shownBalloon(a), i.balloon) << "at " << i.t << " ms";
    }

    // Each box and arrow is still invisible just before its own start and full after the last.
    const auto d = a.dev();
    a.waitUntil(t0 + 107370);
    // The last arrow is there from the start but has almost no width until its turn, while box 6
    // beside it has already grown to full size.
    EXPECT_LT(a.obj("arrow6")["w"].get<double>(), 1.0);
    EXPECT_NEAR(a.obj("box6")["w"].get<double>(), d.Ws / 3, 0.5);
    a.waitUntil(t0 + 108400);
    for (int k = 1; k <= 6; ++k) {
        json box = a.obj("box" + std::to_string(k));
        // The first two boxes are wide and the other four narrow: at a Ws of 720 that makes about
        // 554 and 240, with each arrow 120 wide.
        EXPECT_NEAR(box["w"].get<double>(), k <= 2 ? d.Ws / 1.3 : d.Ws / 3, 0.5) << k;
        EXPECT_NEAR(box["alpha"].get<double>(), 1, 1e-6) << k;
        json arrow = a.obj("arrow" + std::to_string(k));
        EXPECT_NEAR(arrow["w"].get<double>(), d.Ws / 6, 0.5) << k;
        EXPECT_NEAR(arrow["alpha"].get<double>(), 0.5, 1e-6) << k;
    }
    // The diagram stays complete; nothing else is scheduled or replayed.
    size_t late = a.h->traceMark();
    a.waitUntil(t0 + 130000);
    EXPECT_NEAR(a.obj("arrow6")["w"].get<double>(), d.Ws / 6, 0.5);
    EXPECT_TRUE(a.plays(late, 3).empty());
}

TEST(ViciousCircle, AtMostOneBalloonIsEverVisible) {
    Page a;
    double t0 = a.open("page2-1");
    std::set<std::string> seen;
    // Steps of 100 ms up to and including 110000 give 1101 samples. A balloon's whole showing has
    // to be longer than one step to be sure of being seen.
    for (double t = 0; t <= 110000; t += 100) {
        a.waitUntil(t0 + t);
        int visible = 0;
        for (auto& e : a.h->dump()) {
            std::string n = e.value("name", "");
            // Far stricter than shownBalloon's 0.5: a balloon barely fading in while another fades
            // out already makes two.
            if (n.rfind("balloon", 0) == 0 && e["visible"] == true && e["alpha"].get<double>() > 0.001) {
                ++visible;
                seen.insert(n);
            }
        }
        ASSERT_LE(visible, 1) << "at " << t << " ms";
    }
    // Guards the check above against passing on an empty screen: twelve different balloons must
    // have come up during the run.
    EXPECT_EQ(seen.size(), 12u);
}

TEST(ViciousCircle, ReopeningStartsScheduleAndNarrationAnew) {
    Page a;
    double first = a.open("page2-1");
    // A minute in, boxes 1 and 2 have long grown, so finding them tiny after reopening can only
    // mean that they were built anew.
    a.waitUntil(first + 60000);
    a.leave(Page::BackButton);
    a.h->wait(400);
    // Marked after the first visit has ended, so its narration is not counted and the single play
    // found below belongs to the second.
    size_t mark = a.h->traceMark();
    double t0 = a.open("page2-1");
    a.h->wait(100);
    // Built from nothing: the boxes that had grown are back at their start.
    EXPECT_LT(a.obj("box1")["w"].get<double>(), 1.0);
    EXPECT_LT(a.obj("box2")["w"].get<double>(), 1.0);
    EXPECT_EQ(shownBalloon(a), "");
    a.waitUntil(t0 + 2000);
    EXPECT_EQ(shownBalloon(a), "balloon13");
    auto narr = a.plays(mark, 3);
    ASSERT_EQ(narr.size(), 1u);
    EXPECT_EQ(narr[0]["file"], "zamknutykrug.mp3");
    EXPECT_NEAR(narr[0]["t"].get<double>(), t0 + 500, 0.01);
}

TEST(ViciousCircle, ScrollingMovesTheDiagramButNotTheBalloons) {
    for (const char* device : {"720x1280", "1080x2340"}) {
        Page a(device);
        double t0 = a.open("page2-1");
        a.waitUntil(t0 + 86900);  // boxes 1 to 4 shown, balloon 11 popping up
        json box1 = a.obj("box1"), box4 = a.obj("box4"), balloon = a.obj("balloon11");
        const auto d = a.dev();
        // The finger moves up by 0.55 of the height, 704 px on a 1280 px screen. How far the
        // diagram follows is left open; more than 50 px is enough.
        a.h->drag(d.W / 2.0f, 0.85f * d.H, d.W / 2.0f, 0.3f * d.H, 300);
        a.h->wait(2000);
        json box1b = a.obj("box1"), box4b = a.obj("box4"), balloonb = a.obj("balloon11");
        double moved = box1["y"].get<double>() - box1b["y"].get<double>();
        EXPECT_GT(moved, 50) << device;
        // Both boxes must travel the same distance, which shows the diagram scrolling as one
        // piece.
        EXPECT_NEAR(box4["y"].get<double>() - box4b["y"].get<double>(), moved, 0.5) << device;
        // The dump gives the left and top edges, so half the length is added. Comparing centres
        // matters because the balloon is still popping up in the first dump: its edges move with
        // its size, its centre does not.
        auto centre = [](const json& e, const char* k, const char* len) {
            return e[k].get<double>() + e[len].get<double>() / 2;
        };
        EXPECT_NEAR(centre(balloonb, "x", "w"), d.W / 2.0, 0.5) << device;
        EXPECT_NEAR(centre(balloonb, "y", "h"), d.H / 2.0, 0.5) << device;
        EXPECT_NEAR(centre(balloon, "y", "h"), centre(balloonb, "y", "h"), 0.5) << device;
    }
}

TEST(ViciousCircle, ScreenStaysAwakeFromOpeningUntilLeaving) {
    for (Page::Way way : {Page::BackButton, Page::BackKey}) {
        Page a;
        size_t mark = a.h->traceMark();
        a.open("page2-1");
        auto idle = a.h->since(mark, "idle");
        ASSERT_FALSE(idle.empty()) << wayName(way);
        EXPECT_EQ(idle[0]["on"], false) << wayName(way);
        // Switched off before the page was built, so before its click.
        auto all = a.h->since(mark);
        // Positions are stored plus one so that 0 can mean not found yet. If no click were traced,
        // clickAt would stay 0 and the comparison would fail, as it should.
        size_t idleAt = 0, clickAt = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i]["ev"] == "idle" && !idleAt) idleAt = i + 1;
            if (all[i]["ev"] == "play" && all[i]["ch"] == 4 && !clickAt) clickAt = i + 1;
        }
        EXPECT_LT(idleAt, clickAt) << wayName(way);
        a.h->wait(60000);
        EXPECT_FALSE(a.r().system().idleTimer()) << wayName(way);
        // Reads the whole minute's events, so a brief switch back on would fail even if it were
        // off again by the end.
        for (auto& e : a.h->since(mark, "idle")) EXPECT_EQ(e["on"], false) << wayName(way);
        a.leave(way);
        EXPECT_TRUE(a.r().system().idleTimer()) << wayName(way);
    }
}

// ---- fight-or-flight: intro and body map ------------------------------------------------------------

struct PointCase {
    int point;
    const char* label;
    // The point's place as divisors of the screen's width and height: on 720x1280 point 3 is at
    // 720 / 3.3 = 218 and 1280 / 3.2 = 400.
    float xDiv, yDiv;
    const char* file;
};
// Kept in order of point, so point n is at index n - 1; the tests index it that way.
const PointCase kPoints[] = {
    {1, "Глаза", 4.2f, 5.2f, "tochka1.mp3"},          {2, "Рот и горло", 3.8f, 4.1f, "tochka2.mp3"},
    {3, "Сердце", 3.3f, 3.2f, "tochka3.mp3"},         {4, "Желудок", 3.8f, 2.5f, "tochka4.mp3"},
    {5, "Ноги", 3.3f, 1.6f, "tochka6.mp3"},           {6, "Ладони, стопы, пальцы", 2.3f, 1.8f, "tochka7.mp3"},
    {7, "Мысли", 1.42f, 5.5f, "tochka8.mp3"},         {8, "Потовые железы", 1.52f, 3.2f, "tochka9.mp3"},
    {9, "Легкие", 1.3f, 3.2f, "tochka10.mp3"},        {10, "Голова", 1.26f, 5.4f, "tochka11.mp3"},
    {11, "Надпочечники", 1.3f, 2.7f, "tochka12.mp3"}, {12, "Кожа", 1.25f, 2.1f, "tochka13.mp3"},
};

std::string textName(int point) {
    // The number is padded to two digits, as in popup:bodymap03 for point 3; without the padding
    // points 1 to 9 would not be found.
    char id[32];
    std::snprintf(id, sizeof id, "popup:bodymap%02d", point);
    return id;
}

void tapPoint(Page& a, const PointCase& p) {
    const auto d = a.dev();
    a.h->tap(float(d.W) / p.xDiv, float(d.H) / p.yDiv);
}

// Popup state: which text is shown (0 for none), with the panel and "Закрыть" agreeing.
int shownPopup(Page& a) {
    // Works only while the map is the current screen, as it looks the objects up there. Hidden
    // texts stay in the dump at alpha 0. Anything above 0 must be exactly 0.8, so a popup caught
    // halfway through a fade fails: opening and closing have to be immediate.
    int shown = 0;
    for (int k = 1; k <= 12; ++k) {
        double al = a.alpha(textName(k));
        if (al > 0) {
            EXPECT_NEAR(al, 0.8, 1e-6) << k;
            EXPECT_EQ(shown, 0) << "texts " << shown << " and " << k << " shown together";
            shown = k;
        }
    }
    // The panel and the close label are checked in both states, so a text without its panel, or a
    // panel left behind after closing, is a failure too.
    EXPECT_NEAR(a.alpha("panel"), shown ? 0.9 : 0.0, 1e-6);
    EXPECT_NEAR(a.alpha("close"), shown ? 0.8 : 0.0, 1e-6);
    return shown;
}

TEST(BodyMap, NarrationsAreLoadedWholeWhenTheMapOpensAndNoneIsNumberedFive) {
    Page a;
    a.open("page2-2", "crossFade", 250);
    a.h->wait(300);
    // In the same order as kPoints, so one index serves for the sound and for the file it should
    // hold.
    const plat::SoundHandle* handles[] = {&app::tochka1,  &app::tochka2,  &app::tochka3,  &app::tochka4,
                                          &app::tochka6,  &app::tochka7,  &app::tochka8,  &app::tochka9,
                                          &app::tochka10, &app::tochka11, &app::tochka12, &app::tochka13};
    for (int k = 0; k < 12; ++k) {
        // Ends the test on an empty handle, because the next lines read through it.
        ASSERT_TRUE(*handles[k]) << k + 1;
        EXPECT_EQ((*handles[k])->file, kPoints[k].file);
        // Unlike the narrations of page2-1 and page2-2-0, which are streamed, these are loaded
        // whole.
        EXPECT_FALSE((*handles[k])->stream) << kPoints[k].file;
        EXPECT_TRUE((*handles[k])->ok) << kPoints[k].file;
    }
    // From mark 0 the whole trace is searched, so this covers the time before the map opened as
    // well.
    EXPECT_TRUE(a.plays(0, 3).empty()) << "the map opens silent";
}

TEST(BodyMap, EveryPointOpensItsPopupAndNarrationWhileThePopupIsHidden) {
    Page a;
    a.open("page2-2", "crossFade", 250);
    a.h->wait(300);
    const auto d = a.dev();
    for (auto& p : kPoints) {
        // Also proves that the closing tap at the end of the previous round did its work.
        ASSERT_EQ(shownPopup(a), 0);
        size_t mark = a.h->traceMark();
        tapPoint(a, p);
        auto plays = a.h->since(mark, "play");
        ASSERT_EQ(plays.size(), 2u) << p.label;
        EXPECT_EQ(plays[0]["ch"], 4) << p.label << ": the click first";
        EXPECT_EQ(plays[1]["ch"], 3) << p.label;
        EXPECT_EQ(plays[1]["file"], p.file) << p.label;
        EXPECT_EQ(plays[1]["loops"], 0) << p.label;
        EXPECT_EQ(shownPopup(a), p.point) << p.label;
        // The popup's first line is the point's label.
        std::string text = a.obj(textName(p.point))["text"];
        // The label must be followed by a space and an empty line, so a text that merely begins
        // with the same word does not pass.
        EXPECT_EQ(text.rfind(std::string(p.label) + " \n\n", 0), 0u) << p.label;
        a.h->tap(d.W / 2.0f, d.H / 2.0f);  // close
    }
    for (auto& e : a.h->trace()) EXPECT_EQ(e.value("file", "").find("tochka5"), std::string::npos);
}

TEST(BodyMap, AnyTapOnTheShownPopupClosesItSilencesTheVoiceAndOpensNothingBeneath) {
    Page a;
    a.open("page2-2", "crossFade", 250);
    a.h->wait(300);
    const auto d = a.dev();
    const PointCase& heart = kPoints[2];
    // The boxes can be read before a popup has been opened: its objects are already laid out, only
    // at alpha 0.
    json text = a.obj(textName(3)), close = a.obj("close");
    auto inside = [](const json& e, float x, float y) {
        return x >= e["x"].get<float>() && x <= e["x"].get<float>() + e["w"].get<float>() &&
               y >= e["y"].get<float>() && y <= e["y"].get<float>() + e["h"].get<float>();
    };
    struct Where {
        const char* what;
        float x, y;
    } where[] = {
        {"the panel, over point 5", d.W / 3.3f, d.H / 1.6f},
        {"the text, over point 4", d.W / 3.8f, d.H / 2.5f},
        {"\"Закрыть\"", close["x"].get<float>() + close["w"].get<float>() / 2,
         close["y"].get<float>() + close["h"].get<float>() / 2},
    };
    // The cases really are where they say.
    ASSERT_FALSE(inside(text, where[0].x, where[0].y));
    ASSERT_TRUE(inside(text, where[1].x, where[1].y));
    for (auto& w : where) {
        tapPoint(a, heart);
        a.h->wait(2000);
        ASSERT_EQ(shownPopup(a), 3) << w.what;
        ASSERT_TRUE(a.r().audio().isPlaying(3)) << w.what;
        size_t mark = a.h->traceMark();
        a.h->tap(w.x, w.y);
        EXPECT_EQ(shownPopup(a), 0) << w.what;
        EXPECT_FALSE(a.r().audio().isPlaying(3)) << w.what;
        auto plays = a.h->since(mark, "play");
        // A tap that went through to point 4 or 5 beneath would have added that point's narration
        // to the click.
        ASSERT_EQ(plays.size(), 1u) << w.what << ": only the click, no point opened";
        EXPECT_EQ(plays[0]["ch"], 4) << w.what;
        auto stops = a.h->since(mark, "stop");
        ASSERT_EQ(stops.size(), 1u) << w.what;
        EXPECT_EQ(stops[0]["ch"], 3) << w.what;
    }
    // Hidden again, the panel lets taps through to the points.
    size_t mark = a.h->traceMark();
    // The same spot as the first case above. With the popup shown it only closed it, now it
    // reaches point 5, whose file is tochka6.
    a.h->tap(d.W / 3.3f, d.H / 1.6f);
    EXPECT_EQ(shownPopup(a), 5);
    EXPECT_EQ(a.r().audio().channelFile(3), "tochka6.mp3");
    EXPECT_EQ(a.plays(mark, 3).size(), 1u);
}

TEST(BodyMap, ExposedPointBesideTheShownPopupReplacesVoiceAndText) {
    // Points 1, 7 and 10 reach above the panel's top edge.
    Page a;
    a.open("page2-2", "crossFade", 250);
    a.h->wait(300);
    const auto d = a.dev();
    // Six px above the panel's top edge. On 720x1280 the edge is at 640 - 400 = 240, so the tap is
    // at 234. Point 1's centre, at 1280 / 5.2 = 246, lies under the panel, so tapPoint would close
    // the popup there instead of reaching the point.
    const float aboveThePanel = d.H / 2.0f - d.H / 3.2f - 6;
    for (int point : {1, 7, 10}) {
        const PointCase& p = kPoints[point - 1];
        tapPoint(a, kPoints[2]);
        a.h->wait(1000);
        ASSERT_EQ(shownPopup(a), 3);
        size_t mark = a.h->traceMark();
        a.h->tap(float(d.W) / p.xDiv, aboveThePanel);
        auto ev = a.h->since(mark);
        // The running narration is stopped before the new one starts.
        int stopAt = -1, playAt = -1;
        for (int i = 0; i < int(ev.size()); ++i) {
            // Keeps the first stop but, on the next line, the last play, so the order asserted
            // below is the voice falling silent and then the new one starting.
            if (ev[size_t(i)]["ev"] == "stop" && ev[size_t(i)]["ch"] == 3 && stopAt < 0) stopAt = i;
            if (ev[size_t(i)]["ev"] == "play" && ev[size_t(i)]["ch"] == 3) playAt = i;
        }
        ASSERT_GE(stopAt, 0) << p.label;
        ASSERT_GT(playAt, stopAt) << p.label;
        EXPECT_EQ(ev[size_t(playAt)]["file"], p.file) << p.label;
        EXPECT_EQ(a.r().audio().channelFile(3), p.file) << p.label;
        EXPECT_EQ(shownPopup(a), point) << p.label;
        // Closes the popup, so that the next round's tap on point 3 finds the point and not the
        // panel over it.
        a.h->tap(d.W / 2.0f, d.H / 2.0f);
    }
}

TEST(FightOrFlight, ForwardFromTheIntroStopsItsNarrationAndTheMapStartsSilent) {
    enum { BarForward, PointsButton };
    for (int way : {BarForward, PointsButton}) {
        const char* what = way == BarForward ? "forward button" : "\"Точки\"";
        Page a;
        size_t mark = a.h->traceMark();
        a.open("page2-2-0", "crossFade", 350);
        auto plays = a.h->since(mark, "play");
        ASSERT_EQ(plays.size(), 2u) << what;
        EXPECT_EQ(plays[0]["ch"], 4) << what;
        EXPECT_EQ(plays[1]["ch"], 3) << what;
        EXPECT_EQ(plays[1]["file"], "beyilibegi.mp3") << what;
        EXPECT_EQ(plays[1]["stream"], true) << what;
        // Both events carry the same clock time: this page has no half-second timer before its
        // narration as page2-1 has.
        EXPECT_EQ(plays[1]["t"], plays[0]["t"]) << what << ": right after the click";
        a.h->wait(5000);
        ASSERT_EQ(a.r().audio().channelFile(3), "beyilibegi.mp3") << what;

        size_t fwd = a.h->traceMark();
        if (way == BarForward)
            a.forwardButton();
        else
            ASSERT_TRUE(a.h->tapText("Точки")) << what;
        // A little longer than the 250 ms the change of screen takes, so the map is fully in
        // place.
        a.h->wait(300);
        auto scenes = a.h->since(fwd, "scene");
        ASSERT_EQ(scenes.size(), 1u) << what;
        EXPECT_EQ(scenes[0]["id"], "page2-2") << what;
        EXPECT_EQ(scenes[0]["ms"], 250) << what;
        auto stops = a.h->since(fwd, "stop");
        ASSERT_FALSE(stops.empty()) << what;
        EXPECT_EQ(stops[0]["ch"], 3) << what;
        a.h->wait(3000);
        EXPECT_TRUE(a.plays(fwd, 3).empty()) << what << ": only a point tap starts a narration";
        EXPECT_FALSE(a.r().audio().isPlaying(3)) << what;
        EXPECT_FALSE(a.r().system().idleTimer()) << what << ": the screen stays awake on the map";
    }
}

TEST(FightOrFlight, PointsButtonActsOnReleaseOnly) {
    Page a;
    a.open("page2-2-0", "crossFade", 350);
    a.h->wait(400);
    plat::Object* label = a.h->findText("Точки");
    ASSERT_NE(label, nullptr);
    auto b = label->screenBounds();
    size_t mark = a.h->traceMark();
    a.h->down(b.x + b.w / 2, b.y + b.h / 2);
    a.h->wait(100);
    // The down and up are sent separately here, because a plain tap could not show which of the
    // two opens the map.
    EXPECT_TRUE(a.h->since(mark, "scene").empty()) << "nothing happens at touch-down";
    // Lifted away from the button: no navigation.
    a.h->up(b.x + b.w / 2, b.y - 400);
    a.h->wait(100);
    EXPECT_EQ(a.current(), "page2-2-0");
}

TEST(FightOrFlight, EveryWayOutStopsAllSoundAndWakesTheIdleTimer) {
    struct Case {
        const char* page;
        Page::Way way;
    } cases[] = {{"page2-2-0", Page::BackButton},
                 {"page2-2-0", Page::BackKey},
                 {"page2-2", Page::BackButton},
                 {"page2-2", Page::BackKey}};
    for (auto& c : cases) {
        std::string what = std::string(c.page) + " by " + wayName(c.way);
        Page a;
        if (std::string(c.page) == "page2-2") {
            a.open("page2-2-0", "crossFade", 350);
            a.h->wait(400);
            a.forwardButton();
            a.h->wait(300);
            ASSERT_EQ(a.current(), "page2-2") << what;
            // The map opens silent, so a point has to be tapped before there is a sound for
            // leaving to stop.
            tapPoint(a, kPoints[8]);
        } else {
            a.open("page2-2-0", "crossFade", 350);
        }
        a.h->wait(1000);
        ASSERT_TRUE(a.r().audio().isPlaying(3)) << what;
        EXPECT_FALSE(a.r().system().idleTimer()) << what;
        size_t mark = a.h->traceMark();
        a.leave(c.way);
        // Sound and idle timer are checked before any wait, so both must change with the leaving
        // itself and not at the end of the transition.
        EXPECT_FALSE(a.r().audio().isPlaying(3)) << what;
        EXPECT_FALSE(a.h->since(mark, "stop").empty()) << what;
        EXPECT_TRUE(a.r().system().idleTimer()) << what;
        a.h->wait(2000);
        // From the map too the way back leads straight to the menu, skipping the intro it was
        // reached from.
        EXPECT_EQ(a.current(), "menu2-1") << what;
        EXPECT_TRUE(a.plays(mark, 3).empty()) << what;
        auto scenes = a.h->since(mark, "scene");
        ASSERT_EQ(scenes.size(), 1u) << what;
        EXPECT_EQ(scenes[0]["ms"], 250) << what;
    }
}

TEST(BodyMap, PopupTextSizeFollowsTheScreenShape) {
    struct Case {
        const char* device;
        // The factor depends on width over height: 0.5625 and 0.46 get the larger one, 0.67 and
        // 0.62 the smaller. On 720 px that gives 0.95 * 720 / 19 = 36, on 1000 px 0.86 * 1000 / 19
        // = 45.3.
        double factor;
    } cases[] = {{"720x1280", 0.95}, {"1080x2340", 0.95}, {"1000x1500", 0.86}, {"1240x2000", 0.86}};
    for (auto& c : cases) {
        Page a(c.device);
        a.open("page2-2");
        a.h->wait(50);
        for (int k = 1; k <= 12; ++k) {
            json t = a.obj(textName(k));
            EXPECT_NEAR(t["size"].get<double>(), c.factor * a.dev().W / 19, 1e-3) << c.device << " " << k;
            EXPECT_EQ(t["font"], "seguisli.ttf");
            // Every text fits its box with room for "Закрыть" below it.
            EXPECT_LT(t["y"].get<double>() + t["h"].get<double>(), a.obj("close")["y"].get<double>())
                << c.device << " " << k;
        }
    }
}

TEST(FightOrFlight, PointsButtonTopFollowsTheScreenShape) {
    struct Case {
        const char* device;
        double top;  // in the scroller's content
    } cases[] = {{"720x1280", 0.75 * 1280 + 156.25}, {"1080x2340", 0.75 * 2340 + 2500 * (1080.0 / 2340 - 0.5)}};
    // Both tops follow one rule, 0.75 of the height plus 2500 times (width / height - 0.5). For
    // 720x1280 the second part is 2500 * 0.0625 = 156.25, giving 1116.25; for 1080x2340 it is
    // negative, about -96, giving 1658.85.
    for (auto& c : cases) {
        Page a(c.device);
        a.open("page2-2-0");
        a.h->wait(50);
        json button = a.obj("button:Точки"), body = a.obj("body");
        // The dump counts from the top of the screen, so the bar's bottom edge is taken off to
        // compare with a place in the scroller's content.
        EXPECT_NEAR(button["y"].get<double>() - app::barBottom(), c.top, 0.5) << c.device;
        EXPECT_GT(button["y"].get<double>(), body["y"].get<double>() + body["h"].get<double>()) << c.device;
    }
}

TEST(Mechanisms, MissingNarrationsLeaveThePagesWorking) {
    // An asset folder without the narrations.
    std::string dir = testing_app::newScratchDir("assets");
    const std::set<std::string> missing = {"zamknutykrug.mp3", "beyilibegi.mp3", "tochka3.mp3"};
    // Links the rest of the assets instead of copying them, so these three files are the only
    // difference from a normal run.
    for (auto& e : std::filesystem::directory_iterator(testing_app::assetDir()))
        if (!missing.count(e.path().filename().string()))
            std::filesystem::create_symlink(e.path(), dir + "/" + e.path().filename().string());
    // This test sets up its own harness instead of App to choose the asset folder, so it also has
    // to clear the app's global state itself, before the start and after the end.
    app::resetGlobals();
    plat::Options o;
    o.device = *plat::deviceProfile("720x1280");
    o.assetDir = dir;
    o.dataDir = dir;
    o.seed = 1;
    {
        plat::Harness h(o);
        h.start(app::start);
        h.wait(3400);
        size_t mark = h.traceMark();
        app::openScene("page2-1", "none", 0);
        h.wait(2000);
        bool logged = false;
        // The missing file must be reported in the log by name, with exactly this text.
        for (auto& e : h.since(mark, "log")) logged |= e["text"] == "sound missing: zamknutykrug.mp3";
        EXPECT_TRUE(logged);
        plat::Object* b13 = nullptr;
        for (plat::Object* x : h.allObjects())
            if (x->name == "balloon13") b13 = x;
        ASSERT_NE(b13, nullptr);
        // Two seconds in, the same balloon is due as in a run with its narration, so the schedule
        // does not hang on the sound.
        EXPECT_GT(b13->alpha, 0.5f) << "the schedule runs without its voice";

        app::openScene("page2-2-0", "crossFade", 350);
        h.wait(400);
        EXPECT_EQ(h.runtime().scenes().currentSceneId(), "page2-2-0");
        app::openScene("page2-2", "crossFade", 250);
        h.wait(300);
        // Point 3, whose narration is among the files left out.
        h.tap(720 / 3.3f, 1280 / 3.2f);
        plat::Object* text = nullptr;
        for (plat::Object* x : h.allObjects())
            if (x->name == "popup:bodymap03") text = x;
        ASSERT_NE(text, nullptr);
        EXPECT_NEAR(text->alpha, 0.8f, 1e-6) << "the popup opens without its voice";
        // The page narrations and this point's are all absent, so nothing but clicks may have
        // sounded since the mark.
        for (auto& e : h.since(mark, "play")) EXPECT_EQ(e["ch"], 4);
    }
    // The inner block has ended by now, so the harness is gone before the globals are reset and
    // its asset and data folder is removed.
    app::resetGlobals();
    // Removes the links themselves, not the asset files they point to.
    std::filesystem::remove_all(dir);
}

}  // namespace
