// The coordinate grid of a pane, drawn by its first line object: dotted value lines at the grid steps,
// time lines at the axis dots or the half hours of an intraday chart, and the room value labels need.
#include <algorithm>
#include <cmath>

#include "chart/ChartDottedLines.h"
#include "chart/ChartDrawText.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartScaleXView.h"
#include "chart/XChartView.h"
#include "chart/XChartViewColor.h"
#include "formula/HHMarkOutput.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"

namespace chart {

using platform::BezierPath;
using platform::Rect;

namespace {
// Chooses and draws a pane's grid from the style bits, the chart type and the kind of horizontal
// scale. drawScale is the entry: an intraday chart with a mid value gets value lines mirrored
// about that value, and others get lines stepped down from the scale's top value. Most routines
// gather their thin lines in one path and stroke it once at the end. adjustGraphicRect works on
// rectGrp, the area that the value lines are tested against, so a change to it also moves the
// limits of the grid.
constexpr int64_t kTimeGrid = 0x01000000, kValueGrid = 0x02000000, kBandGrid = 0x04000000;

// Grid lines are dotted: one point on, two off.
void strokeDotted(platform::GraphicsContext* ctx, BezierPath& path, double width,
                  const platform::Color& color) {
    // Whole dash lengths of at least 1 and widths up to 4 are among the conditions under which
    // StrokeDottedPath copies ready-made runs instead of stroking each dash.
    StrokeDottedPath(*ctx, path, 1, 2, width, color);
}
}  // namespace

void XChartLineObject::drawScale() {
    // Only the pane's first object draws the grid; otherwise objects sharing the pane would draw
    // it over one another.
    if (lineObjectIndex != 0) return;
    auto chart = chartView();
    const int64_t S = chart ? chart->styleMasks : chartStyleMasks;
    const formula::scaleXData* record = m_pScaleXData;
    // Both conditions are needed, as the mirrored value lines start from the mid value. An
    // intraday chart without one goes on below, where it still gets its half-hour lines but the
    // stepped value lines.
    if (chartType == 1 && orgData.bMidValue) {
        isMinuteChart = 1;
        if (S & kTimeGrid) drawTimeCoordinateForMinute();
        if (S & kValueGrid) drawValCoordinateForMinute();
        return;
    }
    isMinuteChart = 0;
    if (S & (kTimeGrid | kBandGrid)) {
        // Scale type 1 has numeric steps along x, so it is drawn from scaleX even when the axes
        // are switched; the time lines below are left out in that case.
        if (record && record->nScaleType == 1) {
            drawCoordinateX();
        } else if (!(S & XChartView::kXYSwitching)) {
            if (chartType == 1) {
                drawTimeCoordinateForMinute();
            } else if (!(scaleY.dGrpMax == 0 && scaleY.dGrpMin == 0) && record && record->piData && chart &&
                       chart->scaleXView) {
                chart->scaleXView->drawScaleLineInRect(rectChart);
            }
        }
    }
    if (S & kValueGrid) drawValCoordinateForK(S & XChartView::kXYSwitching);
}

// Steps down from the top value in scaled units and divides by dElement to get the real value: a
// top of 1200, a delta of 200 and dElement 100 give lines at 12, 10, 8 and so on. When switched,
// the value axis runs along x and the lines stand upright.
void XChartLineObject::drawValCoordinateForK(bool switched) {
    if ((scaleY.dGrpMin == 0 && scaleY.dGrpMax == 0) || scaleY.dElement <= 0) return;
    if ((switched ? rectGrp.size.width : rectGrp.size.height) <= 0) return;
    auto* ctx = platform::GraphicsContext::current();
    const Rect& R = rectChart;
    const double step = scaleY.dGrpMax < scaleY.dGrpMin ? -scaleY.dCoordDelta : scaleY.dCoordDelta;
    const double lo = switched ? R.origin.x : R.origin.y, len = switched ? R.size.width : R.size.height;
    BezierPath lines;
    double previous = 0, last = -30;
    for (int k = 0; k < 200; ++k) {
        const double v = scaleY.dCoordTopVal - k * step;
        // The first step has no predecessor, so one is made up just above it to pass the falling
        // test.
        const double prev = k == 0 ? v + 1 : previous;
        previous = v;
        const double y = getScaleYFromValue(v / scaleY.dElement);
        // Steps outside the pane or too near its edges are skipped without ending the loop, since
        // later ones may fall inside. A step at the same position as the last line is not drawn
        // twice.
        if (lo + 1 < y && y < lo + len - 5 && v < prev && y != last) {
            if (switched) {
                lines.moveTo({y, R.origin.y});
                lines.lineTo({y, R.origin.y + R.size.height});
            } else {
                lines.moveTo({R.origin.x, y});
                lines.lineTo({R.origin.x + R.size.width, y});
            }
            last = y;
        }
        // Values must keep falling. With a step of 0 the second value equals the first and the
        // loop ends; otherwise 200 steps are the limit.
        if (!(v < prev)) break;
    }
    strokeDotted(ctx, lines, 1, DeviceColor(pxChartViewColor->scaleLineColor));
    // Drawn after the grid, so the wider mid line lies on top of it.
    if (orgData.bMidValue) {
        const double y = getScaleYFromValue(orgData.dMidValue);
        BezierPath mid = switched ? BezierPath::line({y, R.origin.y}, {y, R.origin.y + R.size.height})
                                  : BezierPath::line({R.origin.x, y}, {R.origin.x + R.size.width, y});
        strokeDotted(ctx, mid, 2, DeviceColor(pxChartViewColor->scaleLineColor1));
    }
}

// The same walk as drawValCoordinateForK, taken along scaleX and giving upright lines.
void XChartLineObject::drawCoordinateX() {
    if ((scaleX.dGrpMin == 0 && scaleX.dGrpMax == 0) || rectGrp.size.width <= 0 || scaleX.dElement <= 0)
        return;
    auto* ctx = platform::GraphicsContext::current();
    const Rect& R = rectChart;
    const double step = scaleX.dGrpMax < scaleX.dGrpMin ? -scaleX.dCoordDelta : scaleX.dCoordDelta;
    BezierPath lines;
    double previous = 0, last = -30;
    for (int k = 0; k < 200; ++k) {
        const double v = scaleX.dCoordTopVal - k * step;
        const double prev = k == 0 ? v + 1 : previous;
        previous = v;
        const double x = getScaleXFromValue(v / scaleX.dElement);
        if (R.origin.x + 1 < x && x < R.origin.x + R.size.width - 5 && v < prev && x != last) {
            lines.moveTo({x, R.origin.y});
            lines.lineTo({x, R.origin.y + R.size.height});
            last = x;
        }
        if (!(v < prev)) break;
    }
    strokeDotted(ctx, lines, 1, DeviceColor(pxChartViewColor->scaleLineColor));
}

void XChartLineObject::drawValCoordinateForMinute() {
    if ((scaleY.dGrpMin == 0 && scaleY.dGrpMax == 0) || rectGrp.size.height <= 0) return;
    auto* ctx = platform::GraphicsContext::current();
    const Rect& R = rectChart;
    const double yMid = getScaleYFromValue(orgData.dMidValue);
    BezierPath mid = BezierPath::line({R.origin.x, yMid}, {R.origin.x + R.size.width, yMid});
    mid.setLineDash({2, 2}, 0);
    mid.setLineWidth(2);
    ctx->setStrokeColor(DeviceColor(pxChartViewColor->scaleLineColor1));
    ctx->strokePath(mid);
    const double row = scaleY.dCoordDelta;
    // The mid line is already drawn by now, so it appears even without a usable row height. A row
    // of 0 would put every further line on top of it.
    if (row <= 0) return;
    BezierPath lines;
    // Lines come in pairs: with yMid 200 and a row of 40 they lie at 160 and 240, then 120 and
    // 280. Only the lower one is tested against rectGrp, which relies on the mid value lying at
    // the middle of the area.
    for (int i = 1; i < 1000 && yMid - i * row > rectGrp.origin.y; ++i) {
        const double y = yMid - i * row;
        if (rectGrp.origin.y + 1 < y && y < rectGrp.origin.y + rectGrp.size.height - 2) {
            lines.moveTo({R.origin.x, y});
            lines.lineTo({R.origin.x + R.size.width, y});
            lines.moveTo({R.origin.x, yMid + i * row});
            lines.lineTo({R.origin.x + R.size.width, yMid + i * row});
        }
    }
    strokeDotted(ctx, lines, 1, DeviceColor(pxChartViewColor->scaleLineColor));
}

void XChartLineObject::drawTimeCoordinateForMinute() {
    const formula::scaleXData* s = m_pScaleXData;
    auto chart = chartView();
    if (!s || !s->piData || !chart || !chart->scaleXView) return;
    XChartScaleXView& axis = *chart->scaleXView;
    auto* ctx = platform::GraphicsContext::current();
    const double y0 = rectChart.origin.y, h = rectChart.size.height;
    const platform::Color color = DeviceColor(pxChartViewColor->scaleLineColor);
    auto single = [&](double x, double width) {
        BezierPath line = BezierPath::line({x, y0}, {x, y0 + h});
        line.setLineDash({2, 2}, 0);
        line.setLineWidth(width);
        ctx->setStrokeColor(color);
        ctx->strokePath(line);
    };
    const int64_t b = axis.getValidBeginIndex();
    // Must come before the first read of piData, which would otherwise pass its end.
    if (b >= s->nSize) return;
    int64_t date0 = BreakStamp(s->piData[b]).date();
    int64_t i = b + 1;
    int64_t visited = 0;
    // True when the last dot belongs to another split than the first, so the data spans several
    // splits.
    const bool days =
        s->piSplit && s->nEnd >= 0 && s->nEnd < s->nSize && s->piSplit[s->nEnd] != s->piSplit[0];
    if (days) {
        for (i = b; i < s->nSize && visited <= s->nEnd; ++i, ++visited) {
            if (i != b && s->piSplit[i] == s->piSplit[i - 1]) continue;
            // Stops at the first dot of the last split without drawing it. The loop below
            // continues from this i and visited, and date0 still holds the first date, so a new
            // date there gets the wide line.
            if (s->piSplit[i] == s->piSplit[s->nEnd]) break;
            if (i > 0) single(getScaleXFromIndex(i), 1);
        }
    }
    const double limit = rectGrp.origin.x + rectGrp.size.width - 2;
    double lastX = 0;
    int lastMinute = 0;
    BezierPath common;
    // The last dot is left out because the body looks at piData[i + 1].
    for (; visited < axis.chartItems && i < s->nSize - 1; ++i, ++visited) {
        const StampFields f = BreakStamp(s->piData[i]);
        const int m = f.minuteOfDay();
        double x = getScaleXFromIndex(i);
        if (f.date() == date0) {
            // A half-hour line needs a minute divisible by 30 (10:00 is 600, 10:05 is 605) and 30
            // units of distance from the previous line.
            if (x - lastX >= 30 && m != lastMinute && m % 30 == 0 && x < limit) {
                // When the next dot is at least two minutes later, the line moves to it: 11:30
                // followed by 13:00 is 690 and 780, so it stands at 13:00. Across midnight the
                // difference is negative and the line stays.
                if (BreakStamp(s->piData[i + 1]).minuteOfDay() - m >= 2) {
                    ++i;
                    x = getScaleXFromIndex(i);
                }
                common.moveTo({x, y0});
                common.lineTo({x, y0 + h});
                lastMinute = m;
                lastX = x;
            }
        } else {
            // The date is taken over even when the line is left out for lack of room, so the new
            // day's half hours are still found.
            date0 = f.date();
            if (x - lastX >= 48 && x < limit) {
                single(x, 2);
                lastMinute = m;
                lastX = x;
            }
        }
    }
    strokeDotted(ctx, common, 1, color);
}

void XChartLineObject::adjustGraphicRect() {
    if (chartType == 1 || orgData.nOutputs <= 0 || !orgData.pOutputs) return;
    bool above = false, below = false;
    for (int r = 0; r < orgData.nOutputs; ++r) {
        const formula::tagMarkOutput& out = orgData.pOutputs[r];
        if (out.nType != formula::kOutputBaseLine) continue;
        const int n = out.Data.BaseLine.nLine;
        if (n < 0 || n > 15) continue;
        const int32_t flags = m_Prop.lines[n].nFlags;
        const bool labelled = flags & (0x100000 | 0x200000);
        // A label bit overrules both the draw flag and the mask. A line without label bits may
        // pass as well but sets neither side, and a negative nEnd excludes any line.
        if ((m_Param.b_DrawFlag[n] == 1 || labelled) && (!(m_Param.lineMask[n] & 1) || labelled) &&
            out.Data.BaseLine.nEnd >= 0) {
            above |= (flags & 0x100000) != 0;
            below |= (flags & 0x200000) != 0;
        }
    }
    // The label height is the font size plus 2, cut to a whole number: a size of 0 counts as 12
    // and gives 14, and 9.5 gives 11.
    if (above || below)
        adjustGraphicRectWithMax(above, scaleY.dDataMax, below, scaleY.dDataMin,
                                 static_cast<int64_t>(ChartFontSize(pxChartViewColor->pointScaleXFontSize) + 2));
}

void XChartLineObject::adjustGraphicRectWithMax(bool above, double max, bool below, double min, int64_t F) {
    const Rect& R = rectChart;
    const double edgeX = orgData.ScaleYMaxMin.nEdgeX, edgeY = orgData.ScaleYMaxMin.nEdgeY;
    // dLogScaleDiv is the height per unit of logarithm, so it must follow each change of rectGrp's
    // height. Limits of 10 and 100 over a height of 230 give about 100; limits that are equal or
    // not above 0 give 0.
    auto relog = [&] {
        scaleY.dLogScaleDiv =
            scaleY.dGrpMax > 0 && scaleY.dGrpMin > 0 && scaleY.dGrpMax != scaleY.dGrpMin
                ? rectGrp.size.height / (std::log(scaleY.dGrpMax) - std::log(scaleY.dGrpMin))
                : 0;
    };
    // The bottom goes first, because the top's new height is computed from the origin set here.
    // With R from 0 to 300, no edges and F 14, the origin becomes 17 and the height 283; making
    // room above then leaves 266. nEdgeX serves as the bottom gap and nEdgeY as the top one.
    if (below) {
        const double y = getScaleYFromValue(min);
        if (R.origin.y + edgeX > y - double(F + 3)) {
            rectGrp.origin.y = R.origin.y + double(F) + 3 + edgeX;
            rectGrp.size.height = R.size.height - (edgeX + double(F) + 3);
            relog();
        }
    }
    if (above) {
        // Asked only now, so that the position is taken after any change made for the bottom
        // label.
        const double y = getScaleYFromValue(max);
        if (y > rectGrp.size.height + R.origin.y - double(F) - 3 - edgeY) {
            rectGrp.size.height = R.origin.y + R.size.height - rectGrp.origin.y - double(F) - 3 - edgeY;
            relog();
        }
    }
}

}  // namespace chart
