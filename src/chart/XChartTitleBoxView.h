// The title box: a floating rounded box over the chart showing, row by row, the TITLE and TITLEIF
// records of a formula of its own at the cursor's item. The formula's TITLEBOX directive gives its
// size, colours and position and show rules. A model object drawing into the current context; the
// chart places it, shows or hides it and routes drags to it. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "formula/originalData.h"
#include "platform/graphics/Geometry.h"

namespace xbase {
class XChartButton;
}

namespace chart {

struct XChartViewColor;
class XChartLineObject;
class XChartView;

class XChartTitleBoxView {
  public:
    XChartTitleBoxView(const std::shared_ptr<XChartView>& chart, XChartViewColor* color,
                       const std::shared_ptr<xbase::XChartButton>& closeButton);
    ~XChartTitleBoxView();
    XChartTitleBoxView(const XChartTitleBoxView&) = delete;
    XChartTitleBoxView& operator=(const XChartTitleBoxView&) = delete;

    // A new text drops the compiled object; the next run compiles it.
    void setTitleBoxFormula(const std::string& formula);
    void setSdbData(formula::tableData* data, formula::scaleXData* scaleX);
    void compilerFormula();
    // Runs the formula over the chart's table; the frame takes the directive's size. A formula that
    // does not compile leaves the outputs of the last run.
    void runFormula();
    void drawDataValeAtIndex(int64_t index);
    // Draws the box and its rows; false (and the close button hidden) when hidden or without items.
    bool drawXChartViewData();
    // The rows from the rectangle's top; answers the widths drawn.
    platform::Size drawViewObjectLineText(XChartLineObject& L, const formula::originalData& data,
                                          const platform::Rect& R);

    void setPos(platform::Point p) { ptPos = p; }
    platform::Point getPos() const { return ptPos; }
    bool beginDragging(platform::Point p);
    bool dragging(platform::Point p);
    bool isAutoPosition() const { return orgData.TitleBox.nPosition == -1; }
    bool isFollowPosition() const { return orgData.TitleBox.nPosition == 2; }
    // 0 never shown, -1 only with the cursor in the chart, others always; the close button shows only for 1.
    int64_t getShowType();
    void setHidden(bool hidden);
    bool isHidden() const { return bHidded; }
    platform::Size size() const { return {double(orgData.TitleBox.width), double(orgData.TitleBox.height)}; }
    const formula::originalData& getOrgData() const { return orgData; }
    bool hasCompiledObject() const { return pFormulaObject != nullptr && nFormulaObjectLen > 0; }
    void destroy();

    platform::Rect frame;
    int64_t cursorIndex = 0;
    // Compiles done, for tests.
    int64_t compileCount = 0;

  private:
    bool hasItems() const;
    void releaseObject();

    std::weak_ptr<XChartView> xChartView;
    XChartViewColor* pxChartViewColor = nullptr;
    platform::Point ptPos, ptDown;
    platform::Rect rectDown;
    int32_t nDraggingMode = 0;
    bool bHidded = false;
    bool destroyed_ = false;
    std::string stringFormula;
    uint8_t* pFormulaObject = nullptr;
    int32_t nFormulaObjectLen = 0;
    formula::originalData orgData{};
    formula::tableData* m_pSdbData = nullptr;
    formula::scaleXData* m_pScaleX = nullptr;
    std::weak_ptr<xbase::XChartButton> btnCloseView;
};

}  // namespace chart
