// One drawn tool line on a pane of a chart: its record, placing and moving its anchors under the
// mouse, resolving the anchors to bars on every draw, drawing and hit-testing its kind, its selection
// handles and its context menu. Every coordinate goes through the owning line object. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart/ToolLineRecord.h"
#include "platform/graphics/Geometry.h"
#include "platform/object/Object.h"

namespace platform {
class Menu;
class MenuItem;
}  // namespace platform

namespace chart {

// A value series of a line object: values indexed by bar, holding data from bar `begin` to `end`.
struct ToolSeries {
    const double* values = nullptr;
    int64_t begin = 0;
    int64_t end = -1;
    explicit operator bool() const { return values != nullptr && end >= begin; }
    bool has(int64_t i) const { return values != nullptr && i >= begin && i <= end; }
};

// What a tool line needs of its line object: conversions between bars, date-times, values and
// coordinates, the data range, and the base lines an anchor may be pinned to.
class ToolLineCoords {
  public:
    virtual ~ToolLineCoords() = default;
    virtual int64_t toolIndexFromX(double x) const = 0;
    virtual double toolValueFromY(double y) const = 0;
    virtual double toolXFromIndex(int64_t index) const = 0;
    virtual double toolYFromValue(double value) const = 0;
    // The bar whose date-time is t, or -1.
    virtual int64_t toolIndexFromDateTime(int64_t t) const = 0;
    virtual int64_t toolDateTimeFromIndex(int64_t index) const = 0;
    virtual int64_t toolBufferItems() const = 0;
    virtual int64_t toolTotalItems() const = 0;
    virtual int64_t toolEndIndex() const = 0;
    virtual double toolMinValue() const = 0;
    virtual double toolMaxValue() const = 0;
    virtual int32_t toolChartDec() const { return 2; }
    // The name of output line j when it can carry pinned anchors.
    virtual std::optional<std::string> toolBaseLineName(int /*line*/) const { return std::nullopt; }
    // The named base line's value at a bar; false when no such line, v untouched without a value there.
    virtual bool toolFixedPos(const std::string& /*name*/, int64_t /*index*/, double& /*v*/) const { return false; }
    // The chart's handle colours (background, title foreground); 0 when not reachable.
    virtual uint32_t toolHandleFill() const { return 0; }
    virtual uint32_t toolHandleStroke() const { return 0; }
    // 1 for a logarithmic value axis.
    virtual int toolScaleType() const { return 0; }
    // The line view's frame (zero without a view).
    virtual platform::Rect toolViewFrame() const { return {}; }
    // The fixed line of that name, and the first output line, as value series.
    virtual ToolSeries toolSeriesNamed(const std::string& /*name*/) const { return {}; }
    virtual ToolSeries toolFirstSeries() const { return {}; }
    // Delete and redisplay requests from the tool line's own menu.
    virtual void toolDelete(class XChartToolLine& /*line*/) {}
    virtual void toolRedisplay() {}
};

class XChartToolLine : public platform::Object {
    HX_OBJECT(platform::Object)
    using Point = platform::Point;
    using Rect = platform::Rect;

    XChartToolLine() = default;
    // A new tool line of the kind; null when the kind is not in the table.
    static std::shared_ptr<XChartToolLine> initWithId(int32_t kind, const std::shared_ptr<ToolLineCoords>& coords,
                                                      int64_t order, const std::string& fixedKey);
    // A tool line from its saved record; null for a record that does not load.
    static std::shared_ptr<XChartToolLine> initWithSaveData(const uint8_t* data, size_t size,
                                                            const std::shared_ptr<ToolLineCoords>& coords);
    std::vector<uint8_t> getSaveData();
    void destroy();

    bool isLocked() const { return rec.bLocked != 0; }
    void lock(bool on);
    bool toggleLock();
    bool isHidden() const { return rec.bHidden != 0; }
    void hidden(bool on);
    bool toggleHide();
    void setLinesColor(int64_t color);
    void setLinesWidth(int width);
    void setLinesStyle(int style);
    bool isExtRectDraw() const;
    bool isNew() const { return bNew; }
    void setOperateDot(int64_t dot) { adjustDot = dot; }
    int64_t getAdjustDot() const { return adjustDot; }
    void setAdjustDot(int64_t dot) { adjustDot = dot; }
    bool getChangeFlag() const { return changeFlag; }
    void clearChangeFlag() { changeFlag = false; }

    // A new line's press at p: anchors 0 and 1 there, anchor 1 held (it follows the mouse).
    void beginPlacing(Point p);
    // Placing ends with the anchors placed so far (a right press while placing).
    void endPlacing();
    bool mouseDownAtPoint(Point p);
    void mouseDraggedAtPoint(Point p, const Rect& chart, const Rect& ext);
    bool mouseUpAtPoint(Point p);
    // Moves one anchor, or every anchor for index 100.
    void setPoint(Point p, int64_t index);
    bool hitTestAtPoint(Point p, const Rect& chart, const Rect& ext);
    // Draws (draw) or hit-tests; -1 when hidden or degenerate, else 1 when an anchor or the body is
    // selected and 0 otherwise.
    int64_t drawToolLine(bool draw, int64_t mode, Point p, const Rect& chart, const Rect& ext);
    void drawFocus();

    std::shared_ptr<platform::Menu> createContextMenu();
    // Menu actions by tag: 1 delete, 10 properties, 100 free value, 101.. pin to a base line.
    void doToolLine(int64_t tag);
    // The property dialog of a higher layer, run modally; its edits act while it runs.
    void doSetProperty();
    // The dialog's change action: the line is marked changed and the chart redrawn.
    void doParameterChanged();
    // A numbered mark's text becomes the symbol, cut to the mark's text buffer; then as a change.
    void doSetOrderMark(const std::string& symbol);
    void doLockToolLine() { lock(!isLocked()); }
    void doHiddenToolLine() { hidden(!isHidden()); }

    int32_t getToolLineId() const { return rec.iType; }
    XChartToolLineRecord& getToolLineData() { return rec; }
    std::string getToolLineName() const;
    int32_t anchorCount() const;
    const std::string& stringFixedKey() const { return fixedKey; }
    Point anchorPoint(int i) const { return pointFixed[i]; }
    int64_t anchorIndex(int i) const { return fixedIndex[i]; }

    // ---- geometry shared by the kinds' drawing (screen coordinates come from the line object)
    static double getCrossData(int64_t s, double vs, int64_t e, double ve, int64_t c, int dir, int scaleType);
    void getBeeLinePointData(int64_t& iA, double& vA, int64_t& iB, double& vB, int32_t flags, int sx, int ex,
                             int64_t se, int64_t ee) const;
    int drawBeeLine(bool draw, int64_t iA, double vA, int64_t iB, double vB, int32_t style, int sx, int ex,
                    int64_t se, int64_t ee, Point p, XChartLineSet& lineSet, double sc, double ec);
    static bool HitTestToolLineSegment(double x, double y, double x0, double y0, double x1, double y1);
    static Rect getValidateRect(Rect r);
    // Shape primitives: 1 on a hit in a hit test, else 0.
    static int drawRectangle(bool draw, Rect r, Point p, int64_t color, int64_t fill, int width, int style);
    static int drawRoundRectangle(bool draw, Rect r, double radius, Point p, int64_t color, int64_t fill, int width,
                                  int style);
    static int drawPolygon(bool draw, const std::vector<Point>& points, Point p, int64_t color, int64_t fill);
    static int drawBeeLine(bool draw, Point from, Point to, Point p, const XChartLineSet& lineSet);
    static std::string getStringOfData(double value, int decimals);
    // The parallel of the line (iA, vA)-(iB, vB) through (pi, pv): the ends are replaced by the
    // parallel's values at the same bars (a ray starts at the point); returns the given line's value at pi.
    double getParallelData(int64_t& iA, double& vA, int64_t& iB, double& vB, int64_t pi, double pv,
                           bool radial) const;
    int drawParalleLine(bool draw, int64_t iA, double vA, int64_t iB, double vB, int64_t pi, double pv,
                        int32_t style, Point p, XChartLineSet& lineSet, bool radial);
    // The bars of the greatest high and the smallest low seen from the anchor line over b..e; false
    // when fewer than three bars or no series covers them.
    bool getMaxMinDataFromBegin(int64_t b, int64_t e, double& high, double& low, int64_t& highBar,
                                int64_t& lowBar) const;
    // Least squares over the n values ending at bar `end` (x = 1..n); false when n < 3 or the window
    // is not inside the series.
    static bool FitRegressionLine(const ToolSeries& series, int64_t n, int64_t end, double& intercept,
                                  double& slope);
    // The price a ruler's vertical line ends at on bar i; `fallback` where no series covers the bar.
    double getDateTimeCL_Price(int64_t i, double fallback) const;
    platform::Size getSizeText() const { return sizeText; }

  private:
    struct HoldCoords;
    bool resolveAnchors();
    // Holds the anchor after the held one, a copy of it.
    void takeNextAnchor();
    // The kind's drawing or hit test over anchors already resolved.
    int64_t drawResolved(bool draw, Point p, const Rect& chart, const Rect& ext);
    int64_t drawQSX(bool draw, Point p);
    int64_t drawXZ(bool draw, Point p);
    int64_t drawXT(bool draw, Point p);
    int64_t drawZQ(bool draw, Point p);
    int64_t drawPX(bool draw, Point p);
    int64_t drawHJ(bool draw, Point p);
    int64_t drawJN(bool draw, Point p);
    int64_t drawHG(bool draw, Point p);
    int64_t drawCL(bool draw, Point p);
    int64_t drawUpDownMark(bool draw, double size, Point p);
    int64_t drawTextMark(bool draw, Point p, const Rect& chart, const Rect& ext);
    // A bee line with the record's extension settings, or with none (style 0 lines).
    int beeRec(bool draw, int64_t iA, double vA, int64_t iB, double vB, int32_t style, Point p,
               XChartLineSet& lineSet, double sc = 0, double ec = 0);
    int beeFree(bool draw, int64_t iA, double vA, int64_t iB, double vB, int32_t style, Point p,
                XChartLineSet& lineSet, double sc = 0, double ec = 0);
    int scaleType() const;
    // The high and low series of the chart ("最高价"/"最低价", else "HIGH"/"LOW") and the first series.
    ToolSeries highSeries() const;
    ToolSeries lowSeries() const;
    ToolSeries firstSeries() const;
    // The anchor's value on the regression over the window ending at its bar (kinds 141 to 144).
    void relocatePoint(int i, int64_t bar, int64_t delta);
    // The level's line set, or the main one when the kind has fewer levels.
    XChartLineSet& levelSet(size_t i) { return i < rec.params.size() ? rec.params[i].lineSet : rec.lineSet; }
    int64_t bar(int i) const { return fixedIndex[i]; }
    double val(int i) const { return rec.pos[i].dPos; }
    bool placed(int i) const { return rec.pos[i].iDateTime != -1; }
    double xOf(int64_t index) const;
    double yOf(double value) const;
    void drawLabel(const std::string& text, Point at, int64_t color, double size = 12);
    platform::Size labelSize(const std::string& text, double size = 12) const;

    XChartToolLineRecord rec;
    const ToolLineKind* kind = nullptr;
    std::weak_ptr<ToolLineCoords> coords;
    ToolLineCoords* held = nullptr;  // locked for one draw or hit test
    std::string fixedKey;
    bool bNew = true;
    int64_t adjustDot = -1;
    int64_t mouseOperateStatus = 0;
    // Placing: where the last press went down; the press that created the line; a press that took
    // the next anchor; a click that leaves the next press to place the held anchor.
    Point pressPoint;
    bool creatingPress = false, pressTookAnchor = false, clickTakesAnchor = false;
    bool changeFlag = false;
    int32_t m_nDec = 2;
    int64_t fixedIndex[kToolLineMaxAnchors] = {};
    ToolLinePos posFixed[kToolLineMaxAnchors];
    Point pointFixed[kToolLineMaxAnchors];
    Point pointPre;
    platform::Size sizeText;  // the reference line's tag text as last drawn
    Rect rectChart;           // the pane's chart rectangle of the current draw
    struct Down {
        int64_t bar = 0;
        double y = 0;
    } posDown[kToolLineMaxAnchors];
};

}  // namespace chart
