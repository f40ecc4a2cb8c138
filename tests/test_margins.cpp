// Pictures' transparent margins: found when a picture is read, in whatever bands it comes, and
// left out of what a GPU rasterises without changing a pixel.
#include <SDL.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "app/prepare.h"
#include "fixture.h"
#include "offscreen_gl.h"
#include "platform/backend.h"
#include "platform/sdl/sdl_backend.h"

using namespace testing_app;

namespace {

// ARGB8888 rows, all clear but the given texels.
struct Texels {
    int w, h;
    std::vector<Uint8> px;
    Texels(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * size_t(h_) * 4, 0) {}
    void set(int x, int y, Uint32 argb) { std::memcpy(&px[(size_t(y) * size_t(w) + size_t(x)) * 4], &argb, 4); }
    // Read in bands of `rows` rows, leaving out the band from row `skip` on (-1: none).
    plat::PictureColours read(int rows, int skip = -1) const {
        plat::ColourSampler s(w, h);
        for (int y = 0; y < h; y += rows)
            if (y != skip) s.rows(&px[size_t(y) * size_t(w) * 4], y, std::min(rows, h - y), w * 4);
        return s.done();
    }
};

}  // namespace

TEST(Margins, ThePaintedTexelsAreFoundInAnyBandsAndOnlyWhenEveryRowWasRead) {
    Texels t(40, 30);
    t.set(0, 0, 0x00FFFFFF);  // a colour of no coverage paints nothing
    t.set(5, 7, 0x01000000);  // the faintest coverage does
    t.set(33, 20, 0xC8102030);
    t.set(39, 12, 0x00FF0000);
    for (int rows : {1, 7, 30}) {
        const plat::PictureColours c = t.read(rows);
        EXPECT_EQ(c.w, 40) << rows;
        EXPECT_EQ(c.h, 30) << rows;
        EXPECT_EQ(c.painted.x, 5) << rows;
        EXPECT_EQ(c.painted.y, 7) << rows;
        EXPECT_EQ(c.painted.w, 29) << rows;  // to x 33 included
        EXPECT_EQ(c.painted.h, 14) << rows;  // to y 20 included
    }
    // A band not read (a JPEG whose colours are read from a few rows): not known.
    EXPECT_EQ(t.read(10, 10).w, 0);
    // Nothing painted at all: known, and empty.
    const plat::PictureColours clear = Texels(8, 4).read(2);
    EXPECT_EQ(clear.w, 8);
    EXPECT_EQ(clear.painted.w, 0);
}

// The breathing pages' lungs are drawn from full-width pictures with wide empty sides, a little
// taller on the output than the picture at 1080 wide and a third larger at 1440 (where a pixel
// next to the painted texels still reads one of them), with the fill squeezed between them; the
// body map, prepared ahead, is drawn in strips. On GL the frames look the same clipped to the
// painted texels or drawn whole, at every phase of the breathing.
TEST(Margins, PicturesClippedToTheirPaintedTexelsLookAsDrawnWhole) {
    holdOffscreenGl();
    struct Size {
        const char* device;
        int w, h;
    };
    struct Screen {
        const char* id;
        const char* picture;  // one that has empty margins
        bool breathes;
    };
    for (const Size size : {Size{"1080x2340", 1080, 2340}, Size{"1440x3200", 1440, 3200}}) {
        for (const Screen screen :
             {Screen{"page3-1-1", "Lungs01.png", true}, Screen{"page3-1-3", "Lungs03.png", true},
              Screen{"page2-2", "woman-body01.png", false}}) {
            App a(size.device);
            auto made = plat::makeWindowRenderer(size.w, size.h, assetDir(), "opengl");
            auto* gl = dynamic_cast<plat::SdlRenderer*>(made.get());
            if (!gl) GTEST_SKIP() << "no GL renderer here";
            a.host().setRenderer(std::move(made));
            if (!screen.breathes) {
                for (auto& p : app::needsOf(screen.id).pictures) gl->preload(p);
                while (gl->preparing()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            a.open(screen.id);
            auto frame = [&](bool clipped) {
                gl->setClipMargins(clipped);
                EXPECT_TRUE(gl->draw(a.r().stage()));
                std::vector<Uint8> px(size_t(size.w) * size_t(size.h) * 4);
                EXPECT_EQ(
                    SDL_RenderReadPixels(gl->sdl(), nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), size.w * 4), 0);
                return px;
            };
            // The card over the lungs, then the lungs filling, full, emptying and empty.
            for (int step = 0; step < (screen.breathes ? 7 : 1); ++step) {
                if (step == 1) a.h->tap(float(size.w) / 2, float(size.h) / 2);
                if (step > 1) a.h->wait(3000);
                const auto clipped = frame(true);
                EXPECT_TRUE(clipped == frame(false)) << size.device << " " << screen.id << " step " << step;
            }
            const auto painted = gl->paintedTexels(screen.picture);
            ASSERT_TRUE(painted.has_value()) << screen.id;
            EXPECT_LT(painted->w, 1080) << screen.id << ": the test would show nothing, the picture is not clipped";
            if (!screen.breathes) {
                EXPECT_GT(gl->texturesOf(screen.picture), 1u) << "the body map is not in strips";
            }
        }
    }
}
