// Display texts of packed date-times, numbers with unit letters and identifiers, for the chart views,
// pickers, the value formatter and page scripts ("cwindow"). Main thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace data {

struct CommonFormat {
    // The broken-down UTC time of the packed value's whole seconds (no zone offset applied) and, in
    // `ms`, its millisecond part. Values before 1970 (bit 47) break down to years before 1970.
    static std::tm calcDateTime(int64_t packed, int64_t* ms);

    // Tokens YYYY/yyyy, YY/yy, MM, DD/dd, hh/HH, mm, ss, SSS, W (weekday) and R (zone name), each at
    // its first occurrence; "a or b" picks a for a value on today's date in the value's zone. Without
    // a format: "yyyy/MM/dd", plus " HH:mm:ss" when the time is not midnight.
    static std::string formatDateTimeString(int64_t packed, const char* format);
    // Through the shared value formatter.
    static std::string formatDateTime(int64_t value, const std::string& format);

    // A number by the first "%[digits.]K|W|k" unit field of `format` (thousands, ten-thousands or
    // comma groups); that field is cut out of `format`, whose rest the caller appends. Without such a
    // field: the value with `defaultDec` decimals and `format` untouched.
    static std::string formatDataString(double value, std::string* format, int32_t defaultDec);

    // Trailing zeros after a decimal point, then a bare point: 1.500 -> 1.5, 2.000 -> 2, 100 stays.
    static std::optional<std::string> deleteSuffixZeroAndPoint(const std::optional<std::string>& text);

    // A new random identifier: 36 upper-case characters in 8-4-4-4-12 groups.
    static std::string getGUID();

    // "<tag>: yyyy-MM-dd HH:mm:ss:SSS" of the current time (local) to the system log.
    static void outputDebugTime(const std::string& tag);

    // Tests inject "now" in milliseconds since 1970; an empty function restores the system clock.
    static void setNow(std::function<int64_t()> now);
};

}  // namespace data
