// Parallel channels, the stock box, the Gann grid and the pitchfork (kinds 51 to 54): a main line and
// its parallels.
#include <cmath>

#include "chart/XChartToolLine.h"
#include "chart/XChartToolLineDraw.h"

namespace chart {

// Drawing and hit testing run through the same calls, so a line is tested where it is drawn. A
// test returns 100 at its first hit. When drawing, hit() stays false, so the figure is run to its
// end and the result is -1, the same as a test that hits nothing.
int64_t XChartToolLine::drawPX(bool draw, Point p) {
    const int32_t t = rec.iType;
    const int st = scaleType();
    const int64_t i0 = bar(0), i1 = bar(1), i2 = bar(2);
    const double v0 = val(0), v1 = val(1), v2 = val(2);
    XChartLineSet& main = rec.lineSet;
    // One drawing call; true ends a hit test with a hit.
    auto hit = [&](int r) { return r != 0 && !draw; };

    if (t == 54) {
        if (hit(beeFree(draw, i0, v0, i1, v1, 0, p, main))) return 100;
        if (!placed(2)) return -1;
        // The middle line runs from anchor 2 through the midpoint of anchors 0 and 1. The bar is
        // halved in integers: bars 10 and 13 give 11.
        const int64_t mi = (i0 + i1) / 2;
        const double mv = (v0 + v1) * 0.5;
        const int32_t style = rec.iFlags | kToolExtendEnd;
        if (hit(beeFree(draw, i2, v2, mi, mv, style, p, main))) return 100;
        if (hit(drawParalleLine(draw, i2, v2, mi, mv, i0, v0, style, p, main, true))) return 100;
        if (hit(drawParalleLine(draw, i2, v2, mi, mv, i1, v1, style, p, main, true))) return 100;
        for (ToolLineParam& lv : rec.params) {
            if (!lv.lineSet.cShow) continue;
            const double r = lv.dValue;
            // A level moves a pair of prongs inward, and r = 1 brings both to the midpoint. With
            // bars 10 and 30 and r = 0.5, a is 10 + 20 * 0.25 = 15 and b is 25.
            const int64_t a = ToolBar(double(i0) + double(i1 - i0) * r * 0.5);
            const int64_t b = ToolBar(double(i1) + double(i0 - i1) * r * 0.5);
            if (hit(drawParalleLine(draw, i2, v2, mi, mv, a, v0 + (v1 - v0) * r * 0.5, style, p, lv.lineSet, true)))
                return 100;
            if (hit(drawParalleLine(draw, i2, v2, mi, mv, b, v1 + (v0 - v1) * r * 0.5, style, p, lv.lineSet, true)))
                return 100;
        }
        return -1;
    }

    // The main line, for the channel and the box lengthened to anchor 2's bar.
    int64_t sA = i0, sB = i1;
    double wA = v0, wB = v1;
    if ((t == 51 || t == 52) && i0 != i1 && placed(2)) {
        const bool forward = i0 < i1;
        // The references pick the end that moves, so the line keeps its direction. With anchors at
        // bars 30 and 10 and anchor 2 at 40, sA becomes 40 and sB stays 10.
        int64_t& late = forward ? sB : sA;
        int64_t& early = forward ? sA : sB;
        double& lateV = forward ? wB : wA;
        double& earlyV = forward ? wA : wB;
        if (i2 > late) {
            lateV = getCrossData(i0, v0, i1, v1, i2, 1, st);
            late = i2;
        } else if (i2 < early) {
            earlyV = getCrossData(i0, v0, i1, v1, i2, 0, st);
            early = i2;
        }
    }
    if (hit(beeRec(draw, sA, wA, sB, wB, rec.iFlags, p, main))) return 100;

    if (t == 53) {
        // A flat or upright main line spans no cell to repeat.
        if (i0 == i1 || v0 == v1) return -1;
        const int64_t W = i1 - i0;
        for (int i = -16; i <= 16; ++i) {
            if (i == 0) continue;
            if (hit(drawParalleLine(draw, i0, v0, i1, v1, i1 + 2 * i * W, v1, rec.iFlags, p, main, false))) return 100;
        }
        // This family leans the other way, since 2 * i0 - i1 mirrors anchor 1 about anchor 0's
        // bar. With bars 10 and 14 the mirror is 6, and the lines pass v1 at bars 6, 14, 22 and so
        // on. Here j = 0 is not the main line, so it is drawn.
        for (int j = -16; j <= 16; ++j)
            if (hit(drawParalleLine(draw, i0, v0, 2 * i0 - i1, v1, i1 + 2 * j * W, v1, rec.iFlags, p, main, false)))
                return 100;
        return -1;
    }
    if (!placed(2)) return -1;
    if (main.cShow && (rec.iFlags & kToolLocateLine) && hit(beeFree(draw, i1, v1, i2, v2, 0, p, rec.lineSetLocate)))
        return 100;
    if (i1 == i2 && v1 == v2) return -1;

    const bool vertical = i0 == i1;
    const double V = vertical ? v1 : getCrossData(i0, v0, i1, v1, i2, 1, st);
    if (t == 51) {
        if (vertical) {
            if (hit(beeRec(draw, i2, v0, i2, v1, rec.iFlags, p, main))) return 100;
            for (ToolLineParam& lv : rec.params) {
                if (!lv.lineSet.cShow) continue;
                const int64_t b = ToolBar(double(i0) + double(i2 - i0) * lv.dValue);
                if (hit(beeRec(draw, b, v0, b, v1, rec.iFlags, p, lv.lineSet))) return 100;
            }
            return -1;
        }
        if (hit(drawParalleLine(draw, i0, v0, i1, v1, i2, v2, rec.iFlags, p, main, false))) return 100;
        for (ToolLineParam& lv : rec.params) {
            if (!lv.lineSet.cShow) continue;
            const double r = lv.dValue;
            // On scale type 1 the levels are spaced evenly in logarithms, which needs both values
            // above zero. Between 10 and 1000, r = 0.5 gives 100 there and 505 otherwise.
            const double v = st == 1 && V > 0 && v2 > 0 ? std::exp(std::log(V) + (std::log(v2) - std::log(V)) * r)
                                                        : V + (v2 - V) * r;
            if (hit(drawParalleLine(draw, i0, v0, i1, v1, i2, v, rec.iFlags, p, lv.lineSet, false))) return 100;
        }
        return -1;
    }
    // 52, the stock box: the box repeated to both sides.
    if (vertical) {
        if (hit(beeRec(draw, i2, v0, i2, v1, rec.iFlags, p, main))) return 100;
        for (int i = -64; i <= 64; ++i) {
            const int64_t b = i2 + i * (i2 - i1);
            // i = 0 is the line just drawn and b == i1 the main line. With i2 == i1 the step is 0
            // and every repeat is skipped.
            if (i == 0 || b == i1) continue;
            if (hit(beeRec(draw, b, v0, b, v1, rec.iFlags, p, main))) return 100;
        }
        return -1;
    }
    for (int i = -16; i <= 16; ++i) {
        if (i == 0) continue;
        // i = 1 passes through anchor 2. With V = 10 and v2 = 12 the parallels cross that bar at
        // 12, 14, 16 and at 8, 6, 4.
        if (hit(drawParalleLine(draw, i0, v0, i1, v1, i2, V + i * (v2 - V), rec.iFlags, p, main, false))) return 100;
    }
    return -1;
}

}  // namespace chart
