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
    // While the user reads the menu, the pictures of the pages it opens are decoded.
    plat::rt().preloadImages(
        {"diagramm01.png",   "diagramm02.png", "diagramm03.png",     "diagramm04.png",
         "diagramm05.png",   "diagramm06.png", "arrow01.png",        "arrow02.png",
         "balloon13.png",    "balloon14.png",  "balloon15.png",      "balloon16.png",
         "balloon01.png",    "balloon02.png",  "balloon03.png",      "balloon04.png",
         "balloon05.png",    "balloon06.png",  "balloon11.png",      "balloon12.png",
         "woman-body01.png", "circle01.png",   "images/dynamic.png", "images/fwdbutton_white.png"});
}

ScreenRegistrar reg("menu2-1", [] { return plat::SceneHandlers{create, nullptr, nullptr, nullptr}; });

}  // namespace
}  // namespace app
