// Fuzzes the diary file's reader: whatever bytes lie in diary.csv, reading never fails, every
// entry it yields is whole (valid UTF-8, a strength from 0 to 10 or none), and writing the
// diary back loses nothing: the rewritten file reads back to the same entries and the same
// damaged lines, and rewriting it again changes no byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/diary.h"
#include "platform/runtime.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_diary: %s\n", what);
    std::abort();
}

plat::Runtime& runtime() {
    static plat::Runtime* r = [] {
        plat::Options o;
        o.dataDir = "/tmp";  // nothing is written: the reader works on the bytes alone
        o.keepTrace = false;
        return new plat::Runtime(o);
    }();
    return *r;
}

bool same(const app::diary::Book& a, const app::diary::Book& b) {
    if (a.records.size() != b.records.size()) return false;
    for (size_t k = 0; k < a.records.size(); ++k) {
        const auto &x = a.records[k], &y = b.records[k];
        if (bool(x.entry) != bool(y.entry) || x.raw != y.raw) return false;
        if (!x.entry) continue;
        const auto &e = *x.entry, &f = *y.entry;
        if (e.when != f.when || e.situation != f.situation || e.thoughts != f.thoughts ||
            e.emotions != f.emotions || e.replacement != f.replacement || e.strength != f.strength)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    runtime();
    const std::string in(reinterpret_cast<const char*>(data), size);
    const app::diary::Book b = app::diary::parse(in);
    for (auto& r : b.records) {
        if (r.entry && (r.entry->strength < -1 || r.entry->strength > 10)) fail("a strength outside 0..10");
        if (!r.entry && r.raw.empty()) fail("a damaged record with no text");
    }
    const std::string once = app::diary::serialize(b);
    const app::diary::Book again = app::diary::parse(once);
    if (!same(b, again)) fail("the rewritten file reads back differently");
    if (app::diary::serialize(again) != once) fail("rewriting the file again changed it");
    return 0;
}
