// JPEGs kept as their YUV planes (1.5 bytes a pixel) where the renderer draws those itself: the
// planes decode the same in any bands, convert to the colours of the RGB decode, and a screen
// drawn from them looks as one drawn from ARGB textures.
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/prepare.h"
#include "fixture.h"
#include "offscreen_gl.h"
#include "platform/backend.h"
#include "platform/sdl/sdl_backend.h"

using namespace testing_app;

namespace {

std::vector<std::string> shippedJpegs() {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(assetDir()))
        if (e.path().extension() == ".jpg") out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Mean absolute difference per channel of two ARGB8888 pictures of one size.
double meanDifference(const Uint8* a, int aPitch, const Uint8* b, int bPitch, int w, int h) {
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x)
            if (x % 4 != 3) sum += std::abs(int(a[y * aPitch + x]) - int(b[y * bPitch + x]));
    return sum / (double(w) * h * 3);
}

}  // namespace

TEST(YuvPictures, EveryJpegAsPlanesHasTheColoursOfItsRgbDecode) {
    const auto jpegs = shippedJpegs();
    ASSERT_FALSE(jpegs.empty());
    for (const auto& path : jpegs) {
        const std::string file = std::filesystem::path(path).filename().string();
        const plat::DecodedPicture rgb = plat::decodePicture(path, file, 0, 1);
        const plat::DecodedPicture yuv = plat::decodePicture(path, file, 0, 1, true);
        ASSERT_NE(rgb.surface, nullptr) << file;
        EXPECT_EQ(yuv.surface, nullptr) << file;
        const plat::YuvPlanes& p = yuv.yuv;
        ASSERT_EQ(p.w, rgb.surface->w) << file;
        ASSERT_EQ(p.h, rgb.surface->h) << file;
        EXPECT_TRUE(yuv.opaque) << file;
        // Converted back row by row (each colour sample for its two pixels; the RGB decode blends
        // neighbouring ones), the picture stays within a level of the RGB decode on average.
        std::vector<Uint8> argb(size_t(p.w) * size_t(p.h) * 4);
        for (int y = 0; y < p.h; ++y)
            plat::yuvRowToArgb(p.bytes.data() + p.y(y), p.bytes.data() + p.u(y), p.bytes.data() + p.v(y), p.w,
                               argb.data() + size_t(y) * size_t(p.w) * 4);
        const double d = meanDifference(argb.data(), p.w * 4, static_cast<const Uint8*>(rgb.surface->pixels),
                                        rgb.surface->pitch, p.w, p.h);
        EXPECT_LT(d, 1.0) << file;
        // What high contrast reads under a text: the same cells, within a few levels.
        ASSERT_EQ(yuv.colours.light.size(), rgb.colours.light.size()) << file;
        auto lum = [](const plat::Color& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; };
        for (size_t k = 0; k < rgb.colours.light.size(); ++k) {
            EXPECT_NEAR(lum(yuv.colours.light[k]), lum(rgb.colours.light[k]), 0.03) << file << " cell " << k;
            EXPECT_NEAR(lum(yuv.colours.dark[k]), lum(rgb.colours.dark[k]), 0.03) << file << " cell " << k;
        }
        // Any band height gives the same planes.
        const std::string bytes = fileText(path);
        for (int rows : {1, 16, 100000}) {
            std::vector<Uint8> planes(p.bytes.size());
            int w = 0, h = 0;
            const bool ok = plat::decodeYuvBands(
                bytes, rows,
                [&](int bw, int bh) {
                    w = bw, h = bh;
                    return true;
                },
                [&](const Uint8* y, const Uint8* u, const Uint8* v, int pitch, int row, int count) {
                    EXPECT_EQ(row % 2, 0);
                    for (int i = 0; i < count; ++i) {
                        std::memcpy(planes.data() + p.y(row + i), y + size_t(i) * size_t(pitch), size_t(w));
                        const size_t c = size_t(i / 2) * size_t(pitch / 2);
                        if (i % 2) continue;
                        std::memcpy(planes.data() + p.u(row + i), u + c, size_t(p.pitch / 2));
                        std::memcpy(planes.data() + p.v(row + i), v + c, size_t(p.pitch / 2));
                    }
                    return true;
                });
            ASSERT_TRUE(ok) << file << " in bands of " << rows;
            bool same = true;
            for (int y = 0; y < h && same; ++y)
                same = std::memcmp(planes.data() + p.y(y), p.bytes.data() + p.y(y), size_t(w)) == 0 &&
                       std::memcmp(planes.data() + p.u(y), p.bytes.data() + p.u(y), size_t(p.pitch / 2)) == 0 &&
                       std::memcmp(planes.data() + p.v(y), p.bytes.data() + p.v(y), size_t(p.pitch / 2)) == 0;
            EXPECT_TRUE(same) << file << " in bands of " << rows;
        }
    }
}

// A file that is no JPEG with half-size colour planes goes the ARGB way, with its outcome; one cut
// off decodes as far as it goes (the rest grey), as in ARGB.
TEST(YuvPictures, OtherFilesGoTheArgbWay) {
    const std::string dir = newScratchDir("yuv");
    const std::string table = fileText(assetDir() + "/table01.jpg");
    const std::pair<const char*, std::string> cases[] = {
        {"half.jpg", table.substr(0, table.size() / 2)},
        {"head.jpg", table.substr(0, 300)},
        {"empty.jpg", ""},
        {"png.jpg", fileText(assetDir() + "/shadow01.png")},
    };
    for (auto& [name, bytes] : cases) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        const plat::DecodedPicture rgb = plat::decodePicture(path, name, 0, 1);
        const plat::DecodedPicture yuv = plat::decodePicture(path, name, 0, 1, true);
        const bool planes = !yuv.yuv.bytes.empty();
        EXPECT_EQ(planes, std::string(name) == "half.jpg") << name;
        EXPECT_EQ(planes || yuv.surface, rgb.surface != nullptr) << name;
        EXPECT_EQ(yuv.problem, rgb.problem) << name;
    }
    // A picture to be fitted down (a small window) is halved in ARGB.
    const plat::DecodedPicture fitted = plat::decodePicture(assetDir() + "/table01.jpg", "table01.jpg", 500,
                                                            0.4f, true);
    EXPECT_TRUE(fitted.yuv.bytes.empty());
    ASSERT_NE(fitted.surface, nullptr);
    EXPECT_EQ(fitted.surface->w, 540);
}

// On a renderer that takes YUV textures (GL; skipped where there is none), the screens with
// JPEGs look as they do from ARGB textures, drawn at once or prepared ahead, and keep less.
TEST(YuvPictures, AScreenOfJpegsLooksAsFromArgbTextures) {
    holdOffscreenGl();
    const std::string dir = newScratchDir("yuvshots");
    struct Shot {
        std::vector<Uint8> px;
        size_t kept = 0;
        bool yuv = false;
    };
    auto shot = [&](const std::string& id, bool yuv, bool prepared) {
        Shot out;
        App a("1080x2340");
        auto made = plat::makeWindowRenderer(1080, 2340, assetDir(), "opengl");
        auto* sdl = dynamic_cast<plat::SdlRenderer*>(made.get());
        if (!sdl) return out;
        sdl->setYuvTextures(yuv);
        out.yuv = sdl->yuvTextures();
        a.host().setRenderer(std::move(made));
        auto& r = a.r();
        if (prepared) {
            for (auto& p : app::needsOf(id).pictures) a.host().renderer()->preload(p);
            while (a.host().renderer()->preparing()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        a.open(id, 0);
        a.h->wait(3000);
        EXPECT_TRUE(a.host().renderer()->draw(r.stage()));
        out.kept = a.host().renderer()->imageBytes();
        const std::string file = dir + "/" + id + (yuv ? "-yuv" : "-argb") + (prepared ? "-prepared" : "") +
                                 ".png";
        EXPECT_TRUE(a.host().renderer()->savePNG(file));
        out.px = shotPixels(file, 2340);
        return out;
    };
    for (const char* id : {"page3-4", "menu"}) {
        const Shot argb = shot(id, false, false);
        const Shot yuv = shot(id, true, false);
        if (!yuv.yuv) GTEST_SKIP() << "no renderer here that takes YUV textures";
        ASSERT_EQ(argb.px.size(), size_t(1080) * 2340 * 4) << id;
        ASSERT_EQ(yuv.px.size(), argb.px.size()) << id;
        EXPECT_LT(meanDifference(yuv.px.data(), 1080 * 4, argb.px.data(), 1080 * 4, 1080, 2340), 1.0) << id;
        EXPECT_LT(yuv.kept, argb.kept) << id;
        const Shot prepared = shot(id, true, true);
        EXPECT_TRUE(prepared.px == yuv.px) << id << " differs once prepared";
    }
}
