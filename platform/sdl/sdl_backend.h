// The SDL backend that the window and the browser share: the renderer (decoded pictures, the
// texture cache within its budget, font faces and letter atlases, the drawing pass) and the
// translation of SDL's input events.
#pragma once
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "../backend.h"
#include "../runtime.h"
#include "decode_worker.h"

namespace plat {

// A picture decoded from its file, ready to become a texture; `problem` says why there is none.
// What a picture shows, coarsely: the lightest and the darkest of the pixels read in each cell
// of a grid over it, with their coverage (what high contrast reads under a text drawn over
// the picture).
struct PictureColours {
    static constexpr int kCells = 16;
    std::vector<Color> light, dark;  // row by row, kCells x kCells; empty: not known
    bool at(float u, float v, Color* lightest, Color* darkest) const;
    // The texels of any coverage, in a picture of w x h, once every row has been read (w 0: not
    // known); painted.w 0: none.
    int w = 0, h = 0;
    SDL_Rect painted{0, 0, 0, 0};
};
PictureColours coloursOf(SDL_Surface* argb);
// The same, read from ARGB rows as they pass (a picture decoded in bands is never whole).
class ColourSampler {
public:
    ColourSampler(int w, int h);
    void rows(const Uint8* argbRows, int y0, int count, int pitch);
    // Whether row `y` holds any of the pixels read (a picture in another format converts those only).
    bool wants(int y) const;
    PictureColours done();

private:
    int w_, h_;
    std::vector<float> lo_, hi_;
    PictureColours pc_;
    int rowsRead_ = 0, x0_, y0_, x1_ = 0, y1_ = 0;  // the painted texels seen so far
};

// A JPEG as it is stored: brightness at every pixel (Y), the two colours (U, V) at every second
// pixel of every second row (IYUV). 1.5 bytes a pixel instead of 4, for renderers that draw it.
struct YuvPlanes {
    int w = 0, h = 0, pitch = 0;  // Y's pitch, even; U's and V's is half of it
    std::vector<Uint8> bytes;     // Y (pitch x h), then U, then V ((pitch / 2) x ((h + 1) / 2) each)
    // Where row `row`'s samples start in `bytes` (U and V: those of the row's pair of rows).
    size_t y(int row) const { return size_t(row) * size_t(pitch); }
    size_t u(int row) const { return y(h) + size_t(row / 2) * size_t(pitch / 2); }
    size_t v(int row) const { return u(row) + size_t(pitch / 2) * size_t((h + 1) / 2); }
};
// The bytes a texture of that size takes in IYUV.
inline size_t yuvBytes(int w, int h) {
    return size_t(w) * size_t(h) + 2 * size_t((w + 1) / 2) * size_t((h + 1) / 2);
}

struct DecodedPicture {
    SDL_Surface* surface = nullptr;
    YuvPlanes yuv;  // instead of `surface`, when asked for and the picture is a JPEG that has them
    bool opaque = false;
    std::string problem;
    PictureColours colours;
    DecodedPicture() = default;
    DecodedPicture(DecodedPicture&& o) noexcept
        : surface(o.surface),
          yuv(std::move(o.yuv)),
          opaque(o.opaque),
          problem(std::move(o.problem)),
          colours(std::move(o.colours)) {
        o.surface = nullptr;
    }
    DecodedPicture& operator=(DecodedPicture&& o) noexcept {
        std::swap(surface, o.surface);
        yuv = std::move(o.yuv);
        opaque = o.opaque;
        problem = std::move(o.problem);
        colours = std::move(o.colours);
        return *this;
    }
    ~DecodedPicture() {
        if (surface) SDL_FreeSurface(surface);
    }
};
// Safe on any thread: reads, checks and decodes `path`, scaled down for `outWidth` output
// pixels (0: the picture's own width times `scale`) when `scale` is not 1. `yuv`: a JPEG that
// needs no scaling comes as its planes, when it has them.
DecodedPicture decodePicture(const std::string& path, const std::string& file, float outWidth, float scale,
                             bool yuv = false);

// Decodes a PNG or JPEG file's bytes (checked as decodePicture checks them) `bandRows` rows at
// a time, in the textures' pixel format (ARGB8888), as SDL_image decodes them: `start` gets the
// size first, then `put` each band; either returning false stops it. *opaque: no alpha channel.
// False when it did not decode the whole picture (a kind it leaves to SDL_image, a broken file),
// or when this build decodes pictures whole only (decodePicture).
bool decodeBands(const std::string& bytes, int bandRows, bool* opaque,
                 const std::function<bool(int w, int h)>& start,
                 const std::function<bool(const Uint8* rows, int y, int count, int pitch)>& put);
// The same for a JPEG kept as YUV planes: `put` gets `count` rows of Y from row `y` (even) with
// their U and V rows. False for a JPEG whose colour planes are not at half the size both ways
// (the ARGB path takes it), a broken file, or a build without the band decoders.
bool decodeYuvBands(
    const std::string& bytes, int bandRows, const std::function<bool(int w, int h)>& start,
    const std::function<bool(const Uint8* y, const Uint8* u, const Uint8* v, int pitch, int row, int count)>& put);
// One row of `w` pixels from its Y, U and V rows (U, V at half width) in ARGB8888, as a JPEG's
// full-range colours convert.
void yuvRowToArgb(const Uint8* y, const Uint8* u, const Uint8* v, int w, Uint8* argb);

// One size of a font file, kept for the backend's life (so it can key caches); its face of the
// font library is open only while it is among the sizes used last (fonts.cpp).
struct SdlFontFile;
struct SdlFont {
    // The face at this size, opened again if it was closed (its caches then start cold: ask
    // for it only for what is not cached already); null if that failed.
    TTF_Font* ttf();
    SdlFontFile* file = nullptr;
    int pt = 0;
    int lineSkip = 0;  // at this size
    bool kerns = false;
    TTF_Font* face = nullptr;  // while open
    uint64_t used = 0;
};
// The face at a size from the font backend made last (null without one, or for a broken file).
SdlFont* sdlFont(const std::string& file, float size);
// The point size a face is opened at for a size in device pixels.
inline int ptFor(float size) { return std::max(1, int(std::lround(size))); }

struct BandQueue;  // images.cpp

class SdlRenderer : public Renderer {
public:
    SdlRenderer(SDL_Renderer* r, SDL_Window* w, SDL_Surface* s, int W, int H, std::string assets);
    ~SdlRenderer() override;
    bool draw(Stage& stage) override;
    void present() override;
    bool savePNG(const std::string& path) override;
    void finish() override;
    void dropImageCache() override;
    void preload(const std::string& file) override;
    void keepPicture(const std::string& file) override;
    bool preparing() override;
    bool picturesReady(Group& view) override;
    // Pictures the drawing thread had to decode, or to wait for, while it drew (each costs
    // that frame the decoding).
    size_t madeWhileDrawing() const { return madeWhileDrawing_; }
    // Letters rasterised while a screen was drawn rather than prepared ahead (each costs that
    // frame about a tenth of a millisecond at a large size).
    size_t glyphsMadeWhileDrawing() const { return glyphsMadeWhileDrawing_; }
    // The textures that hold a kept picture (0: none kept).
    size_t texturesOf(const std::string& file) const {
        auto it = images_.find(file);
        return it == images_.end() || !it->second.texture ? 0 : std::max<size_t>(1, it->second.strips.size());
    }
    void retryImage(const std::string& file) override;
    void newEpoch() override {
        ++epoch_;
        preparedFull_ = false;  // the last screen's atlases may make room now
    }
    bool resize(const Device& d) override;
    // The app's W x H drawn at (x, 0) of a wider target, the rest left to the clear colour.
    void setColumn(int x) { column_ = {x, 0, W_, H_}; }
    // Bytes of decoded pictures kept beyond those drawn since the last screen was opened.
    void setImageBudget(size_t bytes) override { imageBudget_ = bytes; }
    size_t imageBytes() const override { return imageBytes_; }
    bool keepsPicture(const std::string& file) const override {
        auto it = images_.find(file);
        return it != images_.end() && it->second.texture;
    }
    void releasePicture(const std::string& file) override;
    void preloadGlyphs(const std::string& font, float size, const std::string& chars) override;
    SDL_Renderer* sdl() { return r_; }
    // Output pixels per content unit (a window smaller or denser than the device): glyphs are
    // rasterised at that size so that text stays sharp; layout stays in content units.
    void setPixelScale(float s);
    float pixelScale() const { return pixelScale_; }
    void ownWindow() { ownsWindow_ = true; }
    // JPEGs decoded from now on become YUV textures (where the renderer draws them; on by default
    // there) or ARGB ones.
    void setYuvTextures(bool on) { yuv_ = on && yuvCapable_; }
    bool yuvTextures() const { return yuv_; }
    // Pictures drawn under a clip of their painted texels (on by default on a GPU, where it
    // changes no pixel), or whole.
    void setClipMargins(bool on) { clipMargins_ = on && gpu_; }
    // The texels of any coverage of a picture kept now, where known.
    std::optional<SDL_Rect> paintedTexels(const std::string& file) const {
        auto it = images_.find(file);
        return it != images_.end() ? it->second.painted : std::nullopt;
    }

private:
    // The picture's texture; `outWidth` is the width it will have on the output in pixels (0:
    // unknown), so that a picture much larger than that is scaled down once, smoothly.
    // A prepared picture that would go over the budget is not kept.
    // A tall picture made in idle slices on GL: bands of its rows, each a texture of its own
    // (making one texture costs as much as filling it: the driver clears the new memory). Each
    // holds two rows of its neighbours besides its own, so that the linear filter reads across
    // a seam what it reads inside one texture.
    struct Strip {
        SDL_Texture* t = nullptr;
        int top = 0, rows = 0;   // the picture's rows the texture holds
        int own0 = 0, own1 = 0;  // those it draws
    };
    using Strips = std::vector<Strip>;  // empty: one texture holds the whole picture
    static void destroyTextures(SDL_Texture* t, const Strips& strips) {
        if (strips.empty() && t) SDL_DestroyTexture(t);
        for (const Strip& s : strips)
            if (s.t) SDL_DestroyTexture(s.t);
    }
    // `strips`: where the picture's strips are, if it has them.
    SDL_Texture* image(const std::string& file, float outWidth = 0, bool prepared = false,
                       const Strips** strips = nullptr);
    SDL_Texture* adopt(const std::string& file, DecodedPicture d, bool prepared, uint64_t epoch,
                       SDL_Texture* t = nullptr, Strips strips = {});
    bool stripsOn_ = false;  // tall pictures made in strips (GL; the software renderer keeps one)
    Strips planStrips(int w, int h) const;
    // Fills rows y.. of the picture's texture, or of those of its strips that hold them.
    void fillRows(SDL_Texture* t, const Strips& strips, const Uint8* rows, int y, int count, int pitch, int w);
    // Drops the least recently used pictures of earlier screens while over the budget.
    // `extra`: bytes about to be added.
    void trimImages(size_t extra = 0);
    // Makes room for `bytes` of a picture drawn now, giving up pictures only prepared.
    void makeRoomForDrawn(size_t bytes);
    SDL_Texture* bandTexture(const std::string& path, float outWidth, bool* opaque, PictureColours* colours);
    SDL_Texture* yuvBandTexture(const std::string& bytes, float outWidth, PictureColours* colours);
    bool yuvCapable_ = false, yuv_ = false;  // JPEGs as YUV textures: the renderer draws them itself (GL)
    void drawObject(Object* o, const Affine& parentT, float parentAlpha);
    void prepareObject(Object* o, const Affine& parentT, float parentAlpha);
    void drawText(Object* o, const Affine& T, float a);
    bool watertight_ = true;
    void fillRounded(float w, float h, float r, int seg, const Affine& T, SDL_Color c);
    void fillPolygon(const std::vector<SDL_FPoint>& pts, const Affine& T, SDL_Color c);
    void strokePolygon(const std::vector<SDL_FPoint>& outer, const std::vector<SDL_FPoint>& inner,
                       const Affine& T, SDL_Color c);
    void texturedQuad(SDL_Texture* t, float x, float y, float w, float h, const Affine& T, SDL_Color c);
    // Rows y0..y1 of a box w wide, drawn from rows v0..v1 (fractions) of the texture.
    void bandQuad(SDL_Texture* t, float w, float y0, float y1, float v0, float v1, const Affine& T, SDL_Color c);
    bool gpu_ = false, clipMargins_ = false;  // an accelerated renderer; pictures clipped to their texels
    SDL_Renderer* r_;
    SDL_Window* window_;
    SDL_Surface* surface_;
    int W_, H_;
    SDL_Rect column_{0, 0, 0, 0};  // where the app is drawn in a wider target; empty: all of it
    std::string assets_;
    struct Picture {
        SDL_Texture* texture = nullptr;
        size_t bytes = 0;
        uint64_t epoch = 0, frame = 0, use = 0;
        uint64_t drawn = 0;  // the screen (epoch) it was last drawn on; 0: prepared, never drawn
        Strips strips;       // `texture` is the first's
        int w = 0, h = 0;    // the picture's size in texels (of all its strips)
        // Its texels of any coverage, when known (a picture with an alpha channel read whole).
        std::optional<SDL_Rect> painted;
    };
    std::map<std::string, Picture> images_;
    // The part of the output a picture drawn w x h under T can change, when it is less than the
    // quad: false to draw it whole. *none: it changes nothing there.
    bool paintedClip(const Picture& p, float w, float h, const Affine& T, SDL_Rect* clip, bool* none) const;
    void dropPicture(std::map<std::string, Picture>::iterator it);
    // Kept whatever the budget: drawn in this frame, or drawn or prepared since the current
    // screen opened.
    bool isProtected(const Picture& p) const { return p.frame == frame_ || p.epoch == epoch_; }
    size_t imageBytes_ = 0, imageBudget_ = size_t(16) << 20;
    uint64_t epoch_ = 1, frame_ = 0, uses_ = 0;
    std::vector<SDL_FPoint> path_, innerPath_;  // a shape's outline, its stroke's inner edge
    std::vector<SDL_Vertex> vertices_;          // of one shape, kept from shape to shape
    std::vector<int> indices_;
    bool ownsWindow_ = false;
    std::set<std::string> opaque_;
    bool drawTexts_ = true;
    // An opaque rectangle over the whole target drawn first: the clear gives its pixels, so the
    // rasteriser fills the screen once, not twice.
    const Object* clearedBy_ = nullptr;
    const Object* coversTarget(const Object* o, const Affine& parentT, float parentAlpha, SDL_Color* c,
                               bool* drawsNothing) const;
    std::map<std::string, PictureColours> colours_;  // kept when the texture goes: they are small
    bool offscreen(float w, float h, const Affine& T) const;
    struct Glyph {
        int atlas = -1;
        SDL_Rect src{0, 0, 0, 0};
        int offsetX = 0, advance = 0;
        uint64_t used = 0;  // the screen (epoch) it last served, drawn or prepared
    };
    const Glyph* glyph(SdlFont* f, Uint32 cp);
    // Atlases of 1 MB: a screen's few sizes take a few, and one given up loses few glyphs.
    static constexpr int kAtlasSize = 512;
    static constexpr size_t kPreparedAtlases = 8, kMaxAtlases = 24;
    void dropGlyphs();
    size_t liveAtlases() const;
    // Gives up the atlas that served a screen longest ago, if any served none since the current
    // one opened; its glyphs are rasterised again when needed.
    bool dropOldestAtlas();
    // Gives up the atlas that serves the current screen with the fewest letters, if they are
    // few: they are rasterised again (see moving_) and the rest of its room is free.
    bool dropSparestAtlas();
    void dropAtlas(int i);
    // Letters of an atlas given up that the current screen uses, to be rasterised again.
    std::vector<std::pair<SdlFont*, Uint32>> moving_;
    std::map<std::pair<void*, Uint32>, Glyph> glyphs_;
    // The font library looks both letters up again for every pair (about a microsecond): a
    // screen of short labels spent most of its text drawing there, every frame.
    struct LetterPair {
        void* font;
        Uint32 prev, cp;
        bool operator==(const LetterPair&) const = default;
    };
    struct LetterPairHash {
        size_t operator()(const LetterPair& k) const {
            return std::hash<void*>{}(k.font) ^ (size_t(k.prev) * 0x9E3779B97F4A7C15ull) ^ (size_t(k.cp) << 21);
        }
    };
    std::unordered_map<LetterPair, int, LetterPairHash> kerning_;
    int kerning(SdlFont* f, Uint32 prev, Uint32 cp);
    std::vector<SDL_Texture*> atlases_;           // a slot given up is null until a new atlas takes it
    std::vector<uint64_t> atlasEpoch_;            // the screen each last served, drawn or prepared
    int current_ = -1;                            // the atlas new glyphs go to
    std::vector<std::vector<SDL_Vertex>> quads_;  // per atlas, reused by every text line
    // Lines of text held back to be drawn together, one call per atlas, while what is drawn
    // meanwhile touches none of them (so the pixels are those of drawing them in order).
    std::vector<std::vector<SDL_Vertex>> heldQuads_;  // per atlas
    std::vector<RectF> heldLines_;                    // where each held line draws
    RectF heldAll_{};                                 // all of them
    int heldAtlas_ = -1;                              // the one atlas they all use, or -2: several
    // Holds the line in quads_ back (drawing what it would cover first).
    void holdLine();
    // True if a box drawn now would cover a held line.
    bool coversHeld(float x0, float y0, float x1, float y1) const;
    void drawHeld();
    // Draws the held lines first if a box about to be drawn would cover one.
    void holdOff(float w, float h, const Affine& T);
    int shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
    bool preparingGlyphs_ = false;  // in preloadGlyphs: what glyph() rasterises is ahead of time
    bool preparedFull_ = false;     // the prepared atlases' bound stopped it on this screen
    size_t glyphsMadeWhileDrawing_ = 0;
    float pixelScale_ = 1;
    std::vector<float> pens_;   // pen positions of one line
    std::vector<Uint32> cell_;  // one glyph with its border, on its way to an atlas
    // Pictures prepared ahead, decoding off the main thread, with the screen they were asked for.
    struct PendingPicture {
        std::future<DecodedPicture> result;
        uint64_t epoch = 0;
        bool decoded = false;  // taken from `result` into `picture`
        DecodedPicture picture;
        SDL_Texture* texture = nullptr;
        Strips strips;  // planned once the size is known; `texture` is the first's
        bool planned = false;
        int rowsDone = 0;  // of the texture's rows, filled so far
        size_t bytes = 0;  // its texture's, as its header tells
        // A picture a screen waits for comes band by band as it is decoded, never whole beside
        // its texture; null for one prepared ahead (decoded whole).
        std::shared_ptr<BandQueue> bands;
        bool wanted = false;  // a screen waits for it: kept as one drawn
    };
    // Fills the next band of a pending picture's texture; true when it is whole (or cannot be
    // filled by bands, which adopt() then does at once).
    bool uploadBand(PendingPicture& pp);
    // Makes the next of a pending ARGB picture's textures (a slice's work): false when all are
    // made, or when one could not be (none is kept then).
    bool makeTexture(PendingPicture& pp, int w, int h);
    static bool texturesMade(const PendingPicture& pp) {
        return pp.planned && (pp.strips.empty() ? pp.texture != nullptr : pp.strips.back().t != nullptr);
    }
    // One slice of a pending picture's way to its texture, whichever way it comes; true when
    // it is whole. `wait`: until there is something to do (the picture is drawn now).
    bool stepPending(PendingPicture& pp, bool wait);
    bool takeBands(PendingPicture& pp, bool wait);
    // Starts decoding a picture `view` will draw at `outWidth` output pixels.
    void want(const std::string& file, float outWidth);
    bool wantPictures(Object* o, const Affine& parentT, float parentAlpha, bool top, Uint64 until);
    void dropPending(std::map<std::string, PendingPicture>::iterator it);
    size_t madeWhileDrawing_ = 0;
    std::map<std::string, PendingPicture> pendingPictures_;
    // Last, so that it is stopped first: nothing of the renderer's is touched by its jobs.
    std::unique_ptr<DecodeWorker> worker_ = std::make_unique<DecodeWorker>();
};

// The runtime's name of a key ("back" for Esc, Backspace and the phone's back key).
std::string sdlKeyName(SDL_Keycode k);

// Turns SDL's input events into the runtime's touches and keys, the same in the desktop window
// and in the browser. W, H: the device's size, which finger positions are fractions of; sr maps
// the mouse to device pixels for the wheel.
struct SdlInput {
    bool fingerDown = false;
    SDL_FingerID finger = 0;
    bool ignoreFingers = false;  // after a cancelled touch, until every finger is off the glass
    // The touch became the system's gesture (a second finger, the browser's touchcancel): it
    // ends without a tap, and the fingers drive nothing until all are lifted.
    void cancelTouch(Runtime& r);
    bool feed(Runtime& r, const SDL_Event& e, double now, int W, int H, SDL_Renderer* sr);  // false on SDL_QUIT
};

}  // namespace plat
