// The system's services through SDL: opening URLs, the screen saver, the per-app documents
// directory.
#include <SDL.h>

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
};
}  // namespace

std::unique_ptr<Services> makeServices() { return std::make_unique<SdlServices>(); }

std::string prefPath() {
    char* p = SDL_GetPrefPath("bxq", "rovnodukhlite");
    if (!p) return std::string();
    std::string s = p;
    SDL_free(p);
    return s;
}

}  // namespace plat
