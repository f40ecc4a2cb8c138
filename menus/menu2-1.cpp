// Section 02 "Механизмы ПА": the vicious circle and the fight-or-flight reaction (both narrated,
// so the audio notice comes first) and specialist help.
#include "section_menu.h"

namespace app {
namespace {

const SectionMenu kMenu{.title = "Механизмы ПА",
                        .banner = "image03.jpg",
                        .heading = "Информация о\nпанической атаке",
                        .tileSquash = 0.01f,
                        .tiles = {{"Замкнутый \nкруг ПА", {0.73f, 0, 0.38f, 1}, "page2-1", true},
                                  {"Реакция \n«бей или беги»", {0.68f, 0, 0.33f, 1}, "page2-2-0", true},
                                  {"Помощь \nспециалиста", {0.68f, 0, 0.33f, 1}, "page2-3"}},
                        .notice = "Паническая атака – это просто сильный страх, она не может Вам навредить!"};

ScreenRegistrar reg(sectionMenuScreen("menu2-1", kMenu));

}  // namespace
}  // namespace app
