// The safety check before the exercises: who should ask a doctor first. The answer is kept in
// practice.csv and shown again here; an exercise whose own contraindication is ticked stays
// hidden until the user confirms that a doctor allowed it.
#include <set>

#include "../app/diary.h"
#include "../app/practice.h"
#include "../platform/services.h"
#include "practice_ui.h"

namespace app::practice_ui {

const char* const kSafetyIntro =
    "Для здорового человека эти упражнения безопасны. Но при некоторых состояниях сначала стоит "
    "спросить врача. Отметьте всё, что относится к Вам:";
const char* const kSafetyHidden =
    "Упражнение, которому мешает отмеченное состояние, будет скрыто, пока Вы не подтвердите, что врач "
    "его разрешил. Любое упражнение прекратите, если появилась настоящая боль.";

}  // namespace app::practice_ui

namespace app {
namespace {

namespace ui = practice_ui;

const char* const kParent = "page3-6-2";
const char* const kTitle = "Проверка здоровья";
const char* const kExercises = "page3-6-2-2";

const char* const kNoneOfThese = "ничего из этого";
const char* const kSave = "Сохранить";

// Under the choices when an answer is kept.
std::string storedNote(const std::string& when) {
    return "Ваш ответ от " + when + " сохранён. Его можно изменить и сохранить заново.";
}

// What one visit to the page works on: the chip callbacks change it, rebuild() draws from it and
// save() writes it out. Whenever none is true, chosen is empty; both may be unset at once, which
// means nothing has been answered yet.
struct Check {
    plat::ScrollView* page = nullptr;
    // Condition numbers from 0 to practice::kConditions - 1, the same numbers conditionName()
    // takes and the record stores.
    std::set<int> chosen;
    bool none = false;   // «ничего из этого» chosen
    std::string stored;  // when the stored answer was given
};
Check g;

void rebuild();

// Stores the ticked conditions as a new record stamped with the current time. The none flag itself
// is not written: an empty set stands for it, so the caller must first make sure that something
// was chosen. If storing fails, the user is told and stays here with the ticks intact.
void save() {
    practice::Record r;
    r.kind = practice::Record::Kind::Check;
    r.check.when = diary::nowText();
    r.check.conditions = g.chosen;
    std::string err;
    if (!practice::add(r, nullptr, &err)) {
        practice::tellNotSaved(err);
        return;
    }
    ui::go(kExercises);
}

// Draws the whole page again from g. Each block returns the height at which the next one starts,
// so y has to be threaded through in display order. The scroll position taken while clearing is
// put back at the end, so a tap on a chip does not make the page jump.
void rebuild() {
    plat::ScrollView* s = g.page;
    const float keep = ui::clear(s);
    float y = ui::paragraph(s, ui::kSafetyIntro, 0) + 0.025f * Hs();
    std::vector<std::string> items;
    items.reserve(practice::kConditions + 1);
    for (int c = 0; c < practice::kConditions; ++c) items.emplace_back(practice::conditionName(c));
    items.emplace_back(kNoneOfThese);
    y = ui::chips(
            s, items, y,
            [](const std::string& c) {
                // Chips are told apart by their text alone, so the condition names must differ
                // from each other and from kNoneOfThese.
                if (c == kNoneOfThese) return g.none;
                for (int k : g.chosen)
                    if (c == practice::conditionName(k)) return true;
                return false;
            },
            [](const std::string& c) {
                if (c == kNoneOfThese) {
                    g.none = !g.none;
                    if (g.none) g.chosen.clear();
                } else {
                    // erase() returns how many entries it removed, which makes this a toggle. With
                    // chosen at {2}, a tap on condition 4 erases nothing and inserts it, giving
                    // {2, 4}; a second tap erases it and skips the insert.
                    for (int k = 0; k < practice::kConditions; ++k)
                        if (c == practice::conditionName(k) && !g.chosen.erase(k)) g.chosen.insert(k);
                    // Unticking the last condition leaves both none and chosen unset, so the save
                    // button asks for an answer again.
                    g.none = false;
                }
                rebuild();
            }) +
        0.03f * Hs();
    y = ui::paragraph(s, ui::kSafetyHidden, y) + 0.02f * Hs();
    if (!g.stored.empty())
        y = ui::paragraph(s, storedNote(g.stored), y, sizeNormal4, fonts::light, {1, 1, 1, 0.75f}, "stored") +
            0.02f * Hs();
    ui::restore(s, keep);
}

void create(plat::Scene& sc) {
    g = Check{};
    if (auto c = practice::load().check()) {
        g.chosen = c->conditions;
        // A stored answer without conditions can only mean «ничего из этого», so that chip comes
        // up ticked.
        g.none = c->conditions.empty();
        g.stored = c->when;
    }
    Group* view = sc.view;
    buildFrame(view);
    const float foot = ui::footer(view, {{kSave, [](const plat::TouchEvent&) {
                                              // Keeps an untouched page from being stored as an
                                              // empty set, which would read back as «ничего из
                                              // этого».
                                              if (g.none || !g.chosen.empty())
                                                  save();
                                              else
                                                  plat::rt().system().alert(
                                                      "Проверка здоровья",
                                                      "Отметьте свои состояния или «ничего из этого».",
                                                      {"Понятно"}, nullptr);
                                              return true;
                                          }}});
    g.page = ui::page(view, "safetyCheck", foot);
    rebuild();
    // rebuild() restores an earlier scroll position; a newly opened page has none worth keeping
    // and starts at its top.
    g.page->scrollTo(0, g.page->minScrollY());
    standardBar(view, kTitle, colors::section3, backTo(kParent, 250));
}

ScreenNeeds needs() {
    ScreenNeeds n = standardBarNeeds(kTitle);
    // A date as the diary writes it: digits, dots and a colon.
    std::vector<std::string> texts{ui::kSafetyIntro, ui::kSafetyHidden, kNoneOfThese, storedNote("0123456789.:")};
    for (int c = 0; c < practice::kConditions; ++c) texts.emplace_back(practice::conditionName(c));
    n.texts.push_back({fonts::light, sizeNormal4, lettersOf(texts)});
    n.texts.push_back({fonts::light, sizeNormal1, lettersOf({kSave})});
    n.blocks = {{ui::kSafetyIntro, fonts::light, sizeNormal4, ui::column()},
                {ui::kSafetyHidden, fonts::light, sizeNormal4, ui::column()}};
    return n;
}

// Clearing g on destroy drops the page pointer together with the scene that owns the view.
ScreenRegistrar reg({.id = "page3-6-2-1",
                     .parent = kParent,
                     .alsoLeadsTo = {kExercises},  // once the check is saved
                     .visit = [] { plat::setTheme(myapp.theme); },
                     .create = create,
                     .destroy = [](plat::Scene&) { g = Check{}; },
                     .needs = needs});

}  // namespace
}  // namespace app
