/*
 * Turns packed date-times and numbers into display text, and makes random identifiers. A packed
 * value holds milliseconds in its low 48 bits, an index for the zone name in bits 51 to 55 and a
 * signed zone byte on top; calcDateTime breaks it down and formatDateTimeString puts the fields
 * into a pattern. Numbers go through formatDataString, which reads a unit field, scales the value
 * and prints it with fixedText. The replaceable clock behind nowMs is shared state, read for the
 * "today" test and the debug time.
 */
#include "data/CommonFormat.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>

#include "data/SystemLog.h"
#include "data/ZEFormater.h"

namespace data {
namespace {

// Sign and magnitude, not two's complement: bits 0 to 46 count milliseconds and bit 47 makes them
// negative, so one second before 1970 is kSignBit | 1000.
constexpr int64_t kMagnitudeMaskCommonFormat = (int64_t{1} << 47) - 1;
constexpr int64_t kSignBit = int64_t{1} << 47;
// Seconds of 400 Gregorian years (146,097 days): the calendar repeats after them.
constexpr int64_t kFourCenturies = 12'622'780'800;
constexpr const char* kWeekdays[] = {"日", "一", "二", "三", "四", "五", "六"};
constexpr const char* kFixedPatterns[] = {"%1.0f", "%3.1f", "%4.2f", "%5.3f", "%6.4f",
                                          "%7.5f", "%8.6f", "%9.7f", "%10.8f"};

std::function<int64_t()>& nowSlot() {
    static std::function<int64_t()> now;
    return now;
}

int64_t nowMs() {
    if (nowSlot()) return nowSlot()();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string printed(const char* pattern, double v) {
    char buffer[64];
    // snprintf returns the length the text needs, not what it wrote, so a longer text is printed
    // again into a string with room for the terminator.
    int n = std::snprintf(buffer, sizeof buffer, pattern, v);
    if (n <= 0) return {};
    if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), pattern, v);
    out.resize(static_cast<size_t>(n));
    return out;
}

// What printf's kFixedPatterns[decimals] gives: every pattern's width is below the shortest text of
// its decimals, so a finite value prints as its correctly rounded digits alone, which to_chars makes
// without reading a pattern (a page formats every number cell of every row).
std::string fixedText(double v, int decimals) {
    // Infinity and NaN take the printf path, where the pattern's width pads them: "inf" with 2
    // decimals becomes " inf". `decimals` must be 0 to 8, as it indexes kFixedPatterns.
    if (std::isfinite(v)) {
        char buffer[400];  // 309 integer digits, the point and 8 decimals at the most
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
        if (r.ec == std::errc()) return std::string(buffer, r.ptr);
    }
    return printed(kFixedPatterns[decimals], v);
}

// 0 none, 1 one, anything else two decimals.
int unitDecimals(double decimals) {
    return decimals == 0 ? 0 : decimals == 1 ? 1 : 2;
}

void groupThousands(std::string& s) {
    size_t start = !s.empty() && s[0] == '-' ? 1 : 0;
    size_t end = start;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
    // Working from the right keeps the positions still to visit valid: "-1234567.89" has start 1
    // and end 8, gets commas at 5 and then 2, and becomes "-1,234,567.89".
    for (size_t p = end; p >= start + 4; p -= 3) s.insert(p - 3, 1, ',');
}

// Overwrites the first `token` (else the first `other`) with `digits`.
void replaceFirst(std::string& text, const char* token, const char* other, std::string_view digits) {
    size_t at = text.find(token);
    if (at == std::string::npos && other) at = text.find(other);
    if (at == std::string::npos) return;
    // The length of `token` is cut whichever of the two matched, so `other` must be just as long.
    text.replace(at, std::strlen(token), digits);
}

// Fixed-width decimal digits of 0 <= v (the leading ones dropped past the width), without the cost
// of a formatted print: a page of times formats each field of every row.
template <size_t Width>
std::array<char, Width> digitsOf(int v) {
    std::array<char, Width> out{};
    for (size_t i = Width; i-- > 0; v /= 10) out[i] = static_cast<char>('0' + v % 10);
    return out;
}

template <size_t Width>
std::string_view view(const std::array<char, Width>& a) {
    return {a.data(), Width};
}

}  // namespace

std::tm CommonFormat::calcDateTime(int64_t packed, int64_t* ms) {
    int64_t magnitude = packed & kMagnitudeMaskCommonFormat;
    int64_t seconds = magnitude / 1000;
    if (ms) *ms = magnitude % 1000;
    if (packed & kSignBit) seconds = -seconds;
    int64_t cycles = 0;
    if (seconds < 0) {
        // gmtime_r gets a time moved up by the fewest 400-year cycles that make it non-negative,
        // and the years are taken off afterwards. -1 second gives 1 cycle and 2369-12-31 23:59:59,
        // which becomes 1969. The weekday holds too, since 146,097 days are whole weeks.
        cycles = (-seconds + kFourCenturies - 1) / kFourCenturies;
        seconds += cycles * kFourCenturies;
    }
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm out{};
    gmtime_r(&t, &out);
    out.tm_year -= static_cast<int>(400 * cycles);
    return out;
}

std::string CommonFormat::formatDateTimeString(int64_t packed, const char* format) {
    int64_t ms = 0;
    std::tm t = calcDateTime(packed, &ms);
    int year = t.tm_year + 1900;
    int month = t.tm_mon + 1;
    char buffer[96];
    if (!format) {
        if (t.tm_hour == 0 && t.tm_min == 0 && t.tm_sec == 0)
            std::snprintf(buffer, sizeof buffer, "%d/%02d/%02d", year, month, t.tm_mday);
        else
            std::snprintf(buffer, sizeof buffer, "%d/%02d/%02d %02d:%02d:%02d", year, month, t.tm_mday,
                          t.tm_hour, t.tm_min, t.tm_sec);
        return buffer;
    }
    // The format is cut to 63 bytes; the text grows past that only by the names put in below.
    std::string text(format, strnlen(format, 63));
    auto zoneByte = static_cast<int8_t>(static_cast<uint64_t>(packed) >> 56);
    // "hh:mm or MM/DD" shows the time for a value of today and the date otherwise. calcDateTime
    // adds no offset, so the clock is moved into the value's zone instead: a zone byte of 32 is 8
    // hours, 28,800 seconds.
    if (size_t at = text.find(" or "); at != std::string::npos) {
        int64_t zoneSeconds = static_cast<int64_t>(zoneByte / 4) * 3600;
        int64_t todaySeconds = nowMs() / 1000 + zoneSeconds;
        std::time_t now = static_cast<std::time_t>(todaySeconds);
        std::tm today{};
        gmtime_r(&now, &today);
        bool same = today.tm_year == t.tm_year && today.tm_mon == t.tm_mon && today.tm_mday == t.tm_mday;
        text = same ? text.substr(0, at) : text.substr(at + 4);
    }
    std::snprintf(buffer, sizeof buffer, "%04d", year);
    // YYYY has to go before YY, which would otherwise match its first half. Only case tells MM,
    // the month, from mm, the minute, so neither has an alternative spelling.
    replaceFirst(text, "YYYY", "yyyy", std::string_view(buffer, 4));
    // The double remainder keeps the number within 0 to 99 for digitsOf when the year is negative:
    // -5 gives 95.
    replaceFirst(text, "YY", "yy", view(digitsOf<2>(((year % 100) + 100) % 100)));
    replaceFirst(text, "MM", nullptr, view(digitsOf<2>(month)));
    replaceFirst(text, "DD", "dd", view(digitsOf<2>(t.tm_mday)));
    replaceFirst(text, "hh", "HH", view(digitsOf<2>(t.tm_hour)));
    replaceFirst(text, "mm", nullptr, view(digitsOf<2>(t.tm_min)));
    replaceFirst(text, "ss", nullptr, view(digitsOf<2>(t.tm_sec)));
    replaceFirst(text, "SSS", nullptr, view(digitsOf<3>(static_cast<int>(ms))));
    if (size_t at = text.find('W'); at != std::string::npos) text.replace(at, 1, kWeekdays[t.tm_wday % 7]);
    // Put in last, so that letters of the zone name are not taken for tokens such as W.
    if (size_t at = text.find('R'); at != std::string::npos) {
        int index = static_cast<int>((static_cast<uint64_t>(packed) >> 51) & 31);
        // A zone byte without a row in the table leaves the letter.
        std::string_view name = ZEFormater::zoneName(zoneByte, index);
        if (!name.empty()) text.replace(at, 1, name);
    }
    return text;
}

std::string CommonFormat::formatDateTime(int64_t value, const std::string& format) {
    ZEFormatInfo request;
    request.formatParam = format;
    request.originalValue = platform::Value(value);
    return ZEFormater::defaultFormater().formatDateTime(request).value_or("");
}

std::string CommonFormat::formatDataString(double value, std::string* format, int32_t defaultDec) {
    // Plain output takes 0 to 8 decimals as asked, else 2. Beside a unit field defaultDec is
    // narrowed to 0, 1 or 2, so 4 means four decimals here but two there.
    const int plainDecimals = defaultDec >= 0 && defaultDec <= 8 ? defaultDec : 2;
    if (!format || format->size() < 2) return fixedText(value, plainDecimals);
    const std::string& f = *format;
    auto isDigitOrPoint = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
    auto isUnit = [](char c) { return c == 'K' || c == 'W' || c == 'k'; };
    size_t percent = std::string::npos;
    // Settles on the first % followed by a digit, point or unit letter; if no unit ends that
    // field, later ones are not tried.
    for (size_t i = 0; i + 1 < f.size(); ++i)
        if (f[i] == '%' && (isDigitOrPoint(f[i + 1]) || isUnit(f[i + 1]))) {
            percent = i;
            break;
        }
    if (percent == std::string::npos) return fixedText(value, plainDecimals);
    size_t unitAt = percent + 1;
    while (unitAt < f.size() && isDigitOrPoint(f[unitAt])) ++unitAt;
    if (unitAt >= f.size() || !isUnit(f[unitAt])) return fixedText(value, plainDecimals);
    std::string field = f.substr(percent + 1, unitAt - percent - 1);
    // The digits are read as a number times ten: ".1" gives 1 and one decimal, ".2" gives 2 and
    // two, and no digits give 0 and none.
    const int decimals = unitDecimals(std::trunc(std::strtod(field.c_str(), nullptr) * 10));
    const int defaultDecimals = unitDecimals(defaultDec);

    std::string out;
    switch (f[unitAt]) {
        case 'K': {
            // Each limit is the upper bound of its unit, and the divisor grows along: 2,500,000
            // passes 1e6, is divided by 1e6 and prints as "2.50M" with two decimals. From 1e15 on
            // no unit fits and the undivided value is printed.
            static constexpr std::array<std::pair<double, const char*>, 4> kSteps{
                {{1e6, "K"}, {1e9, "M"}, {1e12, "B"}, {1e15, "E"}}};
            if (value < 1e3) {
                out = fixedText(value, defaultDecimals);
                break;
            }
            double divisor = 1e3;
            const char* unit = nullptr;
            for (const auto& [limit, name] : kSteps) {
                if (value < limit) {
                    unit = name;
                    break;
                }
                divisor *= 1e3;
            }
            out = unit ? fixedText(value / divisor, decimals).append(unit) : fixedText(value, decimals);
            break;
        }
        case 'W':
            if (value < 1e4)
                out = fixedText(value, defaultDecimals);
            else if (value < 1e8)
                out = fixedText(value / 1e4, decimals).append("万");
            else
                out = fixedText(value / 1e8, decimals).append("亿");
            break;
        default:
            out = fixedText(value, decimals);
            groupThousands(out);
            break;
    }
    // `f` refers to this same string, so the field is cut only after its last use. "%.2K/s" leaves
    // "/s".
    format->erase(percent, unitAt - percent + 1);
    return out;
}

std::optional<std::string> CommonFormat::deleteSuffixZeroAndPoint(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string s = *text;
    size_t point = s.find('.');
    // Only the zeros of a fraction go: "100" keeps its zeros, "1.0e10" its exponent.
    if (point == std::string::npos || s.find_first_not_of("0123456789", point + 1) != std::string::npos)
        return s;
    while (s.back() == '0') s.pop_back();
    // The zeros stop at the point at the latest, so "2.000" is "2." here and loses the point too.
    if (s.back() == '.') s.pop_back();
    return s;
}

std::string CommonFormat::getGUID() {
    static std::mt19937_64 engine{std::random_device{}()};
    std::array<uint8_t, 16> bytes;
    for (size_t i = 0; i < bytes.size(); i += 8) {
        uint64_t r = engine();
        std::memcpy(bytes.data() + i, &r, 8);
    }
    // Version 4 in the high half of byte 6 and the variant bits 10 on top of byte 8 mark a random
    // UUID: the third group starts with 4, the fourth with 8, 9, A or B.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    std::string out;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

void CommonFormat::outputDebugTime(const std::string& tag) {
    int64_t now = nowMs();
    std::time_t seconds = static_cast<std::time_t>(now / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d:%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(now % 1000));
    ZESystemLog(tag + ": " + buffer);
}

void CommonFormat::setNow(std::function<int64_t()> now) {
    nowSlot() = std::move(now);
}

}  // namespace data
