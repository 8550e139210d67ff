#pragma once

#include <string>
#include <vector>

#include "platform/graphics/Font.h"
#include "platform/ui/Control.h"

namespace platform {

// A row of equal segments with a label each. A click on a segment selects it (by the tracking mode),
// then sends the action. Segment styles and tracking modes keep AppKit's numbers.
class SegmentedControl : public Control {
    HX_OBJECT(Control)

    enum Style : long {
        kStyleAutomatic = 0,
        kStyleRounded = 1,
        kStyleTexturedRounded = 2,
        kStyleRoundRect = 3,
        kStyleTexturedSquare = 4,
        kStyleCapsule = 5,
        kStyleSmallSquare = 6,
        kStyleSeparated = 8,
    };
    // SelectOne: one segment at a time; SelectAny: a click toggles its segment; the momentary modes
    // select a segment only while its action runs.
    enum TrackingMode : long { kSelectOne = 0, kSelectAny = 1, kMomentary = 2, kMomentaryAccelerator = 3 };

    explicit SegmentedControl(const Rect& frame = {});

    long segmentCount() const { return static_cast<long>(labels_.size()); }
    // Grows or shrinks the list; new segments have empty labels.
    void setSegmentCount(long n);
    void setLabel(const std::string& label, long segment);
    std::string labelForSegment(long segment) const;
    // -1 when nothing is selected (in SelectAny mode: the segment selected last).
    long selectedSegment() const { return selected_; }
    // An index out of range selects nothing; in SelectAny mode the other segments keep their state.
    void setSelectedSegment(long segment);
    bool isSelectedForSegment(long segment) const;
    // SelectAny mode: selects or deselects one segment.
    void setSelected(bool on, long segment);
    long segmentStyle() const { return style_; }
    // A number that is no style leaves the control as it is.
    void setSegmentStyle(long style);
    long trackingMode() const { return tracking_; }
    void setTrackingMode(long mode);
    // The segment under a point of the control; -1 outside.
    long segmentAtPoint(const Point& p) const;

    void drawRect(const Rect& dirty) override;
    void mouseDown(const Event& e) override;
    bool acceptsFirstMouse(const Event*) override { return true; }

  private:
    std::vector<std::string> labels_;
    // SelectAny mode: each segment's own state.
    std::vector<char> chosen_;
    long selected_ = -1;
    long style_ = kStyleAutomatic;
    long tracking_ = kSelectOne;
    Font font_ = Font::systemFont(12);
};

}  // namespace platform
