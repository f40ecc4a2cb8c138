/*
 * Keeps pending callbacks in an unsorted vector, so setting one is a plain append and the search
 * for the earliest, by due time and then `seq`, happens when timers run.
 */
#include "timers.h"

#include <algorithm>
#include <limits>

namespace plat {

int Timers::performWithDelay(double ms, std::function<void()> fn) {
    timers_.push_back({nextId_, clock_.now() + std::max(0.0, ms), seq_++, std::move(fn)});
    return nextId_++;
}

void Timers::cancel(int id) {
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [&](auto& t) { return t.id == id; }),
                  timers_.end());
}

double Timers::nextDue() const {
    double n = std::numeric_limits<double>::infinity();
    for (auto& t : timers_) n = std::min(n, t.due);
    return n;
}

void Timers::runDue(double now) {
    for (;;) {
        auto it = std::min_element(timers_.begin(), timers_.end(), [](auto& a, auto& b) {
            return a.due < b.due || (a.due == b.due && a.seq < b.seq);
        });
        if (it == timers_.end() || it->due > now) break;
        // The callback is moved out and its timer erased before it runs, since it may set or
        // cancel timers and so invalidate `it`.
        auto fn = std::move(it->fn);
        timers_.erase(it);
        fn();
    }
}

}  // namespace plat
