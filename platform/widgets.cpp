/*
 * Builds press-and-release buttons and scrolling viewports out of groups, shapes, images and text.
 * A button's touch closure holds a shared ButtonParts record, which swaps the look and carries the
 * actions. A scroll view shifts one content group behind a clipped window: handleTouch drags it
 * and measures its speed, then on lift hands the motion to step, which has to be called repeatedly
 * while moving() is true. Dragging, stepping and scrollTo share the same limits, measured afresh
 * from the content. The theme and clock are shared by the whole program and are set from outside.
 */
#include "widgets.h"

#include <algorithm>
#include <cmath>

#include "text_layout.h"

namespace plat {

namespace {
// Read when a scroll view builds its bar, so a later setTheme leaves existing bars in their old
// colour.
Theme g_theme = Theme::Android;
// Borrowed, not owned: the clock must outlive its use here or be replaced with null first.
const Clock* g_clock = nullptr;
}
void setWidgetClock(const Clock* c) { g_clock = c; }
void setTheme(Theme t) { g_theme = t; }
Theme theme() { return g_theme; }

// ---- buttons -----------------------------------------------------------------------------------
namespace {

// What a button changes as it is pressed and let go, and what it does then: one allocation per
// button (a screen of answers builds some eighty of them).
struct ButtonParts {
    Object* shape = nullptr;  // the shape or the default image
    Object* over = nullptr;   // the pressed image
    Object* label = nullptr;
    Color fillDefault, fillOver, strokeDefault, strokeOver, labelDefault, labelOver;
    bool image = false;
    ButtonAction onPress, onRelease;
    void setPressed(bool on) const {
        if (image) {
            // With no pressed image the default one stays visible, otherwise the button would
            // vanish while held.
            shape->isVisible = !on || !over;
            if (over) over->isVisible = on;
            return;
        }
        shape->fill = on ? fillOver : fillDefault;
        shape->stroke = on ? strokeOver : strokeDefault;
        if (label) label->fill = on ? labelOver : labelDefault;
    }
};

// Press and release with the rule that a release counts only when the finger is lifted over
// the button; the look shows pressed while the finger is down over it.
void wire(Group* g, std::shared_ptr<ButtonParts> parts) {
    g->onTouch = [g, parts = std::move(parts)](const TouchEvent& e) {
        // Measured at each event, so a button that moves under the finger is tested where it is
        // now.
        RectF b = g->screenBounds();
        bool inside = b.contains(e.x, e.y);
        switch (e.phase) {
            case Phase::Began:
                parts->setPressed(true);
                // The action's result is dropped: the button claims the touch whatever it returns.
                if (parts->onPress) parts->onPress(e);
                return true;
            case Phase::Moved: parts->setPressed(inside); return true;
            case Phase::Ended:
                parts->setPressed(false);
                if (inside && parts->onRelease) parts->onRelease(e);
                return true;
            case Phase::Cancelled: parts->setPressed(false); return true;
        }
        return true;
    };
}

}  // namespace

Group* newImageButton(Group* parent, const ImageButtonOptions& o) {
    Group* g = newGroup(parent);
    g->name = "imageButton";
    g->role = Role::Button;
    auto parts = std::make_shared<ButtonParts>();
    parts->image = true;
    parts->shape = newImage(g, o.defaultFile, o.width, o.height);
    // With no second picture, or the same one twice, over stays null and a press changes nothing
    // on screen.
    if (!o.overFile.empty() && o.overFile != o.defaultFile) {
        parts->over = newImage(g, o.overFile, o.width, o.height);
        parts->over->isVisible = false;
    }
    parts->onPress = o.onPress;
    parts->onRelease = o.onRelease;
    wire(g, std::move(parts));
    return g;
}

Group* newShapeButton(Group* parent, const ShapeButtonOptions& o) {
    Group* g = newGroup(parent);
    g->name = "shapeButton";
    g->role = Role::Button;
    auto parts = std::make_shared<ButtonParts>();
    parts->fillDefault = o.fillDefault;
    parts->fillOver = o.fillOver;
    parts->strokeDefault = o.strokeDefault;
    parts->strokeOver = o.strokeOver;
    parts->labelDefault = o.labelDefault;
    parts->labelOver = o.labelOver;
    parts->onPress = o.onPress;
    parts->onRelease = o.onRelease;
    if (o.shape == Shape::RoundedRect)
        parts->shape = newRoundedRect(g, 0, 0, o.width, o.height, o.cornerRadius);
    else
        parts->shape = newRect(g, 0, 0, o.width, o.height);
    parts->shape->fill = o.fillDefault;
    parts->shape->stroke = o.strokeDefault;
    parts->shape->strokeWidth = o.strokeWidth;
    parts->shape->name = "buttonShape";
    if (!o.label.empty()) {
        // A label too long for its button (a large text size) goes on more lines, centred, and
        // the button grows about its middle to hold them.
        float wrap = o.labelWrap;
        Align align = o.labelAlign;
        std::optional<TextLayout> whole;  // the label on one line, as it is drawn when it fits
        // No wrap width was given, so the label is measured on one line. On a button 200 wide, a
        // label of 150 keeps this layout and hands it to newText; one of 260 drops it and wraps at
        // 184.
        if (wrap <= 0) {
            whole = layoutText(o.label, o.font, o.fontSize, 0);
            if (whole->width > o.width) {
                wrap = 0.92f * o.width;
                align = Align::Center;
                whole.reset();
            }
        }
        const float size = sizeForWholeWords(o.label, o.font, o.fontSize, wrap, o.fontSize / textScale());
        parts->label = whole ? newText(g, o.label, 0, 0, o.font, size, wrap, align, std::move(*whole))
                             : newText(g, o.label, 0, 0, o.font, size, wrap, align);
        parts->label->fill = o.labelDefault;
        parts->label->name = "buttonLabel";
        // Its letters, without the leading above the first line and below the last.
        const TextLayout& L = parts->label->layout();
        // Two lines of height 40 drawn at size 30 give L.height 80 and ink 70. A button 72 high
        // keeps its height, while one 60 high grows to 80 + 20 = 100. The max with 0 keeps ink
        // from exceeding the layout's height when lines are set tighter than the drawn size.
        const float ink = L.height - std::max(0.f, L.lineHeight - parts->label->drawnSize());
        if (L.lines.size() > 1 && ink > o.height) parts->shape->height = L.height + 0.5f * L.lineHeight;
    }
    wire(g, std::move(parts));
    return g;
}

// Searches direct children by name, so renaming the label breaks it. A shape button made with an
// empty label has none and gives null too.
Object* buttonLabel(Group* b) {
    for (auto& c : b->children)
        if (c->name == "buttonLabel") return c.get();
    return nullptr;
}

// Relies on both makers creating the shape or default image before any other child of the group.
Object* buttonShape(Group* b) { return b->children.empty() ? nullptr : b->children.front().get(); }

// ---- scroll view -------------------------------------------------------------------------------
ScrollView::ScrollView(const ScrollViewOptions& o) : opts_(o) {
    name = "scrollView";
    x = o.left;
    y = o.top;
    clipW = o.width;
    clipH = o.height;
    if (o.backgroundColor) {
        // A child of the view and not of content_, so it stays put while the content scrolls and
        // does not count towards the content's size.
        background_ = newRect(this, o.width / 2, o.height / 2, o.width, o.height);
        background_->fill = *o.backgroundColor;
        background_->name = "scrollBackground";
    }
    content_ = newGroup(this);
    content_->name = "scrollContent";
    if (!o.hideScrollBar) {
        bar_ = newRoundedRect(this, o.width - 8, 0, 6, 40, 3);
        // Makes y the bar's top edge, which updateBar needs as it sets y and height separately.
        bar_->anchorY = 0;
        bar_->fill = theme() == Theme::Android ? Color{0.5f, 0.5f, 0.5f, 0.6f} : Color{0.3f, 0.3f, 0.3f, 0.5f};
        bar_->name = "scrollBar";
        bar_->isVisible = o.scrollBarAlwaysShown;
    }
    onTouch = [this](const TouchEvent& e) { return handleTouch(e); };
    // The observer is called from inside the constructor: content_ is still empty, and
    // newScrollView attaches the view to its parent only afterwards.
    if (StageObserver* ob = stageObserver()) ob->scrollViewCreated(this);
    updateBar(o.scrollBarAlwaysShown);
}

ScrollView* newScrollView(Group* parent, const ScrollViewOptions& o) {
    return parent->add(std::make_unique<ScrollView>(o));
}

// The search starts at the parent, so a scroll view passed in is not its own answer.
ScrollView* enclosingScrollView(Object* o) {
    for (Group* p = o ? o->parent : nullptr; p; p = p->parent)
        if (auto* s = dynamic_cast<ScrollView*>(p)) return s;
    return nullptr;
}

// Measures the bar again after each insertion. Objects added straight to content() skip this, and
// the bar keeps its old size until the next scroll or touch.
void ScrollView::take(std::unique_ptr<Object> o) {
    content_->insert(std::move(o));
    updateBar(opts_.scrollBarAlwaysShown);
}

// Raises right and bottom to the far edges of the visible children. A group at y 100 with yScale
// 2, holding a centred box at y 50 of height 40, reaches 100 + 2 * 70 = 240.
static void contentExtent(Group* g, float& right, float& bottom) {
    for (auto& c : g->children) {
        if (!c->isVisible) continue;
        if (c->kind == Kind::Group) {
            // Children of plain groups are in the group's space, offset by its position.
            float r = 0, b = 0;
            contentExtent(static_cast<Group*>(c.get()), r, b);
            right = std::max(right, c->x + r * c->xScale);
            bottom = std::max(bottom, c->y + b * c->yScale);
            continue;
        }
        // The anchor says how much of the size lies before x, so only the rest counts. The
        // absolute scale keeps a mirrored object's size positive.
        float r = c->x + (1 - c->anchorX) * c->width * std::fabs(c->xScale);
        float b = c->y + (1 - c->anchorY) * c->height * std::fabs(c->yScale);
        right = std::max(right, r);
        bottom = std::max(bottom, b);
    }
}

float ScrollView::contentWidth() const {
    float r = 0, b = 0;
    contentExtent(content_, r, b);
    return std::max(opts_.scrollWidth, r);
}

// The declared height is a lower bound: rows built down to 600 in a list declared 2000 long still
// give 2000. Each call walks the whole content tree.
float ScrollView::contentHeight() const {
    float r = 0, b = 0;
    contentExtent(content_, r, b);
    return std::max(opts_.scrollHeight, b);
}

bool ScrollView::canScrollX() const { return !opts_.horizontalScrollDisabled; }
bool ScrollView::canScrollY() const { return !opts_.verticalScrollDisabled; }

// scrollY runs from -topPadding (room above the content) to the point where the content's end
// plus bottomPadding meets the viewport's bottom edge.
float ScrollView::minScrollY() const { return -opts_.topPadding; }
// Content 1000 high with bottomPadding 20 in a viewport of 400 gives 620; content that fits gives
// 0. With paddings of 0 or more, the minimum cannot pass this maximum, as std::clamp requires.
float ScrollView::maxScrollY() const {
    return std::max(0.0f, contentHeight() + opts_.bottomPadding - opts_.height);
}
float ScrollView::minScrollX() const { return -opts_.leftPadding; }
float ScrollView::maxScrollX() const {
    return std::max(0.0f, contentWidth() + opts_.rightPadding - opts_.width);
}

// Changes the limits and the bar but not the position, so a smaller height can leave the content
// past its end until the next scroll or touch.
void ScrollView::setScrollHeight(float h) {
    opts_.scrollHeight = h;
    updateBar(opts_.scrollBarAlwaysShown);
}

// Stops a fling or bounce and lands within the limits, without overshoot. A disabled axis keeps
// its place. onScroll runs even if nothing moved.
void ScrollView::scrollTo(float sx, float sy) {
    if (canScrollX()) content_->x = -std::clamp(sx, minScrollX(), maxScrollX());
    if (canScrollY()) content_->y = -std::clamp(sy, minScrollY(), maxScrollY());
    momentum_ = bouncing_ = false;
    updateBar(opts_.scrollBarAlwaysShown);
    if (onScroll) onScroll();
}

// With a limit of 620 and the content at 600, a dy of 50 stops at 620 and returns true; the same
// call again returns false.
bool ScrollView::scrollBy(float dx, float dy) {
    const float oldX = scrollX(), oldY = scrollY();
    // From where the content would come to rest, so a wheel turned during a bounce or a fling
    // does not fight it.
    float sx = std::clamp(oldX, minScrollX(), maxScrollX()), sy = std::clamp(oldY, minScrollY(), maxScrollY());
    scrollTo(sx + dx, sy + dy);
    return scrollX() != oldX || scrollY() != oldY;
}

void ScrollView::updateBar(bool show) {
    if (!bar_) return;
    float ch = contentHeight() + opts_.bottomPadding;
    float vh = opts_.height;
    bar_->isVisible = show && ch > 0;
    // Content that fits fills the track and shows a bar only if it is always shown.
    if (ch <= vh) {
        bar_->height = vh;
        bar_->y = 0;
        bar_->isVisible = show && opts_.scrollBarAlwaysShown;
        return;
    }
    // A viewport of 400 over content of 1000 gives a bar 160 high; without padding, scrollY 300 of
    // 600 puts it at 0.5 * 240 = 120. The minimum of 30 keeps it visible for very long content.
    bar_->height = std::max(30.0f, vh * vh / ch);
    float range = maxScrollY() - minScrollY();
    // The clamp holds the bar inside its track while the content overshoots.
    float p = range > 0 ? std::clamp((scrollY() - minScrollY()) / range, 0.0f, 1.0f) : 0;
    bar_->y = p * (vh - bar_->height);
}

bool ScrollView::handleTouch(const TouchEvent& e) {
    double now = g_clock ? g_clock->now() : 0;
    switch (e.phase) {
        case Phase::Began:
            dragging_ = true;
            // A touch catches moving content where it is, and the drag is measured from that
            // place.
            momentum_ = bouncing_ = false;
            startX_ = scrollX();
            startY_ = scrollY();
            touchX_ = e.x;
            touchY_ = e.y;
            lastT_ = now;
            vx_ = vy_ = 0;
            updateBar(true);
            return true;
        case Phase::Moved: {
            if (!dragging_) return true;
            // The position comes from the drag's start, not from the last event, so rounding does
            // not add up. Past a limit the content follows at half rate: from 600 with a limit of
            // 620, an upward drag of 60 asks for 660 and gets 640.
            auto follow = [&](bool enabled, float start, float delta, float lo, float hi, Group* c,
                              bool horizontal) {
                if (!enabled) return;
                float v = start - delta;
                if (v < lo) v = opts_.isBounceEnabled ? lo - (lo - v) * 0.5f : lo;
                if (v > hi) v = opts_.isBounceEnabled ? hi + (v - hi) * 0.5f : hi;
                if (horizontal)
                    c->x = -v;
                else
                    c->y = -v;
            };
            float oldX = scrollX(), oldY = scrollY();
            follow(canScrollX(), startX_, e.x - touchX_, minScrollX(), maxScrollX(), content_, true);
            follow(canScrollY(), startY_, e.y - touchY_, minScrollY(), maxScrollY(), content_, false);
            if (onScroll && (scrollX() != oldX || scrollY() != oldY)) onScroll();
            // At least 1 ms, so two events with the same time do not divide by zero.
            double dt = std::max(1.0, now - lastT_);
            float nvx = float((scrollX() - oldX) / dt), nvy = float((scrollY() - oldY) / dt);
            // Averaging evens out jerky events: a steady 1 px per ms reads 0.5, then 0.75, then
            // 0.875. The speed is the content's, not the finger's, so a disabled axis stays at 0.
            vx_ = 0.5f * vx_ + 0.5f * nvx;
            vy_ = 0.5f * vy_ + 0.5f * nvy;
            lastT_ = now;
            updateBar(true);
            return true;
        }
        case Phase::Ended:
        case Phase::Cancelled:
            dragging_ = false;
            if (now - lastT_ > 120) vx_ = vy_ = 0;  // the finger rested before lifting
            momentum_ = std::fabs(vx_) > 0.02f || std::fabs(vy_) > 0.02f;
            bouncing_ = !momentum_;
            // Set just before step so that its first dt is 0: the fling starts from the lift, not
            // from the time of an earlier step.
            lastStep_ = now;
            step(now);
            return true;
    }
    return true;
}

// Expects milliseconds from the same clock that handleTouch reads, since lastStep_ is set by both.
void ScrollView::step(double now) {
    if (dragging_ || (!momentum_ && !bouncing_)) return;
    double dt = std::max(0.0, now - lastStep_);
    lastStep_ = now;
    // Moves one axis and returns true once it is at rest; a disabled axis reports rest at once so
    // it cannot hold up the other.
    auto axis = [&](bool enabled, float& v, float lo, float hi, bool horizontal) {
        if (!enabled) {
            v = 0;
            return true;
        }
        float pos = horizontal ? scrollX() : scrollY();
        if (momentum_ && v != 0) {
            // Exponential slowdown; the time constant feels like a phone's fling.
            double k = std::exp(-dt / 325.0);
            // The exact distance covered during the slowdown, so two steps of 16 ms travel as far
            // as one of 32. At 1 px per ms, a 16 ms step moves about 15.6 px and leaves a speed of
            // about 0.95.
            pos += float(v * 325.0 * (1 - k));
            v = float(v * k);
            if (std::fabs(v) < 0.01f) v = 0;
        }
        bool out = pos < lo || pos > hi;
        if (out) {
            if (!opts_.isBounceEnabled) {
                pos = std::clamp(pos, lo, hi);
                v = 0;
            } else {
                v *= 0.5f;
                float target = std::clamp(pos, lo, hi);
                // Closes a share of the gap that depends on the time passed: about 18% in 16 ms,
                // so 40 px of overshoot shrinks by about 7.
                float k = float(1 - std::exp(-dt / 80.0));
                pos += (target - pos) * k;
                // The pull only ever nears its target, so the last half pixel is snapped;
                // otherwise the bounce would linger.
                if (std::fabs(target - pos) < 0.5f) pos = target;
            }
        }
        if (horizontal)
            content_->x = -pos;
        else
            content_->y = -pos;
        return v == 0 && pos >= lo && pos <= hi;
    };
    bool sx = axis(canScrollX(), vx_, minScrollX(), maxScrollX(), true);
    bool sy = axis(canScrollY(), vy_, minScrollY(), maxScrollY(), false);
    // Runs before the bar is updated, so rows built by the callback count in its size. moving() is
    // still true during this call, even on the last step.
    if (onScroll) onScroll();
    if (sx && sy) {
        momentum_ = bouncing_ = false;
        updateBar(opts_.scrollBarAlwaysShown);
    } else {
        updateBar(true);
    }
}

}  // namespace plat
