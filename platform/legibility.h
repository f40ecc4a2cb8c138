// High contrast: the colours the stage is shown in so that every text stands out from what
// lies under it, worked out from the display objects before each frame is drawn. The objects'
// own colours stay as the screens set them; the chosen ones go to Object::contrastFill.
#pragma once
#include <functional>
#include <string>

#include "geom.h"

namespace plat {

class Object;
class Stage;

// The contrast a text needs: 4.5:1, or 3:1 from the size that counts as large.
inline constexpr float kNormalTextContrast = 4.5f;
inline constexpr float kLargeTextContrast = 3.0f;
// Text is large from 24 px of a phone 360 px wide: `deviceWidth` scales it to the device.
inline float largeTextSize(float deviceWidth) { return 24.0f * deviceWidth / 360.0f; }
inline float neededContrast(float fontSize, float largeSize) {
    return fontSize >= largeSize ? kLargeTextContrast : kNormalTextContrast;
}

// What a picture shows about (u, v) of its box (0..1 each way): the lightest and the darkest of
// its colours there, each with its coverage, when the renderer knows them (false: a picture
// not decoded yet counts as not there).
using PictureColour = std::function<bool(const std::string& file, float u, float v, Color* lightest, Color* darkest)>;

// With the stage's highContrast on: where a text falls short of its contrast against what is
// drawn under it, a shape under it (a tile, a button, a bar: not a screen's whole background)
// that is lighter than a light text is darkened (its hue kept), and what still falls short
// moves the text's own colour towards black or white.
// With it off, whatever an earlier frame chose is cleared and nothing else happens.
void makeLegible(Stage& stage, const PictureColour& pictures);

}  // namespace plat
