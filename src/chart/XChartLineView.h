// One pane of a chart: a plain model object holding its indicator line objects (the main series
// first), its name and index, and the overlay settings. The chart gives it its rectangle and drives
// it. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formula/originalData.h"
#include "platform/graphics/Geometry.h"
#include "platform/object/Object.h"

namespace chart {

struct XChartViewColor;
class XChartLineObject;
class XChartToolLine;
class XChartScaleYView;
class XChartView;

class XChartLineView : public platform::Object {
    HX_OBJECT(platform::Object)
    using Text = std::optional<std::string>;
    using LineObjects = std::vector<std::shared_ptr<XChartLineObject>>;

    XChartLineView() = default;
    ~XChartLineView() override;
    static std::shared_ptr<XChartLineView> initWithXChartView(const std::shared_ptr<XChartView>& chart,
                                                              XChartViewColor* color,
                                                              formula::tableData* sdbData,
                                                              formula::scaleXData* scaleX, int64_t index);
    std::shared_ptr<XChartView> getXChartView() const { return xChartView_.lock(); }
    void setChartIndex(int64_t index);
    int64_t chartIndex() const { return chartIndex_; }

    // Sets the formula of the line object at the index (a new one is appended for an index outside
    // the list); answers the index used.
    int64_t setFormula(const Text& formula, const Text& description, int64_t index, const Text& name,
                       bool redraw);
    int64_t setStatFormula(const Text& formula, int64_t index);
    int64_t setTitleFormula(const Text& formula, int64_t index);
    void runFormula();
    bool prepareLineViewQuery();
    void setChartStyle(int64_t masks);
    void clearFormula() { arrayLineObjects.clear(); }
    // Each line object's title line at the pane's top for an item (ChartTitleLine.cpp).
    void displayLineObjectDataAtCursorIndex(int64_t index);

    std::shared_ptr<XChartLineObject> getLineObjectAtIndex(int64_t index) const;
    bool removeLineObjectAtIndex(int64_t index);
    bool deleteObjectLine(const std::shared_ptr<XChartLineObject>& object);
    // The tool line a press picks: the previous one when still hit, else the main line object's hit
    // (or null); the previous one loses its handle when another (or none) is picked.
    std::shared_ptr<XChartToolLine> setToolLine(platform::Point p, const std::shared_ptr<XChartToolLine>& previous);

    int64_t getCoordinateYType() const { return coordinateYType_; }
    void setCoordinateYType(int64_t type);
    // The main line object's value-scale type (0 without one).
    int64_t getScaleYType() const;
    void setScaleYType(int64_t type);
    void setOverlie(int64_t type, int64_t baseDateTime, int64_t baseDateType, int64_t baseDateRelate);
    int64_t getOverlieType() const { return overlieType_; }
    int64_t getBaseDateTime() const { return baseDateTime_; }
    int64_t getBaseDateType() const { return baseDateType_; }
    int64_t getBaseDateRelate() const { return baseDateRelate_; }
    int64_t resetMaxMin();
    void pauseSDBQueryEngine();
    void restartSDBQueryEngine();
    void destroy();

    LineObjects arrayLineObjects;
    std::string name;
    bool canclose = true;
    bool isMinuteChart = false;
    bool hasLineObjectDataDisplay = false;
    bool bEnableMovingChart = false;
    platform::Rect frame;
    platform::Rect rectRange;
    // The main series' mid value as the value axes take it.
    double midValue = 0;
    bool midValueValid = false;

    // ---- layout, drawing and moving-chart drags (XChartLineViewDraw.cpp)
    void setFrame(const platform::Rect& r, int64_t leftWidth, int64_t rightWidth);
    void setFrameXYSwitching(const platform::Rect& r, int64_t leftWidth, int64_t rightWidth, int64_t height);
    void draw();
    void drawRect(const platform::Rect& rect);
    void drawValueScale(int64_t flag);
    void drawToolLine();
    void drawLast();
    void drawChartLineObjectTimeRange();
    bool isEnableMovingChart() const { return bEnableMovingChart; }
    void enableMovingChart(bool on);
    bool mouseDown(platform::Point p);
    bool mouseDragged(platform::Point p);
    bool mouseUp(platform::Point) { return false; }
    // Hover (ChartHover.cpp): the first line object on whose tip or title the point is.
    bool mouseMoved(platform::Point p);
    std::shared_ptr<XChartLineObject> getLineObjectTitleAtPoint(platform::Point p) const;
    bool doSetChartLineObjectAtPoint(platform::Point p);
    // Moves the overlay's base date to the item under a dragged base marker; true when handled.
    bool adjustIndicatorToPoint(platform::Point p);
    // Ends any drag; true when a base marker was dragged.
    bool resetDraggingOperation();
    bool bAdjustingBaseIndicator = false;
    std::shared_ptr<XChartScaleYView> leftScaleView, rightScaleView;
    platform::Rect rectGrap;
    double dMovingMaxData = 0, dMovingMinData = 0, dMovingBaseValue = 0;
    int64_t movingMode = 0;
    platform::Point ptMovingDown;
    platform::Rect rectMovingDown;
    double adjustMovingData = 0, dMovingDownMaxData = 0, dMovingDownMinData = 0;

  private:
    std::shared_ptr<XChartLineObject> newLineObject();

    std::weak_ptr<XChartView> xChartView_;
    XChartViewColor* pXChartViewColor_ = nullptr;
    formula::tableData* m_pSdbData_ = nullptr;
    formula::scaleXData* m_pScaleXData_ = nullptr;
    int64_t chartIndex_ = 0;
    int64_t coordinateYType_ = 0;
    int64_t overlieType_ = 0;
    int64_t baseDateTime_ = 0;
    int64_t baseDateType_ = 0;
    int64_t baseDateRelate_ = 0;
};

}  // namespace chart
