// The cross-hair: its item and value under the pointer or the keyboard cursor, its drawing with the
// value and time labels, the key bindings, and the paging and cursor steps the keys and page scripts use.
#include <algorithm>
#include <cmath>

#include "chart/ChartDrawText.h"
#include "chart/ChartScale.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartScaleXView.h"
#include "chart/XChartStatView.h"
#include "chart/XChartView.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Event.h"

namespace chart {

using platform::Point;
using platform::Rect;

namespace {

constexpr double kAuto = -100000;

}  // namespace

void XChartView::showCursor(bool on) {
    if (on == bShowCursor) return;
    bShowCursor = on;
    setNeedsDisplay(true);
}

void XChartView::setCursorPositionToPoint(Point p) {
    if (!needShowCursor() || (p.x == ptCursor.x && p.y == ptCursor.y)) return;
    const Rect inner{rectGraph.origin.x, rectGraph.origin.y + 1, rectGraph.size.width,
                     rectGraph.size.height - 2};
    if (Holds(inner, p)) {
        isOutofChart = false;
        const int64_t index = cursorIndex;
        const double value = cursorValue;
        const Point old = ptCursor;
        ptCursor = p;
        getCursorData();
        if (index == cursorIndex && value == cursorValue) {
            cursorIndex = index;
            cursorValue = value;
            ptCursor = old;
            return;
        }
        zoomCount = 0;
        if (!isMouseWheel) setNeedsDisplay(true);
        return;
    }
    if (isOutofChart) return;
    isOutofChart = true;
    setNeedsDisplay(true);
}

void XChartView::getCursorData() {
    auto pane = getLineViewAtPoint(ptCursor);
    cursorView = pane;
    if (!pane) return;
    auto object = pane->getLineObjectAtIndex(0);
    if (!object) return;
    const bool swapped = styleMasks & kXYSwitching;
    cursorValue = object->getScaleYValueFromY(swapped ? ptCursor.x : ptCursor.y);
    cursorIndex = object->getIndexFromScaleX(swapped ? ptCursor.y : ptCursor.x);
}

void XChartView::getCursorPoint() {
    auto pane = cursorView.lock();
    if (!pane) return;
    auto object = pane->getLineObjectAtIndex(0);
    if (!object) return;
    const double a = object->getScaleXFromIndex(cursorIndex), b = object->getScaleYFromValue(cursorValue);
    const std::string time = object->getDateTimeStringAtIndex(cursorIndex).value_or(std::string());
    if (styleMasks & kXYSwitching) {
        ptCursor = {b, a};
        stringScaleYLeftCursor = stringScaleYRightCursor = time;
        stringScaleXCursor = object->getScaleYStringFromValue(false, cursorValue);
    } else {
        ptCursor = {a, b};
        stringScaleYLeftCursor = object->getScaleYStringFromValue(false, cursorValue);
        stringScaleYRightCursor = object->getScaleYStringFromValue(true, cursorValue);
        stringScaleXCursor = time;
    }
}

void XChartView::drawCrossFlag() {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx || !needShowCursor() || isOutofChart) return;
    getCursorPoint();
    const Rect g = rectGraph;
    if (!Holds(g, ptCursor)) return;
    const double cx = ptCursor.x, cy = ptCursor.y;
    const XChartViewColor& c = xChartViewColor;
    ctx->save();
    ctx->setLineWidth(1);
    ctx->setStrokeColor(DeviceColor(uint64_t(c.cursorLineColor)).withAlpha(136 / 255.0));
    const double top = g.origin.y + g.size.height - 1;
    const bool vertical = styleMasks & 0x4000, horizontal = styleMasks & 0x8000;
    if (vertical) {
        if (cy - 20 > g.origin.y + 1) ctx->strokeLine({cx, g.origin.y + 1}, {cx, cy - 20});
        if (top > cy - 16) ctx->strokeLine({cx, cy - 16}, {cx, std::min(cy + 16, top)});
        if (top > cy + 20) ctx->strokeLine({cx, cy + 20}, {cx, top});
    }
    const bool across = horizontal && g.origin.y < cy && cy < g.origin.y + g.size.height;
    if (across) {
        ctx->strokeLine({g.origin.x, cy}, {cx - 20, cy});
        ctx->strokeLine({cx - 16, cy}, {cx + 16, cy});
        ctx->strokeLine({cx + 20, cy}, {g.origin.x + g.size.width, cy});
    }
    if ((styleMasks & 0x1000) && bCursorDataValue != 0 && cursorIndex < scaleX.nTotalItems) {
        ctx->setFillColor(DeviceColor(uint64_t(c.cursorValueIndicatorColor)));
        ctx->fillPath(platform::BezierPath::roundedRect({cx - 4, cy - 4, 8, 8}, 4, 4));
    }
    const platform::Font& font = ChartFont(c.chScaleXFontName, c.pointScaleXFontSize);
    const platform::Color fg = DeviceColor(uint64_t(c.cursorForeground));
    const platform::Size measured =
        ChartTextSize(stringScaleXCursor.empty() ? std::string("2016/10/18") : stringScaleXCursor, font);
    const double h = measured.height + 2;
    ctx->setFillColor(DeviceColor(uint64_t(c.cursorBackground)));
    if (across) {
        double y = cy - h / 2;
        if (y + h > g.origin.y + g.size.height) y = g.origin.y + g.size.height - h;
        const Rect left{g.origin.x - double(leftScaleWidth), y, double(leftScaleWidth), h};
        const Rect right{g.origin.x + g.size.width, y, double(rightScaleWidth), h};
        ctx->fillRect(left);
        ctx->fillRect(right);
        DrawChartText(*ctx, stringScaleYLeftCursor, font, fg, left, platform::TextAlignment::kCenter);
        DrawChartText(*ctx, stringScaleYRightCursor, font, fg, right, platform::TextAlignment::kCenter);
    }
    if (vertical) {
        const double w = measured.width + 8;
        const Rect box{cx - w / 2, g.origin.y - h - 1, w, h};
        ctx->fillRect(box);
        DrawChartText(*ctx, stringScaleXCursor, font, fg, box, platform::TextAlignment::kCenter);
    }
    ctx->restore();
}

Point XChartView::getPointInRect(const Rect& r, Point p, platform::Size s) const {
    Point out;
    out.x = p.x != kAuto ? std::min(std::max(p.x, 0.0), r.origin.x + r.size.width - s.width)
                         : double(leftScaleWidth);
    const double bottom = rectGraph.origin.y + rectGraph.size.height - s.height;
    if (p.y != kAuto) {
        out.y = std::min(std::max(p.y, 0.0), bottom);
    } else {
        out.y = bottom;
        if (!arrayCharts.empty() && arrayCharts.front()->hasLineObjectDataDisplay) out.y -= 18;
    }
    return out;
}

void XChartView::drawXChartLinesData() {
    if (!statView) return;
    ptStatBoxView = getPointInRect(bounds(), ptStatBoxView, statView->frame.size);
    statView->setPos(ptStatBoxView);
    statView->drawStatArea();
    statView->drawStatBox();
}

// ---- keys

void XChartView::keyDown(const platform::Event& e) {
    const bool shift = e.hasModifier(platform::kModifierShift),
               control = e.hasModifier(platform::kModifierControl),
               option = e.hasModifier(platform::kModifierOption);
    switch (e.keyCode) {
        case platform::kVK_ANSI_RightBracket:
            moveChartBeginIndexRight(1);
            return;
        case platform::kVK_ANSI_LeftBracket:
            moveChartBeginIndexLeft(1);
            return;
        case platform::kVK_ANSI_P:
        case 80:  // F19
            if (option)
                PopopSelectMenu(e);
            else
                XView::keyDown(e);
            return;
        case platform::kVK_Space:
            if (space && !space->empty()) executeScript(*space);
            return;
        case platform::kVK_Delete:
            return;
        case platform::kVK_Escape:
        case platform::kVK_ANSI_KeypadClear:
            if (bShowCursor)
                showCursor(false);
            else
                XView::keyDown(e);
            return;
        case platform::kVK_Home:
        case platform::kVK_End:
            if (shift) setStatView(cursorIndex);
            e.keyCode == platform::kVK_Home ? moveChartBeginIndexToPrevPage()
                                            : moveChartBeginIndexToNextPage();
            if (shift) setStatView(cursorIndex);
            return;
        case platform::kVK_PageUp:
            if (page())
                XView::keyDown(e);
            else
                getPrevSubTbData();
            return;
        case platform::kVK_PageDown:
            if (page())
                XView::keyDown(e);
            else
                getNextSubTbData();
            return;
        case platform::kVK_LeftArrow:
        case platform::kVK_RightArrow: {
            const bool right = e.keyCode == platform::kVK_RightArrow;
            captureView();
            if (shift)
                setStatView(cursorIndex);
            else
                closeStatView();
            if (option)
                right ? moveChartBeginIndexRight(10) : moveChartBeginIndexLeft(10);
            else
                right ? moveCursorRight(control ? 10 : 1) : moveCursorLeft(control ? 10 : 1);
            if (shift) setStatView(cursorIndex);
            XView::keyDown(e);
            return;
        }
        case platform::kVK_DownArrow:
        case platform::kVK_UpArrow:
            if (chartType != 0) {
                XView::keyDown(e);
                return;
            }
            zoomChart(double(e.keyCode == platform::kVK_UpArrow ? chartItems / 5 : -(chartItems / 5)));
            return;
        default:
            XView::keyDown(e);
            setNeedsDisplay(true);
    }
}

// ---- paging and cursor steps

namespace {

void ScrollReset(XChartView& v) {
    v.zoomCount = 0;
    if (v.offsetX != 0) {
        v.offsetX = 0;
        v.clearCapturedView(false);
    }
}

}  // namespace

void XChartView::moveChartBeginIndexLeft(int64_t n) {
    if (beginIndex <= 0) return;
    ScrollReset(*this);
    setChartBegin(beginIndex - n, -1);
    showCursor(true);
}

void XChartView::moveChartBeginIndexRight(int64_t n) {
    if (beginIndex >= scaleX.nSize - 20) return;
    ScrollReset(*this);
    setChartBegin(beginIndex + n, -1);
    showCursor(true);
}

void XChartView::moveChartBeginIndexToPrevPage() {
    if (beginIndex < cursorIndex) {
        setChartCursorIndex(beginIndex, 1);
        return;
    }
    if (beginIndex <= 0) return;
    ScrollReset(*this);
    const int64_t b = std::max<int64_t>(beginIndex - chartItems, 0);
    setChartBegin(b, -1);
    setChartCursorIndex(b, 1);
}

void XChartView::moveChartBeginIndexToNextPage() {
    const int64_t b = beginIndex, n = chartItems, N = scaleX.nTotalItems;
    int64_t target = cursorIndex;
    if (cursorIndex < b + n - 1) {
        target = b + n > N ? N - 1 : b + n - 1;
    } else if (b >= 0) {
        offsetX = 0;
        int64_t nb;
        if (b + 2 * n - 1 > N) {
            nb = std::max<int64_t>(N - n + edgeItems, 0);
            target = N - 1;
        } else {
            nb = b + n - 1;
            target = b + 2 * n - 2;
        }
        zoomCount = 0;
        setChartBegin(nb, -1);
    }
    setChartCursorIndex(target, 1);
    ScrollReset(*this);
    setNeedsDisplay(true);
}

void XChartView::moveChartBeginIndexToFirst() {
    setChartCursorIndex(0, 1);
    ScrollReset(*this);
    setNeedsDisplay(true);
}

void XChartView::moveChartBeginIndexToEnd() {
    setChartCursorIndex(scaleX.nTotalItems - 1, 1);
    ScrollReset(*this);
    setNeedsDisplay(true);
}

void XChartView::moveCursorRight(int64_t n) {
    int64_t c = cursorIndex;
    const bool outside = c < beginIndex || c >= beginIndex + chartItems;
    if (c < beginIndex)
        c = beginIndex;
    else if (c >= beginIndex + chartItems)
        c = beginIndex + chartItems;
    setChartCursorIndex(std::max<int64_t>(std::min<int64_t>(c + n, scaleX.nSize - 1), 0), 1);
    if (outside) offsetX = 0;
}

void XChartView::moveCursorLeft(int64_t n) {
    int64_t c = cursorIndex;
    const bool outside = c < beginIndex || c >= beginIndex + chartItems;
    if (c < beginIndex)
        c = beginIndex;
    else if (c >= beginIndex + chartItems)
        c = beginIndex + chartItems;
    int64_t target = std::max<int64_t>(c - n, 0);
    if (!bShowCursor) target = std::min(target, std::max<int64_t>(scaleX.nTotalItems - 1, 0));
    zoomCount = 0;
    setChartCursorIndex(target, 1);
    if (outside) offsetX = 0;
}

void XChartView::getNextSubTbData() {
    fixedSubTbDataType = 1;
    queryItems = 0;
    querySQL();
}

void XChartView::getPrevSubTbData() {
    fixedSubTbDataType = -1;
    queryItems = 0;
    querySQL();
}

}  // namespace chart
