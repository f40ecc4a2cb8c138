// The bare-SDL floor of the benchmarks.
#include <SDL.h>

#include "../host.h"

namespace plat {

namespace {

class SdlBareFrame : public BareFrame {
public:
    SdlBareFrame(int w, int h, const std::string& driver) {
        // The hints come first because SDL reads them while creating the renderer.
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, driver.c_str());
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        w_ = SDL_CreateWindow("floor", 0, 0, w, h, driver == "opengl" ? SDL_WINDOW_OPENGL : 0);
        // Without a window `r_` stays null, so ok() reports either failure.
        if (w_)
            r_ = SDL_CreateRenderer(w_, -1, driver == "software" ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED);
    }
    ~SdlBareFrame() override {
        // The renderer draws into the window, so it goes first.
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
        // The pixel's value is unused: reading it back makes the driver finish the drawing, so a
        // frame's time includes that work. The pitch of 4 is one ARGB8888 pixel.
        SDL_RenderReadPixels(r_, &one, SDL_PIXELFORMAT_ARGB8888, &px, 4);
    }

private:
    SDL_Window* w_ = nullptr;
    SDL_Renderer* r_ = nullptr;
};

}  // namespace

// Never null, even when SDL refused: ask ok() before calling frame().
std::unique_ptr<BareFrame> makeBareFrame(int w, int h, const std::string& driver) {
    return std::make_unique<SdlBareFrame>(w, h, driver);
}

int bareProcess(int w, int h) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    int rc = 1;
    {
        // The inner block destroys renderer and window before SDL_Quit.
        SdlBareFrame b(w, h, "opengl");
        if (b.ok()) {
            b.frame();
            rc = 0;
        }
    }
    SDL_Quit();
    return rc;
}

bool initVideo(std::string* err) {
    if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
    // `err` may be null.
    if (err) *err = SDL_GetError();
    return false;
}

void quitVideo() { SDL_Quit(); }

}  // namespace plat
