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
// The middle of the part of `o` that shows, inside the screen and every clipping scroll area;
// false when none of it shows.
bool shownCentre(Runtime& r, Object* o, Point* p);

}  // namespace plat
