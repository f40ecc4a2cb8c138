// The user's own settings, kept from one run to the next.
#include "app.h"

namespace app {
namespace {

// The stored object, or an empty one when the file is missing, unreadable or not JSON.
plat::json readSettings() {
    std::string err;
    auto data = plat::rt().readFile(kSettingsFile, &err);
    if (!data) {
        // No file yet is the ordinary first run; only one that is there and unreadable is news.
        if (plat::rt().fileExists(kSettingsFile)) plat::rt().log("File error: " + err);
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
    plat::json j = readSettings();
    j["vibration"] = on;
    std::string err;
    if (!plat::rt().replaceFile(kSettingsFile, j.dump(2) + "\n", &err)) {
        plat::rt().log("File error: " + err);
        return false;
    }
    return true;
}

}  // namespace app
