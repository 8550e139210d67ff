// The bytes of one cell of a record, compared and moved: cells are mostly 4 or 8 bytes wide, and those
// go without a call.
#pragma once

#include <cstdint>
#include <cstring>

namespace tables {

inline bool SameFieldBytes(const uint8_t* a, const uint8_t* b, int32_t width) {
    if (width == 8) {
        uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        return x == y;
    }
    if (width == 4) {
        uint32_t x, y;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        return x == y;
    }
    return std::memcmp(a, b, static_cast<size_t>(width)) == 0;
}

inline void CopyFieldBytes(uint8_t* to, const uint8_t* from, int32_t width) {
    if (width == 8)
        std::memcpy(to, from, 8);
    else if (width == 4)
        std::memcpy(to, from, 4);
    else
        std::memcpy(to, from, static_cast<size_t>(width));
}

}  // namespace tables
