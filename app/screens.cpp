// The registry of screens and the views the rest of the app reads from it: ids, parents, the
// screens one tap away, each screen's first-frame needs.
#include <algorithm>

#include "../platform/assets.h"
#include "app.h"
#include "screen.h"

namespace app {

namespace {

// The map is built on the first call, so registrars running from static initialisers in other
// files find it ready, whatever their order.
std::map<std::string, Screen>& registry() {
    static std::map<std::string, Screen> r;
    return r;
}

}  // namespace

ScreenRegistrar::ScreenRegistrar(Screen s) {
    std::string id = s.id;
    // A later registration under the same id replaces the earlier one.
    registry()[id] = std::move(s);
}

const std::map<std::string, Screen>& screens() { return registry(); }

plat::SceneHandlers handlersOf(const Screen& s) {
    // A descriptor with its own `handlers` returns here, so its `visit`, `create`, `hide` and
    // `destroy` are not used.
    if (s.handlers) return s.handlers();
    // Runs while the handlers are being made, hence before `create`; each call repeats what it
    // resets or opens.
    if (s.visit) s.visit();
    return {s.create, nullptr, s.hide, s.destroy};
}

const Screen* screenOf(const std::string& id) {
    auto it = registry().find(id);
    return it == registry().end() ? nullptr : &it->second;
}

const std::vector<std::string>& sceneIds() {
    // Filled once, on the first call: a screen registered after that would be missing, so this
    // must not be called during static initialisation. The order is the map's own.
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> out;
        for (auto& [id, s] : registry()) out.push_back(id);
        return out;
    }();
    return ids;
}

const std::map<std::string, std::string>& backTargets() {
    // Fixed at the first call like sceneIds(), while backTarget() looks in the live registry.
    static const std::map<std::string, std::string> parents = [] {
        std::map<std::string, std::string> out;
        for (auto& [id, s] : registry())
            if (id != "menu") out[id] = s.parent;
        return out;
    }();
    return parents;
}

std::string backTarget(const std::string& id) {
    const Screen* s = screenOf(id);
    return s && id != "menu" ? s->parent : "menu";
}

std::vector<std::string> leadsTo(const std::string& id) {
    std::vector<std::string> out;
    for (auto& [other, s] : registry())
        if (other != id && other != "menu" && s.parent == id && s.openedFrom.empty()) out.push_back(other);
    if (const Screen* s = screenOf(id))
        for (auto& other : s->alsoLeadsTo)
            if (std::find(out.begin(), out.end(), other) == out.end()) out.push_back(other);
    // Back last: the parent was shown before, so its pictures are usually at hand already.
    if (id != "menu") {
        std::string parent = backTarget(id);
        // A parent already listed through `alsoLeadsTo` keeps its earlier place and is not
        // repeated. An unregistered id that no screen names as parent yields just "menu".
        if (std::find(out.begin(), out.end(), parent) == out.end()) out.push_back(parent);
    }
    return out;
}

ScreenNeeds needsOf(const std::string& id) {
    const Screen* s = screenOf(id);
    // Asked anew at each call, so the answer follows the device's sizes at that moment.
    return s && s->needs ? s->needs() : ScreenNeeds{};
}

plat::json needsJson() {
    auto& r = plat::rt();
    // The bundled file a face stands for, as a path inside the assets.
    const std::string fontDir = r.assets().fontPath("");
    // Cuts the folder prefix by its length, which relies on each face's path starting with what
    // fontPath("") returns.
    auto fontFile = [&](const std::string& face) {
        const std::string p = r.assets().fontPath(face);
        return "fonts/" + p.substr(fontDir.size());
    };
    plat::json faces = plat::json::object();
    // Besides returning one screen's lists, this adds each font it meets to `faces`. Two faces
    // sharing a file give two entries there but one in `fonts`.
    auto list = [&](const ScreenNeeds& n) {
        plat::json fonts = plat::json::array();
        std::vector<TextStyle> styles = n.texts;
        styles.insert(styles.end(), n.laterTexts.begin(), n.laterTexts.end());
        for (auto& t : styles) {
            const std::string file = fontFile(t.font);
            faces[t.font] = file;
            if (std::find(fonts.begin(), fonts.end(), file) == fonts.end()) fonts.push_back(file);
        }
        return plat::json{{"pictures", n.pictures},
                          {"sounds", n.sounds},
                          {"streams", n.streams},
                          {"fonts", fonts},
                          {"later", n.later}};
    };
    plat::json out{{"start", list(startNeeds())}, {"screens", plat::json::object()}};
    for (auto& id : sceneIds()) out["screens"][id] = list(needsOf(id));
    // Must follow all the calls to `list`, since `faces` is copied as it stands here.
    out["faces"] = faces;
    return out;
}

bool show(const std::string& id) {
    const Screen* s = screenOf(id);
    // An unregistered id is still passed to openScene, with the cross-fade.
    return openScene(id, s ? s->effect : "crossFade", 350);
}

}  // namespace app
