/*
 * Checks the text helpers that take bytes from outside: turning server bytes into UTF-8,
 * validating UTF-8, folding ASCII case and reading numbers leniently. Most tests run a table of
 * inputs through one or two functions and print the offending text on failure. The decoding tests
 * cover both directions, and each result in the main table must also pass the validator. The
 * number tests fix one contract: bad input gives zero, a cut-off value or a limit, and reports no
 * error.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace platform;

namespace {

TEST(TextTest, ServerTextKeepsUtf8AndDecodesGb18030) {
    struct Case {
        std::string bytes, utf8;
    };
    // The last case passes explicit lengths because a std::string built from a plain literal ends
    // at the first NUL. Its 2+1+2 bytes of GB18030 become 3+1+3 bytes of UTF-8.
    const Case cases[] = {
        {"600000.SH", "600000.SH"},
        {"\xE4\xB8\xAD\xE6\x96\x87", "中文"},                          // already UTF-8
        {"\xD6\xD0\xCE\xC4", "中文"},                                  // two-byte GB18030
        {"\xB9\xC9\xC6\xB1\xB4\xFA\xC2\xEB", "股票代码"},
        {"\x95\x32\x82\x36", "\xF0\xA0\x80\x80"},                      // four-byte GB18030: U+20000
        {"A\xA2\xE3" "B", "A€B"},
        {std::string("\xD6\xD0\x00\xCE\xC4", 5), std::string("中\0文", 7)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(serverText(c.bytes), c.utf8) << c.utf8;
        EXPECT_TRUE(isValidUtf8(serverText(c.bytes)));
    }
}

// Literals such as "a\xFF" "b" are split because a hex escape takes in each hex digit that
// follows, and b is one.
TEST(TextTest, UndecodableBytesBecomeReplacementCharacters) {
    // 0xFF is neither UTF-8 nor a GB18030 lead byte; a lone lead byte at the end is truncated.
    EXPECT_EQ(serverText("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(serverText("\xD6\xD0\xD6"), "中\xEF\xBF\xBD");
    EXPECT_EQ(toGb18030("股票代码"), "\xB9\xC9\xC6\xB1\xB4\xFA\xC2\xEB");
}

TEST(TextTest, Utf8Validation) {
    EXPECT_TRUE(isValidUtf8(""));
    EXPECT_TRUE(isValidUtf8("\xF0\x9F\x93\x88"));
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));          // overlong
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(isValidUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
    EXPECT_FALSE(isValidUtf8("\xE4\xB8"));          // truncated
}

TEST(TextTest, AsciiCaseFoldingLeavesOtherBytesAlone) {
    EXPECT_EQ(asciiLowercase("SELECT 中文 FROM"), "select 中文 from");
    EXPECT_EQ(asciiUppercase("zsql_Ä"), "ZSQL_Ä");
    EXPECT_TRUE(asciiEqualsIgnoreCase("Select", "sELECT"));
    EXPECT_FALSE(asciiEqualsIgnoreCase("Select", "Selects"));
    // The first difference decides, here c before d; when one text is a prefix of the other, as
    // below, the longer sorts after it.
    EXPECT_LT(asciiCompareIgnoreCase("abc", "ABD"), 0);
    EXPECT_GT(asciiCompareIgnoreCase("abcd", "ABC"), 0);
    EXPECT_TRUE(asciiStartsWithIgnoreCase("LocalFile://x", "localfile://"));
}

TEST(TextTest, LenientIntegers) {
    struct Case {
        const char* text;
        int i;
        int64_t ll;
    };
    // Parsing stops at the first character that does not fit, so 1e3 gives 1 and 0x1F gives 0.
    // Out-of-range values stick at the limit of their own type: 2147483648 is one past INT_MAX, so
    // the int result is clamped while the 64-bit one is exact.
    const Case cases[] = {
        {"42", 42, 42},
        {"  -17abc", -17, -17},
        {"\t+8", 8, 8},
        {"3.99", 3, 3},
        {"1e3", 1, 1},
        {"", 0, 0},
        {"abc", 0, 0},
        {"- 5", 0, 0},
        {"\n5", 0, 0},  // only spaces and tabs are skipped
        {"0x1F", 0, 0},
        {"2147483648", INT_MAX, 2147483648LL},
        {"-2147483649", INT_MIN, -2147483649LL},
        {"-2147483648", INT_MIN, -2147483648LL},
        {"99999999999999999999", INT_MAX, INT64_MAX},
        {"-9223372036854775808", INT_MIN, INT64_MIN},
        {"000123", 123, 123},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(intValue(c.text), c.i) << '"' << c.text << '"';
        EXPECT_EQ(longLongValue(c.text), c.ll) << '"' << c.text << '"';
    }
}

TEST(TextTest, LenientDoublesAndBooleans) {
    struct D {
        const char* text;
        double value;
    };
    // An exponent without digits is dropped, so 1e reads as 1. The words inf and nan give 0, yet
    // 1e400 overflows to infinity.
    const D doubles[] = {
        {"3.25", 3.25}, {"  -0.5xyz", -0.5}, {".5", 0.5},     {"5.", 5.0},   {"1e3", 1000.0},
        {"1e", 1.0},    {"2E-2", 0.02},      {"+7", 7.0},     {"", 0.0},     {".", 0.0},
        {"abc", 0.0},   {"inf", 0.0},        {"nan", 0.0},    {"12,5", 12.0}, {"1e400", HUGE_VAL},
    };
    for (const auto& d : doubles) EXPECT_DOUBLE_EQ(doubleValue(d.text), d.value) << '"' << d.text << '"';

    struct B {
        const char* text;
        bool value;
    };
    // A leading zero does not settle the answer: 007 is true because of its 7, while 000 is false.
    const B bools[] = {{"YES", true}, {"yes", true}, {"true", true}, {"T", true},   {"1", true},
                       {"  9", true}, {"-1", true},  {"007", true},  {"NO", false}, {"false", false},
                       {"0", false},  {"000", false}, {"", false},   {"x", false},  {"\ty", true}};
    for (const auto& b : bools) EXPECT_EQ(boolValue(b.text), b.value) << '"' << b.text << '"';
}

}  // namespace
