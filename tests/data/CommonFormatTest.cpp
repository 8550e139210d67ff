/*
 * Checks how numbers, dates and identifiers are turned into text, largely through tables of inputs
 * and expected results. Dates travel as one 64-bit number holding wall-clock milliseconds, a sign
 * bit, a zone-name index and a zone byte, which the packed helper builds. The clock and the log
 * sink are shared by the whole process, so a test that replaces one puts it back before it ends.
 */
#include "data/CommonFormat.h"
#include "data/SystemLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <regex>
#include <set>

namespace {

using data::CommonFormat;

// Milliseconds of a UTC wall-clock time, with the zone byte and zone-name index packed on top.
int64_t packed(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0, int zone = 0,
               int nameIndex = 0) {
    // tm counts years from 1900 and months from 0. timegm reads the fields as UTC, so the
    // machine's own time zone does not shift the result.
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    int64_t wall = static_cast<int64_t>(timegm(&t)) * 1000 + ms;
    // Times before 1970 are stored as a magnitude with bit 47 as the sign: one day before is 1 <<
    // 47 | 86,400,000. A plain negative number would have all its upper bits set and overwrite the
    // zone and the name index.
    if (wall < 0) wall = (int64_t{1} << 47) | -wall;
    // The zone counts quarter hours: 32 is UTC+08:00 and -40 is UTC-10:00. Going through uint8_t
    // turns -40 into 216, which fills only bits 56 to 63; the name index starts at bit 51.
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint8_t>(zone)) << 56) |
           (static_cast<int64_t>(nameIndex) << 51) | wall;
}

// formatLeft is what remains in the caller's format after the call, because the unit field is cut
// out of it in place: "%.1K元" prints 12345 as "12.3K" and leaves "元".
struct NumberCase {
    double value;
    const char* format;
    int defaultDec;
    const char* expected;
    const char* formatLeft;
};

TEST(CommonFormatTest, NumbersByUnitField) {
    // Upper-case K scales by thousands, so 2.5e6 becomes "2.5M" and 7.25e9 "7.25B", while
    // lower-case k only groups digits with commas. W scales in Chinese units: 123456789 is 1.23
    // times 10^8, hence "1.23亿". Formats with no complete field, such as "abc" or "%12", are left
    // as they are and the default decimals apply. A field in the middle is cut out and the text
    // around it joins up.
    const NumberCase cases[] = {
        {123456789, "%.2W", 2, "1.23亿", ""},
        {12345, "%.1K元", 2, "12.3K", "元"},
        {999, "%.1K", 3, "999.00", ""},
        {5, "abc", 3, "5.000", "abc"},
        {5, "%.2f", 3, "5.000", "%.2f"},
        {1234567.891, "%.2k", 2, "1,234,567.89", ""},
        {-123456, "%k", 2, "-123,456", ""},
        {123, "%k", 2, "123", ""},
        {1000, "%k", 2, "1,000", ""},
        {2e12, "%.1K", 2, "2.0E", ""},
        {3e15, "%K", 2, "3000000000000000", ""},
        {2.5e6, "%.1K", 2, "2.5M", ""},
        {7.25e9, "%.2K", 2, "7.25B", ""},
        {-5000, "%.1K", 0, "-5000", ""},
        {56789, "%.1W", 2, "5.7万", ""},
        {9999, "%.1W", 1, "9999.0", ""},
        {5, "x", 3, "5.000", "x"},
        {5, nullptr, -1, "5.00", ""},
        {5, "abc", 9, "5.00", "abc"},
        {5, "%%.1K", 2, "5.00", "%"},
        {1500, "成交%2K手", 2, "1.50K", "成交手"},
        {5, "%", 2, "5.00", "%"},
        {5, "%12", 2, "5.00", "%12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format ? c.format : "(null)");
        if (!c.format) {
            EXPECT_EQ(CommonFormat::formatDataString(c.value, nullptr, c.defaultDec), c.expected);
            continue;
        }
        // Each case needs a string of its own, since the call rewrites it.
        std::string format = c.format;
        EXPECT_EQ(CommonFormat::formatDataString(c.value, &format, c.defaultDec), c.expected);
        EXPECT_EQ(format, c.formatLeft);
    }
}

// Every number prints as printf's fixed pattern for its decimals prints it: the same rounding of
// halfway and long values, signs, and the texts of infinities and NaN.
TEST(CommonFormatTest, NumbersPrintAsTheFixedPatternsDo) {
    const double values[] = {0,      -0.0,    0.5,     1.5,      2.5,       0.125,    0.375,   2.675,
                             1.005,  1e-7,    -1e-9,   0.999999999, 9.9999,  123456.785, 1e15 + 0.5,
                             1e21,   1e22,    -3.3e17, 1.7976931348623157e308, 4.9e-324,
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::nan("")};
    for (double v : values)
        for (int dec = -1; dec <= 9; ++dec) {
            // Decimals outside 0 to 8 fall back to 2, so -1 and 9 both print two.
            const int d = dec >= 0 && dec <= 8 ? dec : 2;
            // The largest double has 309 digits before the point; with a sign, the point, eight
            // decimals and the NUL that is 320 bytes, which fits.
            char pattern[16], expected[512];
            // The width d + 2 is just the length of "0." and d decimals, so finite numbers are
            // never padded. It shows in short texts: with two decimals, infinity prints as " inf"
            // in four places.
            std::snprintf(pattern, sizeof pattern, "%%%d.%df", d == 0 ? 1 : d + 2, d);
            std::snprintf(expected, sizeof expected, pattern, v);
            SCOPED_TRACE(std::string(pattern) + " of " + expected);
            EXPECT_EQ(CommonFormat::formatDataString(v, nullptr, dec), expected);
        }
}

struct DateCase {
    int64_t value;
    const char* format;
    const char* expected;
};

TEST(CommonFormatTest, DatesByTokens) {
    // Today is 2026-05-20 10:00 UTC; in UTC+08:00 it is still the 20th.
    CommonFormat::setNow([] { return packed(2026, 5, 20, 10) & ((int64_t{1} << 47) - 1); });
    // Without a format, a time of midnight is left out. With "or", the left side is used when the
    // date is today in the value's own zone and the right side otherwise. At UTC-10:00 the clock
    // reads 00:00 on the 20th, so the 21st prints as "05-21". A token is replaced once, which
    // leaves the second MM as text, and R stays when the zone and index name no place.
    const DateCase cases[] = {
        {packed(2017, 3, 8), nullptr, "2017/03/08"},
        {packed(2017, 3, 8, 14, 5, 9), nullptr, "2017/03/08 14:05:09"},
        {packed(2026, 5, 20, 14, 5, 0, 0, 32), "hh:mm or MM-dd", "14:05"},
        {packed(2025, 3, 7, 14, 5, 0, 0, 32), "hh:mm or MM-dd", "03-07"},
        {packed(2026, 5, 19, 14, 5, 0, 0, 32), "hh:mm or MM-dd", "05-19"},
        // In UTC-10:00 today is still the 20th.
        {packed(2026, 5, 21, 0, 0, 0, 0, -40), "hh:mm or MM-dd", "05-21"},
        {packed(2017, 3, 8), "yyyy年MM月dd日 周W", "2017年03月08日 周三"},
        {packed(2017, 3, 8, 0, 0, 0, 0, 32, 0), "HH:mm R", "00:00 北京"},
        {packed(2017, 3, 8, 0, 0, 0, 0, 52, 1), "R", "萨摩亚群岛"},
        {packed(2017, 3, 8, 0, 0, 0, 0, 32, 10), "R", "R"},
        {packed(2017, 3, 8, 0, 0, 0, 0, 100, 0), "R", "R"},
        {packed(2017, 3, 8, 0, 0, 0, 0, -100, 0), "R", "R"},
        {packed(2017, 3, 8, 23, 59, 58, 7), "YY-MM-DD hh:mm:ss.SSS", "17-03-08 23:59:58.007"},
        {packed(2017, 3, 8), "MM mm MM", "03 00 MM"},
        {packed(2017, 3, 8), "Q", "Q"},
        {int64_t{1} << 47 | 86'400'000, "yyyy-MM-dd hh:mm:ss", "1969-12-31 00:00:00"},
        {int64_t{1} << 47 | 1'500, "yyyy-MM-dd hh:mm:ss.SSS", "1969-12-31 23:59:59.500"},
        {packed(1600, 1, 1), "yyyy-MM-dd W", "1600-01-01 六"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format ? c.format : "(null)");
        EXPECT_EQ(CommonFormat::formatDateTimeString(c.value, c.format), c.expected);
    }
    // An empty function brings the real clock back for the tests that follow.
    CommonFormat::setNow({});
}

TEST(CommonFormatTest, LongFormatIsCutAndNamesNeverOverflow) {
    // 63 bytes of W: the first becomes a three-byte name, the rest stays; nothing past the cut.
    std::string format(200, 'W');
    std::string weekday = "三";
    weekday.append(62, 'W');
    EXPECT_EQ(CommonFormat::formatDateTimeString(packed(2017, 3, 8), format.c_str()), weekday);
    // R is byte 63, the last one kept, so "yyyy" is cut off. The name has eight characters of
    // three bytes, which makes the result 86 bytes long: the limit holds for the format, not for
    // the output.
    std::string zones(62, 'x');
    zones.append("Ryyyy");
    std::string named(62, 'x');
    named.append("克拉斯诺亚尔斯克");
    EXPECT_EQ(CommonFormat::formatDateTimeString(packed(2017, 3, 8, 0, 0, 0, 0, 32, 6), zones.c_str()),
              named);
}

TEST(CommonFormatTest, BreaksDownNegativeValues) {
    // Starts at a value that no result can have, so a call that left it unwritten would fail.
    int64_t ms = -1;
    std::tm t = CommonFormat::calcDateTime(int64_t{1} << 47 | 1'500, &ms);
    EXPECT_EQ(ms, 500);
    EXPECT_EQ(t.tm_year + 1900, 1969);
    EXPECT_EQ(t.tm_sec, 59);
    // The zone byte applies no offset.
    t = CommonFormat::calcDateTime(packed(2017, 3, 8, 1, 2, 3, 4, 32), &ms);
    EXPECT_EQ(t.tm_hour, 1);
    EXPECT_EQ(ms, 4);
}

TEST(CommonFormatTest, TrimsZerosOnlyOfAFraction) {
    // The point goes too when nothing is left behind it, as in "2.000". "100" has no fraction and
    // keeps its zeros, and "1.0e10" keeps them because they belong to the exponent.
    const std::pair<const char*, const char*> cases[] = {
        {"1.500", "1.5"},  {"2.000", "2"},       {"100", "100"}, {"0.0", "0"},
        {"-3.10", "-3.1"}, {"1.0e10", "1.0e10"}, {"", ""},       {".", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CommonFormat::deleteSuffixZeroAndPoint(std::string(in)), out) << in;
    // No text stays no text and does not become an empty string.
    EXPECT_EQ(CommonFormat::deleteSuffixZeroAndPoint(std::nullopt), std::nullopt);
}

TEST(CommonFormatTest, IdentifiersAreUpperCaseAndNew) {
    std::regex shape("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string id = CommonFormat::getGUID();
        EXPECT_TRUE(std::regex_match(id, shape)) << id;
        seen.insert(id);
    }
    // A repeated identifier would be stored once and leave the set smaller than 50.
    EXPECT_EQ(seen.size(), 50u);
}

TEST(CommonFormatTest, DebugTimeUsesCalendarYearAnd24Hours) {
    // 2027-01-01 is in ISO week 53 of 2026 (a Friday): the week-based year would print 2026.
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    CommonFormat::setNow([] { return packed(2027, 1, 1, 15, 4, 5, 6); });
    std::string line;
    // The sink refers to the local `line`, so it has to be removed before this test returns. The
    // view is copied into the string at once.
    data::ZESetSystemLogSink([&](std::string_view l) { line = l; });
    CommonFormat::outputDebugTime("load");
    data::ZESetSystemLogSink({});
    CommonFormat::setNow({});
    EXPECT_EQ(line, "load: 2027-01-01 15:04:05:006");
}

}  // namespace
