/*
 * Keeps the tree of display objects: a group owns its children, and parent pointers lead back up
 * without owning. Position, visibility and alpha are worked out afresh at each call by walking
 * those pointers to the root, while a text's layout is stored and redone only when marked dirty.
 * Removal flags a whole subtree, detaches its top and passes ownership to the one observer shared
 * by all objects, which also hears of destruction.
 */
#include "display.h"

#include <algorithm>

#include "text_layout.h"

namespace plat {

namespace {
StageObserver* g_observer = nullptr;
}

// The pointer is not owned, and every object's destructor calls through it, so it must be replaced
// or set to null before the observer dies.
void setStageObserver(StageObserver* o) { g_observer = o; }
StageObserver* stageObserver() { return g_observer; }

// For a group this runs after ~Group has emptied the children, so the observer hears of
// descendants before their ancestor.
Object::~Object() {
    if (g_observer) g_observer->objectDestroyed(this);
}

Group::~Group() {
    // Children go first, newest first, so their destructors still see a live parent.
    while (!children.empty()) children.pop_back();
}

void Object::setText(const std::string& s) {
    if (s == text_) return;
    text_ = s;
    layoutDirty_ = true;
    layout();
}

void Object::setFont(const std::string& font, float size) {
    font_ = font;
    fontSize_ = size;
    layoutDirty_ = true;
    layout();
}

const TextLayout& Object::layout() {
    if (kind != Kind::Text || !layoutDirty_) return layout_;
    adoptLayout(layoutText(text_, font_, fontSize_, wrapWidth_));
    return layout_;
}

void Object::adoptLayout(TextLayout laidOut) {
    layout_ = std::move(laidOut);
    // Kept with the layout because drawnSize() multiplies by it: the size reported stays the one
    // these lines were measured at.
    layoutScale_ = textScale();
    width = layout_.width;
    height = layout_.height;
    layoutDirty_ = false;
    ++layoutVersion_;
}

Affine Object::localTransform() const {
    // Box space: origin at the box's top-left. The anchor point sits at (x, y) of the parent;
    // scale and rotation turn about it.
    Affine t = Affine::translate(x, y) * Affine::rotateDeg(rotation) * Affine::scale(xScale, yScale);
    // Being rightmost, this shift applies first: with anchors 0.5, the point (50, 20) of a 100 x
    // 40 box moves to the origin, so scale and rotation leave it at x, y.
    if (kind != Kind::Group) t = t * Affine::translate(-anchorX * width, -anchorY * height);
    return t;
}

Affine Object::worldTransform() const {
    Affine t = localTransform();
    for (const Group* p = parent; p; p = p->parent) t = p->localTransform() * t;
    return t;
}

bool Object::visibleInTree() const {
    for (const Object* o = this; o; o = o->parent)
        if (!o->isVisible || o->removed_) return false;
    return true;
}

float Object::effectiveAlpha() const {
    float a = alpha;
    // Groups have a fill too, but its alpha does not count. A leaf with alpha 0.5 and fill alpha
    // 0.5 in a group of alpha 0.5 gives 0.125.
    if (kind != Kind::Group) a *= fill.a;
    for (const Group* p = parent; p; p = p->parent) a *= p->alpha;
    return a;
}

static void growBounds(const Object* o, const Affine& t, float& x0, float& y0, float& x1, float& y1, bool& any) {
    if (!o->isVisible) return;
    if (o->kind == Kind::Group) {
        auto* g = static_cast<const Group*>(o);
        for (auto& c : g->children) growBounds(c.get(), t * c->localTransform(), x0, y0, x1, y1, any);
        return;
    }
    // Rotation can make any corner the outermost, so all four are measured: a 100 x 40 box turned
    // by 90 degrees covers 40 x 100.
    Point ps[4] = {t.apply(0, 0), t.apply(o->width, 0), t.apply(0, o->height), t.apply(o->width, o->height)};
    for (auto& p : ps) {
        // The first corner replaces the starting zeros; otherwise each result would stretch to the
        // screen's origin.
        if (!any) {
            x0 = x1 = p.x;
            y0 = y1 = p.y;
            any = true;
        }
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
}

RectF Object::screenBounds() const {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    // Hidden descendants are left out, but hidden ancestors are not looked at. With nothing to
    // measure the result is an empty box at 0, 0, and a group's clipping does not shrink it.
    growBounds(this, worldTransform(), x0, y0, x1, y1, any);
    return {x0, y0, x1 - x0, y1 - y0};
}

Object* Group::insert(std::unique_ptr<Object> o) {
    o->parent = this;
    children.push_back(std::move(o));
    return children.back().get();
}

void Group::adopt(Object* o) {
    if (!o->parent) return;
    Group* from = o->parent;
    auto it = std::find_if(from->children.begin(), from->children.end(), [&](auto& p) { return p.get() == o; });
    if (it == from->children.end()) return;
    // Ownership is taken out before the erase, which would otherwise destroy the object. This also
    // works when the object is already in this group: it moves to the end and so is drawn last.
    // Its x and y stay as they were, now read in this group's space.
    std::unique_ptr<Object> owned = std::move(*it);
    from->children.erase(it);
    insert(std::move(owned));
}

void markRemovedTree(Object* o) {
    o->removed_ = true;
    if (g_observer) g_observer->objectRemoving(o);
    if (o->kind == Kind::Group)
        for (auto& c : static_cast<Group*>(o)->children) markRemovedTree(c.get());
}

void removeObject(Object* o) {
    // A child of a removed group is flagged already, so removing it again does nothing and it
    // stays with that group.
    if (!o || o->removed()) return;
    // Flag the whole subtree at once so pending touch candidates and animations skip it;
    // the memory goes after the current event, when no handler can still be on the stack.
    markRemovedTree(o);
    Group* p = o->parent;
    // A detached object is only flagged; whoever owns it still has to free it.
    if (!p) return;
    auto it = std::find_if(p->children.begin(), p->children.end(), [&](auto& c) { return c.get() == o; });
    if (it == p->children.end()) return;
    std::unique_ptr<Object> owned = std::move(*it);
    p->children.erase(it);
    // The old parent may be freed before this object is, so the link must not outlast the
    // detachment.
    owned->parent = nullptr;
    if (g_observer) g_observer->discard(std::move(owned));
}

Group* newGroup(Group* parent) {
    auto g = std::make_unique<Group>();
    return parent ? parent->add(std::move(g)) : g.release();
}

static Object* place(Group* parent, std::unique_ptr<Object> o) {
    return parent ? parent->insert(std::move(o)) : o.release();
}

Object* newRect(Group* parent, float x, float y, float w, float h) {
    auto o = std::make_unique<Object>(Kind::Rect);
    o->x = x;
    o->y = y;
    o->width = w;
    o->height = h;
    return place(parent, std::move(o));
}

Object* newRoundedRect(Group* parent, float x, float y, float w, float h, float radius) {
    auto o = std::make_unique<Object>(Kind::RoundedRect);
    o->x = x;
    o->y = y;
    o->width = w;
    o->height = h;
    o->cornerRadius = radius;
    return place(parent, std::move(o));
}

Object* newCircle(Group* parent, float x, float y, float radius) {
    auto o = std::make_unique<Object>(Kind::Circle);
    o->x = x;
    o->y = y;
    o->width = o->height = 2 * radius;
    o->cornerRadius = radius;
    return place(parent, std::move(o));
}

Object* newImage(Group* parent, const std::string& file, float w, float h) {
    auto o = std::make_unique<Object>(Kind::Image);
    o->file = file;
    o->width = w;
    o->height = h;
    // The observer is told of the file before the image joins the tree.
    if (g_observer) g_observer->imageCreated(file);
    return place(parent, std::move(o));
}

Object* newText(Group* parent, const std::string& text, float x, float y, const std::string& font, float size,
                float wrapWidth, Align align) {
    return newText(parent, text, x, y, font, size, wrapWidth, align, layoutText(text, font, size, wrapWidth));
}

Object* newText(Group* parent, const std::string& text, float x, float y, const std::string& font, float size,
                float wrapWidth, Align align, TextLayout laidOut) {
    auto o = std::make_unique<Object>(Kind::Text);
    o->x = x;
    o->y = y;
    o->text_ = text;
    o->font_ = font;
    o->fontSize_ = size;
    o->wrapWidth_ = wrapWidth;
    o->align_ = align;
    // The fields above are set directly, since setText and setFont would each lay the text out.
    // Nothing checks that the given layout belongs to them.
    o->adoptLayout(std::move(laidOut));
    return place(parent, std::move(o));
}

}  // namespace plat
