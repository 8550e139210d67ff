/*
 * Draws the value axis beside a pane: labels, tick marks and the border line towards the pane. The
 * pane's first line object supplies the scale and converts between values and positions, so its
 * scale must be up to date before drawing starts. drawRect picks one of two layouts: minute charts
 * are labelled outwards from a middle value, other charts downwards from a top value in fixed
 * steps. The second layout can also run along x when the chart's axes are swapped. Everything goes
 * into the current graphics context, whose state drawRect saves and restores around the work.
 */
#include "chart/XChartScaleYView.h"

#include <cmath>
#include <vector>

#include "chart/ChartDrawText.h"
#include "chart/ChartScale.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "chart/XChartViewColor.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Window.h"

namespace chart {

using platform::BezierPath;
using platform::Rect;
using platform::TextAlignment;

// A pane without a line object still gets its border, only no labels. flag matters just for the
// border: 0 allows the extra line along the r.origin.y side.
void XChartScaleYView::drawRect(const Rect& r, int64_t flag) {
    auto* ctx = platform::GraphicsContext::current();
    auto pane = myLineView.lock();
    if (!ctx || !pane || r.size.width <= 0 || r.size.height <= 0) return;
    auto lo = pane->getLineObjectAtIndex(0);
    auto chart = pane->getXChartView();
    ctx->save();
    if (lo) {
        // Only the other layout is told about swapped axes. A missing chart counts as not swapped.
        if (lo->isMinuteChart == 1)
            drawCoordinateForMinute(r);
        else
            drawCoordinateForK(r, chart && (chart->styleMasks & XChartView::kXYSwitching));
    }
    // The edge on whole pixels, half a pixel along both axes as the pane's border: one crisp line
    // that meets the pane's.
    const double x = r.origin.x + 0.5, y = r.origin.y + 0.5, w = r.size.width, h = r.size.height;
    const formula::originalData* main = chart ? chart->getMainOrgData() : nullptr;
    BezierPath edge;
    // The separator side and the vertical edge form one path, so they join at the corner. The
    // vertical edge is on the right for an alignment of -1 and on the left otherwise.
    if (flag == 0 && main && main->nChartGraphSeparator != 0) {
        if (m_nCoordAlign == -1) {
            edge.moveTo({x, y});
            edge.lineTo({x + w, y});
            edge.lineTo({x + w, y + h});
        } else {
            edge.moveTo({x + w, y});
            edge.lineTo({x, y});
            edge.lineTo({x, y + h});
        }
    } else {
        const double ex = m_nCoordAlign == -1 ? x + w : x;
        edge.moveTo({ex, y});
        edge.lineTo({ex, y + h});
    }
    edge.setLineWidth(1);
    ctx->setStrokeColor(DeviceColor(pxChartViewColor->graphBorderColor));
    ctx->strokePath(edge);
    ctx->restore();
}

namespace {

// The inset goes on the side of the border line, keeping text off the ticks. With a strip from 0
// to 60 and an inset of 3, alignment 1 gives 3 to 60 and alignment -1 gives 0 to 57; other values
// use the full width.
Rect LabelBox(const Rect& r, int32_t align, double inset, double y, double height) {
    if (align == 1) return {r.origin.x + inset, y, r.size.width - inset, height};
    if (align == -1) return {r.origin.x, y, r.size.width - inset, height};
    return {r.origin.x, y, r.size.width, height};
}

}  // namespace

// Labels the middle value, then walks away from it twice, first to smaller y and then to larger y.
// Each walk measures its gaps from the middle label again.
void XChartScaleYView::drawCoordinateForMinute(const Rect& r) {
    auto* ctx = platform::GraphicsContext::current();
    auto pane = myLineView.lock();
    auto lo = pane ? pane->getLineObjectAtIndex(0) : nullptr;
    if (!lo) return;
    const XChartViewColor& c = *pxChartViewColor;
    const auto& font = ChartFont(c.chScaleXFontName, c.pointScaleXFontSize);
    const double th = ChartTextSize("88", font).height;
    const TextAlignment align = m_nCoordAlign == 1 ? TextAlignment::kLeft : TextAlignment::kRight;
    const bool right = m_nCoordAlign == 1;
    // A distance in points here, while drawCoordinateForK uses the same field as a step in value.
    const double row = lo->scaleY.dCoordDelta;
    const double mid = lo->getCoordinateMidValue();
    const double yMid = lo->getScaleYFromValue(mid);
    DrawChartText(*ctx, lo->getScaleYStringFromValue(right, mid), font, DeviceColor(c.scaleValueColor),
                  LabelBox(r, m_nCoordAlign, 3, yMid - th / 2, th), align);
    // A zero row would put all further labels on the middle one, so the walks need a positive
    // distance.
    if (row <= 0) return;
    const double lowLimit = r.origin.y + 1 - 0.2 * th;
    double last = yMid;
    for (int i = 1; i < 100; ++i) {
        const double y = yMid - i * row;
        // Rows closer than 16 points to the last label are passed over, except the first. With
        // rows of 10 points, rows 1 and 3 are labelled and row 2 is not.
        if (i != 1 && last - y < 16) continue;
        double boxY = y - th / 2;
        const bool clamp = boxY <= lowLimit;
        // The box is held at the limit, but the text below still gives the value at the unclamped
        // y. A clamped label ends the walk, as later rows would land on the same spot.
        if (clamp) boxY = lowLimit;
        DrawChartText(*ctx, lo->getScaleYStringFromValue(right, lo->getScaleYValueFromY(y)), font,
                      DeviceColor(c.scaleValueDownColor), LabelBox(r, m_nCoordAlign, 3, boxY, th), align);
        last = y;
        if (clamp) break;
    }
    // Mirrors the lower limit: the box may pass the strip's end by a fifth of the text height and
    // one point.
    const double highLimit = r.origin.y + r.size.height + 1 + 0.2 * th;
    last = yMid;
    for (int i = 1; i < 100; ++i) {
        const double y = yMid + i * row;
        if (i != 1 && y - last < 16) continue;
        double boxY = y - th / 2;
        const bool clamp = boxY + th >= highLimit;
        if (clamp) boxY = highLimit - th;
        DrawChartText(*ctx, lo->getScaleYStringFromValue(right, lo->getScaleYValueFromY(y)), font,
                      DeviceColor(c.scaleValueUpColor), LabelBox(r, m_nCoordAlign, 3, boxY, th), align);
        last = y;
        if (clamp) break;
    }
}

// Steps down from the top value, drawing a tick and a label at each position inside the strip.
// Stored values carry the factor E, and labels are further divided by D: with E 100 and D 10, a
// stored 125000 is placed at 1250 and compared with the reference values as 125.
void XChartScaleYView::drawCoordinateForK(const Rect& r, bool switched) {
    auto* ctx = platform::GraphicsContext::current();
    auto pane = myLineView.lock();
    auto lo = pane ? pane->getLineObjectAtIndex(0) : nullptr;
    if (!lo) return;
    const XChartLineObjectScale& s = lo->scaleY;
    const double E = s.dElement, D = static_cast<double>(s.iX10);
    // E divides every value below, so an unset scale draws nothing.
    if (E <= 0) return;
    const XChartViewColor& c = *pxChartViewColor;
    const auto& font = ChartFont(c.chScaleXFontName, c.pointScaleXFontSize);
    const double th = ChartTextSize("88", font).height;
    const int64_t t = lo->scaleYType;
    // Tick length, and the label inset that leaves 2 points beyond the tick.
    const double a = t == 0 ? 4 : 2, p = a + 2;
    const bool right = m_nCoordAlign == 1;
    const TextAlignment align = right ? TextAlignment::kLeft : TextAlignment::kRight;
    auto labelColor = [&](double u, double against) {
        return u > against ? c.scaleValueUpColor : u < against ? c.scaleValueDownColor : c.scaleValueColor;
    };
    // Labels of a step finer than the series' decimals take the step's decimals (a price chart of
    // whole-number data would otherwise label 9.5, 10 and 10.5 all "10").
    const int stepDecimals = StepDecimals(s.dCoordDelta / E / D);
    // In a window's display pass (a cross-hair move repaints thin bands) a label far from every repainted
    // area would be clipped out whole: it is not formatted and laid out. Views in a layer may be drawn
    // moved, so those draw every label.
    const std::shared_ptr<XChartView> chart = pane->getXChartView();
    bool culling = false;
    if (chart) {
        const std::shared_ptr<platform::Window> window = chart->window();
        culling = window && !window->rectsBeingDrawn().empty();
        // A single layer on the chart or a view above it turns culling off.
        for (std::shared_ptr<platform::View> v = chart; culling && v; v = v->superview())
            culling = !v->layer();
    }
    // The repainted areas near this axis, in the chart's coordinates, taken once for all its labels
    // and ticks.
    std::vector<Rect> repainted;
    if (culling) {
        // Must reach at least as far as the margins in hidden and tickHidden, or a repaint
        // touching a label's margin would be dropped here and the label left out. Labels need one
        // strip width and about 1.2 text heights; this allows two heights.
        const Rect near = r.insetBy(-r.size.width, -2 * th);
        for (const Rect& d : chart->window()->rectsBeingDrawn()) {
            const Rect here = chart->convertRectFromView(d, nullptr).intersection(near);
            if (!here.isEmpty()) repainted.push_back(here);
        }
    }
    auto reached = [&](const Rect& box) {
        for (const Rect& d : repainted)
            if (d.intersects(box)) return true;
        return false;
    };
    auto hidden = [&](const Rect& box) { return culling && !reached(box.insetBy(-r.size.width, -th)); };
    // A tick (a row of a few pixels) is stroked only where it is repainted.
    auto tickHidden = [&](double x0, double y, double w) {
        return culling && !reached({x0 - 2, y - 2, w + 4, 4});
    };
    BezierPath ticks;
    double previous = 0, lastTick = -30;
    for (int i = 0; i < 64; ++i) {
        // Computed from i rather than by repeated subtraction, so rounding errors do not add up.
        const double v = s.dCoordTopVal - i * s.dCoordDelta;
        // For the first step prev is set above v so that it passes the v < prev tests. After that
        // a zero step draws nothing more, and a negative one ends the loop at i = 1.
        const double prev = i == 0 ? v + 1 : previous;
        previous = v;
        const double pos = lo->getScaleYFromValue(v / E);
        const double u = v / E / D;
        int64_t color = bMidValue ? labelColor(u, dMidValue) : c.scaleValueColor;
        // A percentage base takes precedence over the middle value for the colour. Zero is
        // excluded because the label divides by the base: 110 against 100 becomes 10 percent.
        if (overlieType == 1 && baseValue != 0) color = labelColor(u, baseValue);
        // Formatted only for the steps that are drawn: most of the 64 lie outside the pane.
        auto label = [&] {
            return overlieType == 1 && baseValue != 0 ? FormatPercent((u - baseValue) * 100 / baseValue)
                                                      : lo->getScaleValueStr(v / E, D, stepDecimals);
        };
        if (switched) {
            if (pos >= r.origin.x && v < prev) {
                // Steps falling on the same whole coordinate share one tick, though the label is
                // still drawn.
                if (std::trunc(pos) != lastTick) {
                    const double ty = right ? r.origin.y : r.origin.y + r.size.height;
                    ticks.moveTo({pos, ty});
                    ticks.lineTo({pos, right ? ty + 5 : ty - 5});
                    lastTick = std::trunc(pos);
                }
                const std::string text = label();
                const platform::Size size = ChartTextSize(text, font);
                DrawChartText(*ctx, text, font, DeviceColor(color),
                              {pos - size.width / 2, r.origin.y, size.width + 1, size.height},
                              TextAlignment::kCenter);
            }
        } else if (r.origin.y < pos && pos < r.origin.y + r.size.height && v < prev) {
            if (std::trunc(pos) != lastTick) {
                const double x0 = right ? r.origin.x : r.origin.x + r.size.width - a;
                if (!tickHidden(x0, pos, a)) {
                    ticks.moveTo({x0, pos});
                    ticks.lineTo({x0 + a, pos});
                }
                lastTick = std::trunc(pos);
            }
            // Near the r.origin.y side the tick stays but the label is left out, since half its
            // height would not fit.
            if (r.origin.y + 1 < pos - th / 2) {
                double boxY = pos - 0.4 * th;
                if (boxY < r.origin.y) boxY = r.origin.y;
                // At the far end the box may stick out by a fifth of its height. In a strip from 0
                // to 100 with a text height of 10, a position of 98 asks for 94 and is held at 92.
                if (boxY > r.origin.y + r.size.height - th + 0.2 * th)
                    boxY = r.origin.y + r.size.height - th + 0.2 * th;
                const Rect box = LabelBox(r, m_nCoordAlign, p, boxY, th);
                if (!hidden(box)) DrawChartText(*ctx, label(), font, DeviceColor(color), box, align);
            }
        }
        if (v > prev) break;
    }
    // States the factor the labels were divided by, aligned to the side opposite them.
    if (s.iX10 > 1) {
        DrawChartText(*ctx, "x" + std::to_string(s.iX10), font, DeviceColor(c.scaleValueColor),
                      {r.origin.x + 2, r.origin.y, r.size.width - 4, 16},
                      right ? TextAlignment::kRight : TextAlignment::kLeft);
    }
    // Four small ticks between neighbouring steps; each fifth one falls on a main tick.
    if (t == 0 && !switched) {
        const double m = s.dCoordDelta / 5;
        double lastMinor = -30;
        bool entered = false;
        // A zero step would repeat one position, and a negative one fails the sign test at j = 1.
        // The count bounds the walk if the pane is never entered.
        for (int j = 0; m != 0 && j < 1200 && j * m >= 0; ++j) {
            const double y = lo->getScaleYFromValue((s.dCoordTopVal - j * m) / E);
            const bool inside = r.origin.y + 1 < y && y < r.origin.y + r.size.height - 2;
            // The values step one way and their positions follow them: once past the pane, none returns.
            if (entered && !inside) break;
            entered = entered || inside;
            if (inside && std::trunc(y) != lastMinor) {
                const double x0 = right ? r.origin.x : r.origin.x + r.size.width - 2;
                if (!tickHidden(x0, y, 2)) {
                    ticks.moveTo({x0, y});
                    ticks.lineTo({x0 + 2, y});
                }
                lastMinor = std::trunc(y);
            }
        }
    }
    // Main and small ticks were gathered in one path, so a single stroke draws them all.
    ticks.setLineWidth(1);
    ctx->setStrokeColor(DeviceColor(c.scaleColor));
    ctx->strokePath(ticks);
}

}  // namespace chart
