/*
 * Turns integers, decimals, time differences and texts into short byte strings and back. Most
 * numeric forms split a value into sign and unsigned magnitude, pack the low bits with a length
 * code into a head byte and append the rest as little-endian tail bytes. Their decoders work out
 * the length from the head and check it with Fits before they read the tail. Fixed-point values
 * use zigzag and 7-bit groups instead, and texts follow a UIntVar length. The functions share
 * constant tables but no changing state.
 */
#include "zsql/codec.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace zsql {

namespace {

// All arithmetic on magnitudes is unsigned so that extreme values and malformed input wrap instead of
// overflowing.
inline uint32_t Magnitude32(int32_t v) {
    // INT32_MIN gives 0x80000000, its true magnitude, where negating the signed value would
    // overflow.
    return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}
inline uint64_t Magnitude64(int64_t v) {
    return v < 0 ? 0ull - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}
inline int32_t Signed32(uint32_t magnitude, bool negative) {
    return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}
inline int64_t Signed64(uint64_t magnitude, bool negative) {
    return static_cast<int64_t>(negative ? 0ull - magnitude : magnitude);
}

inline void PutLittle(uint8_t* p, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint64_t GetLittle(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}
inline bool Fits(const uint8_t* src, const uint8_t* end, size_t n) {
    // The order is tested before the subtraction, since a negative difference cast to size_t would
    // look like plenty of room.
    return src != nullptr && end >= src && static_cast<size_t>(end - src) >= n;
}

// The tail of a 64-bit form: its length and its one store, shared with the inline encoders.
using codec_fast::PutTail;
using codec_fast::TailBytes;

// Scale used by the decimal-scaled forms: 0..3 for x1, x10, x100, x1000.
template <typename U>
int PickScale(U* magnitude) {
    // Tries the largest factor first: 1500 fails 1000 but passes 100, leaving 15 and code 2. Zero
    // passes at once with code 3, and at most three zeros are removed.
    if (*magnitude % 1000 == 0) {
        *magnitude /= 1000;
        return 3;
    }
    if (*magnitude % 100 == 0) {
        *magnitude /= 100;
        return 2;
    }
    if (*magnitude % 10 == 0) {
        *magnitude /= 10;
        return 1;
    }
    return 0;
}
constexpr uint64_t kScaleFactor[4] = {1, 10, 100, 1000};
constexpr uint64_t kPow10[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

}  // namespace

int EncodeIntVar(uint8_t* buf, int32_t value) {
    return codec_fast::PutIntVar(buf, value);
}

// The top two head bits select the length, bit 5 is the sign and the low five bits start the
// magnitude. For the bytes 0x64 0x03 the length is 2, the magnitude is 4 + (3 << 5) = 100 and the
// result is -100. When the input is too short, *value is left as it was.
int DecodeIntVar(const uint8_t* src, const uint8_t* end, int32_t* value) {
    static constexpr int kLength[4] = {1, 2, 3, 5};
    if (!Fits(src, end, 1)) return 0;
    int n = kLength[src[0] >> 6];
    if (!Fits(src, end, n)) return 0;
    uint32_t m = (src[0] & 0x1F) | static_cast<uint32_t>(GetLittle(src + 1, n - 1) << 5);
    *value = Signed32(m, src[0] & 0x20);
    return n;
}

// With no sign to store, the head holds six bits of the value. 300 has 44 in its low six bits and
// 4 above them, which gives 0x6C 0x04.
int EncodeUIntVar(uint8_t* buf, uint32_t value) {
    uint8_t head = static_cast<uint8_t>(value & 0x3F);
    if (value <= 0x3F) {
        buf[0] = head;
        return 1;
    }
    if (value <= 0x3FFF) {
        buf[0] = head | 0x40;
        PutLittle(buf + 1, value >> 6, 1);
        return 2;
    }
    if (value <= 0x3FFFFF) {
        buf[0] = head | 0x80;
        PutLittle(buf + 1, value >> 6, 2);
        return 3;
    }
    // Two length bits name just four sizes, so there is no three-byte tail and values from
    // 0x400000 upwards take four bytes.
    buf[0] = head | 0xC0;
    PutLittle(buf + 1, value >> 6, 4);
    return 5;
}

int DecodeUIntVar(const uint8_t* src, const uint8_t* end, uint32_t* value) {
    static constexpr int kLength[4] = {1, 2, 3, 5};
    if (!Fits(src, end, 1)) return 0;
    int n = kLength[src[0] >> 6];
    if (!Fits(src, end, n)) return 0;
    *value = (src[0] & 0x3F) | static_cast<uint32_t>(GetLittle(src + 1, n - 1) << 6);
    return n;
}

int EncodeInt16Var(uint8_t* buf, int16_t value) {
    return EncodeIntVar(buf, value);
}
int DecodeInt16Var(const uint8_t* src, const uint8_t* end, int16_t* value) {
    int32_t v = 0;
    int n = DecodeIntVar(src, end, &v);
    // The temporary keeps *value unchanged when decoding fails.
    if (n) *value = static_cast<int16_t>(v);
    return n;
}
int EncodeUInt16Var(uint8_t* buf, uint16_t value) {
    return EncodeUIntVar(buf, value);
}
int DecodeUInt16Var(const uint8_t* src, const uint8_t* end, uint16_t* value) {
    uint32_t v = 0;
    int n = DecodeUIntVar(src, end, &v);
    if (n) *value = static_cast<uint16_t>(v);
    return n;
}

// 64-bit forms: length code c < 7 has c bytes after the head; code 7 has 8.
namespace {
int Encode64(uint8_t* buf, uint64_t m, uint8_t flags, int low_bits) {
    int tail = TailBytes(m, low_bits);
    // A seven-byte tail has no code of its own: code 7 stands for eight bytes, so such a value is
    // sent with a zero top byte.
    int code = tail < 7 ? tail : 7;
    int bytes = code < 7 ? code : 8;
    buf[0] = static_cast<uint8_t>((code << 5) | flags | (m & ((1u << low_bits) - 1)));
    // Stores eight bytes whatever the length, so nine bytes of buf are written even for a short
    // form; those beyond the returned count carry no data.
    PutTail(buf + 1, m >> low_bits);
    return 1 + bytes;
}
int Decode64(const uint8_t* src, const uint8_t* end, uint64_t* m, int low_bits) {
    if (!Fits(src, end, 1)) return 0;
    int code = src[0] >> 5;
    int bytes = code < 7 ? code : 8;
    if (!Fits(src, end, 1 + bytes)) return 0;
    *m = (src[0] & ((1u << low_bits) - 1)) | (GetLittle(src + 1, bytes) << low_bits);
    return 1 + bytes;
}
}  // namespace

int EncodeInt64Var(uint8_t* buf, int64_t value) {
    return codec_fast::PutInt64Var(buf, value);
}
int DecodeInt64Var(const uint8_t* src, const uint8_t* end, int64_t* value) {
    uint64_t m = 0;
    int n = Decode64(src, end, &m, 4);
    // The head is read again for the sign only after Decode64 has succeeded, which proves that src
    // has at least one byte.
    if (n) *value = Signed64(m, src[0] & 0x10);
    return n;
}
int EncodeUInt64Var(uint8_t* buf, uint64_t value) {
    return Encode64(buf, value, 0, 5);
}
int DecodeUInt64Var(const uint8_t* src, const uint8_t* end, uint64_t* value) {
    return Decode64(src, end, value, 5);
}

// Scaled forms. Head: bits 7-6 scale, bit 5 long form; `short_bits` hold a short magnitude; in the long
// form the lowest `low_bits` of the magnitude sit at the bottom of the head, the length code above them,
// and code c means c + 1 bytes after the head.
namespace {
// Bit widths that let one encoder and one decoder serve the four scaled forms.
struct ScaledLayout {
    int short_bits;
    int low_bits;
    int code_bits;
};
// For -2500 as a scaled int, PickScale leaves 25 with code 2. That exceeds the short form, so the
// head becomes 0x80 | 0x10 | 0x20 | 1 = 0xB1 and the tail is 25 >> 2 = 6.
int EncodeScaled(uint8_t* buf, uint64_t m, uint8_t sign_flag, const ScaledLayout& layout) {
    int scale = PickScale(&m);
    uint8_t head = static_cast<uint8_t>((scale << 6) | sign_flag);
    if (m < (1ull << layout.short_bits)) {
        buf[0] = static_cast<uint8_t>(head | m);
        return 1;
    }
    int tail = TailBytes(m, layout.low_bits);  // at least 1 here
    int code = tail - 1;
    buf[0] =
        static_cast<uint8_t>(head | 0x20 | (code << layout.low_bits) | (m & ((1u << layout.low_bits) - 1)));
    PutLittle(buf + 1, m >> layout.low_bits, tail);
    return 1 + tail;
}
int DecodeScaled(const uint8_t* src, const uint8_t* end, uint64_t* value, const ScaledLayout& layout) {
    if (!Fits(src, end, 1)) return 0;
    uint8_t head = src[0];
    uint64_t m;
    int n = 1;
    // Bit 5 decides how the lower bits are read, so it has to be tested before any of them is
    // taken as magnitude.
    if (head & 0x20) {
        int code = (head >> layout.low_bits) & ((1 << layout.code_bits) - 1);
        int tail = code + 1;
        if (!Fits(src, end, 1 + tail)) return 0;
        m = (head & ((1u << layout.low_bits) - 1)) | (GetLittle(src + 1, tail) << layout.low_bits);
        n += tail;
    } else {
        m = head & ((1u << layout.short_bits) - 1);
    }
    *value = m * kScaleFactor[head >> 6];
    return n;
}
// In each layout low_bits + code_bits equals short_bits: 4 where bit 4 is the sign, 5 where there
// is none. Neither form can therefore spill into the long-form flag at bit 5.
constexpr ScaledLayout kScaledInt{4, 2, 2};
constexpr ScaledLayout kScaledUInt{5, 3, 2};
constexpr ScaledLayout kScaledInt64{4, 1, 3};
constexpr ScaledLayout kScaledUInt64{5, 2, 3};
}  // namespace

int EncodeScaledInt(uint8_t* buf, int32_t value) {
    return EncodeScaled(buf, Magnitude32(value), value < 0 ? 0x10 : 0, kScaledInt);
}
int DecodeScaledInt(const uint8_t* src, const uint8_t* end, int32_t* value) {
    uint64_t m = 0;
    int n = DecodeScaled(src, end, &m, kScaledInt);
    if (n) *value = Signed32(static_cast<uint32_t>(m), src[0] & 0x10);
    return n;
}
int PutScaledInt(uint8_t* buf, int32_t value) {
    return EncodeScaledInt(buf, value);
}
int GetScaledInt(const uint8_t* src, const uint8_t* end, int32_t* value) {
    return DecodeScaledInt(src, end, value);
}

int EncodeScaledUInt(uint8_t* buf, uint32_t value) {
    return EncodeScaled(buf, value, 0, kScaledUInt);
}
int DecodeScaledUInt(const uint8_t* src, const uint8_t* end, uint32_t* value) {
    uint64_t m = 0;
    int n = DecodeScaled(src, end, &m, kScaledUInt);
    if (n) *value = static_cast<uint32_t>(m);
    return n;
}
int EncodeScaledInt64(uint8_t* buf, int64_t value) {
    return EncodeScaled(buf, Magnitude64(value), value < 0 ? 0x10 : 0, kScaledInt64);
}
int DecodeScaledInt64(const uint8_t* src, const uint8_t* end, int64_t* value) {
    uint64_t m = 0;
    int n = DecodeScaled(src, end, &m, kScaledInt64);
    if (n) *value = Signed64(m, src[0] & 0x10);
    return n;
}
int EncodeScaledUInt64(uint8_t* buf, uint64_t value) {
    return EncodeScaled(buf, value, 0, kScaledUInt64);
}
int DecodeScaledUInt64(const uint8_t* src, const uint8_t* end, uint64_t* value) {
    return DecodeScaled(src, end, value, kScaledUInt64);
}

int EncodeDecimal64(uint8_t* buf, int64_t value) {
    return codec_fast::PutDecimal64(buf, value);
}

// Bits 7-5 of the head are the power of ten, bit 4 marks the long form and bit 3 is the sign. The
// low three bits hold the magnitude itself or, in the long form, the tail length minus one. 0x58
// 0x0C reads as one tail byte, 12 x 10^2, negative: -1200.
int DecodeDecimal64(const uint8_t* src, const uint8_t* end, int64_t* value) {
    if (!Fits(src, end, 1)) return 0;
    uint8_t head = src[0];
    uint64_t m = head & 0x07;
    int n = 1;
    if (head & 0x10) {
        int bytes = (head & 0x07) + 1;
        if (!Fits(src, end, 1 + bytes)) return 0;
        m = GetLittle(src + 1, bytes);
        n += bytes;
    }
    *value = Signed64(m * kPow10[head >> 5], head & 0x08);
    return n;
}

int EncodeTimeDelta(uint8_t* buf, int64_t value, int has_tag, uint16_t tag) {
    uint64_t m = Magnitude64(value);
    int tail = TailBytes(m, 3);
    int code = tail < 7 ? tail : 7;
    // Code 7 means eight tail bytes without a tag but seven with one, which keeps the tagged form
    // at 1 + 2 + 7 = 10 bytes. The decoder has to make the same distinction.
    int bytes = code < 7 ? code : (has_tag ? 7 : 8);
    if (has_tag && code == 7 && (m >> 59) != 0) return 0;  // seven bytes hold bits 3 to 58 only
    buf[0] = static_cast<uint8_t>((code << 5) | (value < 0 ? 0x10 : 0) | (has_tag ? 0x08 : 0) | (m & 7));
    int n = 1;
    // The tag sits between head and tail: 1000 with tag 0x0102 becomes 0x28, 0x02 0x01, 0x7D.
    if (has_tag) {
        PutLittle(buf + 1, tag, 2);
        n += 2;
    }
    PutLittle(buf + n, m >> 3, bytes);
    return n + bytes;
}

int DecodeTimeDelta(const uint8_t* src, const uint8_t* end, int64_t* value, int* has_tag, uint16_t* tag) {
    if (!Fits(src, end, 1)) return 0;
    uint8_t head = src[0];
    bool tagged = head & 0x08;
    int code = head >> 5;
    int bytes = code < 7 ? code : (tagged ? 7 : 8);
    int n = 1 + (tagged ? 2 : 0);
    // Head, tag and tail are checked together before any output is written, so a failed call
    // changes none of the three results.
    if (!Fits(src, end, n + bytes)) return 0;
    *has_tag = tagged ? 1 : 0;
    *tag = tagged ? static_cast<uint16_t>(GetLittle(src + 1, 2)) : 0;
    uint64_t m = (head & 7) | (GetLittle(src + n, bytes) << 3);
    *value = Signed64(m, head & 0x10);
    return n + bytes;
}

namespace {
inline uint64_t FixedPointPower(uint8_t field_type) {
    // Type 1 gives 10^7 and type 7 gives 10; other types leave the value unscaled.
    return field_type >= 1 && field_type <= 7 ? kPow10[8 - field_type] : 1;
}
}  // namespace

int EncodeFixedPointByType(uint8_t* buf, int64_t value, uint8_t field_type) {
    // Division truncates toward zero, so the dropped digits are lost: 123456789 with type 6 is
    // sent as 1234567 and decodes to 123456700.
    int64_t v = value / static_cast<int64_t>(FixedPointPower(field_type));
    // Zigzag maps 0, -1, 1, -2 to 0, 1, 2, 3, so small negative values stay short too. The shift
    // by 63 gives all ones for a negative v.
    uint64_t u = (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
    if (u >> 63) return 0;  // nine 7-bit groups hold 63 bits
    int n = 0;
    while (u >= 0x80) {
        // The high bit says that another group follows; the last group is written without it.
        buf[n++] = static_cast<uint8_t>(u | 0x80);
        u >>= 7;
    }
    buf[n++] = static_cast<uint8_t>(u);
    return n;
}

int DecodeFixedPointByType(const uint8_t* src, const uint8_t* end, int64_t* value, uint8_t field_type) {
    if (!Fits(src, end, 1)) return 0;
    uint64_t u = 0;
    int n = 0;
    while (n < 9) {
        // The length shows only in the continuation bits, so the bound is checked anew for each
        // byte. The ninth byte ends the value even if its high bit is set.
        if (!Fits(src, end, n + 1)) return 0;
        uint8_t b = src[n];
        u |= static_cast<uint64_t>(b & 0x7F) << (7 * n);
        ++n;
        if (!(b & 0x80)) break;
    }
    // Undoes the zigzag: an odd u flips all bits, so 3 becomes 1 and then -2.
    uint64_t v = (u >> 1) ^ (0ull - (u & 1));
    *value = static_cast<int64_t>(v * FixedPointPower(field_type));
    return n;
}

uint32_t StripDecimalZeros32(int32_t value) {
    uint32_t m = Magnitude32(value);
    // The scale is discarded and the sign is already gone, so -1200000 gives 1200, with three
    // zeros removed at most.
    PickScale(&m);
    return m;
}
uint64_t StripDecimalZeros64(int64_t value) {
    uint64_t m = Magnitude64(value);
    PickScale(&m);
    return m;
}

namespace {
int64_t TruncateToInt64(double v) {
    // NaN would fail both range tests below and reach the cast, which is undefined for it.
    if (std::isnan(v)) return 0;
    // 2^63 is exact as a double but one too large for int64_t, hence >=. The lower bound is itself
    // a valid int64_t, hence < on the next line.
    if (v >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (v < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}
}  // namespace

int EncodeFloatVar(uint8_t* buf, float value) {
    return EncodeInt64Var(buf, TruncateToInt64(value));
}
int EncodeDoubleVar(uint8_t* buf, double value) {
    return EncodeInt64Var(buf, TruncateToInt64(value));
}
// The result is the whole number that was sent; the fraction was dropped when encoding.
int DecodeFloatVar(const uint8_t* src, const uint8_t* end, int64_t* value) {
    return DecodeInt64Var(src, end, value);
}
int DecodeDoubleVar(const uint8_t* src, const uint8_t* end, int64_t* value) {
    return DecodeInt64Var(src, end, value);
}

int EncodeTrimmedText(uint8_t* buf, const char* text, size_t n) {
    // The text ends at its first zero byte or after n bytes, and a null text is sent as length 0.
    size_t len = text ? strnlen(text, n) : 0;
    while (len > 0 && text[len - 1] == ' ') --len;
    int p = EncodeUIntVar(buf, static_cast<uint32_t>(len));
    if (len) memcpy(buf + p, text, len);
    return p + static_cast<int>(len);
}

int EncodeTrimmedTextZ(uint8_t* buf, const char* field, size_t n) {
    // Unlike EncodeTrimmedText, this takes the whole field and strips only trailing zeros, then
    // spaces, so a zero byte inside the text survives.
    size_t len = field ? n : 0;
    while (len > 0 && field[len - 1] == '\0') --len;
    while (len > 0 && field[len - 1] == ' ') --len;
    // The length counts the closing zero: "ab" is sent as 3, 'a', 'b', 0, and an empty or null
    // field as 1, 0.
    int p = EncodeUIntVar(buf, static_cast<uint32_t>(len + 1));
    if (len) memcpy(buf + p, field, len);
    buf[p + len] = '\0';
    return p + static_cast<int>(len) + 1;
}

// *n is the field's capacity on entry and the number of bytes copied on success.
int DecodeFixedTextLen(const uint8_t* src, const uint8_t* end, char* field, size_t* n) {
    uint32_t len = 0;
    int p = DecodeUIntVar(src, end, &len);
    if (!p || !Fits(src + p, end, len)) return 0;
    // The byte count is returned as an int, so a length that would not fit counts as a failure.
    if (static_cast<uint64_t>(p) + len > static_cast<uint64_t>(std::numeric_limits<int>::max())) return 0;
    // A text longer than the field is cut, but the return value still covers all of it, so the
    // caller moves on to the next value.
    size_t copied = len < *n ? len : *n;
    if (copied) memcpy(field, src + p, copied);
    // The rest of the field is zeroed; a text that fills the field gets no terminator.
    if (*n > copied) memset(field + copied, 0, *n - copied);
    *n = copied;
    return p + static_cast<int>(len);
}

int DecodeFixedText(const uint8_t* src, const uint8_t* end, char* field, size_t n) {
    // n is this function's own copy, so the copied count is dropped.
    return DecodeFixedTextLen(src, end, field, &n);
}

uint32_t MurmurHash2(const void* bytes, size_t length, uint32_t seed) {
    constexpr uint32_t m = 0x5BD1E995;
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    uint32_t h = seed ^ static_cast<uint32_t>(length);
    while (length >= 4) {
        // Assembling the word byte by byte gives the same hash on any byte order and needs no
        // alignment.
        uint32_t k = static_cast<uint32_t>(GetLittle(data, 4));
        k *= m;
        k ^= k >> 24;
        k *= m;
        h *= m;
        h ^= k;
        data += 4;
        length -= 4;
    }
    // The one to three leftover bytes fall through to a single multiplication; with none left the
    // switch does nothing.
    switch (length) {
        case 3:
            h ^= static_cast<uint32_t>(data[2]) << 16;
            [[fallthrough]];
        case 2:
            h ^= static_cast<uint32_t>(data[1]) << 8;
            [[fallthrough]];
        case 1:
            h ^= data[0];
            h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

uint32_t HashBytes(const void* bytes, size_t length) {
    // The seed is fixed, so equal bytes hash alike in every call; changing it would change the
    // hashes.
    return MurmurHash2(bytes, length, 305419896u);
}

namespace {
inline int Lower(unsigned char c) {
    // Folds ASCII letters only and ignores the locale, so bytes from 0x80 up compare by value.
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}
}  // namespace

int StrNICmp(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        // Ends at the first zero byte in either string: "ab" against "abc" gives 0 - 99, and two
        // strings ending together give 0.
        if (ca == 0 || cb == 0) return static_cast<int>(ca) - static_cast<int>(cb);
        int la = Lower(ca), lb = Lower(cb);
        if (la != lb) return la - lb;
    }
    return 0;
}

int StrICmp(const char* a, const char* b) {
    // No length limits this loop, so both strings must be zero-terminated; it stops at the end of
    // the shorter one.
    for (size_t i = 0;; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca == 0 || cb == 0) return static_cast<int>(ca) - static_cast<int>(cb);
        int la = Lower(ca), lb = Lower(cb);
        if (la != lb) return la - lb;
    }
}

}  // namespace zsql
