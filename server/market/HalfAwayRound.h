#pragma once
// std::round and std::llround without a library call, for cells worked out on every tick: the same
// results (halves away from zero, the sign of a zero kept), through a whole-number conversion.

#include <cmath>
#include <cstdint>

namespace dataserver {

inline double RoundHalfAway(double x) {
    // Beyond 2^52 every double is whole; a NaN or an infinity stays what it is.
    if (!(std::fabs(x) < 0x1p52)) return x;
    const double whole = static_cast<double>(static_cast<int64_t>(x));
    const double rest = x - whole;  // exact below 2^52
    // Without branches: which way a rest goes is a coin toss for the processor.
    const double step = static_cast<double>(static_cast<int>(rest >= 0.5) - static_cast<int>(rest <= -0.5));
    return std::copysign(whole + step, x);
}

inline int64_t LRoundHalfAway(double x) {
    if (!(std::fabs(x) < 0x1p52)) return std::llround(x);
    return static_cast<int64_t>(RoundHalfAway(x));
}

}  // namespace dataserver
