// Section 04 "Во время приступа": the audio tablet (behind the audio notice) and the saved cards.
#include "section_menu.h"

namespace app {
namespace {

void create(plat::Scene& sc) {
    // The bottom-left cell stays empty.
    SectionMenu m{.title = "Во время приступа",
                  .banner = "image02.jpg",
                  .heading = "Справься с приступом!",
                  .tileSquash = 0.01f,
                  .tiles = {{"Аудио- \nтаблетка", {0.74f, 0.75f, 0, 1}, &MyApp::showPage411, true},
                            {"Мои \nкарточки", {0.69f, 0.7f, 0, 1}, &MyApp::showPage421}},
                  .notice =
                      "Паническая атака питается страхом, стоит перестать бояться, и она потеряет "
                      "свою силу!"};
    buildSectionMenu(sc.view, m);
}

ScreenRegistrar reg("menu4-1", [] { return plat::SceneHandlers{create, nullptr, nullptr, nullptr}; });

}  // namespace
}  // namespace app
