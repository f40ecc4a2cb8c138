// Pictures through SDL_image: decoded once per file, scaled down smoothly where the output is
// much smaller than the picture, and checked whole for the asset tests.
#include <SDL.h>
#include <SDL_image.h>

#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#ifdef ROVNODUKH_BANDS
#include <jpeglib.h>
#include <png.h>
#endif

#include "../assets.h"
#include "../files.h"
#include "../trace.h"
#include "sdl_backend.h"

namespace plat {

namespace {

// Pictures are checked by their header before decoding: a small file can claim a size that
// would take gigabytes. The largest shipped picture is about 2 million pixels.
constexpr long long kMaxImageSide = 8192, kMaxImagePixels = 16LL * 1024 * 1024;

// The app ships PNG and JPEG only. SDL_image would take any format it knows whatever the file's
// name (GIF, BMP, SVG, TIFF, ...), each with a size this check cannot read: those are refused.
// The kind by the file's first bytes ("PNG" or "JPG", SDL_image's names), or empty.
const char* pictureKind(const std::string& d) {
    if (d.size() >= 8 && d.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return "PNG";
    if (d.size() >= 3 && d.compare(0, 3, "\xFF\xD8\xFF") == 0) return "JPG";
    return "";
}

// The size the header claims; false when it cannot be read (no IHDR first, no frame header).
// *yuv420: a JPEG of three components whose colour planes are half its size both ways.
bool claimedSize(const std::string& d, bool png, long long* w, long long* h, bool* yuv420 = nullptr) {
    auto byte = [&](size_t i) { return (long long)(static_cast<unsigned char>(d[i])); };
    auto be16 = [&](size_t i) { return byte(i) << 8 | byte(i + 1); };
    auto be32 = [&](size_t i) { return be16(i) << 16 | be16(i + 2); };
    if (png) {
        if (d.size() < 24 || d.compare(12, 4, "IHDR") != 0) return false;
        *w = be32(16);
        *h = be32(20);
        return true;
    }
    // JPEG: the segments up to the first frame header, however far into the file it lies.
    for (size_t i = 2; i + 9 <= d.size();) {
        if (byte(i) != 0xFF) return false;
        const long long m = byte(i + 1);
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
            if (yuv420)
                *yuv420 = i + 19 <= d.size() && byte(i + 9) == 3 && byte(i + 11) == 0x22 &&
                          byte(i + 14) == 0x11 && byte(i + 17) == 0x11;
            return true;
        }
        if (m == 0xD9 || m == 0xDA) return false;  // the image's data before any frame header
        i += 2 + size_t(be16(i + 2));
    }
    return false;
}

// The size a picture file's header claims, from its first bytes only; false when unknown.
bool claimedSizeOf(const std::string& path, long long* w, long long* h, bool* yuv420) {
    // Only a regular file's first bytes: a FIFO under a picture's name would wait for a writer.
    auto bytes = readRegularFile(path, 65536, nullptr, true);
    if (!bytes) return false;
    const std::string& head = *bytes;
    const std::string kind = pictureKind(head);
    *yuv420 = false;
    return !kind.empty() && claimedSize(head, kind == "PNG", w, h, kind == "JPG" ? yuv420 : nullptr);
}

// The bytes of the texture a picture file will have, decoded and fitted as decodePicture does,
// from its header; 0 when unknown. `yuv`: JPEGs become YUV textures where they can.
size_t textureBytesOf(const std::string& path, float outWidth, float scale, bool yuv) {
    long long w = 0, h = 0;
    bool yuv420 = false;
    if (!claimedSizeOf(path, &w, &h, &yuv420) || w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide)
        return 0;
    bool fitted = false;
    if (scale != 1) {
        const float out = outWidth > 0 ? outWidth : float(w) * scale;
        while (float(w) >= 2 * out && w >= 2 && h >= 2) {
            w /= 2;
            h /= 2;
            fitted = true;
        }
    }
    if (yuv && yuv420 && !fitted) return yuvBytes(int(w), int(h));
    return size_t(w) * size_t(h) * 4;
}

// Whether a picture `w` wide is fitted down (decodePicture halves it) for `outWidth` at `scale`.
bool fittedDown(int w, float outWidth, float scale) {
    const float out = outWidth > 0 ? outWidth : float(w) * scale;
    return scale != 1 && float(w) >= 2 * out;
}

// Empty when the picture may be decoded, else why not.
std::string refusal(const std::string& bytes) {
    const std::string kind = pictureKind(bytes);
    if (kind.empty()) return "not a PNG or JPEG picture";
    long long w = 0, h = 0;
    if (!claimedSize(bytes, kind == "PNG", &w, &h)) return "its header gives no size";
    if (w <= kMaxImageSide && h <= kMaxImageSide && w * h <= kMaxImagePixels) return std::string();
    return "its header claims " + std::to_string(w) + "x" + std::to_string(h) +
           " pixels, more than a picture may have";
}

// Decodes a picture file that passes the checks, from the bytes that were checked; null with
// the reason in *why otherwise. *opaque: it has no alpha channel (the JPEGs).
SDL_Surface* loadPicture(const std::string& path, std::string* why, bool* opaque) {
    FileError e;
    auto bytes = readRegularFile(path, kMaxAssetBytes, &e);
    if (!bytes) return *why = e.message, nullptr;
    if (std::string no = refusal(*bytes); !no.empty()) return *why = no, nullptr;
    // Straight into the textures' format: no copy in another format on the way.
    SDL_Surface* s = nullptr;
    const bool whole = decodeBands(
        *bytes, 64, opaque,
        [&](int w, int h) {
            s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
            return s != nullptr;
        },
        [&](const Uint8* rows, int y, int count, int pitch) {
            for (int i = 0; i < count; ++i)
                std::memcpy(static_cast<Uint8*>(s->pixels) + size_t(y + i) * size_t(s->pitch),
                            rows + size_t(i) * size_t(pitch), size_t(pitch));
            return true;
        });
    if (whole) return s;
    if (s) SDL_FreeSurface(s);
    s = IMG_LoadTyped_RW(SDL_RWFromConstMem(bytes->data(), int(bytes->size())), 1, pictureKind(*bytes));
    if (!s) return *why = IMG_GetError(), nullptr;
    *opaque = !SDL_ISPIXELFORMAT_ALPHA(s->format->format) && !s->format->palette;
    return s;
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

#ifdef ROVNODUKH_BANDS
// libjpeg reports a broken file by calling error_exit, which must not return: it jumps back.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf back;
};

void jpegFail(j_common_ptr c) {
    // NOLINTNEXTLINE(cert-err52-cpp): libjpeg's own way out of a broken file; no C++ frame is skipped
    std::longjmp(reinterpret_cast<JpegError*>(c->err)->back, 1);
}

void jpegQuiet(j_common_ptr, int) {}

void quietErrors(jpeg_decompress_struct* c, JpegError* err) {
    c->err = jpeg_std_error(&err->mgr);
    err->mgr.error_exit = jpegFail;
    err->mgr.emit_message = jpegQuiet;
}

// After the caller's jump point: a broken header jumps back there.
bool readJpegHeader(jpeg_decompress_struct* c, const std::string& bytes) {
    jpeg_create_decompress(c);
    jpeg_mem_src(c, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    return jpeg_read_header(c, TRUE) == JPEG_HEADER_OK;
}

// libpng reports a broken file through its own jump buffer; warnings are not told.
void pngFail(png_structp p, png_const_charp) { png_longjmp(p, 1); }
void pngQuiet(png_structp, png_const_charp) {}

struct PngSource {
    const std::string* bytes;
    size_t at;
};

void pngRead(png_structp p, png_bytep out, png_size_t n) {
    auto* s = static_cast<PngSource*>(png_get_io_ptr(p));
    if (n > s->bytes->size() - s->at) png_error(p, "cut off");
    std::memcpy(out, s->bytes->data() + s->at, n);
    s->at += n;
}

// A PNG, row by row, in the textures' format: what SDL_image decodes (every kind the art script
// writes: 8 bits, grey or colour, with or without alpha, a palette), expanded as its conversion to
// ARGB8888 expands it. Interlaced and 16-bit files are left to SDL_image.
bool decodePngBands(const std::string& bytes, int bandRows, bool* opaque,
                    const std::function<bool(int w, int h)>& start,
                    const std::function<bool(const Uint8* rows, int y, int count, int pitch)>& put) {
    png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngQuiet);
    if (!p) return false;
    png_infop info = png_create_info_struct(p);
    std::vector<Uint8> band;  // made before the jump point: nothing after it owns memory
    std::vector<png_bytep> rows;
    PngSource src{&bytes, 0};
    // NOLINTNEXTLINE(cert-err52-cpp): libpng's own way out of a broken file; no C++ frame is skipped
    if (!info || setjmp(png_jmpbuf(p))) {
        png_destroy_read_struct(&p, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(p, &src, pngRead);
    png_read_info(p, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(p, info, &w, &h, &depth, &type, &interlace, nullptr, nullptr);
    bool ok = depth == 8 && interlace == PNG_INTERLACE_NONE;
    if (ok) {
        const bool trns = png_get_valid(p, info, PNG_INFO_tRNS) != 0;
        *opaque = !(type & PNG_COLOR_MASK_ALPHA) && !trns && type != PNG_COLOR_TYPE_PALETTE;
        if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(p);
        if (trns) png_set_tRNS_to_alpha(p);
        if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(p);
        if (!(type & PNG_COLOR_MASK_ALPHA) && !trns) png_set_filler(p, 0xFF, PNG_FILLER_AFTER);
        png_set_bgr(p);  // B, G, R, A in memory: ARGB8888 on a little-endian machine
        png_read_update_info(p, info);
        ok = SDL_BYTEORDER == SDL_LIL_ENDIAN && png_get_rowbytes(p, info) == size_t(w) * 4;
    }
    ok = ok && start(int(w), int(h));
    if (ok) {
        const size_t pitch = size_t(w) * 4;
        band.resize(pitch * size_t(bandRows));
        rows.resize(size_t(bandRows));
        for (int i = 0; i < bandRows; ++i) rows[size_t(i)] = band.data() + size_t(i) * pitch;
        for (png_uint_32 y = 0; ok && y < h;) {
            const png_uint_32 n = std::min(png_uint_32(bandRows), h - y);
            png_read_rows(p, rows.data(), nullptr, n);
            ok = put(band.data(), int(y), int(n), int(pitch));
            y += n;
        }
    }
    png_destroy_read_struct(&p, &info, nullptr);
    return ok;
}
#endif

}  // namespace

bool decodeBands(const std::string& bytes, int bandRows, bool* opaque,
                 const std::function<bool(int w, int h)>& start,
                 const std::function<bool(const Uint8* rows, int y, int count, int pitch)>& put) {
#ifdef ROVNODUKH_BANDS
    if (!refusal(bytes).empty() || bandRows < 1) return false;
    if (std::string(pictureKind(bytes)) == "PNG") return decodePngBands(bytes, bandRows, opaque, start, put);
    *opaque = true;
    jpeg_decompress_struct c{};
    JpegError err{};
    std::vector<Uint8> band;  // made before the jump point: nothing after it owns memory
    std::vector<JSAMPROW> rows;
    quietErrors(&c, &err);
    // NOLINTNEXTLINE(cert-err52-cpp): see jpegFail
    if (setjmp(err.back)) {
        jpeg_destroy_decompress(&c);
        return false;
    }
    bool ok = readJpegHeader(&c, bytes);
    if (ok) {
        // In the textures' byte order (ARGB8888 on a little-endian machine), opaque.
        c.out_color_space = SDL_BYTEORDER == SDL_LIL_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
        ok = jpeg_start_decompress(&c) && c.output_components == 4;
    }
    ok = ok && start(int(c.output_width), int(c.output_height));
    if (ok) {
        const int pitch = int(c.output_width) * 4;
        band.resize(size_t(pitch) * size_t(bandRows));
        rows.resize(size_t(bandRows));
        for (int i = 0; i < bandRows; ++i) rows[size_t(i)] = band.data() + size_t(i) * size_t(pitch);
        while (ok && c.output_scanline < c.output_height) {
            const int y = int(c.output_scanline);
            int got = 0;
            while (got < bandRows && c.output_scanline < c.output_height) {
                const JDIMENSION n = jpeg_read_scanlines(&c, rows.data() + got, JDIMENSION(bandRows - got));
                if (n == 0) break;
                got += int(n);
            }
            ok = got > 0 && put(band.data(), y, got, pitch);
        }
        if (ok) jpeg_finish_decompress(&c);
    }
    jpeg_destroy_decompress(&c);
    return ok;
#else
    (void)bytes, (void)bandRows, (void)opaque, (void)start, (void)put;
    return false;
#endif
}

bool decodeYuvBands(
    const std::string& bytes, int bandRows, const std::function<bool(int w, int h)>& start,
    const std::function<bool(const Uint8* y, const Uint8* u, const Uint8* v, int pitch, int row, int count)>& put) {
#ifdef ROVNODUKH_BANDS
    if (!refusal(bytes).empty() || std::string(pictureKind(bytes)) != "JPG" || bandRows < 1) return false;
    jpeg_decompress_struct c{};
    JpegError err{};
    std::vector<Uint8> band;  // made before the jump point: nothing after it owns memory
    std::vector<JSAMPROW> rows;
    quietErrors(&c, &err);
    // NOLINTNEXTLINE(cert-err52-cpp): see jpegFail
    if (setjmp(err.back)) {
        jpeg_destroy_decompress(&c);
        return false;
    }
    bool ok = readJpegHeader(&c, bytes) && c.num_components == 3 && c.jpeg_color_space == JCS_YCbCr &&
              c.comp_info[0].h_samp_factor == 2 && c.comp_info[0].v_samp_factor == 2 &&
              c.comp_info[1].h_samp_factor == 1 && c.comp_info[1].v_samp_factor == 1 &&
              c.comp_info[2].h_samp_factor == 1 && c.comp_info[2].v_samp_factor == 1;
    if (ok) {
        // The stored samples as they are: no colour conversion, no upsampling.
        c.raw_data_out = TRUE;
        c.out_color_space = JCS_YCbCr;
        ok = jpeg_start_decompress(&c) && c.output_width == c.image_width &&
             c.comp_info[0].DCT_scaled_size == DCTSIZE;
    }
    ok = ok && start(int(c.output_width), int(c.output_height));
    if (ok) {
        // libjpeg hands out whole blocks: 16 rows of Y and 8 of U and V at a time, each padded to
        // its blocks' width. One pitch for Y, half of it for U and V, wide enough for both.
        constexpr int kStep = 2 * DCTSIZE;
        const int pitch = int(std::max(c.comp_info[0].width_in_blocks, 2 * c.comp_info[1].width_in_blocks)) *
                          DCTSIZE;
        const int steps = std::max(1, bandRows / kStep), rowsIn = steps * kStep;
        const size_t ySize = size_t(pitch) * size_t(rowsIn), cSize = size_t(pitch / 2) * size_t(rowsIn / 2);
        band.resize(ySize + 2 * cSize);
        rows.resize(size_t(rowsIn) * 2);
        Uint8* const y = band.data();
        Uint8* const u = y + ySize;
        Uint8* const v = u + cSize;
        for (int i = 0; i < rowsIn; ++i) rows[size_t(i)] = y + size_t(i) * size_t(pitch);
        for (int i = 0; i < rowsIn / 2; ++i) {
            rows[size_t(rowsIn) + size_t(i)] = u + size_t(i) * size_t(pitch / 2);
            rows[size_t(rowsIn) + size_t(rowsIn / 2) + size_t(i)] = v + size_t(i) * size_t(pitch / 2);
        }
        const int h = int(c.output_height);
        while (ok && int(c.output_scanline) < h) {
            const int row = int(c.output_scanline);
            int got = 0;
            while (got < rowsIn && int(c.output_scanline) < h) {
                JSAMPARRAY planes[3] = {rows.data() + got, rows.data() + rowsIn + got / 2,
                                        rows.data() + rowsIn + rowsIn / 2 + got / 2};
                if (jpeg_read_raw_data(&c, planes, JDIMENSION(kStep)) == 0) break;
                got += kStep;
            }
            const int count = std::min(got, h - row);
            ok = count > 0 && put(y, u, v, pitch, row, count);
        }
        if (ok) jpeg_finish_decompress(&c);
    }
    jpeg_destroy_decompress(&c);
    return ok;
#else
    (void)bytes, (void)bandRows, (void)start, (void)put;
    return false;
#endif
}

void yuvRowToArgb(const Uint8* y, const Uint8* u, const Uint8* v, int w, Uint8* argb) {
    // Full-range BT.601, in 16.16 fixed point, rounded: 1.402, 0.344136, 0.714136, 1.772.
    auto clamp = [](int x) { return Uint32(std::clamp(x, 0, 255)); };
    for (int x = 0; x < w; ++x) {
        const int Y = int(y[x]) << 16, Cb = int(u[x / 2]) - 128, Cr = int(v[x / 2]) - 128;
        const Uint32 r = clamp((Y + 91881 * Cr + 32768) >> 16),
                     g = clamp((Y - 22554 * Cb - 46802 * Cr + 32768) >> 16),
                     b = clamp((Y + 116130 * Cb + 32768) >> 16);
        const Uint32 px = 0xFF000000u | r << 16 | g << 8 | b;
        std::memcpy(argb + size_t(x) * 4, &px, 4);
    }
}

namespace {
// A JPEG into its planes in `d`, with the colours read on the way; false (and `d` untouched)
// when it does not go that way.
bool decodeYuvPicture(const std::string& bytes, float outWidth, float scale, DecodedPicture* d) {
    YuvPlanes p;
    std::optional<ColourSampler> sampler;
    std::vector<Uint8> argb;
    auto start = [&](int w, int h) {
        if (fittedDown(w, outWidth, scale)) return false;
        p.w = w;
        p.h = h;
        p.pitch = (w + 1) / 2 * 2;
        p.bytes.resize(p.v(h + 1));
        sampler.emplace(w, h);
        argb.resize(size_t(w) * 4);
        return true;
    };
    auto put = [&](const Uint8* y, const Uint8* u, const Uint8* v, int pitch, int row, int count) {
        for (int i = 0; i < count; ++i) {
            const Uint8* yr = y + size_t(i) * size_t(pitch);
            const size_t c = size_t(i / 2) * size_t(pitch / 2);
            std::memcpy(p.bytes.data() + p.y(row + i), yr, size_t(p.w));
            if (i % 2 == 0) {
                std::memcpy(p.bytes.data() + p.u(row + i), u + c, size_t(p.pitch / 2));
                std::memcpy(p.bytes.data() + p.v(row + i), v + c, size_t(p.pitch / 2));
            }
            if (sampler->wants(row + i)) {
                yuvRowToArgb(yr, u + c, v + c, p.w, argb.data());
                sampler->rows(argb.data(), row + i, 1, p.w * 4);
            }
        }
        return true;
    };
    if (!decodeYuvBands(bytes, 64, start, put)) return false;
    d->yuv = std::move(p);
    d->opaque = true;
    d->colours = sampler->done();
    return true;
}
}  // namespace

DecodedPicture decodePicture(const std::string& path, const std::string& file, float outWidth, float scale,
                             bool yuv) {
    DecodedPicture d;
    if (yuv && path.size() >= 4 && path.compare(path.size() - 4, 4, ".jpg") == 0) {
        auto bytes = readRegularFile(path, kMaxAssetBytes, nullptr);
        if (bytes && decodeYuvPicture(*bytes, outWidth, scale, &d)) return d;
    }
    std::string why;
    // Pictures without an alpha channel (the JPEGs) can be drawn without blending.
    SDL_Surface* s = loadPicture(path, &why, &d.opaque);
    if (!s) {
        d.problem = "image unreadable: " + file + " (" + why + ")";
        return d;
    }
    // Decoded ahead of use, the size on screen is not known yet: the screens draw their
    // pictures at about their own size in content units.
    if (scale != 1) s = fitDown(s, outWidth > 0 ? outWidth : float(s->w) * scale);
    // In the textures' own format, so that making the texture is a copy: a JPEG's three bytes
    // per pixel would otherwise be converted on the main thread (14 ms for the diary's table).
    if (s->format->format != SDL_PIXELFORMAT_ARGB8888) {
        if (SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0)) {
            SDL_FreeSurface(s);
            s = c;
        }
    }
    if (s->format->format == SDL_PIXELFORMAT_ARGB8888) d.colours = coloursOf(s);
    d.surface = s;
    return d;
}

PictureColours coloursOf(SDL_Surface* s) {
    if (!s || s->w <= 0 || s->h <= 0 || SDL_LockSurface(s) != 0) return {};
    ColourSampler sampler(s->w, s->h);
    sampler.rows(static_cast<const Uint8*>(s->pixels), 0, s->h, s->pitch);
    SDL_UnlockSurface(s);
    return sampler.done();
}

namespace {
constexpr int kSamples = 6;  // six by six pixels spread over a cell: enough for a gradient under a text
int sampleAt(int cell, int k, int size) {
    constexpr int n = PictureColours::kCells;
    return std::min(size - 1, int((float(cell) + (float(k) + 0.5f) / kSamples) * float(size) / n));
}
}  // namespace

ColourSampler::ColourSampler(int w, int h) : w_(w), h_(h), x0_(w), y0_(h) {
    constexpr size_t cells = size_t(PictureColours::kCells) * PictureColours::kCells;
    if (w <= 0 || h <= 0) return;
    lo_.assign(cells, 2);
    hi_.assign(cells, -1);
    pc_.light.assign(cells, Color{0, 0, 0, 0});
    pc_.dark.assign(cells, Color{0, 0, 0, 0});
}

bool ColourSampler::wants(int y) const {
    if (lo_.empty()) return false;
    for (int cy = 0; cy < PictureColours::kCells; ++cy)
        for (int j = 0; j < kSamples; ++j)
            if (sampleAt(cy, j, h_) == y) return true;
    return false;
}

void ColourSampler::rows(const Uint8* px, int y0, int count, int pitch) {
    if (lo_.empty() || !px) return;
    // Where the rows have any coverage: from each end to the first texel that has some.
    for (int i = 0; i < count; ++i) {
        const int y = y0 + i;
        if (y < 0 || y >= h_) continue;
        ++rowsRead_;
        const Uint8* row = px + size_t(i) * size_t(pitch);
        auto covered = [row](int x) {
            Uint32 p = 0;
            std::memcpy(&p, row + size_t(x) * 4, 4);
            return (p >> 24) != 0;
        };
        int l = 0;
        while (l < w_ && !covered(l)) ++l;
        if (l == w_) continue;
        int r = w_;
        while (!covered(r - 1)) --r;
        x0_ = std::min(x0_, l);
        x1_ = std::max(x1_, r);
        y0_ = std::min(y0_, y);
        y1_ = std::max(y1_, y + 1);
    }
    constexpr int n = PictureColours::kCells;
    // Rows in order and cells sampled row by row: the same pixels win as over the whole picture.
    for (int cy = 0; cy < n; ++cy)
        for (int j = 0; j < kSamples; ++j) {
            const int y = sampleAt(cy, j, h_);
            if (y < y0 || y >= y0 + count) continue;
            const Uint8* row = px + size_t(y - y0) * size_t(pitch);
            for (int cx = 0; cx < n; ++cx)
                for (int i = 0; i < kSamples; ++i) {
                    const int x = sampleAt(cx, i, w_);
                    Uint32 p = 0;
                    std::memcpy(&p, row + size_t(x) * 4, 4);
                    const Color c{float((p >> 16) & 255) / 255, float((p >> 8) & 255) / 255,
                                  float(p & 255) / 255, float((p >> 24) & 255) / 255};
                    // Seen over black, as the darkest, and over white, as the lightest, it can look.
                    const float l = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
                    const size_t k = size_t(cy) * n + size_t(cx);
                    if (l * c.a < lo_[k]) lo_[k] = l * c.a, pc_.dark[k] = c;
                    if (l * c.a + 1 - c.a > hi_[k]) hi_[k] = l * c.a + 1 - c.a, pc_.light[k] = c;
                }
        }
}

PictureColours ColourSampler::done() {
    if (!lo_.empty() && rowsRead_ == h_) {
        pc_.w = w_;
        pc_.h = h_;
        pc_.painted = x1_ > x0_ ? SDL_Rect{x0_, y0_, x1_ - x0_, y1_ - y0_} : SDL_Rect{0, 0, 0, 0};
    }
    return std::move(pc_);
}

bool PictureColours::at(float u, float v, Color* lightest, Color* darkest) const {
    if (light.empty()) return false;
    const int cx = std::clamp(int(u * kCells), 0, kCells - 1), cy = std::clamp(int(v * kCells), 0, kCells - 1);
    *lightest = light[size_t(cy) * kCells + size_t(cx)];
    *darkest = dark[size_t(cy) * kCells + size_t(cx)];
    return true;
}

// The bands of a picture decoded on the worker, on their way to the drawing thread. The worker
// waits while a few are queued, so that no more than those stand beside the texture.
struct BandQueue {
    struct Band {
        std::vector<Uint8> rows;
        int y = 0, count = 0, pitch = 0;
    };
    std::mutex m;
    std::condition_variable cv;
    std::deque<Band> bands;
    size_t queued = 0;  // bytes in `bands`
    int w = 0, h = 0;   // known once decoding started
    bool finished = false, cancelled = false;
    static constexpr size_t kQueued = 4 << 20;
    void cancel() {
        {
            std::lock_guard<std::mutex> l(m);
            cancelled = true;
            bands.clear();
            queued = 0;
        }
        cv.notify_all();
    }
};

namespace {
// Bands of about 512 kB: small beside the texture, few calls.
int bandRowsFor(const std::string& bytes) {
    long long w = 0, h = 0;
    const std::string kind = pictureKind(bytes);
    return !kind.empty() && claimedSize(bytes, kind == "PNG", &w, &h) && w > 0
               ? int(std::max(8LL, (512 << 10) / (4 * w)))
               : 64;
}

// On the worker: decodes the picture into `q` band by band, or whole (a picture to be fitted
// down, a kind the bands do not take, a broken file: decodePicture then tells what is wrong).
// `yuv`: a JPEG that has them comes whole as its planes (the queue's bands are ARGB rows).
DecodedPicture decodeIntoBands(const std::string& path, const std::string& file, float outWidth, float scale,
                               bool yuv, BandQueue& q) {
    DecodedPicture d;
    FileError e;
    auto bytes = readRegularFile(path, kMaxAssetBytes, &e);
    std::optional<ColourSampler> sampler;
    if (yuv && bytes && path.size() >= 4 && path.compare(path.size() - 4, 4, ".jpg") == 0 &&
        decodeYuvPicture(*bytes, outWidth, scale, &d)) {
        {
            std::lock_guard<std::mutex> l(q.m);
            q.finished = true;
        }
        q.cv.notify_all();
        return d;
    }
    const bool whole = bytes &&
                       decodeBands(
                           *bytes, bandRowsFor(*bytes), &d.opaque,
                           [&](int w, int h) {
                               const float out = outWidth > 0 ? outWidth : float(w) * scale;
                               if (scale != 1 && float(w) >= 2 * out) return false;
                               sampler.emplace(w, h);
                               {
                                   std::lock_guard<std::mutex> l(q.m);
                                   q.w = w;
                                   q.h = h;
                               }
                               q.cv.notify_all();
                               return true;
                           },
                           [&](const Uint8* rows, int y, int count, int pitch) {
                               sampler->rows(rows, y, count, pitch);
                               BandQueue::Band b{std::vector<Uint8>(rows, rows + size_t(count) * size_t(pitch)),
                                                 y, count, pitch};
                               std::unique_lock<std::mutex> l(q.m);
                               q.cv.wait(l, [&] { return q.cancelled || q.queued < BandQueue::kQueued; });
                               if (q.cancelled) return false;
                               q.queued += b.rows.size();
                               q.bands.push_back(std::move(b));
                               l.unlock();
                               q.cv.notify_all();
                               return true;
                           });
    bool cancelled = false;
    {
        std::lock_guard<std::mutex> l(q.m);
        cancelled = q.cancelled;
    }
    if (whole)
        d.colours = sampler->done();
    else if (!cancelled)
        d = decodePicture(path, file, outWidth, scale);
    {
        std::lock_guard<std::mutex> l(q.m);
        q.finished = true;
    }
    q.cv.notify_all();
    return d;
}
}  // namespace

SDL_Texture* SdlRenderer::image(const std::string& file, float outWidth, bool prepared, const Strips** strips) {
    auto it = images_.find(file);
    if (it != images_.end()) {
        it->second.epoch = epoch_;
        it->second.use = ++uses_;
        if (!prepared) {
            it->second.frame = frame_;
            it->second.drawn = epoch_;
        }
        if (strips) *strips = &it->second.strips;
        return it->second.texture;
    }
    // A picture on its way from the decoding thread is waited for, not decoded twice.
    auto pending = pendingPictures_.find(file);
    if (pending != pendingPictures_.end()) {
        PendingPicture& pp = pending->second;
        if (!prepared) ++madeWhileDrawing_;
        while (!stepPending(pp, true)) {
        }
        SDL_Texture* t = adopt(file, std::move(pp.picture), prepared && !pp.wanted, epoch_, pp.texture,
                               std::move(pp.strips));
        pendingPictures_.erase(pending);
        auto kept = images_.find(file);
        if (strips && kept != images_.end()) *strips = &kept->second.strips;
        return t;
    }
    const std::string path = assets_ + "/" + file;
    if (!prepared) {
        ++madeWhileDrawing_;
        makeRoomForDrawn(textureBytesOf(path, outWidth, pixelScale_, yuv_));
    }
    bool opaque = false;
    DecodedPicture banded;
    if (SDL_Texture* t = bandTexture(path, outWidth, &opaque, &banded.colours)) {
        t = adopt(file, std::move(banded), prepared, epoch_, t);
        if (t && opaque) opaque_.insert(file);
        return t;
    }
    return adopt(file, decodePicture(path, file, outWidth, pixelScale_), prepared, epoch_);
}

// A picture goes to its texture in bands as it is decoded: the texture and one band are all it
// takes, not a decoded copy of the whole picture beside the texture (11 MB for the diary's
// table, 8 MB for the body map). Null when it cannot (a picture to be fitted down, a broken
// file): decodePicture then does it, and tells what is wrong.
SDL_Texture* SdlRenderer::bandTexture(const std::string& path, float outWidth, bool* opaque,
                                      PictureColours* colours) {
#ifndef ROVNODUKH_BANDS
    (void)path, (void)outWidth, (void)opaque, (void)colours;
    return nullptr;
#else
    // By its name first, so that no other file is read twice.
    auto named = [&](const char* ext) { return path.size() >= 4 && path.compare(path.size() - 4, 4, ext) == 0; };
    if (!named(".jpg") && !named(".png")) return nullptr;
    FileError e;
    auto bytes = readRegularFile(path, kMaxAssetBytes, &e);
    if (!bytes) return nullptr;
    if (yuv_ && named(".jpg")) {
        if (SDL_Texture* t = yuvBandTexture(*bytes, outWidth, colours)) {
            *opaque = true;
            return t;
        }
    }
    SDL_Texture* t = nullptr;
    std::optional<ColourSampler> sampler;
    const float scale = pixelScale_;
    auto start = [&](int w, int h) {
        const float out = outWidth > 0 ? outWidth : float(w) * scale;
        if (scale != 1 && float(w) >= 2 * out) return false;  // fitted down by decodePicture
        t = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
        sampler.emplace(w, h);
        return t != nullptr;
    };
    auto put = [&](const Uint8* rows, int y, int count, int pitch) {
        SDL_Rect band{0, y, pitch / 4, count};
        sampler->rows(rows, y, count, pitch);
        return SDL_UpdateTexture(t, &band, rows, pitch) == 0;
    };
    if (decodeBands(*bytes, bandRowsFor(*bytes), opaque, start, put)) {
        if (sampler) *colours = sampler->done();
        return t;
    }
    if (t) SDL_DestroyTexture(t);
    return nullptr;
#endif
}

// A JPEG to its YUV texture in bands as it is decoded; null when it cannot go that way.
SDL_Texture* SdlRenderer::yuvBandTexture(const std::string& bytes, float outWidth, PictureColours* colours) {
    SDL_Texture* t = nullptr;
    std::optional<ColourSampler> sampler;
    std::vector<Uint8> argb;
    const float scale = pixelScale_;
    auto start = [&](int w, int h) {
        if (fittedDown(w, outWidth, scale)) return false;
        t = SDL_CreateTexture(r_, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STATIC, w, h);
        sampler.emplace(w, h);
        argb.resize(size_t(w) * 4);
        return t != nullptr;
    };
    auto put = [&](const Uint8* y, const Uint8* u, const Uint8* v, int pitch, int row, int count) {
        int w = 0;
        SDL_QueryTexture(t, nullptr, nullptr, &w, nullptr);
        for (int i = 0; i < count; ++i)
            if (sampler->wants(row + i)) {
                const size_t c = size_t(i / 2) * size_t(pitch / 2);
                yuvRowToArgb(y + size_t(i) * size_t(pitch), u + c, v + c, w, argb.data());
                sampler->rows(argb.data(), row + i, 1, w * 4);
            }
        SDL_Rect band{0, row, w, count};
        return SDL_UpdateYUVTexture(t, &band, y, pitch, u, pitch / 2, v, pitch / 2) == 0;
    };
    // Bands of about 512 kB of Y, as the other pictures'.
    long long w = 0, h = 0;
    const int bandRows = claimedSize(bytes, false, &w, &h) && w > 0 ? int(std::max(16LL, (512 << 10) / w)) : 64;
    if (decodeYuvBands(bytes, bandRows, start, put)) {
        *colours = sampler->done();
        return t;
    }
    if (t) SDL_DestroyTexture(t);
    return nullptr;
}

// A picture drawn now comes before those prepared for what may be shown later: they make room
// (and are prepared again when there is room), so that what is kept stays within the budget or
// what the screen draws, whichever is more, instead of both added up.
void SdlRenderer::makeRoomForDrawn(size_t bytes) {
    trimImages(bytes);
    size_t onTheirWay = 0;
    for (auto& [f, pp] : pendingPictures_) onTheirWay += pp.bytes;
    for (auto it = pendingPictures_.begin();
         it != pendingPictures_.end() && imageBytes_ + onTheirWay + bytes > imageBudget_;) {
        PendingPicture& pp = it->second;
        // One still decoding is left to finish (its job holds the future's other end).
        if ((!pp.decoded && !isReady(pp.result)) || pp.wanted) {
            ++it;
            continue;
        }
        onTheirWay -= pp.bytes;
        dropPending(it++);
    }
    while (imageBytes_ + bytes > imageBudget_) {
        auto victim = images_.end();
        for (auto it = images_.begin(); it != images_.end(); ++it) {
            const Picture& p = it->second;
            if (p.bytes == 0 || p.drawn == epoch_ || p.frame == frame_) continue;  // drawn on this screen
            if (victim == images_.end() || p.use < victim->second.use) victim = it;
        }
        if (victim == images_.end()) return;
        dropPicture(victim);
    }
}

void SdlRenderer::dropPicture(std::map<std::string, Picture>::iterator it) {
    destroyTextures(it->second.texture, it->second.strips);
    imageBytes_ -= it->second.bytes;
    opaque_.erase(it->first);
    images_.erase(it);
}

void SdlRenderer::preload(const std::string& file) {
    if (pendingPictures_.count(file)) return;
    if (images_.count(file)) {
        image(file, 0, true);  // kept now for the screens ahead
        return;
    }
    const std::string path = assets_ + "/" + file;
    const float scale = pixelScale_;
    // What its texture will take, from its header: one that cannot fit beside what is kept and
    // on its way is not decoded at all (its screen decodes it when it opens).
    const size_t bytes = textureBytesOf(path, 0, scale, yuv_);
    size_t onTheirWay = 0;
    for (auto& [f, other] : pendingPictures_) onTheirWay += other.bytes;
    size_t keptAnyway = 0;
    for (auto& [f, p] : images_)
        if (isProtected(p)) keptAnyway += p.bytes;
    if (keptAnyway + onTheirWay + bytes > imageBudget_) return;
    trimImages(onTheirWay + bytes);
    PendingPicture& pp = pendingPictures_[file];
    pp.bytes = bytes;
    pp.result = worker_->submit<DecodedPicture>(
        [path, file, scale, yuv = yuv_] { return decodePicture(path, file, 0, scale, yuv); });
    pp.epoch = epoch_;
    preparing();  // without threads the decoding is done already
}

void SdlRenderer::keepPicture(const std::string& file) {
    auto it = images_.find(file);
    if (it == images_.end() || !it->second.texture) return;
    if (!isProtected(it->second)) {
        size_t kept = it->second.bytes;
        for (auto& [f, p] : images_)
            if (isProtected(p)) kept += p.bytes;
        if (kept > imageBudget_) return;
    }
    image(file, 0, true);
}

// A large picture goes to its texture a band of rows at a time, one band per idle slice: the
// whole of the diary's table (11 MB) would take the main thread for about 9 ms.
bool SdlRenderer::uploadBand(PendingPicture& pp) {
    if (!pp.decoded) {
        pp.picture = pp.result.get();
        pp.decoded = true;
    }
    const YuvPlanes& yuv = pp.picture.yuv;
    if (!yuv.bytes.empty()) {
        if (!pp.texture) {
            pp.texture = SDL_CreateTexture(r_, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STATIC, yuv.w, yuv.h);
            return !pp.texture;  // a slice of its own, as below
        }
        constexpr int kBandBytes = 2 << 20;
        const int rows = std::min(std::max(2, kBandBytes / std::max(1, yuv.pitch) / 2 * 2), yuv.h - pp.rowsDone);
        SDL_Rect band{0, pp.rowsDone, yuv.w, rows};
        const Uint8* b = yuv.bytes.data();
        SDL_UpdateYUVTexture(pp.texture, &band, b + yuv.y(pp.rowsDone), yuv.pitch, b + yuv.u(pp.rowsDone),
                             yuv.pitch / 2, b + yuv.v(pp.rowsDone), yuv.pitch / 2);
        pp.rowsDone += rows;
        return pp.rowsDone >= yuv.h;
    }
    SDL_Surface* s = pp.picture.surface;
    if (!s || s->format->format != SDL_PIXELFORMAT_ARGB8888) return true;  // adopt() does the rest
    // Making a texture is a slice of its own: a large one costs as much as filling it.
    if (!texturesMade(pp)) return !makeTexture(pp, s->w, s->h) && !pp.texture;
    constexpr int kBandBytes = 2 << 20;
    const int rows = std::min(std::max(1, kBandBytes / std::max(1, s->pitch)), s->h - pp.rowsDone);
    fillRows(pp.texture, pp.strips, static_cast<const Uint8*>(s->pixels) + size_t(pp.rowsDone) * size_t(s->pitch),
             pp.rowsDone, rows, s->pitch, s->w);
    pp.rowsDone += rows;
    return pp.rowsDone >= s->h;
}

SdlRenderer::Strips SdlRenderer::planStrips(int w, int h) const {
    // Up to 5 MB a texture is made in one slice (about 3.5 ms on llvmpipe); a larger one in
    // strips of up to 3 MB. Only the body map's picture (8 MB) is that large.
    constexpr size_t kWhole = size_t(5) << 20, kStrip = size_t(3) << 20;
    constexpr int kOverlap = 2;
    const size_t bytes = size_t(w) * size_t(h) * 4;
    if (!stripsOn_ || bytes <= kWhole || h < 4 * kOverlap) return {};
    const int n = int((bytes + kStrip - 1) / kStrip), per = (h + n - 1) / n;
    Strips out;
    for (int own0 = 0; own0 < h; own0 += per) {
        Strip s;
        s.own0 = own0;
        s.own1 = std::min(h, own0 + per);
        s.top = std::max(0, own0 - kOverlap);
        s.rows = std::min(h, s.own1 + kOverlap) - s.top;
        out.push_back(s);
    }
    return out;
}

bool SdlRenderer::makeTexture(PendingPicture& pp, int w, int h) {
    if (!pp.planned) {
        pp.strips = planStrips(w, h);
        pp.planned = true;
    }
    if (pp.strips.empty()) {
        if (pp.texture) return false;
        pp.texture = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
        return pp.texture != nullptr;
    }
    for (Strip& s : pp.strips) {
        if (s.t) continue;
        s.t = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, s.rows);
        if (!s.t) {  // no memory for it: none of them is kept
            destroyTextures(nullptr, pp.strips);
            pp.strips.clear();
            pp.texture = nullptr;
            return false;
        }
        pp.texture = pp.strips.front().t;
        return true;
    }
    return false;
}

void SdlRenderer::fillRows(SDL_Texture* t, const Strips& strips, const Uint8* rows, int y, int count, int pitch,
                           int w) {
    if (strips.empty()) {
        SDL_Rect band{0, y, w, count};
        if (t) SDL_UpdateTexture(t, &band, rows, pitch);
        return;
    }
    for (const Strip& s : strips) {
        const int from = std::max(y, s.top), to = std::min(y + count, s.top + s.rows);
        if (from >= to || !s.t) continue;
        SDL_Rect band{0, from - s.top, w, to - from};
        SDL_UpdateTexture(s.t, &band, rows + size_t(from - y) * size_t(pitch), pitch);
    }
}

bool SdlRenderer::preparing() {
    for (auto it = pendingPictures_.begin(); it != pendingPictures_.end();) {
        PendingPicture& pp = it->second;
        if (!pp.bands && !pp.decoded && !isReady(pp.result)) {
            ++it;
            continue;
        }
        if (!stepPending(pp, false)) return true;  // one band per slice
        adopt(it->first, std::move(pp.picture), !pp.wanted, pp.epoch, pp.texture, std::move(pp.strips));
        it = pendingPictures_.erase(it);
    }
    return !pendingPictures_.empty();
}

bool SdlRenderer::stepPending(PendingPicture& pp, bool wait) {
    if (pp.bands) {
        if (!takeBands(pp, wait)) return false;
        pp.bands.reset();
        // Whole, or nothing to show (adopt() tells why); a JPEG's planes go up in slices.
        if (!pp.picture.surface && pp.picture.yuv.bytes.empty()) return true;
    }
    return uploadBand(pp);
}

// The bands decoded so far to the texture, about a slice's worth; the making of the texture is
// a slice of its own. True when the worker is done (pp.picture then holds its result).
bool SdlRenderer::takeBands(PendingPicture& pp, bool wait) {
    BandQueue& q = *pp.bands;
    std::unique_lock<std::mutex> l(q.m);
    if (wait)
        q.cv.wait_for(l, std::chrono::milliseconds(5),
                      [&] { return q.finished || !q.bands.empty() || (q.w > 0 && !texturesMade(pp)); });
    if (!texturesMade(pp) && q.w > 0 && !q.cancelled) {
        const int w = q.w, h = q.h;
        l.unlock();
        if (!makeTexture(pp, w, h)) q.cancel();  // no memory for it: adopt() tells
        return false;
    }
    constexpr size_t kSliceBytes = 2 << 20;
    size_t moved = 0;
    while (!q.bands.empty() && moved < kSliceBytes) {
        BandQueue::Band b = std::move(q.bands.front());
        q.bands.pop_front();
        q.queued -= b.rows.size();
        l.unlock();
        q.cv.notify_all();
        fillRows(pp.texture, pp.strips, b.rows.data(), b.y, b.count, b.pitch, b.pitch / 4);
        moved += b.rows.size();
        l.lock();
    }
    if (!q.finished || !q.bands.empty()) return false;
    l.unlock();
    pp.picture = pp.result.get();
    pp.decoded = true;
    // Not decoded in bands after all: the texture so far goes.
    if (pp.texture && (pp.picture.surface || !pp.picture.problem.empty() || q.cancelled)) {
        destroyTextures(pp.texture, pp.strips);
        pp.texture = nullptr;
        pp.strips.clear();
    }
    return true;
}

void SdlRenderer::dropPending(std::map<std::string, PendingPicture>::iterator it) {
    if (it->second.bands) it->second.bands->cancel();
    destroyTextures(it->second.texture, it->second.strips);
    pendingPictures_.erase(it);
}

void SdlRenderer::want(const std::string& file, float outWidth) {
    const std::string path = assets_ + "/" + file;
    const float scale = pixelScale_;
    const size_t bytes = textureBytesOf(path, outWidth, scale, yuv_);
    makeRoomForDrawn(bytes);
    PendingPicture& pp = pendingPictures_[file];
    pp.bytes = bytes;
    pp.wanted = true;
    pp.epoch = epoch_;
    pp.bands = std::make_shared<BandQueue>();
    pp.result = worker_->submit<DecodedPicture>([path, file, outWidth, scale, yuv = yuv_, q = pp.bands] {
        return decodeIntoBands(path, file, outWidth, scale, yuv, *q);
    });
}

// Walks what `view` draws as prepareObject does (the view itself as if shown): pictures kept
// are ready, missing ones start decoding, and those on their way get slices until `until`.
bool SdlRenderer::wantPictures(Object* o, const Affine& parentT, float parentAlpha, bool top, Uint64 until) {
    if (!top && !o->isVisible) return true;
    const float a = top ? parentAlpha : parentAlpha * o->alpha;
    if (a <= 0.001f) return true;
    const Affine T = parentT * o->localTransform();
    if (o->kind == Kind::Group) {
        bool all = true;
        for (auto& c : static_cast<Group*>(o)->children) all = wantPictures(c.get(), T, a, false, until) && all;
        return all;
    }
    if (o->kind != Kind::Image || offscreen(o->width, o->height, T)) return true;
    if (images_.count(o->file)) {
        image(o->file, 0, true);  // kept for this screen
        return true;
    }
    auto it = pendingPictures_.find(o->file);
    if (it == pendingPictures_.end()) {
        want(o->file, o->width * pixelScale_);
        return false;
    }
    PendingPicture& pp = it->second;
    pp.wanted = true;
    if (!pp.bands && !pp.decoded && !isReady(pp.result)) return false;
    // A few slices while the call's time lasts: a screen of many small pictures is not made to
    // wait a frame for each; a large one takes a frame or more for each of its slices.
    bool whole = false;
    for (int k = 0; k < 4 && !whole && SDL_GetPerformanceCounter() < until; ++k) whole = stepPending(pp, false);
    if (!whole) return false;
    adopt(it->first, std::move(pp.picture), false, epoch_, pp.texture, std::move(pp.strips));
    pendingPictures_.erase(it);
    return true;
}

bool SdlRenderer::picturesReady(Group& view) {
#ifdef ROVNODUKH_NO_THREADS
    (void)view;
    return true;
#else
    // Where the view lies on the stage.
    Affine T;
    for (Group* p = view.parent; p; p = p->parent) T = p->localTransform() * T;
    SDL_RenderSetClipRect(r_, nullptr);
    const Uint64 until = SDL_GetPerformanceCounter() + SDL_GetPerformanceFrequency() * 2 / 1000;  // 2 ms
    return wantPictures(&view, T, 1.0f, true, until);
#endif
}

// The texture of a decoded picture (on the main thread: the renderer is not shared), kept
// within the budget; `epoch` is the screen it was asked for. `t`: its texture, if made already.
SDL_Texture* SdlRenderer::adopt(const std::string& file, DecodedPicture d, bool prepared, uint64_t epoch,
                                SDL_Texture* t, Strips strips) {
    Picture p;
    p.epoch = epoch;
    p.frame = prepared ? 0 : frame_;
    p.drawn = prepared ? 0 : epoch;
    p.use = ++uses_;
    const int readW = d.colours.w, readH = d.colours.h;
    const SDL_Rect painted = d.colours.painted;
    if (!d.colours.light.empty()) colours_[file] = std::move(d.colours);
    if (d.surface && !t) t = SDL_CreateTextureFromSurface(r_, d.surface);
    if (t && d.opaque) opaque_.insert(file);
    if (!t) strips.clear();  // none, or (the picture not decoded in bands after all) made again
    if (strips.empty() && t) strips.push_back({t, 0, 0, 0, 0});
    for (const Strip& s : strips) {
        SDL_SetTextureBlendMode(s.t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(s.t, SDL_ScaleModeLinear);
        int w = 0, h = 0;
        Uint32 format = 0;
        SDL_QueryTexture(s.t, &format, nullptr, &w, &h);
        p.bytes += format == SDL_PIXELFORMAT_IYUV ? yuvBytes(w, h) : size_t(w) * size_t(h) * 4;
        // The whole picture's size: strips stand one below the other.
        p.w = w;
        p.h = strips.size() == 1 ? h : strips.back().own1;
    }
    if (!d.opaque && readW == p.w && readH == p.h && p.w > 0) p.painted = painted;
    if (strips.size() == 1) strips.clear();
    if (!t && problems_) {
        problems_->logAssetProblem(
            file, d.problem.empty() ? "image unreadable: " + file + " (" + SDL_GetError() + ")" : d.problem);
    }
    p.texture = t;
    p.strips = std::move(strips);
    const size_t bytes = p.bytes;
    images_[file] = std::move(p);
    imageBytes_ += bytes;
    if (prepared) {
        trimImages();
        // All that is kept is in use or prepared for the next screens: this one waits its turn.
        if (imageBytes_ > imageBudget_ && bytes > 0) {
            destroyTextures(t, images_[file].strips);
            imageBytes_ -= bytes;
            images_.erase(file);
            opaque_.erase(file);
            return nullptr;
        }
    }
    return t;
}

void SdlRenderer::trimImages(size_t extra) {
    while (imageBytes_ + extra > imageBudget_) {
        auto victim = images_.end();
        for (auto it = images_.begin(); it != images_.end(); ++it) {
            const Picture& p = it->second;
            if (p.bytes == 0 || isProtected(p)) continue;
            if (victim == images_.end() || p.use < victim->second.use) victim = it;
        }
        if (victim == images_.end()) return;
        dropPicture(victim);
    }
}

void SdlRenderer::releasePicture(const std::string& file) {
    auto pending = pendingPictures_.find(file);
    // One still decoding is left to finish (its job holds the future's other end); one decoded
    // and on its way to its texture goes.
    if (pending != pendingPictures_.end() && (pending->second.decoded || isReady(pending->second.result)))
        dropPending(pending);
    auto it = images_.find(file);
    if (it == images_.end() || !it->second.texture || it->second.frame == frame_) return;
    destroyTextures(it->second.texture, it->second.strips);
    imageBytes_ -= it->second.bytes;
    opaque_.erase(file);
    images_.erase(it);
}

void SdlRenderer::retryImage(const std::string& file) {
    auto it = images_.find(file);
    if (it != images_.end() && !it->second.texture) images_.erase(it);
}

// True when the box (0,0)-(w,h) under T lies wholly outside what can be seen: such objects
// (the far end of a long list, say) cost nothing to skip.

bool decodeImage(const std::string& path, int* w, int* h) {
    std::string why;
    bool opaque = false;
    SDL_Surface* s = loadPicture(path, &why, &opaque);
    if (!s) return false;
    if (w) *w = s->w;
    if (h) *h = s->h;
    SDL_FreeSurface(s);
    return true;
}

}  // namespace plat
