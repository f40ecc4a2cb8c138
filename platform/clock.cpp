#include "clock.h"

#include <algorithm>

namespace plat {

void Clock::advanceTo(double t, Steps& s) {
    if (t < now_) t = now_;
    // The guard stops a timer that keeps re-arming itself at the same moment.
    for (int guard = 0; guard < 1000000; ++guard) {
        double next = s.nextDue();
        if (next > t) break;
        now_ = std::max(now_, next);
        s.runDue(now_);
    }
    now_ = t;
    s.settle(now_);
}

void Clock::advanceInFrames(double ms, Steps& s) {
    double end = now_ + ms;
    while (now_ + kFrameMs < end) advanceTo(now_ + kFrameMs, s);
    advanceTo(end, s);
}

}  // namespace plat
