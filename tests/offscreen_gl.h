// GL renderers in tests, on SDL's offscreen driver (where there is no GL, making one fails).
#pragma once
#include <SDL.h>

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

}  // namespace testing_app
