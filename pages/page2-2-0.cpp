// The fight-or-flight reaction, introduction: a short text read aloud, and the way on to the
// body map.
#include <algorithm>

#include "../app/app.h"
#include "../content/content.h"
#include "../platform/channels.h"
#include "../platform/services.h"

namespace app {

// The intro narration's handle and the channel it plays on.
plat::SoundHandle beyilibegi;
int beyilibegi01 = 0;

namespace {

const char* const kTitle = "Реакция «бей или беги»";
const char* const kParent = "menu2-1";
const char* const kBodyMap = "page2-2";
const char* const kNarration = "beyilibegi.mp3";
const char* const kForwardButton = "images/fwdbutton_white.png";
const char* const kPoints = "Точки";
float bodySize() { return sizeNormal4; }
float bodyWrap() { return W() / 1.13f; }

// Forward to the body map. The screen stays awake there too, so the idle timer is left off.
bool forward() {
    openScene(kBodyMap, "crossFade", 250);
    return true;
}

bool back(const plat::TouchEvent&) {
    plat::rt().system().setIdleTimer(true);
    openScene(kParent, "crossFade", 250);
    return true;
}

// The size of the heading, fitted beside its square.
float introHeadingSize() {
    // Beside the whole square the one-line heading is a few units too wide for the screen: it
    // gets the size that fits, so it neither runs off the edge nor wraps under the body.
    const float w = W(), headingLeft = w / 9 + 0.02f * w, room = 0.98f * w - headingLeft;
    std::unique_ptr<Object> heading(
        plat::newText(nullptr, kTitle, headingLeft, 0, fonts::thin, sizeHeader4, 0.9f * w, plat::Align::Left));
    for (int i = 0; i < 6 && !heading->layout().lines.empty() && heading->layout().lines[0].width > room; ++i)
        heading->setFont(heading->font(),
                         heading->fontSize() * std::min(0.99f, room / heading->layout().lines[0].width));
    return heading->fontSize();
}

void create(plat::Scene& sc) {
    Group* view = sc.view;
    auto& r = plat::rt();
    const float w = W(), h = H();

    buildFrame(view);  // the click first
    beyilibegi = r.audio().loadStream(kNarration);
    beyilibegi01 = r.audio().play(beyilibegi, 3, 0);

    // To the screen's bottom edge, so "Точки" can be reached.
    plat::ScrollViewOptions so = scrollUnderBar();
    so.bottomPadding = 200;
    so.backgroundColor = colors::light;
    plat::ScrollView* scroller = plat::newScrollView(view, so);
    scroller->name = "introText";

    // The whole square at the content's top left, as on the articles; the heading beside it.
    const float top = 40;
    const float side = w / 9;
    Object* marker = plat::newRect(nullptr, 0, top, side, side);
    marker->anchorX = 0;
    marker->anchorY = 0;
    marker->fill = colors::base;
    marker->name = "marker";
    scroller->insert(plat::own(marker));

    const float headingLeft = side + 0.02f * w;
    Object* heading = plat::newText(nullptr, kTitle, headingLeft, top, fonts::thin, introHeadingSize(), 0.9f * w,
                                    plat::Align::Left);
    heading->anchorX = 0;
    heading->anchorY = 0;
    heading->fill = colors::base;
    heading->name = "heading";
    scroller->insert(plat::own(heading));

    // The body starts at the same height; its two leading line breaks carry its text below
    // the heading. Centred in the width like the articles' body.
    const float wrap = bodyWrap();
    Object* body = plat::newText(nullptr, std::string(content::text("page2-2-0")), (w - wrap) / 2, top,
                                 fonts::light, bodySize(), wrap, plat::Align::Left);
    body->anchorX = 0;
    body->anchorY = 0;
    body->fill = {0, 0, 0, 1};
    body->name = "body";
    keepTextBelow(heading, body);
    scroller->insert(plat::own(body));

    // Its top edge follows the screen's shape, which keeps it below the text on common phones.
    const float buttonTop = 0.75f * h + 2500 * (w / h - 0.5f);
    Group* points = greenButton(nullptr, kPoints, w / 2, 0,
                                {nullptr, [](const plat::TouchEvent&) { return forward(); }});
    // The button is H/10 high, centred on its y; below the body's end whatever its size.
    points->y = std::max(buttonTop, body->y + body->height + 0.03f * h) + h / 20;
    scroller->insert(plat::own(points));

    NavBarOptions bar;
    bar.title = kTitle;
    bar.titleColor = {1, 1, 1, 1};
    bar.font = fonts::light;
    bar.backgroundColor = colors::section2;
    bar.leftButton = BarButton{kBackButton, kBackButton, back};
    bar.rightButton = BarButton{
        kForwardButton, kForwardButton, [](const plat::TouchEvent&) { return forward(); }, 0, 0, "Далее"};
    view->insert(plat::own(newNavigationBar(bar)));
}

void hide(plat::Scene&) {
    // Forward or back, the intro's voice does not follow the user.
    if (beyilibegi01 > 0) plat::rt().audio().stop(beyilibegi01);
}

// At each visit, before the screen is built.
void visit() {
    // Opening: the screen must not dim or lock while the narration plays.
    plat::rt().system().setIdleTimer(false);
    plat::setTheme(myapp.theme);
    beyilibegi.reset();
    beyilibegi01 = 0;
}

// The stream is closed when the discarded page goes.
void destroy(plat::Scene&) { beyilibegi.reset(); }

ScreenNeeds needs() {
    ScreenNeeds n = standardBarNeeds(kTitle);
    n.pictures.push_back(kForwardButton);
    n.streams = {kNarration};
    const std::string body(content::text("page2-2-0"));
    n.texts.push_back({fonts::thin, introHeadingSize(), lettersOf({kTitle})});
    n.texts.push_back({fonts::light, bodySize(), lettersOf({body})});
    n.texts.push_back({fonts::light, pairedLabelSize(), lettersOf({kPoints})});
    n.blocks = {{body, fonts::light, bodySize(), bodyWrap()}};
    return n;
}

ScreenRegistrar reg({.id = "page2-2-0",
                     .parent = kParent,
                     .alsoLeadsTo = {kBodyMap},  // "forward"
                     .visit = visit,
                     .create = create,
                     .hide = hide,
                     .destroy = destroy,
                     .needs = needs});

}  // namespace
}  // namespace app
