/*
 * Reads a framed block's head: the kind byte, taken as signed, sets the width of the little-endian
 * length after it.
 */
#include "tables/AnswerFormat.h"

namespace tables {

int BlockLengthBytes(uint8_t kind) {
    // 0xFC is -4 and takes three bytes; 8 takes two.
    const int k = static_cast<int8_t>(kind);
    if (k >= -127 && k <= -65) return 1;
    if (k >= -64 && k <= -1) return 3;
    if (k >= 65) return 4;
    return 2;
}

uint32_t GetLen(const uint8_t* p, const uint8_t* end) {
    if (!p || p >= end) return 0;
    const int n = BlockLengthBytes(*p);
    if (end - p < 1 + n) return 0;
    uint32_t length = 0;
    for (int i = 0; i < n; ++i) length |= static_cast<uint32_t>(p[1 + i]) << (8 * i);
    return length < static_cast<uint32_t>(1 + n) ? 0 : length;
}

}  // namespace tables
