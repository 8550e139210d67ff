/*
 * Gives days their Chinese calendar names and tells which days are holidays. Moments are first
 * reduced to a local yyyymmdd day; from there the work is done on that number, with lunar dates
 * looked up through a cache. Holidays come from fixed solar and lunar rules first, then from a
 * JSON table that is loaded on demand from the settings folder. The table, its version counter and
 * the lunar cache are process-wide and accessed without a lock, so calls must not overlap across
 * threads.
 */
#include "containers/CalendarUtils.h"

#include "containers/CalendarDate.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Json.h"
#include "widgets/ZEStyleResources.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

namespace containers {

namespace {

// Stems and branches both advance by one each year, so their pairs repeat after 60 years, the
// least common multiple of 10 and 12.
constexpr const char* kStems[10] = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
constexpr const char* kBranches[12] = {"子", "丑", "寅", "卯", "辰", "巳",
                                       "午", "未", "申", "酉", "戌", "亥"};
constexpr const char* kMonthNames[12] = {"正月", "二月", "三月", "四月", "五月", "六月",
                                         "七月", "八月", "九月", "十月", "冬月", "腊月"};
constexpr const char* kDayNames[30] = {"初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八",
                                       "初九", "初十", "十一", "十二", "十三", "十四", "十五", "十六",
                                       "十七", "十八", "十九", "二十", "廿一", "廿二", "廿三", "廿四",
                                       "廿五", "廿六", "廿七", "廿八", "廿九", "三十"};

// A table larger than this is no holiday table.
constexpr std::uintmax_t kMaxHolidayFile = 1 << 20;

using HolidayTable = std::map<std::string, std::map<std::string, int64_t>, std::less<>>;

// The table maps a year to its days and their values. `loaded` turns true only after a JSON object
// was read, even an empty one, which stops further load attempts.
struct HolidayState {
    HolidayTable table;
    bool loaded = false;
};

HolidayState& holidays() {
    static HolidayState state;
    return state;
}

// Counts the table's loads and clears.
uint64_t& holidaysVersionCounter() {
    // Kept outside HolidayState because clearHolidays replaces that whole object, and the count
    // must go on rising rather than restart.
    static uint64_t version = 0;
    return version;
}

// A day value: a JSON integer or text holding one; anything else, and negatives, count as 0.
int64_t dayValue(const platform::Json& v) {
    int64_t n = 0;
    if (v.is_number_integer()) {
        // Unsigned values beyond int64 are capped, since a plain cast could turn them negative.
        n = v.is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), INT64_MAX))
                                   : v.get<int64_t>();
    } else if (v.is_number_float()) {
        double d = v.get<double>();
        // The range is tested before the cast, as converting a double that int64 cannot hold is
        // undefined. Fractions are cut off: 1.9 counts as 1.
        if (!std::isfinite(d) || d < 0 || d > 1e15) return 0;
        n = static_cast<int64_t>(d);
    } else if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        // The whole text has to be a number: "2" gives 2, while "2x" and an empty text give 0.
        if (ec != std::errc() || end != s.data() + s.size()) return 0;
    }
    return n > 0 ? n : 0;
}

// Gregorian and Chinese calendars in UTC: a day is taken at its UTC noon, so no daylight-saving change
// moves it to a neighbour.
struct Calendars {
    platform::Calendar gregorian{platform::Calendar::Identifier::gregorian, platform::TimeZone::utc()};
    platform::Calendar chinese{platform::Calendar::Identifier::chinese, platform::TimeZone::utc()};
    // Drawing asks for the same days again and again.
    std::unordered_map<int64_t, LunarDay> cache;
};

Calendars& calendars() {
    static Calendars c;
    return c;
}

std::string yearName(int cycleYear) {
    if (cycleYear < 1 || cycleYear > 60) return {};
    // Cycle year 41 gives index 40, so stem 0 and branch 4: 甲辰.
    int i = cycleYear - 1;
    return std::string(kStems[i % 10]) + kBranches[i % 12];
}

std::string monthName(int month) {
    return month >= 1 && month <= 12 ? kMonthNames[month - 1] : std::string();
}

}  // namespace

LunarDay CalendarUtils::lunarDayOf(int64_t date) {
    if (CalendarCheckDate(date) != 0) return {};
    Calendars& c = calendars();
    if (auto it = c.cache.find(date); it != c.cache.end()) return it->second;
    platform::DateComponents g;
    g.year = static_cast<int>(date / 10000);
    g.month = static_cast<int>(date / 100 % 100);
    g.day = static_cast<int>(date % 100);
    g.hour = 12;
    LunarDay out;
    // Years below 1 keep the empty result, which is cached like any other.
    if (g.year >= 1) {
        if (auto moment = c.gregorian.dateFromComponents(g)) {
            platform::DateComponents l = c.chinese.components(*moment);
            out = {l.year, l.month, l.day, l.leapMonth};
        }
    }
    // Emptying the whole cache bounds its memory without tracking use; results are returned by
    // value, so no caller holds a reference into it.
    if (c.cache.size() > 4096) c.cache.clear();
    c.cache.emplace(date, out);
    return out;
}

int64_t CalendarUtils::gregorianDayOf(platform::TimeInterval date) {
    // 0 is no valid date, so the day functions answer it with an empty name or no leave.
    if (!std::isfinite(date)) return 0;
    // The local zone decides which day a moment belongs to, unlike the UTC calendars in
    // calendars(), which convert days already fixed.
    platform::Calendar gregorian(platform::Calendar::Identifier::gregorian, platform::TimeZone::local());
    platform::DateComponents g = gregorian.components(date);
    if (g.era == 0) g.year = 1 - g.year;  // before the common era
    return int64_t{g.year} * 10000 + g.month * 100 + g.day;
}

std::string CalendarUtils::getChineseCalendarWithDate(platform::TimeInterval date, int64_t type, bool* ret) {
    return chineseNameOfDay(gregorianDayOf(date), type, ret);
}

std::string CalendarUtils::chineseNameOfDay(int64_t date, int64_t type, bool* ret) {
    // Cleared first so that each early return leaves it false; only a festival name sets it.
    if (ret) *ret = false;
    LunarDay l = lunarDayOf(date);
    if (l.month == 0) return {};
    if (type == 1) return yearName(l.cycleYear);
    if (type == 2) return monthName(l.month);
    int64_t year = date / 10000, month = date / 100 % 100, day = date % 100;
    // A leap month repeats a month's number but holds none of its festivals.
    const char* festival = nullptr;
    // The first match wins when two festivals share a day: on 20201001, also the 15th of the
    // eighth lunar month, the name is 中秋节, not 国庆节.
    if (month == 1 && day == 1)
        festival = "元旦";
    else if (!l.leap && l.month == 1 && l.day == 1)
        festival = "春节";
    else if (month == 4 && day == getQingming(year))
        festival = "清明节";
    else if (month == 5 && day == 1)
        festival = "劳动节";
    else if (!l.leap && l.month == 5 && l.day == 5)
        festival = "端午节";
    else if (!l.leap && l.month == 8 && l.day == 15)
        festival = "中秋节";
    else if (month == 10 && day == 1)
        festival = "国庆节";
    if (festival) {
        if (ret) *ret = true;
        return festival;
    }
    // The first day of a lunar month shows the month's name in place of 初一.
    if (l.day == 1) return monthName(l.month);
    return l.day >= 1 && l.day <= 30 ? kDayNames[l.day - 1] : std::string();
}

int64_t CalendarUtils::isLeave(platform::TimeInterval date) {
    return isLeaveOfDay(gregorianDayOf(date));
}

int64_t CalendarUtils::isLeaveOfDay(int64_t date) {
    // A failed load leaves `loaded` false, so the next call tries again; the fixed rules below
    // work without the table.
    if (!holidays().loaded) initHoliday();
    if (CalendarCheckDate(date) != 0) return 0;
    int64_t year = date / 10000, month = date / 100 % 100, day = date % 100;
    if (month == 1 && day == 1) return 1;
    // getQingming gives 0 for years it does not cover, which no valid day equals.
    if (month == 4 && day == getQingming(year)) return 1;
    if (month == 5 && day == 1) return 1;
    if (month == 10 && day <= 7) return 1;
    LunarDay l = lunarDayOf(date);
    if (!l.leap) {
        if (l.month == 1 && l.day >= 1 && l.day <= 6) return 1;
        if (l.month == 5 && l.day == 5) return 1;
        if (l.month == 8 && l.day == 15) return 1;
    }
    // Reached only when no fixed rule matched, so the table can add days but not cancel a built-in
    // holiday. Its value is returned as stored and may be other than 1.
    return getLeaveFromJson(date);
}

int64_t CalendarUtils::getQingming(int64_t year) {
    if (year < 1900 || year > 2099) return 0;
    int64_t y = year % 100;
    double c = year < 2000 ? 5.59 : 4.81;
    // For 2024: 24 * 0.2422 + 4.81 = 10.62, floored to 10, minus 24 / 4 = 6, gives 4 April. The
    // constant differs by century.
    return static_cast<int64_t>(std::floor(static_cast<double>(y) * 0.2422 + c)) - y / 4;
}

void CalendarUtils::initHoliday() {
    std::string folder = widgets::ZEStyleResources::current().settingFolderPath();
    if (folder.empty()) return;
    std::string path = folder + "/base/Holidays.json";
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    // A missing or oversized file is dropped before anything is cleared, so the present table and
    // version stay as they are.
    if (ec || size > kMaxHolidayFile) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::ostringstream text;
    text << in.rdbuf();
    loadHolidayText(text.str());
}

bool CalendarUtils::loadHolidayText(std::string_view text) {
    HolidayState& state = holidays();
    // The old table goes before parsing, so a text that fails to parse leaves no holidays rather
    // than outdated ones.
    state.table.clear();
    state.loaded = false;
    ++holidaysVersionCounter();
    auto json = platform::parseJson(text);
    if (!json || !json->is_object()) return false;
    for (const auto& [year, days] : json->items()) {
        if (!days.is_object()) continue;
        auto& row = state.table[year];
        // Keys are kept as written and must match getLeaveFromJson's form, month and day without a
        // leading zero: "209" for 9 February.
        for (const auto& [key, value] : days.items()) row[key] = dayValue(value);
    }
    state.loaded = true;
    return true;
}

void CalendarUtils::clearHolidays() {
    // This also resets `loaded`, so the next isLeaveOfDay or holidaysVersion call reads the file
    // again.
    holidays() = {};
    ++holidaysVersionCounter();
}

uint64_t CalendarUtils::holidaysVersion() {
    // Loading first lets the returned number include that load; otherwise it would go stale at the
    // first holiday query.
    if (!holidays().loaded) initHoliday();
    return holidaysVersionCounter();
}

bool CalendarUtils::holidaysLoaded() {
    return holidays().loaded;
}

int64_t CalendarUtils::getLeaveFromJson(int64_t date) {
    const HolidayState& state = holidays();
    if (!state.loaded) return 0;
    auto year = state.table.find(std::to_string(date / 10000));
    if (year == state.table.end()) return 0;
    // 20241005 looks up "2024", then "1005". This function does not load the table itself; an
    // absent table, year or day gives 0.
    auto day = year->second.find(std::to_string(date % 10000));
    return day == year->second.end() ? 0 : day->second;
}

}  // namespace containers
