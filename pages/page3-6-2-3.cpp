// One exercise of «Ощущения без страха», in five steps on one screen: how to do it and what it
// usually brings; what the user fears and how sure they are; the countdown on the app's clock
// with «Стоп»; how it went; the answer back in one sentence. A trial that was begun is kept even
// when the screen is left before its questions are answered; stopping early is kept as it was,
// never counted against the user.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "../app/diary.h"
#include "../app/practice.h"
#include "../platform/channels.h"
#include "../platform/input.h"
#include "../platform/services.h"
#include "../platform/timers.h"
#include "practice_ui.h"

namespace app::practice_ui {
const char* const kVoiceNote =
    "Голос скажет, когда начать, когда останется десять секунд и когда время выйдет. Остановиться можно "
    "в любой момент.";
const char* const kHiddenNotice =
    "Это упражнение пока скрыто. Сначала ответьте на вопросы о здоровье, а если какое-то состояние "
    "мешает ему, подтвердите, что врач его разрешил.";
}  // namespace app::practice_ui

namespace app {

const char* const kRealPain = "Прекратите, если появилась настоящая боль.";

namespace {

namespace ui = practice_ui;

const char* const kParent = "page3-6-2-2";
const char* const kTitle = "Ощущения без страха";
const char* const kStartSound = "praktika-nachalo.mp3";
const char* const kTenLeftSound = "praktika-10.mp3";
const char* const kEndSound = "praktika-konec.mp3";

enum class Stage { Intro, Before, Running, After, Result };

struct Run {
    Group* view = nullptr;
    plat::ScrollView* page = nullptr;
    Group* running = nullptr;  // the countdown's own layer
    Group* foot = nullptr;     // the buttons of the step
    Object* clock = nullptr;
    Stage stage = Stage::Intro;
    int exercise = 0;
    practice::Trial trial;
    bool ownFear = false;  // typing a fear of the user's own
    bool kept = false;     // the trial is in the file
    std::string early;     // its row, when it was written early as the app was ending
    double startMs = 0;
    int tick = 0;  // the pending timer of the countdown
    plat::SoundHandle start, tenLeft, end, track;
};
Run g;
// The trial as it stood when the screen was built again at another size.
std::optional<Run> g_going;

void show(Stage s);
void end(bool stopped);

const practice::Exercise& ex() { return practice::exercises()[size_t(g.exercise)]; }

std::string clockText(int s) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
    return buf;
}

void stopSounds() {
    auto& r = plat::rt();
    if (r.audio().isPlaying(3)) r.audio().stop(3);
}

void cancelTick() {
    if (g.tick) plat::rt().timers().cancel(g.tick);
    g.tick = 0;
}

// Writes the trial once; a write that fails is told and the screen goes on.
void keep() {
    if (g.kept) return;
    g.kept = true;
    practice::pendingWrite = nullptr;
    practice::Record r;
    r.kind = practice::Record::Kind::Trial;
    r.trial = g.trial;
    std::string err;
    if (!practice::put(r, g.early, nullptr, &err)) practice::tellNotSaved(err);
}

// The app is ending (or going to the background, where a phone may end it): the trial goes
// into the file as it stands, a running countdown as a stop at this second. Should the app go
// on, the countdown goes on too, and the trial's row is completed later, not written twice.
void keepEarly() {
    if (g.kept) return;
    practice::Record r;
    r.kind = practice::Record::Kind::Trial;
    r.trial = g.trial;
    if (g.stage == Stage::Running) {
        r.trial.stopped = true;
        r.trial.done = std::min(int(std::lround(plat::rt().clock().now() - g.startMs) / 1000), g.trial.planned);
    }
    std::string err;
    if (!practice::put(r, g.early, &g.early, &err))
        plat::rt().trace().log("practice: the trial could not be kept early");
}

// Ends the countdown: at its time, by «Стоп», or by leaving the screen.
void end(bool stopped) {
    auto& r = plat::rt();
    cancelTick();
    // Whole milliseconds first: the clock's frame steps are thirds of them.
    const long elapsed = std::lround(r.clock().now() - g.startMs);
    g.trial.stopped = stopped;
    g.trial.done = stopped ? std::min(int(elapsed / 1000), g.trial.planned) : g.trial.planned;
    stopSounds();
    r.system().setIdleTimer(true);
    r.trace().log("practice: " + std::string(ex().name) + " ended at " + std::to_string(elapsed) + " ms" +
                      (stopped ? ", stopped" : ""),
                  false);
    g.stage = Stage::After;
}

void finish(bool stopped) {
    end(stopped);
    if (!stopped && g.end) plat::rt().audio().play(g.end, 3, 0);
    show(Stage::After);
}

// One second of the countdown, each at its exact time from the start.
void schedule(int k) {
    auto& r = plat::rt();
    g.tick = r.timers().performWithDelay(g.startMs + k * 1000.0 - r.clock().now(), [k] {
        g.tick = 0;
        auto& r = plat::rt();
        const int left = g.trial.planned - k;
        if (g.clock) g.clock->setText(clockText(left));
        if (left == 10 && g.tenLeft && !ex().track) r.audio().play(g.tenLeft, 3, 0);
        if (left <= 0)
            finish(false);
        else
            schedule(k + 1);
    });
}

void begin() {
    auto& r = plat::rt();
    g.trial.when = diary::nowText();
    g.trial.exercise = ex().name;
    g.trial.planned = ex().seconds;
    g.startMs = r.clock().now();
    r.system().setIdleTimer(false);  // the screen stays on while the user is busy with the exercise
    // A paced exercise has its own voice from start to end; the others are told when to begin.
    if (ex().track) {
        g.track = r.audio().loadStream(ex().track);
        if (g.track) r.audio().play(g.track, 3, 0);
    } else if (g.start) {
        r.audio().play(g.start, 3, 0);
    }
    practice::pendingWrite = keepEarly;
    show(Stage::Running);
    schedule(1);
}

float painLine(plat::ScrollView* s, float y) {
    return ui::paragraph(s, kRealPain, y, sizeNormal4, fonts::black, colors::pinkRed, "realPain");
}

float chartOfTrials(plat::ScrollView* s, float y) {
    std::vector<int> anxiety;
    for (auto& t : practice::load().trials(g.exercise))
        if (t.anxiety >= 0) anxiety.push_back(t.anxiety);
    if (anxiety.empty()) return y;
    y = ui::paragraph(s, "Тревога в Ваших попытках, от 0 до 10:", y) + 0.01f * Hs();
    return ui::chart(s, anxiety, ui::left(), y, ui::column(), 0.13f * Hs(), "chart") + 0.03f * Hs();
}

bool isOwn(const std::string& fear) {
    const auto& all = practice::fears();
    return !fear.empty() && std::find(all.begin(), all.end(), fear) == all.end();
}

using Foot = std::vector<ui::FootButton>;

Foot buildBefore(plat::ScrollView* s) {
    float y = ui::heading(s, "Чего Вы опасаетесь, когда думаете об этом упражнении?", 0) + 0.02f * Hs();
    std::vector<std::string> items = practice::fears();
    const bool canType = plat::rt().system().hasTextInput();
    if (canType) items.emplace_back("своё");
    y = ui::chips(
            s, items, y,
            [](const std::string& c) {
                return c == "своё" ? isOwn(g.trial.fear) || g.ownFear : c == g.trial.fear;
            },
            [](const std::string& c) {
                if (c == "своё") {
                    if (!isOwn(g.trial.fear)) g.trial.fear.clear();
                    g.ownFear = true;
                    ui::typeInto(
                        &g.trial.fear, 300, [] { show(Stage::Before); }, [] { g.ownFear = false; });
                } else {
                    g.ownFear = false;
                    ui::stopTyping();
                    g.trial.fear = g.trial.fear == c ? "" : c;
                }
                show(Stage::Before);
            }) +
        0.02f * Hs();
    if (g.ownFear || isOwn(g.trial.fear))
        y = ui::paragraph(s, "«" + g.trial.fear + (g.ownFear ? "|" : "") + "»", y, sizeNormal4, fonts::light,
                          colors::light, "ownFear") +
            0.02f * Hs();
    y = ui::heading(s, "Насколько Вы в этом уверены, в процентах?", y + 0.02f * Hs()) + 0.02f * Hs();
    y = ui::scale(
            s, "sure", y, g.trial.confidence,
            [](int v) {
                g.trial.confidence = g.trial.confidence == v ? -1 : v;
                show(Stage::Before);
            },
            10, 100) +
        0.04f * Hs();
    painLine(s, y);
    return {{"Начать отсчёт", [](const plat::TouchEvent&) {
                 g.ownFear = false;
                 plat::rt().input().stopTextInput();
                 begin();
                 return true;
             }}};
}

Foot buildAfter(plat::ScrollView* s) {
    float y = 0;
    if (g.trial.stopped)
        y = ui::paragraph(s,
                          "Вы остановились через " + std::to_string(g.trial.done) +
                              "\u00A0с. Это тоже опыт, и он сохранится вместе с ответами.",
                          y, sizeNormal4, fonts::light, {1, 1, 1, 1}, "stoppedNote") +
            0.03f * Hs();
    struct Q {
        const char* text;
        const char* prefix;
        int* value;
    };
    const Q questions[] = {{"Насколько сильными были ощущения?", "sensations", &g.trial.sensations},
                           {"Какой была тревога?", "anxiety", &g.trial.anxiety},
                           {"Насколько это было похоже на настоящий приступ?", "like", &g.trial.likeAttack}};
    for (const Q& q : questions) {
        y = ui::heading(s, std::string(q.text) + " От 0 до 10.", y) + 0.02f * Hs();
        int* value = q.value;
        y = ui::scale(s, q.prefix, y, *value,
                      [value](int v) {
                          *value = *value == v ? -1 : v;
                          show(Stage::After);
                      }) +
            0.04f * Hs();
    }
    if (!g.trial.fear.empty()) {
        y = ui::heading(s, "Случилось ли то, чего Вы опасались?", y) + 0.02f * Hs();
        y = ui::chips(
                s, {"Да", "Нет"}, y,
                [](const std::string& c) { return g.trial.happened && *g.trial.happened == (c == "Да"); },
                [](const std::string& c) {
                    g.trial.happened = c == "Да";
                    show(Stage::After);
                }) +
            0.04f * Hs();
    }
    return {{"Сохранить", [](const plat::TouchEvent&) {
                 if (g.trial.anxiety < 0 || g.trial.likeAttack < 0 || (!g.trial.fear.empty() && !g.trial.happened)) {
                     plat::rt().system().alert(
                         "Ещё пара ответов",
                         "Отметьте, пожалуйста, тревогу, сходство с приступом и то, случилось ли то, чего Вы "
                         "опасались: по ним строится лестница ощущений.",
                         {"Понятно"}, nullptr);
                     return true;
                 }
                 keep();
                 show(Stage::Result);
                 return true;
             }}};
}

Foot buildResult(plat::ScrollView* s) {
    float y = ui::paragraph(
                  s, practice::answerBack(g.trial.fear, g.trial.confidence, g.trial.happened.value_or(false)), 0,
                  sizeNormal1, fonts::light, {1, 1, 1, 1}, "answerBack") +
              0.04f * Hs();
    const practice::Log log = practice::load();
    const auto trials = log.trials(g.exercise);
    std::string advice;
    if (practice::readyToMoveOn(trials)) {
        const practice::SensationLadder l = practice::sensationLadder(log);
        advice =
            "Тревога в двух последних попытках была не выше 3 из 10. Можно переходить к следующему "
            "упражнению";
        advice += l.next >= 0 && l.next != g.exercise
                      ? ": «" + std::string(practice::exercises()[size_t(l.next)].name) + "»."
                      : ".";
    } else {
        advice =
            "Повторите это упражнение ещё раз, сегодня или завтра: с каждым разом тревога обычно "
            "становится слабее.";
    }
    y = ui::paragraph(s, advice, y, sizeNormal4, fonts::light, {1, 1, 1, 1}, "advice") + 0.03f * Hs();
    chartOfTrials(s, y);
    return {{"К упражнениям", [](const plat::TouchEvent&) { return ui::go(kParent); }},
            {"Ещё раз", [](const plat::TouchEvent&) {
                 g.trial = practice::Trial{};
                 g.kept = false;
                 g.early.clear();
                 show(Stage::Intro);
                 return true;
             }}};
}

Foot buildIntro(plat::ScrollView* s) {
    float y = ui::heading(s, std::string(ex().name) + ", " + clockText(ex().seconds), 0) + 0.02f * Hs();
    y = ui::paragraph(s, ex().how, y, sizeNormal4, fonts::light, {1, 1, 1, 1}, "how") + 0.03f * Hs();
    y = ui::heading(s, "Что обычно чувствуется", y) + 0.01f * Hs();
    y = ui::paragraph(s, ex().sensations, y, sizeNormal4, fonts::light, {1, 1, 1, 1}, "sensations") + 0.03f * Hs();
    y = ui::paragraph(s, ui::kVoiceNote, y) + 0.02f * Hs();
    y = painLine(s, y) + 0.03f * Hs();
    chartOfTrials(s, y);
    return {{"Дальше", [](const plat::TouchEvent&) {
                 show(Stage::Before);
                 return true;
             }}};
}

// The countdown: the time left in large figures, the exercise's name, the warning and «Стоп».
void buildRunning() {
    const float w = W(), h = H(), top = barBottom(), bottom = T() + Hs();
    g.running = plat::newGroup(g.view);
    g.running->name = "countdown";
    Object* name = plat::newText(g.running, ex().name, w / 2, top + 0.08f * h, fonts::light, sizeNormal1,
                                 0.85f * w, plat::Align::Center);
    name->fill = {1, 1, 1, 1};
    name->name = "runningName";
    g.clock = plat::newText(g.running, clockText(ex().seconds), w / 2, top + 0.3f * (bottom - top), fonts::thin,
                            0.3f * w);
    g.clock->fill = {1, 1, 1, 1};
    g.clock->name = "clock";
    Object* pain = plat::newText(g.running, kRealPain, w / 2, top + 0.52f * (bottom - top), fonts::black,
                                 sizeNormal4, 0.85f * w, plat::Align::Center);
    pain->fill = colors::pinkRed;
    pain->name = "realPain";
    plat::ShapeButtonOptions o;
    o.shape = plat::Shape::RoundedRect;
    o.width = 0.6f * w;
    o.height = 0.12f * h;
    o.cornerRadius = o.height / 2;
    o.fillDefault = colors::pinkRed;
    o.fillOver = {colors::pinkRed.r * 0.85f, colors::pinkRed.g * 0.85f, colors::pinkRed.b * 0.85f, 1};
    o.label = "Стоп";
    o.fontSize = sizeHeader2 * 1.3f;
    o.labelDefault = {1, 1, 1, 1};
    o.labelOver = {1, 1, 1, 0.5f};
    // At touch-down: the exercise ends the moment the user wants it to.
    o.onPress = [](const plat::TouchEvent&) {
        if (g.stage == Stage::Running) finish(true);
        return true;
    };
    Group* stop = plat::newShapeButton(g.running, o);
    stop->x = w / 2;
    stop->y = top + 0.75f * (bottom - top);
    stop->name = "button:Стоп";
}

void show(Stage st) {
    const bool same = st == g.stage;
    g.stage = st;
    if (g.running) plat::removeObject(g.running);
    if (g.foot) plat::removeObject(g.foot);
    g.running = g.foot = nullptr;
    g.clock = nullptr;
    plat::ScrollView* s = g.page;
    const float keep = ui::clear(s);
    s->isVisible = st != Stage::Running;
    Foot foot;
    switch (st) {
        case Stage::Intro: foot = buildIntro(s); break;
        case Stage::Before: foot = buildBefore(s); break;
        case Stage::Running: buildRunning(); break;
        case Stage::After: foot = buildAfter(s); break;
        case Stage::Result: foot = buildResult(s); break;
    }
    if (!foot.empty()) {
        g.foot = plat::newGroup(g.view);
        g.foot->name = "foot";
        ui::footer(g.foot, foot);
    }
    // An answer keeps the page where it was; a new step starts at its top.
    if (same)
        ui::restore(s, keep);
    else
        s->scrollTo(0, s->minScrollY());
}

// The step the trial was at, laid out at the new size; a countdown goes on at its next second.
void goOn() {
    const Run was = *g_going;
    if (g.stage == Stage::Result && was.stage != Stage::Result) return;  // the exercise is hidden now
    g.trial = was.trial;
    g.ownFear = was.ownFear;
    g.kept = was.kept;
    g.early = was.early;
    g.startMs = was.startMs;
    g.track = was.track;
    show(was.stage);
    if (was.stage == Stage::Running) {
        practice::pendingWrite = keepEarly;
        const int k = int((plat::rt().clock().now() - g.startMs) / 1000.0) + 1;
        if (g.clock) g.clock->setText(clockText(std::max(0, g.trial.planned - (k - 1))));
        schedule(k);
    }
}

void create(plat::Scene& sc) {
    g = Run{};
    g.view = sc.view;
    g.exercise = practice::currentExercise;
    auto& r = plat::rt();
    buildFrame(g.view);
    g.page = ui::page(g.view, "exercise", ui::footTop());
    const practice::Log log = practice::load();
    if (g.exercise < 0 || g.exercise >= int(practice::exercises().size()) || !log.available(g.exercise)) {
        // Reached without the safety check's leave: nothing to start here.
        ui::paragraph(g.page, ui::kHiddenNotice, 0);
        g.stage = Stage::Result;
    } else {
        g.start = r.audio().loadSound(kStartSound);
        g.tenLeft = r.audio().loadSound(kTenLeftSound);
        g.end = r.audio().loadSound(kEndSound);
        show(Stage::Intro);
        g.page->scrollTo(0, g.page->minScrollY());
    }
    standardBar(g.view, kTitle, colors::section3, backTo(kParent, 250));
    if (layingOut() && g_going) goOn();
    g_going.reset();
}

// Leaving while the countdown runs ends it as a stop, and a trial begun is kept with the
// answers it has.
void hide(plat::Scene&) {
    auto& r = plat::rt();
    r.input().stopTextInput();
    if (layingOut()) {
        // Built again at another size: the trial, its step and a running countdown go on.
        cancelTick();
        g_going = g;
        return;
    }
    if (g.stage == Stage::Running) end(true);
    stopSounds();
    if (g.stage == Stage::After) keep();
}

void destroy(plat::Scene&) {
    cancelTick();
    practice::pendingWrite = nullptr;
    g = Run{};
}

ScreenNeeds needs() {
    ScreenNeeds n = standardBarNeeds(kTitle);
    for (auto& t : ui::texts()) n.texts.push_back(t);
    n.sounds = {kStartSound, kTenLeftSound, kEndSound};
    for (const auto& x : practice::exercises())
        if (x.track) n.later.emplace_back(x.track);  // opened when its countdown starts
    // The exercise chosen, or the notice of one not allowed yet.
    const auto& e = practice::exercises()[size_t(practice::currentExercise) % practice::exercises().size()];
    n.blocks = {{e.how, fonts::light, sizeNormal4, ui::column()},
                {ui::kVoiceNote, fonts::light, sizeNormal4, ui::column()},
                {ui::kHiddenNotice, fonts::light, sizeNormal4, ui::column()}};
    return n;
}

ScreenRegistrar reg({.id = "page3-6-2-3",
                     .parent = kParent,
                     .visit = [] { plat::setTheme(myapp.theme); },
                     .create = create,
                     .hide = hide,
                     .destroy = destroy,
                     .needs = needs});

}  // namespace
}  // namespace app
