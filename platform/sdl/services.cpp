// The system's services through SDL: opening URLs, the screen saver, typing, the per-app
// documents directory and the user's own documents folder (for exports).
#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../backend.h"
#include "../identity.h"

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

namespace {
// Earlier versions kept the documents under the maker's and the app's names; the first run
// under the app id moves that folder, saved cards and all, to its new name. If the move fails,
// the old folder stays in use so that nothing the user saved is lost.
std::string adoptEarlierDataDir(const std::string& current) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path now = fs::path(current).parent_path();  // the path ends in a separator
    fs::path earlier = now.parent_path() / "bxq" / "rovnodukhlite";
    if (!fs::is_directory(earlier, ec)) return current;
    if (fs::exists(now, ec)) {
        if (!fs::is_empty(now, ec) || ec) return current;  // in use already: leave both alone
        fs::remove(now, ec);
    }
    fs::rename(earlier, now, ec);
    if (ec) return (earlier / "").string();
    fs::remove(earlier.parent_path(), ec);  // only if nothing else of the maker's is in it
    return current;
}
}  // namespace

std::string prefPath() {
#if defined(__linux__) && !defined(__ANDROID__)
    // The desktop's data directory by the XDG rule, with an empty variable taken as unset (SDL
    // would put the file at the root, or in the working directory with neither variable set).
    // A relative XDG_DATA_HOME is invalid by the same rule and ignored. No home at all: none.
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && xdg[0] == '/')
        base = xdg;
    else if (home && home[0] == '/')
        base = home;
    else
        return std::string();
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base == "/") base.clear();
    if (!(xdg && xdg[0] == '/')) base += "/.local/share";
    return adoptEarlierDataDir(base + "/" ROVNODUKH_APP_ID "/");
#endif
    char* p = SDL_GetPrefPath("", ROVNODUKH_APP_ID);
    if (!p) return std::string();
    std::string s = p;
    SDL_free(p);
    return adoptEarlierDataDir(s);
}

}  // namespace plat
