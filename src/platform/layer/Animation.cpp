/*
 * Turns clock milliseconds into eased progress and reports an animation's end. start() fixes the
 * begin time and fills in a missing duration; endMs() and progress() derive from both at each
 * call, so a later duration change moves the end.
 */
#include "platform/layer/Animation.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
// A cubic Bezier timing curve through (0,0), (x1,y1), (x2,y2), (1,1), solved for x by bisection.
double bezier(double x1, double y1, double x2, double y2, double x) {
    auto at = [](double a, double b, double t) {
        double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    double lo = 0, hi = 1, t = x;
    // Forty halvings pin t to about 1e-12; this needs x to rise with t, as it does while x1 and x2
    // stay within 0..1.
    for (int i = 0; i < 40; ++i) {
        t = (lo + hi) / 2;
        if (at(x1, x2, t) < x) lo = t;
        else hi = t;
    }
    return at(y1, y2, t);
}
}  // namespace

double applyTiming(TimingFunction f, double t) {
    // Negated so that NaN also gives 0.
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    switch (f) {
        case TimingFunction::kLinear: return t;
        case TimingFunction::kEaseIn: return bezier(0.42, 0, 1, 1, t);
        case TimingFunction::kEaseOut: return bezier(0, 0, 0.58, 1, t);
        case TimingFunction::kEaseInEaseOut: return bezier(0.42, 0, 0.58, 1, t);
        case TimingFunction::kDefault: return bezier(0.25, 0.1, 0.25, 1, t);
    }
    return t;
}

void Animation::start(int64_t nowMs, double defaultDuration) {
    beginMs_ = nowMs;
    if (duration_ <= 0) duration_ = defaultDuration;
}

int64_t Animation::endMs() const { return beginMs_ + static_cast<int64_t>(std::llround(duration_ * 1000)); }

double Animation::progress(int64_t nowMs) const {
    if (!started()) return 0;
    int64_t total = endMs() - beginMs_;
    // A duration rounding to 0 ms, such as 0.0004 s, completes at once and never reaches the
    // division.
    if (total <= 0 || nowMs >= endMs()) return 1;
    if (nowMs <= beginMs_) return applyTiming(timing_, 0);
    return applyTiming(timing_, double(nowMs - beginMs_) / double(total));
}

void Animation::notifyStop(bool finished) {
    if (stopped_) return;
    // Set before the callbacks, so a nested call returns at once.
    stopped_ = true;
    if (onStop_) onStop_(*this, finished);
    if (completionHook) {
        auto hook = std::move(completionHook);
        completionHook = nullptr;
        hook();
    }
}

}  // namespace platform
