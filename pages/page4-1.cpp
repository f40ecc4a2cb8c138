// The audio tablet: a calming narration that starts at once, with its text to scroll through.
#include <string>

#include "../app/app.h"
#include "../platform/channels.h"
#include "../platform/services.h"
#include "content/content.h"

namespace app {
namespace {

const char* const kParent = "menu4-1";
const char* const kTitle = "Аудио-таблетка";
const char* const kNarration = "audiotabletka.mp3";
float textSize() { return sizeNormal4; }
float textWrap() { return W() / 1.13f; }

plat::SoundHandle audiotabletka;
int audiotabletka01 = 0;

void create(plat::Scene& sc) {
    auto& r = plat::rt();
    // Before anything is built: the screen stays awake while the page is open.
    r.system().setIdleTimer(false);
    Group* view = sc.view;
    const float w = W(), h = H();
    buildFrame(view, colors::light);

    // Right after the frame's click, with no tap: the user may be in the middle of an attack.
    audiotabletka = r.audio().loadStream(kNarration);
    audiotabletka01 = r.audio().play(audiotabletka, 3, 0);

    // The bar covers the area's top 20 units. The area ends at the screen's bottom edge, so
    // the end of the text and of the scroll bar are never left below the screen.
    plat::ScrollViewOptions o;
    o.left = 0;
    o.top = barBottom() - 20;
    o.width = w;
    o.height = h - o.top;
    o.scrollWidth = w;
    // The laid-out text bounds the scrolling, not a fixed height: scrolling ends 200 units
    // below the last paragraph on every screen width instead of running on into empty space.
    o.scrollHeight = 0;
    o.bottomPadding = 200;
    o.horizontalScrollDisabled = true;
    // No background of its own: the frame's, of the same colour, shows through, and the text's
    // first frame does not fill most of the screen a second time.
    o.scrollBarAlwaysShown = true;
    o.isBounceEnabled = false;
    plat::ScrollView* scroll = plat::newScrollView(view, o);

    Object* marker = plat::newRect(nullptr, 0, 40, w / 10, w / 10);
    marker->anchorX = 0;
    marker->anchorY = 0;
    marker->fill = colors::base;
    marker->name = "marker";
    scroll->insert(plat::own(marker));

    LineSplitStyle style;
    style.left = 0.1f * w;
    style.wrapWidth = textWrap();
    style.size = textSize();
    lineSplitLayout(scroll, std::string(content::text("audiotablet")), 1.03f, style);

    standardBar(view, kTitle, colors::section4, [](const plat::TouchEvent& e) {
        plat::rt().system().setIdleTimer(true);
        return backTo(kParent, 350)(e);
    });
}

void hide(plat::Scene&) {
    if (audiotabletka01) plat::rt().audio().stop(audiotabletka01);
}

// At each visit, before the screen is built.
void visit() {
    plat::setTheme(myapp.theme);
    audiotabletka.reset();
    audiotabletka01 = 0;
}

// The stream is closed when the discarded page goes.
void destroy(plat::Scene&) { audiotabletka.reset(); }

ScreenNeeds needs() {
    ScreenNeeds n = standardBarNeeds(kTitle);
    n.streams = {kNarration};
    const std::string text(content::text("audiotablet"));
    n.texts.push_back({fonts::light, textSize(), lettersOf({text})});
    n.blocks = {{text, fonts::light, textSize(), textWrap()}};
    return n;
}

ScreenRegistrar reg({.id = "page4-1",
                     .parent = kParent,
                     .visit = visit,
                     .create = create,
                     .hide = hide,
                     .destroy = destroy,
                     .needs = needs});

}  // namespace
}  // namespace app
