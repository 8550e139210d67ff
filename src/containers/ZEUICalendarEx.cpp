/*
 * Draws one month panel, or two side by side when the view is wider than 300, and turns clicks,
 * mouse moves and wheel turns into changes of what the panels show. For each panel, selectDay_
 * holds a yyyymmdd date naming the period shown, and calendarType_ chooses between days, months,
 * years and decades. Drawing stores the rectangles of arrows, titles and cells, and the mouse
 * handlers test against those, so a click is matched to the layout of the last draw. Clicking a
 * title climbs to a coarser view, and picking a cell there comes back down one level. Picked days
 * become the start date (left panel) or end date (right panel) and go to the delegate.
 */
#include "containers/ZEUICalendarEx.h"

#include <cmath>
#include <ctime>
#include <unordered_map>

#include "containers/CalendarDate.h"
#include "containers/CalendarUtils.h"
#include "containers/ZEUICalendarDelegate.h"
#include "platform/RunLoop.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"

namespace containers {

namespace {

using platform::AttributedString;
using platform::BezierPath;
using platform::Color;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;

constexpr const char* kMonthLabels[12] = {"一月", "二月", "三月", "四月", "五月",   "六月",
                                          "七月", "八月", "九月", "十月", "十一月", "十二月"};

// The calendar draws in two sizes only; looked up once.
const platform::Font& font(double size) {
    // Any size below 12 gets the small font and the rest the large one, so a new text size needs a
    // font of its own here.
    static const platform::Font small = platform::Font::fontWithName("Helvetica Neue", 10);
    static const platform::Font large = platform::Font::fontWithName("Helvetica Neue", 14);
    return size < 12 ? small : large;
}

// Texts keep their laid-out form between draws: a redraw of the same month lays nothing out again.
const AttributedString& label(const std::string& s, double size, const Color& color, bool centred = false) {
    // The returned reference points into this map. Adding entries leaves it valid, but the clear
    // below does not, so a caller that needs two labels at once must copy the first.
    static std::unordered_map<std::string, AttributedString> cache;
    // The key joins text, size with alignment, and colour, since each changes the laid-out result.
    // Size 14 gives 28 when left-aligned and 29 when centred; a fraction in the size is dropped.
    std::string key = s;
    key += '\x1f';
    key += std::to_string(static_cast<int>(size) * 2 + (centred ? 1 : 0));
    key += '\x1f';
    key += std::to_string(color.toInt());
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    // Bounds memory by dropping everything at once. This runs on a miss only, so a text already
    // cached is returned without disturbing the others.
    if (cache.size() > 2000) cache.clear();
    platform::TextAttributes a;
    a.font = font(size);
    a.foreground = color;
    if (centred) a.paragraph.alignment = platform::TextAlignment::kCenter;
    return cache.emplace(std::move(key), AttributedString(s, std::move(a))).first->second;
}

void fillRounded(GraphicsContext& ctx, const Rect& r, double radius, const Color& c) {
    ctx.setFillColor(c);
    ctx.fillPath(BezierPath::roundedRect(r, radius, radius));
}

Rect moved(const Rect& r, double dy) {
    return Rect(r.x(), r.y() + dy, r.width(), r.height());
}

// Edges count as inside, so the width test is needed to keep a cleared rectangle from matching a
// point that lies exactly on its origin.
bool inside(const Point& p, const Rect& r) {
    return r.width() > 0 && platform::pointInRectInclusive(p, r);
}

// Splits yyyymmdd by division and does not pad: 20240305 becomes "2024-3-5", and an unset date of
// 0 becomes "0-0-0".
std::string dateText(int64_t d) {
    return std::to_string(d / 10000) + "-" + std::to_string(d / 100 % 100) + "-" + std::to_string(d % 100);
}

}  // namespace

// The left panel starts on today's month and the right panel on the month after it. No start or
// end date is chosen here.
ZEUICalendarEx::ZEUICalendarEx() {
    appearance().forecolor = Color::blackColor();
    today_ = getCurrentDay();
    selectDay_ = {today_, CalendarAddMonths(static_cast<int32_t>(today_), 1)};
}

Color ZEUICalendarEx::forecolor() const {
    return appearance().forecolor.value_or(Color::blackColor());
}

// Setting the date from code also turns the left panel to its month. A clicked day writes
// startDate_ directly instead, so the panel stays on the month the user is looking at.
void ZEUICalendarEx::setStartDate(int64_t d) {
    startDate_ = d;
    selectDay_[0] = d;
}

// The counterpart for the right panel: index 1 of the panel arrays belongs to the end date.
void ZEUICalendarEx::setEndDate(int64_t d) {
    endDate_ = d;
    selectDay_[1] = d;
}

int64_t ZEUICalendarEx::getCurrentDay() {
    return CalendarToday();
}

// Folds years into months, so 1 year and -1 month become a shift of 11 months. A total that does
// not fit in 32 bits returns the date unchanged rather than being cut by the cast.
int64_t ZEUICalendarEx::getSelectDay(int64_t date, int64_t years, int64_t months) {
    int64_t total = years * 12 + months;
    if (total > INT32_MAX || total < INT32_MIN) return date;
    return CalendarAddMonths(static_cast<int32_t>(date), static_cast<int32_t>(total));
}

int64_t ZEUICalendarEx::getLastDayInMonth(int64_t firstDay) {
    return CalendarDaysInMonth(firstDay / 10000, firstDay / 100 % 100);
}

// Fills six weeks of seven days, beginning on a Sunday, with days of the neighbouring months
// around the asked one. An invalid date gives an empty list.
std::vector<int64_t> ZEUICalendarEx::getDatesInMonth(int64_t firstDay) {
    std::vector<int64_t> out;
    if (CalendarCheckDate(firstDay) != 0) return out;
    auto first = static_cast<int32_t>(firstDay);
    int32_t weekday = CalendarWeekdayOfDate(first);
    // A month that starts on a Sunday still gets a full week before it, so the 1st sits at index 1
    // to 7. For 20240501, a Wednesday, the list runs from 20240428 to 20240608; for 20240901, a
    // Sunday, it starts at 20240825. Even 31 days after seven leading ones fit in 42.
    int32_t before = weekday == 0 ? 7 : weekday;
    out.reserve(42);
    for (int32_t i = -before; static_cast<int>(out.size()) < 42; ++i)
        out.push_back(CalendarAddDays(first, i));
    return out;
}

void ZEUICalendarEx::drawRect(const Rect& dirty) {
    ZEUIView::drawRect(dirty);
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    // Read again on every draw so that the mark moves on when the view stays open past midnight;
    // the click on the today button uses this value too.
    today_ = getCurrentDay();
    Rect b = bounds();
    const bool two = b.width() > 300;
    for (int p = 0; p < (two ? 2 : 1); ++p) {
        // The half-unit shift centres lines of width 1 on pixels at normal scale. Panels are 290
        // wide at a pitch of 300, which leaves a gap of 10.
        Rect panel(b.x() + 0.5 + 300 * p, b.y() + 35.5, 290, 315);
        // The panel drawing below only appends cells, so without this clear, clicks could still
        // hit cells of an earlier draw.
        rectDate_[p].clear();
        if (calendarType_[p] == kDays) {
            drawCalendarForDate(p, panel);
        } else {
            drawCalendarForMonth(p, panel);
        }
    }
    label("起始日期：" + dateText(startDate_), 14, forecolor()).drawAtPoint(*ctx, Point{20.5, 8.5});
    if (two) label("结束日期：" + dateText(endDate_), 14, forecolor()).drawAtPoint(*ctx, Point{320.5, 8.5});
    for (int p = 0; p < (two ? 2 : 1); ++p) {
        rectToday_[p] = Rect(b.x() + 130 + 300 * p, b.y() + b.height() - 32, 40, 20);
        fillRounded(*ctx, rectToday_[p], 10, todaybackcolor);
        label("今天", 14, todayforecolor, true).drawInRect(*ctx, moved(rectToday_[p], -2));
    }
}

// Draws what the views share: three horizontal lines and the arrows, storing the arrow rectangles
// as click targets. It uses the current context unchecked, relying on drawRect having returned
// early when there is none.
void ZEUICalendarEx::drawFrame(int p, const Rect& r, bool monthArrows) {
    GraphicsContext& ctx = *GraphicsContext::current();
    double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    ctx.setStrokeColor(seperatecolor);
    ctx.setLineWidth(1);
    for (double ly : {y, y + 35, y + h}) ctx.strokeLine(Point{x, ly}, Point{x + w, ly});
    // The code is the arrow's number in hoverRect_: 1 last year, 2 last month, 3 next month, 4
    // next year. mouseMoved sets the same numbers, so both places must change together.
    auto chevron = [&](int code, std::initializer_list<std::initializer_list<Point>> strokes) {
        ctx.setStrokeColor(hoverRect_[p] == code ? hoverbackcolor : forecolor());
        for (auto s : strokes) {
            BezierPath path = BezierPath::polyline(s, false);
            path.setLineWidth(1);
            ctx.strokePath(path);
        }
    };
    rectLastYear_[p] = Rect(x + 12, y + 8, 20, 20);
    chevron(1, {{Point{x + 21, y + 14}, Point{x + 18, y + 18}, Point{x + 21, y + 22}},
                {Point{x + 25, y + 14}, Point{x + 22, y + 18}, Point{x + 25, y + 22}}});
    if (monthArrows) {
        rectLastMonth_[p] = Rect(x + 37, y + 8, 20, 20);
        chevron(2, {{Point{x + 49, y + 14}, Point{x + 46, y + 18}, Point{x + 49, y + 22}}});
        rectNextMonth_[p] = Rect(x + 241, y + 8, 20, 20);
        chevron(3, {{Point{x + 250, y + 14}, Point{x + 253, y + 18}, Point{x + 250, y + 22}}});
    }
    rectNextYear_[p] = Rect(x + 268, y + 8, 20, 20);
    chevron(4, {{Point{x + 274, y + 14}, Point{x + 277, y + 18}, Point{x + 274, y + 22}},
                {Point{x + 278, y + 14}, Point{x + 281, y + 18}, Point{x + 278, y + 22}}});
}

void ZEUICalendarEx::drawCalendarForDate(int p, const Rect& r) {
    GraphicsContext& ctx = *GraphicsContext::current();
    drawFrame(p, r, true);
    double x = r.x(), y = r.y(), w = r.width();
    int64_t d = selectDay_[p];
    // An unusable date, such as 0, shows today's month. Only the local value is replaced;
    // selectDay_ keeps what it had.
    if (CalendarCheckDate(d) != 0) d = today_;
    int64_t month = d / 100 % 100;
    // Copied, not held by reference, because the second label call may clear the cache while the
    // first text is still needed.
    AttributedString yearText = label(std::to_string(d / 10000) + "年", 14, forecolor());
    AttributedString monthText = label(std::to_string(month) + "月", 14, forecolor());
    platform::Size ys = yearText.size(), ms = monthText.size();
    ys = {std::ceil(ys.width), std::ceil(ys.height)};
    ms = {std::ceil(ms.width), std::ceil(ms.height)};
    // Centres year and month as one line, yet each part gets its own rectangle: the year opens the
    // years view, the month the months view.
    double tx = x + (w - ys.width - ms.width) / 2;
    rectYear_[p] = Rect(tx, y + (35 - ys.height) / 2 + 0.5, ys.width, ys.height);
    rectMonth_[p] = Rect(tx + ys.width, y + (35 - ms.height) / 2 + 0.5, ms.width, ms.height);
    rectDecade_[p] = Rect();
    yearText.drawAtPoint(ctx, rectYear_[p].origin);
    monthText.drawAtPoint(ctx, rectMonth_[p].origin);

    for (int i = 0; i < 7; ++i) {
        Rect circle(x + 19 + 39 * i, y + 42, 25, 25);
        fillRounded(ctx, circle, 15, i == 0 || i == 6 ? weekendbackcolor : workdaybackcolor);
        label(kCalendarWeekdays[i], 14, todayforecolor, true).drawInRect(ctx, moved(circle, 1));
    }
    std::vector<DayCell>& days = monthGrid(p, d);
    for (size_t k = 0; k < days.size(); ++k) {
        DayCell& c = days[k];
        const int64_t day = c.day;
        // Row 0 holds the weekday names, hence the + 1. Index 10 is column 3 of the second week,
        // so its cell lies at x + 136, y + 122.
        Rect cell(x + 19 + 39 * static_cast<double>(k % 7), y + 42 + 40 * static_cast<double>(k / 7 + 1), 30,
                  30);
        if (r.contains(cell.origin)) rectDate_[p].emplace_back(cell, day);
        Color colour = c.festival ? weekendbackcolor : forecolor();
        // The order of the tests is the priority: today wins over hover, hover over the start
        // date, and the start over the end. A hovered start date therefore shows the hover colour.
        if (day == today_) {
            fillRounded(ctx, cell, 15, todaybackcolor);
            colour = todayforecolor;
        } else {
            bool sameMonth = day / 100 % 100 == month;
            if (sameMonth && (k % 7 == 0 || k % 7 == 6)) colour = weekendbackcolor;
            if (!sameMonth) colour = seperatecolor;
            if (day == hoverDate_[p]) {
                fillRounded(ctx, cell, 5, hoverbackcolor);
                colour = hoverforecolor;
            } else if (day == startDate_) {
                fillRounded(ctx, cell, 15, beginbackcolor);
                colour = beginforecolor;
            } else if (day == endDate_) {
                fillRounded(ctx, cell, 15, endbackcolor);
                colour = endforecolor;
            }
        }
        // Colour is part of a laid-out text, so both texts are fetched again when it changes, for
        // instance on hover; otherwise the cell's stored ones are drawn.
        if (!c.laidOut || c.colour != colour.toInt()) {
            c.number = label(std::to_string(day % 100), 14, colour, true);
            c.lunarText = label(c.lunar, 10, colour, true);
            c.colour = colour.toInt();
            c.laidOut = true;
        }
        c.number.drawInRect(ctx, moved(cell, -2));
        c.lunarText.drawInRect(ctx, moved(cell, 12));
        // 1 marks a day off and any higher value a working day; lower values draw no mark. The 14
        // by 14 badge is centred on the cell's top-left corner.
        if (c.leave >= 1) {
            Rect mark(cell.x() - 7, cell.y() - 7, 14, 14);
            fillRounded(ctx, mark, 5, c.leave == 1 ? leavebackcolor : weekendbackcolor);
            label(c.leave == 1 ? "休" : "班", 10, todayforecolor, true).drawInRect(ctx, moved(mark, -2));
        }
    }
    hoverDate_[p] = 0;
}

// Keeps one month per panel so that redraws skip the lunar and holiday lookups. The key is the
// first of the month (20240517 becomes 20240501) plus the holiday version, so new holiday data
// forces a rebuild. Callers get the stored cells themselves and may keep layouts in them.
std::vector<ZEUICalendarEx::DayCell>& ZEUICalendarEx::monthGrid(int p, int64_t d) {
    MonthGrid& grid = grids_[p];
    const int64_t first = d / 100 * 100 + 1;
    const uint64_t holidays = CalendarUtils::holidaysVersion();
    if (grid.first == first && grid.holidays == holidays && !grid.days.empty()) return grid.days;
    grid.first = first;
    grid.holidays = holidays;
    grid.days.clear();
    for (int64_t day : getDatesInMonth(first)) {
        DayCell& c = grid.days.emplace_back();
        c.day = day;
        c.lunar = CalendarUtils::chineseNameOfDay(day, 0, &c.festival);
        c.leave = CalendarUtils::isLeaveOfDay(day);
    }
    return grid.days;
}

void ZEUICalendarEx::drawCalendarForMonth(int p, const Rect& r) {
    GraphicsContext& ctx = *GraphicsContext::current();
    drawFrame(p, r, false);
    // All title targets are cleared first, then at most one is set below: months lead up to years
    // and years to decades, while the decades view has nothing above it.
    rectMonth_[p] = rectYear_[p] = rectDecade_[p] = Rect();
    double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    const int64_t type = calendarType_[p];
    const int64_t d = selectDay_[p];
    double cw = 50;
    std::string title;
    int64_t current = 0;
    // Integer division finds the start of the decade and of the century: 20240517 gives 2020 and
    // 2000, hence the titles "2020-2029" and "2000-2099".
    int64_t q = d / 100000 * 10, c = d / 1000000 * 100;
    if (type == kMonths) {
        title = std::to_string(d / 10000);
        current = d / 100 % 100;
    } else if (type == kYears) {
        cw = 60;
        title = std::to_string(q) + "-" + std::to_string(q + 9);
        current = d / 10000;
    } else {
        cw = 70;
        title = std::to_string(c) + "-" + std::to_string(c + 99);
        current = q;
    }
    const AttributedString& titleText = label(title, 14, forecolor());
    platform::Size ts = titleText.size();
    ts = {std::ceil(ts.width), std::ceil(ts.height)};
    Rect titleRect(x + (w - ts.width) / 2, y + (35 - ts.height) / 2 + 0.5, ts.width, ts.height);
    titleText.drawAtPoint(ctx, titleRect.origin);
    if (type == kMonths) rectYear_[p] = titleRect;
    if (type == kYears) rectDecade_[p] = titleRect;

    // Each cell has one gap on either side, so neighbours are two gaps apart; 120 is four rows of
    // 30. In a 290 by 315 panel, months get gaps of 23 and 20, which puts May (i = 4) at x + 119,
    // y + 125.
    double hgap = std::trunc((w - 3 * cw) / 6), vgap = std::trunc((h - 35 - 120) / 8);
    for (int i = 0; i < 12; ++i) {
        Rect cell(x + hgap + (i % 3) * (cw + 2 * hgap), y + 35 + vgap + (i / 3) * (30 + 2 * vgap), cw, 30);
        int64_t value = 0;
        std::string name;
        if (type == kMonths) {
            value = i + 1;
            name = kMonthLabels[i];
        } else if (type == kYears) {
            // Ten years plus one on either side: for 2020 the cells run from 2019 to 2030.
            value = q - 1 + i;
            name = std::to_string(value);
        } else {
            // Likewise for decades: for 2000 the cells run from 1990 to 2100, each named by its
            // first year.
            value = c - 10 + 10 * i;
            name = std::to_string(value) + "-" + std::to_string(value + 9);
        }
        if (r.contains(cell.origin)) rectDate_[p].emplace_back(cell, value);
        Color colour = forecolor();
        if (value == current) {
            fillRounded(ctx, cell, 5, todaybackcolor);
            colour = todayforecolor;
        } else if (value == hoverDate_[p]) {
            fillRounded(ctx, cell, 5, hoverbackcolor);
            colour = hoverforecolor;
        }
        // The first and last cells lie outside the titled period and are greyed, even when
        // hovered. They can still be picked, which moves to the neighbouring period.
        if (type != kMonths && (i == 0 || i == 11)) colour = seperatecolor;
        // Centred on one line: a label wider than its cell must not wrap.
        const AttributedString& cellText = label(name, 14, colour);
        cellText.drawAtPoint(ctx, Point{cell.x() + (cell.width() - cellText.size().width) / 2, cell.y() + 3});
    }
}

// The step follows the title: a decade in the years view, a century in the decades view and a
// single year otherwise.
void ZEUICalendarEx::moveYears(int p, int64_t sign) {
    int64_t step = calendarType_[p] == kYears ? 10 : calendarType_[p] == kDecades ? 100 : 1;
    selectDay_[p] = getSelectDay(selectDay_[p], sign * step, 0);
}

void ZEUICalendarEx::mouseUp(const platform::Event& e) {
    Point pt = convertPointFromView(e.locationInWindow, nullptr);
    int p = panelAt(pt);
    bool handled = true;
    if (inside(pt, rectToday_[p])) {
        // Goes to the first of today's month and leaves the view type as it is.
        selectDay_[p] = today_ / 100 * 100 + 1;
    } else if (inside(pt, rectLastYear_[p])) {
        moveYears(p, -1);
    } else if (inside(pt, rectLastMonth_[p])) {
        selectDay_[p] = getSelectDay(selectDay_[p], 0, -1);
    } else if (inside(pt, rectNextYear_[p])) {
        moveYears(p, 1);
    } else if (inside(pt, rectNextMonth_[p])) {
        selectDay_[p] = getSelectDay(selectDay_[p], 0, 1);
    } else if (inside(pt, rectMonth_[p])) {
        calendarType_[p] = kMonths;
    } else if (inside(pt, rectYear_[p])) {
        calendarType_[p] = kYears;
    } else if (inside(pt, rectDecade_[p])) {
        calendarType_[p] = kDecades;
    } else {
        handled = false;
    }
    if (handled) {
        ZEUIView::mouseUp(e);
        setNeedsDisplay(true);
        return;
    }
    auto delegate = delegate_.lock();
    // Without a live delegate a cell click has no effect, and that includes picking a month, year
    // or decade.
    if (!delegate) return;
    const int64_t typeBefore = calendarType_[p];
    for (const auto& [cell, value] : rectDate_[p]) {
        if (!inside(pt, cell)) continue;
        switch (calendarType_[p]) {
            case kDays:
                if (p == 0) {
                    startDate_ = value;
                    selectCount_ = 1;
                } else {
                    endDate_ = value;
                    selectCount_ = 2;
                }
                break;
            case kMonths:
                calendarType_[p] = kDays;
                // Keeps the year and takes day 1, which exists in every month: picking 3 with
                // 20240517 selected gives 20240301.
                selectDay_[p] = selectDay_[p] / 10000 * 10000 + value * 100 + 1;
                break;
            case kYears:
                calendarType_[p] = kMonths;
                // 101 stands for 1 January, so picking 2021 gives 20210101 and opens its months.
                selectDay_[p] = value * 10000 + 101;
                break;
            default:
                calendarType_[p] = kYears;
                selectDay_[p] = value * 10000 + 101;
                break;
        }
        // Called for month, year and decade picks too, with the count and dates as they stand. The
        // count tells which end was clicked last: 1 from the left panel, 2 from the right.
        if (delegate->clickDate(selectCount_, startDate_, endDate_)) selectCount_ = 0;
        break;
    }
    if (selectCount_ == 1 || calendarType_[p] != typeBefore) setNeedsDisplay(true);
}

void ZEUICalendarEx::mouseMoved(const platform::Event& e) {
    Point pt = convertPointFromView(e.locationInWindow, nullptr);
    int p = panelAt(pt);
    // Saved before both panels are reset, so that the end of the method can ask for a redraw only
    // if the hovered cell or arrow differs.
    const int64_t before = hoverDate_[p], arrowBefore = hoverRect_[p];
    hoverDate_ = {0, 0};
    hoverRect_ = {0, 0};
    for (const auto& [cell, value] : rectDate_[p]) {
        if (inside(pt, cell)) {
            hoverDate_[p] = value;
            break;
        }
    }
    if (inside(pt, rectLastYear_[p]))
        hoverRect_[p] = 1;
    else if (inside(pt, rectLastMonth_[p]))
        hoverRect_[p] = 2;
    else if (inside(pt, rectNextMonth_[p]))
        hoverRect_[p] = 3;
    else if (inside(pt, rectNextYear_[p]))
        hoverRect_[p] = 4;
    if (hoverDate_[p] != before || hoverRect_[p] != arrowBefore) setNeedsDisplay(true);
}

void ZEUICalendarEx::scrollWheel(const platform::Event& e) {
    // Line-based wheels are scaled by 10 to compare with precise ones. The limit is exclusive: 1
    // line gives 10 and does nothing, 2 lines give 20 and go back a month.
    double delta = e.scrollingDeltaY * (e.hasPreciseScrollingDeltas ? 1 : 10);
    int p = panelAt(convertPointFromView(e.locationInWindow, nullptr));
    // One event moves at most one month however large its delta, and small deltas are not added up
    // between events.
    if (delta > 10) {
        selectDay_[p] = getSelectDay(selectDay_[p], 0, -1);
    } else if (delta < -10) {
        selectDay_[p] = getSelectDay(selectDay_[p], 0, 1);
    } else {
        return;
    }
    setNeedsDisplay(true);
}

HX_CLASS(ZEUICalendarEx) {
    // The two dates go through their setters, so setting them by name turns the panels as well;
    // the colours are bound straight to their fields.
    c.declare({
        property("startDate", &ZEUICalendarEx::startDate, &ZEUICalendarEx::setStartDate),
        property("endDate", &ZEUICalendarEx::endDate, &ZEUICalendarEx::setEndDate),
        property("seperatecolor", &ZEUICalendarEx::seperatecolor),
        property("todaybackcolor", &ZEUICalendarEx::todaybackcolor),
        property("todayforecolor", &ZEUICalendarEx::todayforecolor),
        property("beginbackcolor", &ZEUICalendarEx::beginbackcolor),
        property("beginforecolor", &ZEUICalendarEx::beginforecolor),
        property("endbackcolor", &ZEUICalendarEx::endbackcolor),
        property("endforecolor", &ZEUICalendarEx::endforecolor),
        property("hoverbackcolor", &ZEUICalendarEx::hoverbackcolor),
        property("hoverforecolor", &ZEUICalendarEx::hoverforecolor),
        property("workdaybackcolor", &ZEUICalendarEx::workdaybackcolor),
        property("weekendbackcolor", &ZEUICalendarEx::weekendbackcolor),
        property("leavebackcolor", &ZEUICalendarEx::leavebackcolor),
    });
}

}  // namespace containers
