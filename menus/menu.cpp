// The main menu: four section tiles, the help button, the share button.
#include "../app/app.h"
#include "../platform/channels.h"
#include "../platform/services.h"
#include "../platform/transitions.h"

namespace app {
namespace {

const char* const kBanner = "image01.jpg";
const char* const kHelp = "help01.png";
const char* const kHelpPressed = "help01-press.png";
const char* const kShare = "images/sendToButton.png";
const char* const kSharePressed = "images/sendToButtonOver.png";
const char* const kSharePicture = "rovnodukhs01.jpg";
float sloganSize() { return 0.95f * sizeHeader1; }
float tileLabelSize() { return sizeHeader2; }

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

    NavBarOptions bar;
    bar.title = "Ровнодух Lite";
    bar.titleColor = {1, 1, 1, 1};
    bar.font = fonts::light;
    bar.backgroundColor = colors::menuBar;
    bar.rightButton = BarButton{kShare, kSharePressed,
                                [](const plat::TouchEvent& e) {
                                    sendShare(e);
                                    return true;
                                },
                                0.05f * hs, 0.06f * hs};
    view->insert(plat::own(newNavigationBar(bar)));

    plat::ImageButtonOptions help;
    help.defaultFile = kHelp;
    help.overFile = kHelpPressed;
    help.width = help.height = 0.15f * ws;
    help.onPress = [](const plat::TouchEvent&) { return show("page5-1"); };
    Group* hb = plat::newImageButton(view, help);
    hb->x = 0.12f * ws;
    hb->y = t + 20 + help.height / 2;
    hb->name = "help";

    Object* slogan = plat::newText(view, "Побеждаем панику\nвместе!", W() / 2, 0.18f * hs, fonts::thin,
                                   sloganSize(), 0.9f * ws, plat::Align::Center);
    slogan->anchorY = 0;
    slogan->fill = colors::nearWhite;

    struct Tile {
        const char* label;
        Color color;
        const char* opens;
        float cx, cy;
    };
    const float tw = ws / 2, th = hs / 3.3f;
    Tile tiles[] = {
        {"01. \nПаническая \nатака", colors::section1, "menu1-1", ws / 4, 0.5f * hs},
        {"02. \nМеханизмы \nПА", colors::section2, "menu2-1", 3 * ws / 4, 0.5f * hs},
        {"03. \nТренинг \n ", colors::section3, "menu3-1", ws / 4, 0.8f * hs},
        {"04. \nВо время \nприступа", colors::section4, "menu4-1", 3 * ws / 4, 0.8f * hs},
    };
    for (auto& tile : tiles) {
        plat::ShapeButtonOptions o;
        o.width = tw;
        o.height = th;
        o.fillDefault = tile.color;
        o.fillOver = colors::pressed;
        const char* opens = tile.opens;
        o.onPress = [opens](const plat::TouchEvent&) { return show(opens); };
        Group* b = plat::newShapeButton(view, o);
        b->x = tile.cx;
        b->y = tile.cy;
        b->name = std::string("tile:") + tile.label;
        Object* label = plat::newText(view, tile.label, tile.cx - tw / 2 + 0.12f * tw, 0, fonts::black,
                                      tileLabelSize(), tw - 0.12f * tw, plat::Align::Left);
        label->anchorX = 0;
        label->anchorY = 0;
        // The first line sits a little above the tile's middle.
        label->y = tile.cy - 0.75f * label->layout().lineHeight;
        label->fill = colors::nearWhite;
        for (Object* o2 : {static_cast<Object*>(b), label}) {
            o2->yScale = 0.0001f;
            plat::rt().transitions().to(o2, {.yScale = 1.0f}, {.time = 0, .easing = plat::Easing::OutBack});
        }
    }
}

ScreenNeeds needs() {
    return ScreenNeeds{.pictures = {kBanner, kHelp, kHelpPressed, kShare, kSharePressed},
                       .texts = {barTitleStyle(), {fonts::thin, sloganSize()}, {fonts::black, tileLabelSize()}},
                       .later = {kSharePicture}};
}

ScreenRegistrar reg({.id = "menu", .parent = "", .create = create, .needs = needs});

}  // namespace
}  // namespace app
