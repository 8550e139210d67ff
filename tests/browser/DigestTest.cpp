// MD5 digest texts and the digest archive's reader.
#include <gtest/gtest.h>

#include "browser/MD5Hex.h"
#include "browser/ZEFileMD5Info.h"

TEST(Digest, HexTextsAtThePaddingBoundaries) {
    std::unique_ptr<char[]> text;
    int32_t length = 0;
    // A null buffer counts as empty input whatever its length says, so it gives the same digest as
    // zero bytes of "abc".
    ASSERT_TRUE(browser::md5HexOfBuffer(nullptr, 5, &text, &length));
    EXPECT_STREQ(text.get(), "d41d8cd98f00b204e9800998ecf8427e");
    ASSERT_TRUE(browser::md5HexOfBuffer("abc", 0, &text, &length));
    EXPECT_STREQ(text.get(), "d41d8cd98f00b204e9800998ecf8427e");
    ASSERT_TRUE(browser::md5HexOfBuffer("abc", 3, &text, &length));
    EXPECT_STREQ(text.get(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(length, 32);
    // MD5 appends a 0x80 byte and an 8-byte length, then fills to 64-byte blocks. 55 bytes just
    // fit one block (55 + 1 + 8 = 64), 56 spill into a second, and 63 to 65 straddle the block
    // edge of the input itself.
    for (int n : {55, 56, 63, 64, 65}) {
        std::string input(static_cast<size_t>(n), 'a');
        ASSERT_TRUE(browser::md5HexOfBuffer(input.data(), n, &text, &length));
        EXPECT_EQ(length, 32);
        EXPECT_EQ(text[32], 0);
        EXPECT_EQ(std::string(text.get()), browser::ZEMD5Generator::generatorMD5(input)) << n;
        for (int i = 0; i < 32; ++i) EXPECT_TRUE(std::isxdigit(text[i]) && !std::isupper(text[i]));
    }
    // 64 'a's: a known digest.
    EXPECT_EQ(browser::ZEMD5Generator::generatorMD5(std::string(64, 'a')),
              "014842d480b571495a4a0363793f7367");
}

TEST(Digest, ArchiveReaderRefusesDamagedArchives) {
    browser::ZEFileMD5Table table;
    table["/A/B.XML"] = browser::ZEFileMD5Info::initWithMD5("d41d8cd98f00b204e9800998ecf8427e");
    // Not a 32-digit digest, yet the entry must survive the round trip.
    table["/A/C.XML"] = browser::ZEFileMD5Info::initWithMD5("x");
    table["/A/C.XML"]->lastModifyDate = "2026-01-01 00:00:00";
    const std::string bytes = browser::md5archive::Write(table);
    auto back = browser::md5archive::Read(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), 2u);
    EXPECT_EQ(back->at("/A/C.XML")->lastModifyDate, "2026-01-01 00:00:00");
    // Tries each proper prefix, from the empty string to one byte short.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(browser::md5archive::Read(bytes.substr(0, cut))) << cut;
    // Leftover bytes after the last entry are refused too.
    EXPECT_FALSE(browser::md5archive::Read(bytes + "x"));
    std::string lying = bytes;
    // The count no longer agrees with the two entries that follow, so the read must fail.
    lying[8] = '\xFF';  // the entry count
    EXPECT_FALSE(browser::md5archive::Read(lying));
}
