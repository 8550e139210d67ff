// The minimap of one security's day series: the value column of a MINIMAP answer as a filled line, an
// optional date scale and a range cursor with a grip at each end. Dragging sends the range's dates as the
// 0x10110001 x-action (a chart shows them); a chart's 0x10010001 range moves the cursor without sending.
// The query's database, table, cycle and code are key/value entries. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "xbase/XView.h"

namespace connection { class ZHFCTableBasePacket; }

namespace xviews {

// Colour integers: red in the low byte, alpha in the high one.
struct XThumbnailColor {
    int64_t borderColor, background, lineColor, fillColor, xScaleColor, cursorBorderColor, cursorBackground,
        cursorBarColor;
};
// Light colours for scheme 0 only, dark ones for every other number.
void SetXThumbnailColorScheme(int64_t scheme);
XThumbnailColor& applicationThumbnailColor();

class XThumbnailView : public xbase::XView {
    HX_OBJECT(xbase::XView)
    static constexpr const char* kQueryText =
        "minimap  match from {dbName}.{tbName}/{tbCycle} fixed '{ZelkCode}' where _date>19000101";
    static constexpr int64_t kFirstBeginDate = 20140101;
    static constexpr int64_t kFirstEndDate = 20161016;
    enum : int64_t { kAdjustIdle = -2, kAdjustLeft = -1, kAdjustRange = 0, kAdjustRight = 1 };

    XThumbnailView();
    ~XThumbnailView() override;

    void initSql() override;
    // Commits only a MINIMAP statement (placeholders filled); anything else is logged and not sent.
    void querySQL() override;
    void doReceive(const data::ZEQueryModel& query) override;
    int64_t receiveXAction(const std::shared_ptr<xbase::XActionPacket>& action) override;

    void calcMaxMin();
    // The range from the first row dated on or after the begin date to the last row (from row 1 on)
    // dated on or before the end date; both yyyymmdd. No such rows: no range.
    void setCursorDate(int64_t beginDate, int64_t endDate);
    double getYFromIndex(int64_t row) const;
    void resetCursorRects() override;
    void setFrame(const platform::Rect& frame) override;
    void reflashView();

    void mouseDown(const platform::Event& e) override;
    void mouseDragged(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    void drawRect(const platform::Rect& dirtyRect) override;

    const XThumbnailColor& thumbnailColor() const { return thumbnailColor_; }
    void setThumbnailColor(const XThumbnailColor& color) { thumbnailColor_ = color; }
    int64_t rows() const;
    // The date (yyyymmdd) of a row, 0 outside the table.
    int64_t dateAtRow(int64_t row) const;
    platform::Rect mapRect() const;

    double dMax = 0, dMin = 0;
    int64_t dataIndex = -1;
    double deltaY = 0;
    platform::Rect rectMap, rectCursor, rectAdjustLeft, rectAdjustRight;
    int64_t adjustIndex = kAdjustIdle;
    int64_t beginIndex = -1, endIndex = -1;
    double offsetDragged = 0;
    int64_t beginDragged = 0, endDragged = 0;
    std::shared_ptr<xbase::XActionPacket> actionBeginToEnd;
    std::shared_ptr<connection::ZHFCTableBasePacket> tablePacket;
    bool bShowXScale = false;
    bool useSystemColorScheme = true;
    bool bShowBorder = false;
    std::string xScaleFontName = "Helvetica Neue";
    int64_t xScalePointFontSize = 10;

    // The dates the range was last set to: the next answer keeps them (the fixed first dates until then).
    int64_t cursorBeginDate = kFirstBeginDate, cursorEndDate = kFirstEndDate;
    int64_t answers = 0;

  private:
    void computeRects();
    XThumbnailColor thumbnailColor_;
};

// A range x-action's value as yyyymmdd: dates pass, a chart's time value (milliseconds of the market's
// clock in the low 48 bits) becomes its day; 0 stays 0.
int64_t RangeValueToDate(int64_t value);

}  // namespace xviews
