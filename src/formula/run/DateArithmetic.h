#pragma once

#include <cstdint>

namespace formula {

// Calendar arithmetic on yyyymmdd dates and on the engine's time values (milliseconds since
// 1970-01-01 of the market's wall clock read as UTC in the low 48 bits, marks in the high 16 bits,
// which every operation passes through). Pure functions: no state, locale or time zone.

// Step units and alignments of DateStep.
enum DateUnit { kDateDays = 0, kDateWeeks, kDateMonths, kDateQuarters, kDateHalfYears, kDateYears };
enum DateAlign { kAlignKeep = 0, kAlignStart = 1, kAlignEnd = 2 };

// The month number; writes the month's first and last dates.
int64_t DateMonthBounds(int64_t date, int64_t* first, int64_t* last);
int64_t DateMonthsBetween(int64_t from, int64_t to);
int64_t DateWeekOfYear(int64_t date);
// 0 Sunday ... 6 Saturday.
int64_t DateWeekday(int64_t date);
int32_t DateWeekday32(int32_t date);
// The date stepped by count units and aligned, moved off a weekend (forward, or backward when
// count is negative); -1 for a date outside 1900-01-01 to 2099-12-31 or not on the calendar.
int64_t DateStep(int64_t date, int64_t count, int unit, int alignment);
// The next day that is no weekend day and none of the fixed holidays (01-01, 05-01, 10-01 to 10-03).
int64_t NextTradingDay(int64_t date);
int64_t DateDaysBetween(int64_t from, int64_t to);
int32_t DateDaysBetween32(int32_t from, int32_t to);
int32_t DateAddDays(int32_t base, int32_t days);
int64_t CurrentTimeMillis();
int64_t TimeAdd(int64_t time, int32_t years, int32_t months, int32_t days, int32_t hours, int32_t minutes,
                int32_t seconds);
int64_t TimeDaysBetween(int64_t a, int64_t b);

// Milliseconds of a date's midnight, and the yyyymmdd date of a time value (UTC calendar).
int64_t DateToMillis(int64_t date);
int64_t MillisToDate(int64_t time);

// A time value broken down with the UTC calendar, as gmtime would (weekday 0 Sunday ... 6 Saturday;
// days since 1970-01-01), by arithmetic alone.
struct CivilTime {
    int64_t year, month, day, weekday, hour, minute, second, days;
};
CivilTime BreakTime(int64_t time);

}  // namespace formula
