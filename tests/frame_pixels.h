// The frame the app shows now, read back as pixels: a screenshot through the harness, loaded
// as 32-bit ARGB (free it with SDL_FreeSurface).
#pragma once
#include <SDL.h>
#include <SDL_image.h>

#include <string>

#include "platform/harness.h"

namespace testing_app {

// Null when the frame could not be drawn, written to `file` or read back.
inline SDL_Surface* framePixels(plat::Harness& h, const std::string& file) {
    if (!h.screenshot(file)) return nullptr;
    SDL_Surface* s = IMG_Load(file.c_str());
    if (!s) return nullptr;
    SDL_Surface* s32 = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    return s32;
}

}  // namespace testing_app
