// A screen's declaration: everything the rest of the app knows of a screen (where it sits, where
// it leads, how it is built, what its first frames need) in one descriptor that its own file
// registers beside its `create`. Navigation, preparation and the web build read the registry.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../platform/scenes.h"

namespace app {

struct TextStyle {
    std::string font;
    float size = 0;
    std::string letters;  // the ones drawn in it; empty: preparedLetters()
};
// The distinct letters of `texts` (blanks left out), in code point order: a style that draws
// only these texts prepares these and leaves the atlases' room to the screens after it.
std::string lettersOf(const std::vector<std::string>& texts);
// The distinct letters of `texts` not in `drawn`, in the order the texts first show them.
std::string lettersAfter(const std::vector<std::string>& texts, const std::string& drawn);
// A long text as a screen lays it out: measuring its words and lines is most of what a first
// build costs, and the font backend keeps what it measured.
struct TextBlock {
    std::string text, font;
    float size = 0, wrapWidth = 0;
};
// Short texts laid out alike as blocks of a few each, one paragraph per text: a block lays
// each paragraph out on its own, so it measures what laying the texts out one by one does, in
// fewer and still short slices.
std::vector<TextBlock> blocksOf(const std::vector<std::string>& texts, const std::string& font, float size,
                                float wrapWidth, size_t perBlock);
// What a screen's first frames draw and load, at the device's current sizes.
struct ScreenNeeds {
    std::vector<std::string> pictures;
    std::vector<std::string> sounds;   // the ones it loads whole
    std::vector<std::string> streams;  // opened as it is built, or on its first tap
    std::vector<TextStyle> texts;
    // Letters it draws only later in a visit (the deck's other cards), in the order they come:
    // prepared once the screen stands, first of all, so that the screens one tap away keep
    // the atlases' room for what they draw first.
    std::vector<TextStyle> laterTexts;
    std::vector<TextBlock> blocks;
    // Files it shows or plays later in a visit: the browser fetches them with the screen, but
    // nothing is prepared ahead for them.
    std::vector<std::string> later;
};

// A screen's declaration. At each visit `visit` runs first (what the screen resets or opens
// before it is built), then the scene is made with `create`, `hide` and `destroy`; a shared
// builder that makes the handlers itself gives `handlers` instead.
struct Screen {
    std::string id;
    std::string parent = "menu";           // where its back key and back button lead
    std::vector<std::string> alsoLeadsTo;  // what a tap opens besides its children and its parent
    // Set when no tap on its parent opens it (the body map opens from its introduction only): its
    // parent then does not prepare it, and the screen named here lists it in alsoLeadsTo.
    std::string openedFrom;
    std::string effect = "crossFade";  // how the app's own navigation opens it
    std::function<void()> visit;
    std::function<void(plat::Scene&)> create, hide, destroy;
    std::function<plat::SceneHandlers()> handlers;
    std::function<ScreenNeeds()> needs;  // at the device's current sizes
};
// The scene handlers of one visit.
plat::SceneHandlers handlersOf(const Screen& s);

// Each screen's file registers its descriptor from a static initialiser.
struct ScreenRegistrar {
    explicit ScreenRegistrar(Screen s);
};

// ---- views of the registry ---------------------------------------------------------------------
const std::map<std::string, Screen>& screens();
const Screen* screenOf(const std::string& id);  // null for an id nobody registered
// Every scene id of the app, in id order.
const std::vector<std::string>& sceneIds();
// The parent of each screen but the main menu.
const std::map<std::string, std::string>& backTargets();
std::string backTarget(const std::string& id);  // "menu" for ids not registered
// The screens one tap on `id` can open: its children (those not opened from elsewhere), the ones
// it also leads to, its parent last.
std::vector<std::string> leadsTo(const std::string& id);
ScreenNeeds needsOf(const std::string& id);  // empty for an id nobody registered

// What the start-up shows and loads before any screen: the splash, the click.
ScreenNeeds startNeeds();
// Every screen's files at the device's current sizes, and the start's, for the web build:
// {"start": L, "screens": {id: L}, "faces": {face: font file}} with L = {"pictures", "sounds",
// "streams", "fonts", "later"} (fonts as the bundled files inside the assets).
plat::json needsJson();

// Opens a registered screen by the opening rule, with its own effect.
bool show(const std::string& id);

}  // namespace app
