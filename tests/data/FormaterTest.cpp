#include "data/DataStartUp.h"
#include "data/ZEFormater.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// d0 is the count of decimals used when the control string sets none: "K" with 1 turns 2e9 into
// "2.0B", while "1xW" brings its own single decimal.
struct FormaterNumberCase {
    const char* control;
    double value;
    int d0;
    const char* expected;
};

TEST(FormaterTest, NumbersByControlString) {
    // W divides by 10,000 or 100,000,000: 56789 becomes 5.68万 and 318000000 becomes 3.18亿, while
    // 9999 lies below the first step and stays whole. A lower-case k groups digits by thousands,
    // whereas a capital K scales them, and Z drops trailing zeros.
    const FormaterNumberCase cases[] = {
        {"2W S元", 318000000, 2, "3.18亿元"},
        {"2W S元", 56789, 2, "5.68万元"},
        {"2W S元", 5678, 2, "5678元"},
        {"k", 3097531.5, 2, "3,097,531.50"},
        {"A", 98765, 2, "987.65"},
        {"P+ 1K", 0, 2, "0"},
        {"P+ 1K", 2500, 2, "+2.5K"},
        {"Z", 1.5, 3, "1.5"},
        {"2W", 9999, 2, "9999"},
        {"2W", 10000, 2, "1.00万"},
        {"2W", -250000000, 2, "-2.50亿"},
        {"K", 1500, 2, "1.50K"},
        {"K", 1e15, 2, "1000000000000000.00"},
        {"K", 1e13, 2, "10.00E"},
        {"K", 2e9, 1, "2.0B"},
        {"2k", 1234567.891, 2, "1234568"},
        {"k", -876543, 0, "-876,543"},
        {"k", 987, 0, "987"},
        {"Wx", 123456, 2, "123456.00"},
        {"1xW", 123456, 2, "12.3万"},
        {"P+", -5, 2, "-5.00"},
        {"P$", -5, 2, "$-5.00"},
        {"S", 1, 2, "1.00"},
        {"Z", 2.5, 3, "2.5"},
        {"Z", 3, 3, "3"},
        {"Z", 100, 0, "100"},
        {"2W k", 123456, 2, "12.35万"},
        {"P+ k", 1234, 2, "+1,234.00"},
        {"%+.1f%%", 2.26, 2, "+2.3%"},
        {"%+.0f k", 123456, 2, "+123,456"},
        {"I-- Cred 2W", 20000, 2, "2.00万"},
        {"2W  S元", 56789, 2, "5.68万元"},
    };
    data::ZEFormater f;
    for (const auto& c : cases) {
        // Each case gets a new request because formatting can change the one it is given, both its
        // value and its control string.
        data::ZEFormatInfo request;
        request.originalValue = platform::Value(c.value);
        request.formatParam = c.control;
        request.decBackService = c.d0;
        EXPECT_EQ(f.formatDouble(request).value_or("<none>"), c.expected) << c.control << " on " << c.value;
    }
}

TEST(FormaterTest, ExplicitFormatTakesOneFloatingConversionOnly) {
    // Anything but one floating conversion stays text; a token without one falls back to the decimals.
    const FormaterNumberCase cases[] = {
        {"%d", 5, 2, "5.00"},
        {"%s", 5, 2, "5.00"},
        {"%n", 5, 2, "5.00"},
        {"%999999f", 1, 2, "1.00"},
        {"%.1f%.2f", 1.26, 2, "1.3%.2f"},
        {"%.1fy%s%n", 1.26, 2, "1.3y%s%n"},
        {"%08.3e", 1234.6, 2, "1.235e+03"},
        {"%5.1f", 1.25, 2, "  1.2"},
    };
    data::ZEFormater f;
    for (const auto& c : cases) EXPECT_EQ(f.formatNumber(c.value, c.control, c.d0), c.expected) << c.control;
}

TEST(FormaterTest, NumbersWithoutControlString) {
    data::ZEFormater f;
    // The operation comes in as a member pointer, so one helper serves all the formatting methods
    // of this signature.
    auto run = [&](std::optional<std::string> (data::ZEFormater::*op)(data::ZEFormatInfo&), platform::Value v,
                   int d0) {
        data::ZEFormatInfo request;
        request.originalValue = v;
        request.decBackService = d0;
        return (f.*op)(request).value_or("<none>");
    };
    EXPECT_EQ(run(&data::ZEFormater::formatDouble, 1.23456, 4), "1.2346");
    // A count of decimals that is too large is not cut to a limit but replaced by two: 11 here,
    // and 9 for formatData below.
    EXPECT_EQ(run(&data::ZEFormater::formatDouble, 1.5, 11), "1.50");
    EXPECT_EQ(run(&data::ZEFormater::formatData, 1.2345678, 3), "1.235");
    EXPECT_EQ(run(&data::ZEFormater::formatData, 1.2345678, 9), "1.23");
    EXPECT_EQ(run(&data::ZEFormater::formatInteger, int64_t{-5}, 2), "-5");
    EXPECT_EQ(run(&data::ZEFormater::formatUnsignedInteger, UINT64_MAX, 2), "18446744073709551615");
    EXPECT_EQ(run(&data::ZEFormater::formatDouble, platform::Value(), 2), "<none>");

    data::ZEFormatInfo request;
    request.originalValue = platform::Value(int64_t{56789});
    request.formatParam = "2W";
    request.decBackService = 2;
    EXPECT_EQ(f.formatInteger(request), "5.68万");
    // With a control string, formatInteger replaces the request's integer by a double in place.
    EXPECT_EQ(request.originalValue.type(), platform::Value(1.0).type());
}

TEST(FormaterTest, TextsInvalidTextsAndColours) {
    data::ZEFormater f;
    const struct {
        const char* control;
        const char* value;
        const char* expected;
    } texts[] = {{"w", "600000.SH", "600000"}, {"U", "abc", "ABC"}, {"|", "a|b", "a"},
                 {"L", "AbC", "abc"},      {"x", "a.b", "a.b"},  {"w U", "ab.cd", "AB"}};
    for (const auto& c : texts) {
        data::ZEFormatInfo request;
        request.originalValue = platform::Value(c.value);
        request.formatParam = c.control;
        EXPECT_EQ(f.formatText(request), c.expected) << c.control;
    }
    // Only the colour token is removed and the spaces around it stay, hence the two in a row; the
    // number table ends with that very string.
    EXPECT_EQ(f.filterFormatParam("2W Cred S元"), "2W  S元");
    EXPECT_EQ(f.filterFormatParam("2W"), "2W");
    EXPECT_EQ(f.filterFormatParam(std::nullopt), std::nullopt);
    EXPECT_EQ(f.formatInvalidData("I"), "");
    EXPECT_EQ(f.formatInvalidData("2W I--"), "--");
    EXPECT_EQ(f.formatInvalidData("2W"), std::nullopt);
    EXPECT_EQ(f.formatColor("C"), std::nullopt);
    EXPECT_EQ(f.formatColor("2W cred"), "red");
}

// The first argument is the offset from UTC in quarter hours, so 32 is +8:00 and 23 is +5:45; the
// second picks one of the places sharing that offset. An offset or index without an entry gives an
// empty name.
TEST(FormaterTest, ZoneNameTable) {
    EXPECT_EQ(data::ZEFormater::zoneName(32, 6), "克拉斯诺亚尔斯克");
    // The size is in bytes: eight characters of three UTF-8 bytes each.
    EXPECT_EQ(data::ZEFormater::zoneName(32, 6).size(), 24u);
    EXPECT_EQ(data::ZEFormater::zoneName(-48, 0), "国际日期变更线西");
    EXPECT_EQ(data::ZEFormater::zoneName(23, 0), "加德满都");
    EXPECT_EQ(data::ZEFormater::zoneName(4, 20), "中非西部");
    EXPECT_EQ(data::ZEFormater::zoneName(4, 21), "");
    EXPECT_EQ(data::ZEFormater::zoneName(49, 0), "");
    EXPECT_EQ(data::ZEFormater::zoneName(1, 0), "");
}

// Milliseconds of a clock reading taken as if it were UTC; the value's own offset travels
// separately in the packed date.
int64_t wallMs(int y, int mo, int d, int h, int mi) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    return static_cast<int64_t>(timegm(&t)) * 1000;
}

class FormaterDateTest : public ::testing::Test {
  protected:
    // "source" shows each value by its own clock, and now is given in seconds, hence the division
    // by 1000.
    void SetUp() override {
        f.setLocalTimeZone(platform::TimeZone::utc());
        f.setNow([] { return static_cast<double>(wallMs(2024, 3, 1, 12, 0)) / 1000; });
        f.setDisplayTimeZone("source");
    }
    // halves comes last here but before index in the packed date, so the order changes when p is
    // built.
    std::string format(int64_t wall, int quarters, std::optional<std::string> pattern, int index = 0,
                       int halves = 0) {
        data::PackedDateTime p{wall, quarters, halves, index};
        data::ZEFormatInfo request;
        request.originalValue = platform::Value(p.pack());
        request.formatParam = std::move(pattern);
        return f.formatDateTime(request).value_or("<none>");
    }
    data::ZEFormater f;
};

TEST_F(FormaterDateTest, OwnZoneDisplayZoneAndZoneNames) {
    int64_t ten = wallMs(2024, 3, 1, 10, 0);
    EXPECT_EQ(format(ten, 32, "yyyy-MM-dd HH:mm R"), "2024-03-01 10:00 北京");
    // R names the offset's first place, r the one chosen by the index, here 6.
    EXPECT_EQ(format(ten, 32, "HH:mm r", 6), "10:00 克拉斯诺亚尔斯克");
    EXPECT_EQ(format(ten, -14, "HH:mm R"), "10:00 纽芬兰");
    // From here values are converted: 10:00 at -14 quarters, which is -3:30, becomes 13:30 UTC.
    f.setDisplayTimeZone("UTC");
    // Quarter-hour offsets keep their minutes: -3:30, -4:30, +5:45, +5:30.
    EXPECT_EQ(format(ten, -14, "HH:mm"), "13:30");
    EXPECT_EQ(format(ten, -14, "HH:mm", 0, 1), "13:30");
    EXPECT_EQ(format(ten, -18, "HH:mm"), "14:30");
    EXPECT_EQ(format(ten, 23, "HH:mm"), "04:15");
    EXPECT_EQ(format(ten, 22, "HH:mm", 0, 1), "04:30");
    // Values of different zones one after another each keep their own.
    EXPECT_EQ(format(ten, 32, "HH:mm"), "02:00");
    EXPECT_EQ(format(ten, -32, "HH:mm"), "18:00");
    EXPECT_EQ(format(ten, 32, "HH:mm R"), "02:00 伦敦");
    f.setDisplayTimeZone("Asia/Shanghai");
    EXPECT_EQ(format(ten, 0, "HH:mm R"), "18:00 北京");
    // An unknown zone name falls back to the value's own clock; the local zone would have given
    // 01:00.
    f.setDisplayTimeZone("No/Such_Zone");
    EXPECT_EQ(format(ten, 36, "HH:mm"), "10:00");
}

TEST_F(FormaterDateTest, LocalMarkerTodayAlternativesAndDefaults) {
    data::PackedDateTime p{wallMs(2024, 3, 1, 10, 0), 32, 0, 0};
    data::ZEFormatInfo request;
    request.originalValue = platform::Value(p.pack());
    request.formatParam = "HH:mmL";
    EXPECT_EQ(f.formatDateTime(request), "02:00");
    // The trailing L asks for the local zone, UTC here, and is taken out of the request's pattern.
    EXPECT_EQ(request.formatParam, "HH:mm");

    // The first pattern serves values of today, by the pinned clock, and the second other days;
    // three alternatives fall back to the default layout.
    EXPECT_EQ(format(wallMs(2024, 3, 1, 9, 5), 0, "HH:mm or MM-dd"), "09:05");
    EXPECT_EQ(format(wallMs(2024, 2, 29, 9, 5), 0, "HH:mm or MM-dd"), "02-29");
    EXPECT_EQ(format(wallMs(2024, 2, 29, 9, 5), 0, "a or b or c"), "2024/02/29 09:05:00");
    // No pattern: the machine's zone, date only when the value's own clock reads midnight.
    EXPECT_EQ(format(wallMs(2024, 3, 1, 0, 0), 32, std::nullopt), "2024/02/29");
    EXPECT_EQ(format(wallMs(2024, 3, 1, 9, 0), 32, std::nullopt), "2024/03/01 01:00:00");
    EXPECT_EQ(format(-wallMs(1970, 1, 2, 0, 0), 0, "yyyy-MM-dd"), "1969-12-31");

    data::ZEFormatInfo date;
    // A day past the month's end rolls over: February 2024 has 29 days, so the 30th becomes March
    // 1.
    date.originalValue = platform::Value(20240230);
    date.formatParam = "yyyy-MM-dd";
    EXPECT_EQ(f.formatDate(date), "2024-03-01");
}

TEST(FormaterSharedTest, DefaultFormaterServesReceivedTables) {
    data::ZEFormater& shared = data::ZEFormater::defaultFormater();
    EXPECT_EQ(&shared, &data::ZEFormater::defaultFormater());
    // The cast brings both addresses to the same type, so the comparison shows that the two
    // accessors hand out one object.
    EXPECT_EQ(static_cast<connection::ZHFCValueFormatter*>(&shared),
              &connection::ZHFCValueFormatter::defaultFormater());
}

// The application's setting ("timeZone" of its session store) is read at each format, so a setting
// read after the start holds from then on.
TEST(FormaterSharedTest, StartUpHandsTheFormatterTheApplicationsZoneSetting) {
    std::string setting = "UTC";
    // The callback reads setting by reference, which is why the assignments below take effect
    // without another start.
    data::startUp({[&] { return setting; }, std::string("zh_CN")});
    data::ZEFormater& f = data::ZEFormater::defaultFormater();
    auto format = [&] {
        data::PackedDateTime p{wallMs(2024, 3, 1, 10, 0), 32, 0, 0};
        data::ZEFormatInfo request;
        request.originalValue = platform::Value(p.pack());
        request.formatParam = "HH:mm";
        return f.formatDateTime(request).value_or("<none>");
    };
    EXPECT_EQ(format(), "02:00");
    setting = "source";
    EXPECT_EQ(format(), "10:00");
    setting = "Asia/Tokyo";
    EXPECT_EQ(format(), "11:00");
    // The shared formatter outlives this test, so the callback must go before the local setting it
    // refers to.
    f.setDisplayTimeZoneSource(nullptr);
}

}  // namespace
