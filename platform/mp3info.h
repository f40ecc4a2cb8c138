// Playing length of an MP3 file read from its frame headers, less the encoder's delay and
// padding when the file records them, so that a track loops without a gap.
#pragma once
#include <optional>
#include <string>

namespace plat {

// Milliseconds; -1 when the file is missing or holds no MP3 frame, kNotMp3 when its frames are
// islands in other bytes (a damaged file, or something else under the name), which a decoder
// would play as noise.
inline constexpr double kNotMp3 = -2;
double mp3DurationMs(const std::string& path);
double mp3DurationMsOfBytes(const unsigned char* data, size_t size);

// How the file is laid out: its audio frames' samples (the Xing/Info frame not counted), the
// rate, the samples per frame, the encoder's delay and padding (0 when not recorded), whether
// an Info frame leads, and whether the frames are islands in other bytes.
struct Mp3Layout {
    long long samples = 0;
    int rate = 0, perFrame = 0;
    long long delay = 0, padding = 0;
    bool infoFrame = false, islands = false;
};
std::optional<Mp3Layout> mp3Layout(const std::string& path);
std::optional<Mp3Layout> mp3LayoutOfBytes(const unsigned char* data, size_t size);

}  // namespace plat
