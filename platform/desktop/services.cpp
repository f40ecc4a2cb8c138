// The desktop's services through SDL: opening URLs, the screen saver, typing, and the user's own
// documents folder (for exports).
#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../backend.h"

namespace plat {

namespace {
class SdlServices : public Services {
public:
    bool openURL(const std::string& url) override { return SDL_OpenURL(url.c_str()) == 0; }
    void setScreenSaver(bool allowed) override {
        if (allowed)
            SDL_EnableScreenSaver();
        else
            SDL_DisableScreenSaver();
    }
    void textInput(bool on) override {
        if (on)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }
    std::string userDocumentsDir() override {
        // The desktop's documents folder as the user's session names it, else ~/Documents.
        const char* home = std::getenv("HOME");
        if (!home || !*home) return "";
        std::string h = home;
        const char* cfg = std::getenv("XDG_CONFIG_HOME");
        std::ifstream dirs((cfg && *cfg ? std::string(cfg) : h + "/.config") + "/user-dirs.dirs");
        std::string line, found;
        while (std::getline(dirs, line)) {
            const std::string key = "XDG_DOCUMENTS_DIR=\"";
            if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
            found = line.substr(key.size(), line.size() - key.size() - 1);
            if (found.rfind("$HOME", 0) == 0) found.replace(0, 5, h);
        }
        std::error_code ec;
        for (const std::string& d : {found, h + "/Documents"})
            if (!d.empty() && std::filesystem::is_directory(d, ec)) return d;
        return h;
    }
};
}  // namespace

std::unique_ptr<Services> makeServices() { return std::make_unique<SdlServices>(); }

}  // namespace plat
