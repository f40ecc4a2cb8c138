
/*
 * Builds the pieces that screens share: the touch-blocking background, the navigation bar, several
 * kinds of button and stacked blocks of text. Positions and sizes are worked out at each call from
 * the screen measures W(), H(), Hs() and T(), so a widget already built does not follow a later
 * change of them. Builders given a parent create their object under it, while newNavigationBar()
 * returns a bar with no parent, which standardBar() then hands to the view. The title size is
 * settled by fitTitle() both when a screen states its needs and when the bar is drawn, so the two
 * agree as long as they start from the same face and size.
 */
#include <algorithm>
#include <utility>

#include "../platform/channels.h"
#include "../platform/services.h"
#include "../platform/text_layout.h"
#include "app.h"

namespace app {

void playClick() {
    auto& r = plat::rt();
    // Without a loaded touch02 the click is skipped silently, so callers need no check of their
    // own.
    if (touch02) r.audio().play(touch02, 4, 0);
}

// Plays the click itself, so a screen that starts with this call should not add another.
Object* buildFrame(Group* view, const Color& background) {
    playClick();
    Object* bg = plat::newRect(view, W() / 2, H() / 2, W(), H());
    bg->fill = background;
    bg->name = "background";
    // Nothing passes through a screen to whatever lies beneath it.
    bg->onTouch = [](const plat::TouchEvent&) { return true; };
    return bg;
}

float barHeight() { return 0.055f * Hs() + 20; }
float barBottom() { return T() + barHeight(); }

plat::ScrollViewOptions scrollUnderBar(float bottom) {
    plat::ScrollViewOptions so;
    so.left = 0;
    so.top = barBottom();
    so.width = W();
    // `bottom` has to lie below the bar or the height turns negative; with the bar's bottom at 115
    // and `bottom` at 900 the view is 785 high.
    so.height = bottom - so.top;
    so.horizontalScrollDisabled = true;
    return so;
}

// The title stays centred but keeps clear of the buttons: a title too long for the room
// between them gets a smaller size, never a second line.
void fitTitle(Object* title, float rightWidth) {
    // The 35 and 0.0885 Hs repeat the button margin and width used in newNavigationBar(), and have
    // to change together with them.
    const float w = W(), bw = 0.0885f * Hs();
    // A centred title loses the same room on both sides, so the wider button decides. With w =
    // 600, Hs = 1000 and no right button, side is 123.5 and room is 600 - 2 * (123.5 + 12) = 329.
    const float side = std::max(35 + bw, 35 + rightWidth);
    const float room = w - 2 * (side + 0.02f * w);
    // Width grows roughly in step with the font size: a title 400 wide at size 30 with room for
    // 329 goes to about 24.7. When the buttons leave no room at all the size stays as it is, since
    // scaling would make it zero or negative.
    if (title->width > room && room > 0) title->setFont(title->font(), title->fontSize() * room / title->width);
    // Rounding in the glyph widths can leave a line a hair wide at the new size.
    for (int i = 0; i < 4 && title->width > room && room > 0; ++i)
        title->setFont(title->font(), title->fontSize() * 0.98f);
}

float standardTitleSize(const std::string& title) {
    // Fitted each time, as the bar will fit it: the size depends on the screen and the text
    // size, and the font backend keeps the few widths it measures, which the bar then finds.
    const TextStyle usual = barTitleStyle();
    // Made without a parent purely to be measured, so the unique_ptr has to free it.
    std::unique_ptr<Object> t(plat::newText(nullptr, title, 0, 0, usual.font, usual.size));
    fitTitle(t.get(), 0);
    return t->fontSize();
}

// The caller has to insert the returned group somewhere, as standardBar() does.
Group* newNavigationBar(const NavBarOptions& o) {
    auto& r = plat::rt();
    Group* bar = plat::newGroup(nullptr);
    bar->name = "navigationBar";
    const float h = barHeight(), t = T(), w = W();
    // The rectangle starts at the very top of the screen and covers the inset as well, hence the
    // height t + h, while the title and buttons are centred in the h below the inset.
    Object* rect = plat::newRect(bar, w / 2, (t + h) / 2, w, t + h);
    rect->fill = o.backgroundColor;
    // The bar is opaque whatever alpha the caller's colour carries.
    rect->fill.a = 1;
    rect->name = "navigationBarRect";
    // The bar takes touches that land on it, so nothing under the bar reacts.
    rect->onTouch = [](const plat::TouchEvent&) { return true; };
    // The default has to equal the size in barTitleStyle(): standardBar() sets no fontSize, and
    // standardTitleSize() predicts its result from that style.
    float size = o.fontSize ? *o.fontSize : 0.03f * Hs();
    Object* title = plat::newText(bar, o.title, w / 2, t + h / 2, o.font.empty() ? fonts::black : o.font, size);
    title->fill = o.titleColor;
    title->name = "navigationBarTitle";
    const float bw = 0.0885f * Hs(), bh = 0.048f * Hs();
    // A title in a bar without buttons is not fitted and may run the full width.
    if (o.leftButton || o.rightButton)
        fitTitle(title, o.rightButton && o.rightButton->width > 0 ? o.rightButton->width : 0);
    auto makeButton = [&](const BarButton& b, float width, float height, bool left) {
        plat::ImageButtonOptions io;
        io.defaultFile = b.defaultFile;
        io.overFile = b.overFile;
        io.width = width;
        io.height = height;
        // Copied so that the handler does not depend on `b`, which may be gone by the time of a
        // press. With no action the press still counts as handled.
        auto action = b.onEvent;
        // Bar buttons act at touch-down, once per press.
        io.onPress = [action](const plat::TouchEvent& e) { return action ? action(e) : true; };
        Group* g = plat::newImageButton(bar, io);
        // Buttons are placed by their centres, 35 in from the edge: at w = 600 and width 88.5 the
        // left one sits at 79.25 and the right one at 520.75.
        g->x = left ? 35 + width / 2 : w - 35 - width / 2;
        g->y = t + h / 2;
        g->name = left ? "navigationBarLeft" : "navigationBarRight";
        // A right button given no label ends up with an empty one; there is no fallback for it.
        g->label = !b.label.empty() ? b.label : left ? "Назад" : "";
        return g;
    };
    if (o.leftButton) makeButton(*o.leftButton, bw, bh, true);
    if (o.rightButton) {
        float rw = o.rightButton->width > 0 ? o.rightButton->width : bw;
        float rh = o.rightButton->height > 0 ? o.rightButton->height : bh;
        makeButton(*o.rightButton, rw, rh, false);
    }
    (void)r;
    return bar;
}

TextStyle barTitleStyle() { return {fonts::light, 0.03f * Hs()}; }

ScreenNeeds standardBarNeeds(const std::string& title) {
    ScreenNeeds n;
    n.pictures = {kBackButton};
    // Only the title's letters, which keeps the atlases for the rest; a title fitted smaller
    // is a size of its own.
    n.texts = {barTitleStyle()};
    n.texts[0].letters = lettersOf({title});
    // The usual size stays in the list even when a smaller one is added, because fitting begins by
    // laying the title out at the usual size.
    const float fitted = standardTitleSize(title);
    if (fitted < n.texts[0].size) n.texts.push_back({fonts::light, fitted, lettersOf({title})});
    return n;
}

Group* standardBar(Group* view, const std::string& title, const Color& color,
                   std::function<bool(const plat::TouchEvent&)> back) {
    NavBarOptions o;
    o.title = title;
    o.titleColor = {1, 1, 1, 1};
    o.font = fonts::light;
    o.backgroundColor = color;
    o.leftButton = BarButton{kBackButton, kBackButton, std::move(back)};
    Group* bar = newNavigationBar(o);
    // plat::own passes the bar to the view, so the pointer returned is for adjusting it, not for
    // deleting.
    view->insert(plat::own(bar));
    return bar;
}

std::function<bool(const plat::TouchEvent&)> backTo(const std::string& parent, double ms) {
    // `parent` is captured by value because the handler runs long after this call has returned.
    return [parent, ms](const plat::TouchEvent&) {
        openScene(parent, "crossFade", ms);
        return true;
    };
}

float pairedLabelSize() { return sizeNormal1; }

PairedButtons pairedButtons(Group* parent, const std::string& leftLabel, const std::string& rightLabel,
                            PairAction left, PairAction right, float pressedLabelAlpha, bool darkenFill) {
    auto make = [&](const std::string& label, const Color& fill, PairAction a, float cx) {
        plat::ShapeButtonOptions o;
        o.width = 0.45f * W();
        o.height = H() / 10;
        o.fillDefault = fill;
        o.fillOver = darkenFill ? Color{fill.r * 0.85f, fill.g * 0.85f, fill.b * 0.85f, 1} : fill;
        o.label = label;
        o.font = fonts::light;
        o.fontSize = pairedLabelSize();
        o.labelDefault = {1, 1, 1, 1};
        o.labelOver = {1, 1, 1, pressedLabelAlpha};
        o.onPress = std::move(a.onPress);
        o.onRelease = std::move(a.onRelease);
        Group* g = plat::newShapeButton(parent, o);
        g->x = cx;
        g->y = 0.8f * H();
        g->name = "button:" + label;
        return g;
    };
    // Side by side, with an equal gap at both edges and between them.
    float gap = (W() - 0.9f * W()) / 3;
    PairedButtons p;
    // At W = 600 the gap is 20 and each button 270 wide: the left one is centred at 155 and spans
    // 20 to 290, the right one at 445 and spans 310 to 580.
    p.left = make(leftLabel, colors::green, std::move(left), gap + 0.225f * W());
    p.right = make(rightLabel, colors::pinkRed, std::move(right), W() - gap - 0.225f * W());
    return p;
}

Group* roundedButton(Group* parent, const std::string& label, const Color& fill, float top, float width,
                     plat::ButtonAction onRelease) {
    plat::ShapeButtonOptions o;
    o.shape = plat::Shape::RoundedRect;
    o.width = width;
    // Height and corners follow the label size: at sizeNormal1 = 20 the button is 38 high with a
    // radius of 9.5, and its centre lies 19 below `top`.
    o.height = 1.9f * sizeNormal1;
    o.cornerRadius = o.height / 4;
    o.fillDefault = fill;
    o.fillOver = {fill.r, fill.g, fill.b, 0.5f};
    o.label = label;
    o.font = fonts::light;
    o.fontSize = pairedLabelSize();
    o.labelDefault = {1, 1, 1, 1};
    o.labelOver = {1, 1, 1, 0.5f};
    o.onRelease = std::move(onRelease);
    Group* b = plat::newShapeButton(parent, o);
    b->x = W() / 2;
    b->y = top + o.height / 2;
    b->name = "button:" + label;
    return b;
}

Group* linkButton(Group* parent, const std::string& label, const std::string& url, float cy, const LinkStyle& st) {
    plat::ShapeButtonOptions o;
    o.width = W();
    o.height = st.height;
    o.fillDefault = st.fill;
    o.fillOver = st.fillOver;
    o.label = label;
    o.font = st.font;
    o.fontSize = st.fontSize;
    o.labelDefault = {1, 1, 1, 1};
    o.labelOver = {1, 1, 1, 0.5f};
    o.onRelease = [url](const plat::TouchEvent&) {
        playClick();
        plat::rt().system().openURL(url);
        return true;
    };
    Group* b = plat::newShapeButton(parent, o);
    b->role = plat::Role::Link;
    b->x = W() / 2;
    b->y = cy;
    return b;
}

// A pill (or, square, a round) answer: outlined at rest, green when chosen.
namespace {
// The first and last lines of a text that hold letters (-1, -1 for none).
std::pair<int, int> letterLines(Object* t) {
    const plat::TextLayout& L = t->layout();
    // Blank lines have no width and are passed over: widths 0, 120, 80, 0 give {1, 2}.
    int first = -1, last = -1;
    for (size_t i = 0; i < L.lines.size(); ++i)
        if (L.lines[i].width > 0) {
            if (first < 0) first = int(i);
            last = int(i);
        }
    return {first, last};
}
}  // namespace

float drawn(float size) { return size * plat::textScale(); }

float keepTextBelow(Object* upper, Object* lower, float gap) {
    const auto [uFirst, uLast] = letterLines(upper);
    const auto [lFirst, lLast] = letterLines(lower);
    // If either text has no letters there is nothing to keep apart, and `lower` stays put.
    if (uLast < 0 || lFirst < 0) return 0;
    const float upperBottom = upper->y - upper->anchorY * upper->height +
                              float(uLast + 1) * upper->layout().lineHeight;
    const float lowerTop = lower->y - lower->anchorY * lower->height + float(lFirst) * lower->layout().lineHeight;
    // Clamped at zero, so `lower` is never pulled up. If its letters start at 100 against that
    // 110, a gap of 5 moves it down by 15.
    const float move = std::max(0.f, upperBottom + gap - lowerTop);
    lower->y += move;
    return move;
}

// Returns options alone: the caller creates the button, places it and adds the handlers.
plat::ShapeButtonOptions chipOptions(const std::string& label, float width, float height, bool chosen, float size) {
    plat::ShapeButtonOptions o;
    o.shape = plat::Shape::RoundedRect;
    o.width = width;
    o.height = height;
    // Half the height makes the ends semicircles, and a full circle when width equals height.
    o.cornerRadius = height / 2;
    o.fillDefault = chosen ? colors::green : Color{1, 1, 1, 0.08f};
    o.fillOver = chosen ? Color{colors::green.r * 0.85f, colors::green.g * 0.85f, colors::green.b * 0.85f, 1}
                        : Color{1, 1, 1, 0.3f};
    o.strokeDefault = o.strokeOver = chosen ? colors::green : Color{1, 1, 1, 0.6f};
    o.strokeWidth = 2;
    o.label = label;
    o.fontSize = size;
    o.labelDefault = chosen ? colors::darkLabel : Color{1, 1, 1, 1};
    o.labelOver = {o.labelDefault.r, o.labelDefault.g, o.labelDefault.b, 0.5f};
    return o;
}

Group* greenButton(Group* parent, const std::string& label, float cx, float cy, const PairAction& a) {
    plat::ShapeButtonOptions o;
    o.width = 0.45f * W();
    o.height = H() / 10;
    o.fillDefault = colors::green;
    o.fillOver = {colors::green.r * 0.85f, colors::green.g * 0.85f, colors::green.b * 0.85f, 1};
    o.label = label;
    o.font = fonts::light;
    o.fontSize = pairedLabelSize();
    o.labelDefault = colors::darkLabel;
    o.labelOver = {colors::darkLabel.r, colors::darkLabel.g, colors::darkLabel.b, 0.5f};
    o.onPress = a.onPress;
    o.onRelease = a.onRelease;
    Group* g = plat::newShapeButton(parent, o);
    g->x = cx;
    g->y = cy;
    g->name = "button:" + label;
    return g;
}

float lineSplitLayout(plat::ScrollView* scroll, const std::string& text, float factor, const LineSplitStyle& st,
                      std::vector<Object*>* blocks) {
    // An empty text adds no block and returns this starting value.
    float y = -10;
    std::string rest = text;
    // "([^\n]*)\n(.*)" with the dot matching line breaks: the piece before the first break and
    // everything after it.
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string piece = nl == std::string::npos ? rest : rest.substr(0, nl);
        // A break at the very end leaves `rest` empty and stops the loop, so "A\n\nB\n" gives
        // three blocks: "A", an empty one and "B".
        rest = nl == std::string::npos ? std::string() : rest.substr(nl + 1);
        Object* t = plat::newText(nullptr, piece, st.left, y, st.font, st.size, st.wrapWidth, plat::Align::Left);
        // With both anchors at 0, y is the block's top edge, which the stacking below relies on.
        t->anchorX = 0;
        t->anchorY = 0;
        t->fill = st.color;
        scroll->insert(plat::own(t));
        // `blocks` receives plain pointers to objects already handed to the scroll view, so they
        // must not be deleted through it.
        if (blocks) blocks->push_back(t);
        // The factor scales the whole step, not just the space between: a block 40 high with
        // factor 1.5 moves y from -10 to 50.
        y += factor * t->height;
    }
    return y;
}

}  // namespace app
