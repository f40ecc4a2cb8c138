/*
 * Picks the folder of fonts, images and sounds by trying candidates in a fixed order, and reports
 * failure as one line of text for the user. findAssets judges a candidate by a single font file
 * through looksLikeAssets; fontProblem is the closer test, font by font, of a folder already
 * chosen.
 */
#include "assets_dir.h"

#include <filesystem>
#include <vector>

#include "../platform/assets.h"
#include "../platform/host.h"

namespace app {
namespace fs = std::filesystem;

bool looksLikeAssets(const std::string& dir) {
    if (dir.empty()) return false;
    std::error_code ec;
    // The error_code form does not throw: a folder that is missing or closed to the user simply
    // fails the test.
    return fs::is_regular_file(fs::path(dir) / "fonts" / "Roboto-Light.ttf", ec);
}

AssetSearch findAssets(const std::string& given, const std::string& exeDir, const std::string& sourceTree) {
    if (!given.empty()) {
        if (looksLikeAssets(given)) return {given, {}};
        return {{}, "no assets in " + given + " (it needs fonts/Roboto-Light.ttf)"};
    }
    std::vector<std::string> tried;
    if (!exeDir.empty()) {
        // Worked out on the text alone: /opt/x/bin becomes /opt/x/share/rovnodukh-lite/assets, and
        // only the test below looks at the disk.
        auto installed = (fs::path(exeDir) / ".." / "share" / kShareDir / "assets").lexically_normal().string();
        if (looksLikeAssets(installed)) return {installed, {}};
        tried.push_back(installed);
    }
    if (!sourceTree.empty()) {
        if (looksLikeAssets(sourceTree)) return {sourceTree, {}};
        tried.push_back(sourceTree);
    }
    std::string where;
    for (const auto& t : tried) where += (where.empty() ? "" : ", ") + t;
    return {{},
            "assets not found (looked in " + (where.empty() ? std::string("nothing") : where) +
                "); reinstall the app or pass --assets DIR"};
}

std::string fontProblem(const std::string& dir) {
    for (const std::string& f : plat::Assets::fontFiles()) {
        const std::string path = (fs::path(dir) / f).string();
        if (std::string why = plat::fontFileProblem(path); !why.empty())
            return "font unreadable: " + why + "; reinstall the app or pass --assets DIR";
    }
    return std::string();
}

}  // namespace app
