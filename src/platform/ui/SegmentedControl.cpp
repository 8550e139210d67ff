/*
 * Draws a row of equal segments and turns a click into a selection followed by an action.
 * mouseDown gets an index from segmentAtPoint, then calls setSelectedSegment or, in SelectAny
 * mode, setSelected. The selection has two records: selected_ is one index or -1, and chosen_
 * holds a flag per segment that counts only in SelectAny mode. isSelectedForSegment reads the
 * record that fits the mode, and drawRect relies on it. chosen_ must stay as long as labels_,
 * because one range check serves both.
 */
#include "platform/ui/SegmentedControl.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"

namespace platform {

namespace {

constexpr ValueName kTrackingModeNames[] = {
    {"SelectOne", SegmentedControl::kSelectOne},
    {"SelectAny", SegmentedControl::kSelectAny},
    {"Momentary", SegmentedControl::kMomentary},
    {"MomentaryAccelerator", SegmentedControl::kMomentaryAccelerator},
};

}  // namespace

HX_CLASS(SegmentedControl) {
    c.declare({
        property("selectedSegment", &SegmentedControl::selectedSegment,
                 &SegmentedControl::setSelectedSegment),
        property("segmentStyle", &SegmentedControl::segmentStyle, &SegmentedControl::setSegmentStyle),
        property("trackingMode", &SegmentedControl::trackingMode, &SegmentedControl::setTrackingMode)
            .names(kTrackingModeNames),
    });
}

SegmentedControl::SegmentedControl(const Rect& frame) : Control(frame) {}

// A negative count is taken as 0. Going from 5 segments to 3 with segment 4 selected leaves
// nothing selected, while segment 1 would stay selected.
void SegmentedControl::setSegmentCount(long n) {
    labels_.resize(static_cast<size_t>(std::max(0L, n)));
    chosen_.resize(labels_.size(), 0);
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
    // A bad index has become -1 by now, so the index is valid here. The other segments' flags are
    // left alone.
    if (tracking_ == kSelectAny && segment >= 0) chosen_[static_cast<size_t>(segment)] = 1;
    if (changeProperty("selectedSegment", selected_, segment)) setNeedsDisplay(true);
}

bool SegmentedControl::isSelectedForSegment(long segment) const {
    if (segment < 0 || segment >= segmentCount()) return false;
    return tracking_ == kSelectAny ? chosen_[static_cast<size_t>(segment)] != 0 : segment == selected_;
}

void SegmentedControl::setSelected(bool on, long segment) {
    if (segment < 0 || segment >= segmentCount()) return;
    if (tracking_ != kSelectAny) {
        // Turning off a segment that is not the selected one changes nothing.
        if (on)
            setSelectedSegment(segment);
        else if (segment == selected_)
            setSelectedSegment(-1);
        return;
    }
    chosen_[static_cast<size_t>(segment)] = on ? 1 : 0;
    // Turning a segment off leaves selected_ as it is, since it records the segment selected last.
    if (on) changeProperty("selectedSegment", selected_, segment);
    setNeedsDisplay(true);
}

void SegmentedControl::setSegmentStyle(long style) {
    // 7 lies inside the range but is no style: the enum goes from 6 to 8.
    const bool known = style >= kStyleAutomatic && style <= kStyleSeparated && style != 7;
    if (known && changeProperty("segmentStyle", style_, style)) setNeedsDisplay(true);
}

void SegmentedControl::setTrackingMode(long mode) {
    if (mode < kSelectOne || mode > kMomentaryAccelerator || mode == tracking_) return;
    // Entering SelectAny keeps the one selection; leaving it keeps the segment selected last.
    std::fill(chosen_.begin(), chosen_.end(), 0);
    if (mode == kSelectAny && selected_ >= 0) chosen_[static_cast<size_t>(selected_)] = 1;
    changeProperty("trackingMode", tracking_, mode);
    // Momentary modes hold no selection between clicks, so switching to one drops it.
    if (mode >= kMomentary) setSelectedSegment(-1);
    setNeedsDisplay(true);
}

long SegmentedControl::segmentAtPoint(const Point& p) const {
    const Rect b = bounds();
    if (labels_.empty() || !b.contains(p) || b.width() <= 0) return -1;
    // With a width of 300 and 3 segments, a point 250 from the left edge gives 2.5 and so segment
    // 2. The limit to the last index catches a quotient that rounding takes up to the count.
    const long i = static_cast<long>((p.x - b.x()) / (b.width() / static_cast<double>(labels_.size())));
    return std::min(i, segmentCount() - 1);
}

void SegmentedControl::mouseDown(const Event& e) {
    if (!isEnabled()) return;
    const long i = segmentAtPoint(convertPointFromView(e.locationInWindow, nullptr));
    if (i < 0) return;
    if (tracking_ == kSelectAny) {
        setSelected(!isSelectedForSegment(i), i);
        sendAction();
        return;
    }
    // The selection changes first, so that the action can read the clicked segment.
    setSelectedSegment(i);
    sendAction();
    // A momentary segment is selected only while its action runs.
    if (tracking_ >= kMomentary) setSelectedSegment(-1);
}

void SegmentedControl::drawRect(const Rect&) {
    GraphicsContext& ctx = *GraphicsContext::current();
    const Rect box = bounds().insetBy(0.5, 1.5);
    const double radius = style_ == kStyleCapsule ? box.height() / 2 : style_ == kStyleSmallSquare ? 0 : 4;
    const BezierPath frame = BezierPath::roundedRect(box, radius, radius);
    ctx.setFillColor(Color::whiteColor());
    ctx.fillPath(frame);
    const double w = labels_.empty() ? box.width() : box.width() / static_cast<double>(labels_.size());
    for (long i = 0; i < segmentCount(); ++i) {
        const Rect seg(box.x() + w * static_cast<double>(i), box.y(), w, box.height());
        if (isSelectedForSegment(i)) {
            ctx.save();
            // The clip keeps an end segment's highlight inside the rounded corners.
            ctx.clipToPath(frame);
            ctx.setFillColor(Color::fromRGB255(48, 120, 230));
            ctx.fillRect(seg);
            ctx.restore();
        }
        // A separator stands at its segment's left edge and is drawn after that segment's fill,
        // which would otherwise cover part of it. The first segment needs none, as the border is
        // there.
        if (i > 0) {
            ctx.setStrokeColor(Color::fromRGB255(190, 190, 190));
            ctx.setLineWidth(1);
            ctx.strokePath(BezierPath::line({std::round(seg.x()) + 0.5, seg.y()},
                                            {std::round(seg.x()) + 0.5, seg.maxY()}));
        }
        TextAttributes a;
        a.font = font_;
        a.foreground = isSelectedForSegment(i) ? Color::whiteColor() : Color::blackColor();
        AttributedString t(labels_[static_cast<size_t>(i)], a);
        const Size s = t.size();
        t.drawAtPoint(ctx, {std::round(seg.x() + (seg.width() - s.width) / 2),
                            std::round(seg.y() + (seg.height() - s.height) / 2)});
    }
    // The border comes last so that it lies over the fills and the separators' ends.
    ctx.setStrokeColor(Color::fromRGB255(160, 160, 160));
    ctx.setLineWidth(1);
    ctx.strokePath(frame);
}

}  // namespace platform
