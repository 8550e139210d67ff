/*
 * Checks date formatting, time zones, number patterns and calendar arithmetic, mostly around one
 * fixed instant. Zone and locale are named explicitly, so the results do not depend on the
 * machine's settings. Parsing and building dates return an empty result for impossible input
 * instead of adjusting it.
 */
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NumberFormatter.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {
constexpr TimeInterval k2024_02_10_0830_Shanghai = 1707525000;  // 2024-02-10 00:30 UTC
}

TEST(IcuTest, DatesFormatAndParseInAZone) {
    DateFormatter f("yyyy-MM-dd HH:mm", "en_US_POSIX", *TimeZone::named("Asia/Shanghai"));
    EXPECT_EQ(f.stringFromDate(k2024_02_10_0830_Shanghai), "2024-02-10 08:30");
    EXPECT_EQ(f.dateFromString("2024-02-10 08:30"), k2024_02_10_0830_Shanghai);
    EXPECT_FALSE(f.dateFromString("2024-02-30 08:30"));  // strict
    EXPECT_FALSE(f.dateFromString("2024-02-10 08:30 trailing"));
    // The same formatter is changed in place. Five hours behind UTC, 00:30 falls on the previous
    // day at 19:30, and the Chinese text below keeps that zone and so names the 9th.
    f.setTimeZone(TimeZone::fixedOffset(-5 * 3600));
    EXPECT_EQ(f.stringFromDate(k2024_02_10_0830_Shanghai), "2024-02-09 19:30");
    f.setLocale("zh_CN");
    f.setDateFormat("yyyy年M月d日 EEEE");
    EXPECT_EQ(f.stringFromDate(k2024_02_10_0830_Shanghai), "2024年2月9日 星期五");
}

TEST(IcuTest, TimeZonesKnowOffsetsAndDaylightSaving) {
    auto ny = TimeZone::named("America/New_York");
    ASSERT_TRUE(ny);
    // The two instants are midnight UTC on 1 January and 1 July 2024, one on each side of the
    // clock change.
    EXPECT_EQ(ny->secondsFromGMT(1704067200), -5 * 3600);  // January
    EXPECT_EQ(ny->secondsFromGMT(1719792000), -4 * 3600);  // July
    EXPECT_TRUE(ny->isDaylightSavingTime(1719792000));
    EXPECT_FALSE(TimeZone::named("Nowhere/Atlantis"));
    EXPECT_EQ(TimeZone::fixedOffset(8 * 3600 + 1800).identifier(), "GMT+08:30");
    EXPECT_EQ(TimeZone::utc().secondsFromGMT(0), 0);
}

TEST(IcuTest, NumberPatterns) {
    struct Case {
        const char* pattern;
        const char* locale;
        double value;
        // In a pattern, comma and point are placeholders that the locale replaces, hence -1.234,50
        // for de_DE. The percent pattern multiplies by 100 first: 0.12346 becomes 12.346 and
        // rounds to 12.35%.
        const char* text;
    } cases[] = {
        {"#,##0.00", "en_US", 1234567.891, "1,234,567.89"},
        {"0.##%", "en_US", 0.12346, "12.35%"},
        {"#,##0.00", "de_DE", -1234.5, "-1.234,50"},
        {"0.000", "en_US", 2.0, "2.000"},
    };
    for (const Case& c : cases) {
        NumberFormatter f(c.pattern, c.locale);
        EXPECT_EQ(f.stringFromNumber(c.value), c.text) << c.pattern;
    }
    NumberFormatter f("#,##0.00", "en_US");
    EXPECT_DOUBLE_EQ(*f.numberFromString("1,234.50"), 1234.5);
    EXPECT_FALSE(f.numberFromString("12abc"));
    EXPECT_FALSE(f.numberFromString(""));
    // The pattern asks for exactly two decimals, so both limits must come down to zero before 2.4
    // prints as 2.
    f.setMaximumFractionDigits(0);
    f.setMinimumFractionDigits(0);
    EXPECT_EQ(f.stringFromNumber(2.4), "2");
}

TEST(IcuTest, ChineseCalendarGivesCycleYearLunarMonthAndLeapMonths) {
    auto shanghai = *TimeZone::named("Asia/Shanghai");
    Calendar chinese(Calendar::Identifier::chinese, shanghai);
    DateComponents newYear = chinese.components(k2024_02_10_0830_Shanghai);
    // The year is a position in the 60-year cycle, not a running count: (2024 - 4) mod 60 + 1 =
    // 41.
    EXPECT_EQ(newYear.year, 41);  // 甲辰
    EXPECT_EQ(newYear.month, 1);
    EXPECT_EQ(newYear.day, 1);
    EXPECT_FALSE(newYear.leapMonth);

    Calendar gregorian(Calendar::Identifier::gregorian, shanghai);
    auto leapDay = gregorian.dateFromComponents({.year = 2023, .month = 3, .day = 22, .hour = 12});
    ASSERT_TRUE(leapDay);
    DateComponents leap = chinese.components(*leapDay);
    EXPECT_EQ(leap.month, 2);  // 闰二月
    EXPECT_TRUE(leap.leapMonth);
    EXPECT_EQ(leap.day, 1);
    // The way back depends on the leapMonth flag; without it, month 2 day 1 would mean the
    // ordinary second month, about 30 days earlier.
    EXPECT_EQ(chinese.dateFromComponents(leap), leapDay);

    EXPECT_FALSE(gregorian.dateFromComponents({.year = 2023, .month = 2, .day = 30}));
    EXPECT_EQ(gregorian.components(k2024_02_10_0830_Shanghai).weekday, 7);  // Saturday
}
