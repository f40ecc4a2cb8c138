// The one place that talks to SDL: fonts, images, drawing, audio, URLs, the documents
// directory.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#if defined(__linux__) && !defined(__ANDROID__) && !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <unordered_map>
#include <vector>

#include "../backend.h"
#include "../runtime.h"
#include "sdl_backend.h"

namespace plat {

// ---- fonts -------------------------------------------------------------------------------------
namespace {

struct FontCache {
    // Each font file is read into memory once: opened from its path, FreeType seeks and reads
    // the file again for every glyph it loads, which made building a screen mostly syscalls.
    std::map<std::string, std::vector<char>> bytes;
    std::map<std::pair<std::string, int>, TTF_Font*> fonts;
    std::map<std::string, bool> broken;
    ~FontCache() {
        for (auto& [k, f] : fonts)
            if (f) TTF_CloseFont(f);
    }
};

int ptFor(float size) { return std::max(1, int(std::lround(size))); }

// True when the face has a visible glyph for a Latin or a Cyrillic letter.
bool drawsLetters(TTF_Font* f) {
    for (Uint32 cp : {Uint32('A'), Uint32(0x0410)}) {
        int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
        if (TTF_GlyphIsProvided32(f, cp) && TTF_GlyphMetrics32(f, cp, &minx, &maxx, &miny, &maxy, &adv) == 0 &&
            maxx > minx && maxy > miny)
            return true;
    }
    return false;
}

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
    return "its header claims " + std::to_string(w) + "x" + std::to_string(h) + " pixels, more than a picture may have";
}

}  // namespace

class SdlFonts : public FontBackend {
public:
    SdlFonts() {
        if (!TTF_WasInit()) TTF_Init();
    }
    TTF_Font* get(const std::string& file, float size) {
        std::string path = hasRuntime() ? rt().fontPath(file) : file;
        int pt = ptFor(size);
        auto key = std::make_pair(path, pt);
        auto it = cache_.fonts.find(key);
        if (it != cache_.fonts.end()) return it->second;
        TTF_Font* f = nullptr;
        std::string why;
        auto known = cache_.bytes.find(path);
        if (known == cache_.bytes.end()) {
            std::ifstream in(path, std::ios::binary);
            std::vector<char> data;
            if (in) data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (!in && !in.eof()) why = std::strerror(errno);
            known = cache_.bytes.emplace(path, std::move(data)).first;
        }
        const std::vector<char>& data = known->second;
        if (!data.empty()) {
            f = TTF_OpenFontRW(SDL_RWFromConstMem(data.data(), int(data.size())), 1, pt);
            if (!f) {
                why = TTF_GetError();
            } else if (!drawsLetters(f)) {
                // A damaged face can open and still draw nothing: as good as missing.
                TTF_CloseFont(f);
                f = nullptr;
                why = "it draws no letters";
            }
        } else if (why.empty()) {
            why = "cannot read the file";
        }
        if (!f && !cache_.broken[path]) {
            cache_.broken[path] = true;
            // The screens name a face; the line also names the file that stands in for it.
            std::string shipped = path.substr(path.find_last_of('/') + 1);
            if (hasRuntime()) rt().logAssetProblem(path, "font unreadable: " + file + " (" + shipped + ": " + why + ")");
        }
        cache_.fonts[key] = f;
        return f;
    }
    bool available(const std::string& file) override { return get(file, 20) != nullptr; }
    float lineHeight(const std::string& file, float size) override {
        TTF_Font* f = get(file, size);
        if (!f) return size * 1.17f;
        return float(TTF_FontLineSkip(f)) * size / float(ptFor(size));
    }
    float measure(const std::string& file, float size, const std::string& s) override {
        TTF_Font* f = get(file, size);
        if (!f) return size * 0.5f * float(s.size());
        // Words repeat across a screen's texts and across visits: shape each one once.
        std::string key = file + '\x1f' + std::to_string(ptFor(size)) + '\x1f' + s;
        auto it = widths_.find(key);
        int w = 0, h = 0;
        if (it != widths_.end()) {
            w = it->second;
        } else {
            if (TTF_SizeUTF8(f, s.c_str(), &w, &h) != 0) return 0;
            if (widths_.size() > 50000) widths_.clear();
            widths_.emplace(std::move(key), w);
        }
        return float(w) * size / float(ptFor(size));
    }

private:
    FontCache cache_;
    std::unordered_map<std::string, int> widths_;
};

static SdlFonts* g_fonts = nullptr;

std::unique_ptr<FontBackend> makeFontBackend(const std::string&) {
    auto f = std::make_unique<SdlFonts>();
    g_fonts = f.get();
    return f;
}

// ---- drawing -----------------------------------------------------------------------------------
namespace {

SDL_Color toSdl(const Color& c, float a) {
    auto cl = [](float v) { return Uint8(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return SDL_Color{cl(c.r), cl(c.g), cl(c.b), cl(c.a * a)};
}

// Outline of a rounded rectangle in box space, clockwise.
// Points per quarter arc for a corner radius; 0 for a square corner.
int cornerSegments(float w, float h, float r) {
    r = std::max(0.0f, std::min(r, std::min(w, h) / 2));
    return r < 0.5f ? 0 : std::clamp(int(r / 2), 6, 24);
}

// The outline of a rounded box with `seg` points per quarter arc (0: square corners). A stroke's
// inner edge uses its outer edge's count, so the two outlines pair up point by point.
void roundedPath(float w, float h, float r, int seg, std::vector<SDL_FPoint>& out) {
    out.clear();
    r = std::max(0.0f, std::min(r, std::min(w, h) / 2));
    if (seg <= 0) {
        out = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        return;
    }
    const float pi = 3.14159265f;
    struct C {
        float cx, cy, a0;
    } cs[4] = {{w - r, r, -pi / 2}, {w - r, h - r, 0}, {r, h - r, pi / 2}, {r, r, pi}};
    for (auto& c : cs)
        for (int i = 0; i <= seg; ++i) {
            float a = c.a0 + (pi / 2) * float(i) / float(seg);
            out.push_back({c.cx + r * std::cos(a), c.cy + r * std::sin(a)});
        }
}

}  // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* r, SDL_Window* w, SDL_Surface* s, int W, int H, std::string assets)
    : r_(r), window_(w), surface_(s), W_(W), H_(H), assets_(std::move(assets)) {
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
    // The software rasteriser leaves hairline seams between triangles that meet along a
    // straight edge; there rounded rectangles keep the single fan.
    SDL_RendererInfo info{};
    watertight_ = SDL_GetRendererInfo(r_, &info) == 0 && std::string(info.name) != "software";
}

SdlRenderer::~SdlRenderer() {
    dropImageCache();
    if (r_) SDL_DestroyRenderer(r_);
    if (surface_) SDL_FreeSurface(surface_);
    if (ownsWindow_ && window_) SDL_DestroyWindow(window_);
}

void SdlRenderer::dropImageCache() {
    for (auto& [k, p] : images_)
        if (p.texture) SDL_DestroyTexture(p.texture);
    images_.clear();
    imageBytes_ = 0;
    opaque_.clear();
    dropGlyphs();
}

void SdlRenderer::finish() {
    Uint32 px = 0;
    SDL_Rect one{0, 0, 1, 1};
    SDL_RenderReadPixels(r_, &one, SDL_PIXELFORMAT_ARGB8888, &px, 4);
}

std::unique_ptr<Renderer> makeWindowRenderer(int w, int h, const std::string& assetDir, const std::string& driver) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    }
    if (!driver.empty()) SDL_SetHint(SDL_HINT_RENDER_DRIVER, driver.c_str());
    // Naming a driver turns batching off unless asked for; the app's many small draws need it.
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_Window* win = SDL_CreateWindow("bench", 0, 0, w, h, driver == "opengl" ? SDL_WINDOW_OPENGL : 0);
    if (!win) return nullptr;
    SDL_Renderer* r = SDL_CreateRenderer(win, -1, driver == "software" ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED);
    if (!r) {
        SDL_DestroyWindow(win);
        return nullptr;
    }
    auto out = std::make_unique<SdlRenderer>(r, win, nullptr, w, h, assetDir);
    out->ownWindow();
    return out;
}

namespace {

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
                    out[4 * x + k] = wsum ? Uint8((a[k] * wa + b[k] * wb + c[k] * wc + d[k] * wd + wsum / 2) / wsum) : 0;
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
    SDL_Texture* t = nullptr;
    if (SDL_Surface* s = IMG_Load((assets_ + "/" + file).c_str())) {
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
    Picture p;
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
    p.epoch = epoch_;
    p.frame = prepared ? 0 : frame_;
    p.use = ++uses_;
    images_[file] = p;
    imageBytes_ += p.bytes;
    if (prepared) {
        trimImages();
        // Everything kept is in use or prepared for the next screens: this one waits its turn.
        if (imageBytes_ > imageBudget_ && images_.count(file) && p.bytes > 0) {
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
            // Drawn in this frame, or drawn or prepared since the current screen was opened.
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

// True when the box (0,0)-(w,h) under T lies wholly outside what can be seen: such objects
// (the far end of a long list, say) cost nothing to skip.
bool SdlRenderer::offscreen(float w, float h, const Affine& T) const {
    Point p[4] = {T.apply(0, 0), T.apply(w, 0), T.apply(0, h), T.apply(w, h)};
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    SDL_Rect view{0, 0, W_, H_};
    if (SDL_RenderIsClipEnabled(r_)) SDL_RenderGetClipRect(r_, &view);
    return x1 < float(view.x) || y1 < float(view.y) || x0 > float(view.x + view.w) || y0 > float(view.y + view.h);
}

void SdlRenderer::fillPolygon(const std::vector<SDL_FPoint>& pts, const Affine& T, SDL_Color c) {
    if (pts.size() < 3 || c.a == 0) return;
    // Opaque fills overwrite what is below: no blending, which the rasteriser does faster.
    SDL_SetRenderDrawBlendMode(r_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    std::vector<SDL_Vertex> v;
    v.reserve(pts.size() + 1);
    float cx = 0, cy = 0;
    for (auto& p : pts) {
        cx += p.x;
        cy += p.y;
    }
    cx /= float(pts.size());
    cy /= float(pts.size());
    Point pc = T.apply(cx, cy);
    v.push_back({{pc.x, pc.y}, c, {0, 0}});
    for (auto& p : pts) {
        Point q = T.apply(p.x, p.y);
        v.push_back({{q.x, q.y}, c, {0, 0}});
    }
    std::vector<int> idx;
    int n = int(pts.size());
    for (int i = 0; i < n; ++i) {
        idx.push_back(0);
        idx.push_back(1 + i);
        idx.push_back(1 + (i + 1) % n);
    }
    SDL_RenderGeometry(r_, nullptr, v.data(), int(v.size()), idx.data(), int(idx.size()));
}

// A rounded rectangle as its body (three rectangles) and four small corner fans: a fan from
// the centre would make long thin triangles that cross the whole card, which a tiled
// rasteriser pays for in every tile they touch.
void SdlRenderer::fillRounded(float w, float h, float r, int seg, const Affine& T, SDL_Color c) {
    if (c.a == 0) return;
    SDL_SetRenderDrawBlendMode(r_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    // A 4 x 4 grid of shared vertices (x in 0, r, w - r, w; y likewise): the five inner cells
    // and the edge cells are quads, the four corner cells fans around the inner grid point.
    // Shared vertices leave no cracks between the pieces.
    std::vector<SDL_Vertex> v;
    std::vector<int> idx;
    const float xs[4] = {0, r, w - r, w}, ys[4] = {0, r, h - r, h};
    for (float y : ys)
        for (float x : xs) {
            Point p = T.apply(x, y);
            v.push_back({{p.x, p.y}, c, {0, 0}});
        }
    auto at = [](int i, int j) { return j * 4 + i; };
    auto quad = [&](int i, int j) {
        idx.insert(idx.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    };
    quad(1, 0);
    quad(0, 1);
    quad(1, 1);
    quad(2, 1);
    quad(1, 2);
    const float pi = 3.14159265f;
    // corner: the inner grid point, the two grid points where its arc starts and ends
    struct Corner {
        int centre, from, to;
        float a0;
    } cs[4] = {{at(2, 1), at(2, 0), at(3, 1), -pi / 2}, {at(2, 2), at(3, 2), at(2, 3), 0},
               {at(1, 2), at(1, 3), at(0, 2), pi / 2}, {at(1, 1), at(0, 1), at(1, 0), pi}};
    for (auto& k : cs) {
        float cx = xs[k.centre % 4], cy = ys[k.centre / 4];
        int prev = k.from;
        for (int i = 1; i <= seg; ++i) {
            int cur;
            if (i == seg) {
                cur = k.to;
            } else {
                float a = k.a0 + (pi / 2) * float(i) / float(seg);
                Point p = T.apply(cx + r * std::cos(a), cy + r * std::sin(a));
                v.push_back({{p.x, p.y}, c, {0, 0}});
                cur = int(v.size()) - 1;
            }
            idx.insert(idx.end(), {k.centre, prev, cur});
            prev = cur;
        }
    }
    SDL_RenderGeometry(r_, nullptr, v.data(), int(v.size()), idx.data(), int(idx.size()));
}

void SdlRenderer::strokePolygon(const std::vector<SDL_FPoint>& outer, const std::vector<SDL_FPoint>& inner,
                                const Affine& T, SDL_Color c) {
    if (outer.size() != inner.size() || outer.size() < 3 || c.a == 0) return;
    SDL_SetRenderDrawBlendMode(r_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    std::vector<SDL_Vertex> v;
    for (size_t i = 0; i < outer.size(); ++i) {
        Point a = T.apply(outer[i].x, outer[i].y), b = T.apply(inner[i].x, inner[i].y);
        v.push_back({{a.x, a.y}, c, {0, 0}});
        v.push_back({{b.x, b.y}, c, {0, 0}});
    }
    std::vector<int> idx;
    int n = int(outer.size());
    for (int i = 0; i < n; ++i) {
        int a0 = 2 * i, b0 = 2 * i + 1, a1 = 2 * ((i + 1) % n), b1 = 2 * ((i + 1) % n) + 1;
        idx.insert(idx.end(), {a0, b0, a1, b0, b1, a1});
    }
    SDL_RenderGeometry(r_, nullptr, v.data(), int(v.size()), idx.data(), int(idx.size()));
}

void SdlRenderer::texturedQuad(SDL_Texture* tex, float x, float y, float w, float h, const Affine& T, SDL_Color c) {
    Point p[4] = {T.apply(x, y), T.apply(x + w, y), T.apply(x + w, y + h), T.apply(x, y + h)};
    SDL_Vertex v[4] = {{{p[0].x, p[0].y}, c, {0, 0}},
                       {{p[1].x, p[1].y}, c, {1, 0}},
                       {{p[2].x, p[2].y}, c, {1, 1}},
                       {{p[3].x, p[3].y}, c, {0, 1}}};
    int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(r_, tex, v, 4, idx, 6);
}

namespace {

// Decodes one UTF-8 sequence at s[i], moving i past it; malformed bytes give U+FFFD.
Uint32 nextCodepoint(const std::string& s, size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + size_t(n) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    Uint32 cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
    i += size_t(n);
    return cp;
}

}  // namespace

// Glyphs are rasterised once per face and size into shared atlas textures; a line is then a
// run of quads, so building a screen full of text costs almost nothing after the first.
const SdlRenderer::Glyph* SdlRenderer::glyph(TTF_Font* f, Uint32 cp) {
    auto key = std::make_pair(static_cast<void*>(f), cp);
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return &it->second;
    Glyph g;
    int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
    if (TTF_GlyphMetrics32(f, cp, &minx, &maxx, &miny, &maxy, &adv) == 0) g.advance = adv;
    g.offsetX = std::min(0, minx);
    SDL_Surface* s = cp == ' ' ? nullptr : TTF_RenderGlyph32_Blended(f, cp, SDL_Color{255, 255, 255, 255});
    if (s) {
        SDL_Surface* conv = s->format->format == SDL_PIXELFORMAT_ARGB8888 ? s : SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        const int pad = 1, size = 1024;
        int w = conv->w + pad, h = conv->h + pad;
        if (w < size && h < size) {
            if (atlases_.empty() || shelfX_ + w > size) {
                shelfX_ = 0;
                shelfY_ += shelfH_;
                shelfH_ = 0;
            }
            if (atlases_.empty() || shelfY_ + h > size) {
                if (atlases_.size() >= 24) dropGlyphs();  // a bound no real use reaches
                SDL_Texture* t = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, size, size);
                if (t) {
                    std::vector<Uint32> clear(size_t(size) * size, 0);
                    SDL_UpdateTexture(t, nullptr, clear.data(), size * 4);
                    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
                    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
                    atlases_.push_back(t);
                }
                shelfX_ = shelfY_ = shelfH_ = 0;
            }
            if (!atlases_.empty()) {
                SDL_Rect dst{shelfX_, shelfY_, conv->w, conv->h};
                SDL_UpdateTexture(atlases_.back(), &dst, conv->pixels, conv->pitch);
                g.atlas = int(atlases_.size()) - 1;
                g.src = dst;
                shelfX_ += w;
                shelfH_ = std::max(shelfH_, h);
            }
        }
        if (conv != s) SDL_FreeSurface(conv);
        SDL_FreeSurface(s);
    }
    return &glyphs_.emplace(key, g).first->second;
}

void SdlRenderer::setPixelScale(float s) {
    if (!(s > 0) || std::fabs(s - pixelScale_) < 1e-4f) return;
    pixelScale_ = s;
    dropImageCache();  // the next frames rasterise glyphs and fit pictures to the new size
}

void SdlRenderer::preloadGlyphs(const std::string& font, float size, const std::string& chars) {
    TTF_Font* f = g_fonts ? g_fonts->get(font, size * pixelScale_) : nullptr;
    if (!f) return;
    for (size_t k = 0; k < chars.size();) glyph(f, nextCodepoint(chars, k));
}

void SdlRenderer::dropGlyphs() {
    for (auto* t : atlases_) SDL_DestroyTexture(t);
    atlases_.clear();
    glyphs_.clear();
    shelfX_ = shelfY_ = shelfH_ = 0;
}

void SdlRenderer::drawText(Object* o, const Affine& T, float a) {
    const TextLayout& L = o->layout();
    // At a pixel scale of 1 (headless, screenshots) this is the layout's own size; in a window
    // it is the size the text has on the output, so no glyph is shrunk or stretched.
    const float rasterSize = o->fontSize() * pixelScale_;
    TTF_Font* f = g_fonts ? g_fonts->get(o->font(), rasterSize) : nullptr;
    if (!f) return;
    const bool scaled = pixelScale_ != 1;
    const float scale = o->fontSize() / float(ptFor(rasterSize));
    SDL_Color c = toSdl(o->fill, a);
    const bool kerning = TTF_GetFontKerning(f) != 0;
    for (size_t i = 0; i < L.lines.size(); ++i) {
        const std::string& text = L.lines[i].text;
        if (text.empty()) continue;
        float x = o->align() == Align::Center ? (L.width - L.lines[i].width) / 2 : 0;
        float y = L.lineHeight * float(i);
        if (offscreen(L.lines[i].width + 2, L.lineHeight, T * Affine::translate(x, y))) continue;
        // Pen positions first: at another raster size the advances round differently, so the
        // line is spread to the width the layout measured and keeps its place and alignment.
        pens_.clear();
        float pen = 0;
        Uint32 prev = 0;
        for (size_t k = 0; k < text.size();) {
            Uint32 cp = nextCodepoint(text, k);
            if (kerning && prev) pen += float(TTF_GetFontKerningSizeGlyphs32(f, prev, cp));
            prev = cp;
            pens_.push_back(pen);
            pen += float(glyph(f, cp)->advance);
        }
        float spread = 1;
        if (scaled && pen > 0 && L.lines[i].width > 0) spread = L.lines[i].width / (pen * scale);
        // Quads of one line, grouped by atlas, drawn in one call each; the buffers are kept
        // from frame to frame.
        if (quads_.size() < atlases_.size()) quads_.resize(atlases_.size());
        for (auto& q : quads_) q.clear();
        size_t n = 0;
        for (size_t k = 0; k < text.size(); ++n) {
            Uint32 cp = nextCodepoint(text, k);
            const Glyph* g = glyph(f, cp);
            if (g->atlas < 0) continue;
            float gx = scaled ? x + pens_[n] * scale * spread + float(g->offsetX) * scale
                              : x + (pens_[n] + float(g->offsetX)) * scale;
            float gw = float(g->src.w) * scale, gh = float(g->src.h) * scale;
            Point p0 = T.apply(gx, y), p1 = T.apply(gx + gw, y), p2 = T.apply(gx + gw, y + gh), p3 = T.apply(gx, y + gh);
            if (scaled) {
                // The baseline on whole output pixels, so rows of texels meet rows of pixels;
                // across, glyphs keep their exact places, or small text spaces unevenly.
                float dx = 0;
                float dy = std::round(p0.y * pixelScale_) / pixelScale_ - p0.y;
                for (Point* p : {&p0, &p1, &p2, &p3}) {
                    p->x += dx;
                    p->y += dy;
                }
            }
            const float inv = 1.0f / 1024.0f;
            float u0 = float(g->src.x) * inv, v0 = float(g->src.y) * inv;
            float u1 = float(g->src.x + g->src.w) * inv, v1 = float(g->src.y + g->src.h) * inv;
            if (quads_.size() <= size_t(g->atlas)) quads_.resize(size_t(g->atlas) + 1);
            auto& v = quads_[size_t(g->atlas)];
            v.push_back({{p0.x, p0.y}, c, {u0, v0}});
            v.push_back({{p1.x, p1.y}, c, {u1, v0}});
            v.push_back({{p2.x, p2.y}, c, {u1, v1}});
            v.push_back({{p0.x, p0.y}, c, {u0, v0}});
            v.push_back({{p2.x, p2.y}, c, {u1, v1}});
            v.push_back({{p3.x, p3.y}, c, {u0, v1}});
        }
        for (size_t atlas = 0; atlas < quads_.size() && atlas < atlases_.size(); ++atlas)
            if (!quads_[atlas].empty())
                SDL_RenderGeometry(r_, atlases_[atlas], quads_[atlas].data(), int(quads_[atlas].size()), nullptr, 0);
    }
}

void SdlRenderer::drawObject(Object* o, const Affine& parentT, float parentAlpha) {
    if (!o->isVisible) return;
    float a = parentAlpha * o->alpha;
    if (a <= 0.001f) return;
    Affine T = parentT * o->localTransform();
    switch (o->kind) {
        case Kind::Group: {
            auto* g = static_cast<Group*>(o);
            SDL_Rect saved;
            bool hadClip = SDL_RenderIsClipEnabled(r_);
            SDL_RenderGetClipRect(r_, &saved);
            if (g->clips()) {
                Point p0 = T.apply(0, 0), p1 = T.apply(g->clipW, g->clipH);
                SDL_Rect c{int(std::floor(std::min(p0.x, p1.x))), int(std::floor(std::min(p0.y, p1.y))),
                           int(std::ceil(std::fabs(p1.x - p0.x))), int(std::ceil(std::fabs(p1.y - p0.y)))};
                if (hadClip) {
                    SDL_Rect out;
                    if (!SDL_IntersectRect(&c, &saved, &out)) return;
                    c = out;
                }
                SDL_RenderSetClipRect(r_, &c);
            }
            for (size_t i = 0; i < g->children.size(); ++i) drawObject(g->children[i].get(), T, a);
            if (g->clips()) SDL_RenderSetClipRect(r_, hadClip ? &saved : nullptr);
            return;
        }
        case Kind::Rect:
        case Kind::RoundedRect:
        case Kind::Circle: {
            if (offscreen(o->width, o->height, T)) return;
            float r = o->kind == Kind::Rect ? 0 : (o->kind == Kind::Circle ? o->width / 2 : o->cornerRadius);
            const int seg = cornerSegments(o->width, o->height, r);
            roundedPath(o->width, o->height, r, seg, path_);
            if (o->kind == Kind::RoundedRect && r >= 0.5f && watertight_)
                fillRounded(o->width, o->height, std::min(r, std::min(o->width, o->height) / 2), seg, T, toSdl(o->fill, a));
            else
                fillPolygon(path_, T, toSdl(o->fill, a));
            if (o->strokeWidth > 0 && o->stroke.a > 0) {
                float sw = o->strokeWidth;
                std::vector<SDL_FPoint> inner;
                roundedPath(o->width - 2 * sw, o->height - 2 * sw, std::max(0.0f, r - sw), seg, inner);
                for (auto& p : inner) {
                    p.x += sw;
                    p.y += sw;
                }
                if (inner.size() == path_.size()) strokePolygon(path_, inner, T, toSdl(o->stroke, a));
            }
            return;
        }
        case Kind::Image: {
            if (offscreen(o->width, o->height, T)) return;
            SDL_Texture* t = image(o->file, o->width * pixelScale_);
            if (!t) return;
            SDL_Color c = toSdl(o->fill, a);
            SDL_SetTextureBlendMode(t, c.a == 255 && opaque_.count(o->file) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            texturedQuad(t, 0, 0, o->width, o->height, T, c);
            return;
        }
        case Kind::Text:
            if (offscreen(o->layout().width, o->layout().height, T)) return;
            drawText(o, T, a);
            return;
    }
}

void SdlRenderer::prepareObject(Object* o, const Affine& parentT, float parentAlpha) {
    if (!o->isVisible) return;
    float a = parentAlpha * o->alpha;
    if (a <= 0.001f) return;
    Affine T = parentT * o->localTransform();
    if (o->kind == Kind::Group) {
        auto* g = static_cast<Group*>(o);
        for (size_t i = 0; i < g->children.size(); ++i) prepareObject(g->children[i].get(), T, a);
    } else if (o->kind == Kind::Image) {
        if (!offscreen(o->width, o->height, T)) image(o->file, o->width * pixelScale_);
    } else if (o->kind == Kind::Text) {
        const TextLayout& L = o->layout();
        TTF_Font* f = g_fonts ? g_fonts->get(o->font(), o->fontSize() * pixelScale_) : nullptr;
        if (!f) return;
        for (auto& line : L.lines)
            for (size_t k = 0; k < line.text.size();) glyph(f, nextCodepoint(line.text, k));
    }
}

bool SdlRenderer::draw(Stage& stage) {
    ++frame_;
    SDL_RenderSetClipRect(r_, nullptr);
    // Pictures and glyphs first: a texture changed between draw calls of the frame makes the
    // GPU finish what it was given before the change can be made.
    prepareObject(stage.root(), Affine{}, 1.0f);
    SDL_Color c = toSdl(stage.clearColor, 1);
    SDL_SetRenderDrawColor(r_, c.r, c.g, c.b, 255);
    SDL_RenderClear(r_);
    drawObject(stage.root(), Affine{}, 1.0f);
    trimImages();
    return true;
}

void SdlRenderer::present() { SDL_RenderPresent(r_); }

bool SdlRenderer::savePNG(const std::string& path) {
    SDL_Surface* s = surface_;
    bool own = false;
    if (!s) {
        s = SDL_CreateRGBSurfaceWithFormat(0, W_, H_, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!s) return false;
        own = true;
        if (SDL_RenderReadPixels(r_, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) != 0) {
            SDL_FreeSurface(s);
            return false;
        }
    }
    int rc = IMG_SavePNG(s, path.c_str());
    if (own) SDL_FreeSurface(s);
    return rc == 0;
}

std::unique_ptr<Renderer> makeOffscreenRenderer(int w, int h, const std::string& assetDir, const std::string&) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
    if (!r) {
        SDL_FreeSurface(s);
        return nullptr;
    }
    return std::make_unique<SdlRenderer>(r, nullptr, s, w, h, assetDir);
}

// ---- audio -------------------------------------------------------------------------------------
namespace {

struct ChunkData : SoundData {
    Mix_Chunk* chunk = nullptr;
    Mix_Music* music = nullptr;
    ~ChunkData() override {
        if (chunk) Mix_FreeChunk(chunk);
        if (music) Mix_FreeMusic(music);
    }
};

#if defined(__linux__) && !defined(__ANDROID__) && !defined(__EMSCRIPTEN__)
// ALSA reports every step of a failed device search on stderr (eight lines on a machine with
// no sound card) before SDL gives up; the app says it once in its own words instead.
extern "C" void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsa() {
    static bool done = false;
    if (done) return;
    done = true;
    // The same library SDL loads for its ALSA driver; if it is absent there is nothing to quiet.
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!lib) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler"))) set(quietAlsa);
}
#else
void silenceAlsa() {}
#endif

class MixerDevice : public AudioDevice {
public:
    ~MixerDevice() override {
        if (open_) {
            Mix_HaltMusic();
            Mix_HaltChannel(-1);
            chunks_.clear();
            streams_.clear();
            Mix_CloseAudio();
        }
    }
    bool open() override {
        silenceAlsa();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        Mix_Init(MIX_INIT_MP3);
        // Every sound of the app is mono: mixed in mono (SDL spreads it over the speakers),
        // a sound loaded whole takes half the memory it would in stereo.
        if (Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 1, 1024, nullptr, 0) != 0) return false;
        Mix_AllocateChannels(9);
        open_ = true;
        return true;
    }
    std::shared_ptr<SoundData> load(const std::string& path, bool stream) override {
        if (stream) {
            // A stream opened ahead is handed over once; the next load opens a new one.
            auto ready = streams_.find(path);
            if (ready != streams_.end()) {
                auto d = std::move(ready->second);
                streams_.erase(ready);
                return d;
            }
            return openStream(path);
        }
        auto known = chunks_.find(path);
        if (known != chunks_.end()) {
            known->second.use = ++uses_;
            return known->second.data;
        }
        auto d = decode(path);
        if (d) keep(path, d);
        return d;
    }
    void prepare(const std::string& path, bool stream) override {
        if (stream) {
            if (!streams_.count(path))
                if (auto d = openStream(path)) streams_[path] = std::move(d);
            return;
        }
        if (chunks_.count(path)) return;
        if (auto d = decode(path)) keep(path, d);
    }
    void play(int ch, const std::shared_ptr<SoundData>& s, bool stream, int loops) override {
        auto* d = static_cast<ChunkData*>(s.get());
        if (stream && d->music) {
            Mix_HaltChannel(ch);
            Mix_VolumeMusic(int(vol_[ch] * MIX_MAX_VOLUME));
            Mix_PlayMusic(d->music, loops < 0 ? -1 : loops + 1);
            musicChannel_ = ch;
        } else if (d->chunk) {
            if (musicChannel_ == ch) {
                Mix_HaltMusic();
                musicChannel_ = 0;
            }
            Mix_PlayChannel(ch, d->chunk, loops);
        }
    }
    void stop(int ch) override {
        Mix_HaltChannel(ch);
        if (musicChannel_ == ch) {
            Mix_HaltMusic();
            musicChannel_ = 0;
        }
    }
    void stopAll() override {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        musicChannel_ = 0;
    }
    void volume(int ch, float v) override {
        vol_[ch] = v;
        Mix_Volume(ch, int(v * MIX_MAX_VOLUME));
        if (musicChannel_ == ch) Mix_VolumeMusic(int(v * MIX_MAX_VOLUME));
    }

private:
    static std::shared_ptr<ChunkData> openStream(const std::string& path) {
        auto d = std::make_shared<ChunkData>();
        d->music = Mix_LoadMUS(path.c_str());
        return d->music ? d : nullptr;
    }
    static std::shared_ptr<ChunkData> decode(const std::string& path) {
        auto d = std::make_shared<ChunkData>();
        d->chunk = Mix_LoadWAV(path.c_str());
        return d->chunk ? d : nullptr;
    }
    // Decoded sounds are shared by every handle of the same file; the ones that no longer fit
    // the budget go, least recently loaded first (a handle that holds one keeps it alive).
    void keep(const std::string& path, const std::shared_ptr<ChunkData>& d) {
        Kept k{d, d->chunk->alen, ++uses_};
        chunkBytes_ += k.bytes;
        chunks_[path] = k;
        while (chunkBytes_ > chunkBudget_ && chunks_.size() > 1) {
            auto victim = chunks_.begin();
            for (auto it = chunks_.begin(); it != chunks_.end(); ++it)
                if (it->second.use < victim->second.use) victim = it;
            chunkBytes_ -= victim->second.bytes;
            chunks_.erase(victim);
        }
    }
    struct Kept {
        std::shared_ptr<ChunkData> data;
        size_t bytes = 0;
        uint64_t use = 0;
    };
    std::map<std::string, Kept> chunks_;
    std::map<std::string, std::shared_ptr<ChunkData>> streams_;
    size_t chunkBytes_ = 0, chunkBudget_ = size_t(32) << 20;
    uint64_t uses_ = 0;
    bool open_ = false;
    int musicChannel_ = 0;
    float vol_[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
};

}  // namespace

std::unique_ptr<AudioDevice> makeAudioDevice() { return std::make_unique<MixerDevice>(); }

double decodeSoundMs(const std::string& path) {
    bool opened = false;
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        // Decoding needs a mixer; the silent driver is enough for that.
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return -1;
        if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) return -1;
        opened = true;
    }
    int freq = 0, channels = 0;
    Uint16 fmt = 0;
    Mix_QuerySpec(&freq, &fmt, &channels);
    Mix_Chunk* c = Mix_LoadWAV(path.c_str());
    double ms = -1;
    if (c && freq > 0 && channels > 0) {
        int bytes = SDL_AUDIO_BITSIZE(fmt) / 8;
        ms = 1000.0 * double(c->alen) / double(freq * channels * bytes);
    }
    if (c) Mix_FreeChunk(c);
    if (opened) {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    return ms;
}

bool decodeImage(const std::string& path, int* w, int* h) {
    if (!tooLarge(path).empty()) return false;
    SDL_Surface* s = IMG_Load(path.c_str());
    if (!s) return false;
    if (w) *w = s->w;
    if (h) *h = s->h;
    SDL_FreeSurface(s);
    return true;
}

// ---- services ----------------------------------------------------------------------------------
namespace {
class SdlServices : public Services {
public:
    bool openURL(const std::string& url) override { return SDL_OpenURL(url.c_str()) == 0; }
    void setScreenSaver(bool allowed) override {
        if (allowed)
            SDL_EnableScreenSaver();
        else
            SDL_DisableScreenSaver();
    }
};
}  // namespace

std::unique_ptr<Services> makeServices() { return std::make_unique<SdlServices>(); }

std::string prefPath() {
#if defined(__linux__) && !defined(__ANDROID__)
    // The desktop's data directory by the XDG rule, with an empty variable taken as unset (SDL
    // would put the file at the root, or in the working directory with neither variable set).
    // A relative XDG_DATA_HOME is invalid by the same rule and ignored. No home at all: none.
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && xdg[0] == '/')
        base = xdg;
    else if (home && home[0] == '/')
        base = home;
    else
        return std::string();
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base == "/") base.clear();
    if (!(xdg && xdg[0] == '/')) base += "/.local/share";
    return base + "/bxq/rovnodukhlite/";
#endif
    char* p = SDL_GetPrefPath("bxq", "rovnodukhlite");
    if (!p) return std::string();
    std::string s = p;
    SDL_free(p);
    return s;
}

}  // namespace plat
