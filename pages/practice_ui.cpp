/*
 * Builds the widgets of the practice screens inside a scrolled page and prepares the texts they
 * will draw. The drawing functions take the y where a piece begins and return the y under it, so a
 * caller stacks a page by passing each result on, with its own gaps added. To redraw, a caller
 * runs clear, draws again and gives the position clear returned to restore. The footer stands
 * outside the page, and its top edge serves as the page's bottom. Nothing is remembered here
 * between calls: what is chosen or typed lives with the caller and is reached through callbacks
 * and pointers.
 */
#include "practice_ui.h"

#include <algorithm>
#include <cmath>

#include "../app/csv.h"
#include "../app/practice.h"
#include "../platform/backend.h"
#include "../platform/input.h"
#include "../platform/text_layout.h"

namespace app::practice_ui {

namespace {
// Ink of a dim card, for its title and its line alike.
const Color kHint{0.55f, 0.6f, 0.63f, 1};
// The chart's labelled levels: its ends and the level at which a step counts as calm.
const int kChartLevels[] = {0, 3, 10};

float cardPad() { return 0.045f * Ws(); }

// Alpha is left alone, so a translucent fill stays as translucent while pressed.
Color darker(const Color& c) { return {c.r * 0.85f, c.g * 0.85f, c.b * 0.85f, c.a}; }

}  // namespace

// The column is centred in the safe width: 0.06 + 0.88 + 0.06 = 1. With W() 1200 and Ws() 1000 it
// starts at 100 + 60 = 160 and ends at 1040, 60 short of the safe area's right edge.
float left() { return (W() - Ws()) / 2 + 0.06f * Ws(); }
float column() { return 0.88f * Ws(); }

plat::ScrollView* page(Group* view, const std::string& name, float bottom) {
    // Zero or a negative `bottom` means the foot of the safe area. A page with a footer has to
    // pass the footer's top, or its last lines would scroll behind the band.
    plat::ScrollViewOptions so = scrollUnderBar(bottom > 0 ? bottom : T() + Hs());
    so.topPadding = 0.03f * Hs();
    so.bottomPadding = 0.06f * Hs();
    plat::ScrollView* s = plat::newScrollView(view, so);
    s->name = name;
    return s;
}

void listScreen(Group* view, plat::ScrollView** page, const std::string& name, const std::string& title,
                const std::string& parent, const practice::Log& log, const std::function<void()>& rebuild) {
    buildFrame(view);
    // `*page` is set before `rebuild` runs, because a rebuild that draws through the caller's
    // pointer needs it by then. The function is called by its qualified name since the parameter
    // `page` hides it.
    plat::ScrollView* s = *page = practice_ui::page(view, name);
    if (log.state == practice::Log::State::Unreadable)
        unreadableNote(s, log.error);
    else
        rebuild();
    // Runs after the filling, so it overrides any position a `rebuild` put back.
    s->scrollTo(0, s->minScrollY());
    standardBar(view, title, colors::section3, backTo(parent, 250));
}

ScreenNeeds listNeeds(const std::string& title, const std::string& intro, const std::vector<TextStyle>& styles) {
    ScreenNeeds n = standardBarNeeds(title);
    n.texts.insert(n.texts.end(), styles.begin(), styles.end());
    // This assigns the blocks and does not append, so whatever blocks the bar's needs held are
    // replaced. A screen that also has cards must call cardBlocks after listNeeds, not before.
    n.blocks = {{intro, fonts::light, sizeNormal4, column()}};
    return n;
}

float clear(plat::ScrollView* s) {
    // Read before the content goes, since an emptied page may no longer have the same position.
    const float keep = s->scrollY();
    Group* c = s->content();
    while (!c->children.empty()) plat::removeObject(c->children.back().get());
    return keep;
}

void restore(plat::ScrollView* s, float y) {
    // std::clamp needs its upper limit not below its lower one, and the inner max ensures that
    // when a page is too short to scroll. With limits -20 and -50, a wanted 30 becomes -20, the
    // top.
    s->scrollTo(0, std::clamp(y, s->minScrollY(), std::max(s->minScrollY(), s->maxScrollY())));
}

float paragraph(plat::ScrollView* s, const std::string& text, float y, float size, const char* font,
                const Color& color, const std::string& name) {
    // Created without a parent and handed over to the page by insert below. The text wraps at the
    // column's width, so its height, and with it the returned y, depends on how many lines it
    // takes.
    Object* t = plat::newText(nullptr, text, left(), y, font, size > 0 ? size : sizeNormal4, column(),
                              plat::Align::Left);
    // Anchored at its top left corner, unlike the buttons here, which are placed by their centre.
    // The returned y + height is the bottom edge only because of this.
    t->anchorX = 0;
    t->anchorY = 0;
    t->fill = color;
    t->name = name.empty() ? "text" : name;
    s->insert(plat::own(t));
    return y + t->height;
}

float heading(plat::ScrollView* s, const std::string& text, float y) {
    return paragraph(s, text, y, sizeNormal1, fonts::black, {1, 1, 1, 1}, "heading");
}

float card(plat::ScrollView* s, const std::string& title, const std::string& line, float y,
           const plat::ButtonAction& act, Look look) {
    const bool dim = look == Look::Dim;
    const float w = column(), pad = cardPad();
    const Color ink = dim ? kHint : colors::base;
    Object* t = plat::newText(nullptr, title, left() + pad, y + pad, fonts::black, sizeNormal4, w - 2 * pad,
                              plat::Align::Left);
    t->anchorX = 0;
    t->anchorY = 0;
    t->fill = ink;
    t->name = "cardTitle";
    Object* l = nullptr;
    float bottom = t->y + t->height;
    if (!line.empty()) {
        l = plat::newText(nullptr, line, left() + pad, bottom + 0.01f * Ws(), fonts::light, sizeNormal4,
                          w - 2 * pad, plat::Align::Left);
        l->anchorX = 0;
        l->anchorY = 0;
        l->fill = ink;
        l->name = "cardLine";
        bottom = l->y + l->height;
    }
    const float h = bottom + pad - y;
    plat::ShapeButtonOptions o;
    o.shape = plat::Shape::RoundedRect;
    o.width = w;
    o.height = h;
    o.cornerRadius = 0.03f * Ws();
    o.fillDefault = dim ? Color{colors::light.r, colors::light.g, colors::light.b, 0.6f} : colors::light;
    o.fillOver = colors::pressed;
    if (look == Look::Marked) {
        o.strokeDefault = o.strokeOver = colors::green;
        o.strokeWidth = std::max(4.0f, 0.008f * Ws());
    }
    // `act` is captured by value, as the handler outlives this call. A card without an action
    // still clicks and takes the touch.
    o.onRelease = [act](const plat::TouchEvent& e) {
        playClick();
        return act ? act(e) : true;
    };
    Group* b = plat::newShapeButton(s->content(), o);
    b->x = left() + w / 2;
    b->y = y + h / 2;
    b->name = "card:" + title;
    // The texts go in after the button so that they are drawn over it. The order also matters to
    // accessTree, which looks for a caption's button among the items that come before the text.
    s->insert(plat::own(t));
    if (l) s->insert(plat::own(l));
    return y + h;
}

float chips(plat::ScrollView* s, const std::vector<std::string>& items, float y,
            const std::function<bool(const std::string&)>& on, const std::function<void(const std::string&)>& tap) {
    const float size = drawn(sizeNormal4), h = 1.9f * size, pad = 1.6f * size, gap = 0.02f * Ws();
    const float x0 = left(), right = left() + column();
    float x = x0, rowH = h;
    for (const std::string& c : items) {
        const float natural = plat::rt().fonts().measure(fonts::light, size, c) + pad;
        // A label may eat into its padding before it has to wrap. With a column of 880 and a
        // padding of 60, a text 850 wide gets an 880 pill on one line; one 900 wide wraps at 0.92
        // * 880, about 810.
        const float cw = std::min(column(), natural);
        // A label longer than the column wraps inside a taller pill.
        float ch = h;
        // `on` is asked once, while the chip is built, so a changed choice shows when the chips
        // are built again.
        plat::ShapeButtonOptions o = chipOptions(c, cw, h, on(c), sizeNormal4);
        if (natural - pad > cw) {
            o.labelWrap = 0.92f * cw;
            o.labelAlign = plat::Align::Center;
            const plat::TextLayout L = plat::layoutText(c, fonts::light, sizeNormal4, o.labelWrap);
            // Keeps the blank space of a one-line chip, h less one line height, around the whole
            // wrapped text.
            ch = std::max(h, L.height + h - L.lineHeight);
            o.height = ch;
            // Half the one-line height, so a tall pill keeps the same corners as its neighbours.
            o.cornerRadius = h / 2;
        }
        // The second condition keeps a chip as wide as the column from leaving an empty row when
        // it comes first. With a column of 880 and a gap of 20, chips of 400, 400 and 200 break
        // before the third: 840 + 200 is over 880.
        if (x + cw > right && x > x0) {
            x = x0;
            y += rowH + gap;
            rowH = h;
        }
        // The next row starts under the tallest chip of this one. With no items at all the result
        // is still one chip height under `y`.
        rowH = std::max(rowH, ch);
        o.onRelease = [tap, c](const plat::TouchEvent&) {
            tap(c);
            return true;
        };
        Group* b = plat::newShapeButton(s->content(), o);
        b->x = x + cw / 2;
        b->y = y + ch / 2;
        b->name = "choice:" + c;
        x += cw + gap;
    }
    return y + rowH;
}

float scale(plat::ScrollView* s, const std::string& prefix, float y, int chosen,
            const std::function<void(int)>& tap, int step, int max) {
    // Six circles and five gaps fill the column exactly. With Ws() 1000: (880 - 720) / 5 = 32.
    const float w = column(), d = 0.12f * Ws(), gap = (w - 6 * d) / 5;
    // `step` must not be 0, and the two rows have room for eleven values. A step of 10 up to 100
    // gives 100 / 10 + 1 = 11 circles, and the seventh, 60, opens the second row.
    const int count = max / step + 1;
    for (int k = 0; k < count; ++k) {
        const int v = k * step;
        const int row = k < 6 ? 0 : 1, col = k < 6 ? k : k - 6;
        // The second row of five sits centred under the first row of six.
        const float cx = left() + d / 2 + (row ? (d + gap) / 2 : 0) + float(col) * (d + gap);
        const float cy = y + d / 2 + float(row) * (d + gap / 2);
        // A `chosen` that is not among the values, such as -1, marks none of them.
        plat::ShapeButtonOptions o = chipOptions(std::to_string(v), d, d, v == chosen,
                                                 step > 1 ? 0.8f * sizeNormal4 : sizeNormal4);
        o.onRelease = [tap, v](const plat::TouchEvent&) {
            tap(v);
            return true;
        };
        Group* b = plat::newShapeButton(s->content(), o);
        b->x = cx;
        b->y = cy;
        b->name = prefix + ":" + std::to_string(v);
    }
    // The rows stand closer than the columns, half a gap apart: with circles of 120 and a gap of
    // 32, two rows take 256.
    return y + (count > 6 ? 2 * d + gap / 2 : d);
}

float action(plat::ScrollView* s, const std::string& label, float y, const plat::ButtonAction& act,
             const Color& fill, const Color& ink) {
    plat::ShapeButtonOptions o;
    o.shape = plat::Shape::RoundedRect;
    o.width = column();
    o.height = 1.9f * sizeNormal1;
    o.cornerRadius = o.height / 4;
    o.fillDefault = fill;
    o.fillOver = darker(fill);
    o.label = label;
    o.fontSize = sizeNormal1;
    o.labelDefault = ink;
    o.labelOver = {ink.r, ink.g, ink.b, 0.5f};
    o.labelWrap = 0.95f * column();
    o.onRelease = [act](const plat::TouchEvent& e) {
        playClick();
        return act ? act(e) : true;
    };
    Group* b = plat::newShapeButton(s->content(), o);
    b->x = left() + column() / 2;
    b->y = y + o.height / 2;
    b->name = "button:" + label;
    return y + o.height;
}

float footer(Group* view, const std::vector<FootButton>& buttons) {
    const float gap = 0.04f * Ws(), n = float(buttons.size());
    const float bw = footButtonWidth(buttons.size()), bh = footButtonHeight();
    // footTop leaves 0.05 of Hs() besides the button, and this splits it evenly. With Hs() 800 and
    // buttons 80 high the band starts 120 above the safe area's foot, with 20 over the button and
    // 20 under it.
    const float top = footTop(), cy = top + 0.025f * Hs() + bh / 2;
    // Reaches the screen's real edges, beyond the safe area, so the page does not show beside or
    // below the buttons.
    Object* band = plat::newRect(view, W() / 2, (top + H()) / 2, W(), H() - top);
    band->fill = colors::base;
    band->name = "footer";
    // Takes touches that miss the buttons, so they do not act on what lies under the band.
    band->onTouch = [](const plat::TouchEvent&) { return true; };
    for (size_t k = 0; k < buttons.size(); ++k) {
        const Color fill = k == 0 ? colors::green : colors::section3dark;
        const Color ink = k == 0 ? colors::darkLabel : Color{1, 1, 1, 1};
        plat::ShapeButtonOptions o;
        o.shape = plat::Shape::RoundedRect;
        o.width = bw;
        o.height = bh;
        o.cornerRadius = bh / 4;
        o.fillDefault = fill;
        o.fillOver = darker(fill);
        o.label = buttons[k].label;
        o.fontSize = n > 1 ? sizeNormal4 : sizeNormal1;
        o.labelDefault = ink;
        o.labelOver = {ink.r, ink.g, ink.b, 0.5f};
        o.labelWrap = footLabelWrap(buttons.size());
        auto act = buttons[k].act;
        o.onRelease = [act](const plat::TouchEvent& e) {
            playClick();
            return act ? act(e) : true;
        };
        Group* b = plat::newShapeButton(view, o);
        b->x = (W() - Ws()) / 2 + gap + bw / 2 + float(k) * (bw + gap);
        b->y = cy;
        b->name = "button:" + buttons[k].label;
    }
    return top;
}

float footButtonWidth(size_t count) {
    const float gap = 0.04f * Ws(), n = float(count);
    // `count` must be at least 1. There is a gap at both ends as well as between buttons: with
    // Ws() 1000, two buttons get (1000 - 3 * 40) / 2 = 440 each.
    return (Ws() - gap * (n + 1)) / n;
}

float footLabelWrap(size_t count) { return 0.92f * footButtonWidth(count); }

float footTop() { return T() + Hs() - 0.05f * Hs() - footButtonHeight(); }

float footButtonHeight() {
    // A label that takes one line at the usual text size may take two at a larger one.
    if (plat::textScale() <= 1) return 1.9f * sizeNormal1;
    // Measures two real lines, with a capital and a small letter in each. footTop and footer both
    // take the height from here, so the band and the page's end move together.
    const plat::TextLayout two = plat::layoutText("Ая\nАя", fonts::light, sizeNormal4, 0);
    return std::max(1.9f * sizeNormal1, two.height + 0.6f * drawn(sizeNormal4));
}

float chart(plat::ScrollView* s, const std::vector<int>& values, float x, float y, float width, float height,
            const std::string& name) {
    Group* g = plat::newGroup(s->content());
    g->name = name;
    Object* bg = plat::newRoundedRect(g, x + width / 2, y + height / 2, width, height, 0.02f * Ws());
    bg->fill = {1, 1, 1, 0.1f};
    bg->name = "chartBackground";
    const float pad = 0.05f * height, labelW = 0.9f * sizeNormal4;
    // Screen y grows downwards, so y0 is the bottom of the scale and y1 its top. For y 100 and
    // height 200 they are 290 and 110, which puts level 3 at 290 - 180 * 0.3 = 236; a value above
    // 10 is drawn at 110.
    const float x0 = x + labelW + pad, x1 = x + width - pad, y0 = y + height - pad, y1 = y + pad;
    auto py = [&](int v) { return y0 - (y0 - y1) * float(std::clamp(v, 0, 10)) / 10; };
    for (int v : kChartLevels) {
        Object* line = plat::newRect(g, (x0 + x1) / 2, py(v), x1 - x0, v == 3 ? 2 : 1);
        line->fill = v == 3 ? Color{colors::green.r, colors::green.g, colors::green.b, 0.7f}
                            : Color{1, 1, 1, 0.35f};
        line->name = "chartLevel:" + std::to_string(v);
        Object* t = plat::newText(g, std::to_string(v), x + labelW / 2 + pad / 2, py(v), fonts::light,
                                  chartLabelSize());
        t->fill = {1, 1, 1, 0.8f};
        t->name = "chartLabel";
    }
    // An empty chart keeps its background and levels and takes the same height, so what follows on
    // the page does not shift.
    if (values.empty()) return y + height;
    const size_t n = values.size();
    // The points keep 0.03 of the width clear at either end. A single value has no step to divide
    // by and stands in the middle, with no segment.
    const float stepX = n > 1 ? (x1 - x0 - 0.06f * width) / float(n - 1) : 0;
    auto px = [&](size_t k) { return n > 1 ? x0 + 0.03f * width + stepX * float(k) : (x0 + x1) / 2; };
    for (size_t k = 1; k < n; ++k) {
        const float ax = px(k - 1), ay = py(values[k - 1]), bx = px(k), by = py(values[k]);
        const float len = std::hypot(bx - ax, by - ay);
        // A segment is a thin bar laid at the midpoint and turned about it. From one point to
        // another 30 to the right and 40 lower it is 50 long and turned by about 53 degrees.
        Object* seg = plat::newRect(g, (ax + bx) / 2, (ay + by) / 2, len, std::max(3.0f, 0.006f * Ws()));
        seg->rotation = float(std::atan2(by - ay, bx - ax) * 180 / M_PI);
        seg->fill = colors::light;
        seg->name = "chartSegment";
    }
    // A separate pass after the segments, so that the points cover their joints.
    for (size_t k = 0; k < n; ++k) {
        Object* p = plat::newCircle(g, px(k), py(values[k]), std::max(5.0f, 0.012f * Ws()));
        // The colour and the name use the value as given; only the height is held to 0..10.
        p->fill = values[k] <= 3 ? colors::green : colors::pinkRed;
        p->name = "chartPoint:" + std::to_string(values[k]);
    }
    return y + height;
}

void typeInto(std::string* target, size_t max, const std::function<void()>& changed,
              const std::function<void()>& ended) {
    // Only the pointer is kept, so `*target` has to outlive the typing; call stopTyping before it
    // goes away.
    plat::rt().input().startTextInput([target, max, changed, ended](const plat::TextEdit& e) {
        std::string& f = *target;
        // On the final edit `ended` runs first and `changed` still follows, so `changed` must cope
        // with whatever `ended` has done.
        if (e.done) {
            plat::rt().input().stopTextInput();
            if (ended) ended();
        } else if (e.erase) {
            if (!f.empty()) {
                // Steps back over continuation bytes to the lead byte. In "Ая", bytes D0 90 D1 8F,
                // it goes from 8F to D1 and erases both, leaving "А".
                size_t i = f.size() - 1;  // a whole UTF-8 sequence
                while (i > 0 && (static_cast<unsigned char>(f[i]) & 0xC0) == 0x80) --i;
                f.erase(i);
            }
        } else {
            // The limit counts bytes, so it can split a letter: "Ая" with `max` 3 first leaves D0
            // 90 D1, and the loop below drops D1. That loop checks the whole string, so `*target`
            // should be valid UTF-8 from the start.
            for (char c : e.insert)
                if (f.size() < max) f += c == '\n' || c == '\r' ? ' ' : c;
            // Never a cut UTF-8 sequence at the limit.
            while (!f.empty() && !csv::validUtf8(f)) f.pop_back();
        }
        if (changed) changed();
    });
}

void stopTyping() { plat::rt().input().stopTextInput(); }

float damagedNote(plat::ScrollView* s, size_t damaged, float y) {
    if (damaged == 0) return y;
    // The gap under the note is part of the result, so a caller adds none of its own and a page
    // without damage has no stray space.
    return paragraph(s,
                     std::to_string(damaged) +
                         " строк(и) файла практики не удалось прочитать; они сохранены в файле как есть.",
                     y, sizeNormal4, fonts::light, {1, 1, 1, 0.75f}, "damaged") +
           0.02f * Hs();
}

// The system's message (`error`) is in the log already; the user reads only what it means.
void unreadableNote(plat::ScrollView* s, const std::string& error) {
    paragraph(s, "Файл практики сейчас не читается, и приложение его не трогает, чтобы ничего не потерять.", 0,
              sizeNormal4, fonts::light, {1, 1, 1, 1}, "unreadable");
}

bool go(const std::string& id) { return openScene(id, "crossFade", 350); }

float chartLabelSize() { return 0.7f * sizeNormal4; }

std::string chartLetters() {
    std::vector<std::string> labels;
    // Taken from the same list the chart draws, so a level added there is prepared here too.
    for (int v : kChartLevels) labels.push_back(std::to_string(v));
    return lettersOf(labels);
}

// The ten digits are enough for any label of scale, 10 and 100 included.
std::string scaleLetters() { return lettersOf({"0123456789"}); }

void cardBlocks(ScreenNeeds& n, const std::vector<std::string>& titles, const std::vector<std::string>& lines) {
    // Must equal the wrap in card, as must the faces and the size below, or the layouts prepared
    // here would not be the ones drawn.
    const float wrap = column() - 2 * cardPad();
    for (auto& t : titles) n.blocks.push_back({t, fonts::black, sizeNormal4, wrap});
    for (auto& l : lines) n.blocks.push_back({l, fonts::light, sizeNormal4, wrap});
}

std::vector<TextStyle> texts() {
    // A face or size newly used by the pieces above belongs in this list as well.
    return {{fonts::light, sizeNormal4},
            {fonts::black, sizeNormal4},
            {fonts::black, sizeNormal1},
            {fonts::light, sizeNormal1},
            {fonts::light, chartLabelSize(), chartLetters()}};
}

}  // namespace app::practice_ui
