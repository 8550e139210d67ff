// The list of a chart's tool lines in the tool box's popover: a header row per indicator that carries
// lines, then a row per line with its colour, style, width, lock and visibility and its name. A click
// makes a row's line the active one; on the active row the lock and eye toggle and the trash deletes.
// It keeps no tool-line data: every draw reads the chart again. Not flipped. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace chart {

class XChartView;
class XChartToolLine;

class XChartToolLinesList : public platform::View {
    HX_OBJECT(platform::View)
  public:
    // Which icon is under the mouse.
    enum Status : int64_t { kNone = 0, kColor = 4, kLineStyle = 5, kLineWidth = 6, kLock = 7, kShow = 8, kDelete = 9 };
    static constexpr double kRowHeight = 24, kMinHeight = 230;

    XChartToolLinesList() = default;
    explicit XChartToolLinesList(const std::shared_ptr<XChartView>& chart);

    void destroy();
    bool isFlipped() const override { return false; }
    bool acceptsFirstResponder() const override { return true; }
    void drawRect(const platform::Rect& dirty) override;
    void mouseDown(const platform::Event& e) override;
    void mouseMoved(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    // The same with points in the list's coordinates.
    void mouseDownAtPoint(platform::Point p);
    void mouseMovedAtPoint(platform::Point p);
    void mouseUpAtPoint(platform::Point p);
    static void drawFunctionFocusRect(const platform::Rect& r);

    // The height the rows need (at least 230), as the last draw found it.
    double neededHeight() const { return neededHeight_; }
    // One row as last drawn: a header (no line) or a tool line's row, its text and bottom y.
    struct Row {
        std::weak_ptr<XChartToolLine> line;
        std::string text;
        double y = 0;
    };
    const std::vector<Row>& rows() const { return rows_; }

    std::shared_ptr<XChartToolLine> toolLineMouseOn;
    platform::Rect rectColor, rectLineStyle, rectLineWidth, rectLock, rectShow, rectDelete;
    int64_t operatorStatus = kNone;
    int64_t background = 0xFFB4B4B4;

  private:
    // The line of the first row (walking order) whose band y .. y + 24 holds the y.
    std::shared_ptr<XChartToolLine> lineAtY(double y) const;
    int64_t statusAt(platform::Point p, bool wholePoint) const;

    std::weak_ptr<XChartView> chartView_;
    std::vector<Row> rows_;
    double neededHeight_ = kMinHeight;
};

}  // namespace chart
