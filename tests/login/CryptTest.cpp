// Password digests and the scrambling of saved passwords.
#include <gtest/gtest.h>

#include "login/ZECrypt.h"
#include "login/ZESession.h"
#include "net/Base64.h"

TEST(CryptTest, DigestIsBase64OfMd5CutAtTheUtf16Length) {
    // RFC 1321: MD5("") = d41d8cd98f00b204e9800998ecf8427e, MD5("abc") = 900150983cd24fb0d6963f7d28e17f72.
    EXPECT_EQ(login::ZECrypt::MD5Encode(""), "1B2M2Y8AsgTpgAmY7PhCfg==");
    // The same digest appears below in hex from the session, so the two forms are not
    // interchangeable as strings.
    EXPECT_EQ(login::ZECrypt::MD5Encode("abc"), "kAFQmDzST7DWlj99KOF/cg==");
    // Two Chinese characters: two UTF-16 units, so only the first 2 of their 6 UTF-8 bytes count.
    EXPECT_EQ(login::ZECrypt::MD5Encode("密码"), login::ZECrypt::MD5Encode(std::string("\xE5\xAF", 2)));
    // One UTF-16 unit keeps just the first UTF-8 byte, two units keep two, so the digests differ
    // although both texts begin with the same character.
    EXPECT_NE(login::ZECrypt::MD5Encode("密码"), login::ZECrypt::MD5Encode("密"));
    // 16 digest bytes make 24 Base64 characters, padding included.
    EXPECT_EQ(login::ZECrypt::MD5Encode("abc").size(), 24u);
    login::ZESession session;
    EXPECT_EQ(session.encryptStringWithMD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(session.getMD5CStringWithChar("密码"), login::ZECrypt::md5Hex("密码"));
}

TEST(CryptTest, ScramblingWritesFiveDigitGroupsAndUnscramblesBack) {
    // Each group carries two bytes, the length byte comes first, and there are at least five
    // groups. Twelve letters and the length byte make 13 bytes, so 7 groups or 35 digits.
    struct Case {
        std::string text;
        size_t groups;
    } cases[] = {
        {"a", 5},    {"abcdefghi", 5},           {"abcdefghijk", 6}, {"abcdefghijkl", 7}, {"pa ss\tword!", 6},
        {"密码", 5}, {std::string(127, 'q'), 64}};
    for (auto& c : cases) {
        auto scrambled = login::ZECrypt::encryptString(c.text);
        ASSERT_TRUE(scrambled) << c.text;
        EXPECT_EQ(scrambled->size(), 5 * c.groups) << c.text;
        EXPECT_EQ(scrambled->find_first_not_of("0123456789"), std::string::npos);
        EXPECT_EQ(login::ZECrypt::decryptString(*scrambled), c.text);
        // Whitespace around the digits is ignored, while whitespace inside the text itself
        // survives the round trip.
        EXPECT_EQ(login::ZECrypt::decryptString(" \n" + *scrambled + "\t "), c.text);
    }
    // "a": length byte 1, then "a" ten times; the first unit is 1 | 'a' << 8.
    EXPECT_EQ(login::ZECrypt::encryptString("a")->substr(0, 5), std::to_string(1 + (0x61 << 8) + 47219));
}

TEST(CryptTest, ScramblingRefusesWhatItCannotCarry) {
    EXPECT_FALSE(login::ZECrypt::encryptString(std::nullopt));
    EXPECT_FALSE(login::ZECrypt::encryptString(""));
    // Text of whitespace alone gives an empty string, not a missing value as empty text does, so
    // callers must tell the two results apart.
    EXPECT_EQ(login::ZECrypt::encryptString(" \r\n\t"), "");
    // One byte over the longest text accepted, the 127 bytes used above.
    EXPECT_FALSE(login::ZECrypt::encryptString(std::string(128, 'x')));
    EXPECT_FALSE(login::ZECrypt::encryptString(std::string("a\0b", 3)));
    EXPECT_FALSE(login::ZECrypt::decryptString(std::nullopt));
    EXPECT_FALSE(login::ZECrypt::decryptString("   "));
    // Ten characters divide evenly into groups of five, so no group is cut short here; the first
    // one holds a letter.
    EXPECT_FALSE(login::ZECrypt::decryptString("4722a47219"));
}
