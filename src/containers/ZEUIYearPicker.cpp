/*
 * Draws a column of years as a scrolling ruler and lets the user pick one by wheel, click or long
 * press. The scroll position is nOffset_, in points; rowTop turns it into a place for each year,
 * and the setters, the wheel and the timers move it. drawRect also feeds the input side: it
 * records the selected year, the first visible year with its position, and the clickable area,
 * which the mouse handlers and timers then use. Three timers run the scroll animation, the
 * settling after a wheel move and the repeat while the button is held.
 */
#include "containers/ZEUIYearPicker.h"

#include "containers/CalendarDate.h"

#include <cmath>
#include <ctime>

#include "platform/RunLoop.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"

namespace containers {

namespace {

using platform::Color;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;

constexpr double kRow = 20;

}  // namespace

ZEUIYearPicker::ZEUIYearPicker() {
    appearance().forecolor = Color::blackColor();
    // The day is a number of the form yyyymmdd, so the division leaves the year: 20240315 gives
    // 2024.
    curYear_ = getCurrentDay() / 10000;
    selectYear_ = curYear_;
}

ZEUIYearPicker::~ZEUIYearPicker() {
    stop(scrolltimer_);
    stop(wheeltimer_);
    stop(presstimer_);
}

Color ZEUIYearPicker::forecolor() const {
    return appearance().forecolor.value_or(Color::blackColor());
}

int64_t ZEUIYearPicker::getCurrentDay() {
    return CalendarToday();
}

int64_t ZEUIYearPicker::remainder() const {
    // The part of the offset that lines a row up with the middle band. At height 200 it is 90 % 20
    // = 10, which puts the top of the chosen row at 100 - 10 = 90, so that it fills 90 to 110.
    return static_cast<int64_t>(bounds().height() / 2 - 10) % 20;
}

double ZEUIYearPicker::rowTop(int64_t year) const {
    // At offset 0 the current year starts at half height; a larger offset moves the rows up and
    // brings later years in.
    return bounds().height() / 2 - static_cast<double>(nOffset_) +
           kRow * static_cast<double>(year - curYear_);
}

void ZEUIYearPicker::stop(std::shared_ptr<platform::Timer>& timer) {
    if (timer) timer->invalidate();
    timer.reset();
}

void ZEUIYearPicker::setYear(int64_t year) {
    // selectYear_ is not touched here; the next drawRect sets it from the row that lands in the
    // middle.
    nOffset_ = remainder() + 20 * (year - curYear_);
    setNeedsDisplay(true);
}

void ZEUIYearPicker::setOffset(int64_t points) {
    nOffset_ += points;
    setNeedsDisplay(true);
}

void ZEUIYearPicker::scrollToYear(int64_t year) {
    selectOffet_ = remainder() + 20 * (year - curYear_);
    // A twentieth of the way per tick, so long and short scrolls take about the same time. From
    // offset 10 to 110 the step is -5, which makes 20 ticks of 10 ms. It is positive towards
    // earlier years.
    selectStep_ = static_cast<double>(nOffset_ - selectOffet_) / 20;
    stop(scrolltimer_);
    if (selectStep_ == 0) {
        setYear(year);
        return;
    }
    // A weak pointer keeps the repeating timer from holding the picker alive.
    std::weak_ptr<ZEUIYearPicker> weak = std::static_pointer_cast<ZEUIYearPicker>(shared_from_this());
    scrolltimer_ = platform::RunLoop::main().addTimer(
        10, true,
        [weak, year](platform::Timer&) {
            if (auto self = weak.lock()) self->scrollCalendar(year);
        },
        platform::kCommonRunLoopModes);
}

void ZEUIYearPicker::scrollCalendar(int64_t year) {
    nOffset_ = static_cast<int64_t>(static_cast<double>(nOffset_) - selectStep_);
    bool reached = selectStep_ > 0 ? nOffset_ <= selectOffet_ : nOffset_ >= selectOffet_;
    // The offset is cut to a whole number, so an upward step below one point would never advance;
    // such a scroll jumps to its target instead.
    if (std::abs(selectStep_) < 1 || reached) {
        nOffset_ = selectOffet_;
        // Works the offset out again from the present height, so a resize during the scroll still
        // ends on the year.
        setYear(year);
        stop(scrolltimer_);
    }
    setNeedsDisplay(true);
}

void ZEUIYearPicker::scrollBackCalendar() {
    double now = static_cast<double>(platform::RunLoop::main().nowMs()) / 1000;
    // Polled every 10 ms; the picker settles on the selected year once the wheel has rested for
    // 0.2 s.
    if (now - wheelActive_ < 0.2) return;
    stop(wheeltimer_);
    // Zero tells scrollWheel that no settling timer is running, so the next wheel move starts one.
    wheelActive_ = 0;
    setYear(selectYear_);
}

void ZEUIYearPicker::scrollDownCalendar() {
    if (deltaYear_ != 0) {
        // firstYear_ follows each redraw, so a held press keeps going: with 2019 first and a press
        // 8 rows down it scrolls to 2027, and once 2022 is first, to 2030. Zero, from mouseUp or a
        // press on the first row, ends the repeat.
        int64_t year = firstYear_ + deltaYear_;
        if (year >= minYear_ && year <= maxYear_) scrollToYear(year);
        return;
    }
    stop(presstimer_);
    setYear(selectYear_);
}

void ZEUIYearPicker::drawRect(const Rect& dirty) {
    ZEUIView::drawRect(dirty);
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    const Rect b = bounds();
    const double x0 = b.x(), y0 = b.y(), W = b.width(), H = b.height();
    const double m = y0 + H / 2;
    const Color fore = forecolor();
    rectYear_ = b;
    Color back = appearance().backcolor.value_or(Color::clearColor());
    platform::Gradient shade({yearbackcolor, back}, {0, 1});
    shade.drawFromPoint(*ctx, Point{x0, y0}, Point{x0, m - 5}, true, false);
    shade.drawFromPoint(*ctx, Point{x0, y0 + H}, Point{x0, m + 5}, true, false);
    // Leaves out the 9 points of tick marks on the left, so clicks there are ignored.
    rectYear_ = Rect(b.x() + 9, b.y(), b.width() - 9, b.height());

    platform::TextAttributes attributes;
    static const platform::Font font = platform::Font::fontWithName("Helvetica Neue", 13);
    attributes.font = font;
    attributes.paragraph.alignment = platform::TextAlignment::kCenter;
    bool first = true;
    for (int64_t year = minYear_; year <= maxYear_; ++year) {
        double t = rowTop(year);
        if (!(t + kRow > y0 && t < y0 + H)) continue;
        int64_t i = year - minYear_;
        if (first) {
            firstYear_ = year;
            firstYearPos_ = static_cast<int64_t>(t);
            first = false;
        }
        Rect row(x0 + 9, t, W - 9, kRow);
        // The row under the middle becomes the selection, so selectYear_ changes only as the view
        // is redrawn. If no row lies there, the old value stays.
        if (t < m + 1.5 && m + 1.5 < t + kRow) {
            attributes.foreground = fore;
            selectYear_ = year;
        } else if (year == curYear_) {
            ctx->setFillColor(todaybackcolor);
            ctx->fillRect(row);
            attributes.foreground = todayforecolor;
        } else {
            // Rows fade with their distance from the middle: at height 200 a row at 130 is 1.5
            // rows away and gets alphaValue() / 2.5.
            double d = std::abs((t - y0 - H / 2) / kRow);
            attributes.foreground = Color(fore.red(), fore.green(), fore.blue(), alphaValue() / (d + 1));
        }
        platform::AttributedString(std::to_string(year), attributes).drawInRect(*ctx, row);
        ctx->setStrokeColor(fore);
        // Rows are 20 points high but ticks are 3 apart. The shift keeps them on one even grid:
        // rows at 0, 20 and 40 start their ticks at 0, 21 and 42.
        double shift = static_cast<double>(i % 3);
        for (int j = 0; j < 7; ++j) {
            double y = t + shift + 3 * j + 0.5;
            platform::BezierPath tick =
                platform::BezierPath::line(Point{x0, y}, Point{x0 + (j == 3 ? 9 : 4.5), y});
            tick.setLineWidth(0.5);
            ctx->strokePath(tick);
        }
        if (year % 10 == 0) {
            ctx->setFillColor(fore);
            ctx->fillPath(platform::BezierPath::roundedRect(Rect(x0 + 5, t + shift + 6, 6, 6), 3, 3));
        }
    }
    ctx->setStrokeColor(fore);
    ctx->setLineWidth(1);
    ctx->strokeLine(Point{x0 + 9, m - 9.5}, Point{x0 + W, m - 9.5});
    ctx->strokeLine(Point{x0 + 9, m + 10.5}, Point{x0 + W, m + 10.5});
}

void ZEUIYearPicker::mouseDown(const platform::Event& e) {
    Point p = convertPointFromView(e.locationInWindow, nullptr);
    if (!platform::pointInRectInclusive(p, rectYear_)) return;
    deltaYear_ = static_cast<int64_t>((p.y - static_cast<double>(firstYearPos_)) / kRow);
    stop(presstimer_);
    std::weak_ptr<ZEUIYearPicker> weak = std::static_pointer_cast<ZEUIYearPicker>(shared_from_this());
    // The first tick comes after 300 ms, so a short click is left to mouseUp alone.
    presstimer_ = platform::RunLoop::main().addTimer(
        300, true,
        [weak](platform::Timer&) {
            if (auto self = weak.lock()) self->scrollDownCalendar();
        },
        platform::kCommonRunLoopModes);
}

void ZEUIYearPicker::mouseUp(const platform::Event& e) {
    Point p = convertPointFromView(e.locationInWindow, nullptr);
    if (platform::pointInRectInclusive(p, rectYear_)) {
        int64_t year = firstYear_ + static_cast<int64_t>((p.y - static_cast<double>(firstYearPos_)) / kRow);
        if (year >= minYear_ && year <= maxYear_) scrollToYear(year);
    }
    // Reset even when the button is released outside the years, or the press timer would go on
    // scrolling.
    deltaYear_ = 0;
}

void ZEUIYearPicker::scrollWheel(const platform::Event& e) {
    double delta = e.scrollingDeltaY * (e.hasPreciseScrollingDeltas ? 1 : 10);
    if (!std::isfinite(delta)) return;
    // Kept as a double until the limits are checked, so a huge delta cannot overflow the integer
    // offset.
    double c = std::trunc(static_cast<double>(nOffset_) - delta);
    const double r = static_cast<double>(remainder());
    // A move past the last or first year is dropped whole, not cut to the limit. With remainder 10
    // and a last year 6 after the current one, the largest offset is 130.
    if (c > 0 && c > r + 20.0 * static_cast<double>(maxYear_ - curYear_)) return;
    if (c < 0 && c < r + 20.0 * static_cast<double>(minYear_ - curYear_)) return;
    if (c == 0) return;
    nOffset_ = static_cast<int64_t>(c);
    setNeedsDisplay(true);
    if (wheelActive_ == 0) {
        std::weak_ptr<ZEUIYearPicker> weak = std::static_pointer_cast<ZEUIYearPicker>(shared_from_this());
        stop(wheeltimer_);
        wheeltimer_ = platform::RunLoop::main().addTimer(
            10, true,
            [weak](platform::Timer&) {
                if (auto self = weak.lock()) self->scrollBackCalendar();
            },
            platform::kCommonRunLoopModes);
    }
    // Set after the test above; later wheel moves only renew this time and so put off the
    // settling.
    wheelActive_ = static_cast<double>(platform::RunLoop::main().nowMs()) / 1000;
}

HX_CLASS(ZEUIYearPicker) {
    c.declare({
        property("selectYear", &ZEUIYearPicker::selectYear, &ZEUIYearPicker::setSelectYear),
        property("minYear", &ZEUIYearPicker::minYear, &ZEUIYearPicker::setMinYear),
        property("maxYear", &ZEUIYearPicker::maxYear, &ZEUIYearPicker::setMaxYear),
        property("todaybackcolor", &ZEUIYearPicker::todaybackcolor),
        property("todayforecolor", &ZEUIYearPicker::todayforecolor),
        property("yearbackcolor", &ZEUIYearPicker::yearbackcolor),
        method("setYear:", &ZEUIYearPicker::setYear),
        method("scrollToYear:", &ZEUIYearPicker::scrollToYear),
        method("setOffset:", &ZEUIYearPicker::setOffset),
    });
}

}  // namespace containers
