/*
 * Holds tweens as raw object pointers and computes values from the time given to apply(), not from
 * the previous frame. to() queues a tween; the first apply() at or past its start records where
 * the object stands, and later calls interpolate from there until the end. nextDue() gives the
 * next moment at which apply() has a start or an end to handle.
 */
#include "transitions.h"

#include <algorithm>
#include <limits>

namespace plat {

float ease(Easing e, float t) {
    const float s = 1.70158f;
    switch (e) {
        case Easing::Linear: return t;
        case Easing::OutBack: {
            float u = t - 1;
            // Passes the target and comes back: t = 0.5 gives u = -0.5 and about 1.088. InBack
            // mirrors it, giving about -0.088 there.
            return u * u * ((s + 1) * u + s) + 1;
        }
        case Easing::InBack: return t * t * ((s + 1) * t - s);
    }
    return t;
}

int Transitions::to(Object* o, const TweenProps& p, TweenOptions opt) {
    // 0 is never a real id, as `nextId_` starts at 1.
    if (!o || o->removed()) return 0;
    Tween tw{nextId_++, o, p, {}, std::move(opt), 0};
    tw.start = clock_.now() + std::max(0.0, tw.opt.delay);
    tw.opt.time = std::max(0.0, tw.opt.time);
    tweens_.push_back(std::move(tw));
    return tweens_.back().id;
}

void Transitions::cancel(Object* o) {
    tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [&](auto& t) { return t.obj == o; }),
                  tweens_.end());
}

void Transitions::cancel(int id) {
    tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [&](auto& t) { return t.id == id; }),
                  tweens_.end());
}

double Transitions::nextDue() const {
    double n = std::numeric_limits<double>::infinity();
    for (auto& tw : tweens_) n = std::min(n, tw.started ? tw.start + tw.opt.time : tw.start);
    return n;
}

void Transitions::apply(double t, bool fireCompletions) {
    std::vector<Tween> done;
    for (size_t k = 0; k < tweens_.size();) {
        Tween& tw = tweens_[k];
        if (!tw.started && t >= tw.start) {
            tw.started = true;
            Object* o = tw.obj;
            // Read at the start, not in to(), so a delayed tween sets out from wherever others
            // have left the object by then.
            tw.from.x = o->x;
            tw.from.y = o->y;
            tw.from.xScale = o->xScale;
            tw.from.yScale = o->yScale;
            tw.from.alpha = o->alpha;
        }
        if (!tw.started) {
            ++k;
            continue;
        }
        // Done by the same sum that nextDue() reports: (start + time - start) / time can round
        // to just under 1, which would leave the completion to the end of the frame.
        double p = t >= tw.start + tw.opt.time ? 1.0
                   : tw.opt.time > 0           ? std::clamp((t - tw.start) / tw.opt.time, 0.0, 1.0)
                                               : 1.0;
        float e = p >= 1.0 ? 1.0f : ease(tw.opt.easing, float(p));
        Object* o = tw.obj;
        auto lerp = [&](const std::optional<float>& to, const std::optional<float>& from, float& v) {
            if (to) v = *from + (*to - *from) * e;
        };
        lerp(tw.to.x, tw.from.x, o->x);
        lerp(tw.to.y, tw.from.y, o->y);
        lerp(tw.to.xScale, tw.from.xScale, o->xScale);
        lerp(tw.to.yScale, tw.from.yScale, o->yScale);
        lerp(tw.to.alpha, tw.from.alpha, o->alpha);
        if (p >= 1.0) {
            done.push_back(std::move(tw));
            // `k` stays put: the next tween has moved into this place, and `tw` no longer names
            // the finished one.
            tweens_.erase(tweens_.begin() + long(k));
        } else {
            ++k;
        }
    }
    // Completions of the tweens dropped above are lost here, not kept for a later call.
    if (!fireCompletions) return;
    // Completions run only after the loop because they may start or cancel tweens, which changes
    // `tweens_`. Equal end times keep the order in which the tweens were added.
    std::stable_sort(done.begin(), done.end(),
                     [](auto& a, auto& b) { return a.start + a.opt.time < b.start + b.opt.time; });
    for (auto& tw : done)
        if (tw.opt.onComplete && !tw.obj->removed()) tw.opt.onComplete();
}

}  // namespace plat
