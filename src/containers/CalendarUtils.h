#pragma once

#include "platform/foundation/TimeZone.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace containers {

// A day in the Chinese lunisolar calendar: place in the 60-year cycle (1 ... 60), month (1 ... 12, a
// leap month carries the number it repeats with `leap` set) and day (1 ... 30). Zeroes when unknown.
struct LunarDay {
    int cycleYear = 0;
    int month = 0;
    int day = 0;
    bool leap = false;
};

// Lunar day names, fixed legal holidays and the rest-day table "Holidays.json" of the setting folder.
// Main thread only; the table is loaded lazily and kept once loaded.
class CalendarUtils {
  public:
    // Type 1: the cycle year's name; type 2: the lunar month's name; any other type: a festival name
    // (`ret` true) or else the month name on a lunar first day, the day name otherwise.
    static std::string getChineseCalendarWithDate(platform::TimeInterval date, int64_t type,
                                                  bool* ret = nullptr);
    // The same for a Gregorian yyyymmdd day ("" for an invalid date).
    static std::string chineseNameOfDay(int64_t date, int64_t type, bool* ret = nullptr);
    // 1 for a fixed legal holiday, else the table's value for the day (0 when absent).
    static int64_t isLeave(platform::TimeInterval date);
    static int64_t isLeaveOfDay(int64_t date);
    // The April day of Qingming; 0 outside 1900 ... 2099.
    static int64_t getQingming(int64_t year);
    // (Re)loads the table from the setting folder's "base/Holidays.json".
    static void initHoliday();
    // The table's integer for a yyyymmdd day: 0 when not loaded, the year or the day is missing.
    static int64_t getLeaveFromJson(int64_t date);

    // Replaces the table by a document's text; false (table emptied) for text that is no JSON object.
    static bool loadHolidayText(std::string_view text);
    static void clearHolidays();
    static bool holidaysLoaded();
    // Changes whenever the table is loaded or cleared, so what was read from it can be kept until then.
    // Loads the table first when it is not loaded, as isLeaveOfDay does.
    static uint64_t holidaysVersion();

    // The lunar day of a Gregorian yyyymmdd day, from the platform's Chinese calendar.
    static LunarDay lunarDayOf(int64_t date);
    // The local Gregorian yyyymmdd day of a moment.
    static int64_t gregorianDayOf(platform::TimeInterval date);
};

}  // namespace containers
