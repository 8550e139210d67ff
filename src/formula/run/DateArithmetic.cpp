/*
 * Converts yyyymmdd dates to day counts and back, steps them by calendar units, and does day and
 * month arithmetic on time values whose low bits hold milliseconds. Stepping splits a date into
 * year, month and day, changes those fields, brings month and day back into range, moves off
 * weekends and joins the fields again. Differences and plain day additions go through a running
 * day number instead. DateStep checks its date and answers -1 to a bad one, which NextTradingDay
 * passes on; the difference and month functions compute without such a check. No state is kept
 * between calls.
 */
#include "formula/run/DateArithmetic.h"

#include "formula/run/RunHelpers.h"

#include <ctime>

namespace formula {

namespace {

// February has its common-year length here; MonthLength adds the leap day.
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Each entry is month times 100 plus day, the form that date % 10000 gives.
constexpr int kHolidays[5] = {101, 501, 1001, 1002, 1003};
constexpr int64_t kHigh16 = ~formula_run::kTimeMask;
constexpr int64_t kMaxStep = 1000000;

bool IsLeap(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int MonthLength(int64_t year, int64_t month) {
    // A month outside 1 to 12 counts as 30 days, which keeps the table index in bounds for dates
    // nobody has checked.
    if (month < 1 || month > 12) return 30;
    return month == 2 && IsLeap(year) ? 29 : kMonthDays[month - 1];
}

int64_t DayOfYear(int64_t year, int64_t month, int64_t day) {
    int64_t d = day;
    for (int64_t m = 1; m < month && m <= 12; ++m) d += MonthLength(year, m);
    return d;
}

int64_t DayNumber(int64_t date) {
    int64_t y = date / 10000, m = (date / 100) % 100, d = date % 100;
    // 365 days a year, plus the leap days of the years before y, plus the day of the year:
    // 19700101 gives 719050 + 477 + 1 = 719528. Callers use it for differences, so the origin does
    // not matter.
    return y * 365 + (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400 + DayOfYear(y, m, d);
}

struct Ymd {
    int64_t y, m, d;
};

// Carries whole years so that the month lies in 1 to 12.
void NormaliseMonth(Ymd* t) {
    int64_t index = t->m - 1;
    // Division rounded down, since C++ rounds toward zero. Month 14 has index 13, so one year is
    // carried and month 2 is left; month 0 has index -1, so -1 year is carried and month 12 is
    // left.
    int64_t years = index >= 0 ? index / 12 : -((-index + 11) / 12);
    t->y += years;
    t->m = index - years * 12 + 1;
}

void ClampDay(Ymd* t) {
    int length = MonthLength(t->y, t->m);
    if (t->d > length) t->d = length;
}

void StepDays(Ymd* t, int64_t count) {
    if (count >= 0) {
        t->d += count;
        // The length is taken from the current month before moving on, so each month, leap
        // February included, costs its own days: 31 January plus 1 is day 32, which becomes day 1
        // of month 2.
        while (t->d > MonthLength(t->y, t->m)) {
            t->d -= MonthLength(t->y, t->m);
            if (++t->m > 12) {
                t->m = 1;
                ++t->y;
            }
        }
        return;
    }
    t->d += count;
    // Backward, the month changes first, because the days to add belong to the month being
    // entered: 1 March 2024 minus 1 is day 0, then February's 29.
    while (t->d <= 0) {
        if (--t->m < 1) {
            t->m = 12;
            --t->y;
        }
        t->d += MonthLength(t->y, t->m);
    }
}

int64_t Compose(const Ymd& t) {
    return t.y * 10000 + t.m * 100 + t.d;
}

// A Saturday or Sunday moves to the Monday after it or, stepping backward, to the Friday before.
void LeaveWeekend(Ymd* t, bool backward) {
    for (;;) {
        int64_t weekday = DateWeekday(Compose(*t));
        if (weekday != 0 && weekday != 6) return;
        StepDays(t, backward ? -1 : 1);
    }
}

bool Split(int64_t date, Ymd* t) {
    t->y = date / 10000;
    t->m = (date / 100) % 100;
    t->d = date % 100;
    // The month is tested before MonthLength uses it. The fields are written even when the answer
    // is false, so they mean nothing then.
    return t->y >= 1900 && t->y <= 2099 && t->m >= 1 && t->m <= 12 && t->d >= 1 && t->d <= MonthLength(t->y, t->m);
}

}  // namespace

int64_t DateMonthBounds(int64_t date, int64_t* first, int64_t* last) {
    int64_t y = date / 10000, m = (date / 100) % 100;
    if (first != nullptr) *first = y * 10000 + m * 100 + 1;
    if (last != nullptr) *last = y * 10000 + m * 100 + MonthLength(y, m);
    return m;
}

int64_t DateMonthsBetween(int64_t from, int64_t to) {
    return (to / 10000 * 12 + (to / 100) % 100) - (from / 10000 * 12 + (from / 100) % 100);
}

int64_t DateWeekOfYear(int64_t date) {
    return DayOfYear(date / 10000, (date / 100) % 100, date % 100) / 7 + 1;
}

int64_t DateWeekday(int64_t date) {
    int64_t y = date / 10000;
    int64_t doy = DayOfYear(y, (date / 100) % 100, date % 100);
    // 365 leaves remainder 1 when divided by 7, so each past year adds one weekday and each past
    // leap year one more. 20240101 gives (2023 + 505 - 20 + 5 + 1) % 7 = 1, a Monday.
    return ((y - 1) + (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400 + doy) % 7;
}

int32_t DateWeekday32(int32_t date) {
    return static_cast<int32_t>(DateWeekday(date));
}

int64_t DateStep(int64_t date, int64_t count, int unit, int alignment) {
    Ymd t;
    if (!Split(date, &t)) return -1;
    // Further than any calendar the engine shows: refused rather than walked day by day.
    if (count > kMaxStep || count < -kMaxStep) return -1;
    switch (unit) {
        case kDateDays:
            StepDays(&t, count);
            break;
        case kDateWeeks: {
            StepDays(&t, count * 7);
            // Wednesday 20240110 has weekday 3: aligned to the start it goes back to Sunday
            // 20240107, and LeaveWeekend then gives Monday 20240108.
            int64_t weekday = DateWeekday(Compose(t));
            // Sunday of the week; the weekend rule below then gives its Monday.
            if (alignment == kAlignStart) StepDays(&t, -weekday);
            if (alignment == kAlignEnd) StepDays(&t, 6 - weekday);
            if (alignment != kAlignKeep) {
                LeaveWeekend(&t, false);
                return Compose(t);
            }
            break;
        }
        case kDateMonths:
            t.m += count;
            // The month must be in range before ClampDay asks for its length. 20240131 plus one
            // month is month 2, day 31, cut to 20240229.
            NormaliseMonth(&t);
            ClampDay(&t);
            if (alignment == kAlignStart) t.d = 1;
            if (alignment == kAlignEnd) t.d = MonthLength(t.y, t.m);
            break;
        case kDateQuarters:
            t.m += 3 * count;
            NormaliseMonth(&t);
            if (alignment == kAlignStart) {
                // Integer division finds the quarter's first month: month 5 gives (5 - 1) / 3 * 3
                // + 1 = 4, and the end alignment gives 6.
                t.m = (t.m - 1) / 3 * 3 + 1;
                t.d = 1;
            } else if (alignment == kAlignEnd) {
                t.m = (t.m - 1) / 3 * 3 + 3;
                t.d = MonthLength(t.y, t.m);
            } else {
                ClampDay(&t);
            }
            break;
        case kDateHalfYears:
            t.m += 6 * count;
            NormaliseMonth(&t);
            ClampDay(&t);
            if (alignment == kAlignStart) t.d = 1;
            if (alignment == kAlignEnd) t.d = MonthLength(t.y, t.m);
            break;
        case kDateYears:
            t.y += count;
            if (alignment == kAlignStart) {
                t.m = 1;
                t.d = 1;
            } else if (alignment == kAlignEnd) {
                t.m = 12;
                t.d = 31;
            } else {
                ClampDay(&t);
            }
            break;
        default:
            // An unknown unit returns the date unchanged, even on a weekend.
            return Compose(t);
    }
    // An alignment to a period's start or end lands on a weekday forward; a plain backward step
    // stays backward, so that stepping back a day from Monday reaches Friday.
    LeaveWeekend(&t, count < 0 && alignment == kAlignKeep);
    return Compose(t);
}

int64_t NextTradingDay(int64_t date) {
    int64_t next = date;
    for (;;) {
        // DateStep already skips weekends, so only the holidays need testing here. From 20240930
        // the loop passes 1001, 1002 and 1003 and returns 20241004. Past 2099 DateStep refuses the
        // date, which ends the loop.
        next = DateStep(next, 1, kDateDays, kAlignKeep);
        if (next < 0) return -1;
        bool holiday = false;
        for (int h : kHolidays) holiday = holiday || next % 10000 == h;
        if (!holiday) return next;
    }
}

int64_t DateDaysBetween(int64_t from, int64_t to) {
    return DayNumber(to) - DayNumber(from);
}

int32_t DateDaysBetween32(int32_t from, int32_t to) {
    return static_cast<int32_t>(DateDaysBetween(from, to));
}

int32_t DateAddDays(int32_t base, int32_t days) {
    int64_t e = DayNumber(base) + days;
    auto h = [](int64_t y) { return y * 365 + (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400; };
    // 146097 days make 400 years, so this estimates the year from its average length; the next
    // line takes one off when the day number is not past that year's start. From 19700101, 59 days
    // give number 719587, year 1970, day 60 and so 19700301.
    int64_t y = e * 400 / 146097;
    if (e <= h(y)) --y;
    int64_t d = e - h(y);
    if (d == 366 && !IsLeap(y)) return static_cast<int32_t>((y + 1) * 10000 + 101);
    int64_t m = 1;
    while (m < 12 && MonthLength(y, m) < d) {
        d -= MonthLength(y, m);
        ++m;
    }
    return static_cast<int32_t>(y * 10000 + m * 100 + d);
}

int64_t CurrentTimeMillis() {
    return static_cast<int64_t>(std::time(nullptr)) * 1000;
}

int64_t TimeAdd(int64_t time, int32_t years, int32_t months, int32_t days, int32_t hours, int32_t minutes,
                int32_t seconds) {
    // The addend wraps as 32-bit arithmetic does.
    auto addend = static_cast<int32_t>(static_cast<int64_t>(days) * 86400 + static_cast<int64_t>(hours) * 3600 +
                                       static_cast<int64_t>(minutes) * 60 + seconds);
    // Days and smaller units are added before months and years, so the day of the month is cut
    // only after they have moved it. Milliseconds below a second are dropped.
    time_t s = static_cast<time_t>((time & formula_run::kTimeMask) / 1000 + addend);
    if (years != 0 || months != 0) {
        struct tm parts {};
        gmtime_r(&s, &parts);
        int carried = 0;
        if (months != 0) {
            int m = parts.tm_mon + months;
            carried = m >= 0 ? m / 12 : -((-m + 11) / 12);
            parts.tm_mon = m - carried * 12;
            // tm_mon counts from 0 and tm_year from 1900, while MonthLength wants a month from 1
            // and a full year. Without the cut timegm would roll 31 February into March.
            int length = MonthLength(parts.tm_year + 1900 + years + carried, parts.tm_mon + 1);
            if (parts.tm_mday > length) parts.tm_mday = length;
        }
        parts.tm_year += years + carried;
        s = timegm(&parts);
    }
    return (static_cast<int64_t>(s) * 1000 & formula_run::kTimeMask) | (time & kHigh16);
}

int64_t TimeDaysBetween(int64_t a, int64_t b) {
    // Elapsed whole days, each counted as 1000, with the marks of a: 36 hours are 129600 seconds,
    // one day, 1000.
    return (((a & formula_run::kTimeMask) - (b & formula_run::kTimeMask)) / 1000 / 86400 * 1000 & formula_run::kTimeMask) | (a & kHigh16);
}

int64_t DateToMillis(int64_t date) {
    return static_cast<int64_t>(DateDaysBetween32(19700101, static_cast<int32_t>(date))) * formula_run::kDayMillis;
}

int64_t MillisToDate(int64_t time) {
    int64_t ms = time & formula_run::kTimeMask;
    int64_t days = ms >= 0 ? ms / formula_run::kDayMillis : -((-ms + formula_run::kDayMillis - 1) / formula_run::kDayMillis);
    return DateAddDays(19700101, static_cast<int32_t>(days));
}

CivilTime BreakTime(int64_t time) {
    const int64_t ms = time & formula_run::kTimeMask;  // never negative
    const int64_t days = ms / formula_run::kDayMillis, seconds = ms % formula_run::kDayMillis / 1000;
    // Days to the civil calendar (proleptic Gregorian, eras of 400 years from 0000-03-01).
    const int64_t z = days + 719468, era = z / 146097, doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    // The year is taken to start in March, so the leap day falls at its end and month lengths
    // follow one formula. Day 0 gives yoe 369, doy 306 and mp 10, hence January.
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the year that began the March before, so they add one. Day 0
    // was a Thursday, hence the 4.
    return {yoe + era * 400 + (month <= 2), month, doy - (153 * mp + 2) / 5 + 1, (days + 4) % 7,
            seconds / 3600, seconds / 60 % 60, seconds % 60, days};
}

}  // namespace formula
