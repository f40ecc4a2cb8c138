// «Моя практика»: one place for the work between attacks, the diary and the exposure
// exercises, each one tap away.
#include "practice_ui.h"

namespace app {

const char* const kPracticeIntro =
    "Между приступами и происходит главная работа: Вы замечаете, как устроена Ваша паника, и "
    "шаг за шагом перестаёте её бояться. Здесь всё для этой работы. Понемногу и в своём темпе.";

namespace {

namespace ui = practice_ui;

struct Entry {
    const char* id;  // the screen it opens
    const char* title;
    const char* line;
    std::function<bool()> open;
};

// The hub's entries, in the order they are shown; a new part of the practice adds its row here.
std::vector<Entry> entries() {
    return {
        {"page3-4-1", "Мой дневник", "Записи о приступах: где это случилось, что Вы думали и чувствовали.",
         [] { return myapp.showPage3410(); }},
        {"page3-6-2", "Ощущения без страха",
         "Вызвать знакомые ощущения нарочно, в безопасной дозе, и увидеть, что они проходят.",
         [] { return ui::go("page3-6-2"); }},
        {"page3-6-3", "Лестница ситуаций", "Шаг за шагом вернуться туда, чего Вы стали избегать.",
         [] { return ui::go("page3-6-3"); }},
    };
}

void create(plat::Scene& sc) {
    Group* view = sc.view;
    buildFrame(view);
    plat::ScrollView* s = ui::page(view, "practiceHub");
    float y = ui::paragraph(s, kPracticeIntro, 0, sizeNormal4, "segoeuil.ttf", {1, 1, 1, 1}, "intro");
    y += 0.03f * Hs();
    for (const Entry& e : entries()) {
        if (!screens().count(e.id)) continue;
        auto open = e.open;
        y = ui::card(s, e.title, e.line, y, [open](const plat::TouchEvent&) { return open(); }) + 0.025f * Hs();
    }
    s->scrollTo(0, s->minScrollY());
    standardBar(view, "Моя практика", colors::section3, backTo("menu3-1", 250));
}

ScreenRegistrar reg("page3-6", [] {
    plat::setTheme(myapp.theme);
    return plat::SceneHandlers{create, nullptr, nullptr, nullptr};
});

}  // namespace
}  // namespace app
