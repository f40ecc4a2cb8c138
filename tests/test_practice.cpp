// «Моя практика» and the exposure exercises, driven through the whole app as a person would:
// taps, the back key, alerts and the virtual clock.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "app/practice.h"
#include "fixture.h"
#include "platform/channels.h"
#include "platform/files.h"
#include "platform/services.h"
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

namespace {

const char* kHeader =
    "Вид,Дата,Название,Оценка,План,Оставить дома,Ожидание,\"Уверенность, %\",\"Задано, с\",\"Прошло, с\","
    "Остановлено,Ощущения,Тревога,Похоже на приступ,Страх в начале,Страх на пике,Страх в конце,"
    "\"Пробыл(а), мин\",Сбылось\r\n";
const char* kNoConditions = "проверка,01.03.2026 10:00,ничего из списка,,,,,,,,,,,,,,,,\r\n";

std::string practiceFile(App& a) { return fileText(a.data + "/practice.csv"); }

// The rows of practice.csv after the header, each without its line end.
std::vector<std::string> rows(App& a) {
    std::vector<std::string> out;
    std::string text = practiceFile(a);
    size_t p = text.find("\r\n");
    while (p != std::string::npos && p + 2 < text.size()) {
        size_t q = text.find("\r\n", p + 2);
        out.push_back(text.substr(p + 2, q - p - 2));
        p = q;
    }
    return out;
}

// Opens one exercise by its place in the table, through the list as a person would.
void openExercise(App& a, int k) {
    app::practice::currentExercise = k;
    a.open("page3-6-2-3");
    ASSERT_EQ(a.current(), "page3-6-2-3");
}

// The trace gives times to the microsecond; the clock's frame steps are thirds of a
// millisecond, so a moment read back from the trace can lie a hair before the real one.
const double kHair = 0.01;

double playedAt(App& a, size_t mark, const std::string& file) {
    for (auto& e : a.h->since(mark, "play"))
        if (e["file"] == file) return e["t"].get<double>();
    return -1;
}

const std::string& text(App& a, const std::string& name) {
    static const std::string none = "<none>";
    plat::Object* o = find(a, name);
    return o ? o->text() : none;
}

}  // namespace

// Before the first exercise the safety check is asked once and kept; an exercise a stated
// condition speaks against is hidden until the user confirms a doctor allowed it.
TEST(Exposure, TheSafetyCheckGatesTheExercises) {
    App a;
    a.open("page3-6-2");
    press(a, "button:К упражнениям");
    settle(a);
    ASSERT_EQ(a.current(), "page3-6-2-1");
    press(a, "button:Сохранить");  // nothing ticked yet: asked again, nothing written
    EXPECT_TRUE(a.r().system().alertOpen());
    a.h->answerAlert(1);
    EXPECT_EQ(practiceFile(a), "<no file>");
    press(a, "choice:эпилепсия");
    press(a, "button:Сохранить");
    settle(a);
    ASSERT_EQ(a.current(), "page3-6-2-2");
    ASSERT_EQ(rows(a).size(), 1u);
    EXPECT_EQ(rows(a)[0].rfind("проверка,", 0), 0u);
    EXPECT_NE(rows(a)[0].find(",эпилепсия,"), std::string::npos);

    // Epilepsy speaks against holding the breath, spinning and fast breathing.
    for (const char* hidden :
         {"Задержать дыхание · 30 с", "Покружиться · 60 с", "Частое глубокое дыхание · 60 с"})
        EXPECT_NE(find(a, std::string("card:") + hidden), nullptr) << hidden;
    EXPECT_FALSE(app::practice::load().available(3));
    EXPECT_TRUE(app::practice::load().available(2));  // running on the spot
    openExercise(a, 3);
    EXPECT_EQ(find(a, "button:Дальше"), nullptr);
    EXPECT_EQ(find(a, "how"), nullptr);

    a.open("page3-6-2-2");
    press(a, "card:Задержать дыхание · 30 с");
    ASSERT_TRUE(a.r().system().alertOpen());
    a.h->answerAlert(2);  // «Отмена»
    EXPECT_FALSE(app::practice::load().available(3));
    press(a, "card:Задержать дыхание · 30 с");
    a.h->answerAlert(1);  // «Врач разрешил»
    EXPECT_TRUE(app::practice::load().available(3));
    openExercise(a, 3);
    EXPECT_NE(find(a, "button:Дальше"), nullptr);
    EXPECT_NE(text(a, "realPain").find("настоящая боль"), std::string::npos);

    // The answer can be reviewed; a new answer asks for the confirmations again.
    a.open("page3-6-2-1");
    EXPECT_NE(find(a, "stored"), nullptr);
    EXPECT_TRUE(plat::buttonShape(static_cast<plat::Group*>(find(a, "choice:эпилепсия")))->fill.g > 0.8f);
    press(a, "choice:беременность");
    press(a, "button:Сохранить");
    settle(a);
    EXPECT_FALSE(app::practice::load().available(3));
    EXPECT_FALSE(app::practice::load().available(2));  // running, now with pregnancy ticked
    EXPECT_TRUE(app::practice::load().available(8));   // staring has no contraindication
}

// The countdown runs on the app's clock: a 60-second exercise ends at 60,000 ms, the voice
// speaks at its start, ten seconds before the end and at the end, and the trial is kept with
// the answers and shown back in one sentence.
TEST(Exposure, ASixtySecondCountdownEndsAtSixtyThousandMilliseconds) {
    App a;
    writeFile(a.data + "/practice.csv", std::string(kHeader) + kNoConditions);
    openExercise(a, 2);  // «Бег на месте», 60 s
    press(a, "button:Дальше");
    press(a, "choice:сердце не выдержит");
    press(a, "sure:80");
    const size_t mark = a.h->traceMark();
    press(a, "button:Начать отсчёт");
    const double t0 = playedAt(a, mark, "praktika-nachalo.mp3");
    ASSERT_GT(t0, 0);
    EXPECT_FALSE(a.r().system().idleTimer());
    a.host().advanceTo(t0 + 59999 + kHair);
    EXPECT_EQ(text(a, "clock"), "0:01");
    EXPECT_NE(find(a, "button:Стоп"), nullptr);
    EXPECT_NEAR(playedAt(a, mark, "praktika-10.mp3"), t0 + 50000, kHair);
    a.host().advanceTo(t0 + 60000 + kHair);
    EXPECT_EQ(find(a, "button:Стоп"), nullptr);
    EXPECT_NEAR(playedAt(a, mark, "praktika-konec.mp3"), t0 + 60000, kHair);
    EXPECT_TRUE(a.r().system().idleTimer());
    bool logged = false;
    for (auto& e : a.h->since(mark, "log"))
        logged = logged || e["text"] == "practice: Бег на месте ended at 60000 ms";
    EXPECT_TRUE(logged);

    press(a, "button:Сохранить");  // the answers are asked for first
    EXPECT_TRUE(a.r().system().alertOpen());
    a.h->answerAlert(1);
    press(a, "sensations:7");
    press(a, "anxiety:6");
    press(a, "like:5");
    press(a, "choice:Нет");
    press(a, "button:Сохранить");
    ASSERT_EQ(rows(a).size(), 2u);
    EXPECT_EQ(rows(a)[1],
              "ощущения,14.03.2026 18:30,Бег на месте,,,,сердце не выдержит,80,60,60,нет,7,6,5,,,,,нет");
    EXPECT_EQ(text(a, "answerBack"), "Вы ждали, что сердце не выдержит, на 80\u00A0%. Сердце выдержало.");
}

// The phone turned in the middle of the countdown: the screen is laid out at the new size and
// the countdown goes on to its end on time; nothing is kept as a stop.
TEST(Exposure, ACountdownGoesOnThroughANewScreenSize) {
    App a;
    writeFile(a.data + "/practice.csv", std::string(kHeader) + kNoConditions);
    openExercise(a, 2);  // «Бег на месте», 60 s
    press(a, "button:Дальше");
    press(a, "choice:сердце не выдержит");
    const size_t mark = a.h->traceMark();
    press(a, "button:Начать отсчёт");
    const double t0 = playedAt(a, mark, "praktika-nachalo.mp3");
    a.host().advanceTo(t0 + 20500);
    ASSERT_TRUE(a.host().setDevice(*plat::deviceProfile("1080x2340")));
    EXPECT_EQ(text(a, "clock"), "0:40");
    a.host().advanceTo(t0 + 59999 + kHair);
    EXPECT_EQ(text(a, "clock"), "0:01");
    EXPECT_NE(find(a, "button:Стоп"), nullptr);
    EXPECT_NEAR(playedAt(a, mark, "praktika-10.mp3"), t0 + 50000, kHair);
    a.host().advanceTo(t0 + 60000 + kHair);
    EXPECT_NEAR(playedAt(a, mark, "praktika-konec.mp3"), t0 + 60000, kHair);
    EXPECT_EQ(rows(a).size(), 1u);  // not kept as stopped by the turn
    for (const char* q : {"sensations:7", "anxiety:6", "like:5", "choice:Нет"}) press(a, q);
    press(a, "button:Сохранить");
    ASSERT_EQ(rows(a).size(), 2u);
    EXPECT_EQ(rows(a)[1],
              "ощущения,14.03.2026 18:30,Бег на месте,,,,сердце не выдержит,,60,60,нет,7,6,5,,,,,нет");
}

// «Стоп» ends the exercise at once and keeps how long it went; so does leaving by the back key.
TEST(Exposure, StopAtTwelveSecondsRecordsTwelve) {
    App a;
    writeFile(a.data + "/practice.csv", std::string(kHeader) + kNoConditions);
    openExercise(a, 0);  // «Покачать головой», 30 s
    press(a, "button:Дальше");
    press(a, "choice:упаду в обморок");
    const size_t mark = a.h->traceMark();
    press(a, "button:Начать отсчёт");
    const double t0 = playedAt(a, mark, "praktika-nachalo.mp3");
    a.host().advanceTo(t0 + 12000 + kHair);
    press(a, "button:Стоп");
    EXPECT_FALSE(a.r().audio().isPlaying(3));
    EXPECT_NE(text(a, "stoppedNote").find("через 12\u00A0с"), std::string::npos);
    for (const char* q : {"sensations:4", "anxiety:3", "like:2", "choice:Нет"}) press(a, q);
    press(a, "button:Сохранить");
    ASSERT_EQ(rows(a).size(), 2u);
    EXPECT_EQ(rows(a)[1],
              "ощущения,14.03.2026 18:30,Покачать головой,,,,упаду в обморок,,30,12,да,4,3,2,,,,,нет");
    EXPECT_EQ(text(a, "answerBack"), "Вы ждали обморока. Обморока не было.");

    // Leaving five seconds in: the trial is kept as stopped there, with no answers.
    press(a, "button:Ещё раз");
    press(a, "button:Дальше");
    const size_t again = a.h->traceMark();
    press(a, "button:Начать отсчёт");
    a.host().advanceTo(playedAt(a, again, "praktika-nachalo.mp3") + 5000 + kHair);
    a.h->back();
    settle(a);
    EXPECT_EQ(a.current(), "page3-6-2-2");
    ASSERT_EQ(rows(a).size(), 3u);
    EXPECT_EQ(rows(a)[2], "ощущения,14.03.2026 18:30,Покачать головой,,,,,,30,5,да,,,,,,,,");
    EXPECT_TRUE(a.r().system().idleTimer());
}

namespace {

app::practice::Trial trial(int anxiety, int like) {
    app::practice::Trial t;
    t.anxiety = anxiety;
    t.likeAttack = like;
    return t;
}

}  // namespace

// The ladder of sensations: after a first round of every available exercise, those at least
// 3 of 10 like an attack, least frightening first; the next is the lowest one whose last two
// trials were not both at an anxiety of 3 or less.
TEST(SensationLadder, OrderAndTheMoveOnRule) {
    using app::practice::Trial;
    struct Case {
        const char* what;
        std::vector<bool> available;
        std::vector<std::vector<Trial>> trials;
        bool roundDone;
        std::vector<int> steps, unlike;
        int next;
    };
    const Case cases[] = {
        {"nothing tried: the first round begins at the top", {true, true, true}, {{}, {}, {}}, false, {}, {}, 0},
        {"the first round goes in order, skipping hidden ones",
         {false, true, true},
         {{}, {trial(5, 5)}, {}},
         false,
         {},
         {},
         2},
        {"ordered by the first trial's anxiety; under 3 like an attack is off the ladder",
         {true, true, true, true},
         {{trial(7, 8)}, {trial(2, 3)}, {trial(6, 2)}, {trial(4, 5)}},
         true,
         {1, 3, 0},
         {2},
         1},
        {"equal anxiety: the less attack-like first, then the table's order",
         {true, true, true},
         {{trial(5, 9)}, {trial(5, 4)}, {trial(5, 4)}},
         true,
         {1, 2, 0},
         {},
         1},
        {"two calm trials in a row move on", {true, true}, {{trial(3, 5), trial(2, 5)}, {trial(6, 6)}}, true, {0, 1}, {}, 1},
        {"one calm trial is not enough",
         {true, true},
         {{trial(3, 5), trial(5, 5), trial(3, 5)}, {trial(6, 6)}},
         true,
         {0, 1},
         {},
         0},
        {"a trial left unanswered does not break two calm ones",
         {true, true},
         {{trial(4, 5), trial(3, 5), trial(-1, -1), trial(1, 5)}, {trial(6, 6)}},
         true,
         {0, 1},
         {},
         1},
        {"every step done: nothing next", {true}, {{trial(5, 5), trial(2, 4), trial(0, 1)}}, true, {0}, {}, -1},
        {"nothing available: no round", {false, false}, {{}, {}}, false, {}, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto l = app::practice::sensationLadder(c.available, c.trials);
        EXPECT_EQ(l.firstRoundDone, c.roundDone);
        EXPECT_EQ(l.steps, c.steps);
        EXPECT_EQ(l.unlike, c.unlike);
        EXPECT_EQ(l.next, c.next);
    }
}

// A damaged line of practice.csv is kept byte for byte and told on the list; a file that
// cannot be read is left alone and said so; a write that fails is told and changes nothing.
TEST(PracticeFile, DamagedLinesKeptAndToldFailuresTold) {
    App a;
    const std::string damaged = "ощущения,14.03.2026,Бег на месте,,,,,,60,sixty,нет,,,,,,,,";
    const std::string trialRow =
        "ощущения,13.03.2026 09:00,Бег на месте,,,,задохнусь,70,60,60,нет,6,5,4,,,,,нет";
    writeFile(a.data + "/practice.csv",
              std::string(kHeader) + kNoConditions + damaged + "\r\n\"open quote\r\n" + trialRow + "\r\n");
    a.open("page3-6-2-2");
    EXPECT_NE(text(a, "damaged").find("2 строк"), std::string::npos);
    EXPECT_EQ(app::practice::load().trials(2).size(), 1u);
    EXPECT_NE(find(a, "chart:Бег на месте"), nullptr);

    // A new record leaves the damaged lines where they were.
    openExercise(a, 8);
    press(a, "button:Дальше");
    press(a, "button:Начать отсчёт");
    press(a, "button:Стоп");
    for (const char* q : {"sensations:1", "anxiety:1", "like:1"}) press(a, q);
    press(a, "button:Сохранить");
    std::vector<std::string> now = rows(a);
    ASSERT_EQ(now.size(), 5u);
    EXPECT_EQ(now[1], damaged);
    EXPECT_EQ(now[2], "\"open quote");
    EXPECT_EQ(now[3], trialRow);

    // The disk refuses the write: told, and the file is as it was.
    const std::string before = practiceFile(a);
    a.r().files().faults.rename = true;
    press(a, "button:Ещё раз");
    press(a, "button:Дальше");
    press(a, "button:Начать отсчёт");
    press(a, "button:Стоп");
    for (const char* q : {"sensations:2", "anxiety:2", "like:2"}) press(a, q);
    press(a, "button:Сохранить");
    ASSERT_TRUE(a.r().system().alertOpen());
    EXPECT_EQ(a.r().system().openAlert()["title"], "Не сохранено");
    a.h->answerAlert(1);
    EXPECT_EQ(practiceFile(a), before);
    a.r().files().faults.rename = false;

    // Unreadable: the list says so and nothing writes over the file.
    a.r().files().faults.openRead = true;
    a.open("page3-6-2-2");
    EXPECT_EQ(find(a, "button:Проверка здоровья"), nullptr);
    a.open("page3-6-2-1");
    press(a, "choice:ничего из этого");
    press(a, "button:Сохранить");
    EXPECT_TRUE(a.r().system().alertOpen());
    a.r().files().faults.openRead = false;
    EXPECT_EQ(practiceFile(a), before);
}

namespace {

app::practice::Record situation(const std::string& name, int rating) {
    app::practice::Record r;
    r.kind = app::practice::Record::Kind::Situation;
    r.situation = {"01.03.2026 10:00", name, rating};
    return r;
}

app::practice::Record practised(const std::string& name, int end) {
    app::practice::Record r;
    r.kind = app::practice::Record::Kind::Step;
    r.step.situation = name;
    r.step.fearEnd = end;
    return r;
}

app::practice::Record removed(const std::string& name) {
    app::practice::Record r;
    r.kind = app::practice::Record::Kind::Removed;
    r.name = name;
    return r;
}

}  // namespace

// The ladder of situations: ordered by rating (equal ones as they were added; a re-rating
// moves a step, a removal takes it off); a step is done after two practices that ended at 3 or
// less, and the next is the lowest step not done.
TEST(SituationLadder, OrderAndTheDoneRule) {
    struct Case {
        const char* what;
        std::vector<app::practice::Record> records;
        std::vector<std::string> order;
        std::vector<bool> done;
        int next;
    };
    const Case cases[] = {
        {"empty", {}, {}, {}, -1},
        {"by rating, equal ones in the order added",
         {situation("в метро", 8), situation("в магазине", 3), situation("в очереди", 3)},
         {"в магазине", "в очереди", "в метро"},
         {false, false, false},
         0},
        {"re-rated and removed",
         {situation("в метро", 8), situation("в магазине", 3), situation("в толпе", 5), situation("в метро", 2),
          removed("в толпе")},
         {"в метро", "в магазине"},
         {false, false},
         0},
        {"two practices ending at 3 or less, not necessarily in a row",
         {situation("в магазине", 3), situation("в метро", 8), practised("в магазине", 3),
          practised("в магазине", 6), practised("в магазине", 1)},
         {"в магазине", "в метро"},
         {true, false},
         1},
        {"one calm practice is not enough; an unanswered end counts for nothing",
         {situation("в магазине", 3), practised("в магазине", 2), practised("в магазине", -1)},
         {"в магазине"},
         {false},
         0},
        {"all done",
         {situation("в толпе", 4), practised("в толпе", 0), practised("в толпе", 3)},
         {"в толпе"},
         {true},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app::practice::Log log;
        log.records = c.records;
        const auto l = app::practice::situationLadder(log);
        std::vector<std::string> order;
        for (auto& s : l.steps) order.push_back(s.name);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(l.done, c.done);
        EXPECT_EQ(l.next, c.next);
    }
}

// Situations are added from the diary's chips with a rating, ordered into the ladder; a step is
// planned, practised and recorded, and after two calm practices the next step is suggested.
TEST(SituationLadder, AStepPlannedPractisedAndRecorded) {
    App a;
    a.open("page3-6");
    press(a, "card:Лестница ситуаций");
    settle(a);
    ASSERT_EQ(a.current(), "page3-6-3");
    press(a, "button:Добавить на лестницу");  // nothing chosen: asked, nothing written
    EXPECT_TRUE(a.r().system().alertOpen());
    a.h->answerAlert(1);
    EXPECT_EQ(practiceFile(a), "<no file>");
    for (auto [chip, rating] : {std::pair{"в метро", "rating:7"}, std::pair{"в магазине", "rating:4"}}) {
        press(a, std::string("choice:") + chip);
        press(a, rating);
        press(a, "button:Добавить на лестницу");
    }
    EXPECT_EQ(find(a, "choice:в метро"), nullptr);  // on the ladder now, no longer offered
    EXPECT_NE(find(a, "card:в магазине · 4 из 10"), nullptr);
    EXPECT_NE(text(a, "cardLine").size(), 0u);

    for (int practice = 0; practice < 2; ++practice) {
        press(a, "card:в магазине · 4 из 10");
        settle(a);
        ASSERT_EQ(a.current(), "page3-6-3-1");
        press(a, "choice:20 мин");
        press(a, "choice:бутылка воды");
        press(a, "choice:телефон в руке");
        press(a, "choice:начнётся приступ");
        press(a, "sure:60");
        // Out practising: the screen is left and the plan waits.
        a.h->back();
        settle(a);
        press(a, "card:в магазине · 4 из 10");
        settle(a);
        press(a, "button:Записать, как прошло");
        for (const char* q : {"start:6", "peak:7", practice ? "end:2" : "end:3", "choice:20 мин", "choice:Нет"})
            press(a, q);
        press(a, "button:Сохранить");
        EXPECT_EQ(text(a, "answerBack"), "Вы ждали: «начнётся приступ» — на 60\u00A0%. Этого не случилось.");
        press(a, "button:К лестнице");
        settle(a);
    }
    const std::vector<std::string> r = rows(a);
    ASSERT_EQ(r.size(), 4u);
    // The date as the clock has it, then the step.
    EXPECT_EQ(r[2].substr(r[2].find(",в ")),
              ",в магазине,,20 мин,бутылка воды; телефон в руке,начнётся приступ,60,,,,,,,6,7,3,20,нет");
    EXPECT_EQ(r[2].rfind("шаг,14.03.2026 18:", 0), 0u);
    EXPECT_EQ(text(a, "cardLine").rfind("Ступень пройдена.", 0), 0u);  // the lowest step, drawn last
    EXPECT_TRUE(plat::buttonShape(static_cast<plat::Group*>(find(a, "card:в метро · 7 из 10")))->strokeWidth > 0);
}

// The plan of a step outlives the app, however the run ends after it was made: the step opens
// again with it and is recorded with it; once recorded, nothing is offered back. A plan just
// made is written once the step stands still or is left, not while it is built. A draft file
// that does not read as a plan is told, kept aside word for word, and planning starts afresh;
// one that cannot be read at all is told and never written over.
TEST(SituationLadder, AStepsPlanOutlivesTheApp) {
    const std::string ladder = std::string(kHeader) + kNoConditions +
                               "ситуация,01.03.2026 10:00,в магазине,4,,,,,,,,,,,,,,,\r\n";
    auto freshDir = [&ladder] {
        std::string dir = testing_app::newScratchDir("stepdraft");
        writeFile(dir + "/practice.csv", ladder);
        return dir;
    };
    auto openStep = [](App& a) {
        a.open("page3-6-3");
        press(a, "card:в магазине · 4 из 10");
        settle(a);
        ASSERT_EQ(a.current(), "page3-6-3-1");
    };
    struct Case {
        const char* name;
        const char* last;  // the last line of the run
    } cases[] = {
        {"killed after typing ended", "key return"},
        {"window closed while typing", "quit"},
        {"phone puts it to the background while typing", "background"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = freshDir();
        {
            App a("720x1280", 1, true, dir);
            openStep(a);
            press(a, "choice:20 мин");
            press(a, "choice:бутылка воды");
            press(a, "choice:начнётся приступ");
            press(a, "sure:60");
            press(a, "choice:написать");
            std::string err;
            bool quit = false;
            ASSERT_TRUE(a.h->runLine("text у кассы", &err, &quit)) << err;
            const std::string last = c.last;
            if (last == "key return")
                ASSERT_TRUE(a.h->runLine(last, &err, &quit)) << err;
            else
                a.host().appEnding(last);
        }
        {
            App a("720x1280", 1, true, dir);
            openStep(a);
            EXPECT_FALSE(a.r().system().alertOpen());
            ASSERT_TRUE(app::practice::stepDraft);
            const app::practice::Step& st = app::practice::stepDraft->step;
            EXPECT_EQ(st.situation, "в магазине");
            EXPECT_EQ(st.leaveBehind, std::vector<std::string>{"бутылка воды"});
            EXPECT_EQ(st.expect, "начнётся приступ");
            EXPECT_EQ(st.confidence, 60);
            press(a, "button:Записать, как прошло");
            for (const char* q : {"start:6", "peak:7", "end:3", "choice:20 мин", "choice:Нет"}) press(a, q);
            press(a, "button:Сохранить");
            EXPECT_NE(rows(a).back().find(",в магазине,,\"у кассы, 20 мин\",бутылка воды,начнётся приступ,60,"),
                      std::string::npos)
                << rows(a).back();
        }
        // Recorded: the next practice is planned afresh.
        App a("720x1280", 1, true, dir);
        openStep(a);
        ASSERT_TRUE(app::practice::stepDraft);
        EXPECT_TRUE(app::practice::stepDraft->step.leaveBehind.empty());
    }
    {
        SCOPED_TRACE("a new plan is written after the build");
        for (const bool stays : {true, false}) {
            const std::string draft = freshDir() + "/practice-draft";
            App a("720x1280", 1, true, draft.substr(0, draft.rfind('/')));
            openStep(a);
            EXPECT_EQ(fileText(draft), "<no file>");
            if (stays) {
                while (a.host().preloadOne()) {
                }
            } else {
                a.h->back();
                settle(a);
                EXPECT_EQ(a.current(), "page3-6-3");
            }
            EXPECT_NE(fileText(draft).find("в магазине"), std::string::npos) << stays;
        }
    }
    {
        SCOPED_TRACE("a damaged draft");
        const std::string dir = freshDir();
        const std::string garbage = "не план\r\n\"открытая кавычка";
        writeFile(dir + "/practice-draft", garbage);
        App a("720x1280", 1, true, dir);
        openStep(a);
        ASSERT_TRUE(a.r().system().alertOpen());
        EXPECT_EQ(a.r().system().openAlert()["title"], "План не прочитан");
        a.h->answerAlert(1);
        EXPECT_EQ(fileText(dir + "/practice-draft.damaged"), garbage);
        press(a, "choice:бутылка воды");
        EXPECT_NE(fileText(dir + "/practice-draft").find("бутылка воды"), std::string::npos);
        EXPECT_EQ(fileText(dir + "/practice-draft.damaged"), garbage);
    }
    {
        SCOPED_TRACE("an unreadable draft");
        const std::string dir = freshDir();
        const std::string theirs = fileText(dir + "/practice.csv");
        // Something that is not a file stands in its place: it is neither read nor replaced.
        const std::string draft = dir + "/practice-draft";
        ASSERT_EQ(mkfifo(draft.c_str(), 0600), 0);
        App a("720x1280", 1, true, dir);
        openStep(a);
        ASSERT_TRUE(a.r().system().alertOpen());
        EXPECT_EQ(a.r().system().openAlert()["title"], "План не прочитан");
        a.h->answerAlert(1);
        press(a, "choice:бутылка воды");
        a.host().appEnding("quit");
        struct stat st {};
        ASSERT_EQ(lstat(draft.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_EQ(fileText(dir + "/practice.csv"), theirs);
    }
}

// The diary's export takes the practice along as a second file: every readable record, a
// damaged line left out, a field a spreadsheet would run written as text; with no diary
// entries the practice goes out alone; a failed write is told.
TEST(PracticeFile, ExportedBesideTheDiary) {
    App a;
    const std::string situationRow = "ситуация,01.03.2026 10:00,\"=HYPERLINK(\"\"x\"\")\",5,,,,,,,,,,,,,,,";
    writeFile(a.data + "/practice.csv",
              std::string(kHeader) + kNoConditions + "garbage line\r\n" + situationRow + "\r\n");
    a.open("page3-4-1");
    press(a, "button:Экспорт");
    ASSERT_TRUE(a.r().system().alertOpen());
    EXPECT_NE(a.r().system().openAlert()["message"].get<std::string>().find("rovnodukh-praktika.csv"),
              std::string::npos);
    a.h->answerAlert(1);
    EXPECT_EQ(fileText(a.data + "/rovnodukh-praktika.csv"),
              "\xEF\xBB\xBF" + std::string(kHeader) + kNoConditions +
                  "ситуация,01.03.2026 10:00,\"'=HYPERLINK(\"\"x\"\")\",5,,,,,,,,,,,,,,,\r\n");

    writeFile(a.data + "/diary.csv",
              "Дата,Ситуация,Мысли,Эмоции,Заменяющие мысли,Сила приступа\r\n14.03.2026 18:00,в метро,,,,6\r\n");
    a.r().files().faults.rename = true;  // both files refused
    a.open("page3-4");
    a.open("page3-4-1");
    press(a, "button:Экспорт");
    ASSERT_TRUE(a.r().system().alertOpen());
    EXPECT_EQ(a.r().system().openAlert()["title"], "Файл не сохранён");
    a.h->answerAlert(1);
    a.r().files().faults.rename = false;
    press(a, "button:Экспорт");
    EXPECT_NE(a.r().system().openAlert()["message"].get<std::string>().find("Практика"), std::string::npos);
    a.h->answerAlert(1);
    EXPECT_NE(fileText(a.data + "/rovnodukh-dnevnik.csv"), "<no file>");
}

// The app ending in the middle of a countdown keeps the trial as a stop at that second; if the
// app goes on (it only went to the background), the countdown goes on and the same row is
// completed, never written twice.
TEST(Exposure, ATrialBegunIsKeptWhenTheAppEnds) {
    App a;
    writeFile(a.data + "/practice.csv", std::string(kHeader) + kNoConditions);
    openExercise(a, 1);  // «Голова между коленями», 30 s
    press(a, "button:Дальше");
    const size_t mark = a.h->traceMark();
    press(a, "button:Начать отсчёт");
    const double t0 = playedAt(a, mark, "praktika-nachalo.mp3");
    a.host().advanceTo(t0 + 7000 + kHair);
    a.host().appEnding("background");
    ASSERT_EQ(rows(a).size(), 2u);
    EXPECT_EQ(rows(a)[1], "ощущения,14.03.2026 18:30,Голова между коленями,,,,,,30,7,да,,,,,,,,");
    a.host().advanceTo(t0 + 30000 + kHair);
    for (const char* q : {"sensations:5", "anxiety:4", "like:3"}) press(a, q);
    press(a, "button:Сохранить");
    ASSERT_EQ(rows(a).size(), 2u);
    EXPECT_EQ(rows(a)[1], "ощущения,14.03.2026 18:30,Голова между коленями,,,,,,30,30,нет,5,4,3,,,,,");
}

// Fast deep breathing is paced by its own narration over the whole minute, in place of the
// usual start and ten-seconds notes; «Стоп» silences it at once.
TEST(Exposure, FastBreathingIsPacedByItsOwnNarration) {
    App a;
    writeFile(a.data + "/practice.csv", std::string(kHeader) + kNoConditions);
    openExercise(a, 6);
    press(a, "button:Дальше");
    const size_t mark = a.h->traceMark();
    press(a, "button:Начать отсчёт");
    const double t0 = playedAt(a, mark, "praktika-dyhanie.mp3");
    ASSERT_GT(t0, 0);
    EXPECT_EQ(playedAt(a, mark, "praktika-nachalo.mp3"), -1);
    a.host().advanceTo(t0 + 55000 + kHair);
    EXPECT_TRUE(a.r().audio().isPlaying(3));
    EXPECT_EQ(playedAt(a, mark, "praktika-10.mp3"), -1);
    press(a, "button:Стоп");
    EXPECT_FALSE(a.r().audio().isPlaying(3));
    EXPECT_EQ(playedAt(a, mark, "praktika-konec.mp3"), -1);  // stopped: no «время вышло»
}
