// Attention training: the narrated exercise (behind the audio notice) and the link to the full
// edition's store page.
#include "section_menu.h"

namespace app {
namespace {

// Chosen when the menu is built: the full edition's page (today the app's own page, the same on
// every platform, since the full edition is not in any store yet).
std::string storeUrl;

bool gotoshop(const plat::TouchEvent&) {
    // The browser opens over the app; the menu stays as it is.
    if (!storeUrl.empty()) plat::rt().openURL(storeUrl);
    return true;
}

void create(plat::Scene& sc) {
    storeUrl = settings::storeUrl();
    SectionMenu m{
        .title = "Работа с вниманием",
        .banner = "image01.jpg",
        .heading = "Перенос внимания – уменьшение симптомов",
        .headingScale = 0.8f,
        .layout = MenuLayout::Bars,
        .parent = "menu3-1",
        .tileSquash = 0.001f,
        .tiles = {{"Техника 1", {0.27f, 0.67f, 0.77f, 1}, &MyApp::showPage321, true},
                  {"Больше практических упражнений", {0.17f, 0.57f, 0.67f, 1}, nullptr, false, gotoshop}}};
    buildSectionMenu(sc.view, m);
}

ScreenRegistrar reg("menu3-3", [] { return plat::SceneHandlers{create, nullptr, nullptr, nullptr}; });

}  // namespace
}  // namespace app
