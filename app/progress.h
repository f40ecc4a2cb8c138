// What the diary shows back over the last twelve weeks: attacks per week, their average strength
// and duration, how often the user stayed rather than left, and the practice of the exposure
// exercises. Counts and averages only: never a streak or a score.
#pragma once
#include <string>
#include <vector>

#include "diary.h"

namespace app::progress {

inline constexpr int kWeeks = 12;

struct Week {
    long long start = 0;  // its Monday 00:00, in minutes (see diary::minutesOf)
    int attacks = 0;
    double strength = -1, minutes = -1;  // averages over the entries that gave them; -1: none
    int practices = 0;                   // exposure trials and steps
};

struct Summary {
    std::vector<Week> weeks;   // kWeeks of them, the oldest first, the current week last
    int attacks = 0;           // within the weeks
    int stayed = 0, left = 0;  // entries that say the user stayed, or left
    int practices = 0;
    bool anyEntries = false;  // the diary has entries at all (older ones too)
};

// `practiceTimes`: when each exercise trial or situation step was (the diary's date form).
// `now` in minutes; entries dated after it count in the current week.
Summary summarize(const diary::Book& book, const std::vector<std::string>& practiceTimes, long long now);
// "09.03": the week's Monday as a chart labels it.
std::string weekLabel(long long start);

inline const char* const kStayed = "остался/осталась и переждал(а)";
inline const char* const kLeft = "ушёл/ушла";

}  // namespace app::progress
