// Where the running binary is, for finding the assets installed next to it; a file of its own
// because every build of the app needs it, with or without the desktop services.
#include <SDL.h>

#include <string>

#include "../host.h"

namespace plat {

std::string executableDir() {
    char* p = SDL_GetBasePath();  // the real directory, links resolved
    if (!p) return std::string();
    std::string s = p;
    SDL_free(p);
    return s;
}

}  // namespace plat
