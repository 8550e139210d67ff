#pragma once

#include <string>
#include <vector>

#include "platform/graphics/Font.h"
#include "platform/ui/Control.h"

namespace platform {

// A row of equal segments with a label each; one is selected at a time. A click on a segment selects
// it, then sends the action.
class SegmentedControl : public Control {
    HX_OBJECT(Control)

    explicit SegmentedControl(const Rect& frame = {});

    long segmentCount() const { return static_cast<long>(labels_.size()); }
    // Grows or shrinks the list; new segments have empty labels.
    void setSegmentCount(long n);
    void setLabel(const std::string& label, long segment);
    std::string labelForSegment(long segment) const;
    // -1 when nothing is selected.
    long selectedSegment() const { return selected_; }
    // An index out of range selects nothing.
    void setSelectedSegment(long segment);
    // The segment under a point of the control; -1 outside.
    long segmentAtPoint(const Point& p) const;

    void drawRect(const Rect& dirty) override;
    void mouseDown(const Event& e) override;
    bool acceptsFirstMouse(const Event*) override { return true; }

  private:
    std::vector<std::string> labels_;
    long selected_ = -1;
    Font font_ = Font::systemFont(12);
};

}  // namespace platform
