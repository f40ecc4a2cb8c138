// Section 02 "Механизмы ПА": the vicious circle and the fight-or-flight reaction (both narrated,
// so the audio notice comes first) and specialist help.
#include "section_menu.h"

namespace app {
namespace {

void create(plat::Scene& sc) {
    SectionMenu m{.title = "Механизмы ПА",
                  .banner = "image03.jpg",
                  .heading = "Информация о\nпанической атаке",
                  .tileSquash = 0.01f,
                  .tiles = {{"Замкнутый \nкруг ПА", {0.73f, 0, 0.38f, 1}, &MyApp::showPage211, true},
                            {"Реакция \n«бей или беги»", {0.68f, 0, 0.33f, 1}, &MyApp::showPage220, true},
                            {"Помощь \nспециалиста", {0.68f, 0, 0.33f, 1}, &MyApp::showPage213}},
                  .notice = "Паническая атака – это просто сильный страх, она не может Вам навредить!"};
    buildSectionMenu(sc.view, m);
}

ScreenRegistrar reg("menu2-1", [] { return plat::SceneHandlers{create, nullptr, nullptr, nullptr}; });

}  // namespace
}  // namespace app
