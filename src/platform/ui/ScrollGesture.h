#pragma once

#include <functional>
#include <memory>

#include "platform/RunLoop.h"
#include "platform/ui/Event.h"

namespace platform {

// SDL reports wheel steps without gestures. A run of precise (touchpad) steps becomes one gesture:
// the first step "began", the rest "changed", and once the steps pause for quietMs an extra step
// without movement "ended". A plain wheel has no phases.
class ScrollGesture {
public:
    explicit ScrollGesture(int64_t quietMs = 150) : quietMs_(quietMs) {}
    ~ScrollGesture();

    // Sets the event's phase; the closing event goes to `send` later, on the run loop.
    void annotate(Event& event, std::function<void(Event)> send);
    bool inGesture() const { return timer_ != nullptr; }

private:
    int64_t quietMs_;
    std::shared_ptr<Timer> timer_;
};

}  // namespace platform
