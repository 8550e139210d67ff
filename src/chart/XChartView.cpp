#include "chart/XChartView.h"

#include <algorithm>
#include <cstring>

#include "chart/ChartText.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartScaleXView.h"
#include "chart/XChartTitleBoxView.h"
#include "chart/XChartToolLineButtons.h"
#include "chart/ZEFormulas.h"
#include "connect/SDBQueryDataPacket.h"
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
    c.property("chartType", &V::chartType);
    c.property("useSystemColorScheme", &V::useSystemColorScheme);
    c.property("styleMasks", &V::styleMasks);
    c.property("styleLineMasks", &V::styleLineMasks);
    c.property("leftScaleWidth", &V::leftScaleWidth);
    c.property("rightScaleWidth", &V::rightScaleWidth);
    c.property("bottomScaleHeight", &V::bottomScaleHeight);
    c.property("chartItems", &V::chartItems);
    c.property("maxChartItems", &V::maxChartItems);
    c.property("minChartItems", &V::minChartItems);
    c.property("edgeItems", &V::edgeItems);
    c.property("beginIndex", &V::beginIndex);
    c.property("cursorIndex", &V::cursorIndex);
    c.property("bCursorDataValue", &V::bCursorDataValue);
    c.property("maxshowcount", &V::maxshowcount);
    c.property("bEnableDrawToolLine", &V::bEnableDrawToolLine);
    c.property("bEnableCanAddAndDeleteLine", &V::bEnableCanAddAndDeleteLine);
    c.property(
        "bShowToolLinesToolBox", [](const V& v) { return v.bShowToolLinesToolBox; },
        [](V& v, bool on) { v.setBShowToolLinesToolBox(on); });
    c.property("showFormulaInstruction", &V::showFormulaInstruction);
    c.property("showclose", &V::showclose);
    c.property("showCrossCursor", &V::showCrossCursor);
    c.property("overliecfg", &V::overliecfg);
    c.property("rowsCfgLock", &V::rowsCfgLock);
    c.property("sql", &V::sql);
    c.property(
        "sqlparam", [](const V&) { return Text(); }, [](V& v, Text p) { v.setSqlparam(p, std::nullopt); });
    c.property("sersqlparam", &V::sersqlparam);
    c.property("cmdname", &V::cmdname);
    c.property(
        "offsetnext", [](const V& v) { return v.offsetnext; }, [](V& v, Text t) { v.setOffsetnext(t); });
    c.property(
        "stroption", [](const V& v) { return v.stroption; }, [](V& v, Text t) { v.setStroption(t); });
    c.property(
        "strWhere", [](const V& v) { return v.strWhere; }, [](V& v, Text t) { v.setStrWhere(t); });
    c.property("Fields", &V::Fields);
    c.property(
        "Rows", [](const V& v) { return v.getRows(); }, [](V& v, Text t) { v.setRows(t); });
    c.property("statFormulasPath", &V::statFormulasPath);
    c.property("titleFormulasPath", &V::titleFormulasPath);
    c.property("titleboxFormulasPath", &V::titleboxFormulasPath);
    c.property("stringIndexName", &V::stringIndexName);
    c.property("onCloseIndex", &V::onCloseIndex);
    c.property("space", &V::space);
    c.readonlyProperty("cycleType", [](const V& v) { return static_cast<int64_t>(v.cycleType()); });
    c.readonlyProperty("adjustmentType", [](const V& v) { return v.adjustmentType(); });
    c.readonlyProperty("scaleLine", [](const V& v) {
        auto pane = v.cursorView.lock();
        return pane ? pane->getScaleYType() : int64_t{0};
    });
    c.method("initChart", [](V&) {});
    c.method("addLineView:", [](V& v, std::string name) { v.addLineView(name); });
    c.method("lineViewAtIndex:", &V::lineViewAtIndex);
    c.method("setChartNumber:", &V::setChartNumber);
    c.method("getChartNumber", &V::getChartNumber);
    c.method("getchartType", [](V& v) { return v.chartType; });
    c.method("setchartType:", &V::setchartType);
    c.method("flashLayout", [](V& v) { v.querySQL(); });
    c.method("getNewfullparam:", [](V& v, Text p) { return v.getNewfullparam(p); });
    c.method("setSqlparam:cmdName:", [](V& v, Text p, Text n) { v.setSqlparam(p, n); });
    c.method("changeParam:", [](V& v, Text p) { v.changeParam(p); });
    c.method("onSqlParamChange:param:", [](V& v, Text n, Text p) { v.onSqlParamChange(n, p); });
    c.method("getVarialValue:", [](V& v, std::string k) { return v.getVarialValue(k); });
    c.method("doLockUnlockRowsCfg", &V::doLockUnlockRowsCfg);
    c.method("setRecommendCycleCount:", &V::setRecommendCycleCount);
    c.method("getDefaultCycleCount", &V::getDefaultCycleCount);
    c.method("runFormula", &V::runFormula);
    c.method("checkChartStyleChange", &V::checkChartStyleChange);
    c.method("setFormula:Description:atLineViewIndex:andRedraw:",
             [](V& v, Text f, Text d, int64_t i, bool r) { v.setFormula(f, d, i, r); });
    c.method("getFormulaAtLineViewIndex:", &V::getFormulaAtLineViewIndex);
    c.method("getFormulaNameAtLineViewIndex:", &V::getFormulaNameAtLineViewIndex);
    c.method("setStatFormula:", [](V& v, Text f) { v.setStatFormula(f); });
    c.method("setTitleFormula:", [](V& v, Text f) { v.setTitleFormula(f); });
    c.method("setTitleBoxFormula:", [](V& v, Text f) { v.setTitleBoxFormula(f); });
    c.method("resetFormulas", [](V& v) { v.resetFormulas(); });
    c.method("modifyStyle:", &V::modifyStyle);
    c.method("enableDrawToolLine:", [](V& v, bool on) { v.bEnableDrawToolLine = on; });
    c.method("enableAddAndDeleteLine:", [](V& v, bool on) { v.bEnableCanAddAndDeleteLine = on; });
    c.method("doDrawToolLineByType:", [](V& v, int64_t kind) { v.doDrawToolLineByType(int32_t(kind)); });
    c.method("doDrawToolLine:", [](V& v, std::shared_ptr<platform::MenuItem> item) {
        if (item) v.doDrawToolLine(item->tag());
    });
    c.method("getAllToolLinesCount", &V::getAllToolLinesCount);
    c.method("doDeleteAllToolLines", &V::doDeleteAllToolLines);
    c.method("doDeleteLineObjectAllToolLines", &V::doDeleteLineObjectAllToolLines);
    c.method("doShowHideAllToolLines", &V::doShowHideAllToolLines);
    c.method("doShowToolLinesToolBox:", [](V& v, platform::Value) { v.doShowToolLinesToolBox(); });
    c.method("doLockUnLockAllToolLines", &V::doLockUnLockAllToolLines);
    c.method("SaveOwnerDrawLines", &V::SaveOwnerDrawLines);
    c.method("setChartBegin:withItems:", &V::setChartBegin);
    c.method("setChartCursorIndex:andOpenCursor:", &V::setChartCursorIndex);
    c.method("showCursor:", &V::showCursor);
    c.method("needShowCursor", &V::needShowCursor);
    c.method("doStatOperator", &V::doStatOperator);
    c.method("moveChartBeginIndexLeft:", &V::moveChartBeginIndexLeft);
    c.method("moveChartBeginIndexRight:", &V::moveChartBeginIndexRight);
    c.method("moveChartBeginIndexToPrevPage", &V::moveChartBeginIndexToPrevPage);
    c.method("moveChartBeginIndexToNextPage", &V::moveChartBeginIndexToNextPage);
    c.method("moveChartBeginIndexToFirst", &V::moveChartBeginIndexToFirst);
    c.method("moveChartBeginIndexToEnd", &V::moveChartBeginIndexToEnd);
    c.method("moveCursorLeft:", &V::moveCursorLeft);
    c.method("moveCursorRight:", &V::moveCursorRight);
    c.method("getNextSubTbData", &V::getNextSubTbData);
    c.method("getPrevSubTbData", &V::getPrevSubTbData);
    c.method("setStatView:", &V::setStatView);
    c.method("closeStatView", &V::closeStatView);
    c.method("getCursorViewIndex", &V::getCursorViewIndex);
    c.method("getLineViewType", &V::getLineViewType);
    c.method("doPercent:", &V::doPercent);
    c.method("doNormalScale", &V::doNormalScale);
    c.method("doLogScale", &V::doLogScale);
    c.method("doScaleLine:", &V::doScaleLine);
    c.method("doCoordinateType:", &V::doCoordinateType);
    c.method("getLineObjectByName:", &V::getLineObjectByName);
    c.method("isIndexExist:", &V::isIndexExist);
    c.method("deleteIndex:", &V::deleteIndex);
    c.method("doSelectFormula:", [](V& v, platform::Value) { v.doSelectFormula(); });
    c.method("doSetFormula:Description:forName:",
             [](V& v, Text f, Text d, std::string n) { v.doSetFormula(f, d, n); });
    c.method("replaceFormulas:newName:", [](V& v, int64_t i, std::string n) { v.replaceFormulas(i, n); });
    c.method("doSetParameter:", [](V& v, platform::Value) { v.doSetParameter(); });
    c.method("doModifyFormula:", [](V& v, platform::Value sender) { v.doModifyFormula(sender.object()); });
    c.method("overlyingFormula:lineViewIndex:withFormula:andDesc:",
             [](V& v, std::string id, int64_t i, Text f, Text d) { v.overlyingFormula(id, i, f, d); });
    c.method("overlyingWithFormula:PATH:formula:withDesc:andRedraw:",
             [](V& v, std::shared_ptr<XChartLineView> pane, std::string id, Text f, Text d, bool r) {
                 v.overlyingWithFormula(pane, id, f, d, r);
             });
    c.method("calcCursorMapPoint:", [](V& v, platform::Point p) { v.calcCursorMapPoint(p); });
    c.method("draggingMap:", [](V& v, platform::Point p) { v.draggingMap(p); });
    c.method("zoomingMapAtPoint:withDelta:", [](V& v, platform::Point p, double d) { v.zoomingMapAtPoint(p, d); });
    c.method("defaultItemAction:",
             [](V& v, std::shared_ptr<platform::MenuItem> item) { v.defaultItemAction(item); });
    c.method("exportData:", &V::exportData);
    c.method("saveAsImage", &V::saveAsImage);
    c.method("getFixedKey", &V::getFixedKey);
    c.method("doDelLineView:", [](V& v, std::shared_ptr<XChartLineView> pane) { v.doDelLineView(pane); });
    c.method("doMaxLineView:", [](V& v, std::shared_ptr<XChartLineView> pane) { v.doMaxLineView(pane); });
    c.method("doCloseStatView:", [](V& v, std::shared_ptr<platform::Object>) { v.doCloseStatView(); });
    c.method("doMaxRestoreStatBox:",
             [](V& v, std::shared_ptr<platform::Object>) { v.doMaxRestoreStatBox(); });
    c.method("doCloseTitleBoxView:",
             [](V& v, std::shared_ptr<platform::Object>) { v.doCloseTitleBoxView(); });
    c.method("getCursorXDateTime", &V::getCursorXDateTime);
    c.method("menuIndexUpdateUI:", &V::menuIndexUpdateUI);
    c.method("loadParam:", [](V& v, std::shared_ptr<XChartLineObject> o) { return o && v.loadParam(*o); });
    c.method("getFormulaType", &V::getFormulaType);
    c.method("getIndexFormula:atIndex:", &V::getIndexFormula);
}

XChartView::XChartView() {
    setTagname(std::string("chart"));
    // A chart takes the keyboard (zoom, pan, cross-hair) once clicked.
    widgets::setCanFocus(*this, true);
    xChartViewColor = DefaultChartViewColor();
    CopyFixedText(xChartViewColor.chScaleXFontName, 64, "Helvetica Neue");
    xChartViewColor.pointScaleXFontSize = 13.0;
    CopyFixedText(xChartViewColor.chScaleYFontName, 64, "Helvetica Neue");
    xChartViewColor.pointScaleYFontSize = 12.0;
    CopyFixedText(xChartViewColor.chTitleFontName, 64, "Helvetica Neue");
    xChartViewColor.pointTitleFontSize = 14.0;
    for (int n = 0; n < 10; ++n)
        for (int i = 0; i < 11; ++i) splitValue[n][i] = kSplitRows[n][i];
    actionBeginToEnd = registerSendXAction(0x10010001, std::make_shared<xbase::XActionPacket_CursorRange>(),
                                           std::string("显示区间变化"));
    actionCursorChanged = registerSendXAction(
        0x10010002, std::make_shared<xbase::XActionPacket_CursorRange>(), std::string("查询光标变化"));
    registerReciveXAction(0x10110001, std::make_shared<xbase::XActionPacket_CursorRange>(),
                          std::string("缩略图区间光标变化"));
    registerReciveXAction(0x10010002, std::make_shared<xbase::XActionPacket_CursorRange>(),
                          std::string("缩略图区间光标变化"));
    registerMouseAction();
    registerKeyDownAction();
    buttonsManager = std::make_shared<xbase::XChartButtonManager>();
}

XChartView::~XChartView() {
    for (const auto& pane : arrayCharts) pane->destroy();
    HHFormulaInterface::releaseScaleX(&scaleX);
}

void XChartView::destroy() {
    if (!destroyed_) {
        destroyed_ = true;
        for (const auto& pane : arrayCharts) pane->destroy();
        arrayCharts.clear();
        if (titleBoxView) titleBoxView->destroy();
        titleBoxView.reset();
        if (toolLineButtons) toolLineButtons->destroy();
        toolLineButtons.reset();
    }
    HHFormulaInterface::releaseScaleX(&scaleX);
    XView::destroy();
}

std::shared_ptr<XChartLineView> XChartView::lineViewAtIndex(int64_t index) const {
    if (index < 0 || index >= static_cast<int64_t>(arrayCharts.size())) return nullptr;
    return arrayCharts[static_cast<size_t>(index)];
}

std::shared_ptr<XChartLineView> XChartView::newPane(int64_t position) {
    return XChartLineView::initWithXChartView(std::static_pointer_cast<XChartView>(shared_from_this()),
                                              &xChartViewColor, &sdbData, &scaleX, position);
}

void XChartView::setChartNumber(int64_t count) {
    chartNumber = std::clamp<int64_t>(count, 1, 10);
    for (size_t i = 0; i < arrayCharts.size(); ++i) arrayCharts[i]->setChartIndex(static_cast<int64_t>(i));
    setSubViewsPos();
    clearCapturedView(true);
}

void XChartView::clearCapturedView(bool redraw) {
    bitmap.reset();
    if (redraw) setNeedsDisplay(true);
}

// ---- window and cursor

int64_t XChartView::getMaxBeginIndex(int64_t begin) const {
    const int64_t items = scaleX.nTotalItems;
    return std::clamp<int64_t>(begin, 0, std::max<int64_t>(0, items + edgeItems - chartItems));
}

bool XChartView::setChartBegin(int64_t begin, int64_t items) {
    const int64_t oldItems = chartItems;
    if (begin == beginIndex) {
        if (items < 1 || items == chartItems) return false;
        chartItems = items;
    } else if (items >= 1) {
        chartItems = items;
    }
    const int64_t nb = getMaxBeginIndex(begin);
    if (nb == beginIndex && chartItems == oldItems) return false;
    beginIndex = nb;
    setchartType(chartType);
    if (scaleX.piData && scaleX.nTotalItems > 0 && beginIndex > 0 && beginIndex < scaleX.nTotalItems) {
        if (auto* range = dynamic_cast<xbase::XActionPacket_CursorRange*>(actionBeginToEnd->data.get())) {
            range->begin = scaleX.piData[beginIndex];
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
    if (const int64_t handled = XView::receiveXAction(action)) return handled;
    if (!action || action->actionID != xbase::kXActionThumbnailRange) return 0;
    auto* range = dynamic_cast<xbase::XActionPacket_CursorRange*>(action->data.get());
    const int64_t n = scaleX.piData ? std::min<int64_t>(scaleX.nTotalItems, scaleX.nSize) : 0;
    if (!range || range->end <= 0 || n <= 0) return 1;
    // Dates are compared as dates: an item's x value is a time, the thumbnail sends yyyymmdd days.
    const bool dates = range->begin <= 99991231 && range->end <= 99991231;
    auto x = [&](int64_t i) {
        const int64_t v = scaleX.piData[i] & 0xFFFFFFFFFFFFLL;
        return dates ? MillisToDate(v) : v;
    };
    const int64_t b = dates ? range->begin : range->begin & 0xFFFFFFFFFFFFLL;
    const int64_t e = dates ? range->end : range->end & 0xFFFFFFFFFFFFLL;
    int64_t first = -1, last = -1;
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
    int64_t b = index < beginIndex                ? index
                : index < beginIndex + chartItems ? beginIndex
                                                  : index + 1 - chartItems;
    if (open >= 0) {
        bShowCursor = open != 0;
        if (open != 0) showCrossCursor = true;
    }
    cursorIndex = bShowCursor ? index : b + chartItems;
    if (!cursorView.lock() && !arrayCharts.empty()) cursorView = arrayCharts.front();
    auto pane = cursorView.lock();
    auto object = pane ? pane->getLineObjectAtIndex(0) : nullptr;
    cursorValue = object ? object->getCursorValueAtIndex(cursorIndex) : 0;
    if (!setChartBegin(b, chartItems)) setNeedsDisplay(true);
}

void XChartView::setchartType(int64_t type) {
    chartType = type;
    if (type == 1 && scaleX.nTotalItems > 0) styleMasks &= ~(kScaleZooming | kScaleMoving | kChartPaging);
    if (!(styleMasks & kScaleZooming)) {
        beginIndex = 0;
        chartItems = scaleX.nEnd + 1;
        offsetX = 0;
    }
    if (scaleXView) {
        scaleXView->chartType = chartType;
        scaleXView->setChartBegin(beginIndex, chartItems, offsetX);
    }
    for (const auto& pane : arrayCharts) pane->setChartStyle(styleMasks);
}

// ---- formulas and style

int64_t XChartView::runFormula() {
    isNeedsRunFormula = false;
    for (const auto& pane : arrayCharts) pane->runFormula();
    if (titleBoxView) {
        titleBoxView->setSdbData(&sdbData, &scaleX);
        titleBoxView->runFormula();
    }
    return checkChartStyleChange();
}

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
    auto main = arrayCharts.front()->getLineObjectAtIndex(0);
    if (!main) return 0;
    const originalData& d = main->getOrgData();
    int64_t flag = 0;
    setStyleMask(kXYSwitching, d.chScaleSetXYSwitching, &flag);
    setStyleMask(kScaleTop, d.chScaleSetTop, &flag);
    setStyleMask(kScaleBottom, d.chScaleSetBottom, &flag);
    setStyleMask(kScaleLeft, d.chScaleSetLeft, &flag);
    setStyleMask(kScaleRight, d.chScaleSetRight, &flag);
    setStyleMask(kScaleZooming, d.chScaleXZooming, &flag);
    setStyleMask(kScaleMoving, d.chScaleXMoving, &flag);
    if (d.nScaleXRightMargin >= 0) edgeItems = d.nScaleXRightMargin;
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
    pane->setFormula(formula, description, 0, pane->name, redraw);
}

std::string XChartView::getFormulaAtLineViewIndex(int64_t index) const {
    auto pane = lineViewAtIndex(index);
    auto object = pane ? pane->getLineObjectAtIndex(0) : nullptr;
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
    stringTitleFormula = formula;
    if (!arrayCharts.empty()) arrayCharts.front()->setTitleFormula(formula, 0);
}

void XChartView::setTitleBoxFormula(const Text& formula) {
    // A null formula removes the box.
    stringTitleBoxFormula = formula;
    titleBoxFormulaSet_ = formula.has_value();
    if (formula) {
        if (!titleBoxView)
            titleBoxView = std::make_shared<XChartTitleBoxView>(
                std::static_pointer_cast<XChartView>(weak_from_this().lock()), &xChartViewColor,
                btnCloseTitleBoxView);
        titleBoxView->setTitleBoxFormula(*formula);
        titleBoxView->setPos(ptTitleBoxView);
    } else if (titleBoxView) {
        titleBoxView->destroy();
        titleBoxView.reset();
    }
    setNeedsDisplay(true);
}

void XChartView::resetFormulas(XChartLineObject& object) {
    auto store = ZEFormulas::instance();
    auto formula = store->getFormula(object.name);
    if (!formula || formula->empty() || NormaliseFormula(*formula, true) == object.getFormula()) return;
    object.setFormula(object.name, std::string(), formula, store->getFormula(object.name, "manual"), false);
}

void XChartView::resetFormulas() {
    for (const auto& pane : arrayCharts)
        for (const auto& object : pane->arrayLineObjects) resetFormulas(*object);
}

void XChartView::modifyStyle(int64_t mask) {
    if (styleMasks & mask)
        styleMasks &= ~mask;
    else
        styleMasks |= mask;
    if (mask == kDisplayDataTitle) titleVisible = (styleMasks & kDisplayDataTitle) != 0;
    setNeedsDisplay(true);
}

void XChartView::enableMovingChart(bool on) {
    if (arrayCharts.empty()) return;
    auto& pane = arrayCharts.front();
    if (pane->bEnableMovingChart == on) return;
    pane->bEnableMovingChart = on;
    if (!on) clearCapturedView(true);
}

void XChartView::disableMovingChart() {
    if (!arrayCharts.empty()) enableMovingChart(false);
    if (toolLineButtons) toolLineButtons->enableButton(60, 0);
}

}  // namespace chart
