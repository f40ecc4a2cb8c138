/*
 * Turns a profile name into a Device. The table of known shapes is tried first, under either of a
 * shape's two names; any other text is taken apart from the back, platform after the colon, then
 * inset after the plus, then the two sides. Refusals leave through one lambda that records the
 * reason if the caller wants it, and both kinds of success go through another that derives the
 * content fields.
 */
#include "device.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace plat {

std::optional<Device> deviceProfile(const std::string& name, std::string* why) {
    auto no = [&](const std::string& text) -> std::optional<Device> {
        if (why) *why = text;
        return std::nullopt;
    };
    const std::string unknown = "unknown device " + name +
                                " (720x1280, 1080x2340, 750x1334, 1125x2436 or WxH[+T][:android|:ios])";
    Device d;
    auto set = [&](int w, int h, float t, const char* plat) {
        // The screen fields must be filled before a landscape w is narrowed: 2340x1080 keeps
        // screenW 2340, while W becomes 498 (1080 x 1080 / 2340, rounded).
        d.screenW = w;
        d.screenH = h;
        // Landscape: the portrait column of the screen's full height.
        if (w > h) w = std::max(1, int(std::lround(double(h) * kColumnAspect)));
        d.W = w;
        d.H = h;
        d.T = t;
        d.Ws = float(w);
        d.Hs = float(h) - t;
        d.platform = plat;
        return d;
    };
    struct Named {
        const char *name, *alias;
        int w, h;
        float t;
        const char* platform;
    };
    static const Named named[] = {
        {"720x1280", "android-720", 720, 1280, 0, "android"},
        {"1080x2340", "android-1080", 1080, 2340, 80, "android"},
        {"750x1334", "ios-750", 750, 1334, 40, "ios"},
        {"1125x2436", "ios-1125", 1125, 2436, 132, "ios"},
    };
    for (const Named& n : named)
        if (name == n.name || name == n.alias) return set(n.w, n.h, n.t, n.platform);
    // Literal form WxH[+T][:android|:ios]
    int w = 0, h = 0;
    float t = 0;
    std::string plat = "android";
    std::string rest = name;
    auto colon = rest.find(':');
    if (colon != std::string::npos) {
        plat = rest.substr(colon + 1);
        rest.resize(colon);
        if (plat != "android" && plat != "ios") return no(unknown);
    }
    auto plus = rest.find('+');
    // Without a plus, find gave npos and substr takes the whole text.
    std::string wh = rest.substr(0, plus);
    // A named shape written with its platform keeps its inset unless one is given.
    if (plus == std::string::npos)
        for (const Named& n : named)
            if (wh == n.name) t = n.t;
    if (plus != std::string::npos) {
        try {
            size_t used = 0;
            t = std::stof(rest.substr(plus + 1), &used);
            // stof stops quietly at the first character it cannot use, so the count must cover the
            // rest: "+80px" is refused.
            if (used != rest.size() - plus - 1 || t < 0) return no(unknown);
        } catch (...) {
            return no(unknown);
        }
    }
    auto x = wh.find('x');
    if (x == std::string::npos) return no(unknown);
    try {
        size_t u1 = 0, u2 = 0;
        w = std::stoi(wh.substr(0, x), &u1);
        h = std::stoi(wh.substr(x + 1), &u2);
        // The same check for both sides: "720x1280" has x at 3, so 3 and 4 characters must be
        // used.
        if (u1 != x || u2 != wh.size() - x - 1) return no(unknown);
    } catch (...) {
        return no(unknown);
    }
    const std::string side = std::to_string(kMinDeviceSide), most = std::to_string(kMaxDeviceSide);
    if (w < kMinDeviceSide || h < kMinDeviceSide)
        return no("device " + name + " is too small: the smallest is " + side + "x" + side);
    if (w > kMaxDeviceSide || h > kMaxDeviceSide)
        return no("device " + name + " is too large: the largest is " + most + "x" + most);
    // At height 1280 an inset of 640 is refused and 639 passes.
    if (2 * t >= float(h)) return no("device " + name + ": the top inset must be less than half the height");
    return set(w, h, t, plat.c_str());
}

}  // namespace plat
