// Specialist help: a heading, a short paragraph, two links to the project's own pages, and the
// emergency numbers for the moments when waiting is wrong.
#include <algorithm>

#include "../content/content.h"
#include "../platform/services.h"
#include "article.h"

namespace app {
namespace {

const char* const kParent = "menu2-1";
const char* const kTitle = "Помощь специалиста";
const char* const kHeading = "Помощь специалиста при ПА";
// When to call at once; the numbers and their words never part (no-break spaces).
const char* const kCrisisText =
    "Если появились мысли о\u00a0самоубийстве, боль в\u00a0груди или одышка не\u00a0такие, как при обычной "
    "атаке, или признаки инсульта, не\u00a0ждите: звоните\u00a0112 или\u00a0103.";
float headingSize() { return sizeHeader2; }
float textSize() { return 0.7f * sizeNormal1; }
float textWrap() { return 0.9f * W(); }
float buttonSize() { return sizeHeader3; }

struct Emergency {
    const char* label;
    const char* number;
    const char* message;
};
const Emergency kEmergency[] = {
    {"Позвонить 112", "112",
     "Единый номер экстренных служб: звонок бесплатный, с\u00a0любого телефона и\u00a0любого оператора. "
     "Наберите его на\u00a0телефоне."},
    {"Скорая помощь 103", "103", "Номер скорой медицинской помощи. Наберите его на\u00a0телефоне."},
};

// A full-width strip whose label names the page; it opens the address when released over it.
Group* siteButton(Group* parent, const std::string& label, const std::string& url, float cy, float height) {
    const Color slate{0.20f, 0.28f, 0.33f, 1};
    Group* b = linkButton(parent, label, url, cy, {height, fonts::black, buttonSize(), slate, slate});
    b->name = "link:" + label;
    return b;
}

// The phone's dialer where there is one; elsewhere (the desktop window, a dialer that would not
// open) the number itself, large enough to read and type on another phone.
Group* emergencyButton(Group* parent, const Emergency& e, float cy, float height) {
    plat::ShapeButtonOptions o;
    o.width = W();
    o.height = height;
    o.fillDefault = colors::section2;
    o.fillOver = colors::section2;
    o.label = e.label;
    o.font = fonts::black;
    o.fontSize = buttonSize();
    o.labelDefault = {1, 1, 1, 1};
    o.labelOver = {1, 1, 1, 0.5f};
    o.onRelease = [&e](const plat::TouchEvent&) {
        playClick();
        if (!plat::rt().system().dial(e.number))
            plat::rt().system().alert(e.number, e.message, {"Понятно"}, nullptr, true);
        return true;
    };
    Group* b = plat::newShapeButton(parent, o);
    b->x = W() / 2;
    b->y = cy;
    b->name = std::string("call:") + e.number;
    return b;
}

void create(plat::Scene& sc) {
    Group* view = sc.view;
    const float w = W(), h = H();
    buildFrame(view);

    // The column scrolls only on a screen too short for it; on a phone it all stands still.
    plat::ScrollViewOptions so = scrollUnderBar();
    so.hideScrollBar = true;
    so.isBounceEnabled = false;
    plat::ScrollView* column = plat::newScrollView(view, so);
    column->name = "helpColumn";
    Group* c = column->content();

    standardBar(view, kTitle, colors::section2, backTo(kParent, 250));

    auto text = [&](const std::string& t, float x, const char* font, float size, plat::Align align,
                    const char* name) {
        Object* o = plat::newText(c, t, x, 0, font, size, textWrap(), align);
        if (align == plat::Align::Left) o->anchorX = 0;
        o->anchorY = 0;
        o->fill = {1, 1, 1, 1};
        o->name = name;
        return o;
    };
    Object* heading = text(kHeading, w / 2, fonts::thin, headingSize(), plat::Align::Center, "heading");
    Object* body = text(std::string(content::text("page2-3")), 0.05f * w, fonts::light, textSize(),
                        plat::Align::Left, "body");
    Object* crisis = text(kCrisisText, 0.05f * w, fonts::light, textSize(), plat::Align::Left, "crisis");

    // Buttons a thumb's height high. On a short screen the spaces and the two links give way
    // first, so that both emergency numbers are on the first screen without scrolling.
    const float call = std::min(0.1f * Hs(), 0.16f * w);
    float link = call;
    float g0 = 0.035f * h, g1 = 0.025f * h, g2 = 0.03f * h, gap = 0.012f * h, g3 = 0.03f * h, g4 = 0.02f * h;
    const float below = 0.02f * h;  // the room left under the last button
    const float texts = heading->height + body->height + crisis->height;
    const float giving = g0 + g1 + g2 + gap + g3 + g4 + gap + below + 2 * link;
    const float k = std::clamp((so.height - texts - 2 * call) / giving, 0.55f, 1.0f);
    for (float* v : {&g0, &g1, &g2, &gap, &g3, &g4, &link}) *v *= k;

    float y = g0;
    heading->y = y;
    y += heading->height + g1;
    body->y = y;
    y += body->height + g2 + link / 2;
    siteButton(c, settings::psychologistLabel, settings::psychologistUrl(), y, link);
    y += link + gap;
    siteButton(c, settings::makerLabel, settings::makerUrl(), y, link);
    y += link / 2 + g3;
    crisis->y = y;
    y += crisis->height + g4 + call / 2;
    for (const Emergency& e : kEmergency) {
        emergencyButton(c, e, y, call);
        y += call + gap;
    }
}

ScreenNeeds needs() {
    ScreenNeeds n = standardBarNeeds(kTitle);
    n.texts.push_back({fonts::thin, headingSize(), lettersOf({kHeading})});
    n.texts.push_back({fonts::light, textSize(), lettersOf({std::string(content::text("page2-3")), kCrisisText})});
    std::vector<std::string> buttons{settings::psychologistLabel, settings::makerLabel};
    for (const Emergency& e : kEmergency) buttons.emplace_back(e.label);
    n.texts.push_back({fonts::black, buttonSize(), lettersOf(buttons)});
    n.blocks = {{std::string(content::text("page2-3")), fonts::light, textSize(), textWrap()},
                {kCrisisText, fonts::light, textSize(), textWrap()}};
    return n;
}

ScreenRegistrar reg({.id = "page2-3", .parent = kParent, .create = create, .needs = needs});

}  // namespace
}  // namespace app
