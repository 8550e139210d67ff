/*
 * Steps layer animations and frame animations from one repeating timer. Starting either kind makes
 * sure the timer runs; each tick works out the new state, keeps whatever is still unfinished,
 * drops the timer if nothing is left and then reports the endings. Callbacks may start new
 * animations, so the lists are settled before stop notices and completions run.
 */
#include "platform/layer/AnimationDriver.h"

#include <algorithm>

#include "platform/RunLoop.h"
#include "platform/layer/Animation.h"
#include "platform/layer/Layer.h"

namespace platform {

namespace {
constexpr int64_t kFrameMs = 16;
}

AnimationDriver& AnimationDriver::shared() {
    // Never destroyed: its timer may still fire while other statics are taken down at exit (a start-up
    // held by a static runs the loop from its destructor), and must not find the driver gone.
    static AnimationDriver* driver = new AnimationDriver;
    return *driver;
}

void AnimationDriver::ensureTimer() {
    if (timer_ && timer_->isValid()) return;
    timer_ = RunLoop::main().addTimer(kFrameMs, true, [this](Timer&) { tick(); }, kCommonRunLoopModes);
}

void AnimationDriver::layerHasAnimations(const std::shared_ptr<Layer>& layer) {
    for (auto& w : layers_)
        if (w.lock() == layer) return;
    layers_.push_back(layer);
    ensureTimer();
}

void AnimationDriver::animateFrame(FrameAnimation animation) {
    // The old completion runs last, when the new animation is already listed, so it may call back
    // into the driver.
    std::function<void()> replaced;
    for (auto it = frames_.begin(); it != frames_.end(); ++it) {
        if (it->target == animation.target) {
            replaced = std::move(it->completion);
            frames_.erase(it);
            break;
        }
    }
    frames_.push_back(std::move(animation));
    ensureTimer();
    if (replaced) replaced();
}

bool AnimationDriver::isAnimatingFrame(const void* target) const {
    return std::any_of(frames_.begin(), frames_.end(), [&](auto& f) { return f.target == target; });
}

void AnimationDriver::tick() {
    int64_t now = RunLoop::main().nowMs();
    std::vector<std::shared_ptr<Animation>> stopped;
    // Steps a copy and relists just the layers still running; expired ones fall out here.
    auto layers = layers_;
    layers_.clear();
    for (auto& weak : layers) {
        auto layer = weak.lock();
        if (layer && layer->stepAnimations(now, stopped)) layers_.push_back(weak);
    }
    std::vector<std::function<void()>> done;
    // Moved out so that a setter calling animateFrame cannot disturb this loop.
    auto frames = std::move(frames_);
    frames_.clear();
    for (auto& f : frames) {
        // Begun at 1000 for 250 ms, a tick at 1125 gives 0.5; a zero duration ends at once.
        double t = f.durationMs > 0 ? std::clamp(double(now - f.beginMs) / double(f.durationMs), 0.0, 1.0) : 1.0;
        double p = applyTiming(TimingFunction::kEaseInEaseOut, t);
        Rect r(f.from.x() + (f.to.x() - f.from.x()) * p, f.from.y() + (f.to.y() - f.from.y()) * p,
               f.from.width() + (f.to.width() - f.from.width()) * p,
               f.from.height() + (f.to.height() - f.from.height()) * p);
        // Lands exactly on the target, free of rounding.
        if (t >= 1) r = f.to;
        if (f.apply) f.apply(r);
        if (t >= 1) {
            if (f.completion) done.push_back(std::move(f.completion));
        } else {
            frames_.push_back(std::move(f));
        }
    }
    // Frame animations started from the setters above went into frames_ already; keep both.
    if (idle() && timer_) {
        // Stopped before the callbacks below, so an animation they start gets a fresh timer.
        timer_->invalidate();
        timer_.reset();
    }
    for (auto& a : stopped) a->notifyStop(true);
    for (auto& fn : done) fn();
}

}  // namespace platform
