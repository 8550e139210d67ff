#pragma once

#include <functional>
#include <memory>

#include "platform/graphics/Geometry.h"
#include "platform/ui/AnimationContext.h"

namespace platform {

class View;

// A view's animator proxy: the same changes as on the view, animated over the current transaction's
// duration (see LayerTransaction / AnimationContext), ending in exactly the view's own values.
class ViewAnimator {
public:
    explicit ViewAnimator(std::shared_ptr<View> view) : view_(std::move(view)) {}
    void setFrame(const Rect& frame);
    void setFrameOrigin(const Point& origin);
    void setFrameSize(const Size& size);
    void setAlphaValue(double alpha);

private:
    std::shared_ptr<View> view_;
};

}  // namespace platform
