// Section 01 "Паническая атака": three articles; its tiles open at touch-down.
#include "section_menu.h"

namespace app {
namespace {

// Three tiles fill the grid in order and leave the bottom-right cell to the notice. If a large
// text size makes the menu scroll, buildSectionMenu drops actsOnPress and the tiles act on
// release.
const SectionMenu kMenu{.title = "Паническая атака",
                        .banner = "image02.jpg",
                        .heading = "Что такое\nпаническая атака?",
                        .actsOnPress = true,
                        .tileSquash = 0.01f,
                        .tiles = {{"Определение ПА", {0.95f, 0.54f, 0, 1}, "page1-1"},
                                  {"Диагностические\nкритерии ПА", {0.9f, 0.5f, 0, 1}, "page1-2"},
                                  {"Типичные\nстрахи", {0.9f, 0.5f, 0, 1}, "page1-3"}},
                        .notice = "Панические атаки абсолютно безопасны для жизни и здоровья!"};

// Must stay below kMenu: objects in one source file are initialised in order, and this call copies
// the table.
ScreenRegistrar reg(sectionMenuScreen("menu1-1", kMenu));

}  // namespace
}  // namespace app
