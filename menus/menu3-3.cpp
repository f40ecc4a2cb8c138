// Attention training: the narrated exercise (behind the audio notice) and the link to the full
// edition's store page.
#include "section_menu.h"

namespace app {
namespace {

bool gotoshop(const plat::TouchEvent&) {
    // The store of the platform it runs on; the store app (or the browser) opens over the app,
    // and the menu stays as it is.
    plat::rt().openURL(plat::rt().platformName() == "ios" ? settings::appStoreUrl : settings::googlePlayUrl);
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
