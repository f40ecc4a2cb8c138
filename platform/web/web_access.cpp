// What the page's accessibility layer (web/access.js) asks of the app: the tree a screen reader
// reads, and a node acted on as a finger would.
#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "../access.h"
#include "../scenes.h"
#include "web_bridge.h"

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* rovnodukh_access() {
    static std::string out;
    double now = 0;
    if (!plat::web::appTime(&now)) return "{}";
    plat::rt().advanceTo(now);
    out = plat::accessJson(plat::rt()).dump();
    return out.c_str();
}

// True when the node was there and tapped; false when the screen has changed under it or is
// still fading in (the page may ask again).
EMSCRIPTEN_KEEPALIVE int rovnodukh_activate(const char* id) {
    double now = 0;
    if (!plat::web::appTime(&now)) return 0;
    plat::Runtime& r = plat::rt();
    r.advanceTo(now);
    if (r.scenes().fading()) return 0;
    bool ok = plat::activateNode(r, std::strtoull(id, nullptr, 10));
    plat::web::redrawSoon();
    return ok ? 1 : 0;
}

}  // extern "C"
