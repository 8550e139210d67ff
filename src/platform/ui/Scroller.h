#pragma once

#include <functional>

#include "platform/ui/View.h"

namespace platform {

// Which part of a scroller a click hit.
enum class ScrollerPart { kNoPart, kDecrementPage, kKnob, kIncrementPage, kKnobSlot };

// A scroll bar: a track with a knob whose length shows the visible share of the document and whose
// position shows where the visible part is. Vertical when taller than wide. A click in the track pages
// toward it; dragging the knob scrolls continuously. The scroll view that owns it listens through
// setAction (platform-internal wiring).
class Scroller : public View {
public:
    using View::View;

    static double scrollerWidth() { return 16; }

    bool isVertical() const { return frame().height() >= frame().width(); }
    // 0 ... 1, the position of the visible part.
    double doubleValue() const { return value_; }
    void setDoubleValue(double value);
    // 0 ... 1, the visible share.
    double knobProportion() const { return proportion_; }
    void setKnobProportion(double proportion);
    bool isEnabled() const { return proportion_ < 1; }

    Rect rectForPart(ScrollerPart part) const;
    ScrollerPart testPart(const Point& pointInView) const;
    ScrollerPart hitPart() const { return hitPart_; }

    void setAction(std::function<void(Scroller&)> action) { action_ = std::move(action); }

    void drawRect(const Rect& dirty) override;
    void mouseDown(const Event& e) override;
    void mouseDragged(const Event& e) override;
    void mouseUp(const Event& e) override;
    bool acceptsFirstMouse(const Event*) override { return true; }

private:
    double along(const Point& p) const { return isVertical() ? p.y : p.x; }
    double trackLength() const { return isVertical() ? bounds().height() : bounds().width(); }

    double value_ = 0;
    double proportion_ = 1;
    ScrollerPart hitPart_ = ScrollerPart::kNoPart;
    double dragOffset_ = 0;
    std::function<void(Scroller&)> action_;
};

}  // namespace platform
