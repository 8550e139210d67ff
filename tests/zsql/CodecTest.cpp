/*
 * Pins the wire format of the codec from both sides. Encoders are compared with exact bytes,
 * decoders are fed hand-written bytes, and seeded random values then go through encode and decode
 * together. The calls share one contract: an encoder returns the number of bytes it wrote, or 0
 * for a value its form cannot hold, and a decoder takes a start and an end and returns the bytes
 * consumed, or 0 when it refuses the input. Further tests cover truncated input, the inline
 * decoders against the out-of-line ones, and the hash and comparison helpers.
 */
#include "zsql/codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Keeps just the bytes the encoder claims to have written, so a wrong return length fails the
// comparison just like a wrong byte. The 16-byte buffer must hold the longest vector, which takes
// 9.
Bytes Encoded(const std::function<int(uint8_t*)>& encode) {
    uint8_t buf[16] = {};
    int n = encode(buf);
    return Bytes(buf, buf + n);
}

struct Vector {
    const char* name;
    std::function<int(uint8_t*)> encode;
    // Head byte first. Multi-byte parts follow with the low byte first, so a remaining value of
    // 256 appears as 0x00, 0x01.
    Bytes bytes;
};

// The plain forms keep a length code in the top bits of the head, then a sign bit if signed, then
// the lowest value bits; the rest of the magnitude follows. IntVar has 2 length bits, sign 0x20
// and 5 value bits: -32 leaves 0 in the head and 32 >> 5 = 1 behind it, giving 0x60, 0x01. Its
// codes 0 to 3 mean 0, 1, 2 and 4 further bytes. Int64Var has 3 length bits, sign 0x10 and 4 value
// bits, so 16 is 0x20, 0x01.
TEST(CodecTest, EncodersWriteTheWireBytes) {
    // The scaled forms use the top three bits of the head as a selector: 0 for a small value, 2
    // for a small value times 10, 6 for a small value times 1000, and 1 for a longer value.
    // ScaledInt 20 is therefore 0x42, and -1000 is 0xD1 with sign bit 0x10. In the longer form the
    // head also holds a length code above the lowest value bits: 12345 has low two bits 1 and
    // length code 1 for two bytes, so the head is 0x25, and 12345 >> 2 = 0x0C0E follows as 0x0E,
    // 0x0C.
    const std::vector<Vector> vectors = {
        {"IntVar 0", [](uint8_t* b) { return zsql::EncodeIntVar(b, 0); }, {0x00}},
        {"IntVar 31", [](uint8_t* b) { return zsql::EncodeIntVar(b, 31); }, {0x1F}},
        {"IntVar -1", [](uint8_t* b) { return zsql::EncodeIntVar(b, -1); }, {0x21}},
        {"IntVar 32", [](uint8_t* b) { return zsql::EncodeIntVar(b, 32); }, {0x40, 0x01}},
        {"IntVar -32", [](uint8_t* b) { return zsql::EncodeIntVar(b, -32); }, {0x60, 0x01}},
        {"IntVar 8191", [](uint8_t* b) { return zsql::EncodeIntVar(b, 8191); }, {0x5F, 0xFF}},
        {"IntVar 8192", [](uint8_t* b) { return zsql::EncodeIntVar(b, 8192); }, {0x80, 0x00, 0x01}},
        {"IntVar 2097152",
         [](uint8_t* b) { return zsql::EncodeIntVar(b, 2097152); },
         {0xC0, 0x00, 0x00, 0x01, 0x00}},
        {"IntVar max",
         [](uint8_t* b) { return zsql::EncodeIntVar(b, 2147483647); },
         {0xDF, 0xFF, 0xFF, 0xFF, 0x03}},
        {"UIntVar 63", [](uint8_t* b) { return zsql::EncodeUIntVar(b, 63); }, {0x3F}},
        {"UIntVar 64", [](uint8_t* b) { return zsql::EncodeUIntVar(b, 64); }, {0x40, 0x01}},
        {"UIntVar 16384", [](uint8_t* b) { return zsql::EncodeUIntVar(b, 16384); }, {0x80, 0x00, 0x01}},
        {"UIntVar 4194304",
         [](uint8_t* b) { return zsql::EncodeUIntVar(b, 4194304); },
         {0xC0, 0x00, 0x00, 0x01, 0x00}},
        {"UIntVar max",
         [](uint8_t* b) { return zsql::EncodeUIntVar(b, 4294967295u); },
         {0xFF, 0xFF, 0xFF, 0xFF, 0x03}},
        {"Int64Var 15", [](uint8_t* b) { return zsql::EncodeInt64Var(b, 15); }, {0x0F}},
        {"Int64Var 16", [](uint8_t* b) { return zsql::EncodeInt64Var(b, 16); }, {0x20, 0x01}},
        {"Int64Var -16", [](uint8_t* b) { return zsql::EncodeInt64Var(b, -16); }, {0x30, 0x01}},
        {"Int64Var 4096", [](uint8_t* b) { return zsql::EncodeInt64Var(b, 4096); }, {0x40, 0x00, 0x01}},
        {"Int64Var 2^52",
         [](uint8_t* b) { return zsql::EncodeInt64Var(b, 4503599627370496LL); },
         {0xE0, 0, 0, 0, 0, 0, 0, 0x01, 0x00}},
        {"UInt64Var 31", [](uint8_t* b) { return zsql::EncodeUInt64Var(b, 31); }, {0x1F}},
        {"UInt64Var 32", [](uint8_t* b) { return zsql::EncodeUInt64Var(b, 32); }, {0x20, 0x01}},
        {"UInt64Var 8192", [](uint8_t* b) { return zsql::EncodeUInt64Var(b, 8192); }, {0x40, 0x00, 0x01}},
        {"ScaledInt 0", [](uint8_t* b) { return zsql::EncodeScaledInt(b, 0); }, {0xC0}},
        {"ScaledInt 5", [](uint8_t* b) { return zsql::EncodeScaledInt(b, 5); }, {0x05}},
        {"ScaledInt 20", [](uint8_t* b) { return zsql::EncodeScaledInt(b, 20); }, {0x42}},
        {"ScaledInt 1000", [](uint8_t* b) { return zsql::EncodeScaledInt(b, 1000); }, {0xC1}},
        {"ScaledInt -1000", [](uint8_t* b) { return zsql::EncodeScaledInt(b, -1000); }, {0xD1}},
        {"ScaledInt 16", [](uint8_t* b) { return zsql::EncodeScaledInt(b, 16); }, {0x20, 0x04}},
        {"ScaledInt -16", [](uint8_t* b) { return zsql::EncodeScaledInt(b, -16); }, {0x30, 0x04}},
        {"ScaledInt 1024", [](uint8_t* b) { return zsql::EncodeScaledInt(b, 1024); }, {0x24, 0x00, 0x01}},
        {"ScaledInt 12345", [](uint8_t* b) { return zsql::PutScaledInt(b, 12345); }, {0x25, 0x0E, 0x0C}},
        {"ScaledUInt 30000", [](uint8_t* b) { return zsql::EncodeScaledUInt(b, 30000); }, {0xDE}},
        {"ScaledUInt 32", [](uint8_t* b) { return zsql::EncodeScaledUInt(b, 32); }, {0x20, 0x04}},
        {"ScaledUInt 2049", [](uint8_t* b) { return zsql::EncodeScaledUInt(b, 2049); }, {0x29, 0x00, 0x01}},
        {"ScaledInt64 16", [](uint8_t* b) { return zsql::EncodeScaledInt64(b, 16); }, {0x20, 0x08}},
        {"ScaledInt64 -17", [](uint8_t* b) { return zsql::EncodeScaledInt64(b, -17); }, {0x31, 0x08}},
        {"ScaledInt64 513", [](uint8_t* b) { return zsql::EncodeScaledInt64(b, 513); }, {0x23, 0x00, 0x01}},
        {"ScaledUInt64 33", [](uint8_t* b) { return zsql::EncodeScaledUInt64(b, 33); }, {0x21, 0x08}},
        {"ScaledUInt64 1025",
         [](uint8_t* b) { return zsql::EncodeScaledUInt64(b, 1025); },
         {0x25, 0x00, 0x01}},
        {"ScaledUInt64 0", [](uint8_t* b) { return zsql::EncodeScaledUInt64(b, 0); }, {0xC0}},
        {"Decimal64 0", [](uint8_t* b) { return zsql::EncodeDecimal64(b, 0); }, {0xE0}},
        {"Decimal64 7", [](uint8_t* b) { return zsql::EncodeDecimal64(b, 7); }, {0x07}},
        {"Decimal64 -5", [](uint8_t* b) { return zsql::EncodeDecimal64(b, -5); }, {0x0D}},
        {"Decimal64 70", [](uint8_t* b) { return zsql::EncodeDecimal64(b, 70); }, {0x27}},
        {"Decimal64 80", [](uint8_t* b) { return zsql::EncodeDecimal64(b, 80); }, {0x30, 0x08}},
        {"Decimal64 257", [](uint8_t* b) { return zsql::EncodeDecimal64(b, 257); }, {0x11, 0x01, 0x01}},
        {"Decimal64 1e7", [](uint8_t* b) { return zsql::EncodeDecimal64(b, 10000000); }, {0xE1}},
        {"Decimal64 123400000",
         [](uint8_t* b) { return zsql::EncodeDecimal64(b, 123400000); },
         {0xB1, 0xD2, 0x04}},
        {"Decimal64 1500000", [](uint8_t* b) { return zsql::EncodeDecimal64(b, 1500000); }, {0xB0, 0x0F}},
        {"Decimal64 -3e12",
         [](uint8_t* b) { return zsql::EncodeDecimal64(b, -3000000000000); },
         {0xFA, 0xE0, 0x93, 0x04}},
        {"TimeDelta 7", [](uint8_t* b) { return zsql::EncodeTimeDelta(b, 7, 0, 0); }, {0x07}},
        {"TimeDelta -7", [](uint8_t* b) { return zsql::EncodeTimeDelta(b, -7, 0, 0); }, {0x17}},
        {"TimeDelta 8", [](uint8_t* b) { return zsql::EncodeTimeDelta(b, 8, 0, 0); }, {0x20, 0x01}},
        {"TimeDelta 2048",
         [](uint8_t* b) { return zsql::EncodeTimeDelta(b, 2048, 0, 0); },
         {0x40, 0x00, 0x01}},
        {"TimeDelta tagged 0",
         [](uint8_t* b) { return zsql::EncodeTimeDelta(b, 0, 1, 0x1234); },
         {0x08, 0x34, 0x12}},
        {"TimeDelta tagged 8",
         [](uint8_t* b) { return zsql::EncodeTimeDelta(b, 8, 1, 0x1234); },
         {0x28, 0x34, 0x12, 0x01}},
        {"FixedPoint type 3",
         [](uint8_t* b) { return zsql::EncodeFixedPointByType(b, 987654321, 3); },
         {0xA8, 0x9A, 0x01}},
        {"FixedPoint type 0", [](uint8_t* b) { return zsql::EncodeFixedPointByType(b, 5, 0); }, {0x0A}},
        {"FixedPoint type 0 negative",
         [](uint8_t* b) { return zsql::EncodeFixedPointByType(b, -987654321, 0); },
         {0xE1, 0xA2, 0xF3, 0xAD, 0x07}},
        {"FixedPoint type 1 drops digits",
         [](uint8_t* b) { return zsql::EncodeFixedPointByType(b, 5, 1); },
         {0x00}},
        {"FixedPoint type 8 keeps value",
         [](uint8_t* b) { return zsql::EncodeFixedPointByType(b, 5, 8); },
         {0x0A}},
        {"TrimmedText blanks", [](uint8_t* b) { return zsql::EncodeTrimmedText(b, "   ", 3); }, {0x00}},
        {"TrimmedText",
         [](uint8_t* b) { return zsql::EncodeTrimmedText(b, "ab  cdef", 4); },
         {0x02, 'a', 'b'}},
        {"TrimmedTextZ",
         [](uint8_t* b) { return zsql::EncodeTrimmedTextZ(b, "a\0b \0\0", 6); },
         {0x04, 'a', 0x00, 'b', 0x00}},
    };
    // The name is printed on failure because the lambdas themselves cannot identify the failing
    // row.
    for (const Vector& v : vectors) EXPECT_EQ(Encoded(v.encode), v.bytes) << v.name;
}

TEST(CodecTest, DecodersReadTheWireBytes) {
    // Head 0xDF has length code 3 and low bits 31; the next four bytes hold 0x03FFFFFF, which
    // shifted left by 5 and joined with 31 gives 2147483647.
    const uint8_t b[] = {0xDF, 0xFF, 0xFF, 0xFF, 0x03};
    int32_t i32 = 0;
    EXPECT_EQ(zsql::DecodeIntVar(b, b + 5, &i32), 5);
    EXPECT_EQ(i32, 2147483647);

    // Head 0x28 combines length code 1, tag flag 0x08 and low value bits 0. The two tag bytes come
    // before the magnitude, whose single byte 1 is shifted by 3 to give 8.
    const uint8_t t[] = {0x28, 0x34, 0x12, 0x01};
    int64_t delta = 0;
    int tagged = 0;
    uint16_t tag = 0;
    EXPECT_EQ(zsql::DecodeTimeDelta(t, t + 4, &delta, &tagged, &tag), 4);
    EXPECT_EQ(delta, 8);
    EXPECT_EQ(tagged, 1);
    EXPECT_EQ(tag, 0x1234);

    // Fixed-point values travel in groups of 7 bits, low group first, with 0x80 marking that more
    // follow and the sign folded into the lowest bit. These bytes hold 19752, which halves to
    // 9876. Type 3 drops 8 - 3 = 5 digits, so decoding multiplies by 100000 and gives 987600000;
    // the 54321 at the end of the encoded 987654321 is gone.
    const uint8_t f[] = {0xA8, 0x9A, 0x01};
    int64_t fixed = 0;
    EXPECT_EQ(zsql::DecodeFixedPointByType(f, f + 3, &fixed, 3), 3);
    EXPECT_EQ(fixed, 987600000);

    // Zero looks different per form: the scaled one stores 0 times 1000 and the decimal one stores
    // 0 with exponent 7.
    const uint8_t zeros[][1] = {{0x00}, {0xC0}, {0xE0}};
    // Starting at 1, and going back to 1 before each later call, shows that the decoder really
    // stores the zero.
    int64_t v = 1;
    EXPECT_EQ(zsql::DecodeInt64Var(zeros[0], zeros[0] + 1, &v), 1);
    EXPECT_EQ(v, 0);
    v = 1;
    EXPECT_EQ(zsql::DecodeScaledInt64(zeros[1], zeros[1] + 1, &v), 1);
    EXPECT_EQ(v, 0);
    v = 1;
    EXPECT_EQ(zsql::DecodeDecimal64(zeros[2], zeros[2] + 1, &v), 1);
    EXPECT_EQ(v, 0);
}

TEST(CodecTest, LengthBoundariesOf64BitForms) {
    uint8_t buf[16];
    // 2^52 - 1 fits 4 bits in the head and 48 bits in six bytes, 7 in total. One more would need a
    // seventh magnitude byte, but the longest form jumps to eight, so the total becomes 9.
    EXPECT_EQ(zsql::EncodeInt64Var(buf, 4503599627370495LL), 7);
    EXPECT_EQ(zsql::EncodeInt64Var(buf, 4503599627370496LL), 9);
    // A tagged 2^43 needs head, tag and six magnitude bytes; the decoder reports the same length.
    ASSERT_EQ(zsql::EncodeTimeDelta(buf, 8796093022208LL, 1, 7), 9);
    int64_t v = 0;
    int tagged = 0;
    uint16_t tag = 0;
    EXPECT_EQ(zsql::DecodeTimeDelta(buf, buf + 9, &v, &tagged, &tag), 9);
    EXPECT_EQ(v, 8796093022208LL);
    EXPECT_EQ(tag, 7);
}

TEST(CodecTest, UnrepresentableValuesWriteNothing) {
    uint8_t buf[16];
    // A tagged delta has at most seven magnitude bytes, 56 bits, plus 3 bits in the head, so 2^59
    // no longer fits. The largest that does takes 1 + 2 + 7 = 10 bytes.
    EXPECT_EQ(zsql::EncodeTimeDelta(buf, int64_t{1} << 59, 1, 1), 0);
    EXPECT_EQ(zsql::EncodeTimeDelta(buf, (int64_t{1} << 59) - 1, 1, 1), 10);
    // Without a tag the eight-byte magnitude is available, so even the most negative value fits,
    // in 9 bytes.
    EXPECT_EQ(zsql::EncodeTimeDelta(buf, INT64_MIN, 0, 0), 9);
    // Folding the sign in doubles the value: 2^62 would need 64 bits, while 2^62 - 1 needs 63,
    // which is exactly nine groups of 7.
    EXPECT_EQ(zsql::EncodeFixedPointByType(buf, int64_t{1} << 62, 0), 0);
    EXPECT_EQ(zsql::EncodeFixedPointByType(buf, (int64_t{1} << 62) - 1, 0), 9);
}

TEST(CodecTest, FloatsTruncateTowardZeroAndSaturate) {
    uint8_t buf[16];
    int64_t v = 0;
    int n = zsql::EncodeDoubleVar(buf, -2.9);
    EXPECT_EQ(zsql::DecodeDoubleVar(buf, buf + n, &v), n);
    EXPECT_EQ(v, -2);
    // 1e30 lies far above the int64 range, so the encoder must clamp it before the value is
    // converted to an integer.
    n = zsql::EncodeFloatVar(buf, 1e30f);
    zsql::DecodeFloatVar(buf, buf + n, &v);
    EXPECT_EQ(v, INT64_MAX);
    // NaN has no integer counterpart and is stored as 0.
    n = zsql::EncodeDoubleVar(buf, std::nan(""));
    zsql::DecodeDoubleVar(buf, buf + n, &v);
    EXPECT_EQ(v, 0);
}

TEST(CodecTest, FixedTextDecodersCopyBoundedAndSkipWhole) {
    const uint8_t src[] = {0x03, 'a', 'b', 'c', 'z'};
    char field[4];
    std::memset(field, 'x', sizeof(field));
    // The return value covers the length byte and the whole text, 1 + 3, although only two
    // characters fit the field. The caller can thus step to the next item even when the text was
    // cut.
    EXPECT_EQ(zsql::DecodeFixedText(src, src + sizeof(src), field, 2), 4);
    EXPECT_EQ(std::string(field, 2), "ab");
    EXPECT_EQ(field[2], 'x');  // nothing beyond the field

    // In and out parameter: the field size goes in and the text length comes out. It must be set
    // again before each call, as the first call leaves 3 in it.
    size_t n = 4;
    std::memset(field, 'x', sizeof(field));
    EXPECT_EQ(zsql::DecodeFixedTextLen(src, src + sizeof(src), field, &n), 4);
    EXPECT_EQ(n, 3u);
    // The unused byte of the field is overwritten with NUL, replacing the 'x' put there before.
    EXPECT_EQ(std::string(field, 4), std::string("abc\0", 4));

    // The range ends after two of the three announced characters, so the decoder has to refuse
    // rather than copy a partial text.
    n = 4;
    EXPECT_EQ(zsql::DecodeFixedTextLen(src, src + 3, field, &n), 0) << "text runs past the end";
}

// Every decoder refuses every truncation of a valid encoding, and an empty or reversed range.
TEST(CodecTest, DecodersNeverReadPastTheEnd) {
    // A fixed seed makes a failing round repeatable.
    std::mt19937_64 rng(12345);
    for (int round = 0; round < 2000; ++round) {
        // The random shift spreads the magnitudes, so short encodings occur as often as long ones;
        // unshifted 64-bit values would nearly always take the longest form. Shifting the signed
        // value keeps negatives.
        const int64_t value = static_cast<int64_t>(rng()) >> (rng() % 64);
        uint8_t buf[16];
        int64_t i64;
        uint64_t u64;
        int32_t i32;
        uint32_t u32;
        int tagged;
        uint16_t tag;
        // Each pair joins an encoder with its decoder, whose output variable is captured and
        // ignored since this test looks at lengths only. The shifts keep values encodable: value
        // >> 5 stays within 2^58 in magnitude, below the 2^59 limit of tagged deltas, and value >>
        // 2 stays within 2^61, below the 2^62 limit of fixed point.
        const std::vector<
            std::pair<std::function<int(uint8_t*)>, std::function<int(const uint8_t*, const uint8_t*)>>>
            codecs = {
                {[&](uint8_t* b) { return zsql::EncodeIntVar(b, static_cast<int32_t>(value)); },
                 [&](const uint8_t* s, const uint8_t* e) { return zsql::DecodeIntVar(s, e, &i32); }},
                {[&](uint8_t* b) { return zsql::EncodeUIntVar(b, static_cast<uint32_t>(value)); },
                 [&](const uint8_t* s, const uint8_t* e) { return zsql::DecodeUIntVar(s, e, &u32); }},
                {[&](uint8_t* b) { return zsql::EncodeInt64Var(b, value); },
                 [&](const uint8_t* s, const uint8_t* e) { return zsql::DecodeInt64Var(s, e, &i64); }},
                {[&](uint8_t* b) { return zsql::EncodeUInt64Var(b, static_cast<uint64_t>(value)); },
                 [&](const uint8_t* s, const uint8_t* e) { return zsql::DecodeUInt64Var(s, e, &u64); }},
                {[&](uint8_t* b) { return zsql::EncodeScaledInt(b, static_cast<int32_t>(value)); },
                 [&](const uint8_t* s, const uint8_t* e) { return zsql::DecodeScaledInt(s, e, &i32); }},
                {[&](uint8_t* b) { return zsql::EncodeScaledUInt(b, static_cast<uint32_t>(value)); },
                 [&](const uint8_t* s, const uint8_t* e) { return zsql::DecodeScaledUInt(s, e, &u32); }},
                {[&](uint8_t* b) { return zsql::EncodeScaledInt64(b, value); },
                 [&](const uint8_t* s, const uint8_t* e) { return zsql::DecodeScaledInt64(s, e, &i64); }},
                {[&](uint8_t* b) { return zsql::EncodeScaledUInt64(b, static_cast<uint64_t>(value)); },
                 [&](const uint8_t* s, const uint8_t* e) { return zsql::DecodeScaledUInt64(s, e, &u64); }},
                {[&](uint8_t* b) { return zsql::EncodeDecimal64(b, value); },
                 [&](const uint8_t* s, const uint8_t* e) { return zsql::DecodeDecimal64(s, e, &i64); }},
                {[&](uint8_t* b) { return zsql::EncodeTimeDelta(b, value >> 5, 1, 9); },
                 [&](const uint8_t* s, const uint8_t* e) {
                     return zsql::DecodeTimeDelta(s, e, &i64, &tagged, &tag);
                 }},
                {[&](uint8_t* b) { return zsql::EncodeFixedPointByType(b, value >> 2, 0); },
                 [&](const uint8_t* s, const uint8_t* e) {
                     return zsql::DecodeFixedPointByType(s, e, &i64, 0);
                 }},
            };
        for (const auto& [encode, decode] : codecs) {
            const int n = encode(buf);
            // A return of 0 would skip the truncation loop below and hide the case.
            ASSERT_GT(n, 0);
            // Decode from a heap copy of exactly the truncated length so ASan sees any over-read.
            for (int cut = 0; cut < n; ++cut) {
                std::vector<uint8_t> exact(buf, buf + cut);
                // At cut 0 the vector is empty and its data pointer may be null, so the decoder
                // must compare the range before it reads.
                const uint8_t* start = exact.data();
                EXPECT_EQ(decode(start, start + cut), 0) << "round " << round << " cut " << cut;
            }
            std::vector<uint8_t> whole(buf, buf + n);
            EXPECT_EQ(decode(whole.data(), whole.data() + n), n);
            EXPECT_EQ(decode(whole.data() + 1, whole.data()), 0);
        }
    }
}

TEST(CodecTest, RoundTripsOverRandomValues) {
    std::mt19937_64 rng(20240601);
    uint8_t buf[16];
    for (int i = 0; i < 20000; ++i) {
        // The signed source also feeds the 32-bit forms through truncation, and the unsigned
        // values are shifted separately so that they reach the full upper range.
        const int64_t v64 = static_cast<int64_t>(rng()) >> (rng() % 64);
        const int32_t v32 = static_cast<int32_t>(v64);
        const uint64_t u64 = rng() >> (rng() % 64);
        const uint32_t u32 = static_cast<uint32_t>(u64);
        int n;
        int32_t i32o;
        uint32_t u32o;
        int64_t i64o;
        uint64_t u64o;
        n = zsql::EncodeIntVar(buf, v32);
        ASSERT_EQ(zsql::DecodeIntVar(buf, buf + n, &i32o), n);
        ASSERT_EQ(i32o, v32);
        n = zsql::EncodeUIntVar(buf, u32);
        ASSERT_EQ(zsql::DecodeUIntVar(buf, buf + n, &u32o), n);
        ASSERT_EQ(u32o, u32);
        n = zsql::EncodeInt64Var(buf, v64);
        ASSERT_EQ(zsql::DecodeInt64Var(buf, buf + n, &i64o), n);
        ASSERT_EQ(i64o, v64);
        n = zsql::EncodeUInt64Var(buf, u64);
        ASSERT_EQ(zsql::DecodeUInt64Var(buf, buf + n, &u64o), n);
        ASSERT_EQ(u64o, u64);
        n = zsql::EncodeScaledInt(buf, v32);
        ASSERT_EQ(zsql::DecodeScaledInt(buf, buf + n, &i32o), n);
        ASSERT_EQ(i32o, v32);
        n = zsql::EncodeScaledUInt(buf, u32);
        ASSERT_EQ(zsql::DecodeScaledUInt(buf, buf + n, &u32o), n);
        ASSERT_EQ(u32o, u32);
        n = zsql::EncodeScaledInt64(buf, v64);
        ASSERT_EQ(zsql::DecodeScaledInt64(buf, buf + n, &i64o), n);
        ASSERT_EQ(i64o, v64);
        n = zsql::EncodeScaledUInt64(buf, u64);
        ASSERT_EQ(zsql::DecodeScaledUInt64(buf, buf + n, &u64o), n);
        ASSERT_EQ(u64o, u64);
        n = zsql::EncodeDecimal64(buf, v64);
        ASSERT_EQ(zsql::DecodeDecimal64(buf, buf + n, &i64o), n);
        ASSERT_EQ(i64o, v64);
        // Round prices: the head holds the largest power of ten (up to 7) that divides the value.
        int64_t round = v64 >> 34;
        // v64 >> 34 is at most 2^29 in magnitude, and at most nine factors of ten follow, about
        // 5.4e17, so the product cannot overflow.
        for (int k = static_cast<int>(rng() % 10); k > 0; --k) round *= 10;
        int exponent = 0;
        // Counts trailing zeros on the unsigned magnitude, which avoids negating a signed value.
        // The cap at 7 matters twice: -3000000000000 has twelve zeros but must report 7, and 0 is
        // divisible by ten forever, so only the cap ends the loop.
        for (uint64_t m = round < 0 ? 0 - static_cast<uint64_t>(round) : static_cast<uint64_t>(round);
             exponent < 7 && m % 10 == 0; m /= 10)
            ++exponent;
        n = zsql::EncodeDecimal64(buf, round);
        ASSERT_EQ(zsql::DecodeDecimal64(buf, buf + n, &i64o), n);
        ASSERT_EQ(i64o, round);
        // The top three bits of the head are the exponent. 123400000 is 1234 times 10^5, so its
        // head 0xB1 gives 5. Checking this as well as the round trip catches an encoder that
        // strips too few zeros and still decodes correctly.
        ASSERT_EQ(buf[0] >> 5, exponent) << round;
        const int has_tag = static_cast<int>(rng() & 1);
        // Tagged deltas must stay below 2^59 in magnitude, which the shift by 5 ensures; untagged
        // ones may use the full range.
        const int64_t delta = has_tag ? v64 >> 5 : v64;
        // -1 is neither valid answer, so the decoder has to write the flag in both cases.
        int tagged = -1;
        uint16_t tag = 0;
        n = zsql::EncodeTimeDelta(buf, delta, has_tag, static_cast<uint16_t>(u32));
        ASSERT_EQ(zsql::DecodeTimeDelta(buf, buf + n, &i64o, &tagged, &tag), n);
        ASSERT_EQ(i64o, delta);
        ASSERT_EQ(tagged, has_tag);
        ASSERT_EQ(tag, has_tag ? static_cast<uint16_t>(u32) : 0);
        const uint8_t type = static_cast<uint8_t>(rng() % 10);
        // Keeps the magnitude within 2^61, so that type 0, which drops no digits, can still encode
        // it.
        const int64_t fixed = v64 >> 2;
        n = zsql::EncodeFixedPointByType(buf, fixed, type);
        ASSERT_EQ(zsql::DecodeFixedPointByType(buf, buf + n, &i64o, type), n);
        // Types 1 to 7 drop 8 - type digits, and the others here, 0, 8 and 9, keep the value
        // whole. The expected result cuts toward zero: with type 3 the power is 100000, and
        // -987654321 comes back as -987600000.
        int64_t power = 1;
        if (type >= 1 && type <= 7)
            for (int k = 0; k < 8 - type; ++k) power *= 10;
        ASSERT_EQ(i64o, fixed / power * power);
    }
    // The most negative values have magnitudes one past the positive range.
    int n = zsql::EncodeScaledInt(buf, INT32_MIN);
    int32_t i32o = 0;
    ASSERT_EQ(zsql::DecodeScaledInt(buf, buf + n, &i32o), n);
    EXPECT_EQ(i32o, INT32_MIN);
    int64_t i64o = 0;
    n = zsql::EncodeInt64Var(buf, INT64_MIN);
    ASSERT_EQ(zsql::DecodeInt64Var(buf, buf + n, &i64o), n);
    EXPECT_EQ(i64o, INT64_MIN);
}

// The inline decoders of record runs against the out-of-line ones: random bytes (every head byte, so
// every form and length) followed by room or cut short, and each form's longest values.
TEST(CodecTest, FastDecodersAgreeWithTheirOutOfLineForms) {
    std::mt19937_64 rng(20261212);
    // Longer than the longest encoding, so a full-length check leaves spare bytes behind the
    // value.
    uint8_t buf[24];
    // Compares return value and output for one range. The outputs start equal, so they are
    // compared on refused input too, where neither decoder may leave a different value. ASSERT_EQ
    // returns from the lambda only, so a failure ends this check but not the loops that call it.
    auto check = [&](size_t length) {
        const uint8_t* end = buf + length;
        int32_t a32 = 0, b32 = 0;
        int64_t a64 = 0, b64 = 0;
        ASSERT_EQ(zsql::DecodeIntVarFast(buf, end, &a32), zsql::DecodeIntVar(buf, end, &b32));
        ASSERT_EQ(a32, b32);
        ASSERT_EQ(zsql::DecodeInt64VarFast(buf, end, &a64), zsql::DecodeInt64Var(buf, end, &b64));
        ASSERT_EQ(a64, b64);
        // Both outputs are reset before another form is tried, so that a value left by the
        // previous one cannot influence the comparison.
        a32 = b32 = 0;
        ASSERT_EQ(zsql::DecodeScaledIntFast(buf, end, &a32), zsql::DecodeScaledInt(buf, end, &b32));
        ASSERT_EQ(a32, b32);
        a64 = b64 = 0;
        ASSERT_EQ(zsql::DecodeScaledInt64Fast(buf, end, &a64), zsql::DecodeScaledInt64(buf, end, &b64));
        ASSERT_EQ(a64, b64);
        for (uint8_t type = 0; type < 10; ++type) {
            a64 = b64 = 0;
            ASSERT_EQ(zsql::DecodeFixedPointByTypeFast(buf, end, &a64, type),
                      zsql::DecodeFixedPointByType(buf, end, &b64, type));
            ASSERT_EQ(a64, b64) << int(type);
        }
    };
    for (int i = 0; i < 20000; ++i) {
        for (auto& b : buf) b = static_cast<uint8_t>(rng());
        // Replaces the random head with the loop counter modulo 256, so each head byte occurs at
        // least 78 times.
        buf[0] = static_cast<uint8_t>(i);
        check(sizeof(buf));
        // Lengths 0 to 9 cut many encodings short, which leads the inline decoders to the end of
        // their range.
        check(rng() % 10);
    }
    for (int64_t v : {INT64_MAX, INT64_MIN, int64_t{-1}, int64_t{1} << 40}) {
        // With 0xFF behind the encoding, a decoder that takes in one byte too many gets a
        // different value instead of a harmless zero.
        memset(buf, 0xFF, sizeof(buf));
        zsql::EncodeInt64Var(buf, v);
        check(sizeof(buf));
        zsql::EncodeScaledInt64(buf, v);
        check(sizeof(buf));
        // Halving brings INT64_MAX down to 2^62 - 1, the largest positive value that type 0
        // accepts.
        zsql::EncodeFixedPointByType(buf, v / 2, 0);
        check(sizeof(buf));
        // The upper half turns the 64-bit extremes into the 32-bit ones: INT64_MAX gives INT32_MAX
        // and INT64_MIN gives INT32_MIN.
        zsql::EncodeIntVar(buf, static_cast<int32_t>(v >> 32));
        check(sizeof(buf));
    }
}

TEST(CodecTest, TextEncodersRoundTripThroughFixedFields) {
    uint8_t buf[64];
    // Not initialised, so the string comparisons below rely on the decoder padding the field with
    // NUL.
    char field[8];
    int n = zsql::EncodeTrimmedText(buf, "abc   ", 8);
    EXPECT_EQ(zsql::DecodeFixedText(buf, buf + n, field, sizeof(field)), n);
    EXPECT_STREQ(field, "abc");
    n = zsql::EncodeTrimmedTextZ(buf, "xy \0\0\0\0\0", 8);
    // Trailing blanks and NULs go, then one NUL is added and counted: a length byte of 3, 'x', 'y'
    // and the NUL.
    EXPECT_EQ(n, 4);
    EXPECT_EQ(zsql::DecodeFixedText(buf, buf + n, field, sizeof(field)), n);
    EXPECT_STREQ(field, "xy");
}

TEST(CodecTest, StripDecimalZerosTakesOneStep) {
    // The sign is dropped and one step divides by 1000 here, so 5000000 becomes 5000 and still
    // ends in zeros. A caller that wants none left has to repeat the call.
    EXPECT_EQ(zsql::StripDecimalZeros32(-5000000), 5000u);
    EXPECT_EQ(zsql::StripDecimalZeros32(1200), 12u);
    EXPECT_EQ(zsql::StripDecimalZeros32(7), 7u);
    EXPECT_EQ(zsql::StripDecimalZeros64(0), 0u);
    EXPECT_EQ(zsql::StripDecimalZeros64(90), 9u);
}

TEST(CodecTest, MurmurHash2MatchesReferenceValues) {
    // seed0 is the expected MurmurHash2 result with seed 0, and hash is the expected HashBytes
    // result; the two functions differ for the same text. MurmurHash2 reads four bytes at a time,
    // so lengths 1 to 3 reach only its tail handling, 4 only its word loop, and the 22-character
    // statement both. The bytes 0xff and 0x80 catch sign extension of char.
    struct {
        std::string text;
        uint32_t seed0, hash;
    } cases[] = {
        {"", 0x0, 0x499728cd},
        {"a", 0x92685f5e, 0x808fc89e},
        {"ab", 0x1aa14063, 0x54b664b5},
        {"abc", 0x13577c9b, 0x8c7737d5},
        {"abcd", 0x26873021, 0xf3ae9675},
        {"SELECT * FROM md.quote", 0x1f3098e1, 0x61dd64cc},
        {"\xff\x80\x01", 0x1abf8b4c, 0x1c4c8dde},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zsql::MurmurHash2(c.text.data(), c.text.size(), 0), c.seed0) << c.text;
        EXPECT_EQ(zsql::HashBytes(c.text.data(), c.text.size()), c.hash) << c.text;
    }
}

TEST(CodecTest, CaseInsensitiveComparisons) {
    EXPECT_EQ(zsql::StrNICmp("abc", "ABC", 3), 0);
    // Only the first three characters count, so the differing fourth is ignored.
    EXPECT_EQ(zsql::StrNICmp("abcx", "ABCy", 3), 0);
    EXPECT_LT(zsql::StrNICmp("abc", "abd", 3), 0);
    EXPECT_EQ(zsql::StrNICmp("a", "b", 0), 0);
    // The shorter text ends before the limit of 5, and its end sorts before any further character.
    EXPECT_LT(zsql::StrNICmp("ab", "abc", 5), 0);
    EXPECT_LT(zsql::StrICmp("ab", "abc"), 0);
    EXPECT_EQ(zsql::StrICmp("Limit_Days", "limit_days"), 0);
    EXPECT_GT(zsql::StrICmp("b", "A"), 0);
}

}  // namespace
