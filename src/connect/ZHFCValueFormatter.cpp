/*
 * Turns one cell value into text, using a process-wide formatter slot that falls back to a plain
 * instance while it is empty. Every call works on a mutable request that carries the value and its
 * options. Dates are rewritten inside that request as a time stamp and handed to the time layout,
 * so both share one pattern walker; floating-point numbers share one helper that bounds the
 * decimals. A nil number or time stamp gives nullopt instead of text.
 */
#include "connect/ZHFCValueFormatter.h"

#include <fmt/format.h>

#include <ctime>

namespace connection {

namespace {

std::shared_ptr<ZHFCValueFormatter>& Installed() {
    static std::shared_ptr<ZHFCValueFormatter> formatter;
    return formatter;
}

// Counts days from 1970-01-01. The year is taken to start in March, which puts the leap day last,
// and is split into 400-year eras of 146097 days. For 1970-01-01 the year becomes 1969, era 4,
// year of era 369, day of year 306: 584388 + 135080 - 719468 = 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

std::string FormatDecimals(double value, int decimals) {
    if (decimals < 0 || decimals > 10) decimals = 2;
    return fmt::format("{:.{}f}", value, decimals);
}

}  // namespace

// The reference does not share ownership: an installed formatter may be destroyed once
// setDefaultFormater replaces it, so fetch it again for each use.
ZHFCValueFormatter& ZHFCValueFormatter::defaultFormater() {
    static ZHFCValueFormatter plain;
    return Installed() ? *Installed() : plain;
}

void ZHFCValueFormatter::setDefaultFormater(std::shared_ptr<ZHFCValueFormatter> formatter) {
    Installed() = std::move(formatter);
}

std::optional<std::string> ZHFCValueFormatter::formatDate(ZHFCFormatRequest& request) {
    int64_t v = request.originalValue.longLongValue();
    int64_t days =
        DaysFromCivil(v / 10000, static_cast<unsigned>(v / 100 % 100), static_cast<unsigned>(v % 100));
    // The request is changed for good, so a second formatDate on it would read milliseconds as
    // yyyymmdd.
    request.originalValue = platform::Value(days * 86400000);
    // Set before the hand-over, else formatDateTime would fall back to its own pattern, which
    // includes the time of day.
    if (!request.formatParam) request.formatParam = "yyyy/MM/dd";
    return formatDateTime(request);
}

std::optional<std::string> ZHFCValueFormatter::formatDateTime(ZHFCFormatRequest& request) {
    if (request.originalValue.isNil()) return std::nullopt;
    int64_t raw = request.originalValue.longLongValue();
    // The signed cast allows zones west of Greenwich: a top byte of 32 means +8 hours, 0xEC is -20
    // quarters or -5 hours.
    int zoneQuarters = static_cast<int8_t>(static_cast<uint64_t>(raw) >> 56);
    int64_t ms = raw & ((int64_t{1} << 48) - 1);
    int64_t local = ms + static_cast<int64_t>(zoneQuarters) * 15 * 60000;
    time_t seconds = static_cast<time_t>(local / 1000);
    tm t{};
    // The zone shift is already added, so the UTC breakdown gives local fields whatever zone the
    // process runs in.
    gmtime_r(&seconds, &t);
    static const char* const kWeekdays[] = {"日", "一", "二", "三", "四", "五", "六"};
    std::string pattern = request.formatParam.value_or("yyyy/MM/dd HH:mm:ss");
    std::string out;
    for (size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        switch (c) {
            case 'y':
                // Just "yy" shortens the year, 2024 to 24; any other run length prints it in full.
                // The remaining letters ignore their run length.
                out += run == 2 ? fmt::format("{:02d}", (t.tm_year + 1900) % 100)
                                : fmt::format("{}", t.tm_year + 1900);
                break;
            case 'M':
                out += fmt::format("{:02d}", t.tm_mon + 1);
                break;
            case 'd':
                out += fmt::format("{:02d}", t.tm_mday);
                break;
            case 'H':
                out += fmt::format("{:02d}", t.tm_hour);
                break;
            case 'm':
                out += fmt::format("{:02d}", t.tm_min);
                break;
            case 's':
                out += fmt::format("{:02d}", t.tm_sec);
                break;
            case 'S':
                out += fmt::format("{:03d}", static_cast<int>(local % 1000));
                break;
            case 'c':
            case 'E':
                out += kWeekdays[t.tm_wday];
                break;
            case 'R':
                out += fmt::format("GMT{:+d}", zoneQuarters / 4);
                break;
            default:
                out.append(run, c);
                break;
        }
        i += run;
    }
    return out;
}

std::optional<std::string> ZHFCValueFormatter::formatDouble(ZHFCFormatRequest& request) {
    if (request.originalValue.isNil()) return std::nullopt;
    return FormatDecimals(request.originalValue.doubleValue(), request.decBackService);
}

std::optional<std::string> ZHFCValueFormatter::formatInteger(ZHFCFormatRequest& request) {
    if (request.originalValue.isNil()) return std::nullopt;
    return fmt::format("{}", request.originalValue.longLongValue());
}

std::optional<std::string> ZHFCValueFormatter::formatUnsignedInteger(ZHFCFormatRequest& request) {
    if (request.originalValue.isNil()) return std::nullopt;
    return fmt::format("{}", request.originalValue.unsignedLongLongValue());
}

std::optional<std::string> ZHFCValueFormatter::formatData(ZHFCFormatRequest& request) {
    if (request.originalValue.isNil()) return std::nullopt;
    int decimals = request.decBackService;
    // Stricter than FormatDecimals: a request for 9 decimals gives 2 here but 9 in formatDouble.
    if (decimals < 0 || decimals > 8) decimals = 2;
    return FormatDecimals(request.originalValue.doubleValue(), decimals);
}

std::optional<std::string> ZHFCValueFormatter::formatText(ZHFCFormatRequest& request) {
    return request.originalValue.stringValue();
}

}  // namespace connection
