#pragma once

#include "platform/ui/Control.h"

namespace platform {

// A stepper: two small arrow buttons, one above the other. A click on the upper one adds the increment
// to the value, on the lower one takes it away (Up and Down do the same when it has the focus); a step
// past a limit wraps to the other limit when valueWraps, else stops at the limit. Each step sends the
// action.
class Stepper : public Control {
    HX_OBJECT(Control)

    explicit Stepper(const Rect& frame = {});

    double minValue() const { return min_; }
    // Non-finite limits are refused; the value is kept within the limits.
    void setMinValue(double v);
    double maxValue() const { return max_; }
    void setMaxValue(double v);
    double increment() const { return increment_; }
    // A non-finite or non-positive increment is refused.
    void setIncrement(double v);
    bool valueWraps() const { return wraps_; }
    void setValueWraps(bool on) { changeProperty("valueWraps", wraps_, on); }
    double doubleValue() const { return value_; }
    // Kept within the limits; a non-finite value is refused. Does not send the action.
    void setDoubleValue(double v);
    long integerValue() const { return static_cast<long>(value_); }

    // One step up (+1) or down (-1), then the action.
    void step(int direction);
    // The arrows' box in the bounds (at most 15 x 23, centred); its upper half is the up arrow.
    Rect arrowsRect() const;

    bool acceptsFirstResponder() const override { return isEnabled(); }
    bool acceptsFirstMouse(const Event*) override { return true; }
    void mouseDown(const Event& e) override;
    void mouseUp(const Event& e) override;
    void keyDown(const Event& e) override;
    void drawRect(const Rect& dirty) override;

  private:
    double min_ = 0, max_ = 100, increment_ = 1, value_ = 0;
    bool wraps_ = true;
    int pressed_ = 0;  // +1 up, -1 down while the mouse is down
};

}  // namespace platform
