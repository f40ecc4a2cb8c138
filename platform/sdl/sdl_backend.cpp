// Drawing through SDL's renderer: the stage's objects, texts from glyph atlases. The rest of
// the SDL backend: fonts, images, mixer, services, window.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "../backend.h"
#include "../legibility.h"
#include "../runtime.h"
#include "../stage.h"
#include "sdl_backend.h"

namespace plat {

// ---- drawing -----------------------------------------------------------------------------------
namespace {

SDL_Color toSdl(const Color& c, float a) {
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): the value is clamped to 0..255, where +0.5 rounds
    auto cl = [](float v) { return Uint8(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return SDL_Color{cl(c.r), cl(c.g), cl(c.b), cl(c.a * a)};
}

// Outline of a rounded rectangle in box space, clockwise.
// Points per quarter arc for a corner radius; 0 for a square corner.
int cornerSegments(float w, float h, float r) {
    r = std::max(0.0f, std::min(r, std::min(w, h) / 2));
    return r < 0.5f ? 0 : std::clamp(int(r / 2), 6, 24);
}

constexpr float kPi = 3.14159265f;
// The corners' arcs start at these angles: top right, bottom right, bottom left, top left.
constexpr float kCornerStart[4] = {-kPi / 2, 0, kPi / 2, kPi};

// Cosine and sine of point i of corner k's arc, for `seg` points per quarter arc: worked out
// once per count (a screen of buttons asked for the same few thousand times a frame).
class CornerAngles {
public:
    SDL_FPoint at(int seg, int k, int i) {
        if (seg >= kMax) return of(seg, k, i);
        std::vector<SDL_FPoint>& t = tables_[size_t(seg)];
        if (t.empty())
            for (int c = 0; c < 4; ++c)
                for (int j = 0; j <= seg; ++j) t.push_back(of(seg, c, j));
        return t[size_t(k) * size_t(seg + 1) + size_t(i)];
    }

private:
    static SDL_FPoint of(int seg, int k, int i) {
        const float a = kCornerStart[k] + (kPi / 2) * float(i) / float(seg);
        return {std::cos(a), std::sin(a)};
    }
    static constexpr int kMax = 25;  // cornerSegments gives at most 24
    std::vector<SDL_FPoint> tables_[kMax];
};
CornerAngles g_angles;

// The outline of a rounded box with `seg` points per quarter arc (0: square corners). A stroke's
// inner edge uses its outer edge's count, so the two outlines pair up point by point.
void roundedPath(float w, float h, float r, int seg, std::vector<SDL_FPoint>& out) {
    out.clear();
    r = std::max(0.0f, std::min(r, std::min(w, h) / 2));
    if (seg <= 0) {
        out = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        return;
    }
    const float cx[4] = {w - r, w - r, r, r}, cy[4] = {r, h - r, h - r, r};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i <= seg; ++i) {
            const SDL_FPoint cs = g_angles.at(seg, k, i);
            out.push_back({cx[k] + r * cs.x, cy[k] + r * cs.y});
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
    gpu_ = clipMargins_ = (info.flags & SDL_RENDERER_ACCELERATED) != 0;
#ifdef ROVNODUKH_BANDS
    stripsOn_ = watertight_;
    // A renderer that takes YUV textures itself (GL) keeps JPEGs as they are stored, at 1.5 bytes
    // a pixel; the software one would keep a converted copy beside them, so it gets ARGB.
    for (Uint32 i = 0; i < info.num_texture_formats; ++i)
        if (info.texture_formats[i] == SDL_PIXELFORMAT_IYUV) yuvCapable_ = yuv_ = true;
    // JPEG's own colours: full-range BT.601.
    if (yuv_) SDL_SetYUVConversionMode(SDL_YUV_CONVERSION_JPEG);
    // The same pictures ahead as 16 MB held in ARGB (the menu's four JPEGs take 4.8 MB, not
    // 12.8): a larger share would go on preparing more, not on holding less.
    if (yuv_) imageBudget_ = size_t(11) << 20;
#endif
    // The decoders' set-up happens here, on the main thread: afterwards pictures decode on any.
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
}

SdlRenderer::~SdlRenderer() {
    SdlRenderer::dropImageCache();
    if (r_) SDL_DestroyRenderer(r_);
    if (surface_) SDL_FreeSurface(surface_);
    if (ownsWindow_ && window_) SDL_DestroyWindow(window_);
}

void SdlRenderer::dropImageCache() {
    for (auto& [k, p] : images_) destroyTextures(p.texture, p.strips);
    images_.clear();
    // Ones still decoding are dropped when done (they may be fitted to an old size).
    while (!pendingPictures_.empty()) dropPending(pendingPictures_.begin());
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
    SDL_Renderer* r = SDL_CreateRenderer(
        win, -1, driver == "software" ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED);
    if (!r) {
        SDL_DestroyWindow(win);
        return nullptr;
    }
    auto out = std::make_unique<SdlRenderer>(r, win, nullptr, w, h, assetDir);
    out->ownWindow();
    return out;
}

namespace {
// Where a box of w x h in the space of T lies on the output: x0, y0, x1, y1.
std::array<float, 4> boundsOf(float w, float h, const Affine& T) {
    Point p[4] = {T.apply(0, 0), T.apply(w, 0), T.apply(0, h), T.apply(w, h)};
    // both ends start at the first corner
    // cppcheck-suppress duplicateAssignExpression
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1, y1};
}
}  // namespace

void SdlRenderer::holdOff(float w, float h, const Affine& T) {
    if (heldLines_.empty()) return;
    const auto [x0, y0, x1, y1] = boundsOf(w, h, T);
    if (coversHeld(x0, y0, x1, y1)) drawHeld();
}

bool SdlRenderer::offscreen(float w, float h, const Affine& T) const {
    const auto [x0, y0, x1, y1] = boundsOf(w, h, T);
    SDL_Rect view{0, 0, W_, H_};
    if (SDL_RenderIsClipEnabled(r_)) SDL_RenderGetClipRect(r_, &view);
    return x1 < float(view.x) || y1 < float(view.y) || x0 > float(view.x + view.w) || y0 > float(view.y + view.h);
}

void SdlRenderer::fillPolygon(const std::vector<SDL_FPoint>& pts, const Affine& T, SDL_Color c) {
    if (pts.size() < 3 || c.a == 0) return;
    // Opaque fills overwrite what is below: no blending, which the rasteriser does faster.
    SDL_SetRenderDrawBlendMode(r_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    std::vector<SDL_Vertex>& v = vertices_;
    v.clear();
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
    std::vector<int>& idx = indices_;
    idx.clear();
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
    std::vector<SDL_Vertex>& v = vertices_;
    std::vector<int>& idx = indices_;
    v.clear();
    idx.clear();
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
    // corner: the inner grid point, the two grid points where its arc starts and ends (in the
    // order of kCornerStart)
    struct Corner {
        int centre, from, to;
    } cs[4] = {{at(2, 1), at(2, 0), at(3, 1)},
               {at(2, 2), at(3, 2), at(2, 3)},
               {at(1, 2), at(1, 3), at(0, 2)},
               {at(1, 1), at(0, 1), at(1, 0)}};
    for (int corner = 0; corner < 4; ++corner) {
        const Corner& k = cs[corner];
        float cx = xs[k.centre % 4], cy = ys[k.centre / 4];
        int prev = k.from;
        for (int i = 1; i <= seg; ++i) {
            int cur;
            if (i == seg) {
                cur = k.to;
            } else {
                const SDL_FPoint a = g_angles.at(seg, corner, i);
                Point p = T.apply(cx + r * a.x, cy + r * a.y);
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
    std::vector<SDL_Vertex>& v = vertices_;
    v.clear();
    for (size_t i = 0; i < outer.size(); ++i) {
        Point a = T.apply(outer[i].x, outer[i].y), b = T.apply(inner[i].x, inner[i].y);
        v.push_back({{a.x, a.y}, c, {0, 0}});
        v.push_back({{b.x, b.y}, c, {0, 0}});
    }
    std::vector<int>& idx = indices_;
    idx.clear();
    int n = int(outer.size());
    for (int i = 0; i < n; ++i) {
        int a0 = 2 * i, b0 = 2 * i + 1, a1 = 2 * ((i + 1) % n), b1 = 2 * ((i + 1) % n) + 1;
        idx.insert(idx.end(), {a0, b0, a1, b0, b1, a1});
    }
    SDL_RenderGeometry(r_, nullptr, v.data(), int(v.size()), idx.data(), int(idx.size()));
}

void SdlRenderer::bandQuad(SDL_Texture* tex, float w, float y0, float y1, float v0, float v1, const Affine& T,
                           SDL_Color c) {
    Point p[4] = {T.apply(0, y0), T.apply(w, y0), T.apply(w, y1), T.apply(0, y1)};
    SDL_Vertex v[4] = {{{p[0].x, p[0].y}, c, {0, v0}},
                       {{p[1].x, p[1].y}, c, {1, v0}},
                       {{p[2].x, p[2].y}, c, {1, v1}},
                       {{p[3].x, p[3].y}, c, {0, v1}}};
    int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(r_, tex, v, 4, idx, 6);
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
const SdlRenderer::Glyph* SdlRenderer::glyph(SdlFont* font, Uint32 cp) {
    auto key = std::make_pair(static_cast<void*>(font), cp);
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) {
        // In use now: its atlas is not given up while this screen (or the line) needs it.
        if (it->second.atlas >= 0) atlasEpoch_[size_t(it->second.atlas)] = epoch_;
        it->second.used = epoch_;
        return &it->second;
    }
    static const Glyph blank;
    TTF_Font* f = font->ttf();
    if (!f) return &blank;
    Glyph g;
    g.used = epoch_;
    int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
    if (TTF_GlyphMetrics32(f, cp, &minx, &maxx, &miny, &maxy, &adv) == 0) g.advance = adv;
    g.offsetX = std::min(0, minx);
    SDL_Surface* s = cp == ' ' ? nullptr : TTF_RenderGlyph32_Blended(f, cp, SDL_Color{255, 255, 255, 255});
    if (s) {
        if (!preparingGlyphs_) ++glyphsMadeWhileDrawing_;
        SDL_Surface* conv = s->format->format == SDL_PIXELFORMAT_ARGB8888
                                ? s
                                : SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        // Each glyph goes in with a transparent border of one texel, which is all that the
        // linear filter reads beyond it: the atlas itself is never cleared (its zeros to upload
        // took milliseconds of an idle slice).
        const int border = 1, size = kAtlasSize;
        int w = conv->w + 2 * border, h = conv->h + 2 * border;
        if (w <= size && h <= size) {
            const bool none = current_ < 0;
            if (none || shelfX_ + w > size) {
                shelfX_ = 0;
                shelfY_ += shelfH_;
                shelfH_ = 0;
            }
            if (none || shelfY_ + h > size) {
                // Letters prepared ahead keep to a few atlases: at that bound the atlas that served
                // the screens longest ago makes room, or one that serves the current screen (or
                // those it leads to) with a few letters only; else the letter is left for its
                // screen to rasterise.
                const int full = current_;
                current_ = -1;  // full: it makes room as any other atlas would
                if (preparingGlyphs_ && liveAtlases() >= kPreparedAtlases && !dropOldestAtlas() &&
                    !dropSparestAtlas()) {
                    current_ = full;
                    if (conv != s) SDL_FreeSurface(conv);
                    SDL_FreeSurface(s);
                    preparedFull_ = true;
                    return &blank;
                }
                // A bound no real use reaches: the atlas that served a screen longest ago makes
                // room, or, when every one serves this screen, all start again.
                if (liveAtlases() >= kMaxAtlases && !dropOldestAtlas()) dropGlyphs();
                SDL_Texture* t = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, size,
                                                   size);
                if (t) {
                    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
                    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
                    // The place of an atlas given up before, or a new one.
                    auto free = std::find(atlases_.begin(), atlases_.end(), nullptr);
                    current_ = int(free - atlases_.begin());
                    if (free == atlases_.end()) {
                        atlases_.push_back(t);
                        atlasEpoch_.push_back(epoch_);
                    } else {
                        *free = t;
                    }
                } else {
                    current_ = -1;
                }
                shelfX_ = shelfY_ = shelfH_ = 0;
            }
            if (current_ >= 0) {
                cell_.assign(size_t(w) * size_t(h), 0);
                for (int y = 0; y < conv->h; ++y)
                    std::memcpy(&cell_[size_t(y + border) * size_t(w) + border],
                                static_cast<const Uint8*>(conv->pixels) + size_t(y) * size_t(conv->pitch),
                                size_t(conv->w) * 4);
                SDL_Rect cell{shelfX_, shelfY_, w, h};
                SDL_UpdateTexture(atlases_[size_t(current_)], &cell, cell_.data(), w * 4);
                atlasEpoch_[size_t(current_)] = epoch_;
                g.atlas = current_;
                g.src = {shelfX_ + border, shelfY_ + border, conv->w, conv->h};
                shelfX_ += w;
                shelfH_ = std::max(shelfH_, h);
            }
        }
        if (conv != s) SDL_FreeSurface(conv);
        SDL_FreeSurface(s);
    }
    return &glyphs_.emplace(key, g).first->second;
}

int SdlRenderer::kerning(SdlFont* f, Uint32 prev, Uint32 cp) {
    const LetterPair key{f, prev, cp};
    auto it = kerning_.find(key);
    if (it != kerning_.end()) return it->second;
    if (kerning_.size() > 200000) kerning_.clear();  // a bound no real use reaches
    TTF_Font* ttf = f->ttf();
    const int k = ttf ? TTF_GetFontKerningSizeGlyphs32(ttf, prev, cp) : 0;
    kerning_.emplace(key, k);
    return k;
}

void SdlRenderer::setPixelScale(float s) {
    if (!(s > 0) || std::fabs(s - pixelScale_) < 1e-4f) return;
    pixelScale_ = s;
    dropImageCache();  // the next frames rasterise glyphs and fit pictures to the new size
}

bool SdlRenderer::resize(const Device& d) {
    if (surface_) return false;  // an offscreen surface keeps its size
    W_ = d.W;
    H_ = d.H;
    column_ = d.screenW != d.W || d.screenH != d.H ? SDL_Rect{(d.screenW - d.W) / 2, 0, W_, H_}
                                                   : SDL_Rect{0, 0, 0, 0};
    SDL_RenderSetViewport(r_, nullptr);
    // Pictures were fitted to their old sizes on the output, and the glyphs rasterised at the old
    // text sizes: both are made again at the sizes the screens now draw.
    dropImageCache();
    return true;
}

void SdlRenderer::preloadGlyphs(const std::string& font, float size, const std::string& chars) {
    // Letters prepared ahead keep to a few atlases (1 MB each), filled to the last shelf before
    // that bound stops them (see glyph()). What a screen draws is still rasterised when drawn.
    if (chars.empty()) {  // the face opened at its size, nothing rasterised yet
        sdlFont(font, size * pixelScale_);
        return;
    }
    if (preparedFull_) return;  // until the next screen frees atlases of this one
    SdlFont* f = sdlFont(font, size * pixelScale_);
    if (!f) return;
    preparingGlyphs_ = true;
    for (size_t k = 0; k < chars.size() && !preparedFull_;) {
        glyph(f, nextCodepoint(chars, k));
        while (!moving_.empty()) {
            const auto [face, letter] = moving_.back();
            moving_.pop_back();
            glyph(face, letter);
        }
    }
    preparingGlyphs_ = false;
}

size_t SdlRenderer::liveAtlases() const {
    return size_t(std::count_if(atlases_.begin(), atlases_.end(), [](SDL_Texture* t) { return t; }));
}

void SdlRenderer::dropGlyphs() {
    drawHeld();  // while their atlases are there
    for (auto* t : atlases_)
        if (t) SDL_DestroyTexture(t);
    atlases_.clear();
    atlasEpoch_.clear();
    glyphs_.clear();
    current_ = -1;
    shelfX_ = shelfY_ = shelfH_ = 0;
    preparedFull_ = false;
    moving_.clear();
}

bool SdlRenderer::dropOldestAtlas() {
    int oldest = -1;
    for (int i = 0; i < int(atlases_.size()); ++i) {
        if (!atlases_[size_t(i)] || i == current_ || atlasEpoch_[size_t(i)] >= epoch_) continue;
        if (oldest < 0 || atlasEpoch_[size_t(i)] < atlasEpoch_[size_t(oldest)]) oldest = i;
    }
    if (oldest < 0) return false;
    dropAtlas(oldest);
    return true;
}

bool SdlRenderer::dropSparestAtlas() {
    // About a fifth of a millisecond each at a large size: a slice moves a few besides its own.
    const size_t kMovable = 6;
    std::vector<size_t> inUse(atlases_.size(), 0);
    for (const auto& [key, g] : glyphs_)
        if (g.atlas >= 0 && g.used >= epoch_) ++inUse[size_t(g.atlas)];
    int sparest = -1;
    for (int i = 0; i < int(atlases_.size()); ++i)
        if (atlases_[size_t(i)] && i != current_ && inUse[size_t(i)] <= kMovable &&
            (sparest < 0 || inUse[size_t(i)] < inUse[size_t(sparest)]))
            sparest = i;
    if (sparest < 0) return false;
    for (const auto& [key, g] : glyphs_)
        if (g.atlas == sparest && g.used >= epoch_)
            moving_.emplace_back(static_cast<SdlFont*>(key.first), key.second);
    dropAtlas(sparest);
    return true;
}

void SdlRenderer::dropAtlas(int i) {
    drawHeld();
    SDL_DestroyTexture(atlases_[size_t(i)]);
    atlases_[size_t(i)] = nullptr;
    for (auto it = glyphs_.begin(); it != glyphs_.end();)
        it = it->second.atlas == i ? glyphs_.erase(it) : std::next(it);
}

void SdlRenderer::drawText(Object* o, const Affine& T, float a) {
    const TextLayout& L = o->layout();
    // At a pixel scale of 1 (headless, screenshots) this is the layout's own size; in a window
    // it is the size the text has on the output, so no glyph is shrunk or stretched.
    const float rasterSize = o->drawnSize() * pixelScale_;
    SdlFont* f = sdlFont(o->font(), rasterSize);
    if (!f) return;
    const bool scaled = pixelScale_ != 1;
    const float scale = o->drawnSize() / float(ptFor(rasterSize));
    SDL_Color c = toSdl(o->shownFill(), a);
    const bool kerns = f->kerns;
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
            if (kerns && prev) pen += float(kerning(f, prev, cp));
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
            atlasEpoch_[size_t(g->atlas)] = epoch_;
            float gx = scaled ? x + pens_[n] * scale * spread + float(g->offsetX) * scale
                              : x + (pens_[n] + float(g->offsetX)) * scale;
            float gw = float(g->src.w) * scale, gh = float(g->src.h) * scale;
            Point p0 = T.apply(gx, y), p1 = T.apply(gx + gw, y), p2 = T.apply(gx + gw, y + gh),
                  p3 = T.apply(gx, y + gh);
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
            const float inv = 1.0f / float(kAtlasSize);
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
        holdLine();
    }
}

void SdlRenderer::holdLine() {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    int atlas = -1;
    for (size_t a = 0; a < quads_.size() && a < atlases_.size(); ++a) {
        if (quads_[a].empty()) continue;
        atlas = atlas == -1 ? int(a) : -2;
        for (const SDL_Vertex& v : quads_[a]) {
            if (!any) {
                x0 = x1 = v.position.x;
                y0 = y1 = v.position.y;
                any = true;
            }
            x0 = std::min(x0, v.position.x);
            x1 = std::max(x1, v.position.x);
            y0 = std::min(y0, v.position.y);
            y1 = std::max(y1, v.position.y);
        }
    }
    if (!any) return;
    // Lines of one atlas keep their order in its call; lines of several, once they overlap,
    // would not.
    const bool one = atlas >= 0 && (heldAtlas_ == -1 || heldAtlas_ == atlas);
    if (!one && coversHeld(x0, y0, x1, y1)) drawHeld();
    if (heldQuads_.size() < quads_.size()) heldQuads_.resize(quads_.size());
    for (size_t a = 0; a < quads_.size() && a < atlases_.size(); ++a)
        heldQuads_[a].insert(heldQuads_[a].end(), quads_[a].begin(), quads_[a].end());
    const RectF r{x0, y0, x1 - x0, y1 - y0};
    if (heldLines_.empty()) {
        heldAll_ = r;
    } else {
        const float l = std::min(heldAll_.x, x0), t = std::min(heldAll_.y, y0);
        heldAll_ = {l, t, std::max(heldAll_.x + heldAll_.w, x1) - l, std::max(heldAll_.y + heldAll_.h, y1) - t};
    }
    heldLines_.push_back(r);
    heldAtlas_ = heldAtlas_ == -1 || heldAtlas_ == atlas ? atlas : -2;
}

bool SdlRenderer::coversHeld(float x0, float y0, float x1, float y1) const {
    if (heldLines_.empty()) return false;
    // A pixel is drawn when its centre is inside: a pixel's margin is more than enough.
    auto meets = [&](const RectF& r) {
        return x0 <= r.x + r.w + 1 && x1 >= r.x - 1 && y0 <= r.y + r.h + 1 && y1 >= r.y - 1;
    };
    if (!meets(heldAll_)) return false;
    return std::any_of(heldLines_.begin(), heldLines_.end(), meets);
}

void SdlRenderer::drawHeld() {
    for (size_t a = 0; a < heldQuads_.size(); ++a) {
        if (heldQuads_[a].empty()) continue;
        if (a < atlases_.size() && atlases_[a])
            SDL_RenderGeometry(r_, atlases_[a], heldQuads_[a].data(), int(heldQuads_[a].size()), nullptr, 0);
        heldQuads_[a].clear();
    }
    heldLines_.clear();
    heldAtlas_ = -1;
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
                drawHeld();  // held lines keep the clip they were drawn under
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
            if (g->clips()) {
                drawHeld();
                SDL_RenderSetClipRect(r_, hadClip ? &saved : nullptr);
            }
            return;
        }
        case Kind::Rect:
        case Kind::RoundedRect:
        case Kind::Circle: {
            if (o == clearedBy_ || offscreen(o->width, o->height, T)) return;
            holdOff(o->width, o->height, T);
            float r = o->kind == Kind::Rect ? 0 : (o->kind == Kind::Circle ? o->width / 2 : o->cornerRadius);
            const int seg = cornerSegments(o->width, o->height, r);
            const bool stroked = o->strokeWidth > 0 && o->stroke.a > 0;
            const bool rounded = o->kind == Kind::RoundedRect && r >= 0.5f && watertight_;
            if (stroked || !rounded) roundedPath(o->width, o->height, r, seg, path_);
            if (rounded)
                fillRounded(o->width, o->height, std::min(r, std::min(o->width, o->height) / 2), seg, T,
                            toSdl(o->shownFill(), a));
            else
                fillPolygon(path_, T, toSdl(o->shownFill(), a));
            if (stroked) {
                float sw = o->strokeWidth;
                std::vector<SDL_FPoint>& inner = innerPath_;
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
            holdOff(o->width, o->height, T);
            const Strips* strips = nullptr;
            SDL_Texture* t = image(o->file, o->width * pixelScale_, false, &strips);
            if (!t) return;
            SDL_Color c = toSdl(o->fill, a);
            const SDL_BlendMode mode = c.a == 255 && opaque_.count(o->file) ? SDL_BLENDMODE_NONE
                                                                            : SDL_BLENDMODE_BLEND;
            SDL_Rect clip, saved;
            bool none = false;
            auto it = images_.find(o->file);
            const bool clipped = it != images_.end() &&
                                 paintedClip(it->second, o->width, o->height, T, &clip, &none);
            if (none) return;
            const bool hadClip = clipped && SDL_RenderIsClipEnabled(r_);
            if (clipped) {
                SDL_RenderGetClipRect(r_, &saved);
                SDL_RenderSetClipRect(r_, &clip);
            }
            if (!strips || strips->empty()) {
                SDL_SetTextureBlendMode(t, mode);
                texturedQuad(t, 0, 0, o->width, o->height, T, c);
            } else {
                // Each strip's own rows where they fall in the box; a seam's edge is computed once
                // for both sides, so that no pixel is drawn twice or left out.
                const int h = strips->back().own1;
                auto at = [&](int row) { return row == h ? o->height : o->height * float(row) / float(h); };
                for (const Strip& s : *strips) {
                    SDL_SetTextureBlendMode(s.t, mode);
                    bandQuad(s.t, o->width, at(s.own0), at(s.own1), float(s.own0 - s.top) / float(s.rows),
                             float(s.own1 - s.top) / float(s.rows), T, c);
                }
            }
            if (clipped) SDL_RenderSetClipRect(r_, hadClip ? &saved : nullptr);
            return;
        }
        case Kind::Text:
            if (!drawTexts_) return;
            if (offscreen(o->layout().width, o->layout().height, T)) return;
            drawText(o, T, a);
            return;
    }
}

// The first object the frame draws, if it is an opaque rectangle without a stroke over the whole
// target, outside any clip, and its colour: the clear can give the same pixels. Only where
// triangles that meet along an edge leave no seam between them (not the software rasteriser),
// and with no bars beside a column (the clear fills them). Null when something else comes first;
// `drawsNothing` when the object and all in it draw nothing.
const Object* SdlRenderer::coversTarget(const Object* o, const Affine& parentT, float parentAlpha, SDL_Color* c,
                                        bool* drawsNothing) const {
    *drawsNothing = false;
    const float a = parentAlpha * o->alpha;
    if (!o->isVisible || a <= 0.001f) {
        *drawsNothing = true;
        return nullptr;
    }
    const Affine T = parentT * o->localTransform();
    if (o->kind == Kind::Group) {
        const auto* g = static_cast<const Group*>(o);
        if (g->clips()) return nullptr;
        for (const auto& child : g->children) {
            const Object* found = coversTarget(child.get(), T, a, c, drawsNothing);
            if (!*drawsNothing) return found;
        }
        *drawsNothing = true;
        return nullptr;
    }
    if (o->kind != Kind::Rect || (o->strokeWidth > 0 && o->stroke.a > 0) || T.b != 0 || T.c != 0) return nullptr;
    const SDL_Color fill = toSdl(o->shownFill(), a);
    if (fill.a != 255) return nullptr;
    const auto [x0, y0, x1, y1] = boundsOf(o->width, o->height, T);
    if (x0 > 0 || y0 > 0 || x1 < float(W_) || y1 < float(H_)) return nullptr;
    *c = fill;
    return o;
}

// On a GPU a picture's transparent margins are left out with a clip: the quad, and what each
// pixel inside the clip samples and blends, stay as they were; the pixels left out could sample
// only texels of no coverage, which blend to what is there already. The software renderer
// would blit a clipped picture from another origin (other texels where it scales), so it
// draws the quad whole.
bool SdlRenderer::paintedClip(const Picture& p, float w, float h, const Affine& T, SDL_Rect* clip, bool* none) const {
    if (!clipMargins_ || !p.painted || p.w <= 0 || p.h <= 0 || T.b != 0 || T.c != 0) return false;
    const SDL_Rect& q = *p.painted;
    if (q.w == p.w && q.h == p.h) return false;
    *none = q.w <= 0 || q.h <= 0;
    if (*none) return true;
    // A texel beyond the painted ones on each side (the filter reads a neighbour), and a pixel
    // beyond that on the output.
    const float tx0 = float(std::max(0, q.x - 1)), tx1 = float(std::min(p.w, q.x + q.w + 1));
    const float ty0 = float(std::max(0, q.y - 1)), ty1 = float(std::min(p.h, q.y + q.h + 1));
    const Point a = T.apply(tx0 * w / float(p.w), ty0 * h / float(p.h));
    const Point b = T.apply(tx1 * w / float(p.w), ty1 * h / float(p.h));
    const int x0 = int(std::floor(std::min(a.x, b.x))) - 1, x1 = int(std::ceil(std::max(a.x, b.x))) + 1;
    const int y0 = int(std::floor(std::min(a.y, b.y))) - 1, y1 = int(std::ceil(std::max(a.y, b.y))) + 1;
    SDL_Rect within{0, 0, W_, H_};
    if (SDL_RenderIsClipEnabled(r_)) SDL_RenderGetClipRect(r_, &within);
    const SDL_Rect want{x0, y0, x1 - x0, y1 - y0};
    *none = !SDL_IntersectRect(&want, &within, clip);
    return true;
}

// Resolves what drawing the object will need: pictures decoded, glyphs rasterised.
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
        SdlFont* f = sdlFont(o->font(), o->drawnSize() * pixelScale_);
        if (!f) return;
        for (auto& line : o->layout().lines)
            for (size_t k = 0; k < line.text.size();) glyph(f, nextCodepoint(line.text, k));
    }
}

bool SdlRenderer::draw(Stage& stage) {
    ++frame_;
    SDL_RenderSetClipRect(r_, nullptr);
    // Pictures and glyphs before the first draw call: a texture changed between draw calls
    // of a frame makes the GPU finish what it was given before the change can be made.
    prepareObject(stage.root(), Affine{}, 1.0f);
    // High contrast's colours, from the pictures just decoded too.
    makeLegible(stage, [this](const std::string& file, float u, float v, Color* lightest, Color* darkest) {
        auto it = colours_.find(file);
        return it != colours_.end() && it->second.at(u, v, lightest, darkest);
    });
    drawTexts_ = stage.drawTexts;
    SDL_Color c = toSdl(stage.clearColor, 1);
    // Not in the renderer's first frame: a software GL compiles each way of drawing on its first
    // use, and that of an opaque shape would then be compiled in a later screen's first frame.
    bool none = false;
    clearedBy_ = frame_ > 1 && watertight_ && column_.w == 0
                     ? coversTarget(stage.root(), Affine{}, 1.0f, &c, &none)
                     : nullptr;
    SDL_SetRenderDrawColor(r_, c.r, c.g, c.b, 255);
    SDL_RenderClear(r_);  // the whole target, bars beside a column too
    if (column_.w > 0) SDL_RenderSetViewport(r_, &column_);
    drawObject(stage.root(), Affine{}, 1.0f);
    clearedBy_ = nullptr;
    drawHeld();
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

std::unique_ptr<Renderer> makeOffscreenRenderer(const Device& d, const std::string& assetDir, const std::string&) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, d.screenW, d.screenH, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
    if (!r) {
        SDL_FreeSurface(s);
        return nullptr;
    }
    auto out = std::make_unique<SdlRenderer>(r, nullptr, s, d.W, d.H, assetDir);
    if (d.screenW != d.W || d.screenH != d.H) out->setColumn((d.screenW - d.W) / 2);
    return out;
}

std::unique_ptr<Renderer> makeOffscreenRenderer(int w, int h, const std::string& assetDir,
                                                const std::string& fonts) {
    Device d;
    d.W = d.screenW = w;
    d.H = d.screenH = h;
    return makeOffscreenRenderer(d, assetDir, fonts);
}

}  // namespace plat
