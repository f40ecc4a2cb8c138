#include "access.h"

#include <algorithm>
#include <cmath>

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
    r.advance(0);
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

bool activateNode(Runtime& r, uint64_t id) {
    r.advance(0);
    for (auto& n : actionNodes(r)) {
        if (n.id != id) continue;
        Object* o = n.object;
        if (ScrollView* sv = enclosingScrollView(o)) {
            // Bring it into the middle of its scroll area when it lies (partly) out of view.
            Affine T = sv->worldTransform();
            Point top = T.apply(0, 0), end = T.apply(sv->clipW, sv->clipH);
            RectF b = o->screenBounds();
            const float viewH = end.y - top.y, viewW = end.x - top.x;
            if (b.y < top.y || b.y + b.h > end.y || b.x < top.x || b.x + b.w > end.x) {
                float sx = sv->scrollX() + (b.x + b.w / 2) - (top.x + viewW / 2);
                float sy = sv->scrollY() + (b.y + b.h / 2) - (top.y + viewH / 2);
                sx = std::clamp(sx, sv->minScrollX(), std::max(sv->minScrollX(), sv->maxScrollX()));
                sy = std::clamp(sy, sv->minScrollY(), std::max(sv->minScrollY(), sv->maxScrollY()));
                sv->scrollTo(sv->canScrollX() ? sx : sv->scrollX(), sv->canScrollY() ? sy : sv->scrollY());
            }
        }
        Point p;
        if (!shownCentre(r, o, &p)) return false;
        r.input().touchDown(p.x, p.y);
        r.input().touchUp(p.x, p.y);
        return true;
    }
    return false;
}

}  // namespace plat
