// The scrolling month calendar on an injected clock: where month blocks and day cells fall, scrolling
// to a day (a second scroll replaces the first), the wheel's bounds, the year strip, clicks reported to
// the delegate, and a rendered calendar with its marks.
#include <gtest/gtest.h>

#include <filesystem>

#include "../platform/ui/UiTestSupport.h"
#include "containers/ZEUICalendar.h"
#include "containers/ZEUICalendarDelegate.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/Event.h"
#include "tests/containers/LocalTime.h"

namespace {

using containers::ZEUICalendar;
using platform::Event;
using platform::EventType;
using platform::Point;
using platform::Rect;

class Answer : public containers::ZEUICalendarDelegate {
  public:
    bool accept = false;
    std::vector<std::array<int64_t, 3>> heard;
    bool clickDate(int64_t count, int64_t start, int64_t end) override {
        heard.push_back({count, start, end});
        return accept;
    }
};

class MonthCalendar : public platform::testing::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        clock->set(localNoonMs(2026, 3, 10));  // March 2026 starts on a Sunday
        calendar = std::make_shared<ZEUICalendar>();
        calendar->setFrame(Rect(0, 0, 256, 360));
        draw();
    }
    void draw() { (void)calendar->bitmapImageRepForCachingDisplayInRect(calendar->bounds()); }
    void tick(int n) {
        for (int i = 0; i < n; ++i) {
            clock->advance(10);
            platform::RunLoop::main().runUntilIdle();
        }
    }
    Rect cellOf(int64_t date) const {
        for (const auto& [r, d] : calendar->cells())
            if (d == date) return r;
        return Rect();
    }
    Event at(EventType type, Point p) { return Event::mouse(type, calendar->convertPointToView(p, nullptr)); }
    std::shared_ptr<ZEUICalendar> calendar;
};

TEST_F(MonthCalendar, BlocksAndRows) {
    const double ch = (180.0 - 27) / 7, cw = (172.0 - 24) / 7;
    // Offset 0: today's month starts at y 12; the 1st sits under Sunday in the first row.
    EXPECT_EQ(cellOf(20260301), Rect(24, 12 + 44, cw, ch));
    EXPECT_EQ(cellOf(20260310).y(), 12 + 44 + ch);  // Tuesday of the second row
    EXPECT_EQ(calendar->viewYear()->calendarDay(), 20260301);
    struct Case {
        int64_t month, last;
        int rows;
    };
    // February 2026: 28 days from a Sunday, 4 rows; August 2026: 31 days from a Saturday, 6 rows.
    for (Case c : {Case{20260201, 20260228, 4}, Case{20260801, 20260831, 6}}) {
        calendar->scrollToSelectDay(c.month);
        tick(40);
        draw();
        EXPECT_EQ(cellOf(c.month).y(), 12 + 44) << c.month;
        EXPECT_NEAR(cellOf(c.last).y(), 12 + 44 + (c.rows - 1) * ch, 1e-9) << c.month;
    }
}

TEST_F(MonthCalendar, ScrollingToADay) {
    // 19 points or less away: nothing scrolls.
    calendar->scrollToSelectDay(20260301);
    EXPECT_FALSE(calendar->animating());
    calendar->scrollToSelectDay(20261001);
    ASSERT_TRUE(calendar->animating());
    tick(5);
    // A second scroll stops the first and goes its own way.
    calendar->scrollToSelectDay(20250101);
    int64_t last = calendar->offset();
    for (int i = 0; i < 40 && calendar->animating(); ++i) {
        tick(1);
        EXPECT_LE(calendar->offset(), last);
        last = calendar->offset();
    }
    EXPECT_FALSE(calendar->animating());
    EXPECT_EQ(calendar->offset(), 180 * (12 * -1 + (1 - 3)));
    // The "今" mark scrolls back to today.
    draw();
    const Rect today = calendar->rectToday();
    calendar->mouseUp(at(EventType::kLeftMouseUp, Point(today.midX(), today.midY())));
    tick(40);
    EXPECT_EQ(calendar->offset(), 0);
}

TEST_F(MonthCalendar, WheelStopsAtTheOuterMonths) {
    calendar->setMinYear(2025);
    calendar->setMaxYear(2027);
    const int64_t lower = -180 * (12 * 1 + 3 - 1), upper = lower + 2160 * 2 + 1980;
    auto wheel = [&](double dy) {
        calendar->scrollWheel(Event::scroll(calendar->convertPointToView(Point(50, 50), nullptr), 0, dy, true));
    };
    wheel(-lower);
    EXPECT_EQ(calendar->offset(), lower);  // January 2025 at the top
    wheel(1);
    EXPECT_EQ(calendar->offset(), lower);  // would pass it: ignored whole
    wheel(lower - upper);
    EXPECT_EQ(calendar->offset(), upper);  // December 2027 at the top
    wheel(-1);
    EXPECT_EQ(calendar->offset(), upper);
}

TEST_F(MonthCalendar, YearStripScrollsToTheYear) {
    auto strip = calendar->viewYear();
    (void)strip->bitmapImageRepForCachingDisplayInRect(strip->bounds());
    // Today's year is centred: its row spans 170 ... 190; 2027 lies below it.
    strip->mouseDown(Event::mouse(EventType::kLeftMouseDown, strip->convertPointToView(Point(20, 195), nullptr)));
    EXPECT_EQ(strip->selectYear(), 20270101);
    tick(40);
    EXPECT_EQ(calendar->offset(), 180 * (12 * 1 + (1 - 3)));
    // A month row picks that month of the shown year.
    draw();
    (void)strip->bitmapImageRepForCachingDisplayInRect(strip->bounds());
    strip->mouseDown(Event::mouse(EventType::kLeftMouseDown,
                                  strip->convertPointToView(Point(50, strip->rectMonth().y() + 20 * 5 + 2), nullptr)));
    EXPECT_EQ(strip->selectYear(), 20270601);
}

TEST_F(MonthCalendar, ClicksGoToTheDelegate) {
    const Rect day = cellOf(20260312);
    const Point p(day.midX(), day.midY());
    calendar->mouseUp(at(EventType::kLeftMouseUp, p));
    EXPECT_EQ(calendar->selectCount(), 0);  // no delegate: nothing chosen
    auto answer = std::make_shared<Answer>();
    calendar->setDelegate(answer);
    calendar->mouseUp(at(EventType::kLeftMouseUp, p));
    EXPECT_EQ(calendar->selectCount(), 1);
    draw();
    // The start mark shows; render it with the pointer over it (delete cross) and a hovered day.
    const Rect start = calendar->rectStartDate();
    calendar->mouseMoved(at(EventType::kMouseMoved, Point(start.midX(), start.y() - 5)));
    EXPECT_TRUE(calendar->showDelDate());
    auto bitmap = calendar->bitmapImageRepForCachingDisplayInRect(calendar->bounds());
    ASSERT_TRUE(bitmap);
    const auto out = std::filesystem::path(HX_TEST_OUTPUT_DIR) / "month-calendar.png";
    std::filesystem::create_directories(out.parent_path());
    EXPECT_TRUE(bitmap->writePNG(out));
    // Probes: the "今" mark and today's cell are red, the start day orange.
    const Rect today = calendar->rectToday();
    EXPECT_EQ(bitmap->colorAt(static_cast<int>(today.x() + 1.5), static_cast<int>(today.midY())).toInt(), 0xFF0000FFu);
    EXPECT_EQ(bitmap->colorAt(static_cast<int>(day.x() + 2), static_cast<int>(day.midY())).toInt(), 0xFF0080FFu);
    answer->accept = true;
    const Rect end = cellOf(20260320);
    calendar->mouseUp(at(EventType::kLeftMouseUp, Point(end.midX(), end.midY())));
    ASSERT_EQ(answer->heard.size(), 2u);
    EXPECT_EQ(answer->heard[1], (std::array<int64_t, 3>{2, 20260312, 20260320}));
    EXPECT_EQ(calendar->selectCount(), 0);
}

}  // namespace
