/*
 * Navigation makes a screen current at once, but what the display shows may follow later.
 * gotoScene finds or builds the scene, runs its handlers, then either calls change or parks the
 * change in `held_`. stepFades, driven with the clock's time, releases a parked change and moves
 * alphas until each fade ends. `held_` and `fades_` keep plain pointers to views the scenes own,
 * so removal goes through unhold and objectRemoved to drop them before a step can write through
 * one.
 */
#include "scenes.h"

#include <algorithm>
#include <limits>

namespace plat {

// Registering an id again replaces its factory; a scene already built keeps the handlers it has.
void Scenes::registerScene(const std::string& id, SceneFactory f) { factories_[id] = std::move(f); }

// Null also for a registered id whose scene is not built, which is how gotoScene knows it must
// build one.
Scene* Scenes::scene(const std::string& id) {
    for (auto& s : scenes_)
        if (s->id == id) return s.get();
    return nullptr;
}

std::string Scenes::currentSceneId() const { return current_ ? current_->id : std::string(); }

std::vector<std::string> Scenes::sceneIds() const {
    std::vector<std::string> ids;
    for (auto& s : scenes_)
        if (s.get() != current_) ids.push_back(s->id);
    if (current_) ids.push_back(current_->id);
    return ids;
}

bool Scenes::gotoScene(const std::string& id, const std::string& effect, double ms) {
    // Counted before any early return, so even a request for the current screen makes a pending
    // gate answer stale: ask 5 waits, ask 6 comes, and the `proceed` of 5 finds asks_ at 6 and
    // does nothing.
    const unsigned long long ask = ++asks_;
    if (gate_ && !scene(id) && factories_.count(id)) {
        auto proceed = [this, ask, id, effect, ms] {
            if (ask == asks_) gotoScene(id, effect, ms);
        };
        // True here means accepted, not opened: the current scene has not changed yet.
        if (!gate_(id, proceed)) return true;
    }
    Scene* target = scene(id);
    bool fresh = false;
    if (!target) {
        auto f = factories_.find(id);
        if (f == factories_.end()) {
            trace_.log("scene not found: " + id);
            return false;
        }
        auto sc = std::make_unique<Scene>();
        sc->id = id;
        sc->view = newGroup(layer_);
        sc->view->name = "scene:" + id;
        scenes_.push_back(std::move(sc));
        target = scenes_.back().get();
        fresh = true;
        target->handlers = f->second();  // the module's load-time work
    }
    if (target == current_) return true;
    if (onNavigate_) onNavigate_();
    bool fade = effect == "crossFade" && ms > 0 && !cutsOnly_;
    trace_.emit({{"ev", "scene"}, {"id", id}, {"effect", fade ? "crossFade" : "none"}, {"ms", fade ? ms : 0}});
    Scene* old = current_;
    // What is on show now: the screen before a change that still waits is what stands.
    Group* shown = held_.in ? held_.out : (old ? old->view : nullptr);
    // With A standing while B waits, a move to C takes A as `shown`: B was never seen, so C
    // replaces A.
    if (held_.in && held_.in != target->view) held_.in->isVisible = false;
    held_ = {};
    current_ = target;
    layer_->adopt(target->view);
    target->view->isVisible = true;
    // The old screen is hidden before the new one is built, so that its leaving work (stopping
    // sounds, writing files) is done before the next screen reads or plays anything.
    if (old && old->handlers.hide) old->handlers.hide(*old);
    if (fresh && target->handlers.create) target->handlers.create(*target);
    if (current_ != target) return true;  // the create step navigated elsewhere
    // Going back to the screen that still stands needs no wait: its view equals `shown`, and
    // change then simply leaves it visible and opaque.
    if (ready_ && target->view != shown && !ready_(target->view)) {
        target->view->isVisible = false;
        held_ = {target->view, shown, fade, ms, clock_.now()};
    } else {
        change(target->view, shown, fade, ms);
    }
    // Runs even while the change is held, so a screen's show step can come before its view is
    // visible.
    if (target->handlers.show) target->handlers.show(*target);
    return true;
}

void Scenes::change(Group* in, Group* out, bool fade, double ms) {
    // A view entering again in mid-fade starts afresh; an older fade left in the list would write
    // to the same alpha at every step.
    fades_.erase(std::remove_if(fades_.begin(), fades_.end(), [&](auto& f) { return f.in == in || f.out == in; }),
                 fades_.end());
    in->isVisible = true;
    if (fade && out && out != in) {
        in->alpha = 0;
        fades_.erase(std::remove_if(fades_.begin(), fades_.end(), [&](auto& g) { return g.in == out; }),
                     fades_.end());
        fades_.push_back({in, out, clock_.now(), ms});
    } else if (fade && !out) {
        in->alpha = 0;
        fades_.push_back({in, nullptr, clock_.now(), ms});
    } else {
        in->alpha = 1;
        if (out && out != in) out->isVisible = false;
    }
}

void Scenes::stepFades(double t) {
    // The fade is timed from its release, not from the request, so waiting takes nothing off its
    // length.
    if (held_.in && (t - held_.since >= kHoldMs || !ready_ || ready_(held_.in))) {
        const Held h = held_;
        held_ = {};
        change(h.in, h.out, h.fade, h.ms);
    }
    for (size_t k = 0; k < fades_.size();) {
        Fade& f = fades_[k];
        // A fade begun at 1000 for 400 ms has p = 0.25 at 1100: the new view at 0.25, the old at
        // 0.75.
        double p = f.ms > 0 ? std::clamp((t - f.start) / f.ms, 0.0, 1.0) : 1.0;
        if (f.in) f.in->alpha = float(p);
        if (f.out) f.out->alpha = float(1 - p);
        if (p >= 1.0) {
            if (f.out) {
                f.out->isVisible = false;
                // Hidden now, but opaque again for its next showing.
                f.out->alpha = 1;
            }
            fades_.erase(fades_.begin() + long(k));
        } else {
            ++k;
        }
    }
}

void Scenes::removeHidden() {
    // The ids are copied first because removeScene erases from `scenes_`, which would break a loop
    // over it.
    std::vector<std::string> ids;
    for (auto& s : scenes_)
        if (s.get() != current_) ids.push_back(s->id);
    for (auto& id : ids) removeScene(id);
}

bool Scenes::rebuildCurrent() {
    if (!current_) return false;
    // A copy, since removeScene destroys the scene that holds the id. With the scene gone,
    // gotoScene takes the building path and runs the factory again.
    const std::string id = current_->id;
    removeHidden();
    removeScene(id);
    return gotoScene(id, "none", 0);
}

void Scenes::removeScene(const std::string& id) {
    auto it = std::find_if(scenes_.begin(), scenes_.end(), [&](auto& s) { return s->id == id; });
    if (it == scenes_.end()) return;
    std::unique_ptr<Scene> sc = std::move(*it);
    scenes_.erase(it);
    unhold(sc->view);
    // Only the current scene still owes its hide step; the others ran it when they were left.
    if (sc.get() == current_) {
        if (sc->handlers.hide) sc->handlers.hide(*sc);
        current_ = nullptr;
    }
    if (sc->handlers.destroy) sc->handlers.destroy(*sc);
    removeObject(sc->view);
}

Group* Scenes::currentView() const { return current_ ? current_->view : nullptr; }

void Scenes::clear() {
    fades_.clear();
    held_ = {};
    scenes_.clear();
    current_ = nullptr;
}

bool Scenes::fadingIn(const Group* view) const {
    if (held_.in && held_.in == view) return true;
    return std::any_of(fades_.begin(), fades_.end(), [&](auto& f) { return f.in == view; });
}

// A held change is not counted: with nothing but that, the result is infinity.
double Scenes::nextFadeEnd() const {
    double n = std::numeric_limits<double>::infinity();
    for (auto& f : fades_) n = std::min(n, f.start + f.ms);
    return n;
}

void Scenes::unhold(Object* o) {
    if (!o || (held_.in != o && held_.out != o)) return;
    // The screen that waited, or the one standing for it, goes: the change is made now.
    const Held h = held_;
    held_ = {};
    // If the standing view goes, the waiting one is cut in, with no `out` to touch; if the waiting
    // view itself goes, its change is just dropped.
    if (h.in != o) change(h.in, nullptr, false, 0);
}

void Scenes::objectRemoved(Object* o) {
    unhold(o);
    fades_.erase(std::remove_if(fades_.begin(), fades_.end(), [&](auto& f) { return f.in == o || f.out == o; }),
                 fades_.end());
}

}  // namespace plat
