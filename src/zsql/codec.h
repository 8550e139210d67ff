// Compact integer, decimal, time and text codecs shared by the query language and the table codecs,
// plus the string hash and ASCII case-insensitive comparisons.
//
// Encoders write into a caller buffer with room for the longest form (10 bytes; a text encoder needs
// its text length plus 6) and return the number of bytes written. Decoders read server data, so each
// one takes an end pointer: it returns the number of bytes read, or 0 when the value would run past
// the end (or the end is before the start). Nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zsql {

// Signed 32-bit: 1, 2, 3 or 5 bytes.
int EncodeIntVar(uint8_t* buf, int32_t value);
int DecodeIntVar(const uint8_t* src, const uint8_t* end, int32_t* value);
// Unsigned 32-bit: 1, 2, 3 or 5 bytes.
int EncodeUIntVar(uint8_t* buf, uint32_t value);
int DecodeUIntVar(const uint8_t* src, const uint8_t* end, uint32_t* value);
int EncodeInt16Var(uint8_t* buf, int16_t value);
int DecodeInt16Var(const uint8_t* src, const uint8_t* end, int16_t* value);
int EncodeUInt16Var(uint8_t* buf, uint16_t value);
int DecodeUInt16Var(const uint8_t* src, const uint8_t* end, uint16_t* value);
// 64-bit: 1 to 7 or 9 bytes.
int EncodeInt64Var(uint8_t* buf, int64_t value);
int DecodeInt64Var(const uint8_t* src, const uint8_t* end, int64_t* value);
int EncodeUInt64Var(uint8_t* buf, uint64_t value);
int DecodeUInt64Var(const uint8_t* src, const uint8_t* end, uint64_t* value);

// Forms with a decimal scale (x1, x10, x100, x1000) folded into the head byte.
int EncodeScaledInt(uint8_t* buf, int32_t value);
int DecodeScaledInt(const uint8_t* src, const uint8_t* end, int32_t* value);
int PutScaledInt(uint8_t* buf, int32_t value);
int GetScaledInt(const uint8_t* src, const uint8_t* end, int32_t* value);
int EncodeScaledUInt(uint8_t* buf, uint32_t value);
int DecodeScaledUInt(const uint8_t* src, const uint8_t* end, uint32_t* value);
int EncodeScaledInt64(uint8_t* buf, int64_t value);
int DecodeScaledInt64(const uint8_t* src, const uint8_t* end, int64_t* value);
int EncodeScaledUInt64(uint8_t* buf, uint64_t value);
int DecodeScaledUInt64(const uint8_t* src, const uint8_t* end, uint64_t* value);

// Signed 64-bit with a power-of-ten scale 10^0 .. 10^7.
int EncodeDecimal64(uint8_t* buf, int64_t value);
int DecodeDecimal64(const uint8_t* src, const uint8_t* end, int64_t* value);

// Signed 64-bit difference with an optional 16-bit tag. A tagged value whose magnitude needs more than
// 59 bits has no encoding: the encoder writes nothing and returns 0.
int EncodeTimeDelta(uint8_t* buf, int64_t value, int has_tag, uint16_t tag);
int DecodeTimeDelta(const uint8_t* src, const uint8_t* end, int64_t* value, int* has_tag, uint16_t* tag);

// Field types 1..7 drop the digits below 10^(8 - type); zigzag and 7-bit groups, at most 9 bytes. A value
// whose zigzag form needs 64 bits has no encoding: the encoder writes nothing and returns 0.
int EncodeFixedPointByType(uint8_t* buf, int64_t value, uint8_t field_type);
int DecodeFixedPointByType(const uint8_t* src, const uint8_t* end, int64_t* value, uint8_t field_type);

// Inline fast paths of the decoders that record runs call for nearly every cell: with room for the
// longest form after `src`, any form decodes here without a bound check per byte; values near the end of
// the input go to the decoders above. Same bytes, same results.
namespace codec_fast {
inline bool Has(const uint8_t* src, const uint8_t* end, ptrdiff_t n) {
    return src != nullptr && end - src >= n;  // n > 0: an end before src fails too
}
// A checked decoder for the values near the end, through a copy: the caller's value never has its
// address taken, so it can stay in a register.
template <typename T, typename Decode>
inline int Checked(Decode decode, T* value) {
    T v{};
    const int n = decode(&v);
    if (n) *value = v;
    return n;
}
// The n (0..8) bytes at p, least significant first; p has 8 readable bytes.
[[gnu::always_inline]] inline uint64_t Little(const uint8_t* p, int n) {
    uint64_t v;
    memcpy(&v, p, 8);
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return n >= 8 ? v : v & ((uint64_t{1} << (8 * n)) - 1);
}
}  // namespace codec_fast

// The fast forms proper, for a caller that knows `src` has 9 readable bytes (the longest form; the
// word reads stay inside them).
// Always inline: in a large unit (a unity batch) the compiler would otherwise call them, and a call
// makes a cell decoder save its registers and keep its state on the stack.
namespace codec_fast {
// The zigzag value before its field type's scale.
[[gnu::always_inline]] inline int FixedPoint(const uint8_t* src, int64_t* value) {
    uint64_t u = 0;
    int n = 0;
    // Up to 8 bytes without a branch per byte (the length varies from cell to cell): the first byte
    // without its high bit ends the value, and the 7-bit groups close up in two or three steps.
    const uint64_t word = Little(src, 8);
    const uint64_t stops = ~word & 0x8080808080808080ull;
    if (stops & 0x80808080u) [[likely]] {
        n = __builtin_ctzll(stops) / 8 + 1;
        uint32_t x = static_cast<uint32_t>(word & (stops ^ (stops - 1))) & 0x7F7F7F7Fu;
        x = (x & 0x007F007Fu) | ((x & 0x7F007F00u) >> 1);
        u = (x & 0x00003FFFu) | ((x & 0x3FFF0000u) >> 2);
    } else if (stops != 0) {
        n = __builtin_ctzll(stops) / 8 + 1;
        // The bytes up to the first stop: every bit up to its high bit.
        uint64_t x = word & (stops ^ (stops - 1)) & 0x7F7F7F7F7F7F7F7Full;
        x = (x & 0x007F007F007F007Full) | ((x & 0x7F007F007F007F00ull) >> 1);
        x = (x & 0x00003FFF00003FFFull) | ((x & 0x3FFF00003FFF0000ull) >> 2);
        u = (x & 0x000000000FFFFFFFull) | ((x & 0x0FFFFFFF00000000ull) >> 4);
    } else {
        for (;;) {
            const uint8_t b = src[n];
            u |= static_cast<uint64_t>(b & 0x7F) << (7 * n);
            ++n;
            if (!(b & 0x80) || n == 9) break;
        }
    }
    *value = static_cast<int64_t>((u >> 1) ^ (0ull - (u & 1)));
    return n;
}
[[gnu::always_inline]] inline int IntVar(const uint8_t* src, int32_t* value) {
    static constexpr int kLength[4] = {1, 2, 3, 5};
    const int n = kLength[src[0] >> 6];
    const uint32_t m = (src[0] & 0x1Fu) | static_cast<uint32_t>(Little(src + 1, n - 1) << 5);
    *value = static_cast<int32_t>(src[0] & 0x20 ? 0u - m : m);
    return n;
}
[[gnu::always_inline]] inline int Int64Var(const uint8_t* src, int64_t* value) {
    const int code = src[0] >> 5;
    const int bytes = code < 7 ? code : 8;
    const uint64_t m = (src[0] & 0x0Fu) | (Little(src + 1, bytes) << 4);
    *value = static_cast<int64_t>(src[0] & 0x10 ? 0ull - m : m);
    return 1 + bytes;
}
// Scaled forms: bits 7-6 the scale, bit 5 the long form, bit 4 the sign; a short form holds four bits of
// magnitude, a long one `low_bits` of it with the length code above them.
template <int kLowBits, int kCodeBits>
[[gnu::always_inline]] inline int Scaled(const uint8_t* src, uint64_t* m) {
    static constexpr uint64_t kScale[4] = {1, 10, 100, 1000};
    const uint8_t head = src[0];
    int n = 1;
    uint64_t v;
    if (head & 0x20) {
        const int tail = ((head >> kLowBits) & ((1 << kCodeBits) - 1)) + 1;
        v = (head & ((1u << kLowBits) - 1)) | (Little(src + 1, tail) << kLowBits);
        n += tail;
    } else {
        v = head & 0x0Fu;
    }
    *m = v * kScale[head >> 6];
    return n;
}
[[gnu::always_inline]] inline int ScaledInt(const uint8_t* src, int32_t* value) {
    uint64_t m = 0;
    const int n = Scaled<2, 2>(src, &m);
    const uint32_t m32 = static_cast<uint32_t>(m);
    *value = static_cast<int32_t>(src[0] & 0x10 ? 0u - m32 : m32);
    return n;
}
[[gnu::always_inline]] inline int ScaledInt64(const uint8_t* src, int64_t* value) {
    uint64_t m = 0;
    const int n = Scaled<1, 3>(src, &m);
    *value = static_cast<int64_t>(src[0] & 0x10 ? 0ull - m : m);
    return n;
}
// The fast form when the longest form fits after `src`, else the checked decoder.
template <auto kChecked, auto kFast, typename T>
inline int Either(const uint8_t* src, const uint8_t* end, T* value) {
    if (!Has(src, end, 9)) return Checked([&](T* v) { return kChecked(src, end, v); }, value);
    return kFast(src, value);
}
}  // namespace codec_fast

// The two encoders a record's changed numbers take for nearly every cell, inline (always: a call costs a
// short cell as much as its encoding): EncodeInt64Var and EncodeDecimal64 are these (same room, same bytes).
namespace codec_fast {
// The n bytes of a tail: the bytes needed after a head that holds `low_bits` of v.
inline int TailBytes(uint64_t v, int low_bits) {
    v >>= low_bits;
    return v ? (71 - __builtin_clzll(v)) / 8 : 0;
}
// A tail of up to eight bytes as one store: the longest form has room for it.
inline void PutTail(uint8_t* p, uint64_t v) {
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    memcpy(p, &v, 8);
}
// EncodeIntVar's bytes (up to 5, written exactly) and their count without writing them.
inline int IntVarBytes(int32_t value) {
    const uint32_t m = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    return m <= 0x1F ? 1 : m <= 0x1FFF ? 2 : m <= 0x1FFFFF ? 3 : 5;
}
inline int PutIntVar(uint8_t* buf, int32_t value) {
    const uint32_t m = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    const int n = IntVarBytes(value);
    static constexpr uint8_t kHead[6] = {0, 0x00, 0x40, 0x80, 0, 0xC0};
    buf[0] = static_cast<uint8_t>(kHead[n] | (value < 0 ? 0x20 : 0) | (m & 0x1F));
    for (int i = 1; i < n; ++i) buf[i] = static_cast<uint8_t>(m >> (5 + 8 * (i - 1)));
    return n;
}
[[gnu::always_inline]] inline int PutInt64Var(uint8_t* buf, int64_t value) {
    const uint64_t m = value < 0 ? 0ull - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    const int tail = TailBytes(m, 4);
    const int code = tail < 7 ? tail : 7;
    const int bytes = code < 7 ? code : 8;
    buf[0] = static_cast<uint8_t>((code << 5) | (value < 0 ? 0x10 : 0) | (m & 0x0F));
    PutTail(buf + 1, m >> 4);
    return 1 + bytes;
}
// 5^k's inverse modulo 2^64, and the largest multiple of 5^k over 5^k, for k = 0 to 7.
constexpr uint64_t Inverse5(uint64_t odd) {
    uint64_t x = odd;  // right to 3 bits; each step doubles them
    for (int i = 0; i < 5; ++i) x *= 2 - odd * x;
    return x;
}
inline constexpr uint64_t kPow5[8] = {1, 5, 25, 125, 625, 3125, 15625, 78125};
inline constexpr uint64_t kInverse5[8] = {Inverse5(kPow5[0]), Inverse5(kPow5[1]), Inverse5(kPow5[2]),
                                          Inverse5(kPow5[3]), Inverse5(kPow5[4]), Inverse5(kPow5[5]),
                                          Inverse5(kPow5[6]), Inverse5(kPow5[7])};
inline constexpr uint64_t kMaxOver5[8] = {UINT64_MAX / kPow5[0], UINT64_MAX / kPow5[1], UINT64_MAX / kPow5[2],
                                          UINT64_MAX / kPow5[3], UINT64_MAX / kPow5[4], UINT64_MAX / kPow5[5],
                                          UINT64_MAX / kPow5[6], UINT64_MAX / kPow5[7]};
static_assert(kInverse5[7] * kPow5[7] == 1);
[[gnu::always_inline]] inline int PutDecimal64(uint8_t* buf, int64_t value) {
    uint64_t m = value < 0 ? 0ull - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // The largest power of ten up to 7 that divides it (7 for 0): its twos are trailing zero bits, its
    // fives are tested and divided out by multiplying with their inverse, which is exact for multiples.
    int exponent = 7;
    if (m != 0) {
        exponent = __builtin_ctzll(m) < 7 ? __builtin_ctzll(m) : 7;
        while (exponent > 0 && (m >> exponent) * kInverse5[exponent] > kMaxOver5[exponent]) --exponent;
        m = (m >> exponent) * kInverse5[exponent];
    }
    const uint8_t head = static_cast<uint8_t>((exponent << 5) | (value < 0 ? 0x08 : 0));
    if (m <= 7) {
        buf[0] = static_cast<uint8_t>(head | m);
        return 1;
    }
    const int bytes = TailBytes(m, 0);
    buf[0] = static_cast<uint8_t>(head | 0x10 | (bytes - 1));
    PutTail(buf + 1, m);
    return 1 + bytes;
}
}  // namespace codec_fast

inline int DecodeFixedPointByTypeFast(const uint8_t* src, const uint8_t* end, int64_t* value,
                                      uint8_t field_type) {
    static constexpr uint64_t kPower[8] = {1, 10000000, 1000000, 100000, 10000, 1000, 100, 10};
    if (!codec_fast::Has(src, end, 9))
        return codec_fast::Checked(
            [&](int64_t* v) { return DecodeFixedPointByType(src, end, v, field_type); }, value);
    int64_t v = 0;
    const int n = codec_fast::FixedPoint(src, &v);
    *value = static_cast<int64_t>(static_cast<uint64_t>(v) * (field_type <= 7 ? kPower[field_type] : 1));
    return n;
}

inline int DecodeIntVarFast(const uint8_t* src, const uint8_t* end, int32_t* value) {
    return codec_fast::Either<DecodeIntVar, codec_fast::IntVar>(src, end, value);
}
inline int DecodeInt64VarFast(const uint8_t* src, const uint8_t* end, int64_t* value) {
    return codec_fast::Either<DecodeInt64Var, codec_fast::Int64Var>(src, end, value);
}
inline int DecodeScaledIntFast(const uint8_t* src, const uint8_t* end, int32_t* value) {
    return codec_fast::Either<DecodeScaledInt, codec_fast::ScaledInt>(src, end, value);
}
inline int DecodeScaledInt64Fast(const uint8_t* src, const uint8_t* end, int64_t* value) {
    return codec_fast::Either<DecodeScaledInt64, codec_fast::ScaledInt64>(src, end, value);
}

uint32_t StripDecimalZeros32(int32_t value);
uint64_t StripDecimalZeros64(int64_t value);

// Truncated toward zero (NaN gives 0, out-of-range values saturate) and sent as EncodeInt64Var.
int EncodeFloatVar(uint8_t* buf, float value);
int EncodeDoubleVar(uint8_t* buf, double value);
int DecodeFloatVar(const uint8_t* src, const uint8_t* end, int64_t* value);
int DecodeDoubleVar(const uint8_t* src, const uint8_t* end, int64_t* value);

// Texts: a UIntVar length and the bytes.
int EncodeTrimmedText(uint8_t* buf, const char* text, size_t n);
int EncodeTrimmedTextZ(uint8_t* buf, const char* field, size_t n);
int DecodeFixedText(const uint8_t* src, const uint8_t* end, char* field, size_t n);
int DecodeFixedTextLen(const uint8_t* src, const uint8_t* end, char* field, size_t* n);

uint32_t MurmurHash2(const void* bytes, size_t length, uint32_t seed);
uint32_t HashBytes(const void* bytes, size_t length);

int StrNICmp(const char* a, const char* b, size_t n);
int StrICmp(const char* a, const char* b);

}  // namespace zsql
