/*
 * Maps item numbers to positions along a chart's horizontal axis and draws the strip of ticks and
 * labels there. Both directions of the mapping use the first item, the shift and the item width
 * stored by setChartBegin and getItemWidth, so these must be current first. For date-time axes
 * calcScaleLineDot chooses the items to label and packs each with its label kind into a table;
 * draw and drawScaleLineInRect read that table, so it has to be rebuilt when the window or the
 * data changes. Value and text strips work out their ticks while drawing.
 */
#include "chart/XChartScaleXView.h"

#include <algorithm>
#include <cmath>

#include "chart/ChartDottedLines.h"
#include "chart/ChartDrawText.h"
#include "chart/ChartScale.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartView.h"
#include "chart/XChartViewColor.h"
#include "formula/run/DateArithmetic.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"

namespace chart {

using platform::Point;
using platform::Rect;

// Only the low 48 bits count, as milliseconds, so stamps that differ in the upper 16 bits or
// within one second compare equal. Low bits of 61500 give 61. The unsigned cast keeps the result
// from being negative.
int64_t StampSeconds(int64_t stamp) {
    return static_cast<int64_t>(static_cast<uint64_t>(stamp) & 0xFFFFFFFFFFFFull) / 1000;
}

StampFields BreakStamp(int64_t stamp) {
    // By arithmetic: the time axis breaks every item of the window, and the C library's gmtime took a
    // lock and a time-zone pass for each.
    const formula::CivilTime t = formula::BreakTime(stamp);
    StampFields f;
    f.year = int(t.year);
    f.month = int(t.month);
    f.day = int(t.day);
    f.hour = int(t.hour);
    f.minute = int(t.minute);
    f.second = int(t.second);
    f.weekday = int(t.weekday);
    return f;
}

// Each run of one repeated character is one field, so "yyyy/MM" is read as "yyyy", "/" and "MM"
// and gives text such as "2024/03". Adjacent fields need different letters, since equal ones would
// merge into one run.
std::string FormatStamp(int64_t stamp, const std::string& pattern) {
    static const char* const kWeekdays[] = {"日", "一", "二", "三", "四", "五", "六"};
    const StampFields f = BreakStamp(stamp);
    std::string out;
    char buffer[16];
    for (size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        size_t n = 1;
        while (i + n < pattern.size() && pattern[i + n] == c) ++n;
        auto put = [&](const char* format, int value) {
            std::snprintf(buffer, sizeof buffer, format, value);
            out += buffer;
        };
        switch (c) {
            case 'y':
            case 'Y':
                // Four or more letters give the full year, fewer its last two digits: 2024 becomes
                // "24".
                n >= 4 ? put("%04d", f.year) : put("%02d", f.year % 100);
                break;
            case 'M':
                put("%02d", f.month);
                break;
            case 'd':
                put("%02d", f.day);
                break;
            case 'H':
                put("%02d", f.hour);
                break;
            case 'h':
                // Both 'h' and 'H' print the 24-hour value. A single 'h' drops the leading zero,
                // so nine o'clock is "9" for "h" and "09" for "hh"; 'm' follows the same rule.
                n >= 2 ? put("%02d", f.hour) : put("%d", f.hour);
                break;
            case 'm':
                n >= 2 ? put("%02d", f.minute) : put("%d", f.minute);
                break;
            case 's':
                put("%02d", f.second);
                break;
            case 'E':
                out += kWeekdays[f.weekday];
                break;
            default:
                // Anything else is copied as often as it occurs. Bytes of multi-byte characters
                // also land here and pass through unchanged.
                out.append(n, c);
                break;
        }
        i += n;
    }
    return out;
}

// Answers 0 for Sunday to 6 for Saturday from a date written as yyyymmdd. It counts days modulo 7;
// a full year adds 1 because 365 % 7 is 1, and leap years add one more. For 20240301 the day of
// the year is 59 + 1 + 1 = 61, the years add 2023 + 505 - 20 + 5 = 2513, and 2574 % 7 is 5, a
// Friday.
int WeekdayOfDate(int64_t date) {
    const int64_t year = date / 10000, month = date / 100 % 100, day = date % 100;
    static const int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const bool leap = (year % 400 == 0) || (year % 4 == 0 && year % 100 != 0);
    int64_t d = (month >= 1 && month <= 12 ? kBefore[month - 1] : 0) + day + (leap && month > 2 ? 1 : 0);
    const int64_t y = year - 1;
    return static_cast<int>((y + y / 4 - y / 100 + y / 400 + d) % 7);
}

XChartScaleXView::XChartScaleXView(const std::shared_ptr<XChartView>& chart, XChartViewColor* color)
    : pxChartViewColor(color), xChartView(chart) {}

// The chart's style rules while the chart lives; ownStyleMasks serves a scale that has no chart.
int64_t XChartScaleXView::styleMasks() const {
    auto chart = xChartView.lock();
    return chart ? chart->styleMasks : ownStyleMasks;
}

// A count of zero or less keeps the previous number of items. The width is refreshed at the end
// because the position methods read the stored dItemWidth.
void XChartScaleXView::setChartBegin(int64_t begin, int64_t items, double offset) {
    beginIndex = begin;
    offsetX = offset;
    if (items > 0) chartItems = items;
    getItemWidth();
}

// Also refreshes rectGrp from the chart, and keeps the last rectangle when the chart is gone. The
// 2 taken off leaves a margin of 1 at each end: a length of 802 with 100 items gives 8 for each.
// Without items the width is 1, so callers do not divide by zero.
double XChartScaleXView::getItemWidth() {
    if (auto chart = xChartView.lock()) rectGrp = chart->rectGraph;
    const bool swapped = styleMasks() & XChartView::kXYSwitching;
    const double length = swapped ? rectGrp.size.height : rectGrp.size.width;
    dItemWidth = chartItems > 0 ? (length - 2) / static_cast<double>(chartItems) : 1;
    return dItemWidth;
}

// Gives the middle of the item, which is why half a width is added. With the graph at 10, no shift
// and a width of 8, the fourth item of the window lies at 10 + 24 + 1 + 4 = 39 before snapping.
double XChartScaleXView::getScaleXFromIndex(int64_t index) const {
    const bool swapped = styleMasks() & XChartView::kXYSwitching;
    const double L = swapped ? rectGrp.origin.y : rectGrp.origin.x;
    const double v =
        L + offsetX + static_cast<double>(index - beginIndex) * dItemWidth + 1 + dItemWidth * 0.5;
    return SnapHalfPoint(v);
}

int64_t XChartScaleXView::getIndexFromScaleX(double x) const {
    const bool swapped = styleMasks() & XChartView::kXYSwitching;
    const double L = swapped ? rectGrp.origin.y : rectGrp.origin.x;
    if (dItemWidth == 0) return beginIndex;
    return static_cast<int64_t>(static_cast<double>(beginIndex) +
                                (x - (L + offsetX + 1 + dItemWidth * 0.5)) / dItemWidth + 0.5);
}

// Without zooming or moving the strip starts at item 0; otherwise it starts at the window's first
// item, but not before nBegin. The result is also stored, and the drawing code reads the stored
// value, so this has to be called first.
int64_t XChartScaleXView::getValidBeginIndex() {
    const int64_t s = styleMasks();
    if (!(s & (XChartView::kScaleZooming | XChartView::kScaleMoving)))
        validBeginIndex = 0;
    else
        validBeginIndex = std::max<int64_t>(beginIndex, m_pScaleX ? m_pScaleX->nBegin : 0);
    return validBeginIndex;
}

bool XChartScaleXView::addDot(uint32_t dot) {
    // The table holds 128 dots; further dots are dropped.
    if (nScaleDots >= kMaxDots) return false;
    nScaleDotIndex[nScaleDots++] = dot;
    return true;
}

// The table is emptied before any early return, so an axis that takes no dots does not keep those
// of the data shown before.
void XChartScaleXView::calcScaleLineDot() {
    nScaleDots = 0;
    getValidBeginIndex();
    if (!m_pScaleX || validBeginIndex >= m_pScaleX->nSize) return;
    if (styleMasks() & XChartView::kXYSwitching) return;
    if (m_pScaleX->nScaleType != 2 || !m_pScaleX->piData) return;
    dItemWidth = getItemWidth();
    const int64_t b = validBeginIndex;
    if (chartType != 1) {
        const auto& font =
            ChartFont(pxChartViewColor->chScaleXFontName, pxChartViewColor->pointScaleXFontSize);
        const platform::Size sample = ChartTextSize("2020", font);
        placePeriodDots(b, sample.width, sample.height);
    } else {
        placeIntradayDots(b);
    }
}

// Picks how many months lie between labels from the room one label needs. With an item width of 1
// a month takes 22 and a year 264; a need of 70 is over 3 * 22 = 66 but not over 88, which gives
// 6. The tests must run from the largest limit down, as the first match wins.
int64_t XChartScaleXView::monthStep(double need, double itemWidth) {
    // A month is about 22 items, a year twelve months.
    const double M = itemWidth * 22, Y = M * 12;
    return need > 2 * Y   ? 36
           : need > Y     ? 24
           : need > 4 * M ? 12
           : need > 3 * M ? 6
           : need > 2 * M ? 4
           : need > M     ? 2
                          : 1;
}

// Walks the window once and compares each item's date with the one before. A change of month (of
// year for the coarser cycles) asks for a month or year label; within a month only cycles 1 to 3
// can add times or days.
void XChartScaleXView::placePeriodDots(int64_t b, double w, double h) {
    const formula::scaleXData& s = *m_pScaleX;
    const int cycle = s.nDateTimeCycle;
    const int64_t t0 = s.piData[b];
    // One second less than the first item, so that the first item is not taken for a repeat of its
    // predecessor.
    int64_t prevSec = StampSeconds(t0) - 1;
    int64_t prevDate = BreakStamp(t0).date();
    int prevMinute = BreakStamp(t0).minuteOfDay() - 1;

    const double need = w + 3 * h;
    int64_t step = 1, rest = 1;
    // Candidates come largest first, and the first one whose span is smaller than the needed room
    // wins. For a unit of 10 and a need of 70, 10 * 10 is too much and 5 * 10 fits, so the step is
    // 5. With rest 0 the labels then fall on years divisible by 5.
    auto byUnit = [&](double U, std::initializer_list<int64_t> steps) {
        rest = 0;
        step = 1;
        for (int64_t candidate : steps)
            if (need > static_cast<double>(candidate) * U) {
                step = candidate;
                return;
            }
    };
    if (cycle == 7)
        byUnit(dItemWidth * 4, {5, 2});
    else if (cycle == 8)
        byUnit(dItemWidth * 2, {10, 5, 2});
    else if (cycle == 9)
        byUnit(dItemWidth, {10, 5, 2});
    else
        step = monthStep(need, dItemWidth);

    if (chartItems <= 0 || b >= s.nSize) return;
    // When one item is wider than a label, the first visible item is labelled even though no month
    // begins there.
    const bool forced = dItemWidth > w + h;
    // Until a label is placed, distances count from x 0, so a label closer to that than the gap is
    // left out.
    double lastX = 0;
    const double gap = w + 14;
    const auto& font = ChartFont(pxChartViewColor->chScaleXFontName, pxChartViewColor->pointScaleXFontSize);
    for (int64_t k = 0; k < chartItems; ++k) {
        const int64_t i = b + k;
        if (i >= s.nSize) break;
        const int64_t sec = StampSeconds(s.piData[i]);
        const bool first = forced && i == b;
        if (sec == prevSec && !first) continue;
        const StampFields f = BreakStamp(s.piData[i]);
        // D starts as a date like 20240315. Cycles other than 1 to 4 cut it to 202403, so D / 100
        // below stands for the month in the first group and for the year in the second.
        int64_t D = f.date();
        int m = 0;
        if (cycle == 1 || cycle == 2)
            m = f.minuteOfDay();
        else if (cycle != 3 && cycle != 4)
            D /= 100;
        if (D <= 0 || (D / 100 == prevDate / 100 && !first)) {
            // Within the same month, cycle 2 asks for a label at whole half hours (minute 630,
            // 10:30), cycle 1 at even minutes and cycle 3 at each new date.
            const bool due = (cycle == 2 && m != 0 && m % 30 == 0) ||
                             (cycle == 1 && m % 2 == 0 && m != 0 && m != prevMinute) ||
                             (cycle == 3 && D != prevDate);
            if (!due) {
                prevMinute = m;
            } else {
                const double x = getScaleXFromIndex(i);
                const uint32_t kind = D == prevDate ? kHourMinute : kMonthDay;
                // An item followed by one of another date gets no label, and the previous date and
                // minute stay unchanged.
                if (!(i < s.nSize - 1 && BreakStamp(s.piData[i + 1]).date() != D)) {
                    // lastX moves only when the dot was really stored; a label dropped for a full
                    // table must not take up room.
                    if (x - lastX > gap && addDot(static_cast<uint32_t>(i) | kind << 24)) lastX = x;
                    prevMinute = m;
                    prevDate = D;
                }
            }
        } else {
            const int64_t n = (D / 100) % 100;
            // With rest 1, a step of 6 keeps January and July, and a step of 4 keeps months 1, 5
            // and 9. Steps of 12 and more keep January alone. A skipped month still becomes the
            // previous date, or its next item would look like a new month.
            if (step != 1 && n % step != rest) {
                prevDate = D;
            } else {
                const double x = getScaleXFromIndex(i);
                // A new year shows its number instead of the month, with emphasis, and needs only
                // its own text width plus 6 as distance. Going from 20231229 to 20240102 is such a
                // change.
                if (prevDate / 10000 != D / 10000 || cycle > 4 || first) {
                    const double tw = ChartTextSize(std::to_string(f.year), font).width;
                    if (x - lastX > tw + 6 && addDot(static_cast<uint32_t>(i) | kYear << 24 | kEmphasis))
                        lastX = x;
                } else if (x - lastX > gap) {
                    const uint32_t kind = (cycle == 2 || cycle == 3) ? kMonthDay : kMonth;
                    if (addDot(static_cast<uint32_t>(i) | kind << 24)) lastX = x;
                }
                // Set even when the label did not fit, so a month has one chance and is not
                // labelled at some later item in its middle.
                prevDate = D;
            }
        }
        prevSec = sec;
    }
}

// Labels times when the data covers one day. For several days each day gets one date label, except
// the day of item nEnd, which gets times.
void XChartScaleXView::placeIntradayDots(int64_t b) {
    const formula::scaleXData& s = *m_pScaleX;
    const auto& font = ChartFont(pxChartViewColor->chScaleXFontName, pxChartViewColor->pointScaleXFontSize);
    const platform::Size sample = ChartTextSize("00:00", font);
    const double timeGap = sample.width + sample.height;
    const int64_t t0 = s.piData[b];
    const int64_t prevSec = StampSeconds(t0) - 1;
    const int prevMinute = BreakStamp(t0).minuteOfDay() - 1;
    const bool days = s.piSplit && s.nScaleXItems > 0 && s.nEnd >= 0 && s.nEnd < s.nSize &&
                      s.piSplit[s.nEnd] != s.piSplit[0];
    if (!days) {
        placeTimeLabels(b, 0, timeGap, prevMinute, prevSec);
        return;
    }
    // Finds the first item of the following day; its distance from the first visible item measures
    // how wide a day is. Without such an item, or without a positive width, times are labelled
    // instead.
    int64_t j = b + 1;
    while (j < s.nSize && s.piSplit[j] == s.piSplit[j - 1]) ++j;
    const double dayWidth = j < s.nSize ? getScaleXFromIndex(j) - getScaleXFromIndex(b) : 0;
    if (j >= s.nSize || dayWidth <= 0) {
        placeTimeLabels(b, 0, timeGap, prevMinute, prevSec);
        return;
    }
    // The longest date form that leaves two text heights free within a day is taken. For a day 80
    // wide and text 12 high a form may be at most 56 wide; if none fits, the day number alone
    // remains.
    uint32_t kind = kDay;
    for (auto [text, k] :
         {std::pair{"8888-88-88", kLongDate}, {"88-88-88", kShortDate}, {"88-88", kMonthDayDash}}) {
        const platform::Size size = ChartTextSize(text, font);
        if (size.width <= dayWidth - 2 * size.height) {
            kind = k;
            break;
        }
    }
    // The first visible item counts as the start of a day, even if the window begins in the middle
    // of one. Reaching the day of nEnd hands the rest over to placeTimeLabels and ends the walk.
    for (int64_t i = b, c = 0; i < s.nSize && c <= s.nEnd; ++i, ++c) {
        if (i != b && s.piSplit[i] == s.piSplit[i - 1]) continue;
        if (s.piSplit[i] == s.piSplit[s.nEnd]) {
            placeTimeLabels(i, c, timeGap, prevMinute, prevSec);
            return;
        }
        addDot(static_cast<uint32_t>(i) | kind << 24 | kEmphasis);
    }
}

void XChartScaleXView::placeTimeLabels(int64_t start, int64_t used, double timeGap, int prevMinute,
                                       int64_t prevSec) {
    const formula::scaleXData& s = *m_pScaleX;
    if (used > s.nEnd) return;
    double lastX = 0;
    // What is left of the nEnd + 1 items after those already walked: for nEnd 239 and 100 used,
    // 140 remain.
    const int64_t count = s.nEnd - used + 1;
    for (int64_t i = start, k = 0; i < s.nSize && k < count; ++i, ++k) {
        const int64_t sec = StampSeconds(s.piData[i]);
        // Items not later than the previous one are passed over.
        if (sec <= prevSec) continue;
        const int m = BreakStamp(s.piData[i]).minuteOfDay();
        // The first item is a candidate whatever its time; after it only whole half hours are.
        if (k == 0 || (m != prevMinute && m >= 0 && m % 30 == 0)) {
            const double x = getScaleXFromIndex(i);
            if (x - lastX >= timeGap && x < rectGrp.origin.x + rectGrp.size.width) {
                int64_t dot = i;
                // An item at 11:30 followed by one at 13:00 is not followed by the next minute, so
                // the dot goes to 13:00. Both counters step past that item, which would otherwise
                // be looked at again as a half hour. The distance is still measured from the 11:30
                // position.
                if (k != 0 && i < chartItems - 1 && i < s.nSize - 1 &&
                    BreakStamp(s.piData[i + 1]).minuteOfDay() != m + 1) {
                    // A break in trading follows: the label goes to the first item after it.
                    dot = i + 1;
                    ++i;
                    ++k;
                }
                addDot(static_cast<uint32_t>(dot) | kHourMinute << 24);
                prevMinute = m;
                lastX = x;
            }
        }
        prevSec = sec;
    }
}

namespace {

// Sets the flag for dates that are written from the tick to the right, as they name the whole day
// that begins there; other labels are centred on the tick. A null result means the item gets a
// tick but no text.
const char* KindPattern(uint32_t kind, bool* point) {
    *point = false;
    switch (kind) {
        case XChartScaleXView::kHourMinuteSecond:
            return "HH:mm:ss";
        case XChartScaleXView::kHourMinute:
            return "HH:mm";
        case XChartScaleXView::kYear:
            return "yyyy";
        case XChartScaleXView::kMonth:
            return "yyyy/MM";  // a month without its year is ambiguous on a chart of many months
        case XChartScaleXView::kMonthDay:
            return "MM/dd";
        case XChartScaleXView::kMonthDayDash:
            *point = true;
            return "MM-dd";
        case XChartScaleXView::kDay:
            return "dd";
        case XChartScaleXView::kShortDate:
            *point = true;
            return "yy-MM-dd";
        case XChartScaleXView::kLongDate:
            *point = true;
            return "YYYY-MM-dd";
        default:
            return nullptr;
    }
}

}  // namespace

void XChartScaleXView::draw() {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx || !pxChartViewColor) return;
    const XChartViewColor& c = *pxChartViewColor;
    ctx->save();
    ctx->setFillColor(DeviceColor(c.scaleBackground));
    ctx->fillRect(frame);
    ctx->setStrokeColor(DeviceColor(c.borderColor));
    ctx->setLineWidth(1);
    // This is the edge next to the ticks: each strip starts its ticks here and runs them towards
    // frame.origin.y.
    const double top = frame.origin.y + frame.size.height;
    ctx->strokeLine({frame.origin.x, top}, {frame.origin.x + frame.size.width, top});
    getValidBeginIndex();
    if (m_pScaleX && validBeginIndex < m_pScaleX->nSize && (styleMasks() & XChartView::kXYSwitching)) {
        // A value scale along the swapped strip draws nothing.
        if (m_pScaleX->nScaleType == 2)
            drawSwappedDateTimeStrip();
        else if (m_pScaleX->nScaleType == 3)
            drawSwappedTextStrip();
    } else if (m_pScaleX && validBeginIndex < m_pScaleX->nSize) {
        if (m_pScaleX->nScaleType == 1)
            drawValueStrip();
        else if (m_pScaleX->nScaleType == 2)
            drawDateTimeStrip();
        else if (m_pScaleX->nScaleType == 3)
            drawTextStrip();
    }
    ctx->restore();
}

void XChartScaleXView::drawDateTimeStrip() {
    auto* ctx = platform::GraphicsContext::current();
    const formula::scaleXData& s = *m_pScaleX;
    if (!s.piData) return;
    const XChartViewColor& c = *pxChartViewColor;
    const auto& font = ChartFont(c.chScaleXFontName, c.pointScaleXFontSize);
    const double y0 = frame.origin.y, h = frame.size.height;
    platform::BezierPath ticks;
    for (int d = 0; d < nScaleDots; ++d) {
        const uint32_t dot = nScaleDotIndex[d];
        const int64_t item = dotItem(dot);
        // Dots are stored in rising item order, so the first one beyond the data ends the walk.
        // The data may have become shorter since the table was filled.
        if (item >= s.nSize) break;
        const bool emphasis = dot & kEmphasis;
        // Emphasised dots mark a day or a year and take their stamp from piSplit when it exists,
        // which can differ from the item's own stamp.
        const int64_t stamp = emphasis && s.piSplit ? s.piSplit[item] : s.piData[item];
        const double x = getScaleXFromIndex(item);
        ticks.moveTo({x, y0 + h});
        ticks.lineTo({x, y0 + h - 5});
        bool point = false;
        const char* pattern = KindPattern(dotKind(dot), &point);
        if (!pattern) continue;
        const std::string text = FormatStamp(stamp, pattern);
        const platform::Color color = DeviceColor(emphasis ? c.scaleTimeColor2 : c.scaleTimeColor1);
        const platform::Size size = ChartTextSize(text, font);
        if (point)
            DrawChartText(*ctx, text, font, color, Rect{x, y0 + 1, size.width + 2, h - 2});
        else
            DrawChartText(*ctx, text, font, color,
                          Rect{x - (size.width + 6) / 2, y0 + 1, size.width + 6, h - 4},
                          platform::TextAlignment::kCenter);
    }
    ticks.setLineWidth(1);
    ctx->setStrokeColor(DeviceColor(c.scaleColor));
    ctx->strokePath(ticks);
    drawCursorBox(getScaleXFromIndex(cursorIndex), y0 - 1, h - 4, "m:ss", "h:mm:ss");
}

void XChartScaleXView::drawCursorBox(double x, double y, double h, const char* intraday, const char* period) {
    if (!bShowCursor || cursorType == 0 || !m_pScaleX || !m_pScaleX->piData || cursorIndex < 0 ||
        cursorIndex >= m_pScaleX->nSize)
        return;
    auto* ctx = platform::GraphicsContext::current();
    const Rect box{x, y, 86, h};
    ctx->setFillColor(platform::Color::grayColor());
    ctx->fillRect(box);
    // The box is filled by now, so a stamp rejected below leaves a grey box without text.
    const int64_t stamp = m_pScaleX->piData[cursorIndex];
    // An intraday stamp may be 0 (midnight of day 0); a period stamp must be positive.
    if (chartType == 1 ? stamp < 0 : stamp <= 0) return;
    DrawChartText(*ctx, FormatStamp(stamp, chartType == 1 ? intraday : period),
                  ChartFont("Helvetica Neue", 14), platform::Color::whiteColor(), box,
                  platform::TextAlignment::kCenter);
}

// Steps from the top coordinate value downwards: a top of 50 and a delta of 10 give 50, 40, 30 and
// so on. Coordinate values are divided by dElement to get back to the line object's own values,
// which is why a dElement of zero or less draws nothing.
void XChartScaleXView::drawValueStrip() {
    auto* ctx = platform::GraphicsContext::current();
    if (!lineObject) return;
    XChartLineObjectScale& sx = lineObject->scaleX;
    if ((sx.dGrpMax == 0 && sx.dGrpMin == 0) || rectGrp.size.height <= 0 || sx.dElement <= 0) return;
    const XChartViewColor& c = *pxChartViewColor;
    const auto& font = ChartFont(c.chScaleXFontName, c.pointScaleXFontSize);
    const double y0 = frame.origin.y, h = frame.size.height;
    const double gx = rectGrp.origin.x, gw = rectGrp.size.width;
    const double step = sx.dGrpMax < sx.dGrpMin ? -sx.dCoordDelta : sx.dCoordDelta;
    platform::BezierPath ticks;
    double previous = 0, lastX = -30;
    for (int k = 0; k < 200; ++k) {
        const double v = sx.dCoordTopVal - k * step;
        // The values have to keep falling. A step of zero, or one that is not a number, ends the
        // loop at the second round instead of drawing the same tick 200 times.
        if (k > 0 && !(v < previous)) break;
        previous = v;
        const double x = lineObject->getScaleXFromValue(v / sx.dElement);
        // Ticks close to either end of the graph are left out, as is a second one at the same
        // position.
        if (gx + 1 < x && x < gx + gw - 5 && x != lastX) {
            ticks.moveTo({x, y0 + h});
            ticks.lineTo({x, y0 + h - 4});
            const std::string text = lineObject->getScaleXStringFromValue(v / sx.dElement);
            const double tw = ChartTextSize(text, font).width;
            DrawChartText(*ctx, text, font, DeviceColor(c.scaleTimeColor1),
                          Rect{x - tw / 2, y0 + 2, tw + 2, h - 2});
            lastX = x;
        }
    }
    ticks.setLineWidth(1);
    ctx->setStrokeColor(DeviceColor(c.scaleColor));
    ctx->strokePath(ticks);
}

void XChartScaleXView::drawTextStrip() {
    auto* ctx = platform::GraphicsContext::current();
    const formula::scaleXData& s = *m_pScaleX;
    if (rectGrp.size.width <= 0 || rectGrp.size.height <= 0) return;
    const XChartViewColor& c = *pxChartViewColor;
    const auto& font = ChartFont(c.chScaleXFontName, c.pointScaleXFontSize);
    const double y0 = frame.origin.y, h = frame.size.height, w = dItemWidth;
    // A measured axis height stands the labels upright: the context turns a quarter about the origin.
    const bool upright = lineObject && lineObject->getOrgData().nScaleSetHeigth == -2;
    const double f = c.pointScaleXFontSize;
    double q = -10;
    platform::BezierPath ticks;
    ctx->save();
    if (upright) ctx->rotate(M_PI / 2);
    for (int64_t i = validBeginIndex, n = 0; i < s.nSize && n <= s.nEnd; ++i, ++n) {
        const double x = getScaleXFromIndex(i);
        if (x > rectGrp.origin.x + rectGrp.size.width) break;
        // getScaleXFromIndex gives the item's middle, so half a width more puts the tick on the
        // border to the next item. Items without text still get their tick.
        ticks.moveTo({x + w / 2, y0 + h});
        ticks.lineTo({x + w / 2, y0 + h - 5});
        if (!s.ppchText || !s.ppchText[i]) continue;
        if (upright) {
            // In the turned context a height of p lies at the horizontal position -p, hence the
            // negative x. Half the font size centres the label on its item: size 10 at x 100 gives
            // -105.
            const double p = -f / 2 - x;
            // A label nearer than one font size to the last one drawn is dropped. With size 10 and
            // items 4 wide, about every third item keeps its label.
            if (std::fabs(p - q) < f) continue;
            DrawChartText(*ctx, s.ppchText[i], font, DeviceColor(c.scaleTimeColor1), Rect{0, p, h - 2, f + 2},
                          platform::TextAlignment::kRight);
            q = p;
        } else {
            DrawChartText(*ctx, s.ppchText[i], font, DeviceColor(c.scaleTimeColor1),
                          Rect{x - w / 2, y0 + 2, w, h - 2}, platform::TextAlignment::kCenter);
        }
    }
    ctx->restore();
    // Stroked only after the restore, since the ticks are given in unturned coordinates.
    ticks.setLineWidth(1);
    ctx->setStrokeColor(DeviceColor(c.scaleColor));
    ctx->strokePath(ticks);
}

// Uses the same dots as the strip, so the dotted lines meet its ticks. Axes of other types leave
// the table empty and get no lines.
void XChartScaleXView::drawScaleLineInRect(const Rect& r) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx || nScaleDots == 0) return;
    platform::BezierPath lines;
    for (int d = 0; d < nScaleDots; ++d) {
        const double x = getScaleXFromIndex(dotItem(nScaleDotIndex[d]));
        lines.moveTo({x, r.origin.y});
        lines.lineTo({x, r.origin.y + r.size.height});
    }
    StrokeDottedPath(*ctx, lines, 1, 2, 1, DeviceColor(pxChartViewColor->scaleLineColor));
}

// Looks for an exact match to the second. A time that is not found answers nTotalItems, one past
// the last item, while missing data answers 0, which is also the first item's index; a caller has
// to tell these apart itself.
int32_t XChartScaleXView::getIndexFromDate(int64_t stamp) const {
    if (!m_pScaleX || !m_pScaleX->piData) return 0;
    const int64_t sec = StampSeconds(stamp);
    for (int32_t i = 0; i < m_pScaleX->nTotalItems && i < m_pScaleX->nSize; ++i)
        if (StampSeconds(m_pScaleX->piData[i]) == sec) return i;
    return m_pScaleX->nTotalItems;
}

int64_t XChartScaleXView::getDateTimeFromIndex(int64_t index) const {
    if (!m_pScaleX || !m_pScaleX->piData || m_pScaleX->nSize <= 0) return 0;
    // An index past the end gives the last item: with 240 items, 300 becomes 239. The second limit
    // keeps the index inside the array when there are no items (-1 becomes 0) or when nTotalItems
    // exceeds nSize.
    index = std::min<int64_t>(index, m_pScaleX->nTotalItems - 1);
    index = std::clamp<int64_t>(index, 0, m_pScaleX->nSize - 1);
    return m_pScaleX->piData[index];
}

}  // namespace chart
