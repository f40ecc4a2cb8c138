// Fuzzes the saved-card parser: whatever bytes lie in myfile5.txt, both screens' arrays get 29
// flags from 0 to 9, and writing them back gives exactly 29 digits that read back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/files.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_cardflags: %s\n", what);
    std::abort();
}

// One runtime for the whole run, its documents directory in memory-backed storage when the
// machine has it: every input is written and replaced there, and fsync on a disk would make
// each execution a millisecond.
plat::Runtime& runtime() {
    static plat::Runtime* r = [] {
        const char* base = std::getenv("FUZZ_DATA_DIR");
        std::string tmpl = std::string(base ? base : (std::fopen("/dev/shm/.", "r") ? "/dev/shm" : "/tmp")) +
                           "/rovnodukh-fuzz-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) fail("no temporary directory");
        static std::string dir = buf.data();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
        plat::Options o;
        o.dataDir = buf.data();
        o.keepTrace = false;
        return new plat::Runtime(o);
    }();
    return *r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plat::Runtime& r = runtime();
    const std::string path = r.files().pathForFile(app::kCardFile);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fail("cannot write the input file");
    if (size && std::fwrite(data, 1, size, f) != size) fail("short write of the input file");
    std::fclose(f);

    std::array<int, 30> checked;
    checked.fill(-1);
    std::vector<int> parced;
    if (!app::readCardFlags(checked) || !app::readCardFlags(parced)) fail("an existing file was not read");
    if (parced.size() != 30) fail("the list copy does not hold 29 flags");
    for (int k = 1; k <= 29; ++k) {
        int v = checked[size_t(k)];
        if (v < 0 || v > 9) fail("a flag outside 0..9");
        if (parced[size_t(k)] != v) fail("the two screens read different flags");
        // A digit is taken at its value, anything else (or nothing) as not saved.
        size_t i = size_t(k - 1);
        int want = i < size && data[i] >= '0' && data[i] <= '9' ? data[i] - '0' : 0;
        if (v != want) fail("a flag differs from its character");
    }

    if (!app::writeCardFlags(checked)) fail("the write failed");
    auto back = r.files().readFile(app::kCardFile);
    if (!back || back->size() != 29) fail("the written file is not 29 bytes");
    for (char c : *back)
        if (c < '0' || c > '9') fail("the written file holds a non-digit");
    std::vector<int> again;
    if (!app::readCardFlags(again)) fail("the written file was not read");
    for (int k = 1; k <= 29; ++k)
        if (again[size_t(k)] != checked[size_t(k)]) fail("the flags did not survive a write and a read");
    return 0;
}
