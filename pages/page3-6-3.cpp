// «Лестница ситуаций»: the places and situations the user has come to avoid, each rated 0-10
// and ordered into a ladder from the least frightening; the step to practise next is marked.
// New situations are added below the ladder, from the diary's situations or in the user's own
// words.
#include "../app/diary.h"
#include "../app/practice.h"
#include "../app/prepare.h"
#include "../platform/services.h"
#include "practice_ui.h"

namespace app::practice_ui {
// Both rebuild() and needs() use this one constant, so the text drawn and the text prepared for
// stay the same.
const char* const kLadderIntro =
    "Перечислите места и ситуации, которых Вы стали избегать, и отметьте, насколько страшно в них "
    "оказаться, от 0 до 10. Из них сложится лестница: начинать стоит с нижней ступени и подниматься, "
    "когда страх на ней стихает.";
}  // namespace app::practice_ui

namespace app {
namespace {

namespace ui = practice_ui;

const char* const kParent = "page3-6";
const char* const kTitle = "Лестница ситуаций";
const char* const kStep = "page3-6-3-1";
const char* const kAdd = "Добавить ситуацию";
const char* const kAddToLadder = "Добавить на лестницу";

// State of the open screen. The tap handlers capture no draft of their own but read and write g,
// so a half-made choice survives rebuild(), which clears the page and draws it again.
struct Ladder {
    plat::ScrollView* page = nullptr;
    practice::Log log;
    std::string name;  // the situation being added
    // -1 means no rating chosen yet; 0 is a real answer, so tests use < 0.
    int rating = -1;
    // True while the «своя» chip is the chosen one and the name comes from text entry.
    bool typing = false;
};
Ladder g;

// Declared ahead because addSituation() and rebuild() refer to each other.
void rebuild();

void addSituation() {
    if (g.name.empty() || g.rating < 0) {
        plat::rt().system().alert("Лестница ситуаций",
                                  "Выберите или напишите ситуацию и отметьте, насколько она страшна.",
                                  {"Понятно"}, nullptr);
        return;
    }
    practice::Record r;
    r.kind = practice::Record::Kind::Situation;
    r.situation = {diary::nowText(), g.name, g.rating};
    std::string err;
    // If saving fails, the draft stays as it was and the page is not redrawn, so the user can
    // press the button again without choosing anew. On success rebuild() draws from this same
    // g.log, with no second load.
    if (!practice::add(r, &g.log, &err)) {
        practice::tellNotSaved(err);
        return;
    }
    g.name.clear();
    g.rating = -1;
    g.typing = false;
    // Text entry was given a pointer to g.name, so it is ended before the page is drawn with an
    // empty draft.
    ui::stopTyping();
    rebuild();
}

// A step's card: the situation and how frightening it is.
std::string stepTitle(const practice::Situation& st) {
    return st.name + " · " + std::to_string(st.rating) + " из 10";
}

// Three steps with the last ending at fear 4 give «Практик: 3. Страх в конце последней: 4 из 10.»
// A negative fearEnd leaves the second sentence out.
std::string practices(const std::vector<practice::Step>& steps) {
    if (steps.empty()) return "Ещё не практиковали.";
    std::string out = "Практик: " + std::to_string(steps.size()) + ".";
    if (steps.back().fearEnd >= 0)
        out += " Страх в конце последней: " + std::to_string(steps.back().fearEnd) + " из 10.";
    return out;
}

// Draws the page afresh from g after a change. The running y passes from one helper to the next,
// and what clear() returns is handed back to restore() once the content is in place.
void rebuild() {
    plat::ScrollView* s = g.page;
    const float keep = ui::clear(s);
    float y = ui::paragraph(s, ui::kLadderIntro, 0) + 0.03f * Hs();
    const practice::SituationLadder ladder = practice::situationLadder(g.log);
    if (!ladder.steps.empty()) {
        // A negative next means no step is left to practise; an empty ladder never gets here, so
        // it is not called finished.
        if (ladder.next < 0)
            y = ui::paragraph(s,
                              "Все ступени пройдены. Возвращайтесь в эти места и дальше, без «страховки»: так "
                              "смелость закрепляется.",
                              y, sizeNormal4, fonts::light, {1, 1, 1, 1}, "status") +
                0.03f * Hs();
        // The top of the ladder first on screen, so the lowest step stands at the bottom.
        for (size_t k = ladder.steps.size(); k-- > 0;) {
            const practice::Situation& st = ladder.steps[k];
            const bool next = int(k) == ladder.next;
            std::string line = practices(g.log.steps(st.name));
            if (ladder.done[k]) line.insert(0, "Ступень пройдена. ");
            if (next) line.insert(0, "Следующая ступень. ");
            // The card's handler runs after this function has returned and the local ladder is
            // gone, so it takes its own copy of the name.
            const std::string name = st.name;
            y = ui::card(
                    s, stepTitle(st), line, y,
                    [name](const plat::TouchEvent&) {
                        // Set before the move, so the chosen situation is already in place when
                        // kStep opens.
                        practice::currentSituation = name;
                        return ui::go(kStep);
                    },
                    next ? ui::Look::Marked : ui::Look::Plain) +
                0.02f * Hs();
        }
        y += 0.02f * Hs();
    }
    y = ui::heading(s, kAdd, y) + 0.02f * Hs();
    std::vector<std::string> offered;
    // Choices already on the ladder are left out. Names are compared exactly, so a differently
    // spelled one is still offered.
    for (const std::string& c : practice::situationChoices()) {
        bool there = false;
        for (auto& st : ladder.steps) there = there || st.name == c;
        if (!there) offered.push_back(c);
    }
    const bool canType = plat::rt().system().hasTextInput();
    // «своя» is both the chip's label and the key the two handlers below compare with; the three
    // must change together.
    if (canType) offered.emplace_back("своя");
    y = ui::chips(
            s, offered, y, [](const std::string& c) { return c == "своя" ? g.typing : c == g.name; },
            [](const std::string& c) {
                if (c == "своя") {
                    // Typing starts from an empty name, not from the chip chosen before.
                    g.name.clear();
                    g.typing = true;
                    ui::typeInto(
                        &g.name, 200, [] { rebuild(); }, [] { g.typing = false; });
                } else {
                    g.typing = false;
                    ui::stopTyping();
                    // A second tap on the chosen chip clears it; a tap on another replaces the
                    // name, typed or chosen.
                    g.name = g.name == c ? "" : c;
                }
                rebuild();
            }) +
        0.02f * Hs();
    if (g.typing)
        y = ui::paragraph(s, "«" + g.name + "|»", y, sizeNormal4, fonts::light, colors::light, "ownSituation") +
            0.02f * Hs();
    y = ui::paragraph(s, "Насколько страшно там оказаться?", y) + 0.02f * Hs();
    y = ui::scale(s, "rating", y, g.rating,
                  [](int v) {
                      // With 7 chosen, tapping 7 goes back to -1, which addSituation() refuses;
                      // tapping 4 gives 4.
                      g.rating = g.rating == v ? -1 : v;
                      rebuild();
                  }) +
        0.03f * Hs();
    y = ui::action(s, kAddToLadder, y,
                   [](const plat::TouchEvent&) {
                       addSituation();
                       return true;
                   }) +
        0.03f * Hs();
    ui::damagedNote(s, g.log.damaged(), y);
    ui::restore(s, keep);
}

void create(plat::Scene& sc) {
    // Starts from a blank draft. The log must be loaded before listScreen() gets it, and g.page is
    // passed by address because rebuild() draws on it.
    g = Ladder{};
    g.log = practice::load();
    ui::listScreen(sc.view, &g.page, "situationLadder", kTitle, kParent, g.log, rebuild);
}

// An empty situation passed to stepTitle() yields the fixed characters of a card's title, such as
// the dot and «из 10».
ScreenNeeds needs() {
    // The situations are the user's own words (or chosen from the diary's): the usual letters.
    return ui::listNeeds(kTitle, ui::kLadderIntro,
                         {{fonts::light, sizeNormal4},
                          {fonts::black, sizeNormal4, lettersOf({preparedLetters(), stepTitle({})})},
                          {fonts::black, sizeNormal1, lettersOf({kAdd})},
                          {fonts::light, sizeNormal1, lettersOf({kAddToLadder})}});
}

// Hiding the screen ends text entry; destroying it resets g, so neither the page pointer nor the
// draft outlives the screen.
ScreenRegistrar reg({.id = "page3-6-3",
                     .parent = kParent,
                     .visit = [] { plat::setTheme(myapp.theme); },
                     .create = create,
                     .hide = [](plat::Scene&) { ui::stopTyping(); },
                     .destroy = [](plat::Scene&) { g = Ladder{}; },
                     .needs = needs});

}  // namespace
}  // namespace app
