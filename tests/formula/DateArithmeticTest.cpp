#include "formula/run/DateArithmetic.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

TEST(DateArithmetic, Examples) {
    EXPECT_EQ(formula::DateWeekday(20240101), 1);
    EXPECT_EQ(formula::DateWeekday(20000101), 6);
    EXPECT_EQ(formula::DateWeekday32(20240101), 1);
    EXPECT_EQ(formula::DateWeekOfYear(20240106), 1);
    EXPECT_EQ(formula::DateWeekOfYear(20240107), 2);
    struct Step {
        int64_t date, count;
        int unit, alignment;
        int64_t expected;
    };
    const Step steps[] = {
        {20240105, 1, 0, 0, 20240108},
        // A backward step over a weekend lands on the Friday before it, not back on the Monday.
        {20240108, -1, 0, 0, 20240105},
        {20240108, -2, 0, 0, 20240105},
        {20240110, -5, 0, 0, 20240105},
        {20240131, 1, 2, 0, 20240229},
        {20240131, -2, 2, 0, 20231130},
        {20240628, 1, 3, 1, 20240701},
        {20240628, 1, 4, 1, 20241202},
        {20240229, 1, 5, 0, 20250228},
        {20240229, 1, 5, 1, 20250101},
        {20240110, 1, 1, 1, 20240115},  // the Monday of the next week
        {20240110, 0, 1, 2, 20240115},  // Saturday of the week, then the Monday after it
        {20240110, 1, 9, 0, 20240110},  // no such unit
        {18991231, 1, 0, 0, -1},
        {20240230, 1, 0, 0, -1},
        {20241300, 1, 0, 0, -1},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(formula::DateStep(s.date, s.count, s.unit, s.alignment), s.expected)
            << s.date << " " << s.count << " " << s.unit << " " << s.alignment;
    }
    EXPECT_EQ(formula::NextTradingDay(20240930), 20241004);
    EXPECT_EQ(formula::NextTradingDay(20231229), 20240102);
    EXPECT_EQ(formula::NextTradingDay(20240231), -1);
    EXPECT_EQ(formula::DateDaysBetween(19700101, 19710101), 365);
    EXPECT_EQ(formula::DateDaysBetween32(19710101, 19700101), -365);
    EXPECT_EQ(formula::DateAddDays(19700101, 24471), 20361231);
    EXPECT_EQ(formula::DateAddDays(19700101, 0), 19700101);
    EXPECT_EQ(formula::DateMonthsBetween(20231115, 20240201), 3);
    int64_t first = 0, last = 0;
    EXPECT_EQ(formula::DateMonthBounds(20240215, &first, &last), 2);
    EXPECT_EQ(first, 20240201);
    EXPECT_EQ(last, 20240229);

    const int64_t mark = int64_t{0x1234} << 48;
    const int64_t jan31 = formula::DateToMillis(20240131) + 3600000;
    EXPECT_EQ(formula::TimeAdd(jan31 | mark, 0, 1, 0, 0, 0, 0),
              (formula::DateToMillis(20240229) + 3600000) | mark);
    EXPECT_EQ(formula::TimeAdd(jan31, 1, -13, 1, 1, 1, 1),
              formula::DateToMillis(20240101) + 3600000 + 3661000);
    EXPECT_EQ(
        formula::TimeDaysBetween(formula::DateToMillis(20240301) | mark, formula::DateToMillis(20240201)),
        29000 | mark);
    EXPECT_EQ(formula::MillisToDate(formula::DateToMillis(20240229) + 86399999), 20240229);
    EXPECT_EQ(formula::CurrentTimeMillis() % 1000, 0);
}

// Every day from 1900 to 2100 against Python's calendar: weekday, day count, the date back from
// its day count, the next day and the next weekday forward and backward.
TEST(DateArithmetic, EveryDayAgainstPython) {
    const char* script =
        "python3 -c \""
        "import datetime as t\n"
        "d=t.date(1900,1,1); e=t.date(2100,12,31); o=t.date(1970,1,1)\n"
        "f=lambda x: x.year*10000+x.month*100+x.day\n"
        "def w(x,s):\n"
        "  while x.weekday()>4: x+=t.timedelta(days=s)\n"
        "  return x\n"
        "while d<=e:\n"
        "  print(f(d),(d.weekday()+1)%7,(d-o).days,d.timetuple().tm_yday,"
        "f(w(d+t.timedelta(days=1),1)),f(w(d-t.timedelta(days=1),-1)))\n"
        "  d+=t.timedelta(days=1)\n"
        "\" 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(script, "r"), pclose);
    ASSERT_NE(pipe, nullptr);
    long long date, weekday, days, yday, next, previous;
    int count = 0, failures = 0;
    while (std::fscanf(pipe.get(), "%lld %lld %lld %lld %lld %lld", &date, &weekday, &days, &yday, &next,
                       &previous) == 6) {
        ++count;
        bool ok = formula::DateWeekday(date) == weekday && formula::DateDaysBetween(19700101, date) == days &&
                  formula::DateAddDays(19700101, static_cast<int32_t>(days)) == date &&
                  formula::DateWeekOfYear(date) == yday / 7 + 1;
        // Time values count from 1970 on: their high bits carry marks.
        if (date >= 19700101) ok = ok && formula::MillisToDate(formula::DateToMillis(date)) == date;
        // Steps stay inside the calendar's range of valid dates.
        if (date / 10000 <= 2099) {
            ok = ok && formula::DateStep(date, 1, formula::kDateDays, formula::kAlignKeep) == next;
            if (date > 19000101)
                ok = ok && formula::DateStep(date, -1, formula::kDateDays, formula::kAlignKeep) == previous;
        }
        if (!ok && ++failures <= 5) ADD_FAILURE() << "date " << date;
    }
    if (count == 0) GTEST_SKIP() << "python3 is not available";
    EXPECT_EQ(count, 73414);
    EXPECT_EQ(failures, 0);
}

// A time broken down by arithmetic gives every field gmtime gives: each day from 1970 to 2500 at a
// time of day that moves through the day, the 48-bit end of the range, and marks in the high bits
// ignored.
TEST(DateArithmetic, BrokenTimeMatchesGmtime) {
    auto check = [](int64_t time) {
        const int64_t ms = time & ((int64_t{1} << 48) - 1);
        const time_t seconds = static_cast<time_t>(ms / 1000);
        std::tm tm{};
        ASSERT_NE(gmtime_r(&seconds, &tm), nullptr);
        const formula::CivilTime t = formula::BreakTime(time);
        EXPECT_EQ(t.year, tm.tm_year + 1900) << time;
        EXPECT_EQ(t.month, tm.tm_mon + 1) << time;
        EXPECT_EQ(t.day, tm.tm_mday) << time;
        EXPECT_EQ(t.weekday, tm.tm_wday) << time;
        EXPECT_EQ(t.hour, tm.tm_hour) << time;
        EXPECT_EQ(t.minute, tm.tm_min) << time;
        EXPECT_EQ(t.second, tm.tm_sec) << time;
        EXPECT_EQ(t.days, ms / 86400000) << time;
    };
    for (int64_t day = 0; day < 530 * 366; ++day) check(day * 86400000 + (day * 7919 % 86400) * 1000 + 999);
    check((int64_t{1} << 48) - 1);
    check(int64_t{0x7A3B} << 48 | 1700000000123);
}
