// Fonts through SDL_ttf: each face file read once, opened per size (a few sizes open at once),
// widths of repeated words remembered.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "../assets.h"
#include "../backend.h"
#include "../files.h"
#include "../host.h"
#include "../trace.h"
#include "sdl_backend.h"

namespace plat {

namespace {

// A face keeps its own tables, shaping data and glyph caches (about half a megabyte), and the
// screens draw some forty sizes: only this many are open at once. A screen's sizes and those
// of the screens it leads to seldom reach it.
constexpr size_t kOpenFaces = 8;

struct OpenFaces {
    std::vector<SdlFont*> fonts;
    uint64_t uses = 0;
};

}  // namespace

struct SdlFontFile {
    const std::vector<char>* bytes = nullptr;
    OpenFaces* open = nullptr;
    bool kernTable = true;  // false: the font library finds no kerning pairs in it
};

namespace {

struct FontCache {
    // Each font file is read into memory once: opened from its path, FreeType seeks and reads
    // the file again for every glyph it loads, which made building a screen mostly syscalls.
    std::map<std::string, std::vector<char>> bytes;
    std::map<std::string, std::unique_ptr<SdlFontFile>> files;              // null: the file is broken
    std::map<std::pair<std::string, int>, std::unique_ptr<SdlFont>> fonts;  // never let go: keys of caches
    std::map<std::string, bool> broken;
    OpenFaces open;
    ~FontCache() {
        for (SdlFont* f : open.fonts) TTF_CloseFont(f->face);
    }
};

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

// False only for a TrueType or OpenType file whose tables lack "kern": the font library takes
// its kerning pairs from that table alone (GPOS kerning comes with shaping, in the widths), so
// asking it for each pair of letters drawn would cost a glyph lookup and give 0 every time.
bool hasKernTable(const std::vector<char>& b) {
    auto u8 = [&](size_t i) { return uint32_t(static_cast<unsigned char>(b[i])); };
    auto be32 = [&](size_t i) { return u8(i) << 24 | u8(i + 1) << 16 | u8(i + 2) << 8 | u8(i + 3); };
    if (b.size() < 12) return true;
    const uint32_t version = be32(0);
    if (version != 0x00010000 && version != 0x74727565 /* true */ && version != 0x4F54544F /* OTTO */)
        return true;  // a collection or another container: left to the library
    const size_t tables = size_t(u8(4) << 8 | u8(5));
    if (b.size() < 12 + 16 * tables) return true;
    for (size_t t = 0; t < tables; ++t)
        if (be32(12 + 16 * t) == 0x6B65726E /* kern */) return true;
    return false;
}

}  // namespace

TTF_Font* SdlFont::ttf() {
    OpenFaces& open = *file->open;
    used = ++open.uses;
    if (face) return face;
    if (open.fonts.size() >= kOpenFaces) {
        // A face of the same file takes the size when one of them is among the older half: its
        // shaping tables stay, which a face opened anew builds again (the dearer part of a
        // change). Otherwise the face used longest ago makes room.
        auto older = [](const SdlFont* a, const SdlFont* b) { return a->used < b->used; };
        std::vector<uint64_t> uses;
        for (const SdlFont* f : open.fonts) uses.push_back(f->used);
        std::nth_element(uses.begin(), uses.begin() + std::ptrdiff_t(uses.size() / 2), uses.end());
        const uint64_t median = uses[uses.size() / 2];
        auto victim = open.fonts.end();
        for (auto it = open.fonts.begin(); it != open.fonts.end(); ++it)
            if ((*it)->file == file && (*it)->used <= median && (victim == open.fonts.end() || older(*it, *victim)))
                victim = it;
        if (victim == open.fonts.end()) victim = std::min_element(open.fonts.begin(), open.fonts.end(), older);
        TTF_Font* f = (*victim)->face;
        const bool same = (*victim)->file == file;
        (*victim)->face = nullptr;
        open.fonts.erase(victim);
        // Glyphs of a size set on a face are drawn byte for byte as from a face opened at it.
        if (same && TTF_SetFontSize(f, pt) == 0) {
            face = f;
            open.fonts.push_back(this);
            return face;
        }
        TTF_CloseFont(f);
    }
    face = TTF_OpenFontRW(SDL_RWFromConstMem(file->bytes->data(), int(file->bytes->size())), 1, pt);
    if (face) open.fonts.push_back(this);
    return face;
}

class SdlFonts : public FontBackend {
public:
    SdlFonts(const Assets& assets, Trace& trace) : assets_(assets), trace_(trace) {
        if (!TTF_WasInit()) TTF_Init();
    }
    SdlFont* get(const std::string& file, float size) {
        const int pt = ptFor(size);
        // Every measure and every text drawn asks: by the name the screens use and the size,
        // without making the file's path. Only faces that opened are found here, so a file that
        // arrives later is tried again.
        auto named = byName_.find(file);
        if (named != byName_.end())
            for (const auto& [p, f] : named->second)
                if (p == pt) return f;
        SdlFont* f = find(file, pt);
        if (f) byName_[file].emplace_back(pt, f);
        return f;
    }
    bool available(const std::string& file) override { return get(file, 20) != nullptr; }
    void fileArrived(const std::string& file) override {
        const std::string path = assets_.path(file);
        auto known = cache_.bytes.find(path);
        if (known == cache_.bytes.end() || !known->second.empty()) return;  // read already, or never asked for
        cache_.bytes.erase(known);
        cache_.broken.erase(path);
        cache_.files.erase(path);  // null: no size of it was made
    }
    float lineHeight(const std::string& file, float size) override {
        SdlFont* f = get(file, size);
        if (!f) return size * 1.17f;
        return float(f->lineSkip) * size / float(f->pt);
    }
    float measure(const std::string& file, float size, const std::string& s) override {
        SdlFont* f = get(file, size);
        if (!f) return size * 0.5f * float(s.size());
        // Words repeat across a screen's texts and across visits: shape each one once.
        auto& known = widths_[f];
        auto it = known.find(s);
        int w = 0, h = 0;
        if (it != known.end()) {
            w = it->second;
        } else {
            TTF_Font* ttf = f->ttf();
            if (!ttf || TTF_SizeUTF8(ttf, s.c_str(), &w, &h) != 0) return 0;
            if (++widthCount_ > 50000) {
                for (auto& sized : widths_) sized.second.clear();
                widthCount_ = 1;
            }
            known.emplace(s, w);
        }
        return float(w) * size / float(f->pt);
    }

private:
    SdlFont* find(const std::string& file, int pt) {
        std::string path = assets_.fontPath(file);
        auto key = std::make_pair(path, pt);
        auto it = cache_.fonts.find(key);
        if (it != cache_.fonts.end()) return it->second.get();
        SdlFontFile* ff = open(file, path, pt);
        if (!ff) return nullptr;
        auto f = std::make_unique<SdlFont>();
        f->file = ff;
        f->pt = pt;
        TTF_Font* ttf = f->ttf();
        if (!ttf) return nullptr;
        f->lineSkip = TTF_FontLineSkip(ttf);
        f->kerns = ff->kernTable && TTF_GetFontKerning(ttf) != 0;
        return cache_.fonts.emplace(key, std::move(f)).first->second.get();
    }

    // The file, read and tried at the first size asked for; null for a broken one (told once).
    SdlFontFile* open(const std::string& file, const std::string& path, int pt) {
        auto known = cache_.files.find(path);
        if (known != cache_.files.end()) return known->second.get();
        TTF_Font* f = nullptr;
        std::string why;
        FileError e;
        auto read = readRegularFile(path, kMaxAssetBytes, &e);
        // The line names the face and its file already: the reason alone.
        if (!read) why = e.message.substr(std::min(e.message.size(), path.size() + 2));
        const std::vector<char>& data = cache_.bytes
                                            .emplace(path, read ? std::vector<char>(read->begin(), read->end())
                                                                : std::vector<char>())
                                            .first->second;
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
            trace_.logAssetProblem(path, "font unreadable: " + file + " (" + shipped + ": " + why + ")");
        }
        auto& slot = cache_.files[path];
        if (f) {
            TTF_CloseFont(f);  // the size opens its own face
            slot = std::make_unique<SdlFontFile>(SdlFontFile{&data, &cache_.open, hasKernTable(data)});
        }
        return slot.get();
    }

    const Assets& assets_;
    Trace& trace_;
    FontCache cache_;
    // The sizes of each name asked for that opened: a few dozen in all.
    std::unordered_map<std::string, std::vector<std::pair<int, SdlFont*>>> byName_;
    std::unordered_map<const SdlFont*, std::unordered_map<std::string, int>> widths_;  // of each size
    size_t widthCount_ = 0;
};

namespace {
SdlFonts* g_fonts = nullptr;
}

std::string fontFileProblem(const std::string& path) {
    if (!TTF_WasInit()) TTF_Init();
    FileError e;
    auto data = readRegularFile(path, kMaxAssetBytes, &e);
    if (!data) return e.message;
    TTF_Font* f = TTF_OpenFontRW(SDL_RWFromConstMem(data->data(), int(data->size())), 1, 20);
    if (!f) return path + ": " + TTF_GetError();
    const bool letters = drawsLetters(f);
    TTF_CloseFont(f);
    return letters ? std::string() : path + ": it draws no letters";
}

SdlFont* sdlFont(const std::string& file, float size) { return g_fonts ? g_fonts->get(file, size) : nullptr; }

std::unique_ptr<FontBackend> makeFontBackend(const Assets& assets, Trace& trace) {
    auto f = std::make_unique<SdlFonts>(assets, trace);
    g_fonts = f.get();
    return f;
}

}  // namespace plat
