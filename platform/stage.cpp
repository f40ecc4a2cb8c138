#include "stage.h"

namespace plat {

Stage::Stage() {
    scenes_ = newGroup(&root_);
    top_ = newGroup(&root_);
    alerts_ = newGroup(&root_);
    overlay_ = newGroup(&root_);
}

// Removed objects go before the tree, as they did when they were freed one event at a time.
Stage::~Stage() { collectGarbage(); }

void Stage::collectGarbage() {
    // Freeing an object may remove others (a page's destructor), so until none are left.
    while (!graveyard_.empty()) {
        auto g = std::move(graveyard_);
        graveyard_.clear();
        g.clear();
    }
}

}  // namespace plat
