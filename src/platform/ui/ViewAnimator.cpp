/*
 * Frame changes go to the shared AnimationDriver as a start, an end and a callback that sets the
 * view's frame; opacity changes go to the view's layer as a BasicAnimation.
 */
#include "platform/ui/ViewAnimator.h"

#include <functional>

#include "platform/RunLoop.h"
#include "platform/layer/AnimationDriver.h"
#include "platform/layer/BasicAnimation.h"
#include "platform/layer/Layer.h"
#include "platform/layer/LayerTransaction.h"
#include "platform/ui/View.h"

namespace platform {

void ViewAnimator::setFrame(const Rect& frame) {
    if (!view_) return;
    FrameAnimation a;
    a.from = view_->frame();
    a.to = frame;
    a.beginMs = RunLoop::main().nowMs();
    // Seconds to whole milliseconds, any fraction cut off: 0.25 becomes 250.
    a.durationMs = static_cast<int64_t>(LayerTransaction::animationDuration() * 1000);
    a.target = view_.get();
    // Held weakly, so the callback does not keep the view alive and does nothing once it is gone.
    std::weak_ptr<View> weak = view_;
    a.apply = [weak](const Rect& r) {
        if (auto v = weak.lock()) v->setFrame(r);
    };
    a.completion = LayerTransaction::joinGroup();
    AnimationDriver::shared().animateFrame(std::move(a));
}

void ViewAnimator::setFrameOrigin(const Point& origin) { setFrame({origin, view_->frame().size}); }

void ViewAnimator::setFrameSize(const Size& size) { setFrame({view_->frame().origin, size}); }

void ViewAnimator::setAlphaValue(double alpha) {
    if (!view_) return;
    view_->setWantsLayer(true);
    auto layer = view_->layer();
    auto a = BasicAnimation::animationWithKeyPath("opacity");
    // Starts from the presentation opacity, read before the new value is set below, so a fade that
    // interrupts another does not jump.
    a->setFromValue(layer->presentationOpacity());
    a->setToValue(alpha);
    layer->setOpacity(alpha);
    layer->addAnimation(a, "opacity");
}

}  // namespace platform
