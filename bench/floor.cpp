// The bare-SDL floor of the benchmarks.
#include <SDL.h>

#include <vector>

#include "floor.h"

namespace bench {

namespace {

// Draws the smallest useful frame through SDL: clear, present, then read back one pixel. The
// object owns its window and renderer, and a failure in the constructor leaves r_ null, so ok()
// has to be checked before frame().
class SdlBareFrame : public BareFrame {
public:
    SdlBareFrame(int w, int h, const std::string& driver) {
        // SDL reads the driver hint when it creates a renderer, so it has to be set before the
        // SDL_CreateRenderer call below.
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, driver.c_str());
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        w_ = SDL_CreateWindow("floor", 0, 0, w, h, driver == "opengl" ? SDL_WINDOW_OPENGL : 0);
        if (w_)
            r_ = SDL_CreateRenderer(w_, -1, driver == "software" ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED);
    }
    // The renderer draws into the window, so it goes first.
    ~SdlBareFrame() override {
        if (r_) SDL_DestroyRenderer(r_);
        if (w_) SDL_DestroyWindow(w_);
    }
    bool ok() const override { return r_ != nullptr; }
    void frame() override {
        SDL_SetRenderDrawColor(r_, 64, 87, 99, 255);
        SDL_RenderClear(r_);
        SDL_RenderPresent(r_);
        Uint32 px;
        SDL_Rect one{0, 0, 1, 1};
        // Reading a pixel back makes the queued drawing finish before frame() returns, so a timing
        // around it covers the GPU's work too. The pitch of 4 is one ARGB8888 pixel.
        SDL_RenderReadPixels(r_, &one, SDL_PIXELFORMAT_ARGB8888, &px, 4);
    }

private:
    SDL_Window* w_ = nullptr;
    SDL_Renderer* r_ = nullptr;
};

}  // namespace

std::unique_ptr<BareFrame> makeBareFrame(int w, int h, const std::string& driver) {
    return std::make_unique<SdlBareFrame>(w, h, driver);
}

int bareProcess(int w, int h) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    int rc = 1;
    {
        // The inner block destroys the window and renderer before SDL_Quit runs.
        SdlBareFrame b(w, h, "opengl");
        if (b.ok()) {
            b.frame();
            rc = 0;
        }
    }
    SDL_Quit();
    return rc;
}

int bareWindow(int w, int h, int frames) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    int rc = 1;
    // As the app's window is made: same flags, same renderer, the picture scaled to fit.
    if (SDL_Window* win = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                           SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI)) {
        SDL_Renderer* r = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!r) r = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
        if (r) {
            SDL_RenderSetLogicalSize(r, w, h);
            SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
            if (t) {
                std::vector<Uint32> px(size_t(w) * size_t(h));
                // Varied opaque pixels: i = 0 gives 0xFF000000, i = 1 gives 0xFF9E3779.
                for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | Uint32(i * 2654435761u >> 8);
                SDL_UpdateTexture(t, nullptr, px.data(), w * 4);
                for (int f = 0; f < frames; ++f) {
                    SDL_Event e;
                    // Events are drained and dropped, which keeps the window responsive to the
                    // system.
                    while (SDL_PollEvent(&e)) {
                    }
                    SDL_RenderClear(r);
                    SDL_RenderCopy(r, t, nullptr, nullptr);
                    SDL_RenderPresent(r);
                    SDL_Delay(16);
                }
                SDL_DestroyTexture(t);
                // Success needs the window, a renderer and the texture; failing any of them leaves
                // rc at 1.
                rc = 0;
            }
            SDL_DestroyRenderer(r);
        }
        SDL_DestroyWindow(win);
    }
    SDL_Quit();
    return rc;
}

// On failure SDL's message goes to err, which may be null; on success err is left untouched.
bool initVideo(std::string* err) {
    if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
    if (err) *err = SDL_GetError();
    return false;
}

void quitVideo() { SDL_Quit(); }

}  // namespace bench
