// The fight-or-flight body map: twelve points on a body, each reading out and showing what
// adrenaline does to that part of the body.
#include "../app/app.h"
#include "../content/content.h"
#include "../platform/channels.h"
#include "../platform/services.h"

namespace app {

// The point narrations, named after their files; there is no number 5.
plat::SoundHandle tochka1, tochka2, tochka3, tochka4, tochka6, tochka7, tochka8, tochka9, tochka10, tochka11,
    tochka12, tochka13;

namespace {

const char* const kParent = "menu2-1";
const char* const kTitle = "Реакция «бей или беги»";
const char* const kBody = "woman-body01.png";
const char* const kPointMark = "circle01.png";
const char* const kHint = "images/dynamic.png";
const char* const kClose = "Закрыть";
constexpr int kNarrationChannel = 3;

// The popup texts' size: a little smaller on wide screens, where the box is shorter for its width.
float popupTextSize() { return (W() / H() >= 0.62f ? 0.86f : 0.95f) * sizeNormal1; }
float popupWrap() { return W() / 1.2f; }
float closeSize() { return 0.6f * sizeHeader1; }
std::string popupTextId(int k) {
    char id[16];
    std::snprintf(id, sizeof id, "bodymap%02d", k + 1);
    return id;
}
constexpr float kPanelShown = 0.9f;
constexpr float kTextShown = 0.8f;

struct Point {
    float x, y;  // fractions: W / x, H / y
    plat::SoundHandle* sound;
    const char* file;
};
// Point k narrates tochka k, from point 5 on tochka k + 1.
const Point kPoints[12] = {
    {4.2f, 5.2f, &tochka1, "tochka1.mp3"},   {3.8f, 4.1f, &tochka2, "tochka2.mp3"},
    {3.3f, 3.2f, &tochka3, "tochka3.mp3"},   {3.8f, 2.5f, &tochka4, "tochka4.mp3"},
    {3.3f, 1.6f, &tochka6, "tochka6.mp3"},   {2.3f, 1.8f, &tochka7, "tochka7.mp3"},
    {1.42f, 5.5f, &tochka8, "tochka8.mp3"},  {1.52f, 3.2f, &tochka9, "tochka9.mp3"},
    {1.3f, 3.2f, &tochka10, "tochka10.mp3"}, {1.26f, 5.4f, &tochka11, "tochka11.mp3"},
    {1.3f, 2.7f, &tochka12, "tochka12.mp3"}, {1.25f, 2.1f, &tochka13, "tochka13.mp3"},
};

struct Popup {
    Object* panel = nullptr;
    Object* close = nullptr;
    Object* texts[12] = {};
};
Popup g_popup;

bool back(const plat::TouchEvent&) {
    plat::rt().system().setIdleTimer(true);
    openScene(kParent, "crossFade", 250);
    return true;
}

void showPoint(int k) {
    auto& r = plat::rt();
    playClick();
    // Only one narration at a time: a new point's voice replaces the one still speaking.
    if (r.audio().isPlaying(kNarrationChannel)) r.audio().stop(kNarrationChannel);
    r.audio().play(*kPoints[k].sound, kNarrationChannel, 0);
    g_popup.panel->alpha = kPanelShown;
    g_popup.close->alpha = kTextShown;
    // One text at a time: a point still exposed beside the shown panel replaces the text
    // instead of printing over it.
    for (int j = 0; j < 12; ++j) g_popup.texts[j]->alpha = j == k ? kTextShown : 0;
}

void closePopup() {
    playClick();
    for (Object* t : g_popup.texts) t->alpha = 0;
    g_popup.panel->alpha = 0;
    g_popup.close->alpha = 0;
    plat::rt().audio().stop(kNarrationChannel);
}

void create(plat::Scene& sc) {
    Group* view = sc.view;
    const float w = W(), h = H();
    g_popup = Popup{};

    buildFrame(view);

    Object* body = plat::newImage(view, kBody, w, 0.8f * h);
    body->x = w / 2;
    body->y = h / 2;
    body->name = "body";

    Object* points[12];
    for (int k = 0; k < 12; ++k) {
        Object* p = plat::newImage(view, kPointMark, w / 14, w / 14);
        p->x = w / kPoints[k].x;
        p->y = h / kPoints[k].y;
        p->name = "point" + std::to_string(k + 1);
        points[k] = p;
    }

    // Hidden, the panel is fully transparent and lets taps through to the points below.
    Object* panel = plat::newRect(view, w / 2, h / 2, w / 1.1f, h / 1.6f);
    panel->fill = colors::light;
    panel->alpha = 0;
    panel->name = "panel";
    panel->label = kClose;
    g_popup.panel = panel;

    // A hint that the points speak. The base-coloured icon sits on a light disc so that it
    // shows against the dark page.
    const float icon = w / 11;
    const float ix = w - w / 30 - 0.65f * icon, iy = barBottom() + w / 30 + 0.65f * icon;
    Object* disc = plat::newCircle(view, ix, iy, 0.65f * icon);
    disc->fill = colors::light;
    disc->name = "soundHintDisc";
    Object* hint = plat::newImage(view, kHint, icon, icon);
    hint->x = ix;
    hint->y = iy;
    hint->fill = colors::base;
    hint->name = "soundHint";

    for (int k = 0; k < 12; ++k) {
        const std::string id = popupTextId(k);
        // Set from the top left of a W/1.2 by H/1.7 box centred on the screen.
        Object* t = plat::newText(view, std::string(content::text(id)), w / 2 - w / 2.4f, h / 2 - h / 3.4f,
                                  fonts::italic, popupTextSize(), popupWrap(), plat::Align::Left);
        t->anchorX = 0;
        t->anchorY = 0;
        t->fill = {0, 0, 0, 1};
        t->alpha = 0;
        t->name = std::string("popup:") + id;
        g_popup.texts[k] = t;
        // A point is called what its text is about (the first line).
        std::string about(content::text(id));
        points[k]->label = about.substr(0, about.find('\n'));
    }

    // No handler of its own: a tap on it reaches the panel and closes the popup.
    Object* close = plat::newText(view, kClose, w / 2, 0, fonts::thin, closeSize(), 0, plat::Align::Center);
    close->y = h / 2 + h / 3.2f - 0.9f * close->layout().lineHeight;
    close->fill = {0, 0, 0, 1};
    close->alpha = 0;
    close->name = "close";
    g_popup.close = close;

    panel->onTap = [](const plat::TapEvent&) {
        closePopup();
        return true;
    };
    // Shown, the panel also keeps touches from reaching anything below it.
    panel->onTouch = [](const plat::TouchEvent&) { return true; };
    for (int k = 0; k < 12; ++k) {
        points[k]->onTap = [k](const plat::TapEvent&) {
            showPoint(k);
            return true;
        };
    }

    standardBar(view, kTitle, colors::section2, back);
}

void hide(plat::Scene&) { plat::rt().audio().stopAll(); }

// The twelve narrations are loaded whole; a discarded page gives their memory back.
void destroy(plat::Scene&) {
    for (const Point& p : kPoints) p.sound->reset();
}

// At each visit, before the screen is built.
void visit() {
    auto& r = plat::rt();
    plat::setTheme(myapp.theme);
    // Opening: the point narrations are short and loaded whole, so a tap
    // speaks at once.
    for (const Point& p : kPoints) *p.sound = r.audio().loadSound(p.file);
}

ScreenNeeds needs() {
    ScreenNeeds n = standardBarNeeds(kTitle);
    n.pictures.insert(n.pictures.end(), {kBody, kPointMark, kHint});
    for (const Point& p : kPoints) n.sounds.push_back(p.file);
    std::vector<std::string> popups;
    for (int k = 0; k < 12; ++k) {
        popups.emplace_back(content::text(popupTextId(k)));
        n.blocks.push_back({popups.back(), fonts::italic, popupTextSize(), popupWrap()});
    }
    n.texts.push_back({fonts::italic, popupTextSize(), lettersOf(popups)});
    n.texts.push_back({fonts::thin, closeSize(), lettersOf({kClose})});
    return n;
}

ScreenRegistrar reg({.id = "page2-2",
                     .parent = kParent,
                     .openedFrom = "page2-2-0",
                     .visit = visit,
                     .create = create,
                     .hide = hide,
                     .destroy = destroy,
                     .needs = needs});

}  // namespace
}  // namespace app
