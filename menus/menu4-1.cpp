// Section 04 "Во время приступа": the audio tablet (behind the audio notice) and the saved cards.
#include "section_menu.h"

namespace app {
namespace {

// The bottom-left cell stays empty.
const SectionMenu kMenu{.title = "Во время приступа",
                        .banner = "image02.jpg",
                        .heading = "Справься с приступом!",
                        .tileSquash = 0.01f,
                        .tiles = {{"Аудио- \nтаблетка", {0.74f, 0.75f, 0, 1}, "page4-1", true},
                                  {"Мои \nкарточки", {0.69f, 0.7f, 0, 1}, "page4-2"}},
                        .notice =
                            "Паническая атака питается страхом, стоит перестать бояться, и она потеряет "
                            "свою силу!"};

ScreenRegistrar reg(sectionMenuScreen("menu4-1", kMenu));

}  // namespace
}  // namespace app
