// Scenes: the registry of screens by id, navigation between them with its effects (a cut or
// a cross-fade), and each screen's lifecycle (create once, show, hide, destroy).
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "clock.h"
#include "display.h"
#include "trace.h"

namespace plat {

struct Scene;
struct SceneHandlers {
    std::function<void(Scene&)> create, show, hide, destroy;
};
struct Scene {
    std::string id;
    Group* view = nullptr;
    SceneHandlers handlers;
};
using SceneFactory = std::function<SceneHandlers()>;  // runs the module's load-time work

class Scenes {
public:
    // Scenes' views are made in `layer`; `onNavigate` runs when a screen is about to be left
    // for another.
    Scenes(Group* layer, const Clock& clock, Trace& trace, std::function<void()> onNavigate)
        : layer_(layer), clock_(clock), trace_(trace), onNavigate_(std::move(onNavigate)) {}
    void registerScene(const std::string& id, SceneFactory f);
    // False (and a log line) for an id nobody registered.
    bool gotoScene(const std::string& id, const std::string& effect = "crossFade", double ms = 0);
    void removeHidden();
    // Builds the screen on show again at once (a cut, no fade), with the layout parameters in
    // force now: the text scale, the device's size. Its hide and destroy run first, then its
    // create, as on a new visit; the hidden scenes go. False without a current screen.
    bool rebuildCurrent();
    void removeScene(const std::string& id);
    std::string currentSceneId() const;
    Group* currentView() const;  // null before the first screen
    Scene* scene(const std::string& id);
    std::vector<std::string> sceneIds() const;  // existing scenes, current last
    void clear();                               // drops every scene without its handlers
    // Asked before a scene is built: true when it can open now. Otherwise the gate keeps
    // `proceed` and calls it once the scene's files are at hand (the browser fetches them);
    // the opening then happens unless another one was asked for in between.
    using Gate = std::function<bool(const std::string& id, std::function<void()> proceed)>;
    void setGate(Gate g) { gate_ = std::move(g); }
    // With less motion every cross-fade is a cut.
    void setCutsOnly(bool on) { cutsOnly_ = on; }
    // Asked of a screen just built, and at every step after: true once what it draws first is
    // at hand (the window's pictures decode off the drawing thread). Until then, for at most
    // kHoldMs, its cut or cross-fade waits and the screen before stands as it was; after that
    // the change goes on regardless. Without one, every change starts at once.
    using Ready = std::function<bool(Group* view)>;
    void setReady(Ready r) { ready_ = std::move(r); }
    static constexpr double kHoldMs = 1000;
    bool waiting() const { return held_.in != nullptr; }  // a change waits for its pictures

    // Cross-fades under way, or a change waiting for its screen's pictures.
    bool fading() const { return !fades_.empty() || held_.in; }
    bool fadingIn(const Group* view) const;  // the view is still fading in (or waits to)
    double nextFadeEnd() const;              // +inf without fades
    void stepFades(double t);
    void objectRemoved(Object* o);  // a view that goes ends its fade

private:
    struct Fade {
        Group* in = nullptr;
        Group* out = nullptr;
        double start = 0, ms = 0;
    };
    // A change whose screen is built but not yet shown: `out` is the screen on show meanwhile.
    struct Held {
        Group* in = nullptr;
        Group* out = nullptr;
        bool fade = false;
        double ms = 0, since = 0;
    };
    // Shows `in` in place of `out`: a cross-fade from now, or a cut.
    void change(Group* in, Group* out, bool fade, double ms);
    void unhold(Object* view);  // a view that goes ends a change waiting on it
    Ready ready_;
    Held held_;
    Group* layer_;
    const Clock& clock_;
    Trace& trace_;
    std::function<void()> onNavigate_;
    std::map<std::string, SceneFactory> factories_;
    Gate gate_;
    bool cutsOnly_ = false;
    unsigned long long asks_ = 0;  // every gotoScene counts, so a late gate answer can see it is stale
    std::vector<std::unique_ptr<Scene>> scenes_;
    Scene* current_ = nullptr;
    std::vector<Fade> fades_;
};

}  // namespace plat
