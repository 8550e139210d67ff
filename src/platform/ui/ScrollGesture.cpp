/*
 * Marks touchpad steps with gesture phases, using one timer both to notice the pause and to show
 * that a gesture is open.
 */
#include "platform/ui/ScrollGesture.h"

namespace platform {

ScrollGesture::~ScrollGesture() {
    if (timer_) timer_->invalidate();
}

void ScrollGesture::annotate(Event& event, std::function<void(Event)> send) {
    if (!event.hasPreciseScrollingDeltas) return;
    event.phase = timer_ ? kEventPhaseChanged : kEventPhaseBegan;
    if (timer_) timer_->invalidate();
    Event ended = event;
    ended.phase = kEventPhaseEnded;
    ended.deltaX = ended.deltaY = ended.scrollingDeltaX = ended.scrollingDeltaY = 0;
    timer_ = RunLoop::main().after(quietMs_, [this, ended, send = std::move(send)]() mutable {
        // Cleared before sending, so a step that arrives during send begins a new gesture.
        timer_.reset();
        send(ended);
    }, kCommonRunLoopModes);
}

}  // namespace platform
