#pragma once

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formula/Operators.h"
#include "formula/originalData.h"

namespace formula {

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

// NaN items of values[0, n) made the invalid value. Blocks of 8 are checked two values to a
// compare where the processor has them, so that the scan of a series without a NaN (nearly every
// one) is a fast plain read.
inline void MissingForNaN(double* values, int n) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8) {
        const double* p = values + i;
        const __m128d a = _mm_loadu_pd(p), b = _mm_loadu_pd(p + 2), c = _mm_loadu_pd(p + 4),
                      d = _mm_loadu_pd(p + 6);
        const __m128d nan = _mm_or_pd(_mm_or_pd(_mm_cmpunord_pd(a, a), _mm_cmpunord_pd(b, b)),
                                      _mm_or_pd(_mm_cmpunord_pd(c, c), _mm_cmpunord_pd(d, d)));
        if (_mm_movemask_pd(nan) == 0) continue;
        for (int k = i; k < i + 8; ++k) {
            if (values[k] != values[k]) values[k] = kInvalidValue;
        }
    }
#endif
    for (; i < n; ++i) {
        if (values[i] != values[i]) values[i] = kInvalidValue;
    }
}

// The extend items every series of the run carries beyond the data.
inline int ExtendItems(const originalData* data) {
    return std::max(data->nScaleXExtendItems, 0);
}

}  // namespace formula_run

}  // namespace formula
