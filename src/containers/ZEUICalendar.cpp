/*
 * Draws a scrolling column of month blocks with a year and month strip at its right, and lets the
 * user pick a start and an end date. Dates are integers such as 20240315, taken apart with / 10000
 * and / 100 % 100. The calendar's scroll position is one offset counted from today's month,
 * changed by the wheel or by a timer that glides to a target. Drawing also records the rectangles
 * that the mouse handlers test, so clicks refer to the last paint. The strip reports a choice by
 * sending doSelectYear, and the calendar tells the strip which month is on top.
 */
#include "containers/ZEUICalendar.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "containers/CalendarDate.h"
#include "containers/ZEUICalendarDelegate.h"
#include "platform/RunLoop.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Gradient.h"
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

// Height of a year row and of a month row. The strip's wheel limits (20) and the month panel's
// height (240, twelve rows) repeat it as plain numbers and must change with it.
constexpr double kRowCalendar = 20;

// Only two fonts are kept, so a size below 12.5 gives 12 and anything else gives 13.
AttributedString textOf(const std::string& s, double size, const Color& color) {
    static const platform::Font f12 = platform::Font::fontWithName("Helvetica Neue", 12);
    static const platform::Font f13 = platform::Font::fontWithName("Helvetica Neue", 13);
    platform::TextAttributes a;
    a.font = size < 12.5 ? f12 : f13;
    a.foreground = color;
    a.paragraph.alignment = platform::TextAlignment::kCenter;
    return AttributedString(s, std::move(a));
}

// Centred vertically as well as across.
void drawCentred(GraphicsContext& ctx, const AttributedString& s, const Rect& r) {
    const double h = s.size().height;
    s.drawInRect(ctx, Rect(r.x(), r.y() + (r.height() - h) / 2, r.width(), h));
}

void fillRoundedCalendar(GraphicsContext& ctx, const Rect& r, double radius, const Color& c) {
    ctx.setFillColor(c);
    ctx.fillPath(BezierPath::roundedRect(r, radius, radius));
}

// Deltas that are not precise are scaled by ten, so a wheel step of 1 moves 10 units.
double wheelDelta(const platform::Event& e) {
    return e.scrollingDeltaY * (e.hasPreciseScrollingDeltas ? 1 : 10);
}

}  // namespace

// ---- year strip

void ZEUICalendarYear::setTodayDate(int64_t today, bool resetYear) {
    today_ = today;
    // Offset zero puts today's year in the middle of the strip. Without the reset the strip stays
    // where the user scrolled it.
    if (resetYear) nOffset_ = 0;
    setNeedsDisplay(true);
}

void ZEUICalendarYear::setCalendarDate(int64_t date) {
    // The calendar calls this while it is drawing, so an unchanged date must not ask for another
    // paint.
    if (calendarDay_ == date) return;
    calendarDay_ = date;
    setNeedsDisplay(true);
}

void ZEUICalendarYear::drawRect(const Rect&) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    const Rect b = bounds();
    rectYear_ = Rect(b.x(), b.y(), 45, b.height());
    ctx->save();
    ctx->clipToRect(rectYear_);
    platform::Gradient(backcolor, yearbackcolor).drawInRect(*ctx, rectYear_, Point{0, 0});
    ctx->restore();
    // The gradient covers the full 45, but the years and their clicks use the 36 to the right of
    // the tick marks.
    rectYear_ = Rect(b.x() + 9, b.y(), 36, b.height());
    const int64_t todayYear = today_ / 10000, shownYear = calendarDay_ / 10000;
    bool first = true;
    for (int64_t year = minYear; year <= maxYear; ++year) {
        // With a height of 400 and offset 0, today's year lies at 190 to 210, centred on 200, and
        // the next year starts at 210. A positive offset moves the years up.
        const double y = b.height() / 2 - static_cast<double>(nOffset_) - 10 + kRowCalendar * static_cast<double>(year - todayYear);
        if (!(y + kRowCalendar > rectYear_.y() && y < rectYear_.maxY())) continue;
        // mouseDown counts rows from this first visible year and its position, so both must come
        // from the same paint.
        if (first) {
            firstYear_ = year;
            firstYearPos_ = static_cast<int64_t>(y);
            first = false;
        }
        const Rect row(rectYear_.x(), y, 36, kRowCalendar);
        Color label = forecolor;
        if (year == todayYear) {
            ctx->setFillColor(todaybackcolor);
            ctx->fillRect(row);
            label = todayforecolor;
        } else if (year == shownYear) {
            ctx->setFillColor(curyearbackcolor);
            ctx->fillRect(row);
        }
        drawCentred(*ctx, textOf(std::to_string(year), 13, label), Rect(row.x(), y - 1, 36, kRowCalendar));
        // Keeps the ticks 3 apart across rows that are 20 high: the first row's ticks end at 18,
        // the second starts at 20 + 1 = 21, the third at 40 + 2 = 42, and the fourth at 60, on top
        // of the third's last tick.
        const Point P{b.x(), y + static_cast<double>((year - minYear) % 3)};
        ctx->setStrokeColor(forecolor);
        for (int j = 0; j < 7; ++j) {
            BezierPath tick = BezierPath::line(Point{P.x, P.y + 3 * j}, Point{P.x + (j == 3 ? 9 : 4.5), P.y + 3 * j});
            tick.setLineWidth(0.5);
            ctx->strokePath(tick);
        }
        if (year % 10 == 0) fillRoundedCalendar(*ctx, Rect(P.x + 5, P.y + 6, 6, 6), 3, forecolor);
    }
    // The twelve rows are centred in the height, but start no higher than 0 when the strip is
    // shorter than 240.
    rectMonth_ = Rect(b.x() + 45, std::max(0.0, b.y() + b.height() / 2 - 120), std::trunc(b.width() - (b.x() + 45)), 240);
    ctx->setFillColor(monthbackcolor);
    ctx->fillRect(rectMonth_);
    for (int m = 1; m <= 12; ++m) {
        const Rect row(rectMonth_.x(), rectMonth_.y() + kRowCalendar * (m - 1), rectMonth_.width(), kRowCalendar);
        Color label = forecolor;
        // Today's month is marked only while today's year is shown; in other years the month at
        // the top of the calendar gets the mark.
        if (shownYear == todayYear && m == today_ / 100 % 100) {
            ctx->setFillColor(todaybackcolor);
            ctx->fillRect(row);
            label = todayforecolor;
        } else if (m == calendarDay_ / 100 % 100) {
            ctx->setFillColor(curmonthbackcolor);
            ctx->fillRect(row);
        }
        drawCentred(*ctx, textOf(std::to_string(m), 13, label), row);
    }
}

void ZEUICalendarYear::send() {
    if (auto target = target_.lock()) target->performSelector(action_);
}

void ZEUICalendarYear::mouseDown(const platform::Event& e) {
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    if (platform::pointInRectInclusive(p, rectYear_)) {
        // If the first visible year is 2014 at -10, a click at 195 gives 205 / 20, cut to 10,
        // hence 2024.
        const int64_t year = firstYear_ + static_cast<int64_t>((p.y - static_cast<double>(firstYearPos_)) / kRowCalendar);
        if (year < minYear || year > maxYear) return;
        selectYear_ = year * 10000 + 101;
    } else if (platform::pointInRectInclusive(p, rectMonth_)) {
        // The rectangle includes its lower edge, where the division would give month 13, hence the
        // clamp.
        const int64_t month = std::clamp<int64_t>(static_cast<int64_t>((p.y - rectMonth_.y()) / kRowCalendar + 1), 1, 12);
        // Keeps the year the calendar shows: with 20240501 shown, a click on 3 gives 20240301.
        selectYear_ = calendarDay_ / 10000 * 10000 + month * 100 + 1;
    }
    send();
}

void ZEUICalendarYear::scrollWheel(const platform::Event& e) {
    const double delta = wheelDelta(e);
    // A delta that is infinite or not a number cannot be converted to an integer, so it is dropped
    // first.
    if (!std::isfinite(delta)) return;
    const int64_t next = static_cast<int64_t>(std::trunc(static_cast<double>(nOffset_) - delta));
    const int64_t half = static_cast<int64_t>(rectYear_.height() / 2);
    const int64_t todayYear = today_ / 10000;
    // Stops when the last year's row touches the bottom. With height 400, today in 2024 and a last
    // year of 2050, offsets above 330 are refused; at 330 that row starts at 190 - 330 + 520 =
    // 380. The next test does the same for the first year at the top.
    if (next > 0 && next + half - 10 > 20 * (maxYear - todayYear)) return;
    if (next < 0 && next + 10 - half < 20 * (minYear - todayYear)) return;
    if (next == 0) return;
    nOffset_ = next;
    setNeedsDisplay(true);
}

// ---- calendar

ZEUICalendar::ZEUICalendar() {
    appearance().forecolor = Color::blackColor();
    today_ = getCurrentDay();
    viewYear_ = std::make_shared<ZEUICalendarYear>();
    viewYear_->setTodayDate(today_, true);
    setCalendarYearProperty();
}

// The repeating timer belongs to the run loop as well, so it has to be invalidated, not just
// released.
ZEUICalendar::~ZEUICalendar() {
    stopScroll();
}

Color ZEUICalendar::forecolor() const {
    return appearance().forecolor.value_or(Color::blackColor());
}

// Called on each paint of the calendar, which is how later changes of colours or year limits reach
// the strip.
void ZEUICalendar::setCalendarYearProperty() {
    viewYear_->backcolor = appearance().backcolor.value_or(Color::whiteColor());
    viewYear_->forecolor = forecolor();
    viewYear_->todaybackcolor = todaybackcolor;
    viewYear_->todayforecolor = todayforecolor;
    viewYear_->minYear = minYear_;
    viewYear_->maxYear = maxYear_;
}

// The strip checks clicks and wheel moves against its own copy of the limit, so both are set
// together.
void ZEUICalendar::setMinYear(int64_t y) {
    minYear_ = y;
    viewYear_->minYear = y;
}

void ZEUICalendar::setMaxYear(int64_t y) {
    maxYear_ = y;
    viewYear_->maxYear = y;
}

int64_t ZEUICalendar::getCurrentDay() {
    return CalendarToday();
}

void ZEUICalendar::setFrame(const Rect& frame) {
    ZEUIView::setFrame(frame);
    // The strip joins once the calendar is owned: the constructor cannot be its superview.
    if (!viewYear_->superview()) addSubview(viewYear_);
    const Rect b = bounds();
    viewYear_->setFrame(Rect(b.width() - kStripWidth, b.y(), kStripWidth, b.height()));
    // The weak pointer is empty until a shared_ptr owns the calendar, so this too has to wait
    // until after construction. The name must match the method registered for the class.
    viewYear_->setTarget(weak_from_this(), "doSelectYear");
}

void ZEUICalendar::drawRect(const Rect& dirty) {
    ZEUIView::drawRect(dirty);
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    // Read again on each paint, so the mark moves on after midnight. The offset counts from
    // today's month, so a new month also shifts what a given offset shows.
    today_ = getCurrentDay();
    setCalendarYearProperty();
    rectDate_.clear();
    const Rect b = bounds();
    const int64_t ty = today_ / 10000, tm = today_ / 100 % 100;
    const int64_t blocks = 12 * (maxYear_ - minYear_ + 1);
    // Only the blocks that can show are visited: the others lie whole above or below the view.
    const double base = 12 - static_cast<double>(nOffset_) - kBlockHeight * static_cast<double>(12 * (ty - minYear_) + tm);
    // Today's month lands at 12 minus the offset. With a first year of 2000, today in March 2024
    // and offset 0, the quotient is 291 and the loop starts at 289, which ends exactly at 12 and
    // is skipped below; block 290, March 2024, is drawn at 12.
    const int64_t firstK = std::max<int64_t>(0, static_cast<int64_t>(std::floor((12 - base) / kBlockHeight)) - 2);
    bool first = true;
    for (int64_t k = firstK; k < blocks; ++k) {
        const double y = base + kBlockHeight * static_cast<double>(k + 1);
        if (y >= b.height()) break;
        if (y + kBlockHeight <= 12) continue;
        // Block 290 from the year 2000 gives 2000 + 24 and month 2 + 1, hence 20240301.
        const int64_t firstDay = (minYear_ + k / 12) * 10000 + (k % 12 + 1) * 100 + 1;
        if (first) {
            // The topmost visible block sets the year and month marked in the strip.
            viewYear_->setCalendarDate(firstDay);
            first = false;
        }
        drawCalendarForDate(firstDay, Rect(12, y, kBlockWidth, kBlockHeight));
    }
    rectToday_ = Rect(172, b.y() + b.height() / 2 - 9, 18, 18);
    fillRoundedCalendar(*ctx, rectToday_, 10, todaybackcolor);
    drawCentred(*ctx, textOf("今", 12, todayforecolor), rectToday_);
    if (selectCount_ == 1) {
        rectStartDate_ = Rect(rectToday_.x(), rectToday_.y() - 36, 18, 18);
        fillRoundedCalendar(*ctx, rectStartDate_, 10, beginbackcolor);
        drawCentred(*ctx, textOf("开", 12, beginforecolor), rectStartDate_);
        rectDelDate_ = Rect(rectStartDate_.x() + 8, rectStartDate_.y() - 10, 10, 10);
        // The cross appears only while the mouse is near the start mark, as found by mouseMoved.
        if (showDelDate_) {
            ctx->setStrokeColor(deleteiconcolor);
            ctx->setLineWidth(1);
            const Rect d = rectDelDate_.insetBy(1.5, 1.5);
            ctx->strokeLine(Point{d.x(), d.y()}, Point{d.maxX(), d.maxY()});
            ctx->strokeLine(Point{d.maxX(), d.y()}, Point{d.x(), d.maxY()});
        }
    }
}

// Needs a current graphics context, which drawRect has checked. It appends to rectDate_, so the
// list must be cleared once before the first block of a paint.
void ZEUICalendar::drawCalendarForDate(int64_t firstDay, const Rect& r) {
    GraphicsContext& ctx = *GraphicsContext::current();
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // Seven columns, and seven bands for the weekday names and up to six weeks.
    const double cw = (w - 24) / 7, ch = (h - 27) / 7;
    const Color fore = forecolor();
    platform::TextAttributes title;
    static const platform::Font f13 = platform::Font::fontWithName("Helvetica Neue", 13);
    title.font = f13;
    title.foreground = fore;
    AttributedString(std::to_string(firstDay / 10000) + "年" + std::to_string(firstDay / 100 % 100) + "月", title)
        .drawAtPoint(ctx, Point{x + 4, y});
    ctx.setStrokeColor(seperatecolor);
    ctx.setLineWidth(1);
    ctx.strokeLine(Point{x, y + 20}, Point{x + w, y + 22});
    ctx.strokeLine(Point{x, y + 40}, Point{x + w, y + 42});
    for (int i = 0; i < 7; ++i) drawCentred(ctx, textOf(kCalendarWeekdays[i], 13, fore), Rect(24 + i * cw, y + 20, cw, ch));
    const int32_t first = static_cast<int32_t>(firstDay);
    const int32_t wd1 = CalendarWeekdayOfDate(first);
    for (int d = 1; d <= 31; ++d) {
        const int64_t date = firstDay + d - 1;
        // The loop counts to 31 for every month and ends shorter ones at the first date that fails
        // the check.
        if (CalendarCheckDate(date) == -1) break;
        const int32_t wd = CalendarWeekdayOfDate(date);
        // The row counts from the weekday of the 1st: if that is 5, the 2nd gives 6 / 7 = 0 and
        // the 3rd gives 7 / 7 = 1, the second week.
        const int r7 = (wd1 + d - 1) / 7;
        const Rect cell(24 + wd * cw, y + 44 + r7 * ch, cw, ch);
        if (platform::pointInRectInclusive(cell.origin, r)) rectDate_.emplace_back(cell, date);
        Color colour = fore;
        // Today's mark outranks the hover mark, and that one outranks the start mark.
        if (date == today_) {
            fillRoundedCalendar(ctx, cell, 15, todaybackcolor);
            colour = todayforecolor;
        } else if (date == hoverDate_) {
            fillRoundedCalendar(ctx, cell, 5, hoverbackcolor);
        } else if (selectCount_ == 1 && date == startDate_) {
            fillRoundedCalendar(ctx, cell, 15, beginbackcolor);
        }
        drawCentred(ctx, textOf(std::to_string(d), 13, colour), cell);
    }
}

// May be called with no scroll running, and repeatedly.
void ZEUICalendar::stopScroll() {
    if (scrollTimer_) scrollTimer_->invalidate();
    scrollTimer_.reset();
}

void ZEUICalendar::scrollToSelectDay(int64_t date) {
    const int64_t ty = today_ / 10000, tm = today_ / 100 % 100;
    // A date of 0 means today. From March 2024 to January 2025 it is 12 - 2 = 10 months, so 1800.
    // The 180 is the height of a month and must agree with kBlockHeight, by which drawRect spaces
    // the blocks.
    selectOffet_ = date == 0 ? 0 : 180 * (12 * (date / 10000 - ty) + (date / 100 % 100 - tm));
    // A scroll still running would fight the new one for the offset.
    stopScroll();
    const int64_t distance = nOffset_ - selectOffet_;
    // Integer division: a distance of 1810 gives steps of 90. A distance under 20 would give a
    // step of zero, so no timer is started for it and only the strip is updated.
    selectStep_ = static_cast<double>(distance / 20);
    const bool reset = date == 0;
    if (distance > -20 && distance < 20) {
        viewYear_->setTodayDate(today_, reset);
        return;
    }
    // The run loop holds the callback, and a strong pointer in it would keep the calendar alive
    // for as long as the timer runs.
    std::weak_ptr<ZEUICalendar> weak = std::static_pointer_cast<ZEUICalendar>(shared_from_this());
    scrollTimer_ = platform::RunLoop::main().addTimer(
        10, true,
        [weak, reset](platform::Timer&) {
            if (auto self = weak.lock()) self->scrollCalendar(reset);
        },
        platform::kCommonRunLoopModes);
}

void ZEUICalendar::scrollCalendar(bool reset) {
    nOffset_ = static_cast<int64_t>(std::trunc(static_cast<double>(nOffset_) - selectStep_));
    // Lands exactly on the target once a step reaches or passes it. From 1810 to 0 in steps of 90,
    // twenty ticks leave 10, the next gives -80, and the offset is set to 0. The strip is told
    // only then, so it does not jump ahead of the scroll.
    if (std::abs(selectStep_) < 1 || (selectStep_ > 0 && nOffset_ <= selectOffet_) ||
        (selectStep_ < 0 && nOffset_ >= selectOffet_)) {
        nOffset_ = selectOffet_;
        stopScroll();
        viewYear_->setTodayDate(today_, reset);
    }
    setNeedsDisplay(true);
}

void ZEUICalendar::doSelectYear() {
    scrollToSelectDay(viewYear_->selectYear());
}

void ZEUICalendar::mouseUp(const platform::Event& e) {
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    const int64_t before = selectCount_;
    // The start mark and its delete box act only while they show.
    if (platform::pointInRectInclusive(p, rectToday_)) {
        scrollToSelectDay(0);
    } else if (selectCount_ == 1 && platform::pointInRectInclusive(p, rectStartDate_)) {
        // Tested before the delete box, whose lower edge touches the mark's upper edge, so a click
        // on the shared edge scrolls.
        scrollToSelectDay(startDate_);
    } else if (selectCount_ == 1 && platform::pointInRectInclusive(p, rectDelDate_)) {
        selectCount_ = 0;
    } else if (auto delegate = delegate_.lock()) {
        for (const auto& [cell, date] : rectDate_) {
            if (!platform::pointInRectInclusive(p, cell)) continue;
            // The first click sets the start, the next one the end. The two are not put in order,
            // so the end may be the earlier date.
            if (selectCount_ <= 0) {
                startDate_ = date;
                selectCount_ = 1;
            } else {
                endDate_ = date;
                selectCount_ = 2;
            }
            break;
        }
        // Asked even when the click hit no date, with the count and dates as they stand. True
        // clears the selection. After a false at count 2, another date click replaces the end and
        // leaves the start.
        if (delegate->clickDate(selectCount_, startDate_, endDate_)) selectCount_ = 0;
    }
    ZEUIView::mouseUp(e);
    // Repaints if the start mark was showing or shows now.
    if (before == 1 || selectCount_ == 1) setNeedsDisplay(true);
}

void ZEUICalendar::mouseMoved(const platform::Event& e) {
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    const int64_t hover = hoverDate_;
    const bool del = showDelDate_;
    hoverDate_ = 0;
    for (const auto& [cell, date] : rectDate_)
        if (platform::pointInRectInclusive(p, cell)) {
            hoverDate_ = date;
            break;
        }
    // The mark's rectangle moved up by 10, so it covers the delete box and the upper part of the
    // mark, and the cross stays while the mouse travels to it. The width is zero until a start
    // mark has been drawn.
    const Rect start(rectStartDate_.x(), rectStartDate_.y() - 10, rectStartDate_.width(), rectStartDate_.height());
    showDelDate_ = start.width() > 0 && platform::pointInRectInclusive(p, start);
    // Mouse moves come often, so a repaint is asked for only when something shown has changed.
    if (hover != hoverDate_ || del != showDelDate_) setNeedsDisplay(true);
}

void ZEUICalendar::scrollWheel(const platform::Event& e) {
    const double delta = wheelDelta(e);
    if (!std::isfinite(delta)) return;
    const int64_t next = static_cast<int64_t>(std::trunc(static_cast<double>(nOffset_) - delta));
    const int64_t ty = today_ / 10000, tm = today_ / 100 % 100;
    // The offset that brings January of the first year to the top: with 2000 and today in March
    // 2024, -180 * 290 = -52200. The upper limit adds 2160 for each further year and 1980, eleven
    // months, to bring the last December there.
    const int64_t lower = -180 * (12 * (ty - minYear_) + tm - 1);
    const int64_t upper = lower + 2160 * (maxYear_ - minYear_) + 1980;
    if (next < lower || next > upper) return;
    nOffset_ = next;
    setNeedsDisplay(true);
}

HX_CLASS(ZEUICalendarYear) {}
HX_CLASS(ZEUICalendar) {
    // The year limits go through their setters so that the strip's copies follow; the colours are
    // plain fields, read at the next paint.
    c.declare({
        property("minYear", &ZEUICalendar::minYear, &ZEUICalendar::setMinYear),
        property("maxYear", &ZEUICalendar::maxYear, &ZEUICalendar::setMaxYear),
        property("seperatecolor", &ZEUICalendar::seperatecolor),
        property("todaybackcolor", &ZEUICalendar::todaybackcolor),
        property("todayforecolor", &ZEUICalendar::todayforecolor),
        property("beginbackcolor", &ZEUICalendar::beginbackcolor),
        property("beginforecolor", &ZEUICalendar::beginforecolor),
        property("deleteiconcolor", &ZEUICalendar::deleteiconcolor),
        property("hoverbackcolor", &ZEUICalendar::hoverbackcolor),
        method("doSelectYear", &ZEUICalendar::doSelectYear),
        method("scrollToSelectDay:", &ZEUICalendar::scrollToSelectDay),
    });
}

}  // namespace containers
