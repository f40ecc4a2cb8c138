// The breathing techniques: three narrated exercises, each behind the audio notice.
#include "section_menu.h"

namespace app {
namespace {

void create(plat::Scene& sc) {
    SectionMenu m{.title = "Дыхательные техники",
                  .banner = "image01.jpg",
                  .heading = "Правильное дыхание – быстрый выход из ПА!",
                  .headingScale = 0.9f,
                  .layout = MenuLayout::Bars,
                  .parent = "menu3-1",
                  .tileSquash = 0.001f,
                  .tiles = {{"Техника 1", {0.27f, 0.67f, 0.77f, 1}, &MyApp::showPage311, true},
                            {"Техника 2", {0.17f, 0.57f, 0.67f, 1}, &MyApp::showPage312, true},
                            {"Техника 3", {0.07f, 0.47f, 0.57f, 1}, &MyApp::showPage313, true}}};
    buildSectionMenu(sc.view, m);
}

ScreenRegistrar reg("menu3-2", [] { return plat::SceneHandlers{create, nullptr, nullptr, nullptr}; });

}  // namespace
}  // namespace app
