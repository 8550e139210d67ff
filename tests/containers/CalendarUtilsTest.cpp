/*
 * Checks the lunar day names, the festivals, the Qingming dates and the rest-day codes of the
 * calendar utilities. ICU's Chinese calendar is the reference for a sweep over two centuries, and
 * small tables pin single days. The holiday table outlives a single call, so the fixture clears it
 * around each test and points the resource lookup at a temporary folder of its own. Tests then
 * either write a table file there, which the first lookup loads, or hand JSON text over directly.
 */
#include "containers/CalendarUtils.h"
#include "widgets/ZEStyleResources.h"
#include "tests/kit/StandIn.h"

#include <gtest/gtest.h>
#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

using namespace containers;
namespace chr = std::chrono;

namespace {

// Names written out here independently of the widget's tables.
std::string dayName(int day) {
    // Takes days 1 to 30. Day 10 still belongs to the first form, while 20 and 30 have names of
    // their own; 11 gives "十一" and 21 gives "廿一". The empty entry at index 0 only shifts the
    // digits so that a digit is its own index.
    static const char* digits[] = {"", "一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
    if (day <= 10) return std::string("初") + digits[day];
    if (day < 20) return std::string("十") + digits[day - 10];
    if (day == 20) return "二十";
    if (day < 30) return std::string("廿") + digits[day - 20];
    return "三十";
}

// Takes months 1 to 12. The eleventh and twelfth have traditional names instead of numbers, so the
// names cannot be built from the digits.
std::string monthName(int month) {
    static const char* names[] = {"正月", "二月", "三月", "四月", "五月", "六月",
                                  "七月", "八月", "九月", "十月", "冬月", "腊月"};
    return names[month - 1];
}

// Answers the resource folder query with the test's own folder, which makes the utilities find
// their table under setting/base there.
class Folder : public widgets::ZEStyleResources {
  public:
    explicit Folder(std::string root) : root_(std::move(root)) {}
    std::string resourceFolderPath() const override { return root_; }

  private:
    std::string root_;
};

class CalendarUtilsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name together keep tests that run in parallel processes out of each
        // other's files.
        root_ = std::filesystem::temp_directory_path() /
                ("hx-calendar-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The folders must exist before a table is written, since an output stream does not create
        // them and would fail without a message.
        std::filesystem::create_directories(root_ / "setting" / "base");
        resourcesStandIn_.emplace(std::make_shared<Folder>(root_.string()));
        // A table loaded by an earlier test in the same process would otherwise be kept, and this
        // test's file would not be read.
        CalendarUtils::clearHolidays();
    }
    // The resource object is put back before its folder is deleted, so no lookup is directed to a
    // path that is gone.
    void TearDown() override {
        CalendarUtils::clearHolidays();
        resourcesStandIn_.reset();
        std::filesystem::remove_all(root_);
    }
    // The stream is a temporary: it closes at the end of the statement, so the whole text is in
    // the file before the next lookup. A second call replaces the earlier table.
    void writeTable(const std::string& text) {
        std::ofstream(root_ / "setting" / "base" / "Holidays.json") << text;
    }
    std::filesystem::path root_;
    // Optional because it can only be built once the folder path is known, and because TearDown
    // has to end it at a definite point.
    std::optional<kit::StandIn<widgets::ZEStyleResources>> resourcesStandIn_;
};

// Every day 1901 ... 2099 against ICU's Chinese calendar fields, leap months included.
TEST_F(CalendarUtilsTest, LunarNamesAgreeWithIcuFrom1901To2099) {
    // ICU calls do nothing once the status holds an error. The same variable therefore runs
    // through the whole sweep, and the check after the loop catches a failure on any day.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> chinese(icu::Calendar::createInstance(
        icu::TimeZone::getGMT()->clone(), icu::Locale("zh@calendar=chinese"), status));
    ASSERT_TRUE(U_SUCCESS(status));
    int leapFestivalDays = 0, failures = 0;
    for (chr::sys_days day = chr::sys_days(chr::year{1901} / 1 / 1);
         day <= chr::sys_days(chr::year{2099} / 12 / 31); day += chr::days{1}) {
        chr::year_month_day ymd(day);
        int64_t date = int(ymd.year()) * 10000 + unsigned(ymd.month()) * 100 + unsigned(ymd.day());
        // Noon in milliseconds since 1970. With the calendar set to GMT, the middle of the day
        // keeps the moment well away from either day boundary.
        double ms = (day.time_since_epoch().count() * 86400.0 + 43200.0) * 1000.0;
        chinese->setTime(ms, status);
        // ICU counts months from 0; the names and festivals here count from 1.
        int month = chinese->get(UCAL_MONTH, status) + 1;
        int lday = chinese->get(UCAL_DATE, status);
        bool leap = chinese->get(UCAL_IS_LEAP_MONTH, status) != 0;
        // In ICU's Chinese calendar this field is the place within the 60-year cycle, hence the
        // check for 1 to 60 below.
        int year = chinese->get(UCAL_YEAR, status);
        // Starts as true so that an ordinary day passes only if the call really clears it.
        bool festival = true;
        std::string name = CalendarUtils::chineseNameOfDay(date, 0, &festival);
        // Leaves the leap flag out on purpose: the branches below need to tell a festival date in
        // an ordinary month from the same date in a leap month.
        bool holiday = (month == 1 && lday == 1) || (month == 5 && lday == 5) || (month == 8 && lday == 15);
        // The Qingming day comes from the tested code itself, so the sweep only shows that the two
        // functions agree. The day numbers themselves are pinned in the Qingming test.
        bool gregorianFestival =
            date % 10000 == 101 || date % 10000 == 501 || date % 10000 == 1001 ||
            (date / 100 % 100 == 4 && date % 100 == CalendarUtils::getQingming(date / 10000));
        bool ok = true;
        // The same day of a leap month is no festival, unless a fixed Gregorian festival falls on
        // it too.
        if (leap && holiday) {
            ++leapFestivalDays;
            ok = !festival || gregorianFestival;
        } else if (!festival) {
            // Without a festival, the first day of a lunar month shows the month's name and the
            // others show the day's name. The two negated terms catch a festival that was missed.
            ok = name == (lday == 1 ? monthName(month) : dayName(lday)) && !holiday && !gregorianFestival;
        } else {
            ok = holiday || gregorianFestival;
        }
        // Type 2 gives the month's name on festivals and in leap months as well; type 1, the name
        // of the year, is only checked for being present.
        ok = ok && CalendarUtils::chineseNameOfDay(date, 2) == monthName(month);
        ok = ok && !CalendarUtils::chineseNameOfDay(date, 1).empty() && year >= 1 && year <= 60;
        if (!ok && ++failures < 10) ADD_FAILURE() << date << " " << name << " lunar " << month << "/" << lday;
        if (failures >= 10) break;
    }
    ASSERT_TRUE(U_SUCCESS(status));
    // Proves that the sweep met a festival date in a leap month, such as 27 June 2009; without
    // one, the first branch would have tested nothing.
    EXPECT_GT(leapFestivalDays, 0);
}

TEST_F(CalendarUtilsTest, NamesAndFestivals) {
    struct Case {
        int64_t date, type;
        const char* name;
        bool festival;
    };
    const Case cases[] = {
        {20240101, 0, "元旦", true},
        {20240210, 0, "春节", true},  // lunar 1/1
        {20240404, 0, "清明节", true},
        {20240501, 0, "劳动节", true},
        {20240610, 0, "端午节", true},  // lunar 5/5
        {20240917, 0, "中秋节", true},  // lunar 8/15
        {20241001, 0, "国庆节", true},
        {20241201, 0, "冬月", false},  // lunar 11/1
        {20240211, 0, "初二", false},
        {20240301, 1, "甲辰", false},
        {20240301, 2, "正月", false},
        {20090627, 0, "初五", false},  // 5th day of the leap 5th month: no dragon-boat festival
        {20241301, 0, "", false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a call that leaves the flag untouched
        // fails.
        bool festival = !c.festival;
        EXPECT_EQ(CalendarUtils::chineseNameOfDay(c.date, c.type, &festival), c.name) << c.date;
        EXPECT_EQ(festival, c.festival) << c.date;
    }
    // A leap month's first day gives the name of the month it repeats (2020: leap 4th month from 23 May).
    EXPECT_EQ(CalendarUtils::lunarDayOf(20200523).leap, true);
    EXPECT_EQ(CalendarUtils::chineseNameOfDay(20200523, 0), "四月");
}

TEST_F(CalendarUtilsTest, Qingming) {
    // The two years at the end lie outside the covered range and give 0 instead of a day.
    const std::pair<int64_t, int64_t> cases[] = {{2008, 4}, {2024, 4}, {2023, 5}, {1899, 0}, {2100, 0}};
    for (auto [year, day] : cases) EXPECT_EQ(CalendarUtils::getQingming(year), day) << year;
}

TEST_F(CalendarUtilsTest, RestDaysFromFixedRulesAndTable) {
    // The keys are month * 100 + day without a leading zero, so "204" is 4 February. 1 marks a
    // rest day and 2 a make-up working day, and a number in quotes counts too. The entries for 210
    // and 215 contradict the fixed rules to show which side wins.
    writeTable(R"({"2024": {"204": 2, "209": 1, "210": 2, "215": "2", "216": "2", "1008": 2},
                   "2009": {"627": 2}})");
    const std::pair<int64_t, int64_t> cases[] = {
        {20240204, 2},                                // table
        {20240209, 1},                                // table
        {20240210, 1},                                // lunar 1/1: the fixed rule wins
        {20240215, 1},                                // lunar 1/6: the fixed rule wins
        {20240216, 2},                                // lunar 1/7: the table
        {20241002, 1},                                // National Day week without the table
        {20241008, 2},                                // the table's make-up working day
        {20240101, 1}, {20240312, 0}, {20090627, 2},  // leap 5th month, 5th day: the table's value, not 1
        {20090528, 1},                                // the ordinary 5th month's 5th day
    };
    for (auto [date, want] : cases) EXPECT_EQ(CalendarUtils::isLeaveOfDay(date), want) << date;
    // Asks the table alone. The fixed New Year rule does not apply here, so a year the table lacks
    // gives 0.
    EXPECT_EQ(CalendarUtils::getLeaveFromJson(20250101), 0);
}

TEST_F(CalendarUtilsTest, MissingTableIsRetriedUntilItLoads) {
    // No fixed rule covers 4 February 2024, so the answer depends on the table alone.
    EXPECT_EQ(CalendarUtils::isLeaveOfDay(20240204), 0);
    EXPECT_FALSE(CalendarUtils::holidaysLoaded());
    writeTable("not json");
    EXPECT_EQ(CalendarUtils::isLeaveOfDay(20240204), 0);
    EXPECT_FALSE(CalendarUtils::holidaysLoaded());
    writeTable(R"({"2024": {"204": 2}})");
    EXPECT_EQ(CalendarUtils::isLeaveOfDay(20240204), 2);
    EXPECT_TRUE(CalendarUtils::holidaysLoaded());
    // Loaded once, kept: a later change of the file is not read.
    writeTable(R"({"2024": {"204": 1}})");
    EXPECT_EQ(CalendarUtils::isLeaveOfDay(20240204), 2);
}

TEST_F(CalendarUtilsTest, OddTableValues) {
    // "107" holds 2 to the power of 64, one more than an unsigned 64-bit integer can take. The
    // year 2025 has a number where an object of days belongs.
    ASSERT_TRUE(CalendarUtils::loadHolidayText(
        R"({"2024": {"101": "x", "102": -3, "103": 2.5, "104": [1], "105": " 1", "106": 7, "107": "18446744073709551616"},
            "2025": 5})"));
    // A fraction is cut to its whole part, so 2.5 gives 2, and an unusual positive number such as
    // 7 passes unchanged. Negative, non-numeric and overflowing values give 0, as does a string
    // with a leading space.
    const std::pair<int64_t, int64_t> cases[] = {{20240101, 0}, {20240102, 0}, {20240103, 2}, {20240104, 0},
                                                 {20240105, 0}, {20240106, 7}, {20240107, 0}, {20250101, 0}};
    for (auto [date, want] : cases) EXPECT_EQ(CalendarUtils::getLeaveFromJson(date), want) << date;
    // Valid JSON without an object at the top is refused, and the refusal also drops the earlier
    // table: day 106, which gave 7, now gives 0.
    EXPECT_FALSE(CalendarUtils::loadHolidayText("[1, 2]"));
    EXPECT_EQ(CalendarUtils::getLeaveFromJson(20240106), 0);
}

TEST_F(CalendarUtilsTest, MomentsUseTheLocalDay) {
    // Local noon of 1 January 2024.
    std::tm tm{};
    // Years count from 1900, so 124 is 2024. The month stays at its initial 0, which is January.
    tm.tm_year = 124;
    tm.tm_mday = 1;
    tm.tm_hour = 12;
    // Lets mktime decide whether daylight saving time applies; a fixed value could shift the
    // moment by an hour.
    tm.tm_isdst = -1;
    double moment = static_cast<double>(std::mktime(&tm));
    bool festival = false;
    EXPECT_EQ(CalendarUtils::getChineseCalendarWithDate(moment, 0, &festival), "元旦");
    EXPECT_TRUE(festival);
    // No table exists in this test, so the 1 comes from the fixed New Year rule.
    EXPECT_EQ(CalendarUtils::isLeave(moment), 1);
}

}  // namespace
