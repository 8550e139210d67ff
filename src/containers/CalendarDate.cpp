/*
 * Does calendar arithmetic on dates packed as yyyymmdd integers. A date is split into parts,
 * turned into a running day serial for differences and day offsets, and packed again; month
 * arithmetic works on the parts directly. Calculations run in 64 bits and are narrowed at the end,
 * with one reserved value reporting a failure. Apart from the explicit date check, the functions
 * do not validate the day, so callers that need a real date must check it first.
 */
#include "containers/CalendarDate.h"

#include <chrono>
#include <ctime>

#include "platform/RunLoop.h"

namespace containers {

namespace {

constexpr int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

struct Parts {
    int64_t year, month, day;
};

Parts partsOf(int64_t date) {
    // For 20240315 this gives 2024, then 202403 - 202400 = 3, then 20240315 - 20240300 = 15.
    int64_t year = date / 10000;
    return {year, date / 100 - 100 * year, date - 100 * (date / 100)};
}

// Days of the months before `month` in `year`; -1 for a month above 12 (outside the table).
int64_t daysBeforeMonth(int64_t year, int64_t month) {
    if (month > 12) return -1;
    int64_t sum = 0;
    for (int64_t m = 1; m < month; ++m) sum += CalendarDaysInMonth(year, m);
    return sum;
}

// Serial of the day before 1 January of `year`.
int64_t yearStart(int64_t y) {
    // 365 days a year plus the leap days of the years before `y`; for 2024 that is 738760 + 505 -
    // 20 + 5 = 739250, so 1 January 2024 has serial 739251.
    return 365 * y + (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400;
}

// Day serial of a date; -1 when the month lies outside the table.
bool serialOf(int64_t date, int64_t& serial) {
    Parts p = partsOf(date);
    int64_t before = daysBeforeMonth(p.year, p.month);
    if (before < 0) return false;
    // The day is added unchecked, so 20240230 gets the same serial as 20240301.
    serial = yearStart(p.year) + before + p.day;
    return true;
}

bool fits(int64_t v) {
    // The smallest int32 is excluded because it is kCalendarError and must not appear as a result.
    return v > std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

}  // namespace

bool CalendarIsLeapYear(int64_t year) {
    return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

int32_t CalendarDaysInMonth(int64_t year, int64_t month) {
    if (month < 1 || month > 12) return 0;
    if (month == 2 && CalendarIsLeapYear(year)) return 29;
    return kMonthDays[month - 1];
}

int32_t CalendarWeekdayOfDate(int64_t date) {
    Parts p = partsOf(date);
    int64_t before = daysBeforeMonth(p.year, p.month);
    if (before < 0) return kCalendarError;
    int64_t y = p.year;
    // A year of 365 days moves the weekday by one, so the year itself replaces 365 * y. For
    // 20240315 the sum is 2024 + 14 + 505 - 20 + 5 + 60 = 2588, and 2588 % 7 = 5, a Friday.
    return static_cast<int32_t>((y + p.day - 1 + (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400 + before) % 7);
}

int32_t CalendarCheckDate(int64_t date) {
    Parts p = partsOf(date);
    // The month goes first because the day's limit depends on it; 20241345 gives -2, not -1.
    if (p.month < 1 || p.month > 12) return -2;
    if (p.day <= 0 || p.day > CalendarDaysInMonth(p.year, p.month)) return -1;
    return 0;
}

int32_t CalendarDaysBetween(int32_t first, int32_t second) {
    int64_t a = 0, b = 0;
    if (!serialOf(first, a) || !serialOf(second, b)) return kCalendarError;
    int64_t d = b - a;
    return fits(d) ? static_cast<int32_t>(d) : kCalendarError;
}

int32_t CalendarAddDays(int32_t date, int32_t days) {
    int64_t n = 0;
    if (!serialOf(date, n)) return kCalendarError;
    n += days;
    int64_t y = n * 400 / 146097;
    // The estimate may be one too large (or, far outside the years 1 ... 9999, further off).
    while (yearStart(y) >= n) --y;
    // The loop above stops only when yearStart(y) is below n, so r is a day of the year counted
    // from 1, never 0.
    int64_t r = n - yearStart(y);
    while (r > (CalendarIsLeapYear(y) ? 366 : 365)) {
        r -= CalendarIsLeapYear(y) ? 366 : 365;
        ++y;
    }
    int64_t month = 1;
    // r is at most the length of the year here, so the walk ends by December.
    while (r > CalendarDaysInMonth(y, month)) {
        r -= CalendarDaysInMonth(y, month);
        ++month;
    }
    int64_t result = y * 10000 + month * 100 + r;
    return fits(result) ? static_cast<int32_t>(result) : kCalendarError;
}

int32_t CalendarAddMonths(int32_t date, int32_t months) {
    Parts p = partsOf(date);
    int64_t year = p.year, month = p.month;
    int64_t k = months;
    if (k >= 0) {
        year += k / 12;
        month += k % 12;
        if (month > 12) {
            ++year;
            month -= 12;
        }
    } else {
        // Negated in 64 bits, where even the smallest int32 has a positive counterpart. Going back
        // 5 months from March 2024 borrows a year: 3 - 5 + 12 = 10, giving 20231001.
        int64_t j = -k;
        year -= j / 12;
        int64_t r = j % 12;
        if (month - r >= 1) {
            month -= r;
        } else {
            --year;
            month = month - r + 12;
        }
    }
    int64_t result = year * 10000 + month * 100 + 1;
    return fits(result) ? static_cast<int32_t>(result) : kCalendarError;
}

int32_t CalendarMonthsBetween(int32_t first, int32_t second) {
    Parts a = partsOf(first), b = partsOf(second);
    // The sign is the opposite of CalendarDaysBetween: 20250110 against 20241130 gives 12 - 10 =
    // 2.
    int64_t d = 12 * (a.year - b.year) + (a.month - b.month);
    return fits(d) ? static_cast<int32_t>(d) : kCalendarError;
}

int64_t CalendarNowMs() {
    const platform::RunLoop& loop = platform::RunLoop::main();
    if (!loop.clock().isReal()) return loop.nowMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t CalendarToday() {
    const std::time_t now = static_cast<std::time_t>(CalendarNowMs() / 1000);
    std::tm tm{};
    localtime_r(&now, &tm);
    return int64_t{tm.tm_year + 1900} * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

}  // namespace containers
