// Where the installed or checked-out app finds its images, sounds and fonts.
#pragma once
#include <string>

namespace app {

// The folder under the install prefix's share/ that holds assets/ (next to bin/).
inline constexpr const char* kShareDir = "rovnodukh-lite";

// A folder the app can start from: it holds the fonts every screen's text needs.
bool looksLikeAssets(const std::string& dir);

struct AssetSearch {
    std::string dir;    // the folder found, or empty
    std::string error;  // one line for the user when nothing was found
};

// In order: the folder given with --assets (it must hold the assets; there is no fallback from a
// folder the user named), ../share/rovnodukh-lite/assets next to the binary's real directory
// `exeDir`, then the checkout's assets `sourceTree` (empty when the build has none).
AssetSearch findAssets(const std::string& given, const std::string& exeDir, const std::string& sourceTree);

// One line naming the first bundled face in `dir` that cannot draw text (missing, not a
// regular file, damaged), or empty: without its fonts the app would show no text at all.
std::string fontProblem(const std::string& dir);

}  // namespace app
