// Regression channels (kinds 141 to 144) and rising or falling trend channels (145, 146): a line with
// parallels through the extreme high and low of the bars between the anchors.
#include <algorithm>

#include "chart/XChartToolLine.h"

namespace chart {

// Draws the base line, the upright lines at both anchors and the parallels when draw is set;
// otherwise it tests p against the same shapes and returns 100 at the first one struck. The
// parallels need the extremes from getMaxMinDataFromBegin, so a range without them ends at the
// base line and uprights.
int64_t XChartToolLine::drawHG(bool draw, Point p) {
    const int32_t t = rec.iType;
    const bool trend = t == 145 || t == 146;
    const int64_t i0 = bar(0), i1 = bar(1);
    const double v0 = val(0), v1 = val(1);
    auto hit = [&](int r) { return r != 0 && !draw; };

    if (hit(beeRec(draw, i0, v0, i1, v1, rec.iFlags, p, levelSet(0)))) return 100;
    if (rec.lineSet.cShow) {
        const double bottom = rectChart.origin.y, top = rectChart.origin.y + rectChart.size.height;
        for (int64_t b : {i0, i1}) {
            const double x = xOf(b);
            if (hit(drawBeeLine(draw, Point{x, bottom}, Point{x, top}, p, rec.lineSet))) return 100;
        }
    }
    double high = 0, low = 0;
    int64_t hb = 0, lb = 0;
    if (!getMaxMinDataFromBegin(std::min(i0, i1), std::max(i0, i1), high, low, hb, lb)) return -1;
    // The difference is signed, so a second anchor to the left of the first gets no parallels
    // either.
    if (i1 - i0 < 3) return -1;

    if (trend) {
        const bool up = t == 145;
        if (hit(drawParalleLine(draw, i0, v0, i1, v1, up ? hb : lb, up ? high : low, rec.iFlags, p, levelSet(1),
                                false)))
            return 100;
    } else {
        if (rec.params.size() > 1 && rec.params[1].lineSet.cShow &&
            hit(drawParalleLine(draw, i0, v0, i1, v1, hb, high, rec.iFlags, p, levelSet(1), false)))
            return 100;
        if (rec.params.size() > 2 && rec.params[2].lineSet.cShow &&
            hit(drawParalleLine(draw, i0, v0, i1, v1, lb, low, rec.iFlags, p, levelSet(2), false)))
            return 100;
    }
    // The channel values at anchor 1's bar.
    int64_t a = i0, b = i1;
    double va = v0, H = v1, L = v1;
    // The call overwrites va and H with the parallel's values at the two anchor bars, so va must
    // be reset before the second call. H and L start as v1 because the slope is taken from them.
    getParallelData(a, va, b, H, hb, high, false);
    a = i0, b = i1, va = v0;
    getParallelData(a, va, b, L, lb, low, false);
    for (size_t k = trend ? 2 : 3; k < rec.params.size(); ++k) {
        ToolLineParam& lv = rec.params[k];
        if (!lv.lineSet.cShow) continue;
        // Ratio 0 lies on the lower parallel and 1 on the upper: with L = 10 and H = 12, ratio 0.5
        // passes through 11 at i1.
        if (hit(drawParalleLine(draw, i0, v0, i1, v1, i1, L + (H - L) * lv.dValue, rec.iFlags, p, lv.lineSet, false)))
            return 100;
    }
    return -1;
}

}  // namespace chart
