// Device profiles: the phone a run pretends to be (content size, safe-area inset, system).
#pragma once
#include <optional>
#include <string>

namespace plat {

struct Device {
    int W = 720, H = 1280;  // content size in device pixels
    float T = 0;            // top inset of the safe area
    float Ws = 720, Hs = 1280;
    // The whole screen. A landscape one shows the app as a portrait column W x H, centred with
    // bars at its sides, as the desktop window shows it: the screens are laid out for portrait.
    int screenW = 720, screenH = 1280;
    std::string platform = "android";  // "android", "ios" or the desktop's name
    std::string build = "2026.3706";
};
// Profiles: "720x1280" (default headless), "1080x2340", "750x1334", "1125x2436", or a literal
// "WxH[+T][:android|:ios]". Returns nullopt for a name it cannot take, with *why saying what is
// wrong with it (unknown, too small, too large, an inset past half the height).
std::optional<Device> deviceProfile(const std::string& name, std::string* why = nullptr);
// A landscape screen's column has the shape of the window's default phone, 1080 x 2340 (the
// browser's page makes the same column of a landscape viewport).
inline constexpr double kColumnAspect = 1080.0 / 2340.0;
// The sides a literal shape may have, in device pixels.
inline constexpr int kMinDeviceSide = 100, kMaxDeviceSide = 8000;

}  // namespace plat
