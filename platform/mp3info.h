// Playing length of an MP3 file read from its frame headers, less the encoder's delay and
// padding when the file records them, so that a track loops without a gap.
#pragma once
#include <string>

namespace plat {

// Milliseconds; -1 when the file is missing or holds no MP3 frame, kNotMp3 when its frames are
// islands in other bytes (a damaged file, or something else under the name), which a decoder
// would play as noise.
inline constexpr double kNotMp3 = -2;
double mp3DurationMs(const std::string& path);
double mp3DurationMsOfBytes(const unsigned char* data, size_t size);

}  // namespace plat
