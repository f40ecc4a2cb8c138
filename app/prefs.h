// The user's settings file, kept from one run to the next.
#pragma once
#include <string>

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

}  // namespace app
