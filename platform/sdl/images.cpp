// Pictures through SDL_image: decoded once per file, scaled down smoothly where the output is
// much smaller than the picture, and checked whole for the asset tests.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../runtime.h"
#include "sdl_backend.h"

namespace plat {

namespace {

// Pictures are checked by their header before decoding: a small file can claim a size that
// would take gigabytes. The largest shipped picture is about 2 million pixels.
constexpr long long kMaxImageSide = 8192, kMaxImagePixels = 16LL * 1024 * 1024;

// The size a PNG or JPEG header claims; false when the header says nothing (other formats).
bool claimedSize(const std::string& path, long long* w, long long* h) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<unsigned char> d(65536);
    d.resize(std::fread(d.data(), 1, d.size(), f));
    std::fclose(f);
    auto be16 = [&](size_t i) { return (long long)(d[i]) << 8 | d[i + 1]; };
    auto be32 = [&](size_t i) { return be16(i) << 16 | be16(i + 2); };
    if (d.size() >= 24 && d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G') {
        *w = be32(16);
        *h = be32(20);
        return true;
    }
    if (d.size() >= 4 && d[0] == 0xFF && d[1] == 0xD8) {
        for (size_t i = 2; i + 9 <= d.size();) {
            if (d[i] != 0xFF) return false;
            unsigned char m = d[i + 1];
            if (m == 0xFF) {
                ++i;
                continue;
            }
            if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
                i += 2;
                continue;
            }
            if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
                *h = be16(i + 5);
                *w = be16(i + 7);
                return true;
            }
            i += 2 + size_t(be16(i + 2));
        }
    }
    return false;
}

// Empty when the picture may be decoded, else why not.
std::string tooLarge(const std::string& path) {
    long long w = 0, h = 0;
    if (!claimedSize(path, &w, &h)) return std::string();
    if (w <= kMaxImageSide && h <= kMaxImageSide && w * h <= kMaxImagePixels) return std::string();
    return "its header claims " + std::to_string(w) + "x" + std::to_string(h) +
           " pixels, more than a picture may have";
}

// Halves a picture, averaging each 2 x 2 block, while it is at least twice `outWidth`: the
// renderer's filter reads only four texels per pixel, so a picture shrunk much further than
// half drops lines and edges (a small window on a large phone's pictures).
SDL_Surface* fitDown(SDL_Surface* s, float outWidth) {
    if (outWidth <= 0 || float(s->w) < 2 * outWidth) return s;
    SDL_Surface* cur = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!cur) return s;
    while (float(cur->w) >= 2 * outWidth && cur->w >= 2 && cur->h >= 2) {
        SDL_Surface* half = SDL_CreateRGBSurfaceWithFormat(0, cur->w / 2, cur->h / 2, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!half) break;
        SDL_LockSurface(cur);
        SDL_LockSurface(half);
        for (int y = 0; y < half->h; ++y) {
            const Uint8* r0 = static_cast<const Uint8*>(cur->pixels) + size_t(2 * y) * size_t(cur->pitch);
            const Uint8* r1 = r0 + cur->pitch;
            Uint8* out = static_cast<Uint8*>(half->pixels) + size_t(y) * size_t(half->pitch);
            for (int x = 0; x < half->w; ++x) {
                const Uint8 *a = r0 + 8 * x, *b = a + 4, *c = r1 + 8 * x, *d = c + 4;
                // Colours weighted by their coverage, so transparent texels lend no dark fringe.
                unsigned wa = a[3], wb = b[3], wc = c[3], wd = d[3], wsum = wa + wb + wc + wd;
                for (int k = 0; k < 3; ++k)
                    out[4 * x + k] = wsum ? Uint8((a[k] * wa + b[k] * wb + c[k] * wc + d[k] * wd + wsum / 2) / wsum)
                                          : 0;
                out[4 * x + 3] = Uint8((wsum + 2) / 4);
            }
        }
        SDL_UnlockSurface(half);
        SDL_UnlockSurface(cur);
        SDL_FreeSurface(cur);
        cur = half;
    }
    SDL_FreeSurface(s);
    return cur;
}

}  // namespace

SDL_Texture* SdlRenderer::image(const std::string& file, float outWidth, bool prepared) {
    auto it = images_.find(file);
    if (it != images_.end()) {
        it->second.epoch = epoch_;
        it->second.use = ++uses_;
        if (!prepared) it->second.frame = frame_;
        return it->second.texture;
    }
    Picture p;
    p.epoch = epoch_;
    p.frame = prepared ? 0 : frame_;
    p.use = ++uses_;
    const std::string path = assets_ + "/" + file;
    if (std::string why = tooLarge(path); !why.empty()) {
        if (hasRuntime()) rt().logAssetProblem(file, "image refused: " + file + " (" + why + ")");
        images_[file] = p;
        return nullptr;
    }
    SDL_Texture* t = nullptr;
    if (SDL_Surface* s = IMG_Load(path.c_str())) {
        // Pictures without an alpha channel (the JPEGs) can be drawn without blending.
        if (!SDL_ISPIXELFORMAT_ALPHA(s->format->format) && !s->format->palette) opaque_.insert(file);
        if (pixelScale_ != 1) {
            // Decoded ahead of use, the size on screen is not known yet: the screens draw
            // their pictures at about their own size in content units.
            s = fitDown(s, outWidth > 0 ? outWidth : float(s->w) * pixelScale_);
        }
        t = SDL_CreateTextureFromSurface(r_, s);
        SDL_FreeSurface(s);
    }
    if (t) {
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        int w = 0, h = 0;
        SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
        p.bytes = size_t(w) * size_t(h) * 4;
    } else if (hasRuntime()) {
        rt().logAssetProblem(file, "image unreadable: " + file + " (" + IMG_GetError() + ")");
    }
    p.texture = t;
    images_[file] = p;
    imageBytes_ += p.bytes;
    if (prepared) {
        trimImages();
        // All that is kept is in use or prepared for the next screens: this one waits its turn.
        if (imageBytes_ > imageBudget_ && p.bytes > 0) {
            SDL_DestroyTexture(t);
            imageBytes_ -= p.bytes;
            images_.erase(file);
            opaque_.erase(file);
            return nullptr;
        }
    }
    return t;
}

void SdlRenderer::trimImages() {
    while (imageBytes_ > imageBudget_) {
        auto victim = images_.end();
        for (auto it = images_.begin(); it != images_.end(); ++it) {
            const Picture& p = it->second;
            // Kept: drawn in this frame, or drawn or prepared since the current screen opened.
            if (p.bytes == 0 || p.frame == frame_ || p.epoch == epoch_) continue;
            if (victim == images_.end() || p.use < victim->second.use) victim = it;
        }
        if (victim == images_.end()) return;
        SDL_DestroyTexture(victim->second.texture);
        imageBytes_ -= victim->second.bytes;
        opaque_.erase(victim->first);
        images_.erase(victim);
    }
}

void SdlRenderer::retryImage(const std::string& file) {
    auto it = images_.find(file);
    if (it != images_.end() && !it->second.texture) images_.erase(it);
}

// True when the box (0,0)-(w,h) under T lies wholly outside what can be seen: such objects
// (the far end of a long list, say) cost nothing to skip.

bool decodeImage(const std::string& path, int* w, int* h) {
    if (!tooLarge(path).empty()) return false;
    SDL_Surface* s = IMG_Load(path.c_str());
    if (!s) return false;
    if (w) *w = s->w;
    if (h) *h = s->h;
    SDL_FreeSurface(s);
    return true;
}

}  // namespace plat
