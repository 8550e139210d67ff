// Angle lines: the Gann fan (kinds 31 to 35) and speed resistance lines (36), from anchor 0.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "chart/XChartToolLine.h"

namespace chart {

// Draws or hit-tests lines that all start at anchor 0, with the line to anchor 1 as their
// reference. The reference line comes first, then the levels, either as fractions of the move
// (kind 36) or as multiples of its slope, then the box and value labels. A hit test stops at the
// first part hit and returns 100, the index setPoint takes for moving every anchor; otherwise the
// result is -1, also after drawing.
int64_t XChartToolLine::drawJN(bool draw, Point p) {
    auto c = coords.lock();
    const int32_t t = rec.iType;
    const int64_t T = c ? c->toolTotalItems() : 0;
    const int64_t i0 = bar(0), i1 = bar(1);
    const double v0 = val(0), v1 = val(1);
    const bool log = scaleType() == 1 && v0 > 0 && v1 > 0;
    // Cleared in the record itself, so the change outlasts this call.
    rec.iFlags &= ~kToolExtendStart;
    if (beeRec(draw, i0, v0, i1, v1, rec.iFlags, p, rec.lineSet) && !draw) return 100;
    // Everything below divides by or scales with the bar distance, so it must be positive; the
    // reference line is already done by now.
    if (i1 <= i0) return -1;
    const double x0 = xOf(i0), y0 = yOf(v0), x1 = xOf(i1), y1 = yOf(v1);
    const int64_t color = rec.lineSet.lColor;
    auto slopeLabel = [&](bool above) {
        char text[64];
        // The angle is measured on screen in whole pixels, so it changes with zoom, while the
        // per-bar slope does not.
        const double tx0 = std::trunc(x0), ty0 = std::trunc(y0), tx1 = std::trunc(x1), ty1 = std::trunc(y1);
        std::snprintf(text, sizeof text, "%4.3f /D,%3.2f' ", (v1 - v0) / double(i1 - i0),
                      std::atan((ty0 - ty1) / (tx1 - tx0)) * 57.29577951307855);
        drawLabel(text, {x0 + 2, above ? y0 - 16 + 2 : y0 + 2}, color);
    };

    if (t == 36) {
        for (ToolLineParam& lv : rec.params) {
            if (!lv.lineSet.cShow) continue;
            // With v0 = 10, v1 = 40 and a level of 0.5, the line passes 25 at anchor 1's bar.
            if (beeRec(draw, i0, v0, i1, v1 + (v0 - v1) * lv.dValue, rec.iFlags, p, lv.lineSet) && !draw) return 100;
        }
        if (draw && (rec.iFlags & kToolShowValues)) slopeLabel(v0 < v1);
        return -1;
    }

    const double s = log ? (std::log(v1) - std::log(v0)) / double(i1 - i0) : (v1 - v0) / double(i1 - i0);
    int64_t J = i1;
    if (rec.iFlags & kToolExtendEnd) J = rec.line.cEndExType ? i1 + rec.line.iEndEx : (i0 < T ? T + 10 : i1);
    for (ToolLineParam& lv : rec.params) {
        if (lv.lineSet.cShow != 1) continue;
        // 45 degrees gives a tangent of about 1, so that level retraces the reference line; about
        // 63.4 degrees climbs twice as fast.
        const double d = double(int32_t(J - i0)) * std::tan(lv.dValue / 180 * 3.1415926) * std::fabs(s);
        const double sign = v0 < v1 ? 1 : -1;
        const double end = log ? std::exp(std::log(v0) + sign * d) : v0 + sign * d;
        if (beeRec(draw, i0, v0, J, end, rec.iFlags, p, lv.lineSet) && !draw) return 100;
    }
    if (rec.lineSet.cShow) {
        const bool locate = rec.iFlags & kToolLocateLine, fill = rec.iFlags & kToolFill;
        const Rect box{x0, y0, x1 - x0, y1 - y0};
        int r = 0;
        if (locate)
            r = drawRectangle(draw, box, p, rec.lineSetLocate.lColor, fill ? rec.lFillColor : 0,
                              rec.lineSetLocate.cWidth, rec.lineSetLocate.cStyle);
        else if (fill)
            r = drawRectangle(draw, box, p, 0, rec.lFillColor, rec.lineSet.cWidth, rec.lineSet.cStyle);
        if (r && !draw) return 100;
    }
    if (draw && (rec.iFlags & kToolShowValues)) {
        const bool named = rec.iFlags & kToolShowName;
        char text[64];
        std::snprintf(text, sizeof text, named ? "周期:%" PRId64 : "%" PRId64, int64_t(std::llabs(i1 - i0)));
        const double h1 = labelSize(text).height;
        drawLabel(text, {x0 + 2, y1 - h1}, color);
        // A zero start value has no percentage; its row stays empty and the difference keeps the
        // third row.
        if (v0 != 0) {
            std::snprintf(text, sizeof text, named ? "幅度:%4.2f%%" : "%+4.2f%%", (v1 - v0) * 100 / v0);
            drawLabel(text, {x0 + 2, y1 - 2 * h1}, color);
        }
        std::snprintf(text, sizeof text, named ? "差值:%+4.3f" : "%+4.3f", v1 - v0);
        drawLabel(text, {x0 + 2, y1 - 3 * labelSize(text).height}, color);
        slopeLabel(v1 > v0);
    }
    return -1;
}

}  // namespace chart
