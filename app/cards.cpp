// The saved-card file: exactly 29 ASCII digits, no line end; digit k is card k's flag.
#include <cerrno>
#include <cstring>

#include "app.h"

namespace app {

namespace {

// Only the first 29 characters count; a missing or non-digit character gives 0, the
// start-up value, so that card counts as not saved and is written back as "0".
template <class Flags>
void parseInto(const std::string& data, Flags& flags) {
    for (int k = 1; k <= 29; ++k) {
        size_t i = size_t(k - 1);
        char c = i < data.size() ? data[i] : '\0';
        flags[size_t(k)] = (c >= '0' && c <= '9') ? c - '0' : 0;
    }
}

bool readInto(const std::function<void(const std::string&)>& apply) {
    std::string err;
    auto data = plat::rt().readFile(kCardFile, &err);
    if (!data) {
        // No file yet is every new user's state: the line goes to the trace, not the terminal.
        const bool none = err.ends_with(std::strerror(ENOENT));
        plat::rt().log("File error: " + err, !none);
        enterTextText01 = kNoCardsNotice;
        return false;
    }
    apply(*data);
    return true;
}

bool writeText(const std::string& text) {
    std::string err;
    if (!plat::rt().replaceFile(kCardFile, text, &err)) {
        plat::rt().log("File error: " + err);
        return false;
    }
    return true;
}

}  // namespace

std::string cardFlagsText(const std::vector<int>& flags) {
    std::string s;
    for (int k = 1; k <= 29; ++k) {
        int v = size_t(k) < flags.size() ? flags[size_t(k)] : 0;
        s += char('0' + ((v >= 0 && v <= 9) ? v : 0));
    }
    return s;
}

bool readCardFlags(std::array<int, 30>& flags) {
    return readInto([&](const std::string& d) { parseInto(d, flags); });
}

bool readCardFlags(std::vector<int>& flags) {
    return readInto([&](const std::string& d) {
        flags.assign(30, 0);
        parseInto(d, flags);
    });
}

bool writeCardFlags(const std::array<int, 30>& flags) {
    return writeText(cardFlagsText(std::vector<int>(flags.begin(), flags.end())));
}

bool writeCardFlags(const std::vector<int>& flags) { return writeText(cardFlagsText(flags)); }

}  // namespace app
