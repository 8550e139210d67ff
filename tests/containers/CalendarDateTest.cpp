/*
 * Checks arithmetic on dates packed into one integer as year * 10000 + month * 100 + day. A table
 * pins single results and error codes, then a sweep compares the functions day by day with
 * std::chrono, which serves as the independent reference. Extreme integers follow, where mostly
 * the range of the answer matters rather than its value. The last test compares the current day
 * with the C library's local time and needs the run loop's real clock.
 */
#include "containers/CalendarDate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "platform/Clock.h"
#include "platform/RunLoop.h"

using namespace containers;
namespace chr = std::chrono;

namespace {

// Packs a chrono date the way the tested functions expect it: 29 February 2024 gives 2024 * 10000
// + 2 * 100 + 29 = 20240229. Month and day go through unsigned because chrono offers no direct
// conversion to int for them.
int32_t toInt(chr::year_month_day d) {
    return int(d.year()) * 10000 + int(unsigned(d.month())) * 100 + int(unsigned(d.day()));
}

TEST(CalendarDate, Cases) {
    struct Case {
        const char* what;
        // Wide enough for packed dates, weekday numbers, negative day counts and error codes
        // alike, so one table can hold the results of different functions.
        int64_t got, want;
    };
    // The calls run while the table is built, before the first comparison. Weekdays count from
    // Sunday as 0. Adding months drops the day and lands on the first: 20240315 less 15 months is
    // 20221201. Adding days carries an over-long day forward: 30 February 2024 plus 0 days is 1
    // March, because that February has 29 days.
    const Case cases[] = {
        {"check leap day", CalendarCheckDate(20240229), 0},
        {"check 29 Feb 2023", CalendarCheckDate(20230229), -1},
        {"check 29 Feb 1900", CalendarCheckDate(19000229), -1},
        {"check 29 Feb 2000", CalendarCheckDate(20000229), 0},
        {"check month 13", CalendarCheckDate(20241301), -2},
        {"check day 0", CalendarCheckDate(20240100), -1},
        {"check month 0", CalendarCheckDate(20240001), -2},
        {"weekday 2023", CalendarWeekdayOfDate(20230101), 0},
        {"weekday 2024", CalendarWeekdayOfDate(20240101), 1},
        {"weekday year 1", CalendarWeekdayOfDate(10101), 1},
        {"days between", CalendarDaysBetween(20240101, 20241231), 365},
        {"days between swapped", CalendarDaysBetween(20241231, 20240101), -365},
        {"add -1 day", CalendarAddDays(20240301, -1), 20240229},
        {"add 1 day over new year", CalendarAddDays(20231231, 1), 20240101},
        {"add 365 days", CalendarAddDays(20240101, 365), 20241231},
        {"over-long day counts into next month", CalendarAddDays(20240230, 0), 20240301},
        {"add 1 month from 31 Jan", CalendarAddMonths(20240131, 1), 20240201},
        {"add 1 month over new year", CalendarAddMonths(20241215, 1), 20250101},
        {"add -3 months", CalendarAddMonths(20240315, -3), 20231201},
        {"add -15 months", CalendarAddMonths(20240315, -15), 20221201},
        {"add 0 months", CalendarAddMonths(20240315, 0), 20240301},
        {"add 24 months", CalendarAddMonths(20240315, 24), 20260301},
        {"months between", CalendarMonthsBetween(20240315, 20231120), 4},
        {"months between swapped", CalendarMonthsBetween(20231120, 20240315), -4},
        // A month above 12 has no place in the month table: an error, never a read past it.
        {"weekday month 13", CalendarWeekdayOfDate(20241301), kCalendarError},
        {"weekday month 99", CalendarWeekdayOfDate(20249901), kCalendarError},
        {"days between month 13", CalendarDaysBetween(20240101, 20241301), kCalendarError},
        {"add days month 13", CalendarAddDays(20241301, 1), kCalendarError},
        // A month of 0 counts like January.
        {"weekday month 0", CalendarWeekdayOfDate(20240001), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// Every day of the years 1 ... 9999 against the standard library's civil dates.
TEST(CalendarDate, AgreesWithCivilDatesOverYears1To9999) {
    // The sweep starts at 1 January of year 1, a Monday in the Gregorian calendar extended
    // backwards, which is the rule chrono uses.
    chr::sys_days day = chr::sys_days(chr::year{1} / 1 / 1);
    const chr::sys_days end = chr::sys_days(chr::year{9999} / 12 / 31);
    const int32_t first = 10101;
    // Advances together with the day, so it is the expected distance from the first date: 0 on 1
    // January, 31 on 1 February of year 1.
    int32_t offset = 0;
    int failures = 0;
    // Ten failures end the sweep; a systematic error would otherwise report millions of days.
    for (; day <= end && failures < 10; day += chr::days{1}, ++offset) {
        chr::year_month_day ymd(day);
        int32_t date = toInt(ymd);
        // Also computed on the last day, where it is 100000101 for 1 January 10000. The step
        // forward is skipped on that day, but the step back from this value must still return to
        // 31 December 9999.
        int32_t next = toInt(chr::year_month_day(day + chr::days{1}));
        // The C encoding counts Sunday as 0 up to Saturday as 6, the same numbering as the tested
        // function.
        unsigned weekday = chr::weekday(day).c_encoding();
        bool ok = CalendarCheckDate(date) == 0 && CalendarWeekdayOfDate(date) == int(weekday) &&
                  (day == end || CalendarAddDays(date, 1) == next) && CalendarAddDays(next, -1) == date &&
                  CalendarDaysBetween(first, date) == offset;
        if (!ok) {
            ++failures;
            ADD_FAILURE() << date << ": weekday " << CalendarWeekdayOfDate(date) << " add "
                          << CalendarAddDays(date, 1) << " serial " << CalendarDaysBetween(first, date)
                          << " want " << offset;
        }
    }
    // Long jumps land where the civil dates do.
    for (int32_t jump : {1000, -1000, 146097, 1000000, -1000000}) {
        // The start is 28 February of a year that is not a leap year. 146097 days are 400
        // Gregorian years, so that jump lands on 28 February 5400; a million days either way stays
        // between the years 1 and 9999.
        chr::sys_days from = chr::sys_days(chr::year{5000} / 2 / 28);
        EXPECT_EQ(CalendarAddDays(50000228, jump), toInt(chr::year_month_day(from + chr::days{jump})))
            << jump;
    }
}

TEST(CalendarDate, HostileInputsStayInRange) {
    // The 64-bit extremes are cut to 32 bits for the calls that take a cast argument: INT64_MAX
    // becomes -1 there and INT64_MIN becomes 0. Results cast to void are not compared; those calls
    // only have to return.
    for (int64_t date : {int64_t{0}, int64_t{-1}, int64_t{-20240101}, int64_t{INT32_MAX}, int64_t{INT32_MIN},
                         int64_t{INT64_MAX}, int64_t{INT64_MIN}}) {
        int32_t w = CalendarWeekdayOfDate(date);
        // Weekdays down to -6 are accepted besides the error code, since a negative date has no
        // calendar meaning to pin.
        EXPECT_TRUE(w == kCalendarError || (w > -7 && w < 7)) << date;
        // None of these values is a date: INT32_MAX, for one, reads as month 36 and day 47.
        EXPECT_NE(CalendarCheckDate(date), 0) << date;
        (void)CalendarAddDays(static_cast<int32_t>(date), INT32_MAX);
        (void)CalendarAddDays(static_cast<int32_t>(date), INT32_MIN);
        (void)CalendarAddMonths(static_cast<int32_t>(date), INT32_MIN);
        (void)CalendarDaysBetween(INT32_MIN, static_cast<int32_t>(date));
        (void)CalendarMonthsBetween(INT32_MIN, INT32_MAX);
    }
}

}  // namespace

// On the run loop's real clock (which counts from an arbitrary start) today is the wall clock's day,
// not a day of 1970.
TEST(CalendarToday, RealClockGivesTheWallDate) {
    auto wallDay = [] {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        // localtime_r counts years from 1900 and months from 0, so 20 February 2024 arrives as
        // 124, 1 and 20 and packs to 20240220.
        return int64_t{tm.tm_year + 1900} * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
    };
    // Stops here when a test clock is installed, because the wall clock would then be no measure
    // for the result.
    ASSERT_TRUE(platform::RunLoop::main().clock().isReal());
    const int64_t before = wallDay();
    const int64_t today = containers::CalendarToday();
    const int64_t after = wallDay();
    EXPECT_TRUE(today == before || today == after) << today;  // a midnight may pass in between
}
