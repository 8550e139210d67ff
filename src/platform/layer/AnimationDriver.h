#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace platform {

class Layer;
class Timer;

// A rect that moves from one value to another over time through a setter (view and window frames).
struct FrameAnimation {
    Rect from, to;
    int64_t beginMs = 0;
    int64_t durationMs = 250;
    std::function<void(const Rect&)> apply;
    std::function<void()> completion;  // also run when a newer animation of the same target replaces it
    const void* target = nullptr;
};

// Steps every running animation about 60 times a second on the main run loop (in all modes, so menus
// and modal loops do not freeze them), redraws the views that show them and ends them on time.
class AnimationDriver {
public:
    static AnimationDriver& shared();

    void layerHasAnimations(const std::shared_ptr<Layer>& layer);
    // Starts a frame animation; one already running for the same target stops where it is.
    void animateFrame(FrameAnimation animation);
    bool isAnimatingFrame(const void* target) const;
    bool idle() const { return layers_.empty() && frames_.empty(); }

    // One step at the clock's current time (the timer calls it; tests may too).
    void tick();

private:
    AnimationDriver() = default;
    void ensureTimer();

    std::vector<std::weak_ptr<Layer>> layers_;
    std::vector<FrameAnimation> frames_;
    std::shared_ptr<Timer> timer_;
};

}  // namespace platform
