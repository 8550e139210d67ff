// The time axis as a vertical strip beside the panes, for charts whose axes are swapped: item
// positions run up along y, and the strip places its labels while it draws them.
#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/ChartDrawText.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartScaleXView.h"
#include "chart/XChartView.h"
#include "chart/XChartViewColor.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"

namespace chart {

using platform::Rect;

namespace {

// Items skipped after a drawn label so that the next one has room: at least the next item.
int64_t JumpAfterLabel(double height, double itemWidth) {
    // The negated test also turns away a NaN width, which a plain "at most zero" test would let
    // through to the division.
    if (!(itemWidth > 0)) return 0;
    // Both callers add this to an index that their loop then increments as well: a height of 12 at
    // 8 points an item gives 20 / 8, cut to 2, so the third item after the label is the next one
    // looked at. The cap comes before the cast because a huge quotient would not fit the integer
    // type.
    return static_cast<int64_t>(std::min(std::trunc((height + 8) / itemWidth), 1e9));
}

}  // namespace

// Works out labels and ticks without drawing. The checks stand here because both placing routines
// dereference the scale and colour pointers and read piData at the first index without testing
// them; when a check fails the strip comes back empty.
XChartScaleXView::SwappedStrip XChartScaleXView::placeSwappedDateTime() {
    SwappedStrip out;
    getValidBeginIndex();
    if (!m_pScaleX || !m_pScaleX->piData || !pxChartViewColor || validBeginIndex >= m_pScaleX->nSize ||
        m_pScaleX->nScaleType != 2)
        return out;
    // Stored in the member first, since the label step and the jump after a label are both
    // computed from it.
    dItemWidth = getItemWidth();
    if (chartType != 1)
        placeSwappedPeriod(validBeginIndex, out);
    else
        placeSwappedIntraday(validBeginIndex, out);
    return out;
}

// Walks the items up the strip and labels the start of a new period. With full dates the period is
// D / 100, so 20240329 and 20240402 differ as 202403 and 202404. Cycle 2 also labels half hours
// inside a month.
void XChartScaleXView::placeSwappedPeriod(int64_t b, SwappedStrip& out) {
    const formula::scaleXData& s = *m_pScaleX;
    const XChartViewColor& c = *pxChartViewColor;
    const auto& font = ChartFont(c.chScaleXFontName, c.pointScaleXFontSize);
    const double th = ChartTextSize("2020", font).height;
    const double x0 = frame.origin.x, w0 = frame.size.width;
    const int cycle = s.nDateTimeCycle;
    const int64_t t0 = s.piData[b];
    int64_t prevSec = StampSeconds(t0) - 1;
    int64_t prevDate = BreakStamp(t0).date();
    int prevMinute = BreakStamp(t0).minuteOfDay() - 1;

    // The label room is a constant here, not a measured sample.
    // The label room is a constant here, not a measured sample.
    int64_t step = monthStep(36, dItemWidth), rest = 1;
    // For these cycles D is cut to yyyymm below, so n holds the last two digits of the year:
    // 202503 gives 25, which a step of 5 with rest 0 accepts.
    if (cycle == 7 || cycle == 8 || cycle == 9) {
        step = cycle == 7 ? 5 : 10;
        rest = 0;
    }
    const int64_t jump = JumpAfterLabel(th, dItemWidth);
    const double top = rectGrp.origin.y + rectGrp.size.height;
    // Zero acts as a label already placed there, so the first real label must clear it by the full
    // gap too.
    double lastY = 0;
    auto label = [&](int64_t i, double y, std::string text, bool emphasis) {
        StripLabel l;
        l.item = i;
        l.text = std::move(text);
        l.emphasis = emphasis;
        // Centred on the item, and 6 points short of the right edge so that the text stays clear
        // of the 5 point tick drawn there.
        l.box = {x0, y - th / 2, w0 - 6, th};
        out.labels.push_back(std::move(l));
        out.ticks.push_back(y);
        lastY = y;
    };
    // The first visible item is never labelled; the walk stays within the visible window.
    const int64_t end = std::min<int64_t>(s.nSize, b + std::max<int64_t>(chartItems, 0));
    for (int64_t i = b + 1; i < end; ++i) {
        const int64_t sec = StampSeconds(s.piData[i]);
        if (sec == prevSec) continue;
        const StampFields f = BreakStamp(s.piData[i]);
        int64_t D = f.date();
        int m = 0;
        if (cycle == 2)
            m = f.minuteOfDay();
        else if (cycle != 4)
            D /= 100;
        // Without a new period only cycle 2 has something to label: half hours other than
        // midnight, and not an item whose successor falls on another date.
        if (D <= 0 || D / 100 == prevDate / 100) {
            if (!(cycle == 2 && m != 0 && m % 30 == 0)) {
                prevMinute = m;
            } else if (!(i < s.nSize - 1 && BreakStamp(s.piData[i + 1]).date() != D)) {
                const double y = getScaleXFromIndex(i);
                if (y > top) break;
                if (y - lastY > th + 8) {
                    // In this branch prevDate moves only when a half hour is tried, so a day that
                    // opens at 09:35 can show its date at 10:00, with plain times after it.
                    const bool newDay = D != prevDate;
                    label(i, y, FormatStamp(s.piData[i], newDay ? "MM/dd" : "HH:mm"), newDay);
                    prevMinute = m;
                    prevDate = D;
                    prevSec = sec;
                    i += jump;
                    continue;
                }
                prevMinute = m;
                prevDate = D;
            }
        } else {
            const int64_t n = (D / 100) % 100;
            // A step of 1 needs its own test, since n % 1 is 0 and never equals a rest of 1. With
            // rest 1, a step of 3 picks months 1, 4, 7 and 10.
            if (step == 1 || n % step == rest) {
                const double y = getScaleXFromIndex(i);
                if (y > top) break;
                std::string text = FormatStamp(s.piData[i], "yyyy/MM/dd");
                double tw = ChartTextSize(text, font).width;
                // The full date gives way to year and month when it would fill the strip. The
                // width is measured again because the gap test below uses it.
                if (tw >= w0) {
                    text = FormatStamp(s.piData[i], "yyyy/MM");
                    tw = ChartTextSize(text, font).width;
                }
                const bool sameYear = prevDate / 10000 == D / 10000;
                if (y - lastY > (sameYear ? th + 8 : tw + 6)) {
                    label(i, y, std::move(text), !sameYear);
                    prevDate = D;
                    prevSec = sec;
                    // The jumped items are not compared, but prevDate still holds the labelled
                    // date, so a period that began among them is noticed at the next item looked
                    // at.
                    i += jump;
                    continue;
                }
            }
            // Reached when the step or the gap refused the label: the period counts as seen, so
            // its later items do not try again.
            prevDate = D;
        }
        prevSec = sec;
    }
    (void)prevMinute;
}

// Labels the earlier days with dates at their first items, then gives half hours only to the day
// that holds item nEnd; start and used hand the position from one pass to the other. When the
// loaded items share one day, or no later day follows the first visible one, the date pass is
// skipped and half hours run from b.
void XChartScaleXView::placeSwappedIntraday(int64_t b, SwappedStrip& out) {
    const formula::scaleXData& s = *m_pScaleX;
    const XChartViewColor& c = *pxChartViewColor;
    const auto& font = ChartFont(c.chScaleXFontName, c.pointScaleXFontSize);
    // The half-hour rule measures with the height of a sample label, as the period strip does; the
    // strip's own height would leave a tall strip one label.
    const double H = ChartTextSize("2020", font).height;
    const double x0 = frame.origin.x;
    const double top = rectGrp.origin.y + rectGrp.size.height;
    int64_t start = b, used = 0;
    const int64_t lastItem = std::min<int64_t>(s.nTotalItems, s.nSize) - 1;
    const bool days =
        s.piSplit && lastItem > 0 && s.nEnd >= 0 && s.nEnd < s.nSize && s.piSplit[lastItem] != s.piSplit[0];
    if (days) {
        int64_t j = b + 1;
        while (j < s.nSize && s.piSplit[j] == s.piSplit[j - 1]) ++j;
        const double dayWidth = j < s.nSize ? getScaleXFromIndex(j) - getScaleXFromIndex(b) : 0;
        if (j < s.nSize && dayWidth > 0) {
            const char* pattern = "dd";
            const struct {
                const char *sample, *pattern;
                int heights;
            } grades[] = {
                {"8888-88-88", "yyyy-MM-dd", 2}, {"88-88-88", "YY-MM-dd", 1}, {"88-88", "MM-dd", 1}};
            for (const auto& g : grades) {
                const platform::Size size = ChartTextSize(g.sample, font);
                // Takes the first pattern that fits the day's extent with room to spare. For a day
                // of 60 points and a text height of 12, the first sample may be 36 wide and the
                // others 48; if none fits, "dd" stays.
                if (size.width <= dayWidth - g.heights * size.height) {
                    pattern = g.pattern;
                    break;
                }
            }
            bool lastDay = false;
            int64_t i = b, count = 0;
            for (; i < s.nSize && count <= s.nEnd; ++i, ++count) {
                if (i != b && s.piSplit[i] == s.piSplit[i - 1]) continue;
                // The day of item nEnd gets no date: its first item ends this pass and starts the
                // half-hour pass. If the loop ends otherwise, that day was not reached and nothing
                // more is placed.
                if (s.piSplit[i] == s.piSplit[s.nEnd]) {
                    lastDay = true;
                    break;
                }
                const double y = getScaleXFromIndex(i);
                if (y > top) break;
                StripLabel l;
                l.item = i;
                l.text = FormatStamp(s.piSplit[i], pattern);
                l.emphasis = true;
                l.rightAligned = false;
                l.box = {x0, y, ChartTextSize(l.text, font).width + 2, H};
                out.labels.push_back(std::move(l));
                out.ticks.push_back(y);
            }
            if (!lastDay) return;
            start = i;
            used = count;
        }
    }
    if (used > s.nEnd) return;
    const double boxWidth = ChartTextSize("09:58", font).width + 8;
    const int64_t jump = JumpAfterLabel(H, dItemWidth);
    int prevMinute = BreakStamp(s.piData[b]).minuteOfDay() - 1;
    double lastTick = -std::numeric_limits<double>::infinity();
    double lastBoxTop = -std::numeric_limits<double>::infinity();
    // Items left of the nEnd + 1 counted from b: with nEnd 479 and 240 used by the dates, 240
    // remain.
    const int64_t count = s.nEnd - used + 1;
    for (int64_t i = start, k = 0; i < s.nSize && k < count; ++i, ++k) {
        const int m = BreakStamp(s.piData[i]).minuteOfDay();
        if (m == prevMinute || m < 0 || m % 30 != 0) continue;
        const double y = getScaleXFromIndex(i);
        if (y > top) break;
        if (y - lastTick > 24) {
            out.ticks.push_back(y);
            lastTick = y;
        }
        // A break in trading follows an item whose successor is not the next minute.
        const bool broken = i < chartItems - 1 && i < s.nSize - 1 &&
                            StampSeconds(s.piData[i + 1]) != StampSeconds(s.piData[i]) + 60;
        // An item before a break keeps its tick but gets no label, as 11:30 followed by 13:01. The
        // distance runs from the last label's upper edge, so centres stay more than 2.5 H apart,
        // 30 points for an H of 12.
        if (!broken && y - lastBoxTop > 2 * H) {
            StripLabel l;
            l.item = i;
            l.text = FormatStamp(s.piData[i], "HH:mm");
            l.box = {x0, y - H / 2, boxWidth, H};
            out.labels.push_back(std::move(l));
            lastBoxTop = y + H / 2;
        }
        prevMinute = m;
        // Taken after each half hour tried, labelled or not; k moves along so that count still
        // bounds the walk. At half a point per item and an H of 12 this is 40 items, which passes
        // over a half hour 30 items on.
        i += jump;
        k += jump;
    }
}

// Needs a current context and pxChartViewColor, both used before the placing routine makes its
// checks. The cursor box comes last so that it lies over labels and ticks.
void XChartScaleXView::drawSwappedDateTimeStrip() {
    auto* ctx = platform::GraphicsContext::current();
    const XChartViewColor& c = *pxChartViewColor;
    const auto& font = ChartFont(c.chScaleXFontName, c.pointScaleXFontSize);
    const SwappedStrip strip = placeSwappedDateTime();
    const double right = frame.origin.x + frame.size.width;
    for (const StripLabel& l : strip.labels)
        DrawChartText(*ctx, l.text, font, DeviceColor(l.emphasis ? c.scaleTimeColor2 : c.scaleTimeColor1),
                      l.box,
                      l.rightAligned ? platform::TextAlignment::kRight : platform::TextAlignment::kLeft);
    platform::BezierPath ticks;
    for (double y : strip.ticks) {
        ticks.moveTo({right, y});
        ticks.lineTo({right - 5, y});
    }
    ticks.setLineWidth(1);
    ctx->setStrokeColor(DeviceColor(c.scaleColor));
    ctx->strokePath(ticks);
    drawCursorBox(frame.origin.x, getScaleXFromIndex(cursorIndex), ChartTextSize("2020", font).height + 4,
                  "m:ss", "h:mm:ss(EEEEE)");
}

// Takes validBeginIndex as it stands, without calling getValidBeginIndex, and expects m_pScaleX to
// be set.
void XChartScaleXView::drawSwappedTextStrip() {
    auto* ctx = platform::GraphicsContext::current();
    const formula::scaleXData& s = *m_pScaleX;
    if (!lineObject || rectGrp.size.height <= 0) return;
    const XChartLineObjectScale& sx = lineObject->scaleX;
    if (sx.dGrpMax == 0 && sx.dGrpMin == 0) return;
    const XChartViewColor& c = *pxChartViewColor;
    const auto& font = ChartFont(c.chScaleXFontName, c.pointScaleXFontSize);
    const double th = std::ceil(ChartTextSize("轴交换", font).height);
    const double top = rectGrp.origin.y + rectGrp.size.height;
    // One text height below zero, so the first text passes the gap test at any y above 0.
    double q = -th;
    for (int64_t i = validBeginIndex, n = 0; i < s.nSize && n <= s.nEnd; ++i, ++n) {
        const double y = getScaleXFromIndex(i) - 0.4 * th;
        if (y > top) break;
        // Items without text leave q alone and so take no room from the next one.
        if (!s.ppchText || !s.ppchText[i] || !(y - q > th)) continue;
        DrawChartText(*ctx, s.ppchText[i], font, DeviceColor(c.scaleTimeColor1),
                      Rect{frame.origin.x, y, frame.size.width - 2, th}, platform::TextAlignment::kRight);
        q = y;
    }
}

}  // namespace chart
