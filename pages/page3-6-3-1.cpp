// One step of «Лестница ситуаций»: the plan (where and for how long, the safety behaviours to
// leave at home, what the user expects and how sure), then, back from the practice, the fear at
// the start, at its peak and at the end, how long they stayed and whether the expected
// happened; then the answer back and, once two practices have ended at 3 or less, the next step.
// The plan outlives a visit and the app (it is kept in its own file), so going out to practise
// and coming back loses nothing.
#include <algorithm>

#include "../app/diary.h"
#include "../app/practice.h"
#include "../platform/services.h"
#include "practice_ui.h"

namespace app {
namespace {

namespace ui = practice_ui;

const char* const kParent = "page3-6-3";
const char* const kTitle = "Ступень лестницы";

enum class Stage { Plan, After, Result };

// Holds only what belongs to one visit. The plan itself lives in practice::stepDraft, so resetting
// this struct in create() and destroy does not touch it.
struct StepScreen {
    Group* view = nullptr;
    bool toldNotKept = false;  // a draft that could not be written is told once a visit
    Group* foot = nullptr;
    plat::ScrollView* page = nullptr;
    Stage stage = Stage::Plan;
    // Compared by address to tell which field is active: plan().where, step().expect or the static
    // ownLeave in buildPlan(). Null when nothing is being typed.
    std::string* typing = nullptr;  // the field being typed into
};
StepScreen g;

// The default for keep stands only here, as C++ does not let the definition repeat it. Typing
// passes false, so that redrawing at a letter does not write the plan.
void show(Stage s, bool keep = true);

// Needs a filled practice::stepDraft. create() makes sure of one before the first show(); removing
// the situation and buildResult() empty it, and after that neither plan() nor step() may be
// called.
practice::StepPlan& plan() { return *practice::stepDraft; }
practice::Step& step() { return plan().step; }

// The plan goes to its file at each answer, so that an app closed in between loses nothing.
void keepPlan() {
    // The write is tried at every call, even after a failure has been told; only the alert is held
    // back, so a later success still saves the plan.
    if (practice::keepDraft() || g.toldNotKept) return;
    g.toldNotKept = true;
    plat::rt().system().alert("План не сохранён",
                              "Не удалось сохранить план на устройстве. Пока приложение открыто, он здесь, а "
                              "если его закрыть, план придётся составить заново.",
                              {"Понятно"}, nullptr);
}

// A chosen text is stored word for word in step().expect and compared with these strings to light
// its chip. After a change of wording, a stored plan's old text would appear as the user's own.
const std::vector<std::string>& expectations() {
    static const std::vector<std::string> all = {"начнётся приступ", "упаду в обморок", "не смогу уйти",
                                                 "все увидят, что мне плохо"};
    return all;
}

// In minutes, offered both for the plan and for the time really spent; buildAfter() puts a shorter
// one in front.
const std::vector<int>& durations() {
    static const std::vector<int> all = {10, 20, 30, 45, 60, 90};
    return all;
}

// The chip callbacks read the number back with std::stoi, which stops at the space: «45 мин» gives
// 45. The number therefore has to stay at the front of the label.
std::string minutes(int m) { return std::to_string(m) + " мин"; }

// The plan's questions, its chips' own labels and its footer.
const char* const kWhereAsk = "Где именно?";
const char* const kWrite = "написать";
const char* const kHowLong = "Сколько времени Вы там пробудете?";
const char* const kLeaveAsk = "Что Вы оставите дома? Без «страховки» опыт убеждает сильнее.";
// Also serves as the key by which callbacks recognise the chip that starts typing, so no
// ready-made behaviour or expectation may have this same text.
const char* const kOwn = "своё";
const char* const kExpectAsk = "Чего Вы ожидаете?";
const char* const kSureAsk = "Насколько Вы в этом уверены, в процентах?";
const char* const kRecord = "Записать, как прошло";
const char* const kRemove = "Убрать с лестницы";

bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// A field typed into at a tap on «своё»: shown under its chips while it is typed.
float ownField(plat::ScrollView* s, std::string* field, float y, const std::string& name) {
    // With another field active, or none, nothing is drawn and y comes back unchanged, so callers
    // can call this without a test of their own.
    if (g.typing != field) return y;
    return ui::paragraph(s, "«" + *field + "|»", y, sizeNormal4, fonts::light, colors::light, name) + 0.02f * Hs();
}

void typeOwn(std::string* field) {
    // A tap starts the field afresh: what it held before is gone at once, even if nothing is then
    // typed.
    field->clear();
    g.typing = field;
    // The first callback draws the current step again without writing. The second drops the mark
    // and writes the plan, which spares the file a write for each letter.
    ui::typeInto(
        field, 200, [] { show(g.stage, false); },
        [] {
            g.typing = nullptr;
            keepPlan();
        });
}

// Fills the page and returns the footer's buttons for show() to place. The callbacks call plan()
// and step() again instead of capturing st, so they hold no reference into the draft between taps.
std::vector<ui::FootButton> buildPlan(plat::ScrollView* s) {
    practice::Step& st = step();
    // Without text input the question of where is left out, and so are both «своё» chips; the rest
    // of the plan can be answered by taps.
    const bool canType = plat::rt().system().hasTextInput();
    float y = ui::heading(s, st.situation, 0) + 0.02f * Hs();
    // Where, in the user's words; how long, by a tap.
    if (canType) {
        y = ui::paragraph(s, kWhereAsk, y) + 0.015f * Hs();
        // A single chip with three faces: «написать» while the place is empty, the text with a bar
        // at its end while it is typed, and the text alone afterwards. It is never lit, as it
        // opens a field and is not a choice.
        y = ui::chips(
                s,
                {plan().where.empty() && g.typing != &plan().where
                     ? kWrite
                     : "«" + plan().where + (g.typing == &plan().where ? "|" : "") + "»"},
                y, [](const std::string&) { return false; }, [](const std::string&) { typeOwn(&plan().where); }) +
            0.03f * Hs();
    }
    y = ui::paragraph(s, kHowLong, y) + 0.015f * Hs();
    std::vector<std::string> lengths;
    for (int m : durations()) lengths.push_back(minutes(m));
    y = ui::chips(
            s, lengths, y, [](const std::string& c) { return c == minutes(plan().minutes); },
            [](const std::string& c) {
                const int m = std::stoi(c);
                // Tapping the chosen length again clears it to -1. That lights no chip, because
                // minutes(-1) gives «-1 мин», which is not among the labels.
                plan().minutes = plan().minutes == m ? -1 : m;
                show(Stage::Plan);
            }) +
        0.03f * Hs();
    y = ui::paragraph(s, kLeaveAsk, y) + 0.015f * Hs();
    // The ready-made behaviours come first, then those the user added, which are found only in
    // leaveBehind. Without the has() test a chosen ready-made one would be shown twice.
    std::vector<std::string> leave = practice::safetyBehaviours();
    for (auto& own : st.leaveBehind)
        if (!has(leave, own)) leave.push_back(own);
    if (canType) leave.emplace_back(kOwn);
    // Static because its address marks the active field and its text must outlive each redraw of
    // the page; the callbacks can also use it without capturing it.
    static std::string ownLeave;
    y = ui::chips(
            s, leave, y,
            [](const std::string& c) { return c == kOwn ? g.typing == &ownLeave : has(step().leaveBehind, c); },
            [](const std::string& c) {
                auto& v = step().leaveBehind;
                if (c == kOwn) {
                    typeOwn(&ownLeave);
                } else if (has(v, c)) {
                    // has() has just found the text, so std::find cannot return end() here, which
                    // erase would not accept.
                    v.erase(std::find(v.begin(), v.end(), c));
                } else {
                    v.push_back(c);
                }
                show(Stage::Plan);
            }) +
        0.02f * Hs();
    if (g.typing == &ownLeave) {
        y = ownField(s, &ownLeave, y, "ownLeave");
        y = ui::action(s, "Добавить", y,
                       [](const plat::TouchEvent&) {
                           // An empty text or one already in the list adds nothing, so a behaviour
                           // stands in leaveBehind once and a single erase is enough to take it
                           // out.
                           if (!ownLeave.empty() && !has(step().leaveBehind, ownLeave))
                               step().leaveBehind.push_back(ownLeave);
                           ownLeave.clear();
                           g.typing = nullptr;
                           ui::stopTyping();
                           show(Stage::Plan);
                           return true;
                       }) +
            0.02f * Hs();
    }
    y = ui::paragraph(s, kExpectAsk, y + 0.01f * Hs()) + 0.015f * Hs();
    std::vector<std::string> expect = expectations();
    // The user's own expectation becomes a lit chip once typing is over. While it is typed it is
    // shown by ownField() below, and a chip as well would repeat it.
    if (!st.expect.empty() && !has(expect, st.expect) && g.typing != &st.expect) expect.push_back(st.expect);
    if (canType) expect.emplace_back(kOwn);
    y = ui::chips(
            s, expect, y,
            [](const std::string& c) { return c == kOwn ? g.typing == &step().expect : c == step().expect; },
            [](const std::string& c) {
                if (c == kOwn) {
                    typeOwn(&step().expect);
                } else {
                    // Typing ends before the choice is stored, because the field being typed into
                    // may be this same step().expect. A second tap on the chosen text clears it,
                    // and buildAfter() then does not ask whether it happened.
                    g.typing = nullptr;
                    ui::stopTyping();
                    step().expect = step().expect == c ? "" : c;
                }
                show(Stage::Plan);
            }) +
        0.02f * Hs();
    y = ownField(s, &st.expect, y, "ownExpect");
    y = ui::paragraph(s, kSureAsk, y + 0.01f * Hs()) + 0.015f * Hs();
    ui::scale(
        s, "sure", y, st.confidence,
        [](int v) {
            // No answer is -1 and not 0, since being 0 percent sure is an answer too.
            step().confidence = step().confidence == v ? -1 : v;
            show(Stage::Plan);
        },
        10, 100);
    return {{kRecord,
             [](const plat::TouchEvent&) {
                 // No answer of the plan is required to go on; save() checks only what is asked
                 // about the practice itself, and an expectation if there is one.
                 g.typing = nullptr;
                 ui::stopTyping();
                 show(Stage::After);
                 return true;
             }},
            {kRemove, [](const plat::TouchEvent&) {
                 plat::rt().system().alert("Убрать с лестницы?",
                                           "Ситуация «" + step().situation +
                                               "» исчезнет с лестницы. Записи о практиках останутся в файле.",
                                           {"Убрать", "Отмена"}, [](int button) {
                                               if (button != 1) return;
                                               practice::Record r;
                                               r.kind = practice::Record::Kind::Removed;
                                               r.name = step().situation;
                                               r.when = diary::nowText();
                                               std::string err;
                                               // When the removal cannot be written, the user is
                                               // told and stays here with the plan intact.
                                               if (!practice::add(r, nullptr, &err)) {
                                                   practice::tellNotSaved(err);
                                                   return;
                                               }
                                               // Dropped before the move: leaving the screen runs
                                               // keepPlan(), which would otherwise store the plan
                                               // of a situation just removed.
                                               practice::stepDraft.reset();
                                               ui::go(kParent);
                                           });
                 return true;
             }}};
}

void save() {
    practice::Step& st = step();
    // A fear of 0 is a valid answer, hence the tests for less than zero. st.minutes is the time
    // really spent, apart from plan().minutes, which may stay unset. Whether the expected happened
    // is required only when something was expected.
    if (st.fearStart < 0 || st.fearPeak < 0 || st.fearEnd < 0 || st.minutes < 0 ||
        (!st.expect.empty() && !st.happened)) {
        plat::rt().system().alert(
            "Ещё пара ответов",
            "Отметьте, пожалуйста, страх в начале, на пике и в конце, сколько Вы там пробыли и "
            "случилось ли то, чего Вы ожидали.",
            {"Понятно"}, nullptr);
        return;
    }
    st.when = diary::nowText();
    // Assigned anew rather than appended to, so saving again after a failed write does not double
    // the text. «парк» with 30 gives «парк, 30 мин», 30 alone gives «30 мин», and neither gives an
    // empty text.
    st.plan = plan().where;
    if (plan().minutes >= 0) st.plan += (st.plan.empty() ? "" : ", ") + minutes(plan().minutes);
    practice::Record r;
    r.kind = practice::Record::Kind::Step;
    r.step = st;
    std::string err;
    // On failure the answers stay on the screen, and «Сохранить» can be pressed again.
    if (!practice::add(r, nullptr, &err)) {
        practice::tellNotSaved(err);
        return;
    }
    // Only after the record is written, since buildResult() reads the log from storage and has to
    // find this practice in it.
    show(Stage::Result);
}

std::vector<ui::FootButton> buildAfter(plat::ScrollView* s) {
    practice::Step& st = step();
    float y = ui::heading(s, st.situation, 0) + 0.02f * Hs();
    struct Q {
        const char* text;
        const char* prefix;
        int* value;
    };
    // The pointers lead into the draft's step, so a tap changes the plan directly and show() then
    // writes it. They hold as long as the draft is neither reset nor replaced.
    const Q questions[] = {{"Страх в начале, от 0 до 10", "start", &st.fearStart},
                           {"Страх на пике", "peak", &st.fearPeak},
                           {"Страх в конце", "end", &st.fearEnd}};
    for (const Q& q : questions) {
        y = ui::paragraph(s, q.text, y) + 0.015f * Hs();
        // The callback outlives this loop and the local array, so it takes a copy of the pointer
        // and not a reference to q.
        int* value = q.value;
        y = ui::scale(s, q.prefix, y, *value,
                      [value](int v) {
                          *value = *value == v ? -1 : v;
                          show(Stage::After);
                      }) +
            0.03f * Hs();
    }
    y = ui::paragraph(s, "Сколько Вы там пробыли?", y) + 0.015f * Hs();
    // Five minutes is not offered in the plan, but a practice cut short can be recorded
    // truthfully.
    std::vector<std::string> lengths = {minutes(5)};
    for (int m : durations()) lengths.push_back(minutes(m));
    y = ui::chips(
            s, lengths, y, [](const std::string& c) { return c == minutes(step().minutes); },
            [](const std::string& c) {
                // Unlike the planned length, a second tap on the same chip leaves it chosen.
                step().minutes = std::stoi(c);
                show(Stage::After);
            }) +
        0.03f * Hs();
    if (!st.expect.empty()) {
        y = ui::paragraph(s, "Случилось ли то, чего Вы ожидали: «" + st.expect + "»?", y) + 0.015f * Hs();
        ui::chips(
            s, {"Да", "Нет"}, y,
            [](const std::string& c) { return step().happened && *step().happened == (c == "Да"); },
            [](const std::string& c) {
                step().happened = c == "Да";
                show(Stage::After);
            });
    }
    return {{"Сохранить", [](const plat::TouchEvent&) {
                 save();
                 return true;
             }}};
}

std::vector<ui::FootButton> buildResult(plat::ScrollView* s) {
    // A copy, where the other two steps use a reference, because the draft is reset before this
    // function returns. For the same reason the result cannot be built a second time from the same
    // draft.
    const practice::Step st = step();
    float y = ui::paragraph(s, practice::answerBack(st.expect, st.confidence, st.happened.value_or(false)), 0,
                            sizeNormal1, fonts::light, {1, 1, 1, 1}, "answerBack") +
              0.04f * Hs();
    // Loaded afresh, so the practice saved a moment ago counts towards the two that complete the
    // step.
    const practice::Log log = practice::load();
    const practice::SituationLadder ladder = practice::situationLadder(log);
    std::string advice;
    if (practice::stepDone(log.steps(st.situation))) {
        advice = "Ступень пройдена: две практики закончились страхом не выше 3 из 10.";
        // Here next is a position in ladder.steps, and a negative one means that no step is left
        // to practise.
        if (ladder.next >= 0)
            advice += " Следующая ступень: «" + ladder.steps[size_t(ladder.next)].name + "».";
        else
            advice += " Это была последняя ступень лестницы.";
    } else {
        advice =
            "Повторите эту ступень: она будет пройдена, когда две практики закончатся страхом не выше 3 "
            "из 10. Оставайтесь, пока страх не начнёт стихать.";
    }
    ui::paragraph(s, advice, y, sizeNormal4, fonts::light, {1, 1, 1, 1}, "advice");
    // The plan is done with; the next practice plans afresh.
    practice::stepDraft.reset();
    return {{"К лестнице", [](const plat::TouchEvent&) { return ui::go(kParent); }}};
}

void show(Stage st, bool keepIt) {
    // Compared before g.stage is overwritten. An answer within a step keeps the scroll position,
    // while a new step starts at its top.
    const bool same = st == g.stage;
    g.stage = st;
    if (g.foot) plat::removeObject(g.foot);
    g.foot = nullptr;
    // Named like the default argument above but something else: this is the scroll position, and
    // keepIt decides whether the plan is written.
    const float keep = ui::clear(g.page);
    std::vector<ui::FootButton> foot;
    switch (st) {
        case Stage::Plan: foot = buildPlan(g.page); break;
        case Stage::After: foot = buildAfter(g.page); break;
        case Stage::Result: foot = buildResult(g.page); break;
    }
    g.foot = plat::newGroup(g.view);
    g.foot->name = "foot";
    ui::footer(g.foot, foot);
    if (same)
        ui::restore(g.page, keep);
    else
        g.page->scrollTo(0, g.page->minScrollY());
    // Comes after the page is built, so at Stage::Result the draft has already been reset by
    // buildResult().
    if (keepIt) keepPlan();
}

void create(plat::Scene& sc) {
    g = StepScreen{};
    g.view = sc.view;
    // A plan an earlier run left is taken up, or told when it cannot be read.
    const char* told = nullptr;
    // A plan still in memory wins over the file, which is read only when there is none, as on the
    // first visit after the app starts.
    if (!practice::stepDraft) {
        practice::StoredDraft stored = practice::storedDraft();
        practice::stepDraft = stored.plan;
        if (stored.state == practice::StoredDraft::State::Damaged)
            told =
                "Сохранённый план практики не удалось прочитать. Его текст отложен в файл "
                "«practice-draft.damaged», а план можно составить заново.";
        else if (stored.state == practice::StoredDraft::State::Unreadable)
            told =
                "Сохранённый план практики сейчас не читается. Приложение его не трогает, а новый план "
                "будет храниться, только пока приложение открыто.";
    }
    // Only one plan is held at a time: opening another situation replaces the plan of the previous
    // one. The test for an empty draft has to come first, because step() would dereference it.
    if (!practice::stepDraft || step().situation != practice::currentSituation) {
        practice::stepDraft = practice::StepPlan{};
        step().situation = practice::currentSituation;
    }
    buildFrame(g.view);
    g.page = ui::page(g.view, "step", ui::footTop());
    // A plan just made goes to its file once the screen stands still: its flush to storage in
    // the build held up the screen's first frame by milliseconds. Leaving the screen or the app
    // writes it too. After a plan that could not be read, both alerts keep their order.
    show(Stage::Plan, told != nullptr);
    if (!told) plat::rt().preloadTask(keepPlan);
    // Needed because a fresh g already stands at Stage::Plan: show() takes the first build for a
    // redraw of the same step and does not scroll to the top itself.
    g.page->scrollTo(0, g.page->minScrollY());
    standardBar(g.view, kTitle, colors::section3, backTo(kParent, 250));
    if (told) plat::rt().system().alert("План не прочитан", told, {"Понятно"}, nullptr);
}

// Works without a plan, from the fixed texts alone; what the user types cannot be measured ahead.
ScreenNeeds needs() {
    ScreenNeeds n = standardBarNeeds(kTitle);
    for (auto& t : ui::texts()) n.texts.push_back(t);
    n.texts.push_back({fonts::light, 0.8f * sizeNormal4, ui::scaleLetters()});  // the percentages
    // The plan's short texts, measured ahead as it lays them out: the questions at the column's
    // wrap, the chips and the percentages whole, the footer's labels at their buttons' wrap.
    std::vector<std::string> chips{kWrite, kOwn}, percent;
    for (int m : durations()) chips.push_back(minutes(m));
    for (const auto& c : practice::safetyBehaviours()) chips.push_back(c);
    for (const auto& c : expectations()) chips.push_back(c);
    // Eleven labels, 0 to 100 in tens, to match the scale of certainty in buildPlan(). A change of
    // its step or its end belongs here too.
    for (int v = 0; v <= 100; v += 10) percent.push_back(std::to_string(v));
    for (const auto& some : {blocksOf({kWhereAsk, kHowLong, kLeaveAsk, kExpectAsk, kSureAsk}, fonts::light,
                                      sizeNormal4, ui::column(), 12),
                             blocksOf(chips, fonts::light, sizeNormal4, 0, 12),
                             blocksOf(percent, fonts::light, 0.8f * sizeNormal4, 0, 12),
                             blocksOf({kRecord, kRemove}, fonts::light, sizeNormal4, ui::footLabelWrap(2), 12)})
        n.blocks.insert(n.blocks.end(), some.begin(), some.end());
    return n;
}

ScreenRegistrar reg({.id = "page3-6-3-1",
                     .parent = kParent,
                     .visit = [] { plat::setTheme(myapp.theme); },
                     .create = create,
                     .hide =
                         [](plat::Scene&) {
                             // Typing is ended first, so that what keepPlan() writes is the plan
                             // as it stands after the last letter.
                             ui::stopTyping();
                             keepPlan();
                         },
                     .destroy = [](plat::Scene&) { g = StepScreen{}; },
                     .needs = needs});

}  // namespace
}  // namespace app
