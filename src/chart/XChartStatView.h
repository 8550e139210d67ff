// The statistics box of a chart: an interval of items the user marks, shown as a filled area over the
// main pane and a floating box with the interval's dates, its item count and the rows of the main
// indicator's statistics formula run over the interval. Step buttons move either end by one item; the
// area's borders drag either end; the box itself moves. Draws into the chart's current context (y up).
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "formula/HHMarkOutput.h"
#include "formula/originalData.h"
#include "platform/graphics/Geometry.h"
#include "platform/object/Object.h"

namespace xbase {
class XChartButton;
}

namespace chart {

class XChartLineObject;
class XChartView;

class XChartStatView : public platform::Object {
    HX_OBJECT(platform::Object)
  public:
    static constexpr int32_t kOutputStat = 25;

    XChartStatView() = default;
    ~XChartStatView() override;
    static std::shared_ptr<XChartStatView> initWithXChart(
        const std::shared_ptr<XChartView>& chart, const std::shared_ptr<xbase::XChartButton>& closeView,
        const std::shared_ptr<xbase::XChartButton>& closeBox,
        const std::shared_ptr<xbase::XChartButton>& maxRestore);

    // Chooses the interval between the items at the two points' x and runs; answers the box's size.
    platform::Size setStatLineObject(const std::shared_ptr<XChartLineObject>& object, platform::Point from,
                                     platform::Point to, formula::tableData* sdbData,
                                     formula::scaleXData* scaleX);
    // The same between two items.
    platform::Size setStatItems(const std::shared_ptr<XChartLineObject>& object, int64_t begin, int64_t end,
                                formula::tableData* sdbData, formula::scaleXData* scaleX);
    void runFormula();
    void setStatFormula(const std::string& formula);
    // Finds the interval's items again from its dates (after new data) and runs.
    void calcIndexFromDateTime();
    void checkBeginAndEndIndex();

    void drawStatArea();
    void drawStatBox() { drawRect(frame); }
    void drawRect(const platform::Rect& rect);
    void drawAdjustButtonInRect(const platform::Rect& r, int64_t focus) const;
    platform::Rect getStatAreaRect() const;
    std::optional<std::string> getStatDataString(const formula::StatDefine& stat) const;
    // The count text: the format with the count when it holds exactly one integer conversion, else
    // the format as text followed by the count.
    static std::string countText(const std::string& format, int64_t count);
    platform::Rect getLeftBorderCursorRect() const;
    platform::Rect getRightBorderCursorRect() const;
    void resetCursorRects(XChartView& chart) const;

    void setPos(platform::Point p);
    bool isAutoPosition() const { return true; }
    bool isAutoShow() const { return false; }
    int8_t beginDragging(platform::Point p);
    int8_t dragging(platform::Point p);
    int64_t mouseMove(platform::Point p);
    int64_t mouseDown(platform::Point p);
    void destroy();

    int64_t statBeginIndex() const { return statBeginIndex_; }
    int64_t statEndIndex() const { return statEndIndex_; }
    const formula::originalData& runData() const { return orgData; }

    platform::Rect frame;
    int64_t restoreBeginIndex = 0, restoreChartItems = 0;
    formula::chartGraphicStatBox statBox{};
    double dMax = 0, dMin = 0;
    int64_t beginDateTime = 0, endDateTime = 0;
    int64_t adjustButton = 0;
    int32_t nDraggingMode = 0;
    platform::Rect rectAdjustBegin, rectAdjustEnd;
    // Runs made, for tests.
    int64_t runs = 0;

  private:
    int64_t lastItem() const;
    int64_t dateTimeAt(int64_t index) const;
    int64_t indexAtX(double x) const;
    void compilerFormula();

    std::weak_ptr<XChartLineObject> lineObject_;
    std::weak_ptr<XChartView> xChartView_;
    std::weak_ptr<xbase::XChartButton> btnCloseView_, btnCloseBox_, btnMaxRestore_;
    platform::Point ptPos_, ptDown_;
    platform::Rect rectDown_;
    std::string stringFormula_;
    uint8_t* pFormulaObject_ = nullptr;
    int32_t nFormulaObjectLen_ = 0;
    formula::originalData orgData{};
    formula::tableData* m_pSdbData_ = nullptr;
    formula::scaleXData* m_pScaleX_ = nullptr;
    int64_t statBeginIndex_ = 0, statEndIndex_ = 0;
};

}  // namespace chart
