// Contrast of colours as readers see it: relative luminance and the contrast ratio of two
// colours (1 to 21), and a colour moved towards black or white, keeping its hue, until it
// stands out enough against another.
#pragma once
#include <algorithm>
#include <cmath>

#include "geom.h"

namespace plat {

inline float channelLinear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
inline float luminance(const Color& c) {
    return 0.2126f * channelLinear(c.r) + 0.7152f * channelLinear(c.g) + 0.0722f * channelLinear(c.b);
}
inline float contrastRatio(const Color& a, const Color& b) {
    float la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}
// `c` over `under` at its own alpha.
inline Color over(const Color& c, const Color& under) {
    return {c.r * c.a + under.r * (1 - c.a), c.g * c.a + under.g * (1 - c.a), c.b * c.a + under.b * (1 - c.a), 1};
}
// `c` mixed with black or white (whichever leaves more contrast against `against`) just far
// enough to reach `ratio`; the nearest of the two ends where neither reaches it.
inline Color partner(const Color& c, const Color& against, float ratio) {
    Color base{c.r, c.g, c.b, 1};
    if (contrastRatio(base, against) >= ratio) return base;
    const bool darker = contrastRatio({0, 0, 0, 1}, against) >= contrastRatio({1, 1, 1, 1}, against);
    const float end = darker ? 0.0f : 1.0f;
    Color m = base;
    for (int i = 1; i <= 40; ++i) {
        float t = float(i) / 40;
        m = {base.r + (end - base.r) * t, base.g + (end - base.g) * t, base.b + (end - base.b) * t, 1};
        if (contrastRatio(m, against) >= ratio) break;
    }
    return m;
}

}  // namespace plat
