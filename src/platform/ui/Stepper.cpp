/*
 * Keeps a number between two limits and changes it by an increment from the mouse or the arrow
 * keys. The setters keep min_ <= max_ and pass new values through setDoubleValue, which clamps
 * them. A click takes two events: mouseDown stores the direction in pressed_, and mouseUp clears
 * it and calls step, which keyDown calls directly. arrowsRect gives drawing and hit-testing the
 * same box.
 */
#include "platform/ui/Stepper.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"

namespace platform {

HX_CLASS(Stepper) {
    c.declare({
        // The value first: setting the limits afterwards keeps it within them.
        property("doubleValue", &Stepper::doubleValue, &Stepper::setDoubleValue),
        property("minValue", &Stepper::minValue, &Stepper::setMinValue),
        property("maxValue", &Stepper::maxValue, &Stepper::setMaxValue),
        property("increment", &Stepper::increment, &Stepper::setIncrement),
        property("valueWraps", &Stepper::valueWraps, &Stepper::setValueWraps),
    });
}

Stepper::Stepper(const Rect& frame) : Control(frame) {}

// A minimum above the maximum pulls the maximum up: with limits 0 to 100, setting 120 makes both
// limits and the value 120. The limits must be in order before setDoubleValue runs, because
// std::clamp is undefined when the lower bound exceeds the upper.
void Stepper::setMinValue(double v) {
    if (!std::isfinite(v)) return;
    changeProperty("minValue", min_, v);
    if (max_ < min_) changeProperty("maxValue", max_, min_);
    setDoubleValue(value_);
}

void Stepper::setMaxValue(double v) {
    if (!std::isfinite(v)) return;
    changeProperty("maxValue", max_, v);
    if (min_ > max_) changeProperty("minValue", min_, max_);
    setDoubleValue(value_);
}

void Stepper::setIncrement(double v) {
    if (std::isfinite(v) && v > 0) changeProperty("increment", increment_, v);
}

void Stepper::setDoubleValue(double v) {
    if (std::isfinite(v)) changeProperty("doubleValue", value_, std::clamp(v, min_, max_));
}

void Stepper::step(int direction) {
    if (!isEnabled() || direction == 0) return;
    // With limits 0 to 100 and an increment of 5, a step up from 98 gives 103, which becomes 0
    // when wrapping and 100 when not; the excess is not carried over. Landing exactly on a limit
    // does not wrap.
    double next = value_ + (direction > 0 ? increment_ : -increment_);
    if (next > max_) next = wraps_ ? min_ : max_;
    if (next < min_) next = wraps_ ? max_ : min_;
    setDoubleValue(next);
    sendAction();
}

Rect Stepper::arrowsRect() const {
    const Rect b = bounds();
    const double w = std::min(b.width(), 15.0), h = std::min(b.height(), 23.0);
    return Rect(std::round((b.width() - w) / 2), std::round((b.height() - h) / 2), w, h);
}

void Stepper::mouseDown(const Event& e) {
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    const Rect r = arrowsRect();
    if (!isEnabled() || !r.contains(p)) return;
    pressed_ = p.y < r.y() + r.height() / 2 ? 1 : -1;
    setNeedsDisplay(true);
}

void Stepper::mouseUp(const Event& e) {
    const int dir = pressed_;
    // Cleared before step, so the action runs with the button released. The direction is that of
    // the press, even if the mouse comes up over the other half.
    pressed_ = 0;
    setNeedsDisplay(true);
    if (dir && arrowsRect().contains(convertPointFromView(e.locationInWindow, nullptr))) step(dir);
}

void Stepper::keyDown(const Event& e) {
    if (e.keyCode == kVK_UpArrow)
        step(1);
    else if (e.keyCode == kVK_DownArrow)
        step(-1);
    else
        Control::keyDown(e);
}

void Stepper::drawRect(const Rect&) {
    GraphicsContext& ctx = *GraphicsContext::current();
    const Rect r = arrowsRect();
    if (r.width() < 4 || r.height() < 4) return;
    const Rect box(r.x() + 0.5, r.y() + 0.5, r.width() - 1, r.height() - 1);
    // Rounding puts the divider on a whole unit: a box 23 high at 0 gives 12, and the line is
    // stroked at 12.5.
    const double mid = std::round(r.y() + r.height() / 2);
    BezierPath shape = BezierPath::roundedRect(box, 3, 3);
    ctx.setFillColor(isEnabled() ? Color::whiteColor() : Color::fromRGB255(240, 240, 240));
    ctx.fillPath(shape);
    if (pressed_) {
        ctx.save();
        ctx.clipToRect(pressed_ > 0 ? Rect(r.x(), r.y(), r.width(), mid - r.y())
                                    : Rect(r.x(), mid, r.width(), r.maxY() - mid));
        ctx.setFillColor(Color::fromRGB255(200, 200, 200));
        ctx.fillPath(shape);
        ctx.restore();
    }
    ctx.setStrokeColor(Color::fromRGB255(150, 150, 150));
    ctx.setLineWidth(1);
    ctx.strokePath(shape);
    ctx.strokeLine({r.x() + 1, mid + 0.5}, {r.maxX() - 1, mid + 0.5});
    // a is half an arrow's width, 3.5 in a box 15 wide; an arrow is half as high as it is wide.
    const double cx = r.x() + r.width() / 2, a = std::min(3.5, r.width() / 4);
    const double upY = r.y() + (mid - r.y()) / 2, downY = mid + (r.maxY() - mid) / 2;
    ctx.setFillColor(isEnabled() ? Color::fromRGB255(40, 40, 40) : Color::fromRGB255(160, 160, 160));
    ctx.fillPath(BezierPath::polyline({{cx - a, upY + a / 2}, {cx + a, upY + a / 2}, {cx, upY - a / 2}}, true));
    ctx.fillPath(
        BezierPath::polyline({{cx - a, downY - a / 2}, {cx + a, downY - a / 2}, {cx, downY + a / 2}}, true));
}

}  // namespace platform
