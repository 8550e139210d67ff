#pragma once

#include <algorithm>
#include <cstdint>

#include "formula/Operators.h"
#include "formula/originalData.h"

// Small pieces every part of a run shares.
namespace formula_run {

// Time values: milliseconds in the low 48 bits, marks above.
constexpr int64_t kTimeMask = (int64_t{1} << 48) - 1;
constexpr int64_t kDayMillis = 86400000;

// Counts, periods and windows: truncated toward zero into 32 bits; NaN is 0, the rest saturates.
inline int32_t ToInt32(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(value);
}

// The same into 64 bits.
inline int64_t ToInt64(double value) {
    if (!(value == value)) return 0;
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(value);
}

// An item holds a result: neither the invalid value nor a NaN.
inline bool IsValid(double value) {
    return !IsMissingValue(value);
}

// The extend items every series of the run carries beyond the data.
inline int ExtendItems(const originalData* data) {
    return std::max(data->nScaleXExtendItems, 0);
}

}  // namespace formula_run
