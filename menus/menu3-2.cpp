// The breathing techniques: three narrated exercises, each behind the audio notice.
#include "section_menu.h"

namespace app {
namespace {

// The bars start at 0.4 of the height and take an eighth each, so three of them end at 0.775. The
// back button leads to menu3-1 instead of the default main menu.
const SectionMenu kMenu{.title = "Дыхательные техники",
                        .banner = "image01.jpg",
                        .heading = "Правильное дыхание – быстрый выход из ПА!",
                        .headingScale = 0.9f,
                        .layout = MenuLayout::Bars,
                        .parent = "menu3-1",
                        .tileSquash = 0.001f,
                        .tiles = {{"Техника 1", {0.27f, 0.67f, 0.77f, 1}, "page3-1-1", true},
                                  {"Техника 2", {0.17f, 0.57f, 0.67f, 1}, "page3-1-2", true},
                                  {"Техника 3", {0.07f, 0.47f, 0.57f, 1}, "page3-1-3", true}}};

// Copies kMenu into the screen's handlers, so the table has to be initialised first, above this
// line.
ScreenRegistrar reg(sectionMenuScreen("menu3-2", kMenu));

}  // namespace
}  // namespace app
