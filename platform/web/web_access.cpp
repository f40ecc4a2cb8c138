// What the page's accessibility layer (web/access.js) asks of the app: the tree a screen reader
// reads, a node acted on as a finger would, and the keyboard's focus shared with the page's.
#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "../access.h"
#include "../host.h"
#include "../scenes.h"
#include "web_bridge.h"

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* rovnodukh_access() {
    static std::string out;
    double now = 0;
    if (!plat::web::appTime(&now)) return "{}";
    plat::Host(plat::rt()).advanceTo(now);
    out = plat::accessJson(plat::rt()).dump();
    return out.c_str();
}

// True when the node was there and tapped; false when the screen has changed under it or is
// still fading in (the page may ask again).
EMSCRIPTEN_KEEPALIVE int rovnodukh_activate(const char* id) {
    double now = 0;
    if (!plat::web::appTime(&now)) return 0;
    plat::Runtime& r = plat::rt();
    plat::Host(r).advanceTo(now);
    if (r.scenes().fading()) return 0;
    bool ok = plat::activateNode(r, std::strtoull(id, nullptr, 10));
    plat::web::redrawSoon();
    return ok ? 1 : 0;
}

// The page's own focus moved onto node `id` (Tab in the page): the app's ring goes there; "0"
// (a heading, a text) puts it away.
EMSCRIPTEN_KEEPALIVE void rovnodukh_focus(const char* id) {
    double now = 0;
    if (!plat::web::appTime(&now)) return;
    plat::Runtime& r = plat::rt();
    plat::Host(r).advanceTo(now);
    const uint64_t n = std::strtoull(id, nullptr, 10);
    if (!n || !r.keyboard().focus(r, n)) r.keyboard().hide();
    r.keyboard().drawRing(r);
    plat::web::redrawSoon();
}

// The node the app's keyboard focus is on, "0" for none (the page's focus follows the arrows).
EMSCRIPTEN_KEEPALIVE const char* rovnodukh_focused() {
    static std::string out;
    out = plat::hasRuntime() ? std::to_string(plat::rt().keyboard().currentId()) : "0";
    return out.c_str();
}

}  // extern "C"
