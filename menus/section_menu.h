// The one construction of the six section menus: banner, bar, heading, coloured tiles (grid) or
// bars, the notice text and the squash-to-full-height opening. Each menu's .cpp holds only a
// table of what differs.
#pragma once
#include <functional>
#include <vector>

#include "../app/app.h"

namespace app {

struct MenuTile {
    const char* label;
    Color color;
    const char* page = nullptr;  // the id of the page or sub-menu it opens
    bool audioNotice = false;    // the page plays audio: ask for the sound first
    // Instead of `page`: an action of the menu's own (the store link).
    std::function<bool(const plat::TouchEvent&)> action = nullptr;
};

enum class MenuLayout { Grid, Bars };

struct SectionMenu {
    const char* title;
    const char* banner;
    const char* heading = nullptr;  // none on menu3-1
    float headingScale = 1;         // times sizeHeader1
    MenuLayout layout = MenuLayout::Grid;
    const char* parent = "menu";
    bool actsOnPress = false;      // menu1-1 opens at touch-down, the others on release
    float tileSquash = 0.01f;      // opening vertical scale of tiles and bars
    std::vector<MenuTile> tiles;   // grid: top left, top right, bottom left, bottom right
    const char* notice = nullptr;  // fills the bottom-right cell of the grid
};

struct BuiltMenu {
    std::vector<Group*> tiles;    // in table order
    std::vector<Object*> labels;  // grid labels, in table order (bars carry their own)
};

// Builds the whole menu into the scene's view, in drawing order.
BuiltMenu buildSectionMenu(Group* view, const SectionMenu& m);
// What a menu's first frames draw: its banner, its bar, the faces of its heading, tiles and notice.
ScreenNeeds sectionMenuNeeds(const SectionMenu& m);
// The screen of a menu that is its table alone.
Screen sectionMenuScreen(const char* id, const SectionMenu& m);

// Creates `o` squashed to `yScale` and brings it to full height at once (0 ms, back-out).
void openSquashed(Object* o, float yScale);

// Asks the user to turn the sound on; opens the page only when "Продолжить" is chosen. Returns
// at once: the page opens later, from the alert's answer.
void showAudioNotice(const std::function<bool()>& page);

}  // namespace app
