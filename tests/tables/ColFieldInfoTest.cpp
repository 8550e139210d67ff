/*
 * Pins the byte layout of a column description by writing it item by item with Writer and decoding
 * it again. DecodeColFieldInfo returns the number of bytes it used, or -1 when they run out, so
 * getting the full length back also shows that no item was skipped. The remaining tests cover a
 * predicate on table fields and the text trimming and splitting helpers, and share no state with
 * the decoder tests.
 */
#include "tables/ColFieldInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zsql/codec.h"

namespace {

struct Writer {
    std::vector<uint8_t> bytes;
    void Byte(uint8_t b) { bytes.push_back(b); }
    void U(uint32_t v) {
        uint8_t buf[8];
        bytes.insert(bytes.end(), buf, buf + zsql::EncodeUIntVar(buf, v));
    }
    void I(int32_t v) {
        uint8_t buf[8];
        bytes.insert(bytes.end(), buf, buf + zsql::EncodeIntVar(buf, v));
    }
    void Text(const std::string& s) {
        U(static_cast<uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
};

TEST(ColFieldInfo, OnlyRequiredItems) {
    Writer w;
    w.Byte(0);
    w.Byte(0);
    w.Text("close");
    w.I(18);
    w.I(8);
    tables::ColTableFieldInfo info{};
    // Two leading option bytes, a length byte with five letters, then one byte each for 18 and 8.
    ASSERT_EQ(tables::DecodeColFieldInfo(w.bytes.data(), w.bytes.size(), &info), 2 + 6 + 1 + 1);
    EXPECT_STREQ(info.name, "close");
    EXPECT_EQ(info.type, 18);
    EXPECT_EQ(info.width, 8);
    EXPECT_EQ(info.flag2, 0);
    EXPECT_EQ(info.has_flags, 0);
    EXPECT_EQ(info.text, nullptr);
}

TEST(ColFieldInfo, EveryOptionalItemInWireOrder) {
    Writer w;
    // Nine option bits are set but only eight optional items follow the width: flag2 has no bytes
    // of its own.
    w.Byte(0xFF);
    w.Byte(0x80);
    w.Text(std::string(200, 'n'));  // only the first 128 bytes are kept
    w.I(37);
    w.I(4);
    w.I(-5);         // first 32-bit word
    w.U(11);         // 16-bit word 1
    w.U(33);         // word 3 comes before word 2 on the wire
    w.U(22);         // word 2
    w.I(-44);        // word 4, signed
    w.Text("note");  // text
    w.Byte(1);       // has_flags
    w.U(70000);      // second 32-bit word
    tables::ColTableFieldInfo info{};
    ASSERT_EQ(tables::DecodeColFieldInfo(w.bytes.data(), w.bytes.size(), &info),
              static_cast<int>(w.bytes.size()));
    // Compared by length, since a name cut at 128 bytes need not end in a zero.
    EXPECT_EQ(std::string(info.name, 128), std::string(128, 'n'));
    EXPECT_EQ(info.word32_1, -5);
    EXPECT_EQ(info.word16_1, 11);
    EXPECT_EQ(info.word16_2, 22);
    EXPECT_EQ(info.word16_3, 33);
    EXPECT_EQ(info.word16_4, -44);
    EXPECT_STREQ(info.text, "note");
    EXPECT_EQ(info.has_flags, 1);
    EXPECT_EQ(info.word32_2, 70000u);
    EXPECT_EQ(info.flag2, 1);
    tables::ReleaseColFieldInfo(&info);

    // Every cut description fails and allocates nothing.
    for (size_t cut = 0; cut < w.bytes.size(); ++cut) {
        // The last cuts fall after the text item, so the decoder has already read the text by then
        // and must still hand back null.
        tables::ColTableFieldInfo partial{};
        EXPECT_EQ(tables::DecodeColFieldInfo(w.bytes.data(), cut, &partial), -1) << cut;
        EXPECT_EQ(partial.text, nullptr);
    }
}

TEST(ColFieldInfo, MergeKeptFields) {
    tables::TableFieldBaseInfo f{};
    strcpy(f.name, "price");
    f.type = 18;
    EXPECT_FALSE(tables::IsMergeKeptField(f));
    for (int32_t bit : {0x10000, 0x20000, 0x1000000}) {
        f.type = 18 | bit;
        EXPECT_TRUE(tables::IsMergeKeptField(f));
    }
    f.type = 18;
    // The type is back to plain 18, so the name alone decides here.
    strcpy(f.name, "_key");
    EXPECT_TRUE(tables::IsMergeKeptField(f));
}

TEST(TextHelpers, TrimAndSplit) {
    struct {
        const char* in;
        const char* left;
        const char* right;
    } trims[] = {
        {"  ab ", "ab ", "  ab"}, {"   ", "", ""}, {"\t\r\nx\v\f", "x\v\f", "\t\r\nx"}, {"", "", ""}};
    for (const auto& c : trims) {
        // Each helper gets its own copy, because it takes a writable buffer and may cut the text
        // in place.
        std::string a = c.in, b = c.in;
        EXPECT_STREQ(tables::HalvexClient::LeftTrim(a.data()), c.left);
        EXPECT_STREQ(tables::HalvexClient::RightTrim(b.data()), c.right);
    }
    using V = std::vector<std::string>;
    EXPECT_EQ(tables::HalvexClient::Split("row 1 to 2", " "), (V{"row", "1", "to", "2"}));
    // There is one more piece than there are separators, so neighbouring or trailing separators
    // give empty pieces and an empty input gives one.
    EXPECT_EQ(tables::HalvexClient::Split("a  b", " "), (V{"a", "", "b"}));
    EXPECT_EQ(tables::HalvexClient::Split("ab", " "), (V{"ab"}));
    EXPECT_EQ(tables::HalvexClient::Split("", " "), (V{""}));
    EXPECT_EQ(tables::HalvexClient::Split("a-", "-"), (V{"a", ""}));
}

}  // namespace
