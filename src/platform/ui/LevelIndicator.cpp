/*
 * Draws a value between two limits as a bar, continuous or cut into segments, and lets the user
 * change it when editable. Mouse and arrow keys compute a new value and pass it to setDoubleValue,
 * which clamps it; the action is sent only if the stored value really changed. The setters keep
 * min_ <= max_ and ignore numbers that are not finite, and the drawing and segment arithmetic rely
 * on that. The segment count comes from the range, so changing a limit also changes the segments.
 */
#include "platform/ui/LevelIndicator.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"

namespace platform {

HX_CLASS(LevelIndicator) {
    c.declare({
        // The value first: setting the limits afterwards keeps it within them.
        property("doubleValue", &LevelIndicator::doubleValue, &LevelIndicator::setDoubleValue),
        property("levelIndicatorStyle", &LevelIndicator::styleNumber, &LevelIndicator::setStyleNumber),
        property("minValue", &LevelIndicator::minValue, &LevelIndicator::setMinValue),
        property("maxValue", &LevelIndicator::maxValue, &LevelIndicator::setMaxValue),
        property("warningValue", &LevelIndicator::warningValue, &LevelIndicator::setWarningValue),
        property("criticalValue", &LevelIndicator::criticalValue, &LevelIndicator::setCriticalValue),
        property("editable", &LevelIndicator::isEditable, &LevelIndicator::setEditable),
    });
}

LevelIndicator::LevelIndicator(const Rect& frame) : Control(frame) {}

void LevelIndicator::setLevelIndicatorStyle(Style s) {
    changeProperty("levelIndicatorStyle", style_, s);
}

void LevelIndicator::setStyleNumber(long s) {
    // Checks the range before the cast, so other numbers leave the style as it was.
    if (s >= 0 && s <= 3) setLevelIndicatorStyle(static_cast<Style>(s));
}

void LevelIndicator::setMinValue(double v) {
    if (!std::isfinite(v)) return;
    changeProperty("minValue", min_, v);
    // Pushes the other limit along, since std::clamp in setDoubleValue is undefined when the lower
    // bound exceeds the upper. With limits 0 and 10, a new minimum of 20 makes the maximum 20 and
    // the value 20.
    if (max_ < min_) changeProperty("maxValue", max_, min_);
    setDoubleValue(value_);
}

void LevelIndicator::setMaxValue(double v) {
    if (!std::isfinite(v)) return;
    changeProperty("maxValue", max_, v);
    // The mirror case: a maximum of -5 pulls a minimum of 0 down to -5.
    if (min_ > max_) changeProperty("minValue", min_, max_);
    setDoubleValue(value_);
}

void LevelIndicator::setWarningValue(double v) {
    if (std::isfinite(v)) changeProperty("warningValue", warning_, v);
}

void LevelIndicator::setCriticalValue(double v) {
    if (std::isfinite(v)) changeProperty("criticalValue", critical_, v);
}

void LevelIndicator::setDoubleValue(double v) {
    if (std::isfinite(v)) changeProperty("doubleValue", value_, std::clamp(v, min_, max_));
}

long LevelIndicator::segmentCount() const {
    // One segment per whole unit of range, rounded: 4.5 gives 5. The cap at 1e9 comes before
    // llround because a huge or infinite range would not fit its result; an empty range still
    // gives 1, so callers can divide by the count.
    return std::clamp(static_cast<long>(std::llround(std::min(max_ - min_, 1e9))), 1L, kMaxSegments);
}

long LevelIndicator::filledSegments() const {
    const double range = max_ - min_;
    if (range <= 0) return 0;
    const long n = segmentCount();
    // A partly reached segment counts as filled: 2.5 in a range of 0 to 10 fills 3. Subtracting
    // 1e-9 keeps a rounding error just above a whole number from filling one more.
    return std::clamp(static_cast<long>(std::ceil((value_ - min_) / range * n - 1e-9)), 0L, n);
}

Color LevelIndicator::fillColor() const {
    const Color green = Color::fromRGB255(76, 187, 23), yellow = Color::fromRGB255(250, 200, 20),
                red = Color::fromRGB255(230, 40, 40);
    // The order of the two thresholds tells which end is bad. With warning 60 and critical 80, 85
    // is red and 70 yellow; with warning 40 and critical 20, 10 is red and 30 yellow. Equal
    // thresholds turn the colours off.
    if (critical_ > warning_) return value_ >= critical_ ? red : value_ >= warning_ ? yellow : green;
    if (critical_ < warning_) return value_ <= critical_ ? red : value_ <= warning_ ? yellow : green;
    return green;
}

Rect LevelIndicator::barRect() const {
    const Rect b = bounds();
    const double h = std::min(b.height(), 18.0);
    // Centres a bar of at most 18 in the view: a height of 30 puts it at y = 6.
    return Rect(0, std::round((b.height() - h) / 2), b.width(), h);
}

void LevelIndicator::takeValueAt(const Event& e) {
    const Rect r = barRect();
    if (r.width() <= 0) return;
    // Clamped so that a drag past either end holds the limit.
    const double x = std::clamp(convertPointFromView(e.locationInWindow, nullptr).x - r.x(), 0.0, r.width());
    double v = min_ + x / r.width() * (max_ - min_);
    // A discrete bar fills whole segments: a click in a segment fills it.
    if (style_ == Style::kDiscreteCapacity) {
        const long n = segmentCount();
        // With 5 segments over 0 to 5 and a width of 100, x = 30 gives ceil(1.5) = 2. Only x = 0
        // gives the minimum.
        v = min_ + std::ceil(x / r.width() * n) * (max_ - min_) / n;
    }
    const double before = value_;
    setDoubleValue(v);
    if (value_ != before) sendAction();
}

void LevelIndicator::mouseDown(const Event& e) {
    if (editable_ && isEnabled()) takeValueAt(e);
}

void LevelIndicator::mouseDragged(const Event& e) {
    if (editable_ && isEnabled()) takeValueAt(e);
}

void LevelIndicator::keyDown(const Event& e) {
    if (!editable_ || !isEnabled()) return Control::keyDown(e);
    // One segment per key press, or a twentieth of the range: 5 for 0 to 100.
    const double unit = style_ == Style::kDiscreteCapacity ? (max_ - min_) / segmentCount() : (max_ - min_) / 20;
    double delta = 0;
    if (e.keyCode == kVK_UpArrow || e.keyCode == kVK_RightArrow) delta = unit;
    if (e.keyCode == kVK_DownArrow || e.keyCode == kVK_LeftArrow) delta = -unit;
    // Other keys go on to Control, as do arrows when the range is empty. An arrow at a limit is
    // used up here without an action.
    if (delta == 0) return Control::keyDown(e);
    const double before = value_;
    setDoubleValue(value_ + delta);
    if (value_ != before) sendAction();
}

void LevelIndicator::drawRect(const Rect&) {
    GraphicsContext& ctx = *GraphicsContext::current();
    const Rect r = barRect();
    if (r.width() < 3 || r.height() < 3) return;
    const Color frame = Color::fromRGB255(150, 150, 150), empty = Color::fromRGB255(245, 245, 245);
    const Color fill = isEnabled() ? fillColor() : Color::fromRGB255(190, 190, 190);
    const double range = max_ - min_;
    ctx.setLineWidth(1);
    if (style_ != Style::kDiscreteCapacity) {
        // The half-point inset lets the one-point outline cover whole points.
        const Rect box(r.x() + 0.5, r.y() + 0.5, r.width() - 1, r.height() - 1);
        ctx.setFillColor(empty);
        ctx.fillRect(box);
        // Avoids dividing by zero; an empty range shows an empty bar.
        if (range > 0) {
            ctx.setFillColor(fill);
            ctx.fillRect(Rect(box.x(), box.y(), box.width() * (value_ - min_) / range, box.height()));
        }
        ctx.setStrokeColor(frame);
        ctx.strokeRect(box);
        return;
    }
    const long n = segmentCount(), filled = filledSegments();
    const double w = r.width() / n;
    for (long i = 0; i < n; ++i) {
        // One point of gap between segments while they stay wide enough to show it.
        const double x0 = std::round(r.x() + i * w), x1 = std::round(r.x() + (i + 1) * w) - (w >= 4 ? 1 : 0);
        // Very narrow segments can round to no width, and the max keeps the result from going
        // negative.
        const Rect seg(x0 + 0.5, r.y() + 0.5, std::max(0.0, x1 - x0 - 1), r.height() - 1);
        ctx.setFillColor(i < filled ? fill : empty);
        ctx.fillRect(seg);
        ctx.setStrokeColor(frame);
        ctx.strokeRect(seg);
    }
}

}  // namespace platform
