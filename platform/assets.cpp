#include "assets.h"

#include <cstdio>

namespace plat {

std::string Assets::path(const std::string& file) const { return dir_ + "/" + file; }

std::string Assets::fontPath(const std::string& fontFile) const {
    // The screens name their faces by file; the bundled faces stand in for them.
    static const std::map<std::string, std::string> faces = {
        {"segoeuil.ttf", "Roboto-Light.ttf"},
        {"seguibl.ttf", "Roboto-Black.ttf"},
        {"HelveticaNeueCyr-UltraLight.ttf", "Roboto-Thin.ttf"},
        {"seguisli.ttf", "Roboto-LightItalic.ttf"},
    };
    auto it = faces.find(fontFile);
    return dir_ + "/fonts/" + (it != faces.end() ? it->second : fontFile);
}

void Assets::checkImageFile(const std::string& file) {
    if (imageChecked_[file]) return;
    imageChecked_[file] = true;
    std::string path = this->path(file);
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        trace_.logAssetProblem(file, "image missing: " + file);
    else
        fclose(f);
}

}  // namespace plat
