// What a screen reader (and the keyboard) finds on the screen, read off the display objects:
// the texts, buttons and links, and the pictures that carry meaning, in reading order, each
// where it is drawn. Nothing is declared per screen; an object may only name itself (`label`)
// or say what it is (`role`).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime.h"
#include "trace.h"

namespace plat {

struct AccessNode {
    enum Kind { Heading, Text, Button, Link, Picture };
    Kind kind = Text;
    std::string name;
    RectF box;  // screen bounds in device pixels (inside a scroll area it may lie out of view)
    Object* object = nullptr;
    // Stable while the object lives: the page keeps its element across rebuilds by it.
    uint64_t id = 0;
};

struct AccessTree {
    std::string scene;   // the screen they belong to
    bool alert = false;  // the nodes are an open alert's (title first, then message, buttons)
    std::vector<AccessNode> nodes;
};

// The tree of the current screen, or of the open alert alone (it takes all input).
AccessTree accessTree(Runtime& r);
// {"scene", "alert", "fading", "W", "H", "nodes": [{"id", "kind", "name", "x", "y", "w", "h"}]}
json accessJson(Runtime& r);
// Acts on the node `id` of the current tree as a finger would: a scroll area that holds it out
// of view is scrolled to show it, then it is tapped at the middle of its visible part. False
// when no such node is there now (the screen changed) or it is not a button or link.
bool activateNode(Runtime& r, uint64_t id);
// The buttons and links of the current tree, in reading order (what Tab moves through).
std::vector<AccessNode> actionNodes(Runtime& r);
// The part of an object's bounds that can be seen: inside the screen and inside every clipping
// ancestor (a scroll view). Empty when none of it shows.
RectF shownPart(Object* o, float W, float H);
// Brings `o` into the middle of its scroll area's view when it lies (partly) out of it.
void reveal(Object* o);

// The keyboard's way through a screen: Tab and Shift+Tab ("tab", "backtab") move the focus over
// the buttons and links in reading order, the arrows to the nearest one in their direction
// (along a list, between paired buttons), Enter and Space ("return", "space") act on it as a
// tap. The ring shows only once a key has moved the focus; a touch or a new screen puts it away.
class KeyboardFocus {
public:
    // True when the key was the focus's (it goes no further).
    bool key(Runtime& r, const std::string& k);
    void hide() { shown_ = false; }
    // Moves the focus to a node (the page's own focus moved there) and shows the ring.
    bool focus(Runtime& r, uint64_t id);
    // The node the ring is on now, if it shows.
    const AccessNode* current(Runtime& r);
    uint64_t currentId() const { return shown_ ? id_ : 0; }
    // Puts the ring (in the stage's overlay) where the focus is now, or hides it.
    void drawRing(Runtime& r);

private:
    std::vector<AccessNode> nodes_;
    AccessNode node_;
    uint64_t id_ = 0;
    bool shown_ = false;
    bool alert_ = false;  // an alert was open when the focus moved (its ids are not the screen's)
    Object* ring_ = nullptr;
};

// The middle of the part of `o` that shows, inside the screen and every clipping scroll area;
// false when none of it shows.
bool shownCentre(Runtime& r, Object* o, Point* p);

}  // namespace plat
