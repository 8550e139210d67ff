#pragma once
// The compact integer codec of the login packets and the chart tool records: a length code in the top
// bits of the first byte, then the magnitude little-endian; signed forms carry a sign flag, never
// two's complement.
//
// Writers and readers trust their buffer: writers need 5 bytes (9 for 64-bit forms, 5 + n for a
// fixed text); a reader's caller first checks CompactSize32/CompactSize64 against what it received.
// The most negative 32- and 64-bit values have no encoding; the signed writers store them as the
// value one above.

#include <cstddef>
#include <cstdint>

namespace net {

int PackInt32(uint8_t* out, int32_t value);
int UnpackInt32(const uint8_t* in, int32_t& value);
int PackLength32(uint8_t* out, uint32_t value);
int UnpackLength32(const uint8_t* in, uint32_t& value);
int PackInt16(uint8_t* out, int16_t value);
int UnpackInt16(const uint8_t* in, int16_t& value);
int PackLength16(uint8_t* out, uint16_t value);
int UnpackLength16(const uint8_t* in, uint16_t& value);
int PackInt64(uint8_t* out, int64_t value);
int UnpackInt64(const uint8_t* in, int64_t& value);
int PackLength64(uint8_t* out, uint64_t value);
int UnpackLength64(const uint8_t* in, uint64_t& value);

// field: a character array of fieldSize bytes; the text ends at its first NUL or the array's end,
// trailing blanks are not written.
int PackFixedString(uint8_t* out, const char* field, size_t fieldSize);
// Fills the field (zero-padded, cut to the field when longer) and returns the size of the whole stored
// field, also when the text was cut.
int UnpackFixedString(const uint8_t* in, char* field, size_t fieldSize);

// Bytes of the field that starts with this byte: 32- and 16-bit forms, and 64-bit forms.
inline int CompactSize32(uint8_t first) {
    static constexpr int kSizes[4] = {1, 2, 3, 5};
    return kSizes[first >> 6];
}
inline int CompactSize64(uint8_t first) {
    int code = first >> 5;
    return code == 7 ? 9 : code + 1;
}

}  // namespace net
