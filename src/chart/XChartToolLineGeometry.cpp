// Geometry the drawing families share beyond the straight line: parallels, the series of the line
// object, regression windows, channel extremes and the prices rulers end at. Every series read stays
// inside the bars the series holds.
#include <algorithm>
#include <cmath>

#include "chart/XChartToolLine.h"

namespace chart {

// Passes on the record's own extension settings, while beeFree passes zeros for them; use beeFree
// for helper lines that must not follow the record's extension.
int XChartToolLine::beeRec(bool draw, int64_t iA, double vA, int64_t iB, double vB, int32_t style, Point p,
                           XChartLineSet& ls, double sc, double ec) {
    return drawBeeLine(draw, iA, vA, iB, vB, style, rec.line.cStartExType, rec.line.cEndExType, rec.line.iStartEx,
                       rec.line.iEndEx, p, ls, sc, ec);
}

int XChartToolLine::beeFree(bool draw, int64_t iA, double vA, int64_t iB, double vB, int32_t style, Point p,
                            XChartLineSet& ls, double sc, double ec) {
    return drawBeeLine(draw, iA, vA, iB, vB, style, 0, 0, 0, 0, p, ls, sc, ec);
}

int XChartToolLine::scaleType() const {
    auto c = coords.lock();
    return c ? c->toolScaleType() : 0;
}

// Tries the Chinese name first and the English one second. The result is empty when the chart is
// gone or has neither, so callers must test it.
ToolSeries XChartToolLine::highSeries() const {
    auto c = coords.lock();
    if (!c) return {};
    ToolSeries s = c->toolSeriesNamed("最高价");
    return s ? s : c->toolSeriesNamed("HIGH");
}

ToolSeries XChartToolLine::lowSeries() const {
    auto c = coords.lock();
    if (!c) return {};
    ToolSeries s = c->toolSeriesNamed("最低价");
    return s ? s : c->toolSeriesNamed("LOW");
}

ToolSeries XChartToolLine::firstSeries() const {
    auto c = coords.lock();
    return c ? c->toolFirstSeries() : ToolSeries{};
}

// Moves the line A-B onto the point (pi, pv) and returns the value the original line had at pi. A
// and B are overwritten with the parallel's ends. From A (0, 10), B (10, 20) and the point (4,
// 18), it returns 14 and leaves vA = 14 and vB = 24.
double XChartToolLine::getParallelData(int64_t& iA, double& vA, int64_t& iB, double& vB, int64_t pi, double pv,
                                       bool radial) const {
    const int st = scaleType();
    // A level line needs no slope: both ends take pv, and the old level is the return value.
    if (vA == vB) {
        const double old = vA;
        vA = vB = pv;
        if (radial) iA = pi, iB = 999999;
        return old;
    }
    // (g, f) is A after the shift that carries B onto the point; in the example above it is (-6,
    // 8). On a log scale the shift is a ratio, vA * pv / vB, which needs all three values
    // positive.
    const int64_t g = iA + pi - iB;
    const double f = st == 1 && vA > 0 && pv > 0 && vB > 0 ? std::exp(std::log(vA) + std::log(pv) - std::log(vB))
                                                           : vA + pv - vB;
    const double result = getCrossData(iA, vA, iB, vB, pi, 1, st);
    // The radial form is a ray that starts at the point and runs to bar 999999, instead of keeping
    // the anchors' bars.
    if (radial) {
        vB = getCrossData(g, f, pi, pv, 999999, 1, st);
        iA = pi, vA = pv, iB = 999999;
        return result;
    }
    const bool forward = g < iB;
    vA = getCrossData(g, f, pi, pv, iA, forward ? 0 : 1, st);
    vB = getCrossData(g, f, pi, pv, iB, forward ? 1 : 0, st);
    return result;
}

int XChartToolLine::drawParalleLine(bool draw, int64_t iA, double vA, int64_t iB, double vB, int64_t pi, double pv,
                                    int32_t style, Point p, XChartLineSet& ls, bool radial) {
    // The anchors are by-value copies here, so the caller's bars and values survive the rewrite.
    getParallelData(iA, vA, iB, vB, pi, pv, radial);
    return beeRec(draw, iA, vA, iB, vB, style, p, ls);
}

// Least-squares line over n bars, numbered 1 to n, so the intercept belongs to the place just
// before the window. On false, intercept and slope are left untouched.
bool XChartToolLine::FitRegressionLine(const ToolSeries& s, int64_t n, int64_t end, double& intercept, double& slope) {
    // A window longer than the series or ending past it cannot fit; the bounds keep hostile bars from
    // overflowing the arithmetic below.
    if (n < 3 || !s || n > s.end - s.begin + 1 || end > s.end) return false;
    // The window ends at `end`: end = 20 and n = 5 read bars 16 to 20. Near the start it slides
    // forward instead of shrinking, so end = 2 reads bars 0 to 4.
    const int64_t start = std::max<int64_t>(0, std::max(end, -n) + 1 - n);
    if (!s.has(start) || !s.has(start + n - 1)) return false;
    double sx = 0, sy = 0, sxy = 0;
    int64_t sxx = 0;
    for (int64_t k = 1; k <= n; ++k) {
        const double y = s.values[start + k - 1];
        sx += double(k), sy += y, sxy += double(k) * y, sxx += k * k;
    }
    const double nx = double(n), mx = sx / nx, my = sy / nx;
    const double den = double(sxx) - nx * mx * mx;
    if (den == 0) return false;
    slope = (sxy - my * nx * mx) / den;
    intercept = my - slope * mx;
    return true;
}

void XChartToolLine::relocatePoint(int i, int64_t bar, int64_t delta) {
    double a = 0, b = 0;
    // Evaluates the fit at number delta, the window's last bar. If no line fits, the anchor keeps
    // its value.
    if (FitRegressionLine(firstSeries(), delta, bar, a, b)) rec.pos[i].dPos = double(delta) * b + a;
}

// Finds the bars that stand out furthest above and below the anchors' slope, not the plain highest
// and lowest. With a slope of 1 per bar, a high of 10 at the first bar beats a high of 12 four
// bars later, which counts as 8. The prices handed back are the raw ones.
bool XChartToolLine::getMaxMinDataFromBegin(int64_t b, int64_t e, double& high, double& low, int64_t& highBar,
                                            int64_t& lowBar) const {
    ToolSeries hs = highSeries(), ls = lowSeries();
    if (!hs || !ls) hs = ls = firstSeries();
    if (!hs || !ls) return false;
    const int64_t i0 = std::max({b, hs.begin, ls.begin});
    const int64_t E = std::min({e, hs.end, ls.end});
    if (E - b < 3) return false;
    // Nothing to start from when the series hold no bar of the range.
    if (!hs.has(i0) || !ls.has(i0)) return false;
    high = hs.values[i0], low = ls.values[i0];
    highBar = lowBar = i0;
    if (E < i0) return true;
    const double s = (val(1) - val(0)) / double(E - b);
    double hd = high - s * double(i0 - b), ld = low - s * double(i0 - b);
    for (int64_t i = i0; i <= E; ++i) {
        const double h = hs.values[i] - s * double(i - b), l = ls.values[i] - s * double(i - b);
        // The strict comparison keeps the earliest bar on a tie.
        if (h > hd) hd = h, high = hs.values[i], highBar = i;
        if (l < ld) ld = l, low = ls.values[i], lowBar = i;
    }
    return true;
}

// Picks the price a ruler line from val(1) runs to: the bar's high if that is not above the ruler,
// else its low. For a ruler at 50, a high of 48 gives 48, and a bar from 52 to 55 gives 52. Bars
// past the last use the last close, and the fallback covers whatever no series holds.
double XChartToolLine::getDateTimeCL_Price(int64_t i, double fallback) const {
    auto c = coords.lock();
    const int64_t T = c ? c->toolTotalItems() : 0;
    const ToolSeries close = firstSeries(), hs = highSeries(), ls = lowSeries();
    if (i < 0) return fallback;
    if (close && hs && ls) {
        if (i < T) {
            if (!hs.has(i) || !ls.has(i)) return fallback;
            return hs.values[i] <= val(1) ? hs.values[i] : ls.values[i];
        }
        return T > 0 && close.has(T - 1) ? close.values[T - 1] : fallback;
    }
    return i < T && close.has(i) ? close.values[i] : fallback;
}

}  // namespace chart
