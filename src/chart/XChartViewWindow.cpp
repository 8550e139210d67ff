// Zooming the chart's window around an anchor item and moving it by items.
#include <algorithm>
#include <cmath>

#include "chart/XChartScaleXView.h"
#include "chart/XChartView.h"

namespace chart {

// A positive delta shows fewer items, a negative one more. The anchor is the cursor's item, else
// the item under the point, else the last one shown. With a window of 50 items starting at 100 and
// the anchor at 120, the rate is 0.4; at 40 items the window then starts at 120 - 16 = 104.
void XChartView::zoomChartAtPoint(double delta, platform::Point point) {
    if (!(styleMasks & kScaleZooming) || delta == 0) return;
    if (delta > 0 && chartItems <= minChartItems) return;
    if (!scaleXView) setSubViewsPos();
    XChartScaleXView& axis = *scaleXView;
    const int64_t items = scaleX.nTotalItems;
    int64_t a;
    if (bShowCursor && cursorIndex < beginIndex + chartItems - 1)
        a = cursorIndex;
    else if (point.x > 0 && point.y > 0)
        a = axis.getIndexFromScaleX(point.x);
    else
        a = std::min(beginIndex + chartItems - 1, std::max<int64_t>(items - 1, 0));
    // The anchor, its x position and its rate are taken once and reused while the same item stays
    // the anchor, so rounding does not build up over a run of zoom steps.
    if (zoomCount == 0 || beginZoomCursorIndex != a) {
        zoomCount = 0;
        beginZoomCursorIndex = std::clamp(a, beginIndex, beginIndex + chartItems - 1);
        beginZoomCursorX = axis.getScaleXFromIndex(beginZoomCursorIndex);
        beginZoomRate =
            static_cast<double>(beginZoomCursorIndex - beginIndex) / static_cast<double>(chartItems);
    }
    // Each step counts for at least one item, since a smaller delta could vanish when the new
    // count is cut to an integer.
    const double s = delta < 0 ? std::min(delta, -1.0) : std::max(delta, 1.0);
    int64_t c = static_cast<int64_t>(static_cast<double>(chartItems) - s);
    if (s < 0 && c > items + edgeItems) {
        c = items + edgeItems;
        offsetX = 0;
    }
    if (c < minChartItems)
        c = minChartItems;
    else if (maxChartItems > 0)
        c = std::min(c, maxChartItems);
    else
        c = std::min(c, static_cast<int64_t>(4 * rectGraph.size.width));
    c = std::max<int64_t>(c, 1);
    int64_t nb = static_cast<int64_t>(static_cast<double>(beginZoomCursorIndex) -
                                      beginZoomRate * static_cast<double>(c));
    bool placed = false;
    if (nb + c > items) {
        nb = items - c;
        if (nb < 0) {
            nb = 0;
            zoomCount = 1;
            placed = true;
        }
    }
    if (!placed) {
        zoomCount = 1;
        if (nb > 0) {
            // Keep the anchor under the same screen position.
            const double w = (rectGraph.size.width - 2) / static_cast<double>(c);
            offsetX = beginZoomCursorX -
                      (rectGraph.origin.x + 1 + static_cast<double>(beginZoomCursorIndex - nb) * w + w / 2);
            // A shift of one item width or more becomes whole items: with w at 8 and an offset of
            // 20, the window starts 2 items earlier and an offset of 4 remains.
            if (w > 0 && std::fabs(offsetX) >= w) {
                nb -= static_cast<int64_t>(offsetX / w);
                offsetX = std::fmod(offsetX, w);
            }
        }
    }
    nb = std::max<int64_t>(0, std::min<int64_t>(nb, sdbData.nTbRows - minChartItems));
    setChartBegin(nb, c);
}

// The delta counts items, and a positive one moves towards earlier items. With 500 points for 100
// items, a sum of 2 is exactly 10 points and still waits, while 2.5 moves the start from 50 to 47.
void XChartView::moveChart(double delta) {
    const double s = scrollXDeltaSum + delta;
    if (chartItems <= 0) return;
    if (rectGraph.size.width / static_cast<double>(chartItems) * std::fabs(s) <= 10) {
        // Small movements accumulate until they amount to more than 10 points.
        scrollXDeltaSum = s;
        return;
    }
    scrollXDeltaSum = 0;
    int64_t nb = static_cast<int64_t>(static_cast<double>(beginIndex) - s);
    // Makes the next zoom take its anchor afresh, since the stored x position belongs to the
    // window before the move.
    zoomCount = 0;
    if (offsetX != 0) {
        offsetX = 0;
        clearCapturedView(false);
    }
    nb = std::max<int64_t>(0, std::min<int64_t>(nb, sdbData.nTbRows - minChartItems));
    setChartBegin(nb, chartItems);
}

}  // namespace chart
