// Time cycle lines (kinds 41 to 46): vertical lines at bars spaced in time from two anchors. Every
// series ends at the bar limit 32767 (a negative bar counts as beyond it) or at the view's far edge.
#include <cinttypes>
#include <cstdio>

#include "chart/XChartToolLine.h"
#include "chart/XChartToolLineDraw.h"

namespace chart {

namespace {

constexpr int64_t kMaxCycleBar = 0x7FFF;
// The unsigned cast turns a negative bar into a huge number, so one comparison covers both ends.
// Bar 32767 itself is still allowed.
bool BeyondLimit(int64_t b) { return uint64_t(b) > uint64_t(kMaxCycleBar); }

std::string Int(int64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%" PRId64, v);
    return buf;
}

constexpr double kSpiral[] = {29.5,   41.8,   51.1,   66.0,   83.5,   106.5,  135.3,  172.2,   219.0,
                              278.6,  354.4,  450.8,  573.4,  729.4,  927.7,  1180.1, 1501.1,  1909.5,
                              2428.9, 3089.6, 3930.0, 4999.1, 6358.9, 8088.6, 10288.9, 13087.7, 16647.8};

}  // namespace

// Draws both anchor lines first and then the series of the kind, each line through beeRec. When
// draw is false nothing is labelled, and 100 comes back at the first line struck. Both modes
// change rec.iFlags in the record itself.
int64_t XChartToolLine::drawZQ(bool draw, Point p) {
    auto c = coords.lock();
    const int32_t t = rec.iType;
    rec.iFlags &= ~kToolShowCrossValue;
    const int64_t i0 = bar(0), i1 = bar(1), D = i1 - i0;
    const double v0 = val(0), v1 = val(1);
    const Rect frame = c ? c->toolViewFrame() : Rect{};
    const double fx = frame.origin.x, fr = frame.origin.x + frame.size.width;
    double L = v1;
    // Labels sit at the second anchor's value, held to the chart's minimum when the anchors fall
    // and to its maximum when they rise, so the row does not leave the value range.
    if (c) L = v0 > v1 ? std::max(v1, c->toolMinValue()) : std::min(v1, c->toolMaxValue());
    const double labelY = yOf(L);
    const int64_t color = rec.lineSet.lColor;

    auto line = [&](int64_t b, XChartLineSet& ls) {
        return beeRec(draw, b, v0, b, v1, rec.iFlags, p, ls) != 0;
    };
    // A label hanging below the label row, `rows` text heights down.
    auto label = [&](const std::string& text, double x, int rows = 1) {
        drawLabel(text, {x, labelY - rows * labelSize(text).height - 1}, color);
    };
    // The far side of the view in the series' direction.
    auto pastView = [&](double x) { return (D < 0 && x <= fx) || (D > 0 && x >= fr); };
    auto inView = [&](double x) { return x > fx && x < fr; };

    if (rec.lineSet.cShow && (rec.iFlags & kToolLocateLine) &&
        beeFree(draw, i0, v0, i1, v1, 0, p, rec.lineSetLocate) && !draw)
        return 100;
    for (int64_t b : {i0, i1}) {
        if (line(b, rec.lineSet) && !draw) return 100;
        // Set only after the first anchor's line has gone out, so that line is handled with the
        // flags as they came in.
        rec.iFlags |= kToolShowParams;
        const double x = xOf(b);
        const std::string text = Int(b - i0);
        if (draw && x > fx && x < fr - labelSize(text).width) label(text, x + 1);
    }

    if (t == 41) {
        if (D == 0 || BeyondLimit(i0) || BeyondLimit(i1)) return -1;
        // The multipliers run 1, 2, 3, 5, 8: with i0 = 100 and D = 10 the bars are 110, 120, 130,
        // 150, 180. The loop has no other exit than the limit, which is why D must not be 0;
        // anchors within the limit also keep f * D small.
        for (int64_t f = 1, g = 2;; ) {
            const int64_t b = i0 + f * D;
            if (BeyondLimit(b)) break;
            if (line(b, rec.lineSet) && !draw) return 100;
            rec.iFlags |= kToolShowParams;
            // Multiplier 1 falls on the second anchor, which the anchor loop has labelled already.
            if (draw && f != 1) label(Int(b - i0), xOf(b) + 3);
            const int64_t next = f + g;
            f = g, g = next;
        }
    } else if (t == 42 || t == 43) {
        if (D == 0 || BeyondLimit(i0) || BeyondLimit(i1) || (t == 42 && BeyondLimit(i1 + D))) return -1;
        const size_t n = t == 42 ? 16 : std::min<size_t>(16, rec.params.size());
        for (size_t k = 0; k < n; ++k) {
            int64_t b = i1 + int64_t(k + 1) * D;
            XChartLineSet* ls = &rec.lineSet;
            if (t == 43) {
                if (rec.params[k].lineSet.cShow != 1) continue;
                // The ratio counts from the second anchor, not the first: i0 = 100, i1 = 110 and
                // 0.618 give 116.18, cut to bar 116.
                b = ToolBar(double(i1) + rec.params[k].dValue * double(D));
                ls = &rec.params[k].lineSet;
            }
            const double x = xOf(b);
            // The first bar past the limit or the view ends the series, including any levels
            // listed after it.
            if (BeyondLimit(b) || pastView(x)) break;
            if (line(b, *ls) && !draw) return 100;
            rec.iFlags |= kToolShowParams;
            if (draw && inView(x)) label(Int(b - i0), x + 2);
        }
    } else if (t == 44) {
        if (D == 0 || BeyondLimit(i0) || BeyondLimit(i1)) return -1;
        for (double P : kSpiral) {
            // This works out as P * D / 30 bars from the first anchor, with 0.5 added so that the
            // truncation in ToolBar rounds positive bars. With i0 = 0 and D = 30, 41.8 becomes
            // 42.3 and lands on bar 42.
            const int64_t b = ToolBar(P * (double(D) * 29.5 / 30) / 29.5 + 0.5 + double(i0));
            const double x = xOf(b);
            if (BeyondLimit(b) || pastView(x)) break;
            if (line(b, rec.lineSet) && !draw) return 100;
            if (draw && inView(x)) label(Int(b - i0), x + 2);
        }
    } else if (t == 46) {
        if (D == 0 || rec.params.empty()) return -1;
        int64_t previous = i0;
        for (ToolLineParam& lv : rec.params) {
            if (lv.lineSet.cShow != 1) continue;
            const int64_t b = ToolBar(double(i0) + lv.dValue * double(D));
            // Ratios close together can truncate to one bar: with i0 = 0 and D = 10, both 0.5 and
            // 0.55 give bar 5, and the second is skipped. Only the level just before is compared,
            // besides the two anchors.
            const bool repeat = b == i0 || b == i1 || b == previous;
            previous = b;
            if (repeat) continue;
            if (line(b, lv.lineSet) && !draw) return 100;
            const double x = xOf(b);
            if (draw && inView(x)) {
                char ratio[32];
                std::snprintf(ratio, sizeof ratio, "%4.3f", lv.dValue);
                // The ratio goes one text height below the bar count so that the two do not
                // overlap.
                label(ratio, x + 2, 2);
                label(Int(b - i0), x + 2);
            }
        }
    }
    return -1;
}

}  // namespace chart
