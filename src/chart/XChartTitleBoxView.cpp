/*
 * Runs a small formula over the chart's data and paints its title records as rows of a floating
 * box that the user can drag. runFormula has to come first: it compiles on demand, passes the
 * table and axis to orgData and fills in the outputs and box settings that drawing, dragging and
 * placing read. Painting starts in XChartView::drawXChartTitleBoxView, which picks item and
 * position and goes through setPos, setHidden and drawDataValeAtIndex to the row painter. Here y
 * grows upward, so rows move down by lowering y.
 */
#include "chart/XChartTitleBoxView.h"

#include <cstdlib>

#include "chart/ChartDrawText.h"
#include "chart/ChartIcons.h"
#include "chart/ChartScale.h"
#include "chart/ChartTitleLine.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartScaleXView.h"
#include "chart/XChartView.h"
#include "chart/XChartViewColor.h"
#include "formula/HHFormulaInterface.h"
#include "formula/HHMarkOutput.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "xbase/XChartButton.h"

namespace chart {

using platform::Point;
using platform::Rect;

XChartTitleBoxView::XChartTitleBoxView(const std::shared_ptr<XChartView>& chart, XChartViewColor* color,
                                       const std::shared_ptr<xbase::XChartButton>& closeButton)
    : xChartView(chart), pxChartViewColor(color), btnCloseView(closeButton) {}

XChartTitleBoxView::~XChartTitleBoxView() {
    destroy();
}

// Pointer and length are cleared together because hasCompiledObject tests both. A second call
// frees null, which does nothing.
void XChartTitleBoxView::releaseObject() {
    std::free(pFormulaObject);
    pFormulaObject = nullptr;
    nFormulaObjectLen = 0;
}

void XChartTitleBoxView::setTitleBoxFormula(const std::string& formula) {
    stringFormula = formula;
    releaseObject();
}

// Both pointers are borrowed. They reach orgData only in runFormula, so hasItems and drawing go on
// with the previous axis until the next run.
void XChartTitleBoxView::setSdbData(formula::tableData* data, formula::scaleXData* scaleX) {
    m_pSdbData = data;
    m_pScaleX = scaleX;
}

void XChartTitleBoxView::compilerFormula() {
    releaseObject();
    ++compileCount;
    formula::HHFormulaInterface engine;
    pFormulaObject = engine.Compiler(stringFormula.c_str(), &orgData, &nFormulaObjectLen, nullptr);
}

void XChartTitleBoxView::runFormula() {
    if (stringFormula.empty()) return;
    orgData.Prop.nMaxPrecision = 2;
    // The engine gets orgData in both Compiler and Run, so the precision and data pointers are set
    // before either. A failed compile leaves no object, so the next run tries again.
    orgData.pSdbData = m_pSdbData;
    orgData.pScaleX = m_pScaleX;
    if (!hasCompiledObject()) compilerFormula();
    if (!hasCompiledObject()) return;
    {
        formula::HHFormulaInterface engine;
        engine.Run(pFormulaObject, nFormulaObjectLen, &orgData, false);
    }
    frame.size = size();
}

// The axis is the one of the last run, so before the first run the box neither draws nor takes a
// drag.
bool XChartTitleBoxView::hasItems() const {
    return orgData.pScaleX && orgData.pScaleX->nTotalItems > 0;
}

void XChartTitleBoxView::drawDataValeAtIndex(int64_t index) {
    cursorIndex = index;
    if (index >= 0) drawXChartViewData();
}

bool XChartTitleBoxView::drawXChartViewData() {
    auto button = btnCloseView.lock();
    if (bHidded || !hasItems()) {
        if (button) button->setHidden(true);
        return false;
    }
    // Frame and button are placed even without a graphics context or a line object to give the
    // colours; only the painting is left out, and the answer is still true.
    frame = {ptPos.x, ptPos.y, double(orgData.TitleBox.width), double(orgData.TitleBox.height)};
    auto chart = xChartView.lock();
    auto* ctx = platform::GraphicsContext::current();
    auto pane = chart && !chart->arrayCharts.empty() ? chart->arrayCharts.front() : nullptr;
    auto L = pane ? pane->getLineObjectAtIndex(0) : nullptr;
    if (ctx && L) {
        ctx->save();
        platform::BezierPath box;
        box.appendRoundedRect(frame, 3, 3);
        ctx->setFillColor(DeviceColor(L->getChartLineColor(orgData.TitleBox.background)));
        ctx->fillPath(box);
        ctx->setStrokeColor(DeviceColor(L->getChartLineColor(orgData.TitleBox.borderColor)));
        ctx->setLineWidth(1);
        ctx->strokePath(box);
        drawViewObjectLineText(*L, orgData, frame.insetBy(4, 4));
        ctx->restore();
    }
    // The 16-point button keeps 2 points from the right and top edges: a box at y 50 with height
    // 100 gets it at y 132 to 148.
    if (button)
        button->setFrame(
            {frame.origin.x + frame.size.width - 18, frame.origin.y + frame.size.height - 18, 16, 16}, false);
    return true;
}

platform::Size XChartTitleBoxView::drawViewObjectLineText(XChartLineObject& L, const formula::originalData& D,
                                                          const Rect& R) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx || !pxChartViewColor || !D.pOutputs) return {0, 0};
    const XChartViewColor& colors = *pxChartViewColor;
    const platform::Font& font = ChartFont(colors.chTitleFontName, colors.pointTitleFontSize);
    const double hL = ChartTextSize("标题", font).height;
    const double x0 = R.origin.x + 3, W = R.size.width - 3, arrowRoom = colors.pointTitleFontSize;
    double y = R.origin.y + R.size.height - hL + 3, total = 0;
    const formula::scaleXData* axis = D.pScaleX;
    int64_t item = cursorIndex;
    // The chart asks for item 10000000 while the cursor is outside; the clamp turns that into the
    // last item, 249 of 250.
    if (axis && item > int64_t{axis->nTotalItems} - 1) item = int64_t{axis->nTotalItems} - 1;
    if (item < 0) item = 0;
    const uint32_t border = L.getChartLineColor(D.TitleBox.borderColor);
    for (int r = 0; r < D.nOutputs; ++r) {
        const formula::tagMarkOutput& out = D.pOutputs[r];
        if (out.nType != 23 && out.nType != 24) continue;
        const bool split = out.Data.Title.cFlag != 0;
        // The split line goes under the record's row, also for a record not shown at the item.
        if (split) {
            ctx->setStrokeColor(DeviceColor(border));
            ctx->setLineWidth(1);
            ctx->strokeLine({R.origin.x + 1, y - 4}, {R.origin.x + R.size.width, y - 4});
        }
        const auto row = TitleRecordAt(L, out, item, axis, colors);
        // A record with no row skips the step at the loop's end, so the next row is drawn at the
        // same y.
        if (!row) continue;
        if (!row->label.empty()) {
            DrawChartText(*ctx, row->label, font, DeviceColor(row->labelColor, true), {x0, y, W, hL});
            total += ChartTextSize(row->label, font).width;
        }
        if (row->value) {
            // Dates take the full width. Other values stop one font size short, which leaves room
            // for the arrow or text drawn at x0 + vw.
            const double vw = row->dateTime ? W : W - arrowRoom;
            const auto align =
                row->label.empty() ? platform::TextAlignment::kLeft : platform::TextAlignment::kRight;
            DrawChartText(*ctx, *row->value, font, DeviceColor(row->color, true), {x0, y, vw, hL}, align);
            total += vw;
            switch (row->suffix) {
                case TitleRow::Suffix::kUp:
                case TitleRow::Suffix::kDown:
                    DrawGlyph(row->suffix == TitleRow::Suffix::kDown ? Glyph::kArrowDown : Glyph::kArrowUp,
                              {x0 + vw + 1, y + 2}, {hL / 2, hL - 8}, row->color);
                    break;
                case TitleRow::Suffix::kText: {
                    const platform::Size s = ChartTextSize(row->suffixText, font);
                    DrawChartText(*ctx, row->suffixText, font, DeviceColor(row->suffixColor, true),
                                  {x0 + vw, y, s.width, hL});
                    break;
                }
                default:
                    break;
            }
        }
        y -= hL - 1 + (split ? 4 : 0);
    }
    return {total, 0};
}

bool XChartTitleBoxView::beginDragging(Point p) {
    if (bHidded || !hasItems()) return false;
    const Rect r{ptPos.x, ptPos.y, double(orgData.TitleBox.width), double(orgData.TitleBox.height)};
    const bool on = Holds(r, p);
    if (on) {
        ptDown = p;
        rectDown = r;
    }
    nDraggingMode = on ? 1 : 0;
    return on;
}

bool XChartTitleBoxView::dragging(Point p) {
    if (bHidded || !hasItems()) return false;
    if (nDraggingMode != 1) return nDraggingMode != 0;
    // The move is counted from the press, so no error adds up: a box at (100, 50) pressed at (110,
    // 60) and dragged to (130, 55) goes to (120, 45). drawXChartTitleBoxView sets ptPos again from
    // the chart's ptTitleBoxView, so that point has to take the new position over.
    ptPos = {p.x - ptDown.x + rectDown.origin.x, p.y - ptDown.y + rectDown.origin.y};
    // The release that ends the drag lands in the box where it now is, so it keeps the cross-hair.
    frame.origin = ptPos;
    return true;
}

// Also sets the close button. Drawing only hides or moves it, so this call is what brings it back.
int64_t XChartTitleBoxView::getShowType() {
    const int64_t show = orgData.TitleBox.nShow;
    if (auto button = btnCloseView.lock()) button->setHidden(show != 1);
    return show;
}

void XChartTitleBoxView::setHidden(bool hidden) {
    bHidded = hidden;
    // Hiding takes the close button away; a box shown again is drawn by the chart at its item (drawing
    // it here too would paint its texts twice).
    if (hidden) drawXChartViewData();
}

void XChartTitleBoxView::destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    if (auto button = btnCloseView.lock()) button->setHidden(true);
    btnCloseView.reset();
    xChartView.reset();
    // Table and axis are borrowed, so they are taken out of orgData before it is released.
    orgData.pSdbData = nullptr;
    orgData.pScaleX = nullptr;
    releaseObject();
    formula::HHFormulaInterface::releaseOrgData(&orgData);
}

// ---- the chart's side: placement and show rules

void XChartView::drawXChartTitleBoxView() {
    if (!titleBoxView || (styleMasks & kDisplayDataTitle)) return;
    constexpr double kAutoPos = -100000;
    const platform::Size s = titleBoxView->size();
    const Rect b = bounds();
    const bool cursorIn = bShowCursor && !isOutofChart;
    int64_t item = cursorIndex;
    if (!cursorIn) {
        item = 10000000;
    } else if (titleBoxView->isAutoPosition() && scaleXView) {
        // The box jumps to the other side when the cross-hair comes near it.
        const double x = scaleXView->getScaleXFromIndex(item);
        // With a left scale of 50 and a box 120 wide, a cross-hair at x 150 is under 170 and sends
        // the box right. Between the two limits x is left alone, so the box does not flicker from
        // side to side.
        if (x < double(leftScaleWidth) + s.width)
            ptTitleBoxView.x = b.size.width - double(rightScaleWidth) - s.width;
        else if (x > b.size.width - double(rightScaleWidth) - s.width)
            ptTitleBoxView.x = double(leftScaleWidth);
    } else if (titleBoxView->isFollowPosition()) {
        const Point c = ptCursor;
        // The box keeps 8 points from the cursor and flips when it would leave the chart: cursor x
        // 300, width 120 and right edge 400 give 428, past 398, so x becomes 172.
        ptTitleBoxView.x = c.x + 8 + s.width > b.origin.x + b.size.width - 2 ? c.x - 8 - s.width : c.x + 8;
        ptTitleBoxView.y = c.y - 8 - s.height < 2 ? c.y + 8 : c.y - 8 - s.height;
    }
    if (titleBoxView->isAutoPosition()) ptTitleBoxView.y = kAutoPos;
    ptTitleBoxView = getPointInRect(b, ptTitleBoxView, s);
    const int64_t show = titleBoxView->getShowType();
    if (show != 0 && (show != -1 || cursorIn)) {
        // Position and visibility come before drawing, which reads ptPos and gives up while the
        // box is hidden.
        titleBoxView->setPos(ptTitleBoxView);
        titleBoxView->setHidden(false);
        titleBoxView->drawDataValeAtIndex(item);
    } else {
        titleBoxView->setHidden(true);
    }
}

}  // namespace chart
