// Horizontal level lines (kinds 61 to 65): golden-section levels, equal steps, equal ratios and wave
// levels, drawn over the anchors' bar range or its extension.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chart/XChartToolLine.h"

namespace chart {

namespace {
// An invalid entry still takes its slot, because entries and rec.params are paired by index when
// the lines are drawn.
struct Level {
    double value = 0;
    bool valid = false;
};
bool Positive(double a, double b) { return a > 0 && b > 0; }
}  // namespace

// Works in two passes: the branch for the kind fills entries with one value per level, then a
// shared loop draws or hit-tests them as horizontals over a common extent. An anchor line struck
// in the first pass returns 100 before any level is computed.
int64_t XChartToolLine::drawHJ(bool draw, Point p) {
    auto c = coords.lock();
    const int32_t t = rec.iType;
    const bool log = scaleType() == 1;
    rec.iFlags &= ~kToolShowCrossValue;
    const int64_t i0 = bar(0), i1 = bar(1), i2 = bar(2);
    const double v0 = val(0), v1 = val(1), v2 = val(2);
    std::vector<Level> entries;

    auto locate = [&] {
        return rec.lineSet.cShow && (rec.iFlags & kToolLocateLine) &&
               beeFree(draw, i0, v0, i1, v1, 0, p, rec.lineSetLocate) && !draw;
    };
    if (t == 61) {
        if (locate()) return 100;
        for (const ToolLineParam& lv : rec.params) {
            const double r = lv.lineSet.cShow == 1 ? lv.dValue : 0;
            if (log && !Positive(v0, v1))
                entries.push_back({});
            else if (log)
                entries.push_back({std::exp(std::log(v0) + r * (std::log(v1) - std::log(v0))), true});
            else
                entries.push_back({v0 + r * (v1 - v0), true});
        }
    } else if (t == 62 || t == 63) {
        if (locate()) return 100;
        if (v0 == v1) return -1;
        for (int i = 0; i < 16; ++i) {
            // Steps run from -8 to 7, so slot 8 is the first anchor's value and slot 9 the
            // second's. With anchors 10 and 12, step 2 is 14 in equal steps and 14.4 in equal
            // ratios.
            const int E = i - 8;
            const double linear = v0 + E * (v1 - v0);
            // The anchors' own values skip the logarithm, so they stay exact and remain valid even
            // when they are not positive.
            if (t == 62 || linear == v0 || linear == v1) {
                entries.push_back({linear, true});
            } else if (v0 > 0.001 && v1 >= 0.001) {
                const double v = std::exp(std::log(v0) + E * (std::log(v1) - std::log(v0)));
                entries.push_back({v, v > 0.001});
            } else {
                entries.push_back({});
            }
        }
    } else if (t == 65) {
        if (beeFree(draw, i0, v0, i1, v1, 0, p, rec.lineSet) && !draw) return 100;
        // The legs appear as the anchors are placed, but the levels need all three anchors in
        // rising bar order.
        if (!(i1 > i0 && placed(2))) return -1;
        if (beeFree(draw, i1, v1, i2, v2, 0, p, rec.lineSet) && !draw) return 100;
        if (!(i2 > i1)) return -1;
        const bool useLog = log && v0 > 0 && v1 > 0 && v2 > 0;
        const double a = useLog ? std::log(v0) : v0, b = useLog ? std::log(v1) : v1, d = useLog ? std::log(v2) : v2;
        // The part of the level formula that does not depend on the ratio, taken out of the loop.
        // For values 10, 20 and 15, m is -1.18, and ratio 1 gives 15 + 10 + 1.18 = 26.18. With
        // useLog the same sum runs on logarithms and exp turns it back.
        const double m = 0.618 * (a - b) - (d - b);
        for (const ToolLineParam& lv : rec.params) {
            if (lv.lineSet.cShow != 1) {
                entries.push_back({});
                continue;
            }
            const double e = d - (a - b) * lv.dValue - m;
            entries.push_back({useLog ? std::exp(e) : e, true});
        }
    } else {
        return -1;
    }

    // The horizontal extent.
    const int64_t iE = t == 65 ? i2 : i1;
    const int64_t lo = std::min(i0, iE), hi = std::max(i0, iE);
    const Rect frame = c ? c->toolViewFrame() : Rect{};
    const double fx = frame.origin.x, fr = frame.origin.x + frame.size.width;
    double xl = xOf(lo), xr = xOf(hi);
    // A non-zero extension type adds a set number of bars; zero runs the line to the edge of the
    // view.
    if (rec.iFlags & kToolExtendStart) xl = rec.line.cStartExType ? xOf(lo - rec.line.iStartEx) : fx;
    if (rec.iFlags & kToolExtendEnd) xr = rec.line.cEndExType ? xOf(hi + rec.line.iEndEx) : fr;
    // Labels are placed leftwards from xr, so clipping it keeps them from starting beyond the
    // right edge.
    xr = std::min(xr, fr);
    auto inside = [&](double x) { return x > fx && x < fr; };
    // Both ends may lie outside while the line still crosses the whole view, so that case is kept.
    if (!inside(xl) && !inside(xr) && !(xl <= fx && xr >= fr)) return -1;

    const size_t n = std::min(rec.params.size(), entries.size());
    for (size_t i = 0; i < n; ++i) {
        if (!entries[i].valid || !rec.params[i].lineSet.cShow) continue;
        const double v = entries[i].value, y = yOf(v);
        XChartLineSet* ls = &rec.params[i].lineSet;
        double ratio = rec.params[i].dValue;
        // These two slots lie on the anchors, so they take the main line's style and the fixed
        // ratios 1 and 0. Their visibility still comes from the params entry.
        if ((t == 62 || t == 63) && (i == 8 || i == 9)) {
            ls = &rec.lineSet;
            ratio = i == 8 ? 1 : 0;
        }
        if (!draw) {
            if (p.x >= xl && p.x <= xr && p.y >= y - 1 && p.y <= y + 1) return 100;
            continue;
        }
        drawBeeLine(true, Point{xl, y}, Point{xr, y}, p, *ls);
        double right = xr - 8;
        if (rec.iFlags & kToolShowParams) {
            char text[32];
            std::snprintf(text, sizeof text, "%5.3f", ratio);
            const double w = labelSize(text).width;
            drawLabel(text, {right - w, y}, ls->lColor);
            // Moves the right edge left past the ratio text, so the value text lands beside it and
            // not on top.
            right -= w + 8;
        }
        if (rec.iFlags & kToolShowValues) {
            const std::string text = getStringOfData(v, m_nDec + 1);
            drawLabel(text, {right - labelSize(text).width, y}, ls->lColor);
        }
    }
    return -1;
}

}  // namespace chart
