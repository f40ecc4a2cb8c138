// Widgets built from display objects: image buttons, shape buttons, scroll views, and the
// look (theme) they are drawn in.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "clock.h"
#include "display.h"
#include "geom.h"

namespace plat {

// A consistent style of the layer's buttons, bars and scroll views.
enum class Theme { Android, IOS7, IOSOld };
void setTheme(Theme t);
Theme theme();
// The time scroll views measure flicks by; the runtime installs its clock (none: time stands).
void setWidgetClock(const Clock* c);

using ButtonAction = std::function<bool(const TouchEvent&)>;

struct ImageButtonOptions {
    std::string defaultFile, overFile;
    float width = 0, height = 0;
    ButtonAction onPress;    // at touch-down
    ButtonAction onRelease;  // lifted over the button
};
// A group centred on (0, 0) of its own coordinates; place it with x, y.
Group* newImageButton(Group* parent, const ImageButtonOptions& o);

enum class Shape { Rect, RoundedRect };
struct ShapeButtonOptions {
    Shape shape = Shape::Rect;
    float width = 100, height = 40, cornerRadius = 0;
    Color fillDefault{1, 1, 1, 1}, fillOver{0.8f, 0.8f, 0.8f, 1};
    Color strokeDefault{0, 0, 0, 0}, strokeOver{0, 0, 0, 0};
    float strokeWidth = 0;
    std::string label, font = "segoeuil.ttf";
    float fontSize = 30;
    Color labelDefault{1, 1, 1, 1}, labelOver{1, 1, 1, 0.5f};
    Align labelAlign = Align::Center;
    float labelWrap = 0;
    ButtonAction onPress, onRelease;
};
Group* newShapeButton(Group* parent, const ShapeButtonOptions& o);
// The label text object of a button made above (nullptr for image buttons).
Object* buttonLabel(Group* button);
Object* buttonShape(Group* button);

struct ScrollViewOptions {
    float left = 0, top = 0, width = 0, height = 0;
    float scrollWidth = 0, scrollHeight = 0;  // declared content size (at least)
    float topPadding = 0, bottomPadding = 0, leftPadding = 0, rightPadding = 0;
    bool horizontalScrollDisabled = false, verticalScrollDisabled = false;
    std::optional<Color> backgroundColor;  // none: transparent
    bool scrollBarAlwaysShown = false;
    bool hideScrollBar = false;
    bool isBounceEnabled = true;
};

class ScrollView : public Group {
public:
    explicit ScrollView(const ScrollViewOptions& o);
    // Takes a detached object (made with a null parent, see plat::own) into the scrolled content.
    template <class T>
    T* insert(std::unique_ptr<T> o) {
        T* raw = o.get();
        take(std::move(o));
        // The scroll view owns it now; the pointer stays valid as long as the view does.
        // cppcheck-suppress returnDanglingLifetime
        return raw;
    }
    Group* content() { return content_; }
    // Content offset: the content's top-left lies at (-scrollX, -scrollY) of the viewport.
    float scrollX() const { return -content_->x; }
    float scrollY() const { return -content_->y; }
    void scrollTo(float sx, float sy);
    // Moves the content by an offset within the limits (wheel and keys); false if it stayed.
    bool scrollBy(float dx, float dy);
    // Limits of scrollX/scrollY.
    float minScrollX() const, maxScrollX() const, minScrollY() const, maxScrollY() const;
    bool canScrollX() const, canScrollY() const;
    bool moving() const { return momentum_ || bouncing_; }
    void step(double now);  // momentum and bounce
    const ScrollViewOptions& options() const { return opts_; }
    // The declared content height (at least): a list that builds only what is near the viewport
    // says here how long it is as a whole.
    void setScrollHeight(float h);
    // Called whenever the content has moved (a drag, a fling, a bounce, scrollTo), so a list can
    // build what has come near the viewport.
    std::function<void()> onScroll;
    float contentWidth() const, contentHeight() const;

    bool handleTouch(const TouchEvent& e);

private:
    void take(std::unique_ptr<Object> o);
    void updateBar(bool show);
    ScrollViewOptions opts_;
    Group* content_;
    Object* bar_ = nullptr;
    Object* background_ = nullptr;
    float startX_ = 0, startY_ = 0, touchX_ = 0, touchY_ = 0;
    double lastT_ = 0;
    float vx_ = 0, vy_ = 0;  // px per ms
    bool momentum_ = false, bouncing_ = false, dragging_ = false;
    double lastStep_ = 0;
};
ScrollView* newScrollView(Group* parent, const ScrollViewOptions& o);
// The nearest scroll view above an object, or null.
ScrollView* enclosingScrollView(Object* o);

}  // namespace plat
