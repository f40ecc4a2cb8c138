// The user's settings file, kept from one run to the next, and the settings screen's rows.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "../platform/trace.h"

namespace app {

// ---- the user's settings file -----------------------------------------------------------------
// settings.json in the documents directory, replaced atomically like the card file. A file that
// is missing gives the defaults; one that is unreadable too, with a "File error: " log line, and
// it is not written over. Keys this version does not know are kept when it is rewritten, and so
// are the keys of a damaged file that can still be read (its text is kept as
// settings.json.damaged). Every change re-reads the file under its lock.
inline const char* const kSettingsFile = "settings.json";
// The stored value of `key`, or null when it is not there.
plat::json setting(const std::string& key);
// Stores one key, keeping every other; false (and a log line) when it could not be written.
bool storeSetting(const std::string& key, const plat::json& value);
// Breathing pulses on a device that can vibrate; on unless the user switched them off.
bool vibrationOn();
// Stores the choice; false (and a log line) when the file could not be written.
bool setVibrationOn(bool on);
// «Размер текста»: the texts at their usual size (1), large (1.25) or very large (1.5).
inline constexpr float kTextSizes[] = {1.0f, 1.25f, 1.5f};
// The stored step (1 when none is stored, or the stored value is not one of the steps).
float textSizeSetting();
// The step a system's text-size factor reaches (1.3 reaches 1.25).
float textSizeStep(float factor);
// The step this run starts with: the command line's size, else the user's stored step, else
// the one the system asks for.
float startingTextSize();
// Applies a step at once (the screen on show is built again at it) and stores it; false (and a
// log line) when the file could not be written: the size holds for this run all the same.
bool setTextSize(float scale);

// ---- the settings screen's rows ---------------------------------------------------------------
// Every choice on «Настройки» (page5-2) is one SettingRow, registered from a static initialiser
// beside the code it changes. The screen lists the rows; the choice is kept in settings.json
// under the row's key and applied when the app starts and at every change.

struct SettingChoice {
    std::string label;  // said after the row's name: «Меньше движения: вкл.»
    plat::json value;   // as stored in settings.json
};

struct SettingRow {
    std::string key;                     // its settings.json key
    std::string name;                    // «Меньше движения»
    std::string about;                   // what it does, in the app's voice, shown above its button
    std::vector<SettingChoice> choices;  // a tap moves to the next (round); the first is the default
    // Makes a choice take effect (at the start of a run and at every change). Screens built
    // after it read what it set; the settings screen itself is laid out again when `relayout`.
    std::function<void(const plat::json& value)> apply;
    bool relayout = false;
    // A line under `about` when there is more to say now (the system already asks for it), or "".
    std::function<std::string()> note;
    int order = 100;  // place on the screen, smallest first (then by key)
    // The choice while none is stored, when it is not the first (the system's wish); null: the first.
    std::function<plat::json()> fallback;
};

// Off and on, for a row that is a switch.
std::vector<SettingChoice> offOn();

struct SettingRegistrar {
    explicit SettingRegistrar(SettingRow row);
    ~SettingRegistrar();  // the row goes with it (a test's own row)
    SettingRegistrar(const SettingRegistrar&) = delete;
    SettingRegistrar& operator=(const SettingRegistrar&) = delete;

private:
    const SettingRow* row_;
};

// Every row, in screen order.
std::vector<const SettingRow*> settingRows();
// The row's choice now: the one made in this run, else the stored one when it is one of its
// choices, else its first.
plat::json settingChoice(const SettingRow& row);
// Applies the choice and stores it. The choice holds for the run even when it could not be
// written; then false (the screen tells the user).
bool chooseSetting(const SettingRow& row, const plat::json& value);
// Applies every row's choice, once a run (when the first screen opens: by then the stored
// documents are at hand, in the browser too).
void applySettings();
// A fresh launch (tests): forgets the choices of this run and applies them again.
void forgetSettings();
// True when a settings file is there that could not be read (its choices are at their defaults).
bool settingsUnreadable();

}  // namespace app
