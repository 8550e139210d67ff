/*
 * Turns a position and a visible share, both kept within 0 to 1, into the rectangles of a scroll
 * bar, and turns mouse presses and drags back into a position or a callback. Hit testing, drawing
 * and dragging take their geometry from rectForPart, so they agree on where the knob is. The part
 * found by mouseDown stays in hitPart_ until mouseUp; it decides whether drags count and how dark
 * the knob is.
 */
#include "platform/ui/Scroller.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Event.h"

namespace platform {

namespace {
constexpr double kMinKnob = 18;
constexpr double kInsetScroller = 3;
}  // namespace

void Scroller::setDoubleValue(double value) {
    // NaN must go before the clamp, which would let it through; infinities become 0 as well, not
    // the nearer end.
    value = std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 1.0);
    if (value == value_) return;
    value_ = value;
    setNeedsDisplay(true);
}

void Scroller::setKnobProportion(double proportion) {
    // A share that is not finite counts as 1, which disables the scroller.
    proportion = std::clamp(std::isfinite(proportion) ? proportion : 1.0, 0.0, 1.0);
    if (proportion == proportion_) return;
    proportion_ = proportion;
    setNeedsDisplay(true);
}

Rect Scroller::rectForPart(ScrollerPart part) const {
    Rect b = bounds();
    double length = trackLength();
    // With a track of 200, a share of 0.05 gives 10, raised to 18; at value 0.5 the knob starts at
    // 91. A track shorter than 18 is filled by the knob.
    double knob = std::min(length, std::max(kMinKnob, std::round(length * proportion_)));
    double start = std::round((length - knob) * value_);
    auto span = [&](double from, double size) {
        return isVertical() ? Rect(b.x(), b.y() + from, b.width(), size) : Rect(b.x() + from, b.y(), size, b.height());
    };
    switch (part) {
        case ScrollerPart::kKnob: return isEnabled() ? span(start, knob) : Rect();
        case ScrollerPart::kDecrementPage: return isEnabled() ? span(0, start) : Rect();
        case ScrollerPart::kIncrementPage: return isEnabled() ? span(start + knob, length - start - knob) : Rect();
        case ScrollerPart::kKnobSlot: return b;
        case ScrollerPart::kNoPart: break;
    }
    return {};
}

ScrollerPart Scroller::testPart(const Point& p) const {
    if (!bounds().contains(p) || !isEnabled()) return ScrollerPart::kNoPart;
    for (ScrollerPart part : {ScrollerPart::kKnob, ScrollerPart::kDecrementPage, ScrollerPart::kIncrementPage})
        if (rectForPart(part).contains(p)) return part;
    return ScrollerPart::kKnobSlot;
}

void Scroller::drawRect(const Rect&) {
    GraphicsContext& ctx = *GraphicsContext::current();
    Rect b = bounds();
    ctx.setFillColor(Color::fromRGB255(245, 245, 245));
    ctx.fillRect(b);
    ctx.setStrokeColor(Color::fromRGB255(222, 222, 222));
    ctx.setLineWidth(1);
    // Half a point in, the line covers the bar's first point instead of straddling its edge.
    if (isVertical()) ctx.strokeLine({b.x() + 0.5, b.y()}, {b.x() + 0.5, b.maxY()});
    else ctx.strokeLine({b.x(), b.y() + 0.5}, {b.maxX(), b.y() + 0.5});
    if (!isEnabled()) return;
    Rect knob = rectForPart(ScrollerPart::kKnob);
    knob = isVertical() ? knob.insetBy(kInsetScroller + 1, 2) : knob.insetBy(2, kInsetScroller + 1);
    double radius = std::min(knob.width(), knob.height()) / 2;
    ctx.setFillColor(hitPart_ == ScrollerPart::kKnob ? Color::fromRGB255(150, 150, 150) : Color::fromRGB255(193, 193, 193));
    ctx.fillPath(BezierPath::roundedRect(knob, radius, radius));
}

void Scroller::mouseDown(const Event& e) {
    Point p = convertPointFromView(e.locationInWindow, nullptr);
    hitPart_ = testPart(p);
    if (hitPart_ == ScrollerPart::kNoPart || hitPart_ == ScrollerPart::kKnobSlot) return;
    if (hitPart_ == ScrollerPart::kKnob) {
        // Keeps the grabbed spot under the pointer: a press at 100 on a knob starting at 91 stores
        // 9.
        dragOffset_ = along(p) - along(rectForPart(ScrollerPart::kKnob).origin);
        setNeedsDisplay(true);
        return;
    }
    // The value is unchanged here; the callback can read the direction from hitPart().
    if (action_) action_(*this);  // the owner pages toward the click
}

void Scroller::mouseDragged(const Event& e) {
    if (hitPart_ != ScrollerPart::kKnob) return;
    Point p = convertPointFromView(e.locationInWindow, nullptr);
    Rect k = rectForPart(ScrollerPart::kKnob);
    double knob = isVertical() ? k.height() : k.width();
    double room = trackLength() - knob;
    // Inverts rectForPart's start: with 182 of room and offset 9, a pointer at 100 gives 91 / 182
    // = 0.5. Pointers beyond the track are clamped by the setter.
    setDoubleValue(room > 0 ? (along(p) - dragOffset_ - along(bounds().origin)) / room : 0);
    if (action_) action_(*this);
}

void Scroller::mouseUp(const Event&) {
    hitPart_ = ScrollerPart::kNoPart;
    setNeedsDisplay(true);
}

}  // namespace platform
