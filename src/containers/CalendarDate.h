#pragma once

#include <cstdint>
#include <limits>

namespace containers {

// Dates as yyyymmdd integers, the form dates travel in through the whole terminal. Proleptic Gregorian
// for every year; parts are taken with truncating divisions, so negative dates give negative parts.

// The answer of the weekday, days-between and add-days functions for a month above 12, which has no
// place in the month table.
inline constexpr int32_t kCalendarError = std::numeric_limits<int32_t>::min();

// 0 = Sunday ... 6 = Saturday.
int32_t CalendarWeekdayOfDate(int64_t date);
// The one-character weekday captions, Sunday first, as CalendarWeekdayOfDate numbers them.
inline constexpr const char* kCalendarWeekdays[7] = {"日", "一", "二", "三", "四", "五", "六"};
// 0 valid; -1 day outside 1 ... length of its month; -2 month outside 1 ... 12.
int32_t CalendarCheckDate(int64_t date);
// Days from the first date to the second: positive when the second is later.
int32_t CalendarDaysBetween(int32_t first, int32_t second);
// The date that many days later (earlier for a negative count).
int32_t CalendarAddDays(int32_t date, int32_t days);
// The first day of the month that many months away; the input's day is ignored.
int32_t CalendarAddMonths(int32_t date, int32_t months);
// 12 x (y1 - y2) + (m1 - m2): first minus second, the days ignored.
int32_t CalendarMonthsBetween(int32_t first, int32_t second);

bool CalendarIsLeapYear(int64_t year);

// Wall-clock milliseconds since the epoch: the system's while the run loop's clock is real (that one
// counts from an arbitrary start), else the clock a test injected into the run loop.
int64_t CalendarNowMs();
// Today as yyyymmdd, local time, from CalendarNowMs.
int64_t CalendarToday();
// Length of a month 1 ... 12 of a year; 0 for any other month.
int32_t CalendarDaysInMonth(int64_t year, int64_t month);

}  // namespace containers
