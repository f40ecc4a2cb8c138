/*
 * Sorts diary entries and practice times into kWeeks Monday-based weeks, the last being the one
 * that holds `now`, with every time in minutes. summarize fixes the window first, then gathers
 * sums and counts per week, and turns the sums into averages only once all the entries are in.
 * Times before the window are dropped, and times past its end go to the last week.
 */
#include "progress.h"

#include <algorithm>
#include <cstdio>

namespace app::progress {

namespace {

// The Monday 00:00 of the week that holds `m` (1 January 1970 was a Thursday).
long long mondayOf(long long m) {
    // Integer division truncates toward zero, so negative minutes are shifted to round down: -1
    // gives -1440 / 1440 = -1, the day before the epoch, not day 0.
    const long long day = m >= 0 ? m / 1440 : (m - 1439) / 1440;
    const long long weekday = ((day + 3) % 7 + 7) % 7;  // 0: Monday
    return (day - weekday) * 1440;
}

bool has(const std::string& items, const char* item) {
    // The added separators make only whole items match, the first and last included.
    const std::string s = ", " + items + ", ";
    return s.find(", " + std::string(item) + ", ") != std::string::npos;
}

}  // namespace

Summary summarize(const diary::Book& book, const std::vector<std::string>& practiceTimes, long long now) {
    Summary out;
    const long long last = mondayOf(now), first = last - (kWeeks - 1) * 7 * 1440;
    out.weeks.resize(kWeeks);
    for (int k = 0; k < kWeeks; ++k) out.weeks[size_t(k)].start = first + k * 7 * 1440;
    auto weekOf = [&](long long m) -> int {
        if (m < first) return -1;
        const long long k = (m - first) / (7 * 1440);
        return int(std::min<long long>(k, kWeeks - 1));  // later than now: this week
    };
    std::vector<double> strength(kWeeks, 0), minutes(kWeeks, 0);
    std::vector<int> strengths(kWeeks, 0), durations(kWeeks, 0);
    for (const auto& r : book.records) {
        if (!r.entry) continue;
        // Set before the week check, so entries older than the window count here too.
        out.anyEntries = true;
        const diary::Entry& e = *r.entry;
        const int k = weekOf(diary::minutesOf(e.began()));
        if (k < 0) continue;
        Week& w = out.weeks[size_t(k)];
        ++w.attacks;
        ++out.attacks;
        if (e.strength >= 0) strength[size_t(k)] += e.strength, ++strengths[size_t(k)];
        if (e.minutes >= 0) minutes[size_t(k)] += e.minutes, ++durations[size_t(k)];
        // Leaving after staying a while counts as leaving: the share is of attacks sat through.
        if (has(e.actions, kLeft))
            ++out.left;
        else if (has(e.actions, kStayed))
            ++out.stayed;
    }
    for (int k = 0; k < kWeeks; ++k) {
        Week& w = out.weeks[size_t(k)];
        // A week where no entry gave a strength keeps its -1, and nothing is divided by zero.
        if (strengths[size_t(k)]) w.strength = strength[size_t(k)] / strengths[size_t(k)];
        if (durations[size_t(k)]) w.minutes = minutes[size_t(k)] / durations[size_t(k)];
    }
    for (const auto& t : practiceTimes) {
        const int k = weekOf(diary::minutesOf(t));
        if (k < 0) continue;
        ++out.weeks[size_t(k)].practices;
        ++out.practices;
    }
    return out;
}

std::string weekLabel(long long start) { return diary::textOfMinutes(start).substr(0, 5); }

}  // namespace app::progress
