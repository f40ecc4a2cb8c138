#include "input.h"

#include <algorithm>
#include <cmath>

#include "widgets.h"

namespace plat {

namespace {

bool leafContains(Object* o, float px, float py) {
    Affine inv;
    if (!o->worldTransform().invert(inv)) return false;
    Point l = inv.apply(px, py);
    if (o->kind == Kind::Circle) {
        float r = o->width / 2, dx = l.x - r, dy = l.y - r;
        return dx * dx + dy * dy <= r * r;
    }
    return l.x >= 0 && l.y >= 0 && l.x <= o->width && l.y <= o->height;
}

bool insideClips(Object* o, float px, float py) {
    for (Group* p = o->parent; p; p = p->parent) {
        if (!p->clips()) continue;
        Affine inv;
        if (!p->worldTransform().invert(inv)) return false;
        Point l = inv.apply(px, py);
        if (l.x < 0 || l.y < 0 || l.x > p->clipW || l.y > p->clipH) return false;
    }
    return true;
}

bool groupContains(Group* g, float px, float py) {
    if (g->clips()) {
        Affine inv;
        if (!g->worldTransform().invert(inv)) return false;
        Point l = inv.apply(px, py);
        return l.x >= 0 && l.y >= 0 && l.x <= g->clipW && l.y <= g->clipH;
    }
    for (auto& c : g->children) {
        if (!c->isVisible) continue;
        if (c->kind == Kind::Group) {
            if (groupContains(static_cast<Group*>(c.get()), px, py)) return true;
        } else if (leafContains(c.get(), px, py)) {
            return true;
        }
    }
    return false;
}

bool hittable(Object* o, float px, float py) {
    if (o->removed() || !o->visibleInTree() || o->effectiveAlpha() <= 0) return false;
    if (!insideClips(o, px, py)) return false;
    return o->kind == Kind::Group ? groupContains(static_cast<Group*>(o), px, py) : leafContains(o, px, py);
}

void collect(Object* o, float px, float py, bool taps, std::vector<Object*>& out) {
    if (!o->isVisible || o->removed()) return;
    if (o->kind == Kind::Group) {
        auto* g = static_cast<Group*>(o);
        for (size_t i = g->children.size(); i-- > 0;) collect(g->children[i].get(), px, py, taps, out);
    }
    bool has = taps ? bool(o->onTap) : bool(o->onTouch);
    if (has && hittable(o, px, py)) out.push_back(o);
}

}  // namespace

// A touch that began on a screen keeps acting on it only while that screen is current: once the
// screen is left (its hide step has run), a finger lifted over one of its buttons does nothing.
bool Input::onLeftScreen(const Object* o) const {
    for (const Object* p = o; p; p = p->parent) {
        if (p->parent != stage_.scenes()) continue;
        return p != scenes_.currentView();
    }
    return false;
}

void Input::touchDown(float x, float y) {
    if (focusTouched_) focusTouched_();  // a finger puts the keyboard's ring away
    if (touch_.active) touchUp(touch_.x, touch_.y);
    Touch& t = touch_;
    t = Touch{};
    t.active = true;
    t.x0 = t.x = x;
    t.y0 = t.y = y;
    std::vector<Object*> cands;
    // While an alert is open only the alert takes input; otherwise the current screen and what
    // lies on the stage above it. A screen fading out is already left and takes nothing.
    // A screen still fading in takes nothing either: a double tap must not act on the screen
    // that the first tap opened.
    std::vector<Group*> scopes;
    if (Group* alert = services_.alertView()) {
        scopes.push_back(alert);
    } else {
        scopes = {stage_.alerts(), stage_.top()};
        Group* current = scenes_.currentView();
        if (current && !scenes_.fadingIn(current)) scopes.push_back(current);
    }
    for (Group* scope : scopes) collect(scope, x, y, false, cands);
    const size_t alertsBefore = services_.alertCount();
    for (Object* c : cands) {
        if (c->removed()) continue;
        TouchEvent e{Phase::Began, x, y, x, y, c};
        if (c->onTouch(e)) {
            if (touch_.active) touch_.focus = c;
            break;
        }
    }
    // A press that opened an alert must not answer it with its own release.
    std::vector<Object*> taps;
    if (services_.alertCount() == alertsBefore)
        for (Group* scope : scopes) collect(scope, x, y, true, taps);
    touch_.taps = taps;
    stage_.collectGarbage();
}

void Input::touchMove(float x, float y) {
    Touch& t = touch_;
    if (!t.active) return;
    t.x = x;
    t.y = y;
    float dx = x - t.x0, dy = y - t.y0;
    if (t.focus && !t.focus->removed() && onLeftScreen(t.focus)) {
        Object* old = t.focus;
        t.focus = nullptr;
        old->onTouch(TouchEvent{Phase::Cancelled, x, y, t.x0, t.y0, old});
    }
    const float slop = std::max(10.0f, device_.W * 0.015f);
    if (t.focus && !t.focus->removed()) {
        // A drag that starts on something inside a scroll view scrolls it instead.
        if (!dynamic_cast<ScrollView*>(t.focus)) {
            if (ScrollView* sv = enclosingScrollView(t.focus)) {
                bool vy = sv->canScrollY() && std::fabs(dy) > slop && std::fabs(dy) >= std::fabs(dx);
                bool vx = sv->canScrollX() && std::fabs(dx) > slop && std::fabs(dx) > std::fabs(dy);
                if (vx || vy) {
                    Object* old = t.focus;
                    old->onTouch(TouchEvent{Phase::Cancelled, x, y, t.x0, t.y0, old});
                    t.focus = sv;
                    t.taps.clear();
                    sv->handleTouch(TouchEvent{Phase::Began, t.x0, t.y0, t.x0, t.y0, sv});
                }
            }
        }
        if (t.focus && !t.focus->removed())
            t.focus->onTouch(TouchEvent{Phase::Moved, x, y, t.x0, t.y0, t.focus});
    }
    if (std::hypot(dx, dy) > slop) t.taps.clear();
    stage_.collectGarbage();
}

void Input::touchUp(float x, float y) {
    if (!touch_.active) return;
    if (x != touch_.x || y != touch_.y) touchMove(x, y);
    Touch& t = touch_;
    t.active = false;
    Object* f = t.focus;
    t.focus = nullptr;
    if (f && !f->removed())
        f->onTouch(TouchEvent{onLeftScreen(f) ? Phase::Cancelled : Phase::Ended, x, y, t.x0, t.y0, f});
    auto taps = std::move(t.taps);
    t.taps.clear();
    for (Object* c : taps) {
        if (c->removed() || onLeftScreen(c) || !hittable(c, x, y)) continue;
        if (c->onTap(TapEvent{x, y, c})) break;
    }
    stage_.collectGarbage();
}

void Input::touchCancel() {
    if (!touch_.active) return;
    Touch& t = touch_;
    t.active = false;
    Object* f = t.focus;
    t.focus = nullptr;
    t.taps.clear();
    if (f && !f->removed()) f->onTouch(TouchEvent{Phase::Cancelled, t.x, t.y, t.x0, t.y0, f});
    stage_.collectGarbage();
}

namespace {
// The part of a scroll area's viewport that lies on the screen.
RectF viewportOnScreen(const ScrollView* s, float W, float H) {
    Affine t = s->worldTransform();
    Point a = t.apply(0, 0), b = t.apply(s->clipW, s->clipH);
    float x0 = std::max(std::min(a.x, b.x), 0.0f), x1 = std::min(std::max(a.x, b.x), W);
    float y0 = std::max(std::min(a.y, b.y), 0.0f), y1 = std::min(std::max(a.y, b.y), H);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}
}  // namespace

bool Input::wheel(float x, float y, float dy, float dx) {
    // A finger on the glass or an open alert owns the screen; the wheel waits.
    Group* current = scenes_.currentView();
    if (touch_.active || services_.alertOpen() || !current) return false;
    std::vector<Object*> cands;
    collect(current, x, y, false, cands);
    if (cands.empty()) return false;
    // The topmost object under the pointer decides: the bar or a background above a scroll
    // area keeps the wheel from it, as it would keep a finger.
    Object* top = cands.front();
    ScrollView* sv = dynamic_cast<ScrollView*>(top);
    if (!sv) sv = enclosingScrollView(top);
    if (!sv) return false;
    bool moved = sv->scrollBy(dx, dy);
    if (moved) trace_.emit({{"ev", "scroll"}, {"by", "wheel"}, {"x", sv->scrollX()}, {"y", sv->scrollY()}});
    return moved;
}

ScrollView* Input::mainScrollView() {
    Group* current = scenes_.currentView();
    if (!current) return nullptr;
    ScrollView* best = nullptr;
    float bestArea = 0;
    const float W = float(device_.W), H = float(device_.H);
    for (ScrollView* s : scrollViews_) {
        if (s->removed() || !s->visibleInTree() || !s->canScrollY()) continue;
        const Object* p = s;
        while (p && p->parent != current->parent) p = p->parent;
        if (p != current) continue;
        RectF v = viewportOnScreen(s, W, H);
        if (v.w * v.h > bestArea) {
            bestArea = v.w * v.h;
            best = s;
        }
    }
    return best;
}

void Input::startTextInput(TextHandler h) {
    const bool was = bool(textHandler_);
    textHandler_ = std::move(h);
    if (!was && !keyboardHeld_) services_.textInput(true);
}

void Input::stopTextInput() {
    if (!textHandler_) return;
    textHandler_ = nullptr;
    if (!keyboardHeld_) services_.textInput(false);
}

void Input::holdKeyboard(bool on) {
    if (on == keyboardHeld_) return;
    keyboardHeld_ = on;
    if (on)
        keyboardWas_ = bool(textHandler_);
    else if (keyboardWas_ != bool(textHandler_))
        services_.textInput(bool(textHandler_));
}

void Input::textInput(const std::string& utf8) {
    if (!textHandler_ || utf8.empty()) return;
    auto h = textHandler_;  // the handler may stop typing
    h(TextEdit{utf8, false, false});
    stage_.collectGarbage();
}

void Input::key(const std::string& name, const std::string& phase) {
    if (phase != "down" && focusKeys_.erase(name)) return;
    // A held Enter or Space acts once; held Tab and arrows go on moving.
    if (phase == "down" && focusKeys_.count(name) && (name == "return" || name == "space")) return;
    if (phase == "down" && focusTake_ && !textHandler_ && !touch_.active && focusTake_(name)) {
        focusKeys_.insert(name);
        stage_.collectGarbage();
        return;
    }
    const std::string k = name == "backspace" && !textHandler_ ? "back" : name;
    // A held key repeats "down" without an "up": only the first press counts (but a held
    // Backspace goes on erasing).
    if (phase == "down" && !heldKeys_.insert(k).second && !(textHandler_ && k == "backspace")) return;
    if (phase != "down") heldKeys_.erase(k);
    if (k == "back" && services_.alertOpen()) {
        // The system closes its dialog on the back key; the app does not see that press.
        if (phase == "down") services_.answerAlert(0);
        stage_.collectGarbage();
        return;
    }
    if (textHandler_ && (k == "backspace" || k == "return")) {
        // Typing takes its own keys; the back key itself still leads back.
        if (phase == "down") {
            auto h = textHandler_;
            h(TextEdit{"", k == "backspace", k == "return"});
        }
        stage_.collectGarbage();
        return;
    }
    if (phase == "down" && !services_.alertOpen() && !touch_.active &&
        (k == "pageup" || k == "pagedown" || k == "home" || k == "end")) {
        if (ScrollView* sv = mainScrollView()) {
            // A page is the part of the viewport on screen, less a little overlap to read on from.
            float page = 0.9f * viewportOnScreen(sv, float(device_.W), float(device_.H)).h;
            float cur = std::clamp(sv->scrollY(), sv->minScrollY(), sv->maxScrollY());
            float to = k == "pageup"     ? cur - page
                       : k == "pagedown" ? cur + page
                       : k == "home"     ? sv->minScrollY()
                                         : sv->maxScrollY();
            if (sv->scrollBy(0, to - cur))
                trace_.emit({{"ev", "scroll"}, {"by", k}, {"x", sv->scrollX()}, {"y", sv->scrollY()}});
        }
    }
    if (keyHandler_) keyHandler_(KeyEvent{k, phase});
    stage_.collectGarbage();
}

void Input::objectRemoved(Object* o) {
    if (touch_.focus == o) touch_.focus = nullptr;
    auto& taps = touch_.taps;
    taps.erase(std::remove(taps.begin(), taps.end(), o), taps.end());
}

}  // namespace plat
