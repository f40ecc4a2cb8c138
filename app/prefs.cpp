// The user's own settings, kept from one run to the next.
#include "app.h"

namespace app {
namespace {

// The stored object, or an empty one when the file is missing, unreadable or not JSON; *ok
// false when a file is there that could not be read (it must not be written over).
plat::json readSettings(bool* ok = nullptr) {
    plat::FileError err;
    auto data = plat::rt().readFile(kSettingsFile, &err, 64 * 1024);
    if (ok) *ok = !err.failed();
    if (!data) {
        // No file yet is the ordinary first run; only one that is there and unreadable is news.
        if (err.failed()) plat::rt().log("File error: " + err.message);
        return plat::json::object();
    }
    plat::json j = plat::json::parse(*data, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        plat::rt().log(std::string(kSettingsFile) + ": not a settings object; the defaults hold");
        return plat::json::object();
    }
    return j;
}

}  // namespace

bool vibrationOn() {
    plat::json j = readSettings();
    auto it = j.find("vibration");
    return it == j.end() || !it->is_boolean() || it->get<bool>();
}

bool setVibrationOn(bool on) {
    bool readable = true;
    plat::json j = readSettings(&readable);
    if (!readable) return false;  // logged; the choice holds for this visit only
    j["vibration"] = on;
    plat::FileError err;
    if (!plat::rt().replaceFile(kSettingsFile, j.dump(2) + "\n", &err)) {
        plat::rt().log("File error: " + err.message);
        return false;
    }
    return true;
}

}  // namespace app
