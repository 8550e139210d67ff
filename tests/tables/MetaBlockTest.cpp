#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tables/AnswerBuilder.h"
#include "tables/MetaBlock.h"

namespace {

struct Decoded {
    tables::RecordDesInfo des{};
    int32_t kind = -9, dsc = -9;
    int16_t* map = nullptr;
    char name[128];
    ~Decoded() {
        free(des.fields);
        free(map);
    }
};

tables::TableFieldBaseInfo MetaField(const char* name, int32_t type, int32_t width, uint8_t flag = 0) {
    tables::TableFieldBaseInfo f{};
    snprintf(f.name, sizeof f.name, "%s", name);
    f.type = type;
    f.width = width;
    f.has_flag = flag;
    return f;
}

TEST(MetaBlock, OmittedItemsRepeatThePreviousEntryAndInlineNames) {
    // Name "t", kind 0, 2 fields, flag area 8/1, no variable fields; entry 1 full with type 37 width 4,
    // entry 2: head 0x03, "abc", flag switch 1.
    const uint8_t block[] = {0x01, 't', 0x00, 0x02, 0x08, 0x01, 0x00,
                             0xA1, 'p', 0x45, 0x01, 0x04, 0x00,  // type 37, width 4, inline name of 1
                             0x03, 'a', 'b',  'c',  0x01};
    Decoded d;
    ASSERT_EQ(tables::DecodeMetaBlock(block, sizeof block, &d.kind, d.name, &d.des, &d.dsc), 0);
    EXPECT_STREQ(d.name, "t");
    ASSERT_EQ(d.des.field_num, 2);
    EXPECT_STREQ(d.des.fields[1].name, "abc");
    EXPECT_EQ(d.des.fields[1].type, 37);
    EXPECT_EQ(d.des.fields[1].width, 4);
    EXPECT_TRUE(d.des.fields[1].has_flag);
    EXPECT_EQ(d.des.fields[1].offset, 4);
    EXPECT_EQ(d.des.fields[1].flag_offset, 8u);
    EXPECT_EQ(d.des.record_size, 9);
}

TEST(MetaBlock, LayoutAndDescriptorSplit) {
    struct Case {
        std::vector<tables::TableFieldBaseInfo> fields;
        int field_num, dsc, record_size;
        std::vector<int> offsets;
        std::vector<uint32_t> flag_offsets;
    } cases[] = {
        {{MetaField("a", 39, 8, true), MetaField("b", 37, 4), MetaField("c", 35, 2, true)},
         3,
         0,
         16,
         {0, 8, 12},
         {14, 0, 15}},
        {{MetaField("a", 37, 4), MetaField("b", 37, 4), MetaField("c", 37, 4),
          MetaField("d", 37 | tables::kDescriptorFieldBit, 4), MetaField("e", 37, 4, true)},
         3,
         2,
         12,
         {0, 4, 8, 12, 16},
         {0, 0, 0, 0, 0}},
        {{MetaField("d", 37 | tables::kDescriptorFieldBit, 4, true)}, 0, 1, 0, {0}, {0}},
        {{}, 0, 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        tables::AnswerBytes bytes;
        tables::AppendMetaBlock(&bytes, "tbl", tables::kTableSeries, c.fields.data(),
                                static_cast<int>(c.fields.size()), 0, 0, false);
        Decoded d;
        ASSERT_EQ(tables::DecodeMetaBlock(bytes.data(), bytes.size(), &d.kind, d.name, &d.des, &d.dsc), 0);
        EXPECT_EQ(d.kind, tables::kTableSeries);
        EXPECT_EQ(d.des.field_num, c.field_num);
        EXPECT_EQ(d.dsc, c.dsc);
        EXPECT_EQ(d.des.record_size, c.record_size);
        for (size_t i = 0; i < c.offsets.size(); ++i) {
            EXPECT_EQ(d.des.fields[i].offset, c.offsets[i]) << i;
            EXPECT_EQ(d.des.fields[i].flag_offset, c.flag_offsets[i]) << i;
            EXPECT_STREQ(d.des.fields[i].name, c.fields[i].name);
            EXPECT_EQ(d.des.fields[i].type, c.fields[i].type);
        }
    }
}

// The flag switch travels whole: above "owns a flag byte" it carries the field's display flags
// (2: the text is coloured by rise and fall), which the cells read.
TEST(MetaBlock, FlagSwitchKeepsTheDisplayFlags) {
    const std::vector<tables::TableFieldBaseInfo> fields = {
        MetaField("code", 83, 16), MetaField("volume", 39, 8, 1), MetaField("match", 18, 8, 3)};
    tables::AnswerBytes bytes;
    tables::AppendMetaBlock(&bytes, "q", 0, fields.data(), 3, 0, 0, false);
    Decoded d;
    ASSERT_EQ(tables::DecodeMetaBlock(bytes.data(), bytes.size(), &d.kind, d.name, &d.des, &d.dsc), 0);
    ASSERT_EQ(d.des.field_num, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d.des.fields[i].has_flag, fields[size_t(i)].has_flag) << i;
    EXPECT_EQ(d.des.flag_size, 2);
}

TEST(MetaBlock, ChangeBlockReferencesCopyPreviousFields) {
    std::vector<tables::TableFieldBaseInfo> previous;
    for (int i = 0; i < 6; ++i)
        previous.push_back(MetaField(("p" + std::to_string(i)).c_str(), 33 + i, 1 + i, i == 5));
    previous[5].format = 3;
    // Nine fields: field 0 refers to previous field 5, the rest are full entries.
    std::vector<tables::TableFieldBaseInfo> fields{previous[5]};
    for (int i = 1; i < 9; ++i) fields.push_back(MetaField(("n" + std::to_string(i)).c_str(), 37, 4));
    std::vector<int16_t> refs(9, -1);
    refs[0] = 5;
    tables::AnswerBytes bytes;
    tables::AppendMetaChangeBlock(&bytes, fields.data(), 9, 0, 0, false, refs.data());
    // count, flag offset, flag size, switch, then a 2-byte bitmap with bit 0 set.
    EXPECT_EQ(bytes[4], 0x80);
    EXPECT_EQ(bytes[5], 0x00);
    Decoded d;
    ASSERT_EQ(
        tables::DecodeMetaChangeBlock(bytes.data(), bytes.size(), &d.des, &d.dsc, &d.map, previous.data(), 6),
        0);
    EXPECT_EQ(d.map[0], 5);
    EXPECT_EQ(d.map[1], -1);
    EXPECT_STREQ(d.des.fields[0].name, "p5");
    EXPECT_EQ(d.des.fields[0].type, 38);
    EXPECT_EQ(d.des.fields[0].format, 3);
    // Field 1's omitted format comes from the last full entry (none: 0), not from the reference.
    EXPECT_EQ(d.des.fields[1].format, 0);
    EXPECT_EQ(d.des.fields[1].offset, 6);
    EXPECT_EQ(d.des.fields[0].flag_offset, 6u + 8 * 4);
}

TEST(MetaBlock, BrokenBlocksStayInside) {
    std::vector<tables::TableFieldBaseInfo> previous{MetaField("a", 37, 4)};
    // A reference beyond the previous fields ends the decoding; the rest stays zero.
    const uint8_t bad_ref[] = {0x02, 0x00, 0x00, 0x00, 0xC0, 0x07, 0x00};
    Decoded d;
    ASSERT_EQ(
        tables::DecodeMetaChangeBlock(bad_ref, sizeof bad_ref, &d.des, &d.dsc, &d.map, previous.data(), 1),
        0);
    EXPECT_EQ(d.map[0], -1);
    EXPECT_EQ(d.des.fields[0].type, 0);
    EXPECT_EQ(d.des.record_size, 0);
    // Counts a block cannot hold are refused.
    const uint8_t huge[] = {0x00, 0x00, 0xDF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00, 0x00, 0x00};
    Decoded e;
    EXPECT_EQ(tables::DecodeMetaBlock(huge, sizeof huge, &e.kind, e.name, &e.des, &e.dsc), -1);
    const uint8_t negative[] = {0x21, 0x00, 0x00, 0x00, 0x00};
    Decoded f;
    EXPECT_EQ(tables::DecodeMetaChangeBlock(negative, sizeof negative, &f.des, &f.dsc, &f.map, nullptr, 0),
              -1);
    // A block cut inside an entry keeps the entries before it.
    tables::AnswerBytes bytes;
    std::vector<tables::TableFieldBaseInfo> two{MetaField("first", 37, 4), MetaField("second", 39, 8)};
    tables::AppendMetaBlock(&bytes, "t", 0, two.data(), 2, 0, 0, false);
    Decoded g;
    ASSERT_EQ(tables::DecodeMetaBlock(bytes.data(), bytes.size() - 3, &g.kind, g.name, &g.des, &g.dsc), 0);
    EXPECT_STREQ(g.des.fields[0].name, "first");
    EXPECT_EQ(g.des.fields[1].type, 0);
}

}  // namespace
