// Transitions: tweens of an object's position, scale and alpha over time, with their easing
// curves, started after an optional delay and completed in the order they end.
#pragma once
#include <functional>
#include <optional>
#include <vector>

#include "clock.h"
#include "display.h"

namespace plat {

enum class Easing { Linear, OutBack, InBack };
float ease(Easing e, float t);  // t in 0..1

struct TweenProps {
    std::optional<float> x, y, xScale, yScale, alpha;
};
struct TweenOptions {
    double time = 500;
    double delay = 0;
    Easing easing = Easing::Linear;
    std::function<void()> onComplete;
};

class Transitions {
public:
    explicit Transitions(const Clock& clock) : clock_(clock) {}
    // Starts a tween; 0 for a missing or removed object.
    int to(Object* o, const TweenProps& p, TweenOptions opt);
    void cancel(Object* o);  // every tween of the object
    void cancel(int id);
    void clear() { tweens_.clear(); }
    bool empty() const { return tweens_.empty(); }
    double nextDue() const;  // next start or end of a tween, or +inf
    // Sets every running tween's values for time t; the ones that end by t are dropped and,
    // when `fireCompletions`, their completions run, earliest end first.
    void apply(double t, bool fireCompletions);

private:
    struct Tween {
        int id;
        Object* obj;
        TweenProps to, from;
        TweenOptions opt;
        double start;
        bool started = false;
    };
    const Clock& clock_;
    std::vector<Tween> tweens_;
    int nextId_ = 1;
};

}  // namespace plat
