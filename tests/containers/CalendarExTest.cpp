// The range calendar: the six-week grid of a month, one panel at 300 wide and two at 301, the marks
// and texts in their colours on a rendered calendar, the grid views and clicks on days.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "../platform/ui/UiTestSupport.h"
#include "containers/CalendarDate.h"
#include "containers/CalendarUtils.h"
#include "containers/ZEUICalendarDelegate.h"
#include "containers/ZEUICalendarEx.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/Event.h"
#include "tests/containers/LocalTime.h"

namespace {

using containers::CalendarUtils;
using containers::ZEUICalendarEx;
using platform::Color;
using platform::Event;
using platform::EventType;
using platform::Point;
using platform::Rect;


struct Clicks : containers::ZEUICalendarDelegate {
    std::vector<std::array<int64_t, 3>> calls;
    bool accept = false;
    bool clickDate(int64_t count, int64_t start, int64_t end) override {
        calls.push_back({count, start, end});
        return accept;
    }
};

TEST(CalendarGrid, SixWeeksFromASunday) {
    // February 2015: 28 days from a Sunday, a full week before and after.
    auto feb = ZEUICalendarEx::getDatesInMonth(20150201);
    ASSERT_EQ(feb.size(), 42u);
    EXPECT_EQ(feb[0], 20150125);
    EXPECT_EQ(feb[7], 20150201);
    EXPECT_EQ(feb[34], 20150228);
    EXPECT_EQ(feb[41], 20150307);
    // Every month 1900 ... 2100: consecutive days from a Sunday, the first of the month in row 0 or 1.
    for (int64_t month = 19000101; month <= 21001201;
         month = containers::CalendarAddMonths(int32_t(month), 1)) {
        auto dates = ZEUICalendarEx::getDatesInMonth(month);
        ASSERT_EQ(dates.size(), 42u);
        ASSERT_EQ(containers::CalendarWeekdayOfDate(dates[0]), 0) << month;
        for (size_t i = 1; i < 42; ++i)
            ASSERT_EQ(dates[i], containers::CalendarAddDays(int32_t(dates[i - 1]), 1));
        auto first = std::find(dates.begin(), dates.end(), month) - dates.begin();
        ASSERT_TRUE(first >= 1 && first <= 7) << month;
    }
}

class CalendarEx : public platform::testing::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        clock->set(localNoonMs(2024, 2, 20));
        CalendarUtils::loadHolidayText(R"({"2024": {"204": 2, "209": 1}})");
        calendar = std::make_shared<ZEUICalendarEx>();
        calendar->setStartDate(20240205);
        calendar->setEndDate(20240405);
    }
    void TearDown() override {
        CalendarUtils::clearHolidays();
        HeadlessTest::TearDown();
    }
    std::unique_ptr<platform::Bitmap> render(double width, const char* name) {
        calendar->setFrame(Rect(0, 0, width, 390));
        auto bitmap = calendar->bitmapImageRepForCachingDisplayInRect(calendar->bounds());
        if (bitmap && name) {
            auto out = std::filesystem::path(HX_TEST_OUTPUT_DIR) / name;
            std::filesystem::create_directories(out.parent_path());
            bitmap->writePNG(out);
        }
        return bitmap;
    }
    Rect cellOf(int panel, int64_t day) const {
        for (const auto& [r, v] : calendar->cells(panel))
            if (v == day) return r;
        return Rect();
    }
    void click(Point p) {
        calendar->mouseUp(Event::mouse(EventType::kLeftMouseUp, calendar->convertPointToView(p, nullptr)));
    }
    std::shared_ptr<ZEUICalendarEx> calendar;
};

bool near(const Color& a, const Color& b, double tolerance) {
    return a.alpha() > 0.9 && std::abs(a.red() - b.red()) < tolerance &&
           std::abs(a.green() - b.green()) < tolerance && std::abs(a.blue() - b.blue()) < tolerance;
}

// Pixels of a colour inside a rectangle of the bitmap (text is thin and smoothed: a looser tolerance).
int count(const platform::Bitmap& bitmap, const Rect& r, const Color& c, double tolerance = 0.08) {
    int n = 0;
    for (int y = int(r.y()); y < int(r.maxY()); ++y)
        for (int x = int(r.x()); x < int(r.maxX()); ++x)
            if (near(bitmap.colorAt(x, y), c, tolerance)) ++n;
    return n;
}

TEST_F(CalendarEx, MarksAndTextsInTheirColours) {
    auto bitmap = render(601, "range-calendar.png");
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(calendar->today(), 20240220);
    struct Probe {
        const char* what;
        int panel;
        int64_t day;
        Rect area;  // relative to the day's cell
        Color color;
        int atLeast;
        double tolerance = 0.08;
    };
    const Probe probes[] = {
        {"today circle", 0, 20240220, Rect(2, 12, 3, 6), calendar->todaybackcolor, 10},
        {"start circle", 0, 20240205, Rect(2, 12, 3, 6), calendar->beginbackcolor, 10},
        {"end circle", 1, 20240405, Rect(2, 12, 3, 6), calendar->endbackcolor, 10},
        {"rest mark", 0, 20240209, Rect(-7, -2, 3, 4), calendar->leavebackcolor, 8},
        {"make-up working day mark", 0, 20240204, Rect(-7, -2, 3, 4), calendar->weekendbackcolor, 8},
        {"festival text", 1, 20240404, Rect(0, 14, 30, 14), calendar->weekendbackcolor, 3, 0.15},
    };
    for (const Probe& p : probes) {
        Rect cell = cellOf(p.panel, p.day);
        ASSERT_GT(cell.width(), 0) << p.what;
        Rect area(cell.x() + p.area.x(), cell.y() + p.area.y(), p.area.width(), p.area.height());
        EXPECT_GE(count(*bitmap, area, p.color, p.tolerance), p.atLeast) << p.what;
    }
    // Lunar texts, thin and smoothed, by their darkest pixel: black on a day of the month, the grey of
    // the separators on a day of another month.
    auto darkest = [&](int panel, int64_t day) {
        Rect cell = cellOf(panel, day);
        double low = 1;
        for (int y = int(cell.y()) + 14; y < int(cell.y()) + 28; ++y)
            for (int x = int(cell.x()); x < int(cell.maxX()); ++x) {
                Color c = bitmap->colorAt(x, y);  // the calendar has no background: ink only
                if (c.alpha() > 0.5) low = std::min(low, c.green());
            }
        return low;
    };
    EXPECT_LT(darkest(0, 20240214), 0.45);
    double other = darkest(0, 20240301);
    EXPECT_GT(other, 0.55);
    EXPECT_LT(other, 0.95);
    // Ordinary days carry no mark (22 February, lunar 1/13).
    Rect plain = cellOf(0, 20240222);
    EXPECT_EQ(count(*bitmap, Rect(plain.x() - 7, plain.y() - 2, 3, 4), calendar->leavebackcolor), 0);
}

TEST_F(CalendarEx, OnePanelAt300TwoAt301) {
    auto one = render(300, "range-calendar-one.png");
    EXPECT_TRUE(calendar->cells(1).empty());
    EXPECT_EQ(calendar->todayButton(0), Rect(130, 358, 40, 20));
    // Nothing right of the panel: no end label and no second panel's lines.
    EXPECT_EQ(count(*one, Rect(292, 0, 8, 390), Color::blackColor()), 0);
    auto two = render(301, nullptr);
    EXPECT_EQ(calendar->cells(1).size(), 42u);
}

// A calendar keeps its months' days and their texts between draws: what changed since the last draw
// (the holiday table, the month shown, the days that take the start's colours, a style colour) shows
// at the next one, as on a calendar drawn afresh.
TEST_F(CalendarEx, RedrawsShowWhatChangedSinceTheLastDraw) {
    (void)render(601, nullptr);
    auto differing = [&] {
        auto kept = render(601, nullptr);
        auto fresh = std::make_shared<ZEUICalendarEx>();
        fresh->setFrame(calendar->frame());
        fresh->setStartDate(calendar->startDate());
        fresh->setEndDate(calendar->endDate());
        fresh->seperatecolor = calendar->seperatecolor;
        auto drawn = fresh->bitmapImageRepForCachingDisplayInRect(fresh->bounds());
        int n = 0;
        for (int y = 0; y < kept->height(); ++y)
            for (int x = 0; x < kept->width(); ++x) n += kept->pixel(x, y) != drawn->pixel(x, y);
        return n;
    };
    EXPECT_EQ(differing(), 0);
    CalendarUtils::loadHolidayText(R"({"2024": {"222": 1}})");
    EXPECT_EQ(differing(), 0) << "another holiday table";
    Rect day = cellOf(0, 20240222);
    EXPECT_GE(count(*render(601, nullptr), Rect(day.x() - 7, day.y() - 2, 3, 4), calendar->leavebackcolor), 8);
    calendar->setStartDate(20240313);
    EXPECT_EQ(differing(), 0) << "another month";
    calendar->setStartDate(20240315);
    EXPECT_EQ(differing(), 0) << "another start day";
    calendar->seperatecolor = Color::fromRGB255(40, 160, 90);
    EXPECT_EQ(differing(), 0) << "another colour for the other months' days";
}

TEST_F(CalendarEx, GridViews) {
    calendar->setStartDate(20240615);
    (void)render(601, nullptr);
    // The year title opens the year grid: 2019 ... 2030.
    Rect day = cellOf(0, 20240615);
    ASSERT_GT(day.width(), 0);
    auto delegate = std::make_shared<Clicks>();
    calendar->setDelegate(delegate);
    // Titles: click the left half of the pair (the year).
    click(Point(130, 35.5 + 18));
    EXPECT_EQ(calendar->calendarType(0), ZEUICalendarEx::kYears);
    (void)render(601, "range-calendar-years.png");
    std::vector<int64_t> years;
    for (const auto& c : calendar->cells(0)) years.push_back(c.second);
    EXPECT_EQ(years,
              (std::vector<int64_t>{2019, 2020, 2021, 2022, 2023, 2024, 2025, 2026, 2027, 2028, 2029, 2030}));
    // Year arrows step ten years here.
    click(Point(0.5 + 12 + 10, 35.5 + 18));
    EXPECT_EQ(calendar->selectDay(0), 20140601);
    click(Point(0.5 + 268 + 10, 35.5 + 18));
    EXPECT_EQ(calendar->selectDay(0), 20240601);
    // The decade title opens the decade grid.
    (void)render(601, nullptr);
    click(Point(145, 35.5 + 18));
    EXPECT_EQ(calendar->calendarType(0), ZEUICalendarEx::kDecades);
    (void)render(601, "range-calendar-decades.png");
    std::vector<int64_t> decades;
    for (const auto& c : calendar->cells(0)) decades.push_back(c.second);
    ASSERT_EQ(decades.size(), 12u);
    EXPECT_EQ(decades.front(), 1990);
    EXPECT_EQ(decades.back(), 2100);
    click(Point(0.5 + 12 + 10, 35.5 + 18));
    EXPECT_EQ(calendar->selectDay(0), 19240601);
    click(Point(0.5 + 268 + 10, 35.5 + 18));
    // Picking a cell goes back one level: a decade opens its years.
    (void)render(601, nullptr);
    Rect cell = calendar->cells(0)[3].first;
    click(Point(cell.midX(), cell.midY()));
    EXPECT_EQ(calendar->calendarType(0), ZEUICalendarEx::kYears);
    EXPECT_EQ(calendar->selectDay(0), 20200101);  // the fourth decade: 1990, 2000, 2010, 2020
}

TEST_F(CalendarEx, ClicksOnDays) {
    auto delegate = std::make_shared<Clicks>();
    (void)render(601, nullptr);
    // Without a delegate a day click changes nothing.
    Rect end = cellOf(1, 20240410);
    click(Point(end.midX(), end.midY()));
    EXPECT_EQ(calendar->endDate(), 20240405);
    calendar->setDelegate(delegate);
    // The right panel sets the end day even with no start chosen: count 2.
    click(Point(end.midX(), end.midY()));
    EXPECT_EQ(calendar->endDate(), 20240410);
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0], (std::array<int64_t, 3>{2, 20240205, 20240410}));
    delegate->accept = true;
    Rect start = cellOf(0, 20240212);
    click(Point(start.midX(), start.midY()));
    EXPECT_EQ(calendar->startDate(), 20240212);
    EXPECT_EQ(calendar->selectCount(), 0);
    // "今天" opens today's month; arrows move a month.
    click(Point(0.5 + 241 + 10, 35.5 + 18));
    EXPECT_EQ(calendar->selectDay(0), 20240301);
    click(Point(150, 368));
    EXPECT_EQ(calendar->selectDay(0), 20240201);
}

}  // namespace
