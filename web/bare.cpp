// A bare SDL program of the app's canvas size: the floor the app's first frame is measured
// against. It clears the canvas once and tells the page, as the app does at its first frame.
#include <SDL.h>
#include <emscripten.h>

int main() {
    SDL_Init(SDL_INIT_VIDEO);
    int w = EM_ASM_INT({ return Module.deviceW || 1080; }), h = EM_ASM_INT({ return Module.deviceH || 2340; });
    SDL_Window* win = SDL_CreateWindow("bare", 0, 0, w, h, 0);
    SDL_Renderer* r = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED);
    SDL_SetRenderDrawColor(r, 64, 87, 99, 255);
    SDL_RenderClear(r);
    SDL_RenderPresent(r);
    EM_ASM({ if (Module.onFirstFrame) Module.onFirstFrame(); });
    return 0;
}
