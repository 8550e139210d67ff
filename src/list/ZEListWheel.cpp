/*
 * Turns each wheel event into at most one action: a horizontal scroll, a zoom step or a vertical
 * scroll. An axis lock, a tick count and a pending vertical distance carry over between calls, so
 * one object must see the events in time order.
 */
#include "list/ZEListWheel.h"

namespace list {

ZEListWheel::Action ZEListWheel::step(const Input& in, const Limits& at) {
    double dx = in.dx, dy = in.dy;
    // A pause of more than 0.5 releases the axis lock; the next movement sets it again, dy being
    // asked first.
    if (in.time - scrollTimestamp_ > 0.5) scrollDirect_ = -1;
    scrollTimestamp_ = in.time;
    if (in.momentum) {
        scrollDirect_ = -1;
    } else if (scrollDirect_ == 0) {
        dx = 0;
    } else if (scrollDirect_ == 1) {
        dy = 0;
    } else if (dy != 0) {
        scrollDirect_ = 0;
    } else if (dx != 0) {
        scrollDirect_ = 1;
    }

    double stepY = 0;
    if (in.lineStepping) {
        if (dy > 0) {
            if (wheelTick_ < 0) wheelTick_ = 0;
            ++wheelTick_;
        } else {
            if (wheelTick_ > 0) wheelTick_ = 0;
            --wheelTick_;
        }
        if (wheelTick_ >= 3 || wheelTick_ <= -3) {
            wheelTick_ = 0;
            stepY = dy > 0 ? in.rowheight : -in.rowheight;
        }
    } else {
        stepY = in.precise ? dy : dy * 10;
    }

    Action out;
    if (dx != 0 && !in.zooming) {
        if (at.horizontalHidden) return out;
        // Offsets run from 0 down to minus the range: with a range of 300, an offset of -300 is
        // the far end.
        if ((dx > 0 && at.offsetX == 0) || (dx < 0 && at.horizontalRange + at.offsetX == 0)) return out;
        out.kind = Kind::kHorizontal;
        out.position = at.offsetX + dx;
        return out;
    }
    if (stepY == 0) return out;
    if (in.zooming) {
        out.kind = Kind::kZoom;
        out.zoom = stepY > 0 ? 1 : -1;
        return out;
    }
    if (at.verticalHidden) return out;
    if ((stepY > 0 && at.offsetY == 0) || (stepY < 0 && at.verticalRange + at.offsetY == 0)) return out;
    // Steps gather until more than 0.06 has passed: after a scroll sent at 1.00, steps of -10 at
    // 1.02, 1.04 and 1.07 go out as one of -30.
    incDeltaY_ += stepY;
    if (in.time - preTimestamp_ > 0.06) {
        preTimestamp_ = in.time;
        out.kind = Kind::kVertical;
        out.position = at.offsetY + incDeltaY_;
        incDeltaY_ = 0;
    }
    return out;
}

}  // namespace list
