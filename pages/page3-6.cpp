// «Моя практика»: one place for the work between attacks, the diary and the exposure
// exercises, each one tap away.
#include "practice_ui.h"

namespace app {

namespace {

// Draws an introduction and then a card for each row of entries() whose screen is registered; a
// tap on a card opens that screen. create and needs both walk entries(), so the text on the cards
// and the letters asked for come from the same rows. Nothing is kept between visits: the rows are
// made anew at each call.
const char* const kParent = "menu3-1";
const char* const kTitle = "Моя практика";
const char* const kDiary = "page3-4-1";
const char* const kIntro =
    "Между приступами и происходит главная работа: Вы замечаете, как устроена Ваша паника, и "
    "шаг за шагом перестаёте её бояться. Здесь всё для этой работы. Понемногу и в своём темпе.";

namespace ui = practice_ui;

struct Entry {
    const char* id;  // the screen it opens
    const char* title;
    const char* line;
    // A function in each row, because the diary is opened with show() and the others with
    // ui::go().
    std::function<bool()> open;
};

// The hub's entries, in the order they are shown; a new part of the practice adds its row here.
std::vector<Entry> entries() {
    return {
        {kDiary, "Мой дневник", "Записи о приступах: где это случилось, что Вы думали и чувствовали.",
         [] { return show(kDiary); }},
        {"page3-6-2", "Ощущения без страха",
         "Вызвать знакомые ощущения нарочно, в безопасной дозе, и увидеть, что они проходят.",
         [] { return ui::go("page3-6-2"); }},
        {"page3-6-3", "Лестница ситуаций", "Шаг за шагом вернуться туда, чего Вы стали избегать.",
         [] { return ui::go("page3-6-3"); }},
        {"page3-6-4", "Мой прогресс", "Как меняются Ваши приступы за последние 12 недель.",
         [] { return ui::go("page3-6-4"); }},
        {"page3-6-5", "План на будущее",
         "Что делать, если приступы вернутся: Ваши ранние признаки, что помогает и кому позвонить.",
         [] { return ui::go("page3-6-5"); }},
    };
}

void create(plat::Scene& sc) {
    Group* view = sc.view;
    buildFrame(view);
    plat::ScrollView* s = ui::page(view, "practiceHub");
    float y = ui::paragraph(s, kIntro, 0, sizeNormal4, fonts::light, {1, 1, 1, 1}, "intro");
    y += 0.03f * Hs();
    for (const Entry& e : entries()) {
        // y moves on only for a card that is drawn, so a skipped row leaves no gap.
        if (!screens().count(e.id)) continue;
        // Copied for the tap handler: the list entries() returned is gone once the loop ends, so a
        // reference to e would dangle.
        auto open = e.open;
        y = ui::card(s, e.title, e.line, y, [open](const plat::TouchEvent&) { return open(); }) + 0.025f * Hs();
    }
    s->scrollTo(0, s->minScrollY());
    standardBar(view, kTitle, colors::section3, backTo(kParent, 250));
}

// At each visit, before the screen is built.
void visit() { plat::setTheme(myapp.theme); }

ScreenNeeds needs() {
    ScreenNeeds n = standardBarNeeds(kTitle);
    std::vector<std::string> lines{kIntro}, titles;
    for (const Entry& e : entries()) {
        lines.emplace_back(e.line);
        titles.emplace_back(e.title);
    }
    n.texts.push_back({fonts::light, sizeNormal4, lettersOf(lines)});
    n.texts.push_back({fonts::black, sizeNormal4, lettersOf(titles)});
    n.blocks = {{kIntro, fonts::light, sizeNormal4, ui::column()}};
    // lines starts with kIntro, which has no title, so it is skipped: six lines less one match the
    // five titles by position.
    ui::cardBlocks(n, titles, {lines.begin() + 1, lines.end()});
    return n;
}

ScreenRegistrar reg(
    {.id = "page3-6", .parent = kParent, .alsoLeadsTo = {kDiary}, .visit = visit, .create = create, .needs = needs});

}  // namespace
}  // namespace app
