#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class Layer;

// Pacing of an animation: maps elapsed time (0..1) to progress (0..1).
enum class TimingFunction { kLinear, kEaseIn, kEaseOut, kEaseInEaseOut, kDefault };
double applyTiming(TimingFunction f, double t);

// Something that changes a layer's presentation over time. Times come from the main run loop's clock,
// so tests that drive a manual clock see every frame deterministically.
class Animation {
public:
    virtual ~Animation() = default;
    // A fresh copy that has not started (actions are templates copied for each change).
    virtual std::shared_ptr<Animation> clone() const = 0;

    double duration() const { return duration_; }  // seconds; 0 takes the transaction's duration
    void setDuration(double seconds) { duration_ = seconds; }
    TimingFunction timingFunction() const { return timing_; }
    void setTimingFunction(TimingFunction f) { timing_ = f; }
    bool isRemovedOnCompletion() const { return removedOnCompletion_; }
    void setRemovedOnCompletion(bool on) { removedOnCompletion_ = on; }
    // The delegate's animationDidStop:finished: (finished is false when it was removed early).
    using StopHandler = std::function<void(Animation&, bool finished)>;
    void setStopHandler(StopHandler h) { onStop_ = std::move(h); }

    // Internal, for layers and the driver.
    void start(int64_t nowMs, double defaultDuration);
    bool started() const { return beginMs_ >= 0; }
    int64_t beginMs() const { return beginMs_; }
    int64_t endMs() const;
    // Progress after timing, 0..1.
    double progress(int64_t nowMs) const;
    bool isFinished(int64_t nowMs) const { return started() && nowMs >= endMs(); }
    void notifyStop(bool finished);
    std::function<void()> completionHook;  // the transaction's group bookkeeping

protected:
    double duration_ = 0;
    TimingFunction timing_ = TimingFunction::kDefault;
    bool removedOnCompletion_ = true;
    StopHandler onStop_;
    int64_t beginMs_ = -1;
    bool stopped_ = false;
};

}  // namespace platform
