// The app's clock: milliseconds since start. It is virtual, moved only by its owner: tests and
// scripts move it in frame steps, the window feeds it the real time before each frame. Moving
// it runs everything that falls due on the way, each at its own exact time.
#pragma once

namespace plat {

class Clock {
public:
    // What moves with time, as the clock's owner wires it.
    struct Steps {
        virtual ~Steps() = default;
        virtual double nextDue() const = 0;  // next timer or animation boundary, or +inf
        virtual void runDue(double t) = 0;   // the clock stands at a due moment t
        virtual void settle(double t) = 0;   // the clock has reached the end of a move
    };
    static constexpr double kFrameMs = 1000.0 / 60;

    double now() const { return now_; }
    // Runs every due moment up to `t` in order, then leaves the clock at t (never backwards).
    void advanceTo(double t, Steps& s);
    // The same, in frame steps of kFrameMs, as a running window would move it.
    void advanceInFrames(double ms, Steps& s);

private:
    double now_ = 0;
};

}  // namespace plat
