// The chart's one shared time axis: a plain object owning the visible item window and the item
// geometry, placing the label dots of date-time scales and drawing the axis strip and the panes'
// vertical grid lines into the chart view's current context (not flipped). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formula/originalData.h"
#include "platform/graphics/Geometry.h"

namespace chart {

struct XChartViewColor;
class XChartView;
class XChartLineObject;

// Calendar fields of a stamp (low 48 bits: milliseconds since 1970 of its own wall clock, read as UTC).
struct StampFields {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, weekday = 4;
    int64_t date() const { return year * 10000LL + month * 100 + day; }
    int minuteOfDay() const { return hour * 60 + minute; }
};
int64_t StampSeconds(int64_t stamp);
StampFields BreakStamp(int64_t stamp);
// "yyyy", "YYYY", "yy", "YY", "MM", "dd", "HH", "h", "mm", "m", "ss" and "EEEEE" (the weekday's
// Chinese character); other characters are copied.
std::string FormatStamp(int64_t stamp, const std::string& pattern);
// 0 Sunday .. 6 Saturday of a yyyymmdd date.
int WeekdayOfDate(int64_t date);

class XChartScaleXView {
  public:
    static constexpr int kMaxDots = 128;
    static constexpr uint32_t kEmphasis = 0x80000000u;
    enum Kind : uint32_t {
        kHourMinuteSecond = 0x02,
        kHourMinute = 0x03,
        kYear = 0x04,
        kMonth = 0x05,
        kMonthDay = 0x06,
        kMonthDayDash = 0x07,
        kDay = 0x08,
        kShortDate = 0x10,
        kLongDate = 0x11
    };
    static int64_t dotItem(uint32_t dot) { return dot & 0xFFFFFF; }
    static uint32_t dotKind(uint32_t dot) { return (dot >> 24) & 0x7F; }

    XChartScaleXView(const std::shared_ptr<XChartView>& chart, XChartViewColor* color);

    void setChartScaleX(formula::scaleXData* scaleX) { m_pScaleX = scaleX; }
    void setLineObject(const std::shared_ptr<XChartLineObject>& object) { lineObject = object; }
    void setChartBegin(int64_t begin, int64_t items, double offset);
    double getItemWidth();
    // Item centre along the axis, on half points; and the item under a position.
    double getScaleXFromIndex(int64_t index) const;
    int64_t getIndexFromScaleX(double x) const;
    int64_t getValidBeginIndex();
    void calcScaleLineDot();
    void draw();
    void drawScaleLineInRect(const platform::Rect& r);
    int32_t getIndexFromDate(int64_t stamp) const;
    int64_t getDateTimeFromIndex(int64_t index) const;
    void setChartCursorIndex(int64_t index) { cursorIndex = index; }
    void setChartCursorIndex(int64_t index, int64_t type) {
        cursorIndex = index;
        cursorType = type;
    }
    void showCorsur(bool show) { bShowCursor = show; }

    // The chart's style bits, from the chart view.
    int64_t styleMasks() const;

    // A label of the vertical strip drawn when the axes are swapped; that strip places its labels
    // while drawing, each with a tick at its item's position from the strip's right edge.
    struct StripLabel {
        int64_t item = 0;
        std::string text;
        bool emphasis = false;
        platform::Rect box;
        bool rightAligned = true;
    };
    struct SwappedStrip {
        std::vector<StripLabel> labels;
        std::vector<double> ticks;
    };
    SwappedStrip placeSwappedDateTime();

    formula::scaleXData* m_pScaleX = nullptr;
    bool bShowCursor = false;
    XChartViewColor* pxChartViewColor = nullptr;
    std::weak_ptr<XChartView> xChartView;
    std::shared_ptr<XChartLineObject> lineObject;
    platform::Rect rectGrp;
    int64_t validBeginIndex = 0;
    uint32_t nScaleDotIndex[kMaxDots] = {};
    int32_t nScaleDots = 0;
    double offsetX = 0;
    double dItemWidth = 1;
    int64_t cursorType = 0;
    int64_t cursorIndex = 0;
    int64_t chartType = 0;
    int64_t beginIndex = 0;
    int64_t chartItems = 150;
    platform::Rect frame;
    // Style bits used when no chart view is attached (tests of the axis alone).
    int64_t ownStyleMasks = 0;

  private:
    bool addDot(uint32_t dot);
    // The month step of period labels that need `need` points, by the width of an item.
    static int64_t monthStep(double need, double itemWidth);
    void placePeriodDots(int64_t b, double sampleW, double sampleH);
    void placeIntradayDots(int64_t b);
    void placeTimeLabels(int64_t start, int64_t used, double timeGap, int prevMinute, int64_t prevSec);
    void drawDateTimeStrip();
    void drawValueStrip();
    void drawTextStrip();
    void placeSwappedPeriod(int64_t b, SwappedStrip& out);
    void placeSwappedIntraday(int64_t b, SwappedStrip& out);
    void drawSwappedDateTimeStrip();
    void drawSwappedTextStrip();
    // The grey box with the cursor item's time at a position of the strip.
    void drawCursorBox(double x, double y, double h, const char* intraday, const char* period);
};

}  // namespace chart
