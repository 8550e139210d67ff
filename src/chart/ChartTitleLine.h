// The chart's title line: the TITLE and TITLEIF records of every line object at the cursor's item,
// one after another on one strip. A model object that draws into the current context.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/graphics/Geometry.h"

struct originalData;

namespace chart {

struct XChartViewColor;
class XChartView;
class XChartLineObject;

class XChartTitleView {
  public:
    XChartTitleView(const std::shared_ptr<XChartView>& view, XChartViewColor* color);
    // Draws the whole line for an item of the main series' run record.
    void drawDataVale(const originalData* mainData, int64_t index);
    void drawXChartViewDataInRect(platform::Rect rect);
    // Draws one line object's title records from the rectangle's left edge; answers their width.
    platform::Size drawViewObjectLineText(XChartLineObject& object, const originalData& data,
                                          const platform::Rect& rect);

    platform::Rect frame;
    int64_t cursorIndex = 0;

  private:
    std::weak_ptr<XChartView> xChartView;
    XChartViewColor* pxChartViewColor = nullptr;
    const originalData* pOrgData = nullptr;
};

}  // namespace chart
