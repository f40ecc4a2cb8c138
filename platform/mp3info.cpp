/*
 * Works out an MP3's length from its frame headers alone, without decoding any audio. A walk over
 * the bytes sizes each frame from its header, jumps to the next one and adds up the samples; the
 * duration is then that sum, less the recorded delay and padding, over the rate. The functions
 * taking a path read the whole file into memory and hand it to their byte counterparts.
 */
#include "mp3info.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "assets.h"
#include "files.h"

namespace plat {

namespace {

struct FrameInfo {
    int bytes = 0;
    int samples = 0;
    int rate = 0;
    int version = 0;  // 1 = MPEG-1, 2 = MPEG-2, 25 = MPEG-2.5
    int channels = 2;
};

bool parseHeader(const unsigned char* h, FrameInfo& f) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
    int ver = (h[1] >> 3) & 3;    // 0 = 2.5, 2 = 2, 3 = 1
    int layer = (h[1] >> 1) & 3;  // 1 = III
    int bri = (h[2] >> 4) & 15, sri = (h[2] >> 2) & 3, pad = (h[2] >> 1) & 1;
    // These refusals also keep the table lookups below in range: bri stays within 1..14 and sri
    // within 0..2. Bitrate index 0 names no bitrate, so no frame size could be worked out.
    if (ver == 1 || layer != 1 || bri == 0 || bri == 15 || sri == 3) return false;
    static const int br1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int br2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int sr[] = {44100, 48000, 32000};
    f.version = ver == 3 ? 1 : (ver == 2 ? 2 : 25);
    int rate = sr[sri];
    if (f.version == 2) rate /= 2;
    if (f.version == 25) rate /= 4;
    int bitrate = (f.version == 1 ? br1[bri] : br2[bri]) * 1000;
    f.rate = rate;
    f.samples = f.version == 1 ? 1152 : 576;
    // The header's 4 bytes are included. MPEG-1 at 128 kbit/s and 44100 Hz: 144 * 128000 / 44100
    // gives 417, or 418 with the padding bit set.
    f.bytes = (f.samples / 8) * bitrate / rate + pad;
    f.channels = ((h[3] >> 6) & 3) == 3 ? 1 : 2;
    return f.bytes > 4;
}

}  // namespace

std::optional<Mp3Layout> mp3LayoutOfBytes(const unsigned char* d, size_t n) {
    size_t pos = 0;
    // Skip an ID3v2 tag.
    if (n >= 10 && d[0] == 'I' && d[1] == 'D' && d[2] == '3') {
        // Seven bits count in each size byte, and the 10-byte header is not included: bytes 0, 0,
        // 2, 1 mean 257, so the search starts at 267.
        size_t sz = (size_t(d[6] & 0x7F) << 21) | (size_t(d[7] & 0x7F) << 14) | (size_t(d[8] & 0x7F) << 7) |
                    size_t(d[9] & 0x7F);
        pos = 10 + sz;
    }
    long long samples = 0;
    int rate = 0, frames = 0, perFrame = 0;
    long long delay = 0, padding = 0;
    bool first = true, info = false;
    // The tag may claim more than the file holds; the clamp keeps n - audioStart from wrapping
    // round.
    const size_t audioStart = std::min(pos, n);
    size_t skipped = 0;  // bytes that are no part of a frame
    while (pos + 4 <= n) {
        FrameInfo f;
        if (!parseHeader(d + pos, f)) {
            ++pos;
            ++skipped;
            continue;
        }
        if (first) {
            first = false;
            rate = f.rate;
            perFrame = f.samples;
            // An Xing/Info frame carries no audio; its LAME extension holds delay and padding.
            size_t side = f.version == 1 ? (f.channels == 1 ? 17 : 32) : (f.channels == 1 ? 9 : 17);
            size_t x = pos + 4 + side;
            if (x + 8 <= n && (std::equal(d + x, d + x + 4, "Xing") || std::equal(d + x, d + x + 4, "Info"))) {
                unsigned flags = (d[x + 4] << 24) | (d[x + 5] << 16) | (d[x + 6] << 8) | d[x + 7];
                size_t q = x + 8;
                // Each flag bit stands for an optional field before the LAME tag; with all four
                // set, q ends at x + 120.
                if (flags & 1) q += 4;
                if (flags & 2) q += 4;
                if (flags & 4) q += 100;
                if (flags & 8) q += 4;
                // LAME tag: 9 bytes version, then fields; delay/padding at offset 21 from it.
                if (q + 24 <= n && d[q] == 'L' && d[q + 1] == 'A' && d[q + 2] == 'M' && d[q + 3] == 'E') {
                    const unsigned char* e = d + q + 21;
                    // Two 12-bit numbers share three bytes: 0x24 0x04 0x50 gives delay 576 and
                    // padding 1104.
                    delay = (e[0] << 4) | (e[1] >> 4);
                    padding = ((e[1] & 0x0F) << 8) | e[2];
                }
                info = true;
                // Jumps past the frame uncounted, so a file with nothing else still ends with no
                // layout.
                pos += f.bytes;
                continue;
            }
        }
        samples += f.samples;
        ++frames;
        pos += f.bytes;
    }
    if (frames == 0 || rate == 0) return std::nullopt;
    // A real stream is frame after frame; tags and a little junk are allowed.
    bool islands = skipped > std::max<size_t>(4096, (n - audioStart) / 4);
    return Mp3Layout{samples, rate, perFrame, delay, padding, info, islands};
}

double mp3DurationMsOfBytes(const unsigned char* d, size_t n) {
    auto l = mp3LayoutOfBytes(d, n);
    if (!l) return -1;
    if (l->islands) return kNotMp3;
    long long playable = l->samples;
    if (l->delay || l->padding) {
        // A gapless decoder skips delay + 529 samples at the start and drops padding - 529
        // at the end: the decoder's own 529 cancel out.
        playable = l->samples - l->delay - l->padding;
        // Trims longer than the audio itself are ignored and the full count stands.
        if (playable < 0) playable = l->samples;
    }
    return 1000.0 * double(playable) / double(l->rate);
}

// The whole file, a regular one of an asset's size only.
static bool readAll(const std::string& path, std::vector<unsigned char>& buf) {
    auto data = readRegularFile(path, kMaxAssetBytes);
    if (!data) return false;
    buf.assign(data->begin(), data->end());
    return true;
}

double mp3DurationMs(const std::string& path) {
    std::vector<unsigned char> buf;
    if (!readAll(path, buf)) return -1;
    return mp3DurationMsOfBytes(buf.data(), buf.size());
}

std::optional<Mp3Layout> mp3Layout(const std::string& path) {
    std::vector<unsigned char> buf;
    if (!readAll(path, buf)) return std::nullopt;
    return mp3LayoutOfBytes(buf.data(), buf.size());
}

}  // namespace plat
