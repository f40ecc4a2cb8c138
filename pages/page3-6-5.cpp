// «План на будущее»: the user's plan for keeping attacks rare, shown back as one page to read
// (their early signs, what helps them most, what to do if attacks come back, whom to call), with
// a button to write or change it.
#include "../app/plan.h"
#include "practice_ui.h"

namespace app {
namespace {

namespace ui = practice_ui;

// Reads the plan and shows it without changing it. create picks one of three bodies (a notice that
// the file cannot be read, an invitation to make a plan, or the parts under their headings) and
// then adds the emergency numbers below whichever it drew. The footer button leads to the editor,
// and nothing is kept in memory between visits.
const char* const kParent = "page3-6";
const char* const kTitle = "План на будущее";
const char* const kEditor = "page3-6-5-1";
const char* const kChange = "Изменить план";
const char* const kIntro =
    "Когда приступы становятся редкими, план помогает, чтобы так и оставалось. Вы заранее знаете свои "
    "первые признаки, что Вам помогает больше всего и что делать, если приступы вернутся. Возвращение "
    "приступов — не провал: это знак вернуться к тому, что уже помогало.";
const char* const kNoPlan =
    "План пока не составлен. Нажмите «Изменить план»: ответы можно выбрать из Вашего дневника и карточек или "
    "написать своими словами.";
// The emergency numbers, each kept on one line with its words.
const char* const kEmergency =
    "Если состояние похоже на неотложное, звоните 112\u00a0(единый номер) или 103\u00a0(скорая помощь).";

void create(plat::Scene& sc) {
    Group* view = sc.view;
    buildFrame(view);
    const float bottom = ui::footer(view, {{kChange, [](const plat::TouchEvent&) { return ui::go(kEditor); }}});
    plat::ScrollView* s = ui::page(view, "planPage", bottom);
    // Loaded whenever the page is built and not kept, so a page built after the editor has saved
    // shows the new text.
    const plan::Stored stored = plan::load();
    const float gap = 0.02f * Hs();
    float y = ui::paragraph(s, kIntro, 0, sizeNormal4, fonts::light, {1, 1, 1, 1}, "intro") + 0.04f * Hs();
    // Asked before empty(): a plan that could not be read and came back empty would otherwise be
    // announced as not yet made.
    if (stored.state == plan::Stored::State::Unreadable) {
        y = ui::paragraph(s,
                          "Файл плана сейчас не читается, и приложение его не трогает, чтобы ничего не "
                          "потерять.",
                          y, sizeNormal4, fonts::light, {1, 1, 1, 1}, "unreadable") +
            0.04f * Hs();
    } else if (stored.plan.empty()) {
        y = ui::paragraph(s, kNoPlan, y, sizeNormal4, fonts::light, colors::light, "emptyNotice") + 0.04f * Hs();
    } else {
        // Every part gets its heading, with a dimmer notice where nothing is written, so a
        // half-filled plan shows what is left to do.
        for (int k = 0; k < plan::kParts; ++k) {
            y = ui::heading(s, plan::title(k), y) + gap;
            const std::string& text = stored.plan.parts[size_t(k)];
            y = ui::paragraph(s, text.empty() ? "Пока не заполнено." : text, y, sizeNormal4, fonts::light,
                              text.empty() ? Color{1, 1, 1, 0.6f} : Color{1, 1, 1, 1},
                              "part:" + std::to_string(k)) +
                0.035f * Hs();
        }
        // Has no heading, and no notice when empty, unlike the parts above.
        if (!stored.plan.other.empty())
            y = ui::paragraph(s, stored.plan.other, y, sizeNormal4, fonts::light, {1, 1, 1, 1}, "other") +
                0.035f * Hs();
    }
    // Outside the branches, so the numbers are there with an unreadable or empty plan too; y is
    // the end of whichever branch ran.
    ui::paragraph(s, kEmergency, y, sizeNormal4, fonts::light, colors::light, "emergency");
    s->scrollTo(0, s->minScrollY());
    standardBar(view, kTitle, colors::section3, backTo(kParent, 250));
}

ScreenNeeds needs() {
    ScreenNeeds n = standardBarNeeds(kTitle);
    n.texts.push_back({fonts::light, sizeNormal4});  // with the plan in the user's own words
    std::vector<std::string> titles;
    titles.reserve(plan::kParts);
    for (int k = 0; k < plan::kParts; ++k) titles.emplace_back(plan::title(k));
    n.texts.push_back({fonts::black, sizeNormal1, lettersOf(titles)});
    n.texts.push_back({fonts::light, sizeNormal1, lettersOf({kChange})});
    // Both are listed in the font and size create draws them with, and have to change along with
    // it.
    n.blocks = {{kIntro, fonts::light, sizeNormal4, ui::column()},
                {kNoPlan, fonts::light, sizeNormal4, ui::column()}};
    return n;
}

ScreenRegistrar reg({.id = "page3-6-5",
                     .parent = kParent,
                     .visit = [] { plat::setTheme(myapp.theme); },
                     .create = create,
                     .needs = needs});

}  // namespace
}  // namespace app
