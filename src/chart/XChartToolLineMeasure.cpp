// Measuring tools (kinds 81 to 89): rulers, the time-and-amplitude box, range statistics, mirrors,
// projections and ellipses between two anchors. Series are read only inside their bars; where no
// series covers a bar a ruler's vertical line ends at the ruler's own value.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "chart/ChartScale.h"
#include "chart/XChartToolLine.h"
#include "chart/XChartToolLineDraw.h"

namespace chart {

namespace {
constexpr int32_t kArrowEnd = 0x4000000;
// Contains the kArrowEnd bit plus the next higher one.
constexpr int32_t kArrowBoth = 0xC000000;

std::string Format(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}
// The format must hold exactly one PRId64 conversion, since the argument is passed on as a 64-bit
// integer.
std::string FormatInt(const char* format, int64_t v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}
}  // namespace

// Each kind draws its lines and labels, or returns 100 when p strikes one of its lines. Kinds 82,
// 84 and 85 also write new values into the record's anchors, and do so during a hit test too, so
// this is not a read-only call.
int64_t XChartToolLine::drawCL(bool draw, Point p) {
    auto c = coords.lock();
    const int32_t t = rec.iType;
    const int st = scaleType();
    const int64_t T = c ? c->toolTotalItems() : 0;
    const int64_t i0 = bar(0), i1 = bar(1);
    double v0 = val(0), v1 = val(1);
    const bool log = st == 1 && v0 > 0 && v1 > 0;
    XChartLineSet& main = rec.lineSet;
    const int64_t color = main.lColor;
    const double x0 = xOf(i0), x1 = xOf(i1);
    double y0 = yOf(v0), y1 = yOf(v1);
    // The middle is a whole bar, found by integer division: bars 3 and 8 give bar 5.
    const double xm = xOf((i0 + i1) / 2);
    // The drawing call is the argument, so it runs in both modes; only its result is ignored while
    // drawing.
    auto hit = [&](int r) { return r != 0 && !draw; };
    auto h = [&](const std::string& s) { return labelSize(s).height; };
    auto w = [&](const std::string& s) { return labelSize(s).width; };
    const int64_t fill = (rec.iFlags & kToolFill) ? rec.lFillColor : 0;
    const int64_t span = int64_t(std::llabs(i0 - i1));

    switch (t) {
    case 81: {
        if (main.cShow && (rec.iFlags & kToolLocateLine) && hit(beeFree(draw, i0, v0, i1, v1, 0, p, rec.lineSetLocate)))
            return 100;
        // Filled first, so that the lines and labels land on top.
        if (draw && fill) drawRectangle(true, {x0, y0, x1 - x0, y1 - y0}, p, 0, fill, 0, 0);
        if (hit(beeFree(draw, i0, v0, i1, v0, 0, p, main))) return 100;
        if (hit(beeFree(draw, i0, v1, i1, v1, rec.iFlags, p, main))) return 100;
        if (hit(beeFree(draw, (i0 + i1) / 2, v0, (i0 + i1) / 2, v1, kArrowEnd, p, main))) return 100;
        if (draw) {
            const std::string d = Format("%4.3f", v1 - v0);
            // The label goes on the outer side of the second level, below it when the value falls
            // and above it when it rises.
            drawLabel(d, {xm - 2 - w(d), v0 > v1 ? y1 - h(d) : y1}, color);
            // The percentage divides by the first value, so it is left out unless that is
            // positive.
            if (v0 > 0) {
                const std::string pc = Format("%4.2f%%", (v1 - v0) * 100 / v0);
                drawLabel(pc, {xm + 3, v0 > v1 ? y1 - h(pc) : y1}, color);
            }
        }
        if (v1 == v0) return -1;
        for (ToolLineParam& lv : rec.params) {
            if (lv.lineSet.cShow != 1) continue;
            const double r = lv.dValue;
            // On a log scale, 100 to 400 at ratio 0.5 gives 200, labelled 100.000 and 100.00%; the
            // linear scale gives 250.
            const double v = log ? std::exp(std::log(v0) + r * (std::log(v1) - std::log(v0))) : v0 + (v1 - v0) * r;
            if (hit(beeFree(draw, i0, v, i1, v, 0, p, lv.lineSet))) return 100;
            if (draw) {
                const std::string d = Format("%4.3f", v - v0);
                drawLabel(d, {xm - 2 - w(d), yOf(v) - h(d)}, color);
                if (v0 > 0) drawLabel(Format("%4.2f%%", (v - v0) * 100 / v0), {xm + 3, yOf(v) - h(d)}, color);
            }
        }
        return -1;
    }
    case 82:
    case 85: {
        // The ruler is horizontal, so the first anchor is pulled to the second's value in the
        // record as well. y0 still belongs to the old value and is not used in this case.
        rec.pos[0].dPos = v0 = v1;
        XChartLineSet& first = levelSet(0);
        // The second anchor's bar mirrored about the first: i0 = 20 and i1 = 30 give bar 10, so
        // kind 85 spans bars 10 to 30.
        const int64_t m = 2 * i0 - i1;
        std::vector<int64_t> bars{i0, i1};
        if (t == 85) bars.push_back(m);
        double pEnd = v1;
        for (int64_t b : bars) {
            const double price = getDateTimeCL_Price(b, v1);
            if (hit(beeFree(draw, b, v1, b, price, kArrowEnd, p, main, 0, -6))) return 100;
            pEnd = price;  // the last bar's price sets the span's side
        }
        const int64_t from = t == 85 ? m : i0;
        if (hit(beeFree(draw, from, v1, i1, v1, kArrowBoth, p, first, v1 > pEnd ? -6 : 6, 0))) return 100;
        if (draw) {
            // Shows the distance between the two anchors for both kinds; for 85 that is one half
            // of the ruler.
            const std::string n = FormatInt("%4" PRId64, span);
            const double yv = yOf(v1);
            const bool below = t == 82 ? v1 > pEnd : pEnd < v1;
            drawLabel(n, {xm - w(n) / 2, below ? yv - 6 : yv + 6 - h(n)}, first.lColor);
        }
        return -1;
    }
    case 83:
    case 84: {
        if (t == 84) {
            const ToolSeries close = firstSeries(), hs = highSeries(), ls = lowSeries();
            if (!close || !hs || !ls) return -1;
            const int64_t lo = std::min(i0, i1), hi = std::max(i0, i1);
            // With both anchors past the last bar there is nothing to measure, whereas a range
            // that only runs past it is cut there.
            if (lo >= T && hi >= T) return -1;
            auto at = [&](const ToolSeries& s, int64_t i) {
                if (i >= T) i = T - 1;
                return s.has(i) ? s.values[i] : kInvalidValue;
            };
            // The change is measured from the close before the range, so the first bar's own move
            // counts. At bar 0 there is no earlier close and its own is used.
            const double c0 = at(close, lo == 0 ? 0 : lo - 1);
            double lowest = 0, highest = 0, c1 = kInvalidValue;
            bool any = false;
            // Bars past the last read the last bar and bars before the first read nothing, so only the
            // bars the chart holds are walked (a hostile record may span 2^40 bars).
            const int64_t first = T < 1 ? lo : std::max<int64_t>(lo, 0), last = T < 1 ? lo : std::min(hi, T - 1);
            // With no bars in the chart the loop runs once, at lo, and takes 10.0 for each price.
            for (int64_t i = first; i <= last; ++i) {
                const double bh = T < 1 ? 10.0 : at(hs, i), bl = T < 1 ? 10.0 : at(ls, i);
                c1 = T < 1 ? 10.0 : at(close, i);
                // A bar lacking its high or low does not affect the extremes, but its close has
                // already been stored in c1.
                if (bh == kInvalidValue || bl == kInvalidValue) continue;
                lowest = any ? std::min(lowest, bl) : bl;
                highest = any ? std::max(highest, bh) : bh;
                any = true;
            }
            if (!any) return -1;
            // The anchors snap to the lowest low and highest high, which makes v0 the lower one
            // whichever way the user dragged. The y positions come from the old values and must be
            // computed again before the box is drawn.
            rec.pos[0].dPos = v0 = lowest;
            rec.pos[1].dPos = v1 = highest;
            y0 = yOf(v0), y1 = yOf(v1);
            const Rect box = getValidateRect({x0, y0, x1 - x0, y1 - y0});
            if (hit(drawRectangle(draw, {x0, y0, x1 - x0, y1 - y0}, p, color, fill, main.cWidth, main.cStyle)))
                return 100;
            if (!draw) return -1;
            // Counts both end bars, unlike kind 83, which shows the distance: bars 10 to 14 read 5
            // here and 4 there.
            std::vector<std::string> texts{FormatInt("%" PRId64, span + 1)};
            const bool closes = c0 != kInvalidValue && c1 != kInvalidValue && c0 != 0;
            if (closes) texts.push_back(Format("涨%4.2f%%", (c1 - c0) * 100 / c0));
            if (v0 != kInvalidValue && v1 != kInvalidValue && v0 != 0)
                texts.push_back(Format("振%4.2f%%", std::fabs(v1 - v0) * 100 / v0));
            if (c0 != kInvalidValue && c1 != kInvalidValue) texts.push_back(Format("升跌%4.2f", c1 - c0));
            const double left = box.origin.x, right = box.origin.x + box.size.width;
            double x = xOf(lo), y = yOf(std::min(v0, v1));
            for (const std::string& s : texts) {
                // A text that would run more than 8 units past the box starts a new row. Since y
                // grows upwards, rows stack up from the bottom edge.
                if (x + w(s) > right + 8) y += h(s), x = left + 2;
                drawLabel(s, {x + 2, y + 2}, color);
                x += w(s) + 6;
            }
            return -1;
        }
        if (hit(drawRectangle(draw, {x0, y0, x1 - x0, y1 - y0}, p, color, fill, main.cWidth, main.cStyle)))
            return 100;
        if (!draw) return -1;
        const std::string n = FormatInt("%" PRId64, span);
        drawLabel(n, {xm + 2, v0 > v1 ? y0 : y0 - h(n)}, color);
        const double xr = xOf(std::max(i0, i1));
        const std::string d = Format("%4.3f", v1 - v0);
        drawLabel(d, {xr + 2, v0 > v1 ? y0 : y0 - h(d)}, color);
        if (v0 > 0) {
            const std::string pc = Format("%4.2f%%", (v1 - v0) * 100 / v0);
            drawLabel(pc, {xr + 2, v0 > v1 ? y1 - h(pc) : y1}, color);
        }
        return -1;
    }
    case 86: {
        if (main.cShow && hit(beeFree(draw, i0, v0, i1, v1, 0, p, main))) return 100;
        if (hit(beeFree(draw, i0, v0, i1, v0, 0, p, main))) return 100;
        if (hit(beeFree(draw, i0, v1, i1, v1, 0, p, main))) return 100;
        // The mirrored value exists only for positive values.
        if (v0 > 0 && v1 > 0) {
            // Equals v0 * v0 / v1, the same ratio on the other side of the first value: 20 and 25
            // give 16.
            const double mirrored = std::exp(2 * std::log(v0) - std::log(v1));
            if (hit(beeFree(draw, i0, mirrored, i1, mirrored, 0, p, main))) return 100;
            const int64_t mid = (i0 + i1) / 2;
            if (hit(beeFree(draw, mid, mirrored, mid, v1, 0, p, main))) return 100;
        }
        if (draw) {
            const std::string d = Format("%4.3f", v1 - v0);
            drawLabel(d, {xm + 2, v0 > v1 ? y0 : y0 - h(d)}, color);
            if (v0 > 0) {
                const std::string pc = Format("%4.2f%%", (v1 - v0) * 100 / v0);
                drawLabel(pc, {xm + 2, v0 > v1 ? y1 - h(pc) : y1}, color);
            }
        }
        return -1;
    }
    case 87: {
        if (main.cShow && hit(beeFree(draw, i0, v0, i0, v1, 0, p, main))) return 100;
        if (hit(beeFree(draw, i0, v0, i1, v1, 0, p, main))) return 100;
        // The second line mirrors the first about the upright through the first anchor: i0 = 20
        // and i1 = 30 send it to bar 10 at the same value.
        if (hit(beeFree(draw, i0, v0, 2 * i0 - i1, v1, 0, p, main))) return 100;
        return -1;
    }
    case 88:
    case 89: {
        if (hit(beeRec(draw, i0, v0, i1, v1, kToolExtendEnd, p, main))) return 100;
        struct Mark {
            int64_t b;
            double v;
            XChartLineSet* ls;
        };
        // The second anchor is the first mark and visible levels follow. The marks point into rec,
        // so rec.params must not be resized while they are in use.
        std::vector<Mark> marks{{i1, v1, &main}};
        for (ToolLineParam& lv : rec.params) {
            if (!lv.lineSet.cShow) continue;
            // The bar is truncated first and the value then read off the line at that whole bar,
            // so the mark stays on the line: i0 = 10, i1 = 20 and ratio 1.618 give bar 26.
            const int64_t b = ToolBar(double(i0) + double(i1 - i0) * lv.dValue);
            marks.push_back({b, getCrossData(i0, v0, i1, v1, b, 1, st), &lv.lineSet});
        }
        for (const Mark& mk : marks) {
            if (t == 88) {
                if (draw && (rec.iFlags & kToolShowValues)) {
                    const std::string s = getStringOfData(mk.v, m_nDec + 1);
                    drawLabel(s, {x0, yOf(mk.v) - h(s) + 1}, color);
                }
                // The two lines run from the mark to the first anchor's value and to its bar,
                // closing a rectangle with the anchor at the opposite corner.
                if (hit(beeFree(draw, mk.b, mk.v, mk.b, v0, 0, p, *mk.ls))) return 100;
                if (hit(beeFree(draw, mk.b, mk.v, i0, mk.v, 0, p, *mk.ls))) return 100;
                continue;
            }
            // Ellipses take no part in the hit test; kind 89 is picked by its base line.
            if (!draw) continue;
            const Point P{xOf(mk.b), yOf(mk.v)};
            // The rectangle has the mark at one corner and the first anchor at its centre. Its
            // sizes are negative when the mark lies right of or above the anchor, hence
            // getValidateRect.
            Rect r = getValidateRect({P.x, P.y, 2 * (x0 - P.x), 2 * (y0 - P.y)});
            // An ellipse inscribed in this rectangle would fall short of the corner. Growing each
            // side brings the curve out to about the mark: a width of 100 gains 21.3 on both sides
            // and becomes 142.6.
            const double dw = r.size.width / 4.69, dh = r.size.height / 4.69;
            r = getValidateRect({r.origin.x - dw, r.origin.y - dh, r.size.width + 2 * dw, r.size.height + 2 * dh});
            // Corner radii of half the width and half the height turn the rounded rectangle into
            // an ellipse.
            platform::BezierPath path = platform::BezierPath::roundedRect(r, r.size.width / 2, r.size.height / 2);
            ToolFillAndStroke(path, mk.ls->lColor, fill, mk.ls->cWidth, mk.ls->cStyle);
        }
        return -1;
    }
    default:
        return -1;
    }
}

}  // namespace chart
