// Attention training: the narrated exercise (behind the audio notice) and the link to the full
// edition's store page.
#include "../platform/services.h"
#include "section_menu.h"

namespace app {
namespace {

bool gotoshop(const plat::TouchEvent&) {
    // The full edition's page: today the app's own page, the same on every platform, since the
    // full edition is in no store yet. The browser opens over the app; the menu stays as it is.
    plat::rt().system().openURL(settings::storeUrl());
    return true;
}

const SectionMenu kMenu{
    .title = "Работа с вниманием",
    .banner = "image01.jpg",
    .heading = "Перенос внимания – уменьшение симптомов",
    .headingScale = 0.8f,
    .layout = MenuLayout::Bars,
    .parent = "menu3-1",
    .tileSquash = 0.001f,
    .tiles = {{"Техника 1", {0.27f, 0.67f, 0.77f, 1}, "page3-2-1", true},
              {"Больше практических упражнений", {0.17f, 0.57f, 0.67f, 1}, nullptr, false, gotoshop}}};

ScreenRegistrar reg(sectionMenuScreen("menu3-3", kMenu));

}  // namespace
}  // namespace app
