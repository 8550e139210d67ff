#include "platform/ui/SegmentedControl.h"

#include <cmath>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"

namespace platform {

HX_CLASS(SegmentedControl) {
    c.property("selectedSegment", &SegmentedControl::selectedSegment, &SegmentedControl::setSelectedSegment);
}

SegmentedControl::SegmentedControl(const Rect& frame) : Control(frame) {}

void SegmentedControl::setSegmentCount(long n) {
    labels_.resize(static_cast<size_t>(std::max(0L, n)));
    if (selected_ >= segmentCount()) selected_ = -1;
    setNeedsDisplay(true);
}

void SegmentedControl::setLabel(const std::string& label, long segment) {
    if (segment < 0 || segment >= segmentCount()) return;
    labels_[static_cast<size_t>(segment)] = label;
    setNeedsDisplay(true);
}

std::string SegmentedControl::labelForSegment(long segment) const {
    return segment >= 0 && segment < segmentCount() ? labels_[static_cast<size_t>(segment)] : std::string();
}

void SegmentedControl::setSelectedSegment(long segment) {
    if (segment < 0 || segment >= segmentCount()) segment = -1;
    if (changeProperty("selectedSegment", selected_, segment)) setNeedsDisplay(true);
}

long SegmentedControl::segmentAtPoint(const Point& p) const {
    const Rect b = bounds();
    if (labels_.empty() || !b.contains(p) || b.width() <= 0) return -1;
    const long i = static_cast<long>((p.x - b.x()) / (b.width() / static_cast<double>(labels_.size())));
    return std::min(i, segmentCount() - 1);
}

void SegmentedControl::mouseDown(const Event& e) {
    if (!isEnabled()) return;
    const long i = segmentAtPoint(convertPointFromView(e.locationInWindow, nullptr));
    if (i < 0) return;
    setSelectedSegment(i);
    sendAction();
}

void SegmentedControl::drawRect(const Rect&) {
    GraphicsContext& ctx = *GraphicsContext::current();
    const Rect box = bounds().insetBy(0.5, 1.5);
    const BezierPath frame = BezierPath::roundedRect(box, 4, 4);
    ctx.setFillColor(Color::whiteColor());
    ctx.fillPath(frame);
    const double w = labels_.empty() ? box.width() : box.width() / static_cast<double>(labels_.size());
    for (long i = 0; i < segmentCount(); ++i) {
        const Rect seg(box.x() + w * static_cast<double>(i), box.y(), w, box.height());
        if (i == selected_) {
            ctx.save();
            ctx.clipToPath(frame);
            ctx.setFillColor(Color::fromRGB255(48, 120, 230));
            ctx.fillRect(seg);
            ctx.restore();
        }
        if (i > 0) {
            ctx.setStrokeColor(Color::fromRGB255(190, 190, 190));
            ctx.setLineWidth(1);
            ctx.strokePath(BezierPath::line({std::round(seg.x()) + 0.5, seg.y()},
                                            {std::round(seg.x()) + 0.5, seg.maxY()}));
        }
        TextAttributes a;
        a.font = font_;
        a.foreground = i == selected_ ? Color::whiteColor() : Color::blackColor();
        AttributedString t(labels_[static_cast<size_t>(i)], a);
        const Size s = t.size();
        t.drawAtPoint(ctx, {std::round(seg.x() + (seg.width() - s.width) / 2),
                            std::round(seg.y() + (seg.height() - s.height) / 2)});
    }
    ctx.setStrokeColor(Color::fromRGB255(160, 160, 160));
    ctx.setLineWidth(1);
    ctx.strokePath(frame);
}

}  // namespace platform
