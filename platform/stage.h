// The stage: the root of all drawing, and the place removed objects wait until no handler can
// still be using them. Layers, bottom to top: scenes, then objects drawn straight onto the
// stage (the splash), then alerts, then what the layer itself draws over everything (the
// keyboard's focus ring), which is neither read nor touched.
#pragma once
#include <memory>
#include <vector>

#include "display.h"

namespace plat {

class Stage {
public:
    Stage();
    ~Stage();
    Group* root() { return &root_; }
    Group* scenes() { return scenes_; }
    Group* top() { return top_; }
    Group* alerts() { return alerts_; }
    Group* overlay() { return overlay_; }
    // What shows where no object is drawn (e.g. while a screen fades in over nothing).
    Color clearColor{0, 0, 0, 1};

    // High contrast (legibility.h): on or off, the font size from which a text counts as large,
    // the screen's size, and whether colours were chosen for the frames drawn so far.
    struct Contrast {
        bool on = false;
        float largeText = 48;
        float width = 720, height = 1280;
        bool chosen = false;
    } contrast;
    // False: frames are drawn without their texts, colours chosen as with them (the contrast
    // test reads what lies under each text).
    bool drawTexts = true;

    // Keeps a removed object until collectGarbage(), after the current event.
    void discard(std::unique_ptr<Object> o) { graveyard_.push_back(std::move(o)); }
    void collectGarbage();

private:
    Group root_;
    Group* scenes_;
    Group* top_;
    Group* alerts_;
    Group* overlay_;
    std::vector<std::unique_ptr<Object>> graveyard_;
};

}  // namespace plat
