#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/Control.h"

namespace platform {

// A level indicator: a capacity bar between minValue and maxValue, continuous or in discrete segments
// (one per unit of the range, at most kMaxSegments). The fill is green, yellow from the warning value
// and red from the critical value (when the critical value lies below the warning value the low end is
// the bad one); equal warning and critical values colour nothing. An editable indicator takes its value
// from a click or drag along the bar and from the arrow keys, and sends the action.
class LevelIndicator : public Control {
    HX_OBJECT(Control)

    enum class Style : int { kRelevancy = 0, kContinuousCapacity = 1, kDiscreteCapacity = 2, kRating = 3 };
    static constexpr long kMaxSegments = 200;

    explicit LevelIndicator(const Rect& frame = {});

    Style levelIndicatorStyle() const { return style_; }
    // Relevancy and rating draw as the continuous bar.
    void setLevelIndicatorStyle(Style s);
    // Script-facing number of the style; unknown numbers are refused.
    long styleNumber() const { return static_cast<long>(style_); }
    void setStyleNumber(long s);

    double minValue() const { return min_; }
    // Non-finite values are refused; the value is kept within the limits.
    void setMinValue(double v);
    double maxValue() const { return max_; }
    void setMaxValue(double v);
    double warningValue() const { return warning_; }
    void setWarningValue(double v);
    double criticalValue() const { return critical_; }
    void setCriticalValue(double v);
    double doubleValue() const { return value_; }
    // Kept within the limits; non-finite refused; no action.
    void setDoubleValue(double v);
    bool isEditable() const { return editable_; }
    void setEditable(bool on) { changeProperty("editable", editable_, on); }

    // The segments the discrete style draws and how many of them are filled.
    long segmentCount() const;
    long filledSegments() const;
    // The colour the fill takes at the current value.
    Color fillColor() const;
    // The bar's box in the bounds (at most 18 high, centred).
    Rect barRect() const;

    bool acceptsFirstResponder() const override { return editable_ && isEnabled(); }
    bool acceptsFirstMouse(const Event*) override { return true; }
    void mouseDown(const Event& e) override;
    void mouseDragged(const Event& e) override;
    void keyDown(const Event& e) override;
    void drawRect(const Rect& dirty) override;

  private:
    void takeValueAt(const Event& e);

    Style style_ = Style::kDiscreteCapacity;
    double min_ = 0, max_ = 10, warning_ = 0, critical_ = 0, value_ = 0;
    bool editable_ = false;
};

}  // namespace platform
