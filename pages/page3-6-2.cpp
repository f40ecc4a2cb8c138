// «Ощущения без страха», first the why: the sensations of panic are harmless, avoiding them
// keeps the fear, bringing them on in safe doses teaches that they pass.
#include "../app/practice.h"
#include "practice_ui.h"

namespace app::practice_ui {

const char* const kExposureWhy =
    "Сердцебиение, головокружение, нехватка воздуха сами по себе безвредны. Пугает мысль, что они "
    "означают беду. Пока мы избегаем этих ощущений, страх остаётся: телу так и не удаётся проверить, "
    "что ничего плохого не случается.\n\n"
    "Здесь Вы вызовете знакомые ощущения нарочно, понемногу и безопасно. Раз за разом тело и ум "
    "узнают: ощущения нарастают, доходят до пика и проходят сами.\n\n"
    "Дыхательные упражнения остаются в приложении. Ими можно пользоваться, когда хочется, но "
    "выполнять их, чтобы «спастись», не нужно: ощущения пройдут и без них.";

}  // namespace app::practice_ui

namespace app {
namespace {

const char* const kParent = "page3-6";
const char* const kTitle = "Ощущения без страха";
const char* const kWave = "praktika-volna.png";
const char* const kToExercises = "К упражнениям";
const char* const kCheckLabel = "Проверка здоровья";

namespace ui = practice_ui;

void create(plat::Scene& sc) {
    Group* view = sc.view;
    buildFrame(view);
    const float foot = ui::footer(
        view, {{kToExercises,
                [](const plat::TouchEvent&) {
                    // The safety check comes once, before the first exercise.
                    return ui::go(practice::load().check() ? "page3-6-2-2" : "page3-6-2-1");
                }},
               {kCheckLabel, [](const plat::TouchEvent&) { return ui::go("page3-6-2-1"); }}});
    plat::ScrollView* s = ui::page(view, "exposureWhy", foot);
    const float w = ui::column();
    Object* wave = plat::newImage(nullptr, kWave, w, w * 0.5f);
    wave->anchorX = 0;
    wave->anchorY = 0;
    wave->x = ui::left();
    wave->name = "wave";
    s->insert(plat::own(wave));
    ui::paragraph(s, ui::kExposureWhy, wave->height + 0.03f * Hs(), sizeNormal4, fonts::light, {1, 1, 1, 1},
                  "why");
    s->scrollTo(0, s->minScrollY());
    standardBar(view, kTitle, colors::section3, backTo(kParent, 250));
}

ScreenNeeds needs() {
    ScreenNeeds n = standardBarNeeds(kTitle);
    n.pictures.push_back(kWave);
    // The text and the two buttons of the footer.
    n.texts.push_back({fonts::light, sizeNormal4, lettersOf({ui::kExposureWhy, kToExercises, kCheckLabel})});
    n.blocks = {{ui::kExposureWhy, fonts::light, sizeNormal4, ui::column()}};
    return n;
}

ScreenRegistrar reg({.id = "page3-6-2",
                     .parent = kParent,
                     .visit = [] { plat::setTheme(myapp.theme); },
                     .create = create,
                     .needs = needs});

}  // namespace
}  // namespace app
