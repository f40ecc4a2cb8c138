// Timers: callbacks run once after a delay on the app's clock, in the order they fall due
// (ties in the order they were set).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "clock.h"

namespace plat {

class Timers {
public:
    explicit Timers(const Clock& clock) : clock_(clock) {}
    int performWithDelay(double ms, std::function<void()> fn);  // ms < 0 counts as 0
    void cancel(int id);
    void cancelAll() { timers_.clear(); }
    size_t pending() const { return timers_.size(); }
    double nextDue() const;  // +inf without timers
    // Runs the timers due at or before `now`, earliest first; a callback may set or cancel
    // timers, and one it sets that is already due runs in the same call.
    void runDue(double now);

private:
    struct Timer {
        int id;
        double due;
        uint64_t seq;
        std::function<void()> fn;
    };
    const Clock& clock_;
    std::vector<Timer> timers_;
    int nextId_ = 1;
    uint64_t seq_ = 0;
};

}  // namespace plat
