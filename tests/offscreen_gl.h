// GL renderers in tests, on SDL's offscreen driver (where there is no GL, making one fails).
#pragma once
#include <SDL.h>
#include <SDL_image.h>

#include <string>
#include <vector>

namespace testing_app {

// One hold on the GL driver for the rest of the run: unloaded between the renderers a test
// makes, it would take with it the only pointers to what it keeps, which the leak check of the
// sanitized build then reports as the app's.
inline void holdOffscreenGl() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_setenv("SDL_VIDEODRIVER", "offscreen", 0);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    SDL_GL_LoadLibrary(nullptr);
}

// The pixels of a saved screenshot `h` rows high, in ARGB8888; empty when it cannot be read.
inline std::vector<Uint8> shotPixels(const std::string& file, int h) {
    std::vector<Uint8> px;
    SDL_Surface* s = IMG_Load(file.c_str());
    SDL_Surface* c = s ? SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    if (c && c->h == h)
        px.assign(static_cast<Uint8*>(c->pixels), static_cast<Uint8*>(c->pixels) + size_t(c->pitch) * size_t(h));
    if (s) SDL_FreeSurface(s);
    if (c) SDL_FreeSurface(c);
    return px;
}

}  // namespace testing_app
