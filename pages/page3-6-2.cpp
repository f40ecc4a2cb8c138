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

namespace ui = practice_ui;

void create(plat::Scene& sc) {
    Group* view = sc.view;
    buildFrame(view);
    const float foot = ui::footer(
        view, {{"К упражнениям",
                [](const plat::TouchEvent&) {
                    // The safety check comes once, before the first exercise.
                    return ui::go(practice::load().check() ? "page3-6-2-2" : "page3-6-2-1");
                }},
               {"Проверка здоровья", [](const plat::TouchEvent&) { return ui::go("page3-6-2-1"); }}});
    plat::ScrollView* s = ui::page(view, "exposureWhy", foot);
    const float w = ui::column();
    Object* wave = plat::newImage(nullptr, "praktika-volna.png", w, w * 0.5f);
    wave->anchorX = 0;
    wave->anchorY = 0;
    wave->x = ui::left();
    wave->name = "wave";
    s->insert(plat::own(wave));
    ui::paragraph(s, ui::kExposureWhy, wave->height + 0.03f * Hs(), sizeNormal4, "segoeuil.ttf", {1, 1, 1, 1},
                  "why");
    s->scrollTo(0, s->minScrollY());
    standardBar(view, "Ощущения без страха", colors::section3, backTo("page3-6", 250));
}

ScreenRegistrar reg("page3-6-2", [] {
    plat::setTheme(myapp.theme);
    return plat::SceneHandlers{create, nullptr, nullptr, nullptr};
});

}  // namespace
}  // namespace app
