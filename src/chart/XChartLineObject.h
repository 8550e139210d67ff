// One indicator of one pane: the formula's identity and text, its compiled object, the run record it
// shares with the formula engine, the user's parameter and line settings, and the extra queries its
// formula reads. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart/ChartScale.h"
#include "connect/SDBAnswerListener.h"
#include "data/ZEQueryModel.h"
#include "chart/XChartToolLine.h"
#include "formula/LineObjectParam.h"
#include "formula/originalData.h"
#include "platform/graphics/Geometry.h"
#include "platform/object/Object.h"

namespace connection { class SDBQueryDataPacket; }
namespace formula { struct tagMarkOutput; }

namespace platform {
class BezierPath;
class Font;
}  // namespace platform

namespace platform {
class Menu;
class XMLElement;
}  // namespace platform

namespace chart {

struct XChartViewColor;
class XChartLineView;
class XChartView;

// The user's settings of a line object; they survive recompiles and are saved.
struct LineObjectSettings {
    int32_t nLines = 0;
    char b_specialFlag = 0;
    formula::analysis_ParamUnion param[16] = {};
    char b_DrawFlag[16] = {};
    int64_t lineColor[16] = {};
    char lineWidth[16] = {};
    char lineType[16] = {};
    char lineMask[16] = {};
};

class XChartLineObject : public platform::Object,
                         public ToolLineCoords,
                         public connection::SDBAnswerListener {
    HX_OBJECT(platform::Object)
    using Text = std::optional<std::string>;
    static constexpr int kMaxQueries = 16;

    XChartLineObject() = default;
    ~XChartLineObject() override;
    static std::shared_ptr<XChartLineObject> initWithXChartView(const std::shared_ptr<XChartLineView>& pane,
                                                                XChartViewColor* color,
                                                                formula::tableData* sdbData,
                                                                formula::scaleXData* scaleX);

    void setLineObjectIndex(int64_t index, int64_t chartIndex);
    void setChartStyleMasks(int64_t masks) { chartStyleMasks = masks; }
    // The display name comes from the formula store; `name` is not used.
    void setFormula(const Text& formulaID, const Text& name, const Text& formula, const Text& description,
                    bool redraw);
    void setStatFormula(const Text& formula);
    void setTitleFormula(const Text& formula);
    const std::string& getStatFormula() const { return stringStatFormula; }
    const std::string& getTitleFormula() const { return stringTitleFormula; }
    void compilerFormula();
    void runFormula();
    void didEditFormula();
    void destroy();

    const std::string& getFormulaID() const { return stringFormulaID; }
    const std::string& getFormulaName() const { return stringFormulaName; }
    const std::string& getFormula() const { return stringFormula; }
    const std::string& getFormulaDes() const { return stringFormulaDes; }
    const formula::originalData& getOrgData() const { return orgData; }
    formula::originalData& orgDataRef() { return orgData; }
    bool hasCompiledObject() const { return pFormulaObject != nullptr && nFormulaObjectLen > 0; }
    // The value of the first output line at an item; 0 without one.
    double getCursorValueAtIndex(int64_t index) const;

    // The cursor date-time text of an x-axis item; none outside the held items or without a date.
    Text getXDateTimeValue(int64_t index) const;

    // ---- saved parameters: a "lineobject" element holding a "param" element of six lists
    void setSerialData(const platform::XMLElement& element);
    void loadParamFromXML(const platform::XMLElement& element);
    // Appends the "lineobject" element of the user's settings to a parent. Text parameters also keep
    // their whole text in "strtextparam" (hex of each text, empty for other parameters) beside the
    // 16 numbers of "strparam", which older readers take.
    platform::XMLElement appendSerialData(platform::XMLElement parent) const;
    void appendSerialParam(platform::XMLElement parent) const;

    // The formula editor through the chart services; a saved edit recompiles and reruns.
    bool doEditFormula();

    // ---- extra queries
    bool prepareLineObjectQuery();
    void closeQuery();
    void pauseSDBQueryEngine();
    void restartSDBQueryEngine();
    void doReceive(const data::ZEQueryModel& query);
    // Its extra queries' answers (SDBAnswerListener).
    void queryReceived(const std::shared_ptr<connection::SDBQueryDataPacket>& packet) override {
        doReceive(data::ZEQueryModel(packet));
    }
    void queryAfterAnswer(const std::shared_ptr<connection::SDBQueryDataPacket>& packet) override {
        doAfterQuery(data::ZEQueryModel(packet));
    }
    // The extra queries' statements are made again from the formula's data fields.
    void statementFor(const std::shared_ptr<connection::SDBQueryDataPacket>&) override {
        prepareLineObjectQuery();
    }
    void doAfterQuery(const data::ZEQueryModel& query);
    int64_t queryIndexAt(int i) const { return queryIndex[i]; }
    int64_t queryItemsCount() const { return queryItems; }

    std::shared_ptr<XChartLineView> lineViewRef() const { return lineView.lock(); }
    std::shared_ptr<XChartView> chartView() const;

    // The generic object name: the formula's name.
    std::string name;
    int64_t lineObjectIndex = 0;
    int64_t chartIndex = 0;
    int64_t chartStyleMasks = 0;
    int64_t order = 0;
    std::string stringFormulaID;
    std::string stringFormulaName;
    std::string stringFormula;
    std::string stringFormulaDes;
    std::string stringStatFormula;
    std::string stringTitleFormula;
    bool bHasSerialData = false;
    bool bDidEditFormula = false;
    bool isOK = false;
    bool isNeedsCalcMaxMin = true;
    bool isNeedsReAdjustGrpMaxMin = true;
    int32_t chartDec = 0;
    int64_t isMinuteChart = 0;
    int64_t scaleYType = 0;
    LineObjectSettings m_Param;
    // The user's drawn tool lines on this indicator, in creation (or stream) order.
    std::vector<std::shared_ptr<XChartToolLine>> arrayToolLines;

    // ---- tool lines (XChartLineObjectTools.cpp)
    std::shared_ptr<XChartToolLine> createToolLine(int32_t kind, platform::Point p, const std::string& fixedKey);
    // The last tool line under the point, asked from the last to the first.
    std::shared_ptr<XChartToolLine> hitTestToolLine(platform::Point p);
    bool toolLinesChanged() const;
    void clearToolLinesChanged();
    // 1 or 0 from the first tool line; -1 without one.
    int isFirstToolLineHidden() const;
    int isFirstToolLineLocked() const;
    void hideAllToolLines(bool on);
    void lockAllToolLines(bool on);
    // Removes one tool line; false when it is not this object's.
    bool doDeleteToolLine(const std::shared_ptr<XChartToolLine>& line);
    // Every tool line (all), or the unlocked ones.
    void removeAllToolLines(bool all);
    void doDeleteAllToolLines() { removeAllToolLines(false); }
    // The stream of the tool lines' records; empty without tool lines.
    std::vector<uint8_t> getToolLinesData();
    // Replaces every tool line by those of a stream; records that do not load are skipped.
    void restoreToolLines(const uint8_t* data, size_t size);
    // Draws the tool lines: first those in the chart rectangle, then those in the extended one.
    void drawToolLines();
    std::shared_ptr<ToolLineCoords> toolCoords();

    int64_t toolIndexFromX(double x) const override;
    double toolValueFromY(double y) const override;
    double toolXFromIndex(int64_t index) const override;
    double toolYFromValue(double value) const override;
    int64_t toolIndexFromDateTime(int64_t t) const override;
    int64_t toolDateTimeFromIndex(int64_t index) const override;
    int64_t toolBufferItems() const override;
    int64_t toolTotalItems() const override;
    int64_t toolEndIndex() const override { return endIndex; }
    double toolMinValue() const override { return scaleY.dGrpMin; }
    double toolMaxValue() const override { return scaleY.dGrpMax; }
    int32_t toolChartDec() const override { return chartDec; }
    std::optional<std::string> toolBaseLineName(int line) const override;
    bool toolFixedPos(const std::string& name, int64_t index, double& v) const override;
    int toolScaleType() const override { return scaleY.coordinateType == 1 ? 1 : 0; }
    platform::Rect toolViewFrame() const override;
    ToolSeries toolSeriesNamed(const std::string& name) const override;
    ToolSeries toolFirstSeries() const override;
    uint32_t toolHandleFill() const override;
    uint32_t toolHandleStroke() const override;
    void toolDelete(XChartToolLine& line) override;
    void toolRedisplay() override;
    formula::analysis_LineProperty m_Prop{};
    // Compiles done, for callers that check a text change costs none.
    int64_t compileCount = 0;

    // ---- value scales and mapping (XChartLineObjectScale.cpp)
    // Lays the object out in a pane and computes its range and scales; answers the y range and
    // whether it is valid.
    bool calcMax(double* max, double* min, const platform::Rect& rect, const platform::Rect& extRect);
    void calcMaxMin();
    void calcScaleMaxMin();
    void setScaleYMax(double max, double min);
    void setChartBeginAndEndIndex();
    void setCoordinateYType(int64_t type) { scaleY.coordinateType = type == 1 ? 1 : 0; }
    int64_t getCoordinateYType() const { return scaleY.coordinateType; }
    void setGraphicRect(const platform::Rect& r) { rectGrp = r; }
    const platform::Rect& getGraphicRect() const { return rectGrp; }
    void adjustGraphicRect();
    void adjustGraphicRectWithMax(bool above, double max, bool below, double min, int64_t fontHeight);
    double getScaleYFromValue(double v) const;
    double getScaleXFromValue(double v) const;
    double getScaleYValueFromY(double y);
    double getScaleXValueFromX(double x);
    platform::Point getCoordinateFromIndex(int64_t index, double value) const;
    // Item centre (unsnapped) and item under a position; items per point.
    double getScaleXFromIndex(int64_t index) const;
    int64_t getIndexFromScaleX(double x) const;
    double getScaleXDelta() const { return dItemWidth > 0 && dItemWidth < 1 ? 1 / dItemWidth : 1.0; }
    // Value text with the line object's decimals, or `minDecimals` when more.
    std::string getScaleValueStr(double value, double divisor, int minDecimals = 0) const;
    std::string getScaleYStringFromValue(double v) const { return getScaleValueStr(v, double(scaleY.iX10)); }
    std::string getScaleXStringFromValue(double v) const { return getScaleValueStr(v, double(scaleX.iX10)); }
    std::string getScaleYStringFromValue(bool rightScale, double v) const;
    std::optional<std::string> getDateTimeStringAtIndex(int64_t index) const;
    double getCoordinateMidValue() const { return orgData.dMidValue; }
    // The widest x-axis text of the visible items (by kind of x axis) measured in the font; width
    // and height exchanged for a text axis whose labels stand upright.
    platform::Size getScaleSizeWithAttributes(const platform::Font& font) const;
    uint32_t getChartLineColor(int64_t value) const;

    // ---- drawing (ChartLineDraw.cpp)
    // Draws every item even where several share a point column (benchmark references and picture
    // comparisons); the chart itself fills one span per column there.
    static inline bool drawEveryItem = false;
    // Items closer than this (points) draw a solid thin line as one span per pixel column: antialiased
    // strokes of such short steep segments cost several times a whole frame's other drawing.
    static constexpr double kColumnLineItemWidth = 4;
    void drawRect(const platform::Rect& rect);
    void drawLines();
    void drawLineBackground();
    void drawScale();
    void drawLast();
    void drawChartLineObjectTimeRange();
    void drawLine(const double* values, int64_t begin, int64_t end, int64_t color, int64_t width,
                  int64_t type, int64_t mask, double firstValue);
    void showMaxMin(const formula::tagMarkOutput& out);

    // ---- texts, numbers, dates, marks, icons and flags (ChartTextDraw.cpp, ChartIcons.cpp)
    // Draws an output record of those kinds (types 6 to 12, 14, 15 and 22); marks write their hit
    // rectangles back into the record.
    void drawTextOutput(formula::tagMarkOutput& out);
    void drawMarkLastFlag(const formula::tagMarkOutput& out);
    // One icon with its box's lower left corner at the point; colour 0xAABBGGRR.
    void drawKChartIcon(int32_t icon, platform::Point at, uint32_t color);
    // The tip of the marks under a point: their texts, or a query mark's query and tip size.
    struct LineTip {
        std::string text;
        platform::Rect rect;
        bool query = false;
        int32_t width = 0, height = 0;
    };
    std::optional<LineTip> hitTestLineTip(platform::Point point) const;

    // ---- pointer over the pane (ChartHover.cpp)
    // Shows the tip of the marks under the point through the chart and answers true; else updates the
    // title hover and the base marker's drag state and answers whether the point is on the title.
    bool mouseMovedOnLineObjectAtPoint(platform::Point point);
    // The title's hover state at the last move (the point is not consulted).
    bool getLineObjectTitleAtPoint(platform::Point) const { return isOnTitle; }
    // A press on the title opens the parameter settings; true when the point is on it.
    bool doSetChartLineObjectAtPoint(platform::Point point);
    // The parameter dialog; its contents come with the dialogs of the chart, until then it logs.
    void doSetParameter();
    // After the user changed a parameter: new range, rerun, the settings saved in the user's
    // parameter file, and a redraw.
    void doParameterChanged();
    // The title's menu "LineObject": parameters and usage, the formula editor (enabled only with the
    // chart's line style flag 8), a separator and "删除指标", which runs the delete action.
    std::shared_ptr<platform::Menu> createContextMenuOnTitle(
        std::function<void(const std::shared_ptr<XChartLineObject>&)> deleteAction);
    int64_t parameterDialogs = 0;

    // ---- the overlay's base marker (ChartHover.cpp)
    // Drawn at the base item and value in overlay mode; larger and captioned while dragged.
    void drawOverlieBaseIndicator();
    // A point on the marker starts dragging it; any other point ends a drag. Answers whether it is on it.
    bool hittestOverlieBaseIndicatorAtPoint(platform::Point point);
    // While dragging: the date-time of the item under x (clamped to the last item), storing its
    // distance from the last item; -1 otherwise.
    int64_t adjustIndicatorToPoint(double x);
    // Ends a drag; true when one was going on.
    bool resetDraggingOperation();
    // The marker can be shown: overlay on, a base item and a usable base value.
    bool hasBaseIndicator() const;
    platform::Rect rectBaseIndicator;
    bool bAdjustingBaseIndicator = false;

    // ---- the pane's title line of this indicator (ChartTitleLine.cpp)
    platform::Rect drawLineValueAtIndex(int64_t index, const platform::Rect& rect);
    // The title line's texts at an item: the indicator's name with its parameters, then each shown
    // output line's label and value, with its move from the item before (1 up, -1 down).
    struct TitleLabel {
        std::string text;
        int line = 0;
        int trend = 0;
        bool hasTrend = false;
    };
    std::vector<TitleLabel> titleLabelsAtIndex(int64_t index, std::string* name) const;
    platform::Rect rectTitle;
    bool isOnTitle = false;
    XChartViewColor* colors() const { return pxChartViewColor; }
    const formula::scaleXData* scaleXRecord() const { return m_pScaleXData; }

    XChartLineObjectScale scaleY, scaleX;
    platform::Rect rectChart, rectRange, rectGrp, rectTimeRange;
    int64_t chartType = 0;
    int64_t beginIndex = 0, endIndex = -1;
    double dItemWidth = 1;
    double axisOffsetX = 0;
    bool isValidedMaxMin = false;
    int64_t overlieType = 0;
    double baseValue = 0, maxPercent = 0, minPercent = 0;

    // ---- overlay on a percentage scale (XChartLineObjectOverlay.cpp)
    // The base date-time of a base kind: 0 and 6 the window's start, 1 the year's start, 2 the item
    // `relate` before the last, 4 and 5 the window's high and low, others the given date-time.
    int64_t calcBaseDateTime(int64_t type, int64_t dateTime, int64_t relate);
    // Stores the mode and date-time and answers the base value found in the first output line.
    double setOverlieType(int64_t type, int64_t dateTime);
    void setOverlieType(int64_t type, int64_t dateTime, double value);
    double getBaseValueAtBaseDateTime(int64_t dateTime);
    // The item of the window's high (or low) and its value; -1 and the invalid value without one.
    int64_t calcMaxMinIndexInGraph(bool high, double* value) const;
    void getOverlieMaxPercent(double* max, double* min) const;
    void setOverlieMaxPercent(double max, double min);
    int64_t baseDateType = 0, baseDateTime = -1, baseDateRelate = 0, baseValueIndex = -1;

  private:
    void calcValueOfScaleYForMinute(XChartLineObjectScale& s);
    void calcAutoScale(XChartLineObjectScale& s, bool yAxis);
    ScaleMapping mappingY() const;
    ScaleMapping mappingX() const;
    bool swapped() const { return chartStyleMasks & 0x20; }
    void drawMarkBaseLine(const formula::tagMarkOutput& out);
    void drawMarkStickLine(const formula::tagMarkOutput& out);
    void drawMark3DStickLine(const formula::tagMarkOutput& out);
    void drawMarkPolyStickLine(const formula::tagMarkOutput& out);
    void drawMarkKLine(const formula::tagMarkOutput& out);
    void drawMarkFill(const formula::tagMarkOutput& out);
    void drawMarkDrawRect(const formula::tagMarkOutput& out);
    void drawMarkDrawRectRef(const formula::tagMarkOutput& out);
    void drawMarkVertLine(const formula::tagMarkOutput& out);
    void drawMarkHoriLine(const formula::tagMarkOutput& out);
    void drawMarkPartLine(const formula::tagMarkOutput& out);
    void drawMarkPolyLine(const formula::tagMarkOutput& out);
    void drawMarkMarkLine(const formula::tagMarkOutput& out);
    void drawMarkText(const formula::tagMarkOutput& out);
    void drawMarkAbsText(const formula::tagMarkOutput& out, bool relative);
    void drawMarkMark(formula::tagMarkOutput& out);
    void drawMarkSDB(formula::tagMarkOutput& out);
    void drawMarkMarkNumber(const formula::tagMarkOutput& out, bool dateTime);
    void drawMarkIcon(const formula::tagMarkOutput& out);
    void drawMarkFlagText(const formula::tagMarkOutput& out);
    void drawGraphicOutput(const formula::tagMarkOutput& out);
    platform::Point itemPoint(int64_t index, double value) const;
    // Draws a text placed by alignment and offset, over its background unless that is -1; answers
    // the text's rectangle.
    platform::Rect drawTextAt(const std::string& text, platform::Point at, int8_t align, int32_t offset,
                              int8_t fontSize, int64_t color, int64_t back, bool backAlpha);
    void drawBeeLine(int64_t first, int32_t from, double fromValue, int32_t to, double toValue, int32_t left,
                     int32_t right, bool extend);
    void drawValCoordinateForK(bool switched);
    void drawValCoordinateForMinute();
    void drawCoordinateX();
    void drawTimeCoordinateForMinute();
    void showText(const std::string& text, platform::Point at, int64_t color, bool above, bool border);

    std::weak_ptr<XChartLineView> lineView;
    XChartViewColor* pxChartViewColor = nullptr;
    formula::tableData* m_pSdbData = nullptr;
    formula::scaleXData* m_pScaleXData = nullptr;
    bool hasFormula_ = false;
    uint8_t* pFormulaObject = nullptr;
    int32_t nFormulaObjectLen = 0;
    formula::originalData orgData{};
    formula::analysis_Paramete engineParam_{};
    int64_t queryItems = 0;
    int64_t queryIndex[kMaxQueries] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

}  // namespace chart
