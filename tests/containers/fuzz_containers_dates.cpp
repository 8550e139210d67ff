// Any bytes as a rest-day table, as yyyymmdd dates and as date-picker texts with their format: the
// table either loads or is refused, every day value read from it is 0 or positive, the date functions
// answer a valid date, a bounded weekday or the error value, never reading past the month table, and a
// picker text gives a day within the years 1 ... 9999 or none.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "containers/CalendarDate.h"
#include "containers/CalendarUtils.h"
#include "containers/ZEUIDatePicker.h"
#include "platform/foundation/Calendar.h"

using namespace containers;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 12 && data[0] == 'D') {
        int32_t a, b;
        std::memcpy(&a, data + 1, 4);
        std::memcpy(&b, data + 5, 4);
        int32_t w = CalendarWeekdayOfDate(a);
        if (w != kCalendarError && (w <= -7 || w >= 7)) std::abort();
        int32_t check = CalendarCheckDate(a);
        if (check < -2 || check > 0) std::abort();
        int32_t added = CalendarAddDays(a, b % 4000000);
        // Within the years 1 ... 9999 a sum of days is a valid date and goes back where it came from.
        if (check == 0 && a >= 10101 && a <= 99991231 && added >= 10101 && added <= 99991231) {
            if (CalendarCheckDate(added) != 0) std::abort();
            if (CalendarDaysBetween(a, added) != b % 4000000) std::abort();
        }
        int32_t months = CalendarAddMonths(a, b);
        if (check == 0 && a >= 10101 && a <= 99991231 && months >= 10101 && months <= 99991231 &&
            CalendarCheckDate(months) != 0)
            std::abort();
        (void)CalendarMonthsBetween(a, b);
        if (check == 0 && a >= 19000101 && a <= 21001231) {
            bool festival = false;
            (void)CalendarUtils::chineseNameOfDay(a, b & 3, &festival);
        }
        return 0;
    }
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (size >= 1 && data[0] == 'P') {
        // "P" format "\n" text; no line break: the default day format.
        std::string_view rest = text.substr(1);
        const size_t cut = rest.find('\n');
        const std::string format = cut == std::string_view::npos ? "yyyy/MM/dd" : std::string(rest.substr(0, cut));
        const std::string value(cut == std::string_view::npos ? rest : rest.substr(cut + 1));
        if (auto date = ZEUIDatePicker::dateFromText(value, format)) {
            static const platform::Calendar calendar(platform::Calendar::Identifier::gregorian);
            const platform::DateComponents c = calendar.components(*date);
            if (c.era != 1 || c.year < 1 || c.year > 9999) std::abort();
        }
        return 0;
    }
    CalendarUtils::loadHolidayText(text);
    for (int64_t date : {20240101, 20240204, 20241008, 20250101, 0}) {
        if (CalendarUtils::getLeaveFromJson(date) < 0) std::abort();
    }
    return 0;
}
