// The main menu: four section tiles, the help button, the share button.
#include <algorithm>
#include <string>

#include "../app/app.h"
#include "../platform/channels.h"
#include "../platform/services.h"
#include "../platform/text_layout.h"
#include "../platform/transitions.h"

namespace app {
namespace {

const char* const kBanner = "image01.jpg";
const char* const kHelp = "help01.png";
const char* const kHelpPressed = "help01-press.png";
const char* const kShare = "images/sendToButton.png";
const char* const kSharePressed = "images/sendToButtonOver.png";
const char* const kSharePicture = "rovnodukhs01.jpg";
const char* const kTitle = "Ровнодух Lite";
const char* const kSlogan = "Побеждаем панику\nвместе!";
const char* const kTileLabels[] = {"01. \nПаническая \nатака", "02. \nМеханизмы \nПА", "03. \nТренинг \n ",
                                   "04. \nВо время \nприступа"};
float sloganSize() { return 0.95f * sizeHeader1; }
float tileLabelSize() { return sizeHeader2; }

// The volume of channel 5 is set before the sound starts on it. An unset touch02 skips only the
// sound; the share still goes ahead.
void sendShare(const plat::TouchEvent&) {
    auto& r = plat::rt();
    r.audio().setVolume(5, 0.5f);
    if (touch02) r.audio().play(touch02, 5, 0);
    r.system().share("facebook", settings::appPageUrl(), kSharePicture);
}

void create(plat::Scene& sc) {
    Group* view = sc.view;
    const float ws = Ws(), hs = Hs(), t = T();
    buildFrame(view);

    Object* banner = plat::newImage(view, kBanner, ws, ws / 1.42f);
    banner->alpha = 0.3f;
    banner->anchorY = 0;
    banner->x = W() / 2;
    banner->y = t + 0.055f * hs;

    // The slogan grown to more lines (a large text size) pushes the tiles down; what then runs
    // past the screen's foot scrolls under the bar, and the tiles act on release there, so that
    // a drag over them scrolls.
    const float tw = ws / 2, th = hs / 3.3f;
    const std::string sloganText = kSlogan;
    const float sloganTop = 0.18f * hs;
    const float sloganBottom = sloganTop + plat::layoutText(sloganText, fonts::thin, sloganSize(), 0.9f * ws).height;
    // The upper tiles begin at 0.5 - 0.1515, about 0.348 of hs. A slogan ending at 0.40 hs
    // therefore gives a shift of about 0.052 hs, while one ending higher gives 0, so the tiles
    // never move up.
    const float shift = std::max(0.f, sloganBottom - (0.5f * hs - th / 2));
    // The lower row ends at about 0.952 hs plus the shift. The half unit of slack keeps a rounding
    // difference from switching scrolling on, and without a shift the menu stays fixed.
    const bool scrolls = shift > 0 && 0.8f * hs + th / 2 + shift > H() + 0.5f;
    Group* layer = view;
    float dy = 0;
    if (scrolls) {
        plat::ScrollView* sv = plat::newScrollView(view, scrollUnderBar());
        sv->name = "menuScroller";
        layer = sv->content();
        // Positions below are worked out for the screen, but the scroller's content starts under
        // the bar. Whatever goes into the layer must add dy, which stays 0 when the layer is the
        // view itself.
        dy = -barBottom();
    }

    NavBarOptions bar;
    bar.title = kTitle;
    bar.titleColor = {1, 1, 1, 1};
    bar.font = fonts::light;
    bar.backgroundColor = colors::menuBar;
    bar.rightButton = BarButton{kShare,
                                kSharePressed,
                                [](const plat::TouchEvent& e) {
                                    // sendShare returns nothing, while the button's action has to
                                    // return a bool, so the lambda supplies it.
                                    sendShare(e);
                                    return true;
                                },
                                0.05f * hs,
                                0.06f * hs,
                                "Поделиться приложением"};
    // The bar goes in after the scroller, so tiles dragged upwards pass beneath it.
    view->insert(plat::own(newNavigationBar(bar)));

    plat::ImageButtonOptions help;
    help.defaultFile = kHelp;
    help.overFile = kHelpPressed;
    help.width = help.height = 0.15f * ws;
    help.onPress = [](const plat::TouchEvent&) { return show("page5-1"); };
    // The help button belongs to the view, not to the layer: it keeps its place while the slogan
    // and tiles scroll, and can act on press in both cases.
    Group* hb = plat::newImageButton(view, help);
    hb->x = 0.12f * ws;
    // The button is placed by its middle, so adding half its height leaves 20 units between t and
    // its upper edge.
    hb->y = t + 20 + help.height / 2;
    hb->name = "help";
    hb->label = "О проекте";

    Object* slogan = plat::newText(layer, sloganText, W() / 2, sloganTop + dy, fonts::thin, sloganSize(),
                                   0.9f * ws, plat::Align::Center);
    slogan->anchorY = 0;
    slogan->fill = colors::nearWhite;

    struct Tile {
        const char* label;
        Color color;
        const char* opens;
        float cx, cy;
    };
    // Centres at 1/4 and 3/4 with a width of ws / 2 make the columns meet in the middle. The rows
    // are 0.3 hs apart and each tile is about 0.303 hs high, so they overlap slightly and leave no
    // gap.
    Tile tiles[] = {
        {kTileLabels[0], colors::section1, "menu1-1", ws / 4, 0.5f * hs},
        {kTileLabels[1], colors::section2, "menu2-1", 3 * ws / 4, 0.5f * hs},
        {kTileLabels[2], colors::section3, "menu3-1", ws / 4, 0.8f * hs},
        {kTileLabels[3], colors::section4, "menu4-1", 3 * ws / 4, 0.8f * hs},
    };
    for (auto& tile : tiles) {
        plat::ShapeButtonOptions o;
        o.width = tw;
        o.height = th;
        o.fillDefault = tile.color;
        o.fillOver = colors::pressed;
        // The handler outlives this local array, so it captures a copy of the pointer to the
        // literal rather than a reference to the tile.
        const char* opens = tile.opens;
        (scrolls ? o.onRelease : o.onPress) = [opens](const plat::TouchEvent&) { return show(opens); };
        const float cy = tile.cy + shift + dy;
        Group* b = plat::newShapeButton(layer, o);
        b->x = tile.cx;
        b->y = cy;
        b->name = std::string("tile:") + tile.label;
        // The label starts 12 % in and may use the other 88 %, up to the tile's right edge.
        const float wrap = tw - 0.12f * tw;
        const float size = plat::sizeForWholeWords(tile.label, fonts::black, tileLabelSize(), wrap,
                                                   tileLabelSize() / plat::textScale());
        Object* label = plat::newText(layer, tile.label, tile.cx - tw / 2 + 0.12f * tw, 0, fonts::black, size,
                                      wrap, plat::Align::Left);
        // The label is created at y = 0 because its line height is known only after layout. With a
        // line height of 40 its top then goes 30 above the tile's middle, which puts the first
        // line's centre 10 above it.
        label->anchorX = 0;
        label->anchorY = 0;
        // The first line sits a little above the tile's middle.
        label->y = cy - 0.75f * label->layout().lineHeight;
        label->fill = colors::nearWhite;
        // The label lies beside the tile in the layer, not inside its group, so both have to be
        // squashed and opened; otherwise the text would stand at full height before its tile.
        for (Object* o2 : {static_cast<Object*>(b), label}) {
            o2->yScale = 0.0001f;
            plat::rt().transitions().to(o2, {.yScale = 1.0f}, {.time = 0, .easing = plat::Easing::OutBack});
        }
    }
}

// Fonts, sizes and strings here repeat what create draws, so change both together. The shared
// picture is listed under later because only sendShare uses it.
ScreenNeeds needs() {
    return ScreenNeeds{
        .pictures = {kBanner, kHelp, kHelpPressed, kShare, kSharePressed},
        .texts = {{fonts::light, barTitleStyle().size, lettersOf({kTitle})},
                  {fonts::thin, sloganSize(), lettersOf({kSlogan})},
                  {fonts::black, tileLabelSize(), lettersOf({std::begin(kTileLabels), std::end(kTileLabels)})}},
        .later = {kSharePicture}};
}

// The section menus name "menu" as their default parent, so this id must stay the same as theirs.
ScreenRegistrar reg({.id = "menu", .parent = "", .create = create, .needs = needs});

}  // namespace
}  // namespace app
