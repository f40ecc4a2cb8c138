// Section 01 "Паническая атака": three articles; its tiles open at touch-down.
#include "section_menu.h"

namespace app {
namespace {

void create(plat::Scene& sc) {
    SectionMenu m{.title = "Паническая атака",
                  .banner = "image02.jpg",
                  .heading = "Что такое\nпаническая атака?",
                  .actsOnPress = true,
                  .tileSquash = 0.01f,
                  .tiles = {{"Определение ПА", {0.95f, 0.54f, 0, 1}, &MyApp::showPage111},
                            {"Диагностические\nкритерии ПА", {0.9f, 0.5f, 0, 1}, &MyApp::showPage112},
                            {"Типичные\nстрахи", {0.9f, 0.5f, 0, 1}, &MyApp::showPage113}},
                  .notice = "Панические атаки абсолютно безопасны для жизни и здоровья!"};
    buildSectionMenu(sc.view, m);
}

ScreenRegistrar reg("menu1-1", [] { return plat::SceneHandlers{create, nullptr, nullptr, nullptr}; });

}  // namespace
}  // namespace app
