// Where things are on this machine: the running binary (for the assets installed next to it) and
// the app's own documents directory. Both hosts need them.
#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../backend.h"
#include "../host.h"
#include "../identity.h"

namespace plat {

std::string executableDir() {
    char* p = SDL_GetBasePath();  // the real directory, links resolved
    if (!p) return std::string();
    std::string s = p;
    SDL_free(p);
    return s;
}

#ifdef __EMSCRIPTEN__
// Mounted on the browser's lasting storage and filled from it before the app starts.
std::string prefPath() { return "/documents/"; }
#else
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
#endif

}  // namespace plat
