// Section 03 "Тренинг": four tiles, the pulsing button of the game "Помоги паникеру!" and the
// bar to «Моя практика».
#include "../platform/timers.h"
#include "../platform/transitions.h"
#include "section_menu.h"

namespace app {
namespace {

// The game button and the timer that starts its pulse; reset at every visit.
Group* gameButton = nullptr;
int pulseTimer = 0;

// Shrinks to 0.9 and grows back, once a second, for as long as the button exists (a removed
// object's animations go with it, and so does the next round).
void pulse() {
    Group* b = gameButton;
    if (!b || b->removed() || plat::rt().lessMotion()) return;  // with less motion it stands still
    plat::TweenProps shrink, grow;
    shrink.xScale = shrink.yScale = 0.9f;
    grow.xScale = grow.yScale = 1.0f;
    plat::TweenOptions first, second;
    first.time = second.time = 500;
    first.easing = second.easing = plat::Easing::OutBack;
    second.delay = 500;
    second.onComplete = pulse;
    // Both start now; the second waits out the first.
    plat::rt().transitions().to(b, shrink, first);
    plat::rt().transitions().to(b, grow, second);
}

float labelSize() { return sizeHeader3; }
const char* const kGameLabel = "Помоги паникеру!";
const char* const kPracticeLabel = "Моя практика";

// A button with a near-white label at sizeHeader3, pressed in the menus' colour, that opens
// `page` on release.
plat::ShapeButtonOptions labelled(const char* label, const char* font, float width, float height,
                                  const Color& fill, const char* page) {
    plat::ShapeButtonOptions o;
    o.width = width;
    o.height = height;
    o.fillDefault = fill;
    o.fillOver = colors::pressed;
    o.label = label;
    o.font = font;
    o.fontSize = labelSize();
    o.labelDefault = colors::nearWhite;
    o.labelOver = {colors::nearWhite.r, colors::nearWhite.g, colors::nearWhite.b, 0.5f};
    o.onRelease = [page](const plat::TouchEvent&) { return show(page); };
    return o;
}

void buildGameButton(Group* view) {
    const float w = W(), h = H();
    const float bw = w / 2, bh = h / 11;
    plat::ShapeButtonOptions o = labelled(kGameLabel, fonts::light, bw, bh, colors::section1, "page3-5");
    o.shape = plat::Shape::RoundedRect;
    o.cornerRadius = h / 22;
    Group* b = plat::newShapeButton(view, o);
    // A group scales about its own origin: put the origin at the middle of the top edge and the
    // shape and label below it, so the pulse shrinks towards that point.
    for (auto& c : b->children) c->y += bh / 2;
    b->x = w / 2;
    b->y = 0.2f * h;
    b->name = "gameButton";
    gameButton = b;
}

// «Моя практика» in the band under the tiles, across the whole width, so the tiles keep their
// places and sizes.
void buildPracticeBar(Group* view) {
    const float w = W(), h = H();
    const float top = 0.8f * h + h / 6.6f + 0.006f * h, bh = h - top;
    plat::ShapeButtonOptions o = labelled(kPracticeLabel, fonts::black, w, bh, colors::section3, "page3-6");
    Group* b = plat::newShapeButton(view, o);
    b->x = w / 2;
    b->y = top + bh / 2;
    b->name = "bar:Моя практика";
    openSquashed(b, 0.001f);
}

const SectionMenu kMenu{.title = "Тренинг",
                        .banner = "image04.jpg",
                        .tileSquash = 0.001f,
                        .tiles = {{"Дыхательные \nтехники", {0.27f, 0.67f, 0.77f, 1}, "menu3-2"},
                                  {"Работа с \nвниманием", {0.22f, 0.62f, 0.77f, 1}, "menu3-3"},
                                  {"Совладающие \nкарточки", {0.22f, 0.62f, 0.77f, 1}, "page3-3"},
                                  {"Дневник \nПА", {0.17f, 0.57f, 0.77f, 1}, "page3-4"}}};

void create(plat::Scene& sc) {
    gameButton = nullptr;
    pulseTimer = 0;
    buildSectionMenu(sc.view, kMenu);
    buildGameButton(sc.view);
    buildPracticeBar(sc.view);
    openSquashed(gameButton, 0.001f);
    pulseTimer = plat::rt().timers().performWithDelay(2000, [] {
        pulseTimer = 0;
        pulse();
    });
}

// When the screen is discarded before its timer fires, the timer must not reach a button that
// no longer exists.
void destroy(plat::Scene&) {
    if (pulseTimer) plat::rt().timers().cancel(pulseTimer);
    pulseTimer = 0;
    gameButton = nullptr;
}

ScreenNeeds needs() {
    ScreenNeeds n = sectionMenuNeeds(kMenu);
    n.texts.push_back({fonts::light, labelSize(), lettersOf({kGameLabel})});
    n.texts.push_back({fonts::black, labelSize(), lettersOf({kPracticeLabel})});
    return n;
}

ScreenRegistrar reg({.id = "menu3-1", .create = create, .destroy = destroy, .needs = needs});

}  // namespace
}  // namespace app
