// The exercises of «Ощущения без страха»: the first round in the usual order, then the ladder
// of sensations from the least to the most frightening, with the one to practise next, each
// with its line of anxiety across trials. Exercises a stated condition speaks against stay
// hidden until the user confirms a doctor allowed them.
#include "../app/diary.h"
#include "../app/practice.h"
#include "../platform/services.h"
#include "practice_ui.h"

namespace app::practice_ui {
// Stands outside the unnamed namespace below. rebuild() shows it as the status while the first
// round lasts, and needs() passes on the same constant, so a change of wording reaches both.
const char* const kFirstRound =
    "Первый круг: попробуйте каждое упражнение по одному разу. Так станет видно, какие ощущения похожи "
    "на Ваши приступы.";
}  // namespace app::practice_ui

namespace app {
namespace {

namespace ui = practice_ui;

const char* const kParent = "page3-6-2";
const char* const kTitle = "Упражнения";
const char* const kCheck = "page3-6-2-1";
const char* const kExercise = "page3-6-2-3";
const char* const kCheckLabel = "Проверка здоровья";
const char* const kUnlike = "Не похожи на приступ";
const char* const kHidden = "Скрыты до разрешения врача";

struct List {
    plat::ScrollView* page = nullptr;
    // Read from storage in create(). rebuild() takes the user's records from this copy, which is
    // why confirm() hands its address to practice::add.
    practice::Log log;
};
List g;

void rebuild();

std::string seconds(int s) { return std::to_string(s) + " с"; }

// The conditions of the stored answer that speak against the exercise.
std::string against(int k) {
    // Stays empty when no answer is stored or none of its conditions matches. The names follow the
    // order of the exercise's own list, with a comma only between them: one match gives «a», two
    // give «a, b».
    std::string out;
    auto c = g.log.check();
    for (int x : practice::exercises()[size_t(k)].contraindications)
        if (c && c->conditions.count(x))
            out += (out.empty() ? "" : ", ") + std::string(practice::conditionName(x));
    return out;
}

// Asks before a hidden exercise is opened. The callback holds k by value because it can run after
// this function has returned.
void confirm(int k) {
    const auto& e = practice::exercises()[size_t(k)];
    plat::rt().system().alert(
        e.name,
        std::string("Это упражнение не советуют делать без разрешения врача, если есть: ") + against(k) +
            ". Откройте его, только если врач разрешил.",
        {"Врач разрешил", "Отмена"}, [k](int button) {
            // The first label counts as 1, so only «Врач разрешил» goes on; «Отмена» leaves the
            // log and the page as they are.
            if (button != 1) return;
            practice::Record r;
            r.kind = practice::Record::Kind::Allowed;
            // The permission is stored under the exercise's name, so the record does not depend on
            // its place in the list.
            r.name = practice::exercises()[size_t(k)].name;
            r.when = diary::nowText();
            std::string err;
            if (!practice::add(r, &g.log, &err)) practice::tellNotSaved(err);
            rebuild();
        });
}

// Lays out one exercise from y downwards and returns the y for whatever follows, so callers chain
// the calls. k is an index into practice::exercises().
float exercise(int k, float y, bool next) {
    plat::ScrollView* s = g.page;
    const auto& e = practice::exercises()[size_t(k)];
    const auto trials = g.log.trials(k);
    std::string line;
    if (trials.empty()) {
        line = "Ещё не пробовали.";
    } else {
        const practice::Trial& last = trials.back();
        line = "Попыток: " + std::to_string(trials.size()) + ".";
        // A negative anxiety means the question was left unanswered, as in a trial kept when its
        // screen was left early; the sentence is then dropped. With three trials and a last answer
        // of 4 the line begins «Попыток: 3. Тревога в последний раз: 4 из 10.»
        if (last.anxiety >= 0) line += " Тревога в последний раз: " + std::to_string(last.anxiety) + " из 10.";
        if (practice::readyToMoveOn(trials)) line += " Можно двигаться дальше.";
    }
    if (next) line = "Следующее. " + line;
    y = ui::card(
        s, e.name + std::string(" · ") + seconds(e.seconds), line, y,
        [k](const plat::TouchEvent&) {
            // Set before the move, since the exercise screen reads it in its create() to know what
            // to show.
            practice::currentExercise = k;
            return ui::go(kExercise);
        },
        next ? ui::Look::Marked : ui::Look::Plain);
    if (!trials.empty()) {
        std::vector<int> anxiety;
        // Unanswered trials are left out, so the line can have fewer points than the card counts
        // trials.
        for (auto& t : trials)
            if (t.anxiety >= 0) anxiety.push_back(t.anxiety);
        y += 0.01f * Hs();
        y = ui::chart(s, anxiety, ui::left(), y, ui::column(), 0.11f * Hs(), std::string("chart:") + e.name);
    }
    return y + 0.025f * Hs();
}

// Clears the page and lays it out again, y running from top to bottom. ui::clear returns the
// scroll position, and both ways out must hand it to ui::restore, or the page would lose its place
// after a card is confirmed.
void rebuild() {
    plat::ScrollView* s = g.page;
    const float keep = ui::clear(s);
    float y = 0;
    const size_t n = practice::exercises().size();
    if (!g.log.check()) {
        y = ui::paragraph(s, "Прежде чем начать, ответьте на несколько вопросов о здоровье.", y) + 0.03f * Hs();
        ui::action(s, kCheckLabel, y, [](const plat::TouchEvent&) { return ui::go(kCheck); });
        ui::restore(s, keep);
        return;
    }
    const practice::SensationLadder ladder = practice::sensationLadder(g.log);
    // Collected before the stage is known, because these cards close the page both in the first
    // round and on the ladder.
    std::vector<int> hidden;
    for (size_t k = 0; k < n; ++k)
        if (!g.log.available(int(k))) hidden.push_back(int(k));
    if (!ladder.firstRoundDone) {
        y = ui::paragraph(s, ui::kFirstRound, y, sizeNormal4, fonts::light, {1, 1, 1, 1}, "status") + 0.03f * Hs();
        for (size_t k = 0; k < n; ++k)
            if (g.log.available(int(k))) y = exercise(int(k), y, int(k) == ladder.next);
    } else {
        std::string status;
        // Tested before next, so that an empty ladder is not congratulated on being completed,
        // whatever next holds.
        if (ladder.steps.empty())
            status =
                "Ни одно упражнение не было похоже на приступ хотя бы на 3 из 10. Повторяйте те, что "
                "тревожат больше других, или переходите к лестнице ситуаций.";
        else if (ladder.next < 0)
            status =
                "Вы прошли всю лестницу ощущений: тревога в каждом упражнении опустилась до 3 из 10 и ниже. "
                "Время от времени повторяйте самые трудные, чтобы так и оставалось.";
        else
            status =
                "Ваша лестница ощущений, от самого спокойного упражнения к самому трудному. Переходите к "
                "следующему, когда тревога в двух последних попытках была не выше 3 из 10.";
        y = ui::paragraph(s, status, y, sizeNormal4, fonts::light, {1, 1, 1, 1}, "status") + 0.03f * Hs();
        // steps holds exercise indexes and next is one too, so it is compared with k itself and
        // not with a position in steps.
        for (int k : ladder.steps) y = exercise(k, y, k == ladder.next);
        if (!ladder.unlike.empty()) {
            y = ui::heading(s, kUnlike, y + 0.01f * Hs()) + 0.02f * Hs();
            for (int k : ladder.unlike) y = exercise(k, y, false);
        }
    }
    if (!hidden.empty()) {
        y = ui::heading(s, kHidden, y + 0.01f * Hs()) + 0.02f * Hs();
        for (int k : hidden) {
            const auto& e = practice::exercises()[size_t(k)];
            y = ui::card(
                    s, e.name + std::string(" · ") + seconds(e.seconds),
                    "Сначала посоветуйтесь с врачом: " + against(k) + ".", y,
                    [k](const plat::TouchEvent&) {
                        // A tap asks for the doctor's leave instead of opening the exercise.
                        confirm(k);
                        return true;
                    },
                    ui::Look::Dim) +
                0.025f * Hs();
        }
    }
    y = ui::damagedNote(s, g.log.damaged(), y);
    y += 0.01f * Hs();
    ui::action(s, kCheckLabel, y, [](const plat::TouchEvent&) { return ui::go(kCheck); }, colors::section3dark,
               {1, 1, 1, 1});
    ui::restore(s, keep);
}

void create(plat::Scene& sc) {
    g = List{};
    // Loaded before ui::listScreen, which is given this log, the place for the page pointer and
    // rebuild().
    g.log = practice::load();
    ui::listScreen(sc.view, &g.page, "exerciseList", kTitle, kParent, g.log, rebuild);
}

ScreenNeeds needs() {
    // The cards' titles: each exercise with its seconds.
    std::vector<std::string> titles;
    // Put together exactly as exercise() and rebuild() build the card titles; a change there has
    // to be repeated here.
    for (const auto& e : practice::exercises())
        titles.push_back(e.name + std::string(" · ") + seconds(e.seconds));
    titles.emplace_back("0123456789");
    // The status and the cards' lines are put together from many sentences: the usual letters.
    return ui::listNeeds(kTitle, ui::kFirstRound,
                         {{fonts::light, sizeNormal4},
                          {fonts::black, sizeNormal4, lettersOf(titles)},
                          {fonts::black, sizeNormal1, lettersOf({kUnlike, kHidden})},
                          {fonts::light, sizeNormal1, lettersOf({kCheckLabel})},
                          {fonts::light, ui::chartLabelSize(), ui::chartLetters()}});
}

// The exercise screen is not listed under alsoLeadsTo: its own registration names this page as its
// parent.
ScreenRegistrar reg({.id = "page3-6-2-2",
                     .parent = kParent,
                     .alsoLeadsTo = {kCheck},  // to review
                     .visit = [] { plat::setTheme(myapp.theme); },
                     .create = create,
                     .destroy = [](plat::Scene&) { g = List{}; },
                     .needs = needs});

}  // namespace
}  // namespace app
