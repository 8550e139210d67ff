// The compact integer codec: the fixed byte forms, the size limits and the fixed texts.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "net/CompactCodec.h"

namespace {

// Writes n bytes as upper-case pairs with one space between them and none at the ends, so {0x40,
// 0x01} gives "40 01" and n = 0 gives an empty text. The buffer just holds the longest piece: a
// space, two digits and the NUL.
std::string Hex(const uint8_t* p, int n) {
    std::string out;
    char b[4];
    for (int i = 0; i < n; ++i) {
        snprintf(b, sizeof(b), i ? " %02X" : "%02X", p[i]);
        out += b;
    }
    return out;
}

// The signed (I) and unsigned (L) forms in 32 and 64 bits. They keep different numbers of value
// bits in the first byte: 5 for I32, 6 for L32, 4 for I64, 5 for L64.
enum Form { I32, L32, I64, L64 };

// Lets one table of int64_t values drive all four packers. The casts bring each value back to its
// packer's type, so -1 under L64 packs as 2^64-1. Returns the byte count; `out` needs room for 9.
int Pack(Form f, int64_t v, uint8_t* out) {
    switch (f) {
        case I32:
            return net::PackInt32(out, static_cast<int32_t>(v));
        case L32:
            return net::PackLength32(out, static_cast<uint32_t>(v));
        case I64:
            return net::PackInt64(out, v);
        case L64:
            return net::PackLength64(out, static_cast<uint64_t>(v));
    }
    return 0;
}

}  // namespace

// Pins the exact bytes. The top bits of the first byte give the size, signed forms then have a
// sign bit, and the lowest value bits follow; the rest comes after, low byte first. I32 -300: 300
// = 9 * 32 + 12, so the first byte is 0x40 (two bytes) + 0x20 (minus) + 0x0C, and the second is
// 09.
TEST(CompactCodecTest, WorkedExamplesGiveTheirBytes) {
    struct Case {
        Form form;
        int64_t value;
        const char* bytes;
    } cases[] = {
        {I32, 0, "00"},
        {I32, 31, "1F"},
        {I32, 32, "40 01"},
        {I32, -1, "21"},
        {I32, -32, "60 01"},
        {I32, 100, "44 03"},
        {I32, -300, "6C 09"},
        {I32, 8192, "80 00 01"},
        {I32, 2097152, "C0 00 00 01 00"},
        {I32, 2147483647, "DF FF FF FF 03"},
        {L32, 24, "18"},
        {L32, 64, "40 01"},
        {L32, 200, "48 03"},
        {L32, 16384, "80 00 01"},
        {I64, 16, "20 01"},
        {I64, -16, "30 01"},
        {I64, 1000000, "40 24 F4"},
        {I64, -1500000, "70 36 6E 01"},
        {I64, 4503599627370496LL, "E0 00 00 00 00 00 00 01 00"},
        {L64, 32, "20 01"},
        {L64, -1, "FF FF FF FF FF FF FF FF 07"},  // 2^64-1
        {L32, 4294967295LL, "FF FF FF FF 03"},
    };
    for (auto& c : cases) {
        uint8_t out[9];
        int n = Pack(c.form, c.value, out);
        EXPECT_EQ(Hex(out, n), c.bytes) << c.form << " " << c.value;
    }
}

// Pairs the last value of a size with the first of the next. Two bytes of I32 hold 5 + 8 = 13
// bits, so 8191 fits and 8192 takes three. The sign has its own bit, so -31 is as short as 31.
TEST(CompactCodecTest, SizesSwitchExactlyAtTheLimitsAndValuesRoundTrip) {
    struct Case {
        Form form;
        int64_t value;
        int size;
    } cases[] = {
        {I32, 31, 1},
        {I32, 32, 2},
        {I32, -31, 1},
        {I32, 8191, 2},
        {I32, 8192, 3},
        {I32, 0x1FFFFF, 3},
        {I32, 0x200000, 5},
        {I32, 2147483647, 5},
        {I32, -2147483647, 5},
        {L32, 63, 1},
        {L32, 64, 2},
        {L32, 0x3FFF, 2},
        {L32, 0x4000, 3},
        {L32, 0x3FFFFF, 3},
        {L32, 0x400000, 5},
        {I64, 15, 1},
        {I64, 16, 2},
        {I64, 0xFFFFFFFFFFFFFLL, 7},
        {I64, 0x10000000000000LL, 9},
        {I64, LLONG_MAX, 9},
        {I64, -LLONG_MAX, 9},
        {L64, 31, 1},
        {L64, 32, 2},
        {L64, 0x1FFFFFFFFFFFFFLL, 7},
        {L64, 0x20000000000000LL, 9},
    };
    for (auto& c : cases) {
        uint8_t out[9];
        int n = Pack(c.form, c.value, out);
        EXPECT_EQ(n, c.size) << c.form << " " << c.value;
        int read = 0;
        int64_t back = 0;
        switch (c.form) {
            case I32: {
                int32_t v;
                read = net::UnpackInt32(out, v);
                back = v;
                // The first byte alone must tell the whole size, as a reader has nothing else to
                // go by.
                EXPECT_EQ(net::CompactSize32(out[0]), n);
                break;
            }
            case L32: {
                uint32_t v;
                read = net::UnpackLength32(out, v);
                back = v;
                EXPECT_EQ(net::CompactSize32(out[0]), n);
                break;
            }
            case I64: {
                int64_t v;
                read = net::UnpackInt64(out, v);
                back = v;
                EXPECT_EQ(net::CompactSize64(out[0]), n);
                break;
            }
            case L64: {
                uint64_t v;
                read = net::UnpackLength64(out, v);
                back = static_cast<int64_t>(v);
                EXPECT_EQ(net::CompactSize64(out[0]), n);
                break;
            }
        }
        EXPECT_EQ(read, n);
        EXPECT_EQ(back, c.value);
    }
    // UINT64_MAX is checked in its own type, since the table's int64_t could hold it only as -1.
    uint64_t top = 0;
    uint8_t out[9];
    net::PackLength64(out, UINT64_MAX);
    net::UnpackLength64(out, top);
    EXPECT_EQ(top, UINT64_MAX);
}

TEST(CompactCodecTest, SignedZeroSixteenBitFormsAndTheUnencodableMinimum) {
    // Only the sign bit is set, over a magnitude of zero. The targets start at 5 so that a decoder
    // that writes nothing fails.
    const uint8_t minusZero32[] = {0x20}, minusZero64[] = {0x10};
    int32_t v32 = 5;
    int64_t v64 = 5;
    net::UnpackInt32(minusZero32, v32);
    net::UnpackInt64(minusZero64, v64);
    EXPECT_EQ(v32, 0);
    EXPECT_EQ(v64, 0);
    uint8_t out[9];
    EXPECT_EQ(net::PackInt16(out, -1), 1);
    EXPECT_EQ(out[0], 0x21);
    int16_t s16 = 0;
    net::UnpackInt16(out, s16);
    // The same byte read as 32 bits gives the same value: the 16-bit form is no separate encoding.
    net::UnpackInt32(out, v32);
    EXPECT_EQ(s16, -1);
    EXPECT_EQ(v32, -1);
    uint16_t u16 = 0;
    net::PackLength16(out, 65535);
    net::UnpackLength16(out, u16);
    EXPECT_EQ(u16, 65535);
    // The format has no room for the most negative values: they become the one above.
    net::PackInt32(out, INT32_MIN);
    net::UnpackInt32(out, v32);
    EXPECT_EQ(v32, INT32_MIN + 1);
    net::PackInt64(out, INT64_MIN);
    net::UnpackInt64(out, v64);
    EXPECT_EQ(v64, INT64_MIN + 1);
}

TEST(CompactCodecTest, FixedTextsDropTrailingBlanksAndAreCutToTheirField) {
    uint8_t out[64];
    // The text ends at the NUL, then its two blanks go: length 3, and "xy" is never packed.
    const char abc[8] = {'a', 'b', 'c', ' ', ' ', '\0', 'x', 'y'};
    EXPECT_EQ(Hex(out, net::PackFixedString(out, abc, 8)), "03 61 62 63");
    const char blanks[4] = {' ', ' ', ' ', ' '};
    EXPECT_EQ(Hex(out, net::PackFixedString(out, blanks, 4)), "00");
    const char full[4] = {'a', '\t', 'b', 'c'};  // no NUL: exactly the field; tabs stay
    EXPECT_EQ(Hex(out, net::PackFixedString(out, full, 4)), "04 61 09 62 63");
    const char tab[3] = {'a', '\t', ' '};
    EXPECT_EQ(Hex(out, net::PackFixedString(out, tab, 3)), "02 61 09");

    const uint8_t stored[] = {0x06, 'a', 'b', 'c', 'd', 'e', 'f'};
    char field[4];
    // One length byte and six of text make 7, though only four fit the field; what follows in a
    // stream is thus still found.
    EXPECT_EQ(net::UnpackFixedString(stored, field, 4), 7);  // moves past the whole stored text
    EXPECT_EQ(std::string(field, 4), "abcd");
    // An exactly filled field gets no NUL, hence the comparison by length.
    char exact[6];
    EXPECT_EQ(net::UnpackFixedString(stored, exact, 6), 7);
    EXPECT_EQ(std::string(exact, 6), "abcdef");
    char wide[10];
    // The fill shows that the four bytes behind the text are really written as zeros.
    memset(wide, 'x', sizeof(wide));
    net::UnpackFixedString(stored, wide, 10);
    EXPECT_EQ(std::string(wide, 10), std::string("abcdef\0\0\0\0", 10));
}
