// The user's own settings, kept from one run to the next.
#include <algorithm>
#include <cmath>
#include <list>

#include "../platform/files.h"
#include "../platform/text_layout.h"
#include "app.h"

namespace app {
namespace {

// Where the JSON value starting at `i` ends: at the first ',' or '}' outside strings and
// brackets, or at the text's end.
size_t valueEnd(const std::string& s, size_t i) {
    int depth = 0;
    bool inString = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == ']' || (c == '}' && depth > 0)) {
            --depth;
        } else if ((c == ',' || c == '}') && depth == 0) {
            return i;
        }
    }
    return s.size();
}

// The members of a damaged settings object that can still be read, in order: a file cut short
// or spoiled in one value keeps every other key. Nothing when it does not begin as an object.
plat::json salvage(const std::string& s) {
    plat::json out = plat::json::object();
    size_t i = s.find_first_not_of(" \t\r\n");
    if (i == std::string::npos || s[i] != '{') return out;
    ++i;
    while (i < s.size()) {
        i = s.find_first_not_of(" \t\r\n,", i);
        if (i == std::string::npos || s[i] != '"') break;
        const size_t keyEnd = valueEnd(s, i);
        const size_t colon = s.find(':', i);
        if (colon == std::string::npos || colon > keyEnd) break;
        plat::json key = plat::json::parse(s.substr(i, colon - i), nullptr, false);
        if (key.is_discarded() || !key.is_string()) break;
        const size_t end = valueEnd(s, colon + 1);
        plat::json value = plat::json::parse(s.substr(colon + 1, end - colon - 1), nullptr, false);
        if (!value.is_discarded()) out[key.get<std::string>()] = std::move(value);
        if (end >= s.size() || s[end] == '}') break;
        i = end + 1;
    }
    return out;
}

// The stored object, or an empty one when the file is missing or unreadable; a damaged file
// gives the keys that can still be read. *ok false when a file is there that could not be read
// (it must not be written over); *damaged true when its text was not a whole settings object.
plat::json readSettings(bool* ok = nullptr, bool* damaged = nullptr, std::string* text = nullptr) {
    plat::FileError err;
    auto data = plat::rt().files().readFile(kSettingsFile, &err, 64 * 1024);
    if (ok) *ok = !err.failed();
    if (damaged) *damaged = false;
    if (!data) {
        // No file yet is the ordinary first run; only one that is there and unreadable is news.
        if (err.failed()) plat::rt().trace().log("File error: " + err.message);
        return plat::json::object();
    }
    if (text) *text = *data;
    plat::json j = plat::json::parse(*data, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        if (damaged) *damaged = true;
        j = salvage(*data);
        plat::rt().trace().log(std::string(kSettingsFile) + ": damaged; " + std::to_string(j.size()) +
                               " settings could still be read, the others are at their defaults");
    }
    return j;
}

}  // namespace

plat::json setting(const std::string& key) {
    plat::json j = readSettings();
    auto it = j.find(key);
    return it == j.end() ? plat::json() : *it;
}

bool storeSetting(const std::string& key, const plat::json& value) {
    auto& r = plat::rt();
    plat::FileError err;
    plat::FileLock lock = r.files().lock(kSettingsFile, &err);
    if (!lock.ok()) {
        r.trace().log("File error: " + err.message);
        return false;
    }
    bool readable = true, damaged = false;
    std::string before;
    plat::json j = readSettings(&readable, &damaged, &before);
    if (!readable) return false;  // logged; the choice holds for this visit only
    // The damaged text is kept beside the new file, so what could not be read is not lost.
    if (damaged && !r.files().replaceFile(std::string(kSettingsFile) + ".damaged", before, &err)) {
        r.trace().log("File error: " + err.message);
        return false;
    }
    j[key] = value;
    if (!r.files().replaceFile(kSettingsFile, j.dump(2) + "\n", &err)) {
        r.trace().log("File error: " + err.message);
        return false;
    }
    return true;
}

bool vibrationOn() {
    plat::json v = setting("vibration");
    return !v.is_boolean() || v.get<bool>();
}

bool setVibrationOn(bool on) { return storeSetting("vibration", on); }

float textSizeSetting() {
    plat::json v = setting("textSize");
    if (!v.is_number()) return 1;
    const float f = v.get<float>();
    for (float step : kTextSizes)
        if (std::fabs(f - step) < 0.01f) return step;
    return 1;
}

float textSizeStep(float factor) {
    float step = kTextSizes[0];
    for (float s : kTextSizes)
        if (factor >= s - 0.01f) step = s;
    return step;
}

float startingTextSize() {
    const plat::Options& o = plat::rt().options();
    if (o.textScale) return *o.textScale;
    if (!setting("textSize").is_null()) return textSizeSetting();
    return textSizeStep(o.systemTextScale.value_or(1));
}

bool setTextSize(float scale) {
    plat::setTextScale(scale);
    layoutAgain();  // the screen on show at the new size, keeping what the user has on it
    return storeSetting("textSize", scale);
}

// ---- the settings screen's rows ----------------------------------------------------------------
namespace {
std::list<SettingRow>& rows() {  // a list: the screen keeps pointers to its rows
    static std::list<SettingRow> v;
    return v;
}
plat::json& chosen() {  // the choices made in this run, by key
    static plat::json j = plat::json::object();
    return j;
}
bool g_applied = false;
}  // namespace

std::vector<SettingChoice> offOn() { return {{"выкл.", false}, {"вкл.", true}}; }

SettingRegistrar::SettingRegistrar(SettingRow row) {
    rows().push_back(std::move(row));
    row_ = &rows().back();
}

SettingRegistrar::~SettingRegistrar() {
    rows().remove_if([this](const SettingRow& r) { return &r == row_; });
}

std::vector<const SettingRow*> settingRows() {
    std::vector<const SettingRow*> out;
    for (auto& r : rows()) out.push_back(&r);
    std::stable_sort(out.begin(), out.end(), [](const SettingRow* a, const SettingRow* b) {
        return a->order != b->order ? a->order < b->order : a->key < b->key;
    });
    return out;
}

plat::json settingChoice(const SettingRow& row) {
    if (row.choices.empty()) return nullptr;
    auto it = chosen().find(row.key);
    plat::json v = it != chosen().end() ? *it : setting(row.key);
    for (auto& c : row.choices)
        if (c.value == v) return v;
    return row.fallback ? row.fallback() : row.choices.front().value;
}

bool chooseSetting(const SettingRow& row, const plat::json& value) {
    chosen()[row.key] = value;  // for this run, even if it cannot be kept
    if (row.apply) row.apply(value);
    return storeSetting(row.key, value);
}

void applySettings() {
    if (g_applied) return;
    g_applied = true;
    for (const SettingRow* row : settingRows())
        if (row->apply) row->apply(settingChoice(*row));
}

void forgetSettings() {
    g_applied = false;
    chosen() = plat::json::object();
}

bool settingsUnreadable() {
    bool ok = true;
    readSettings(&ok);
    return !ok;
}

}  // namespace app
