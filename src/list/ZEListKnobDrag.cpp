/*
 * Thins out knob drags: drag() either lets one through or parks it, and tick() releases the parked
 * one once the mouse rests.
 */
#include "list/ZEListKnobDrag.h"

#include <cmath>

namespace list {

bool ZEListKnobDrag::drag(double time, double offset, const platform::Point& where) {
    if (previousStamp_ == 0) previousStamp_ = time;
    if (previousPos_ == 0) previousPos_ = offset;
    const double delta = offset - previousPos_;
    held_ = where;
    // With a range of 5000 a move of 8 exceeds the limit of 5 and waits. The stamp stays at the
    // last applied drag, so steady dragging still gets through.
    if (time - previousStamp_ < kHoldSeconds && std::fabs(delta) > range_ / 1000) {
        merge_ = true;
        return false;
    }
    merge_ = false;
    previousPos_ = offset;
    previousStamp_ = time;
    return true;
}

bool ZEListKnobDrag::tick(const platform::Point& mouse, bool vertical) {
    if (!merge_) return false;
    // The mouse still moves along the axis: a later drag event brings the newer position.
    if (vertical ? mouse.y != held_.y : mouse.x != held_.x) return false;
    merge_ = false;
    return true;
}

void ZEListKnobDrag::end() {
    previousStamp_ = previousPos_ = 0;
    merge_ = false;
}

}  // namespace list
