// Assets: where the bundled pictures, sounds and fonts are, the faces the screens name by
// file, and the one-time check of each picture file a screen shows.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "trace.h"

namespace plat {

// Every asset file is read whole, as a regular file of at most this size: the largest shipped
// (a narration) is under 3 MB.
inline constexpr size_t kMaxAssetBytes = size_t(32) << 20;

// Why an asset file cannot be read ("missing", "not a regular file", ...); empty when it can.
std::string assetFileProblem(const std::string& path);

class Assets {
public:
    Assets(std::string dir, Trace& trace) : dir_(std::move(dir)), trace_(trace) {}
    const std::string& dir() const { return dir_; }
    std::string path(const std::string& file) const;
    std::string fontPath(const std::string& fontFile) const;  // maps the screens' names
    std::string fontDir() const { return dir_ + "/fonts"; }
    // The bundled faces, relative to the assets' folder: without any one of them the screens
    // would show no text.
    static std::vector<std::string> fontFiles();
    // Logs a picture file that is missing or not a file to read; each file is looked at once per run, not at
    // every visit of every screen that shows it.
    void checkImageFile(const std::string& file);

private:
    std::string dir_;
    Trace& trace_;
    std::map<std::string, bool> imageChecked_;
};

}  // namespace plat
