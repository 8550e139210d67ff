/*
 * Turns integers and fixed text fields into variable-length bytes and back. A packer reduces the
 * value to a magnitude and a sign bit and picks a size whose bits hold it, and WriteBytes spreads
 * those bits; an unpacker takes the size from the first byte and gathers them with ReadBytes. Both
 * directions must agree on the low bits kept in the first byte: 5 signed and 6 length for 32-bit
 * forms, 4 and 5 for 64-bit ones. The 16-bit forms go through the 32-bit ones.
 */
#include "net/CompactCodec.h"

#include <climits>
#include <cstring>

namespace net {

namespace {

// Writes magnitude m after a first byte holding `low` bits of it, in `size` bytes.
inline int WriteBytes(uint8_t* out, uint8_t head, uint64_t m, int lowBits, int size) {
    out[0] = static_cast<uint8_t>(head | (m & ((1u << lowBits) - 1)));
    uint64_t rest = m >> lowBits;
    for (int i = 1; i < size; ++i) {
        out[i] = static_cast<uint8_t>(rest & 0xFF);
        rest >>= 8;
    }
    return size;
}

// Undoes WriteBytes: with 5 low bits, the bytes 0x4C 0x09 give 12 | (9 << 5) = 300.
inline uint64_t ReadBytes(const uint8_t* in, int lowBits, int size) {
    uint64_t m = in[0] & ((1u << lowBits) - 1);
    for (int i = 1; i < size; ++i) {
        int shift = lowBits + 8 * (i - 1);
        if (shift < 64) m |= static_cast<uint64_t>(in[i]) << shift;
    }
    return m;
}

inline int Pack32(uint8_t* out, uint32_t m, uint8_t sign, int lowBits) {
    // The limits follow from the low bits: 1 byte holds lowBits, each next byte 8 more.
    uint32_t one = (1u << lowBits) - 1;
    uint32_t two = (1u << (lowBits + 8)) - 1;
    uint32_t three = (1u << (lowBits + 16)) - 1;
    if (m <= one) return WriteBytes(out, sign, m, lowBits, 1);
    if (m <= two) return WriteBytes(out, 0x40 | sign, m, lowBits, 2);
    if (m <= three) return WriteBytes(out, 0x80 | sign, m, lowBits, 3);
    // The last size code means five bytes, not four, so the low bits plus 32 more hold any
    // magnitude.
    return WriteBytes(out, 0xC0 | sign, m, lowBits, 5);
}

inline int Pack64(uint8_t* out, uint64_t m, uint8_t sign, int lowBits) {
    // Seven is the last size tried because the top code stands for nine bytes; with 4 low bits,
    // magnitudes from 2^52 upward take that form.
    for (int size = 1; size <= 7; ++size) {
        int bits = lowBits + 8 * (size - 1);
        if (m <= ((uint64_t{1} << bits) - 1))
            return WriteBytes(out, static_cast<uint8_t>(((size - 1) << 5) | sign), m, lowBits, size);
    }
    return WriteBytes(out, static_cast<uint8_t>(0xE0 | sign), m, lowBits, 9);
}

}  // namespace

int PackInt32(uint8_t* out, int32_t value) {
    // Negating INT32_MIN would overflow, so it is moved up by one before the magnitude is taken.
    if (value == INT32_MIN) value = INT32_MIN + 1;
    uint8_t sign = value < 0 ? 0x20 : 0;
    uint32_t m = value < 0 ? static_cast<uint32_t>(-value) : static_cast<uint32_t>(value);
    return Pack32(out, m, sign, 5);
}

int UnpackInt32(const uint8_t* in, int32_t& value) {
    int size = CompactSize32(in[0]);
    uint32_t m = static_cast<uint32_t>(ReadBytes(in, 5, size) & 0xFFFFFFFFu);
    // Negation is done unsigned, where it wraps by definition: 300 becomes 2^32 - 300, which
    // converts to -300.
    value = (in[0] & 0x20) ? static_cast<int32_t>(0u - m) : static_cast<int32_t>(m);
    return size;
}

int PackLength32(uint8_t* out, uint32_t value) {
    return Pack32(out, value, 0, 6);
}

int UnpackLength32(const uint8_t* in, uint32_t& value) {
    int size = CompactSize32(in[0]);
    value = static_cast<uint32_t>(ReadBytes(in, 6, size) & 0xFFFFFFFFu);
    return size;
}

int PackInt16(uint8_t* out, int16_t value) {
    return PackInt32(out, value);
}

int UnpackInt16(const uint8_t* in, int16_t& value) {
    int32_t wide = 0;
    int n = UnpackInt32(in, wide);
    // A stored value outside the 16-bit range keeps just its low 16 bits, yet the returned size
    // still covers the whole field.
    value = static_cast<int16_t>(wide);
    return n;
}

int PackLength16(uint8_t* out, uint16_t value) {
    return PackLength32(out, value);
}

int UnpackLength16(const uint8_t* in, uint16_t& value) {
    uint32_t wide = 0;
    int n = UnpackLength32(in, wide);
    value = static_cast<uint16_t>(wide);
    return n;
}

int PackInt64(uint8_t* out, int64_t value) {
    if (value == INT64_MIN) value = INT64_MIN + 1;
    uint8_t sign = value < 0 ? 0x10 : 0;
    uint64_t m = value < 0 ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
    return Pack64(out, m, sign, 4);
}

int UnpackInt64(const uint8_t* in, int64_t& value) {
    int size = CompactSize64(in[0]);
    uint64_t m = ReadBytes(in, 4, size);
    value = (in[0] & 0x10) ? static_cast<int64_t>(uint64_t{0} - m) : static_cast<int64_t>(m);
    return size;
}

int PackLength64(uint8_t* out, uint64_t value) {
    return Pack64(out, value, 0, 5);
}

int UnpackLength64(const uint8_t* in, uint64_t& value) {
    int size = CompactSize64(in[0]);
    value = ReadBytes(in, 5, size);
    return size;
}

int PackFixedString(uint8_t* out, const char* field, size_t fieldSize) {
    size_t n = 0;
    while (n < fieldSize && field[n] != '\0') ++n;
    while (n > 0 && field[n - 1] == ' ') --n;
    // The prefix counts the trimmed text: "AB" followed by blanks is stored as 2, 'A', 'B', and an
    // all-blank field as a single zero byte.
    int prefix = PackLength32(out, static_cast<uint32_t>(n));
    if (n) memcpy(out + prefix, field, n);
    return prefix + static_cast<int>(n);
}

int UnpackFixedString(const uint8_t* in, char* field, size_t fieldSize) {
    uint32_t count = 0;
    int prefix = UnpackLength32(in, count);
    // Text that fills or exceeds the field leaves no terminating NUL in it.
    size_t copied = count < fieldSize ? count : fieldSize;
    if (copied) memcpy(field, in + prefix, copied);
    if (copied < fieldSize) memset(field + copied, 0, fieldSize - copied);
    return prefix + static_cast<int>(count);
}

}  // namespace net
