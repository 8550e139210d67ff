// A value axis beside a pane: a plain object drawing the labels, ticks and edge line of its strip from
// the pane's first line object's scale, into the chart view's current context (not flipped).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/graphics/Geometry.h"

namespace chart {

struct XChartViewColor;
class XChartLineView;

class XChartScaleYView {
  public:
    explicit XChartScaleYView(XChartViewColor* color) : pxChartViewColor(color) {}
    void setLineView(const std::shared_ptr<XChartLineView>& pane, int32_t align) {
        myLineView = pane;
        m_nCoordAlign = align;
    }
    void setMidValue(double value, bool valid) {
        dMidValue = value;
        bMidValue = valid;
    }
    void setOverlieType(int64_t type, double base) {
        overlieType = type;
        baseValue = base;
    }
    void draw(int64_t flag) { drawRect(frame, flag); }
    void drawRect(const platform::Rect& r, int64_t flag);

    std::weak_ptr<XChartLineView> myLineView;
    int32_t m_nCoordAlign = 0;
    XChartViewColor* pxChartViewColor = nullptr;
    double dMidValue = 0;
    bool bMidValue = false;
    int64_t overlieType = 0;
    double baseValue = 0;
    int64_t cursorType = 0;
    platform::Rect frame;

  private:
    void drawCoordinateForMinute(const platform::Rect& r);
    void drawCoordinateForK(const platform::Rect& r, bool switched);
};

}  // namespace chart
