/*
 * Turns the names the screens use into paths under the assets folder, swapping some face names for
 * bundled ones. Whether a file can be read is judged from its status alone, without opening it.
 * The picture check builds on both and logs a bad file under its short name.
 */
#include "assets.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "files.h"

namespace plat {

std::string assetFileProblem(const std::string& path) {
    struct stat st {};
    // Callers compare the answer with the exact word "missing" to choose their message, so it must
    // not be reworded.
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? "missing" : std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    // A file of exactly 32 MiB still passes.
    if (uint64_t(st.st_size) > kMaxAssetBytes)
        return "larger than " + std::to_string(kMaxAssetBytes >> 20) + " MiB";
    return std::string();
}

std::string Assets::path(const std::string& file) const { return dir_ + "/" + file; }

namespace {
// The screens name their faces by file; the bundled faces stand in for them.
const std::map<std::string, std::string>& faces() {
    static const std::map<std::string, std::string> f = {
        {"segoeuil.ttf", "Roboto-Light.ttf"},
        {"seguibl.ttf", "Roboto-Black.ttf"},
        {"HelveticaNeueCyr-UltraLight.ttf", "Roboto-Thin.ttf"},
        {"seguisli.ttf", "Roboto-LightItalic.ttf"},
    };
    return f;
}
}  // namespace

std::string Assets::fontPath(const std::string& fontFile) const {
    auto it = faces().find(fontFile);
    return dir_ + "/fonts/" + (it != faces().end() ? it->second : fontFile);
}

std::vector<std::string> Assets::fontFiles() {
    std::vector<std::string> out;
    for (const auto& [name, file] : faces()) out.push_back("fonts/" + file);
    return out;
}

void Assets::checkImageFile(const std::string& file) {
    // operator[] enters a new name as false; the mark goes in before the look, so later calls stop
    // here whatever it finds.
    if (imageChecked_[file]) return;
    imageChecked_[file] = true;
    const std::string why = assetFileProblem(path(file));
    if (why == "missing")
        trace_.logAssetProblem(file, "image missing: " + file);
    else if (!why.empty())
        trace_.logAssetProblem(file, "image unreadable: " + file + " (" + why + ")");
}

}  // namespace plat
