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

bool readInto(const std::function<void(const std::string&)>& apply, CardFileStatus* status) {
    std::string err;
    int code = 0;
    auto data = plat::rt().readFile(kCardFile, &err, &code);
    CardFileStatus st;
    if (!data) {
        // No file yet is every new user's state: the line goes to the trace, not the terminal.
        // Only "no such file" means nothing is saved; a file that is there but cannot be read
        // holds cards all the same.
        st.missing = code == ENOENT;
        st.failed = !st.missing;
        st.error = code;
        plat::rt().log("File error: " + err, st.failed);
        if (st.missing) enterTextText01 = kNoCardsNotice;
    } else {
        apply(*data);
    }
    if (status) *status = st;
    return bool(data);
}

bool writeText(const std::string& text, CardFileStatus* status) {
    std::string err;
    int code = 0;
    CardFileStatus st;
    bool ok = plat::rt().replaceFile(kCardFile, text, &err, &code);
    if (!ok) {
        plat::rt().log("File error: " + err);
        st.failed = true;
        st.error = code;
    }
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

bool readCardFlags(std::array<int, 30>& flags, CardFileStatus* status) {
    return readInto([&](const std::string& d) { parseInto(d, flags); }, status);
}

bool readCardFlags(std::vector<int>& flags, CardFileStatus* status) {
    return readInto(
        [&](const std::string& d) {
            flags.assign(30, 0);
            parseInto(d, flags);
        },
        status);
}

bool writeCardFlags(const std::array<int, 30>& flags, CardFileStatus* status) {
    return writeText(cardFlagsText(std::vector<int>(flags.begin(), flags.end())), status);
}

bool writeCardFlags(const std::vector<int>& flags, CardFileStatus* status) {
    return writeText(cardFlagsText(flags), status);
}

std::function<void()> pendingCardWrite;

void tellCardFileFailure(bool reading, int error, bool& told) {
    if (told) return;
    told = true;
    std::string message;
    if (reading)
        message = error == -2 || error == ENOTDIR
                      ? "Приложению негде хранить карточки, поэтому сохранённые карточки сейчас недоступны."
                      : "Файл с сохранёнными карточками не удалось прочитать, и приложение его не изменит.";
    else if (error == ENOSPC || error == EDQUOT)
        message = "На устройстве не осталось места, поэтому последние изменения карточек не записаны.";
    else if (error == EROFS || error == EACCES || error == EPERM)
        message = "Запись в папку приложения запрещена, поэтому последние изменения карточек не записаны.";
    else
        message = "Файл с карточками не удалось записать, поэтому последние изменения карточек не сохранены.";
    plat::rt().alert(reading ? kCardsNotReadTitle : kCardsNotWrittenTitle, message, {"Понятно"}, nullptr);
}

}  // namespace app
