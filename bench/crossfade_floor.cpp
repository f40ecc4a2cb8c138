// The frame-time floor of the window: a bare SDL window made as the app makes its own, doing
// nothing but a cross-fade's work in every frame (two full-screen pictures, one fading over the
// other), timed as the app's window times its frames.
#include <SDL.h>

#include <cstdio>
#include <vector>

namespace bench {

int bareCrossFade(int w, int h, int frames) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    int rc = 1;
    SDL_Window* win = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* r = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC)
                          : nullptr;
    if (win && !r) r = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    if (r) {
        SDL_RenderSetLogicalSize(r, w, h);
        SDL_Texture* t[2] = {SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h),
                             SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h)};
        if (t[0] && t[1]) {
            std::vector<Uint32> px(size_t(w) * size_t(h));
            for (int k = 0; k < 2; ++k) {
                for (size_t i = 0; i < px.size(); ++i)
                    px[i] = 0xFF000000u | Uint32((i + size_t(k)) * 2654435761u >> 8);
                SDL_UpdateTexture(t[k], nullptr, px.data(), w * 4);
                SDL_SetTextureBlendMode(t[k], SDL_BLENDMODE_BLEND);
            }
            const Uint64 freq = SDL_GetPerformanceFrequency();
            int over = 0;
            Uint64 last = SDL_GetPerformanceCounter();
            for (int f = 0; f < frames; ++f) {
                const Uint64 woke = SDL_GetPerformanceCounter();
                SDL_Event e;
                while (SDL_PollEvent(&e)) {
                }
                // A fade of 21 frames (350 ms), over and over.
                const Uint8 a = Uint8(255 * (f % 21) / 20);
                SDL_SetRenderDrawColor(r, 64, 87, 99, 255);
                SDL_RenderClear(r);
                SDL_SetTextureAlphaMod(t[0], Uint8(255 - a));
                SDL_RenderCopy(r, t[0], nullptr, nullptr);
                SDL_SetTextureAlphaMod(t[1], a);
                SDL_RenderCopy(r, t[1], nullptr, nullptr);
                SDL_RenderPresent(r);
                if (1000.0 * double(SDL_GetPerformanceCounter() - woke) / double(freq) > 16.7) ++over;
                // As the app's window holds 60 frames a second without a working vsync.
                const double spent = 1000.0 * double(SDL_GetPerformanceCounter() - last) / double(freq);
                if (spent < 1000.0 / 60.0 - 0.5) SDL_Delay(Uint32(1000.0 / 60.0 - spent));
                last = SDL_GetPerformanceCounter();
            }
            std::printf("frames drawn: %d, over 16.7 ms: %d\n", frames, over);
            rc = 0;
        }
        for (auto* x : t)
            if (x) SDL_DestroyTexture(x);
        SDL_DestroyRenderer(r);
    }
    if (win) SDL_DestroyWindow(win);
    SDL_Quit();
    return rc;
}

}  // namespace bench
