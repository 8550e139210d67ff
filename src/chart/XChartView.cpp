/*
 * Holds the state of one chart: its panes, the window of visible items, the cursor, the style bits
 * and the fonts. The panes work on pointers to the chart's colours, data and x scale, so they are
 * destroyed before the scale is released. Window changes go through setChartBegin, which clamps
 * them, passes them to the scale view through setchartType, reports the range, queries again and
 * drops the captured image. Formulas run pane by pane, and afterwards the main object of the first
 * pane may change the chart's style and fonts. The class table at the top makes the fields and
 * methods reachable by name.
 */
#include "chart/XChartView.h"
#include "xbase/XShellServices.h"

#include <algorithm>
#include <cstring>

#include "chart/ChartText.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartScaleXView.h"
#include "chart/XChartTitleBoxView.h"
#include "chart/XChartToolLineButtons.h"
#include "chart/ZEFormulas.h"
#include "formula/HHFormulaInterface.h"
#include "formula/run/DateArithmetic.h"
#include "platform/graphics/Image.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/MenuItem.h"
#include "xbase/XActionPacket.h"
#include "xbase/XChartButton.h"
#include "widgets/ZEViewExtensions.h"
#include "xbase/XChartButtonManager.h"

namespace chart {

namespace {

// Each row holds rising fractions that end at 1, two in row 0 and one more in each row after it.
// The steps between them are the shares: 0.6, 0.8, 1.0 stands for 0.6, 0.2 and 0.2. The places
// left out are zero.
const float kSplitRows[10][11] = {
    {0.76f, 1.0f},
    {0.6f, 0.8f, 1.0f},
    {0.5f, 0.65f, 0.8f, 1.0f},
    {0.4f, 0.55f, 0.7f, 0.85f, 1.0f},
    {0.4f, 0.52f, 0.64f, 0.76f, 0.88f, 1.0f},
    {0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f},
    {0.4f, 0.5f, 0.6f, 0.68f, 0.76f, 0.84f, 0.92f, 1.0f},
    {0.32f, 0.4f, 0.52f, 0.6f, 0.68f, 0.76f, 0.84f, 0.92f, 1.0f},
    {0.3f, 0.44f, 0.51f, 0.58f, 0.65f, 0.72f, 0.79f, 0.86f, 0.93f, 1.0f},
    {0.3f, 0.37f, 0.44f, 0.51f, 0.58f, 0.65f, 0.72f, 0.79f, 0.86f, 0.93f, 1.0f},
};

using Text = XChartView::Text;

}  // namespace

HX_CLASS(XChartView) {
    using V = XChartView;
    // Saved per user: the drawings and the tool box (ChartState.cpp), not the name.
    c.savedReplacesBase();
    // A property bound straight to a field only stores the value. Those with a setter lambda, such
    // as Rows or strWhere, go through the method so that its other work is done too. sqlparam
    // reads as null and passes no command name when written. Several entries take a sender
    // argument only because callers supply one, and ignore it.
    c.declare({
        property("chartType", &V::chartType),
        property("useSystemColorScheme", &V::useSystemColorScheme).design("UseSystemColorScheme", "使用系统颜色"),
        property("styleMasks", &V::styleMasks),
        property("styleLineMasks", &V::styleLineMasks),
        property("leftScaleWidth", &V::leftScaleWidth),
        property("rightScaleWidth", &V::rightScaleWidth),
        property("bottomScaleHeight", &V::bottomScaleHeight),
        property("chartItems", &V::chartItems).design("ChartItems", "图表显示区域数据项目个数"),
        property("maxChartItems", &V::maxChartItems),
        property("minChartItems", &V::minChartItems).design("MinChartItems", "最小显示区域数据项目个数"),
        property("edgeItems", &V::edgeItems).design("EdgeItems", "显示区域预留数据项目个数"),
        property("beginIndex", &V::beginIndex),
        property("cursorIndex", &V::cursorIndex),
        property("bCursorDataValue", &V::bCursorDataValue),
        property("maxshowcount", &V::maxshowcount),
        property("bEnableDrawToolLine", &V::bEnableDrawToolLine),
        property("bEnableCanAddAndDeleteLine", &V::bEnableCanAddAndDeleteLine),
        property(
            "bShowToolLinesToolBox", [](const V& v) { return v.bShowToolLinesToolBox; },
            [](V& v, bool on) { v.setBShowToolLinesToolBox(on); }),
        property("showFormulaInstruction", &V::showFormulaInstruction),
        property("showclose", &V::showclose),
        property("showCrossCursor", &V::showCrossCursor),
        property("overliecfg", &V::overliecfg),
        property("rowsCfgLock", &V::rowsCfgLock),
        property("sql", &V::sql),
        property(
            "sqlparam", [](const V&) { return Text(); },
            [](V& v, Text p) { v.setSqlparam(p, std::nullopt); }),
        property("sersqlparam", &V::sersqlparam),
        property("cmdname", &V::cmdname),
        property(
            "offsetnext", [](const V& v) { return v.offsetnext; }, [](V& v, Text t) { v.setOffsetnext(t); }),
        property(
            "stroption", [](const V& v) { return v.stroption; }, [](V& v, Text t) { v.setStroption(t); }),
        property(
            "strWhere", [](const V& v) { return v.strWhere; }, [](V& v, Text t) { v.setStrWhere(t); }),
        property("Fields", &V::Fields),
        property(
            "Rows", [](const V& v) { return v.getRows(); }, [](V& v, Text t) { v.setRows(t); }),
        property("statFormulasPath", &V::statFormulasPath),
        property("titleFormulasPath", &V::titleFormulasPath),
        property("titleboxFormulasPath", &V::titleboxFormulasPath),
        property("stringIndexName", &V::stringIndexName),
        property("onCloseIndex", &V::onCloseIndex).script(),
        property("space", &V::space).script(),
        readonly("cycleType", [](const V& v) { return static_cast<int64_t>(v.cycleType()); }),
        readonly("adjustmentType", [](const V& v) { return v.adjustmentType(); }),
        readonly("scaleLine",
                 [](const V& v) {
                     // The cursor's pane is held weakly, so it may be gone; the scale then reads
                     // as 0.
                     auto pane = v.cursorView.lock();
                     return pane ? pane->getScaleYType() : int64_t{0};
                 }),
        method("initChart", [](V&) {}),
        method("copy:", &V::copy),
        method("addLineView:", [](V& v, std::string name) { v.addLineView(name); }),
        method("lineViewAtIndex:", &V::lineViewAtIndex),
        method("setChartNumber:", &V::setChartNumber),
        method("getChartNumber", &V::getChartNumber),
        method("getchartType", [](V& v) { return v.chartType; }),
        method("setchartType:", &V::setchartType),
        method("flashLayout", [](V& v) { v.querySQL(); }),
        method("getNewfullparam:", [](V& v, Text p) { return v.getNewfullparam(p); }),
        method("setSqlparam:cmdName:", [](V& v, Text p, Text n) { v.setSqlparam(p, n); }),
        method("changeParam:", [](V& v, Text p) { v.changeParam(p); }),
        method("onSqlParamChange:param:", [](V& v, Text n, Text p) { v.onSqlParamChange(n, p); }),
        method("getVarialValue:", [](V& v, std::string k) { return v.getVarialValue(k); }),
        method("doLockUnlockRowsCfg", &V::doLockUnlockRowsCfg),
        method("setRecommendCycleCount:", &V::setRecommendCycleCount),
        method("getDefaultCycleCount", &V::getDefaultCycleCount),
        method("runFormula", &V::runFormula),
        method("checkChartStyleChange", &V::checkChartStyleChange),
        method("setFormula:Description:atLineViewIndex:andRedraw:",
               [](V& v, Text f, Text d, int64_t i, bool r) { v.setFormula(f, d, i, r); }),
        method("getFormulaAtLineViewIndex:", &V::getFormulaAtLineViewIndex),
        method("getFormulaNameAtLineViewIndex:", &V::getFormulaNameAtLineViewIndex),
        method("setStatFormula:", [](V& v, Text f) { v.setStatFormula(f); }),
        method("setTitleFormula:", [](V& v, Text f) { v.setTitleFormula(f); }),
        method("setTitleBoxFormula:", [](V& v, Text f) { v.setTitleBoxFormula(f); }),
        method("resetFormulas", [](V& v) { v.resetFormulas(); }),
        method("modifyStyle:", &V::modifyStyle),
        method("enableDrawToolLine:", [](V& v, bool on) { v.bEnableDrawToolLine = on; }),
        method("enableAddAndDeleteLine:", [](V& v, bool on) { v.bEnableCanAddAndDeleteLine = on; }),
        method("doDrawToolLineByType:", [](V& v, int64_t kind) { v.doDrawToolLineByType(int32_t(kind)); }),
        method("doDrawToolLine:",
               [](V& v, std::shared_ptr<platform::MenuItem> item) {
                   // The menu item's tag carries the kind of line to draw. A call without an item
                   // is ignored.
                   if (item) v.doDrawToolLine(item->tag());
               }),
        method("getAllToolLinesCount", &V::getAllToolLinesCount),
        method("doDeleteAllToolLines", &V::doDeleteAllToolLines),
        method("doDeleteLineObjectAllToolLines", &V::doDeleteLineObjectAllToolLines),
        method("doShowHideAllToolLines", &V::doShowHideAllToolLines),
        method("doShowToolLinesToolBox:", [](V& v, platform::Value) { v.doShowToolLinesToolBox(); }),
        method("doLockUnLockAllToolLines", &V::doLockUnLockAllToolLines),
        method("SaveOwnerDrawLines", &V::SaveOwnerDrawLines),
        method("setChartBegin:withItems:", &V::setChartBegin),
        method("setChartCursorIndex:andOpenCursor:", &V::setChartCursorIndex),
        method("showCursor:", &V::showCursor),
        method("needShowCursor", &V::needShowCursor),
        method("doStatOperator", &V::doStatOperator),
        method("moveChartBeginIndexLeft:", &V::moveChartBeginIndexLeft),
        method("moveChartBeginIndexRight:", &V::moveChartBeginIndexRight),
        method("moveChartBeginIndexToPrevPage", &V::moveChartBeginIndexToPrevPage),
        method("moveChartBeginIndexToNextPage", &V::moveChartBeginIndexToNextPage),
        method("moveChartBeginIndexToFirst", &V::moveChartBeginIndexToFirst),
        method("moveChartBeginIndexToEnd", &V::moveChartBeginIndexToEnd),
        method("moveCursorLeft:", &V::moveCursorLeft),
        method("moveCursorRight:", &V::moveCursorRight),
        method("getNextSubTbData", &V::getNextSubTbData),
        method("getPrevSubTbData", &V::getPrevSubTbData),
        method("setStatView:", &V::setStatView),
        method("closeStatView", &V::closeStatView),
        method("getCursorViewIndex", &V::getCursorViewIndex),
        method("getLineViewType", &V::getLineViewType),
        method("doPercent:", &V::doPercent),
        method("doNormalScale", &V::doNormalScale),
        method("doLogScale", &V::doLogScale),
        method("doScaleLine:", &V::doScaleLine),
        method("doCoordinateType:", &V::doCoordinateType),
        method("getLineObjectByName:", &V::getLineObjectByName),
        method("isIndexExist:", &V::isIndexExist),
        method("deleteIndex:", &V::deleteIndex),
        method("doSelectFormula:", [](V& v, platform::Value) { v.doSelectFormula(); }),
        method("doSetFormula:Description:forName:",
               [](V& v, Text f, Text d, std::string n) { v.doSetFormula(f, d, n); }),
        method("replaceFormulas:newName:", [](V& v, int64_t i, std::string n) { v.replaceFormulas(i, n); }),
        method("doSetParameter:", [](V& v, platform::Value) { v.doSetParameter(); }),
        method("doModifyFormula:", [](V& v, platform::Value sender) { v.doModifyFormula(sender.object()); }),
        method("overlyingFormula:lineViewIndex:withFormula:andDesc:",
               [](V& v, std::string id, int64_t i, Text f, Text d) { v.overlyingFormula(id, i, f, d); }),
        method("overlyingWithFormula:PATH:formula:withDesc:andRedraw:",
               [](V& v, std::shared_ptr<XChartLineView> pane, std::string id, Text f, Text d, bool r) {
                   v.overlyingWithFormula(pane, id, f, d, r);
               }),
        method("calcCursorMapPoint:", [](V& v, platform::Point p) { v.calcCursorMapPoint(p); }),
        method("draggingMap:", [](V& v, platform::Point p) { v.draggingMap(p); }),
        method("zoomingMapAtPoint:withDelta:",
               [](V& v, platform::Point p, double d) { v.zoomingMapAtPoint(p, d); }),
        method("defaultItemAction:",
               [](V& v, std::shared_ptr<platform::MenuItem> item) { v.defaultItemAction(item); }),
        method("exportData:", &V::exportData),
        method("saveAsImage", &V::saveAsImage),
        method("getFixedKey", &V::getFixedKey),
        method("doDelLineView:", [](V& v, std::shared_ptr<XChartLineView> pane) { v.doDelLineView(pane); }),
        method("doMaxLineView:", [](V& v, std::shared_ptr<XChartLineView> pane) { v.doMaxLineView(pane); }),
        method("doCloseStatView:", [](V& v, std::shared_ptr<platform::Object>) { v.doCloseStatView(); }),
        method("doMaxRestoreStatBox:",
               [](V& v, std::shared_ptr<platform::Object>) { v.doMaxRestoreStatBox(); }),
        method("doCloseTitleBoxView:",
               [](V& v, std::shared_ptr<platform::Object>) { v.doCloseTitleBoxView(); }),
        method("getCursorXDateTime", &V::getCursorXDateTime),
        method("menuIndexUpdateUI:", &V::menuIndexUpdateUI),
        method("loadParam:", [](V& v, std::shared_ptr<XChartLineObject> o) { return o && v.loadParam(*o); }),
        method("getFormulaType", &V::getFormulaType),
        method("getIndexFormula:atIndex:", &V::getIndexFormula),
    });
}

// The defaults are filled in first and the fonts written over them, so DefaultChartViewColor must
// stay ahead of the CopyFixedText calls. The built-in split table is copied into the chart, where
// it can differ from chart to chart.
XChartView::XChartView() {
    setTagname(std::string("chart"));
    // A chart takes the keyboard (zoom, pan, cross-hair) once clicked.
    widgets::setCanFocus(*this, true);
    xChartViewColor = DefaultChartViewColor();
    colorsScheme_ = xbase::XShellServices::currentColorScheme();
    CopyFixedText(xChartViewColor.chScaleXFontName, 64, "Helvetica Neue");
    xChartViewColor.pointScaleXFontSize = 13.0;
    CopyFixedText(xChartViewColor.chScaleYFontName, 64, "Helvetica Neue");
    xChartViewColor.pointScaleYFontSize = 12.0;
    CopyFixedText(xChartViewColor.chTitleFontName, 64, "Helvetica Neue");
    xChartViewColor.pointTitleFontSize = 14.0;
    for (int n = 0; n < 10; ++n)
        for (int i = 0; i < 11; ++i) splitValue[n][i] = kSplitRows[n][i];
    // The returned action is kept because setChartBegin fills its packet with the new range before
    // each send. The packet type must stay XActionPacket_CursorRange, or the cast there fails and
    // the range is not updated.
    actionBeginToEnd = registerSendXAction(0x10010001, std::make_shared<xbase::XActionPacket_CursorRange>(),
                                           std::string("显示区间变化"));
    actionCursorChanged = registerSendXAction(
        0x10010002, std::make_shared<xbase::XActionPacket_CursorRange>(), std::string("查询光标变化"));
    registerReciveXAction(0x10110001, std::make_shared<xbase::XActionPacket_CursorRange>(),
                          std::string("缩略图区间光标变化"));
    // The cursor change is registered for receiving under the same number it is sent with, so both
    // registrations must use the same packet type.
    registerReciveXAction(0x10010002, std::make_shared<xbase::XActionPacket_CursorRange>(),
                          std::string("缩略图区间光标变化"));
    registerMouseAction();
    registerKeyDownAction();
    buttonsManager = std::make_shared<xbase::XChartButtonManager>();
}

XChartView::~XChartView() {
    // A chart that went through destroy() has no panes left, and the loop then does nothing. For
    // one that did not, the panes must let go here, since they point into this object's fields.
    for (const auto& pane : arrayCharts) pane->destroy();
    formula::HHFormulaInterface::releaseScaleX(&scaleX);
}

void XChartView::destroy() {
    // The flag keeps the views from being torn down twice. The scale release and the base call are
    // outside it and run on every call, so both have to accept a repeat.
    if (!destroyed_) {
        destroyed_ = true;
        for (const auto& pane : arrayCharts) pane->destroy();
        arrayCharts.clear();
        if (titleBoxView) titleBoxView->destroy();
        titleBoxView.reset();
        if (toolLineButtons) toolLineButtons->destroy();
        toolLineButtons.reset();
    }
    formula::HHFormulaInterface::releaseScaleX(&scaleX);
    XView::destroy();
}

std::shared_ptr<XChartLineView> XChartView::lineViewAtIndex(int64_t index) const {
    // Every index outside the panes gives null, negative ones included. The methods below rely on
    // this and test only the pointer.
    if (index < 0 || index >= static_cast<int64_t>(arrayCharts.size())) return nullptr;
    return arrayCharts[static_cast<size_t>(index)];
}

std::shared_ptr<XChartLineView> XChartView::newPane(int64_t position) {
    // The pane receives the addresses of this chart's colours, data and scale, not copies, so it
    // must not use them once the chart is gone. shared_from_this needs a chart already owned by a
    // shared pointer, which rules out a call from the constructor.
    return XChartLineView::initWithXChartView(std::static_pointer_cast<XChartView>(shared_from_this()),
                                              &xChartViewColor, &sdbData, &scaleX, position);
}

void XChartView::setChartNumber(int64_t count) {
    // The count is held to 1 to 10, so 0 becomes 1 and 15 becomes 10. No panes are added or
    // removed here; those present are renumbered in order and laid out again.
    chartNumber = std::clamp<int64_t>(count, 1, 10);
    for (size_t i = 0; i < arrayCharts.size(); ++i) arrayCharts[i]->setChartIndex(static_cast<int64_t>(i));
    setSubViewsPos();
    clearCapturedView(true);
}

void XChartView::clearCapturedView(bool redraw) {
    // Without the captured image the next draw has to build the picture anew. Passing false drops
    // it but leaves the redraw to the caller.
    bitmap.reset();
    if (redraw) setNeedsDisplay(true);
}

// ---- window and cursor

int64_t XChartView::getMaxBeginIndex(int64_t begin) const {
    const int64_t items = scaleX.nTotalItems;
    // The last begin leaves edgeItems empty places after the data. With 500 items, a margin of 10
    // and 100 shown, begin stops at 410, and the window 410 to 509 ends in ten free places. With
    // fewer items than fit, the inner max keeps the upper limit at 0, as clamp needs a limit that
    // is not below the lower one.
    return std::clamp<int64_t>(begin, 0, std::max<int64_t>(0, items + edgeItems - chartItems));
}

// Moves or resizes the window and returns whether anything changed. An items value below 1 keeps
// the present count. On false nothing was redrawn, and a caller that changed something else, such
// as the cursor, has to ask for the redraw itself.
bool XChartView::setChartBegin(int64_t begin, int64_t items) {
    const int64_t oldItems = chartItems;
    if (begin == beginIndex) {
        if (items < 1 || items == chartItems) return false;
        chartItems = items;
    } else if (items >= 1) {
        chartItems = items;
    }
    // The item count is set before this call because the limit depends on it. A begin that is
    // clamped back to the old position with the same count is no change.
    const int64_t nb = getMaxBeginIndex(begin);
    if (nb == beginIndex && chartItems == oldItems) return false;
    beginIndex = nb;
    // Setting the same type again hands the new window to the scale view. On a chart without
    // zooming it also puts the window back to all the data, so beginIndex may be 0 from here on
    // and no range is sent.
    setchartType(chartType);
    if (scaleX.piData && scaleX.nTotalItems > 0 && beginIndex > 0 && beginIndex < scaleX.nTotalItems) {
        if (auto* range = dynamic_cast<xbase::XActionPacket_CursorRange*>(actionBeginToEnd->data.get())) {
            range->begin = scaleX.piData[beginIndex];
            // The end is capped at the last item to keep the read inside the data. With 500 items,
            // begin 450 and 100 shown, min(550, 499) gives 499.
            const int64_t end = std::min<int64_t>(beginIndex + chartItems, scaleX.nTotalItems - 1);
            range->end = scaleX.piData[end];
        }
        sendXAction(actionBeginToEnd);
    }
    querySQL();
    clearCapturedView(true);
    return true;
}

int64_t XChartView::receiveXAction(const std::shared_ptr<xbase::XActionPacket>& action) {
    // The base class goes first, and whatever it handles ends here. After that, 0 means the action
    // is not for this method and 1 that it was taken, even if its range could not be used.
    if (const int64_t handled = XView::receiveXAction(action)) return handled;
    if (!action || action->actionID != xbase::kXActionThumbnailRange) return 0;
    auto* range = dynamic_cast<xbase::XActionPacket_CursorRange*>(action->data.get());
    // Both counts limit the loop, so piData is not read past the smaller of them.
    const int64_t n = scaleX.piData ? std::min<int64_t>(scaleX.nTotalItems, scaleX.nSize) : 0;
    if (!range || range->end <= 0 || n <= 0) return 1;
    // Dates are compared as dates: an item's x value is a time, the thumbnail sends yyyymmdd days.
    const bool dates = range->begin <= 99991231 && range->end <= 99991231;
    auto x = [&](int64_t i) {
        const int64_t v = scaleX.piData[i] & 0xFFFFFFFFFFFFLL;
        return dates ? formula::MillisToDate(v) : v;
    };
    const int64_t b = dates ? range->begin : range->begin & 0xFFFFFFFFFFFFLL;
    const int64_t e = dates ? range->end : range->end & 0xFFFFFFFFFFFFLL;
    int64_t first = -1, last = -1;
    // Finds the first item at or after the begin and the last at or before the end, which relies
    // on the items rising in x. With items on days 1, 3, 6 and 7, the range 2 to 6 gives indexes 1
    // and 2, so two items are shown. The range 4 to 5 gives first = 2 and last = 1, and the window
    // stays put.
    for (int64_t i = 0; i < n; ++i) {
        const int64_t v = x(i);
        if (first < 0 && v >= b) first = i;
        if (v <= e) last = i;
    }
    if (first >= 0 && last >= first) {
        setChartBegin(first, last - first + 1);
        setNeedsDisplay(true);
    }
    return 1;
}

void XChartView::setChartCursorIndex(int64_t index, int64_t open) {
    zoomCount = 0;
    // The window moves only as far as it must to hold the index. With items 0 to 99 shown, index
    // 120 gives b = 21 and the window 21 to 120, while an index before the window becomes its
    // first item. The limits are left to setChartBegin.
    int64_t b = index < beginIndex                ? index
                : index < beginIndex + chartItems ? beginIndex
                                                  : index + 1 - chartItems;
    // A negative open leaves the cursor as it is, 0 hides it, and a positive value shows it and
    // turns the cross-hair on. Hiding does not turn the cross-hair setting off.
    if (open >= 0) {
        bShowCursor = open != 0;
        if (open != 0) showCrossCursor = true;
    }
    // A hidden cursor is parked one place past the window, so with b = 21 and 100 items it stands
    // at 121.
    cursorIndex = bShowCursor ? index : b + chartItems;
    // With no pane under the cursor the first one takes its place, and the cursor value is read
    // from that pane's main object. Without a pane or an object the value is 0.
    if (!cursorView.lock() && !arrayCharts.empty()) cursorView = arrayCharts.front();
    auto pane = cursorView.lock();
    auto object = pane ? pane->getLineObjectAtIndex(0) : nullptr;
    cursorValue = object ? object->getCursorValueAtIndex(cursorIndex) : 0;
    // setChartBegin redraws only when the window changed, so a cursor that moved inside it needs
    // its own redraw.
    if (!setChartBegin(b, chartItems)) setNeedsDisplay(true);
}

void XChartView::setchartType(int64_t type) {
    chartType = type;
    // Type 1 takes the zooming, moving and paging bits away once there is data. Going back to
    // another type does not restore them here; they have to be set again through the style.
    if (type == 1 && scaleX.nTotalItems > 0) styleMasks &= ~(kScaleZooming | kScaleMoving | kChartPaging);
    // Without zooming the window always covers the whole scale. nEnd is the index of the last
    // item, so 499 gives 500 items. This has to come before the scale view is told, or it would
    // receive the old window.
    if (!(styleMasks & kScaleZooming)) {
        beginIndex = 0;
        chartItems = scaleX.nEnd + 1;
        offsetX = 0;
    }
    if (scaleXView) {
        scaleXView->chartType = chartType;
        scaleXView->setChartBegin(beginIndex, chartItems, offsetX);
    }
    // The panes get the style bits last, after type 1 may have removed some.
    for (const auto& pane : arrayCharts) pane->setChartStyle(styleMasks);
}

// ---- formulas and style

int64_t XChartView::runFormula() {
    // Cleared before the work starts, so a request raised while the formulas run is not wiped out
    // at the end.
    isNeedsRunFormula = false;
    for (const auto& pane : arrayCharts) pane->runFormula();
    if (titleBoxView) {
        // The title box is given the data and the scale again before each run, after the panes
        // have finished theirs.
        titleBoxView->setSdbData(&sdbData, &scaleX);
        titleBoxView->runFormula();
    }
    // The style is read from the result of the main formula, so this must follow the panes' run.
    return checkChartStyleChange();
}

// A value of 0 clears the bit and 1 sets it; any other value means the formula says nothing about
// it and the bit stays. The flag is raised only on a real change and never lowered, so one flag
// can gather a series of calls, and the result covers the earlier ones too.
int64_t XChartView::setStyleMask(int64_t mask, char value, int64_t* flag) {
    if (value == 0 && (styleMasks & mask)) {
        styleMasks &= ~mask;
        *flag = 1;
    } else if (value == 1 && !(styleMasks & mask)) {
        styleMasks |= mask;
        *flag = 1;
    }
    return *flag;
}

int64_t XChartView::checkChartStyleChange() {
    if (arrayCharts.empty()) return 0;
    // Only the main object of the first pane has a say in the chart's style. Without it nothing is
    // changed and the result is 0.
    auto main = arrayCharts.front()->getLineObjectAtIndex(0);
    if (!main) return 0;
    const formula::originalData& d = main->getOrgData();
    int64_t flag = 0;
    setStyleMask(kXYSwitching, d.chScaleSetXYSwitching, &flag);
    setStyleMask(kScaleTop, d.chScaleSetTop, &flag);
    setStyleMask(kScaleBottom, d.chScaleSetBottom, &flag);
    setStyleMask(kScaleLeft, d.chScaleSetLeft, &flag);
    setStyleMask(kScaleRight, d.chScaleSetRight, &flag);
    setStyleMask(kScaleZooming, d.chScaleXZooming, &flag);
    setStyleMask(kScaleMoving, d.chScaleXMoving, &flag);
    // A negative margin keeps the present one, while 0 is a valid margin. Neither the margin nor
    // the fonts raise the flag, so the result speaks only for the style bits.
    if (d.nScaleXRightMargin >= 0) edgeItems = d.nScaleXRightMargin;
    // Name and size are taken separately, so a formula may set just one of them. An empty name
    // keeps the old font, and a size outside 8 to 95, such as 0, keeps the old size. strnlen
    // guards against a name that fills its field without a terminating zero.
    auto takeFont = [](const char* name, size_t length, int32_t size, char* field, double* pointSize) {
        if (name[0] != 0) {
            std::string text(name, strnlen(name, length));
            CopyFixedText(field, 64, text.c_str());
        }
        if (size >= 8 && size <= 95) *pointSize = size;
    };
    takeFont(d.chChartTitleFont, sizeof d.chChartTitleFont, d.nChartTitleFontSize,
             xChartViewColor.chTitleFontName, &xChartViewColor.pointTitleFontSize);
    takeFont(d.chScaleXFont, sizeof d.chScaleXFont, d.nScaleXFontSize, xChartViewColor.chScaleXFontName,
             &xChartViewColor.pointScaleXFontSize);
    takeFont(d.chScaleYFont, sizeof d.chScaleYFont, d.nScaleYFontSize, xChartViewColor.chScaleYFontName,
             &xChartViewColor.pointScaleYFontSize);
    return flag;
}

void XChartView::setFormula(const Text& formula, const Text& description, int64_t index, bool redraw) {
    if (index < 0 || index >= static_cast<int64_t>(arrayCharts.size())) return;
    auto& pane = arrayCharts[static_cast<size_t>(index)];
    // The formula goes to the pane's main object, index 0, under the pane's own name. An index
    // without a pane is ignored.
    pane->setFormula(formula, description, 0, pane->name, redraw);
}

std::string XChartView::getFormulaAtLineViewIndex(int64_t index) const {
    auto pane = lineViewAtIndex(index);
    auto object = pane ? pane->getLineObjectAtIndex(0) : nullptr;
    // An empty string is returned for a missing pane or object, so a caller can't tell that from
    // an empty formula.
    return object ? object->getFormula() : std::string();
}

Text XChartView::getFormulaNameAtLineViewIndex(int64_t index) const {
    auto pane = lineViewAtIndex(index);
    return pane ? Text(pane->name) : std::nullopt;
}

void XChartView::setStatFormula(const Text& formula) {
    if (!arrayCharts.empty()) arrayCharts.front()->setStatFormula(formula, 0);
}

void XChartView::setTitleFormula(const Text& formula) {
    // The title formula is kept in the chart even when there is no pane to take it yet. The stat
    // formula above is handed on without being stored.
    stringTitleFormula = formula;
    if (!arrayCharts.empty()) arrayCharts.front()->setTitleFormula(formula, 0);
}

void XChartView::setTitleBoxFormula(const Text& formula) {
    // A null formula removes the box.
    stringTitleBoxFormula = formula;
    // Records whether a formula was given, so an empty text still counts as set and only null as
    // removed.
    titleBoxFormulaSet_ = formula.has_value();
    if (formula) {
        // An existing box is reused and just gets the new formula. A new one is made with
        // weak_from_this().lock(), which gives null instead of throwing when no shared pointer
        // owns the chart.
        if (!titleBoxView)
            titleBoxView = std::make_shared<XChartTitleBoxView>(
                std::static_pointer_cast<XChartView>(weak_from_this().lock()), &xChartViewColor,
                btnCloseTitleBoxView);
        titleBoxView->setTitleBoxFormula(*formula);
        // The position is kept in the chart, so a box that was removed and made again returns to
        // its old place.
        titleBoxView->setPos(ptTitleBoxView);
    } else if (titleBoxView) {
        // destroy() comes before the reset because others may still hold the box, and the reset
        // alone would then not close it.
        titleBoxView->destroy();
        titleBoxView.reset();
    }
    setNeedsDisplay(true);
}

void XChartView::resetFormulas(XChartLineObject& object) {
    auto store = ZEFormulas::instance();
    auto formula = store->getFormula(object.name);
    // The stored text is normalised before the comparison, so a difference in form alone does not
    // set the formula again. Objects whose name is unknown to the store, or stored with an empty
    // formula, keep what they have.
    if (!formula || formula->empty() || NormaliseFormula(*formula, true) == object.getFormula()) return;
    // The last argument asks for no redraw, as many objects may be reset in one pass.
    object.setFormula(object.name, std::string(), formula, store->getFormula(object.name, "manual"), false);
}

void XChartView::resetFormulas() {
    // Goes through every object of every pane, so overlaid indicators are refreshed along with the
    // main ones.
    for (const auto& pane : arrayCharts)
        for (const auto& object : pane->arrayLineObjects) resetFormulas(*object);
}

void XChartView::modifyStyle(int64_t mask) {
    // This is a toggle for a single bit. With several bits in the mask, one that is set is enough
    // to clear them all: styles 1 with mask 3 gives 0, not 2.
    if (styleMasks & mask)
        styleMasks &= ~mask;
    else
        styleMasks |= mask;
    // titleVisible mirrors the title bit and is updated only when the mask is exactly that bit, so
    // a combined mask would leave the two apart.
    if (mask == kDisplayDataTitle) titleVisible = (styleMasks & kDisplayDataTitle) != 0;
    setNeedsDisplay(true);
}

void XChartView::enableMovingChart(bool on) {
    if (arrayCharts.empty()) return;
    auto& pane = arrayCharts.front();
    // The first pane holds the moving mode for the whole chart. Asking for the present state
    // returns early, which spares a redraw; turning it off drops the captured image and draws the
    // chart afresh.
    if (pane->bEnableMovingChart == on) return;
    pane->bEnableMovingChart = on;
    if (!on) clearCapturedView(true);
}

void XChartView::disableMovingChart() {
    if (!arrayCharts.empty()) enableMovingChart(false);
    // The button is switched off even if the moving mode was already off, which keeps the button
    // bar in line with the pane. The bar exists only when it has been opened, hence the test.
    if (toolLineButtons) toolLineButtons->enableButton(60, 0);
}

}  // namespace chart
