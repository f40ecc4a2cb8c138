// The saved-card file: exactly 29 ASCII digits, no line end; digit k is card k's flag.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "../platform/files.h"
#include "../platform/services.h"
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

bool readInto(const std::function<void(const std::string&)>& apply, plat::FileError* status) {
    plat::FileError st;
    auto data = plat::rt().files().readFile(kCardFile, &st);
    if (!data) {
        // No file yet is every new user's state: the line goes to the trace, not the terminal.
        // Only "no such file" means nothing is saved; a file that is there but cannot be read
        // holds cards all the same.
        plat::rt().trace().log("File error: " + st.message, st.failed());
        if (st.missing()) enterTextText01 = kNoCardsNotice;
    } else {
        apply(*data);
    }
    if (status) *status = st;
    return bool(data);
}

bool writeText(const std::string& text, plat::FileError* status) {
    plat::FileError st;
    bool ok = plat::rt().files().replaceFile(kCardFile, text, &st);
    if (!ok) plat::rt().trace().log("File error: " + st.message);
    if (status) *status = st;
    return ok;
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

bool readCardFlags(std::array<int, 30>& flags, plat::FileError* status) {
    return readInto([&](const std::string& d) { parseInto(d, flags); }, status);
}

bool readCardFlags(std::vector<int>& flags, plat::FileError* status) {
    return readInto(
        [&](const std::string& d) {
            flags.assign(30, 0);
            parseInto(d, flags);
        },
        status);
}

bool writeCardFlags(const std::array<int, 30>& flags, plat::FileError* status) {
    return writeText(cardFlagsText(std::vector<int>(flags.begin(), flags.end())), status);
}

bool writeCardFlags(const std::vector<int>& flags, plat::FileError* status) {
    return writeText(cardFlagsText(flags), status);
}

bool updateCardFlags(const std::map<int, int>& changes, std::vector<int>& flags, plat::FileError* status) {
    auto& r = plat::rt();
    plat::FileError st;
    auto done = [&](bool ok) {
        if (status) *status = st;
        return ok;
    };
    plat::FileLock lock = r.files().lock(kCardFile, &st);
    if (!lock.ok()) {
        r.trace().log("File error: " + st.message);
        return done(false);
    }
    // The file as it is now: another window may have answered since this one read it.
    auto data = r.files().readFile(kCardFile, &st);
    if (st.failed()) {
        r.trace().log("File error: " + st.message);
        return done(false);
    }
    std::vector<int> now(30, 0);
    if (data) parseInto(*data, now);
    for (auto [card, flag] : changes)
        if (card >= 1 && card <= 29) now[size_t(card)] = flag;
    if (!writeText(cardFlagsText(now), &st)) return done(false);
    flags = std::move(now);
    return done(true);
}

bool updateCardFlags(const std::map<int, int>& changes, std::array<int, 30>& flags, plat::FileError* status) {
    std::vector<int> v(flags.begin(), flags.end());
    if (!updateCardFlags(changes, v, status)) return false;
    std::copy(v.begin(), v.end(), flags.begin());
    return true;
}

std::function<void()> pendingCardWrite;

void tellCardFileFailure(bool reading, const plat::FileError& error, bool& told) {
    if (told) return;
    told = true;
    std::string message;
    if (reading)
        message = error.kind == plat::FileError::Kind::NoPlace || error.code == ENOTDIR
                      ? "Приложению негде хранить карточки, поэтому сохранённые карточки сейчас недоступны."
                      : "Файл с сохранёнными карточками не удалось прочитать, и приложение его не изменит.";
    else if (error.code == ENOSPC || error.code == EDQUOT)
        message = "На устройстве не осталось места, поэтому последние изменения карточек не записаны.";
    else if (error.code == EROFS || error.code == EACCES || error.code == EPERM)
        message = "Запись в папку приложения запрещена, поэтому последние изменения карточек не записаны.";
    else
        message = "Файл с карточками не удалось записать, поэтому последние изменения карточек не сохранены.";
    plat::rt().system().alert(reading ? kCardsNotReadTitle : kCardsNotWrittenTitle, message, {"Понятно"}, nullptr);
}

}  // namespace app
