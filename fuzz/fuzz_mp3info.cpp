// Fuzzes the MP3 header reader: whatever bytes a sound file holds, reading its length stays
// inside them (the sanitizers watch) and gives a length, "no frame" or "not an MP3".
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/mp3info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A heap block of exactly the input's size, so a read one byte past it is caught.
    std::vector<unsigned char> d(data, data + size);
    d.shrink_to_fit();
    double ms = plat::mp3DurationMsOfBytes(d.empty() ? nullptr : d.data(), d.size());
    if (!(ms == -1 || ms == plat::kNotMp3 || (std::isfinite(ms) && ms >= 0))) {
        std::fprintf(stderr, "fuzz_mp3info: length %f\n", ms);
        std::abort();
    }
    return 0;
}
