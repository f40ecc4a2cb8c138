#include "scenes.h"

#include <algorithm>
#include <limits>

namespace plat {

void Scenes::registerScene(const std::string& id, SceneFactory f) { factories_[id] = std::move(f); }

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
    const unsigned long long ask = ++asks_;
    if (gate_ && !scene(id) && factories_.count(id)) {
        auto proceed = [this, ask, id, effect, ms] {
            if (ask == asks_) gotoScene(id, effect, ms);
        };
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
    current_ = target;
    layer_->adopt(target->view);
    target->view->isVisible = true;
    // The old screen is hidden before the new one is built, so that its leaving work (stopping
    // sounds, writing files) is done before the next screen reads or plays anything.
    if (old && old->handlers.hide) old->handlers.hide(*old);
    if (fresh && target->handlers.create) target->handlers.create(*target);
    if (current_ != target) return true;  // the create step navigated elsewhere
    fades_.erase(std::remove_if(fades_.begin(), fades_.end(),
                                [&](auto& f) { return f.in == target->view || f.out == target->view; }),
                 fades_.end());
    if (fade) {
        target->view->alpha = 0;
        Fade f{target->view, old ? old->view : nullptr, clock_.now(), ms};
        if (old) {
            fades_.erase(std::remove_if(fades_.begin(), fades_.end(), [&](auto& g) { return g.in == old->view; }),
                         fades_.end());
        }
        fades_.push_back(f);
    } else {
        target->view->alpha = 1;
        if (old) old->view->isVisible = false;
    }
    if (target->handlers.show) target->handlers.show(*target);
    return true;
}

void Scenes::stepFades(double t) {
    for (size_t k = 0; k < fades_.size();) {
        Fade& f = fades_[k];
        double p = f.ms > 0 ? std::clamp((t - f.start) / f.ms, 0.0, 1.0) : 1.0;
        if (f.in) f.in->alpha = float(p);
        if (f.out) f.out->alpha = float(1 - p);
        if (p >= 1.0) {
            if (f.out) {
                f.out->isVisible = false;
                f.out->alpha = 1;
            }
            fades_.erase(fades_.begin() + long(k));
        } else {
            ++k;
        }
    }
}

void Scenes::removeHidden() {
    std::vector<std::string> ids;
    for (auto& s : scenes_)
        if (s.get() != current_) ids.push_back(s->id);
    for (auto& id : ids) removeScene(id);
}

bool Scenes::rebuildCurrent() {
    if (!current_) return false;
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
    scenes_.clear();
    current_ = nullptr;
}

bool Scenes::fadingIn(const Group* view) const {
    return std::any_of(fades_.begin(), fades_.end(), [&](auto& f) { return f.in == view; });
}

double Scenes::nextFadeEnd() const {
    double n = std::numeric_limits<double>::infinity();
    for (auto& f : fades_) n = std::min(n, f.start + f.ms);
    return n;
}

void Scenes::objectRemoved(Object* o) {
    fades_.erase(std::remove_if(fades_.begin(), fades_.end(), [&](auto& f) { return f.in == o || f.out == o; }),
                 fades_.end());
}

}  // namespace plat
