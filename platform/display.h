// Display objects: a tree of groups and drawable leaves. Insertion order is drawing order.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "geom.h"

namespace plat {

enum class Kind { Group, Rect, RoundedRect, Circle, Image, Text };
enum class Align { Left, Center };
enum class Phase { Began, Moved, Ended, Cancelled };

// What a screen reader is told of an object (platform/access.h). Auto: a text is read, a
// button of the widgets and an object that takes taps is a button, a picture is decoration.
enum class Role : unsigned char { Auto, Hidden, Button, Link, Picture };

class Object;
class Group;
class ScrollView;

struct TouchEvent {
    Phase phase = Phase::Began;
    float x = 0, y = 0;            // screen position (device pixels)
    float xStart = 0, yStart = 0;  // where the touch began
    Object* target = nullptr;
};

struct TapEvent {
    float x = 0, y = 0;
    Object* target = nullptr;
};

using TouchHandler = std::function<bool(const TouchEvent&)>;
using TapHandler = std::function<bool(const TapEvent&)>;

// One laid-out line of a text object.
struct TextLine {
    std::string text;
    float width = 0;
};

struct TextLayout {
    std::vector<TextLine> lines;
    float width = 0;   // box width (the wrap width, or the widest line)
    float height = 0;  // lines x line height
    float lineHeight = 0;
    bool cutWords = false;  // a word wider than the wrap width was cut between its letters
};

class Object {
public:
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const Kind kind;
    Group* parent = nullptr;

    float x = 0, y = 0;
    float anchorX = 0.5f, anchorY = 0.5f;  // ignored by groups
    float alpha = 1;
    float xScale = 1, yScale = 1;
    float rotation = 0;  // clockwise degrees
    bool isVisible = true;

    Color fill{1, 1, 1, 1};  // shapes: fill; images: tint; texts: text colour
    // Drawn instead of `fill` while high contrast has chosen another colour (legibility.h).
    std::optional<Color> contrastFill;
    const Color& shownFill() const { return contrastFill ? *contrastFill : fill; }
    Color stroke{0, 0, 0, 0};
    float strokeWidth = 0;

    float width = 0, height = 0;  // box of rects, images, texts; circles: 2 r
    float cornerRadius = 0;       // rounded rects
    std::string file;             // images

    std::string name;  // for dumps and tests only

    Role role = Role::Auto;
    std::string label;  // the spoken name of a button or picture (Auto: the texts on it)

    TouchHandler onTouch;
    TapHandler onTap;

    bool removed() const { return removed_; }

    // Texts.
    const std::string& text() const { return text_; }
    void setText(const std::string& s);
    const std::string& font() const { return font_; }
    float fontSize() const { return fontSize_; }  // as the screen asked for it
    // The size it is laid out and drawn at: fontSize() times the text scale of its last layout.
    float drawnSize() const { return fontSize_ * layoutScale_; }
    float wrapWidth() const { return wrapWidth_; }
    Align align() const { return align_; }
    void setFont(const std::string& font, float size);
    // Re-lays the text out and sets width/height to its box.
    const TextLayout& layout();
    int layoutVersion() const { return layoutVersion_; }

    // Transform from this object's box space (0..width, 0..height; groups: local space) to
    // its parent's space.
    Affine localTransform() const;
    Affine worldTransform() const;
    bool visibleInTree() const;
    float effectiveAlpha() const;
    // Axis-aligned screen bounds after transforms.
    RectF screenBounds() const;

    // Opaque per-object cache of the drawing backend (rasterised text).
    std::shared_ptr<void> backendCache;

private:
    friend class Group;
    friend class Stage;
    friend void markRemovedTree(Object*);
    friend Object* newText(Group*, const std::string&, float, float, const std::string&, float, float, Align);
    friend Object* newText(Group*, const std::string&, float, float, const std::string&, float, float, Align,
                           TextLayout);
    // The text's layout made now, as `layout()` makes it when the text is dirty.
    void adoptLayout(TextLayout laidOut);
    bool removed_ = false;
    std::string text_, font_;
    float fontSize_ = 0, wrapWidth_ = 0, layoutScale_ = 1;
    Align align_ = Align::Left;
    bool layoutDirty_ = true;
    int layoutVersion_ = 0;
    TextLayout layout_;
};

class Group : public Object {
public:
    Group() : Object(Kind::Group) {}
    ~Group() override;
    std::vector<std::unique_ptr<Object>> children;

    // Clipping (scroll views): children are drawn and hit only inside (0,0)-(clipW,clipH).
    float clipW = 0, clipH = 0;
    bool clips() const { return clipW > 0 && clipH > 0; }

    Object* insert(std::unique_ptr<Object> o);
    template <class T>
    T* add(std::unique_ptr<T> o) {
        T* raw = o.get();
        insert(std::move(o));
        // the group owns the object now; the raw pointer stays valid as long as it does
        // cppcheck-suppress returnDanglingLifetime
        return raw;
    }
    // Moves an existing object (anywhere in the tree) to the top of this group.
    void adopt(Object* o);
};

// What the layer above the display objects hears of them. The runtime installs one; without
// one, objects live on their own (a removed object is freed at once).
class StageObserver {
public:
    virtual ~StageObserver() = default;
    virtual void objectRemoving(Object* o) = 0;   // flagged removed: its animations stop
    virtual void objectDestroyed(Object* o) = 0;  // its memory is about to go
    // Takes a removed object to free after the current event.
    virtual void discard(std::unique_ptr<Object> o) = 0;
    virtual void imageCreated(const std::string& file) = 0;
    virtual void scrollViewCreated(ScrollView* s) = 0;
};
void setStageObserver(StageObserver* o);

// The owner of a detached object (one a factory made with a null parent), until a group takes it.
template <class T>
std::unique_ptr<T> own(T* detached) {
    return std::unique_ptr<T>(detached);
}
StageObserver* stageObserver();

// Removes an object (and its children) from the tree: it stops drawing and taking touches at
// once, its animations are cancelled, and its memory is freed after the current event.
void removeObject(Object* o);
void markRemovedTree(Object* o);

// Factories: each inserts the new object into `parent`. With a null parent the object is
// detached and the caller owns it: hand it to plat::own at once.
Group* newGroup(Group* parent);
Object* newRect(Group* parent, float x, float y, float w, float h);  // centred on x, y
Object* newRoundedRect(Group* parent, float x, float y, float w, float h, float radius);
Object* newCircle(Group* parent, float x, float y, float radius);
Object* newImage(Group* parent, const std::string& file, float w, float h);  // at 0, 0
// A text: wrapWidth 0 means one line per line break. Positioned by its anchor at x, y.
Object* newText(Group* parent, const std::string& text, float x, float y, const std::string& font, float size,
                float wrapWidth = 0, Align align = Align::Left);
// The same with its layout given: what layoutText gave for this text, font, size and wrap just
// now (a caller that had to lay it out to decide need not have it laid out twice).
Object* newText(Group* parent, const std::string& text, float x, float y, const std::string& font, float size,
                float wrapWidth, Align align, TextLayout laidOut);

}  // namespace plat
