// How a scroller knob drag is thinned out: a drag that comes within 0.1 s of the last applied one, after
// the content moved by more than a thousandth of the scroll range, is held back; a 0.15 s timer applies
// the held-back drag once the mouse rests on the dragging axis.
#pragma once

#include "platform/graphics/Geometry.h"

namespace list {

class ZEListKnobDrag {
  public:
    static constexpr double kHoldSeconds = 0.1;
    static constexpr double kTimerSeconds = 0.15;

    // The knob went down on a scroller of this scroll range.
    void begin(double range) { range_ = range; }
    // A drag event at `time` (seconds) while the content stands at `offset`; `where` is the event's
    // window location. YES: apply it now; NO: it is held back for the timer.
    bool drag(double time, double offset, const platform::Point& where);
    // A timer tick with the mouse at `mouse` (window coordinates): YES when the held-back drag is to be
    // applied now, at the mouse.
    bool tick(const platform::Point& mouse, bool vertical);
    // The knob went up: nothing is held back and the next drag starts afresh.
    void end();
    bool holding() const { return merge_; }
    double range() const { return range_; }

  private:
    double previousStamp_ = 0;  // 0: none
    double previousPos_ = 0;    // 0: none
    double range_ = 0;
    bool merge_ = false;
    platform::Point held_;
};

}  // namespace list
