#include "access.h"

#include <algorithm>
#include <cmath>

#include "contrast.h"
#include "host.h"
#include "input.h"
#include "scenes.h"
#include "services.h"
#include "stage.h"
#include "widgets.h"

namespace plat {

RectF shownPart(Object* o, float W, float H) {
    RectF b = o->screenBounds();
    float x0 = std::max(b.x, 0.0f), y0 = std::max(b.y, 0.0f);
    float x1 = std::min(b.x + b.w, W), y1 = std::min(b.y + b.h, H);
    for (Group* p = o->parent; p; p = p->parent) {
        if (!p->clips()) continue;
        Affine T = p->worldTransform();
        Point a = T.apply(0, 0), c = T.apply(p->clipW, p->clipH);
        x0 = std::max(x0, std::min(a.x, c.x));
        y0 = std::max(y0, std::min(a.y, c.y));
        x1 = std::min(x1, std::max(a.x, c.x));
        y1 = std::min(y1, std::max(a.y, c.y));
    }
    return RectF{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

bool shownCentre(Runtime& r, Object* o, Point* p) {
    RectF b = shownPart(o, float(r.device().W), float(r.device().H));
    if (b.w <= 0 || b.h <= 0) return false;
    *p = {b.x + b.w / 2, b.y + b.h / 2};
    return true;
}

namespace {

// Below this an object is not seen (a screen's parts waiting to fade in sit at 0).
constexpr float kUnseen = 0.01f;

struct Item {
    AccessNode node;
    RectF place;           // where it counts in reading order: its scroll area's view, or its box
    size_t order = 0;      // drawing order within the scope
    bool named = false;    // a button named by its own label
    bool autoTap = false;  // a button only because it takes taps
};

std::string spoken(const std::string& s) {
    // One line, single blanks: the drawn line breaks are layout, not speech.
    std::string out;
    bool blank = false;
    for (char c : s) {
        bool ws = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (ws) {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

void appendName(std::string& to, const std::string& more) {
    if (more.empty()) return;
    if (!to.empty()) to += ' ';
    to += more;
}

// The texts drawn inside a button, in drawing order.
void textsOf(Object* o, float alpha, std::string& out) {
    if (!o->isVisible || o->removed() || o->role == Role::Hidden) return;
    float a = alpha * o->alpha;
    if (o->kind == Kind::Group) {
        if (a <= kUnseen) return;
        for (auto& c : static_cast<Group*>(o)->children) textsOf(c.get(), a, out);
    } else if (o->kind == Kind::Text && a * o->fill.a > kUnseen) {
        appendName(out, spoken(o->text()));
    }
}

bool coversScreen(const RectF& b, float W, float H) {
    return b.x <= 1 && b.y <= 1 && b.x + b.w >= W - 1 && b.y + b.h >= H - 1;
}

struct Walker {
    float W, H;
    std::vector<Item> items;
    size_t order = 0;
    std::vector<RectF> views;  // the scroll areas entered, outermost first

    void add(Object* o, AccessNode::Kind k, std::string name, const RectF& box) {
        Item it;
        it.place = views.empty() ? box : views.front();
        it.node.kind = k;
        it.node.name = std::move(name);
        it.node.box = box;
        it.node.object = o;
        it.node.id = uint64_t(reinterpret_cast<uintptr_t>(o));
        it.order = order++;
        items.push_back(std::move(it));
    }

    void walk(Object* o, float alpha, bool scrolled) {
        if (!o->isVisible || o->removed() || o->role == Role::Hidden) return;
        const float a = alpha * o->alpha;
        if (a <= kUnseen) return;
        if (o->kind == Kind::Group && o->role == Role::Auto && !o->onTap) {
            auto* sv = dynamic_cast<ScrollView*>(o);
            if (sv) {
                Affine T = sv->worldTransform();
                Point p = T.apply(0, 0), q = T.apply(sv->clipW, sv->clipH);
                views.push_back({p.x, p.y, q.x - p.x, q.y - p.y});
            }
            for (auto& c : static_cast<Group*>(o)->children) walk(c.get(), a, scrolled || sv);
            if (sv) views.pop_back();
            return;
        }
        const RectF box = o->screenBounds();
        // Squashed to a sliver (waiting to grow in): not shown yet.
        if (box.w < 2 || box.h < 2) return;
        // Off the screen and in no scroll area: parked, not shown (a scrolled text is still read).
        const bool offScreen = box.x + box.w <= 0 || box.y + box.h <= 0 || box.x >= W || box.y >= H;
        if (offScreen && !scrolled) return;
        const bool seen = o->kind == Kind::Group || a * o->fill.a > kUnseen;
        const bool takes = o->onTap || o->onTouch;
        if (o->role == Role::Auto && takes && o->label.empty() && o->kind != Kind::Group && seen &&
            coversScreen(box, W, H)) {
            // A shown layer over the whole screen that takes every touch (a dimmed backdrop):
            // what lies under it cannot be reached, so it is not read either.
            items.clear();
            return;
        }
        if (o->role == Role::Button || o->role == Role::Link || (o->role == Role::Auto && o->onTap)) {
            if (!seen && o->kind != Kind::Group) return;
            std::string name = spoken(o->label);
            bool named = !name.empty();
            if (!named) textsOf(o, 1, name);
            add(o, o->role == Role::Link ? AccessNode::Link : AccessNode::Button, name, box);
            items.back().named = named;
            items.back().autoTap = o->role == Role::Auto;
            return;
        }
        if (o->kind == Kind::Text && seen) {
            std::string t = spoken(o->text());
            if (!t.empty())
                add(o, o->name == "navigationBarTitle" ? AccessNode::Heading : AccessNode::Text, t, box);
        } else if (o->role == Role::Picture && seen && !o->label.empty()) {
            add(o, AccessNode::Picture, spoken(o->label), box);
        }
    }
};

bool isAction(AccessNode::Kind k) { return k == AccessNode::Button || k == AccessNode::Link; }

bool intersects(const RectF& a, const RectF& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Reading order: top to bottom; things side by side on one row (their middles within half the
// smaller height) left to right. What a scroll area holds is read as one block where the area
// is, in its own order. An insertion sort: the rule is not a strict order over all.
bool sameRect(const RectF& a, const RectF& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
bool above(const RectF& p, const RectF& q) {
    float cp = p.y + p.h / 2, cq = q.y + q.h / 2;
    float tol = std::min(p.h, q.h) / 2;
    if (std::fabs(cp - cq) <= tol) return p.x < q.x;
    return cp < cq;
}
void readingOrder(std::vector<Item>& v) {
    auto before = [](const Item& a, const Item& b) {
        if (sameRect(a.place, b.place)) return above(a.node.box, b.node.box);
        return above(a.place, b.place);
    };
    for (size_t i = 1; i < v.size(); ++i) {
        size_t j = i;
        while (j > 0 && before(v[i], v[j - 1])) --j;
        if (j != i) std::rotate(v.begin() + long(j), v.begin() + long(i), v.begin() + long(i) + 1);
    }
}

}  // namespace

AccessTree accessTree(Runtime& r) {
    AccessTree t;
    Walker w{float(r.device().W), float(r.device().H), {}, 0};
    Stage& st = r.stage();
    if (r.system().alertOpen() && !st.alerts()->children.empty()) {
        t.alert = true;
        t.scene = "alert";
        w.walk(st.alerts()->children.back().get(), 1, false);
    } else {
        t.scene = r.scenes().currentSceneId();
        // A screen fading in is read whole at once: its own fade is left out.
        if (Scene* s = r.scenes().scene(t.scene); s && s->view->isVisible)
            for (auto& c : s->view->children) w.walk(c.get(), 1, false);
        for (auto& c : st.top()->children) w.walk(c.get(), 1, false);
    }
    std::vector<Item>& v = w.items;
    // A text drawn over a button (a tile's caption) is the button's name.
    for (size_t i = 0; i < v.size();) {
        Item& it = v[i];
        bool absorbed = false;
        if (it.node.kind == AccessNode::Text) {
            const RectF& b = it.node.box;
            const float cx = b.x + b.w / 2, cy = b.y + b.h / 2;
            for (size_t j = i; j-- > 0;) {
                Item& btn = v[j];
                if (!isAction(btn.node.kind) || btn.named || !btn.node.box.contains(cx, cy)) continue;
                appendName(btn.node.name, it.node.name);
                absorbed = true;
                break;
            }
        }
        if (absorbed)
            v.erase(v.begin() + long(i));
        else
            ++i;
    }
    // A touch area with nothing to call it, over a named button, is a larger target for the same
    // finger (a card's picture beside its caption): the named one stands for both.
    // (Or over another such area that is, as a card's picture within the card.)
    std::vector<bool> drop(v.size(), false);
    for (bool more = true; more;) {
        more = false;
        for (size_t i = 0; i < v.size(); ++i) {
            if (drop[i] || !v[i].autoTap || !v[i].node.name.empty()) continue;
            for (size_t j = 0; j < v.size() && !drop[i]; ++j)
                if (j != i && isAction(v[j].node.kind) && (!v[j].node.name.empty() || drop[j]) &&
                    intersects(v[j].node.box, v[i].node.box))
                    drop[i] = more = true;
        }
    }
    for (size_t i = v.size(); i-- > 0;)
        if (drop[i]) v.erase(v.begin() + long(i));
    if (t.alert) {
        // The alert's own order: title, message, then its buttons as laid out.
        std::stable_sort(v.begin(), v.end(), [](const Item& a, const Item& b) {
            return !isAction(a.node.kind) && isAction(b.node.kind);
        });
        if (!v.empty() && v.front().node.kind == AccessNode::Text) v.front().node.kind = AccessNode::Heading;
    } else {
        readingOrder(v);
        // A screen without a bar title is headed by its first text.
        bool heading = std::any_of(v.begin(), v.end(),
                                   [](const Item& i) { return i.node.kind == AccessNode::Heading; });
        if (!heading)
            for (auto& i : v)
                if (i.node.kind == AccessNode::Text) {
                    i.node.kind = AccessNode::Heading;
                    break;
                }
    }
    for (auto& i : v) t.nodes.push_back(std::move(i.node));
    return t;
}

json accessJson(Runtime& r) {
    Host(r).advance(0);
    AccessTree t = accessTree(r);
    static const char* kinds[] = {"heading", "text", "button", "link", "picture"};
    json nodes = json::array();
    for (auto& n : t.nodes)
        nodes.push_back({{"id", std::to_string(n.id)},
                         {"kind", kinds[int(n.kind)]},
                         {"name", n.name},
                         {"x", n.box.x},
                         {"y", n.box.y},
                         {"w", n.box.w},
                         {"h", n.box.h}});
    return {{"scene", t.scene},  {"alert", t.alert},  {"fading", r.scenes().fading()},
            {"W", r.device().W}, {"H", r.device().H}, {"nodes", nodes}};
}

std::vector<AccessNode> actionNodes(Runtime& r) {
    std::vector<AccessNode> out;
    for (auto& n : accessTree(r).nodes)
        if (isAction(n.kind)) out.push_back(n);
    return out;
}

void reveal(Object* o) {
    ScrollView* sv = enclosingScrollView(o);
    if (!sv) return;
    Affine T = sv->worldTransform();
    Point top = T.apply(0, 0), end = T.apply(sv->clipW, sv->clipH);
    RectF b = o->screenBounds();
    const float viewH = end.y - top.y, viewW = end.x - top.x;
    if (b.y >= top.y && b.y + b.h <= end.y && b.x >= top.x && b.x + b.w <= end.x) return;
    float sx = sv->scrollX() + (b.x + b.w / 2) - (top.x + viewW / 2);
    float sy = sv->scrollY() + (b.y + b.h / 2) - (top.y + viewH / 2);
    sx = std::clamp(sx, sv->minScrollX(), std::max(sv->minScrollX(), sv->maxScrollX()));
    sy = std::clamp(sy, sv->minScrollY(), std::max(sv->minScrollY(), sv->maxScrollY()));
    sv->scrollTo(sv->canScrollX() ? sx : sv->scrollX(), sv->canScrollY() ? sy : sv->scrollY());
}

bool activateNode(Runtime& r, uint64_t id) {
    Host(r).advance(0);
    for (auto& n : actionNodes(r)) {
        if (n.id != id) continue;
        reveal(n.object);
        Point p;
        if (!shownCentre(r, n.object, &p)) return false;
        r.input().touchDown(p.x, p.y);
        r.input().touchUp(p.x, p.y);
        return true;
    }
    return false;
}

namespace {

// The nearest node from `from` in a direction (dx, dy one of -1, 0, 1): along the direction it
// counts once, across it twice, so the next in a row or column wins over a diagonal one.
int nearest(const std::vector<AccessNode>& v, const RectF& from, int dx, int dy) {
    const float cx = from.x + from.w / 2, cy = from.y + from.h / 2;
    int best = -1;
    float bestScore = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const RectF& b = v[i].box;
        float x = b.x + b.w / 2 - cx, y = b.y + b.h / 2 - cy;
        float along = x * float(dx) + y * float(dy), across = std::fabs(dx ? y : x);
        if (along <= 1) continue;
        float score = along + 2 * across;
        if (best < 0 || score < bestScore) best = int(i), bestScore = score;
    }
    return best;
}

}  // namespace

const AccessNode* KeyboardFocus::current(Runtime& r) {
    if (shown_ && alert_ != r.system().alertOpen()) shown_ = false;
    if (!shown_) return nullptr;
    for (auto& n : actionNodes(r))
        if (n.id == id_) {
            node_ = n;
            return &node_;
        }
    return nullptr;
}

bool KeyboardFocus::focus(Runtime& r, uint64_t id) {
    for (auto& n : actionNodes(r))
        if (n.id == id) {
            id_ = id;
            shown_ = true;
            alert_ = r.system().alertOpen();
            reveal(n.object);
            return true;
        }
    shown_ = false;
    return false;
}

bool KeyboardFocus::key(Runtime& r, const std::string& k) {
    const bool tab = k == "tab" || k == "backtab";
    const int dx = k == "left" ? -1 : k == "right" ? 1 : 0, dy = k == "up" ? -1 : k == "down" ? 1 : 0;
    const bool act = k == "return" || k == "space";
    if (!tab && !dx && !dy && !act) return false;
    Host(r).advance(0);
    if (shown_ && alert_ != r.system().alertOpen()) shown_ = false;
    alert_ = r.system().alertOpen();
    nodes_ = actionNodes(r);
    int at = -1;
    for (size_t i = 0; i < nodes_.size(); ++i)
        if (shown_ && nodes_[i].id == id_) at = int(i);
    if (act) {
        if (at < 0) return false;
        activateNode(r, id_);
        shown_ = true;  // the tap it made is the key's, not a finger's: the ring stays
        alert_ = r.system().alertOpen();
        drawRing(r);
        return true;
    }
    if (nodes_.empty()) return tab;
    const int n = int(nodes_.size());
    int to = 0;  // an arrow with no ring shown puts it on the first
    if (tab)
        to = at < 0 ? (k == "tab" ? 0 : n - 1) : (at + (k == "tab" ? 1 : n - 1)) % n;
    else if (at >= 0)
        to = nearest(nodes_, nodes_[size_t(at)].box, dx, dy);
    if (to >= 0) {  // else nothing further that way: the ring stays
        id_ = nodes_[size_t(to)].id;
        shown_ = true;
        reveal(nodes_[size_t(to)].object);
    }
    drawRing(r);
    return true;
}

void KeyboardFocus::drawRing(Runtime& r) {
    const AccessNode* n = current(r);
    if (!n) {
        if (ring_) ring_->isVisible = false;
        return;
    }
    const float k = float(r.device().W) / 360;  // 2 px of a phone 360 px wide
    if (!ring_) {
        ring_ = newRoundedRect(r.stage().overlay(), 0, 0, 1, 1, 4 * k);
        ring_->fill = {0, 0, 0, 0};
        ring_->name = "focusRing";
    }
    // The section's colour (its bar), made to stand out against the screen's background.
    Color section{0.25f, 0.34f, 0.39f, 1}, ground{1, 1, 1, 1};
    if (r.system().alertOpen()) {
        ground = {0.98f, 0.98f, 0.98f, 1};
    } else if (Scene* s = r.scenes().scene(r.scenes().currentSceneId())) {
        for (auto& c : s->view->children) {
            if (c->name == "background") ground = c->fill;
            if (c->name == "navigationBar" && c->kind == Kind::Group)
                for (auto& b : static_cast<Group*>(c.get())->children)
                    if (b->name == "navigationBarRect") section = b->fill;
        }
    }
    RectF b = shownPart(n->object, float(r.device().W), float(r.device().H));
    const float gap = 3 * k;
    ring_->x = b.x + b.w / 2;
    ring_->y = b.y + b.h / 2;
    ring_->width = b.w + 2 * gap;
    ring_->height = b.h + 2 * gap;
    ring_->strokeWidth = 2 * k;
    ring_->stroke = partner(section, ground, 3);
    ring_->isVisible = b.w > 0 && b.h > 0;
}

}  // namespace plat
