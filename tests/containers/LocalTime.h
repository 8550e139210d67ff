#pragma once
// Noon of a local calendar day, in milliseconds since the epoch: the injected clocks of the picker tests.

#include <cstdint>
#include <ctime>

inline int64_t localNoonMs(int y, int m, int d) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm)) * 1000;
}
