// The chart's title line: the TITLE and TITLEIF records of every line object at the cursor's item,
// one after another on one strip. A model object that draws into the current context.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Geometry.h"

namespace formula {
struct originalData;
struct scaleXData;
struct tagMarkOutput;
}  // namespace formula

namespace chart {

struct XChartViewColor;
class XChartView;
class XChartLineObject;

// One TITLE or TITLEIF record at an item as the title line and the title box show it: its label,
// its value (none when the record has none there) and what follows the value.
struct TitleRow {
    std::string label;
    uint32_t labelColor = 0;
    std::optional<std::string> value;
    uint32_t color = 0;
    bool dateTime = false;
    enum class Suffix { kNone, kUp, kDown, kGap, kText } suffix = Suffix::kNone;
    std::string suffixText;
    uint32_t suffixColor = 0;
};
// None for other records and for a record that does not show at the item (kept within its count).
std::optional<TitleRow> TitleRecordAt(const XChartLineObject& L, const formula::tagMarkOutput& out,
                                      int64_t item, const formula::scaleXData* axis,
                                      const XChartViewColor& colors);

class XChartTitleView {
  public:
    XChartTitleView(const std::shared_ptr<XChartView>& view, XChartViewColor* color);
    // Draws the whole line for an item of the main series' run record.
    void drawDataVale(const formula::originalData* mainData, int64_t index);
    void drawXChartViewDataInRect(platform::Rect rect);
    // Draws one line object's title records from the rectangle's left edge; answers their width.
    platform::Size drawViewObjectLineText(XChartLineObject& object, const formula::originalData& data,
                                          const platform::Rect& rect);

    platform::Rect frame;
    int64_t cursorIndex = 0;

  private:
    std::weak_ptr<XChartView> xChartView;
    XChartViewColor* pxChartViewColor = nullptr;
    const formula::originalData* pOrgData = nullptr;
};

}  // namespace chart
