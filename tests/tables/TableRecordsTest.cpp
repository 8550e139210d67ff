/*
 * Checks how table records keep values, flag bytes and ownership when they are copied between
 * layouts, released or read. TableLayout supplies zeroed records with their field descriptions,
 * Owned supplies heap blocks that a release may free, and the library calls then work on the raw
 * bytes. Ownership mistakes show up mainly as a double free or a leak under a memory checker.
 */
#include "tables/TableRecords.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/tables/TablesTestUtil.h"

namespace {

// Uses malloc because the release functions free the block. The terminator is copied too, so "pic"
// takes four bytes while callers pass 3 as the length.
uint8_t* Owned(const char* text) {
    size_t n = strlen(text);
    auto* p = static_cast<uint8_t*>(malloc(n + 1));
    memcpy(p, text, n + 1);
    return p;
}

TEST(TableRecords, MappedDeepCopyKeepsValuesFlagsAndOwnsItsBytes) {
    TableLayout old_t({{37, 4, true}, {113, 16}, {tables::kFieldText, 8}});
    TableLayout new_t({{tables::kFieldText, 8}, {37, 4, true}, {39, 8, true}, {113, 16}});
    // Indexed by new field, giving the old field to copy from: new 0 takes old 2, and -1 leaves
    // new 2 without a source, so its value and flag must be zero.
    const int16_t map[] = {2, 0, -1, 1};
    auto source = old_t.Record();
    old_t.Set<int32_t>(source, 0, 7);
    old_t.Flag(source, 0) = 0x30;
    old_t.SetVField(source, 1, tables::VFieldDef{Owned("pic"), 3, 0, 0, 0});
    old_t.SetText(source, 2, "abc");

    auto target = new_t.Record();
    tables::CopyFromOldRecord(target.data(), source.data(), new_t.des()->fields, 4, new_t.size(), true, true,
                      old_t.des()->fields, map);
    EXPECT_EQ(new_t.Text(target, 0), "abc");
    EXPECT_EQ(new_t.Get<int32_t>(target, 1), 7);
    EXPECT_EQ(new_t.Flag(target, 1), 0x30);
    EXPECT_EQ(new_t.Get<int64_t>(target, 2), 0);
    EXPECT_EQ(new_t.Flag(target, 2), 0);
    tables::VFieldDef v = new_t.VField(target, 3);
    // Stops the test here, since with a shared pointer the two releases below would free one block
    // twice.
    ASSERT_NE(v.data, old_t.VField(source, 1).data);
    EXPECT_EQ(v.len, 3u);
    EXPECT_STREQ(reinterpret_cast<char*>(v.data), "pic");
    // Both records own their bytes: each release frees once.
    tables::ReleaseOnlyVFieldsRecords(target.data(), 1, new_t.des());
    tables::ReleaseOnlyVFieldsRecords(source.data(), 1, old_t.des());
}

TEST(TableRecords, ReleaseSkipsEmptyAndForeignValues) {
    TableLayout t({{113, 16}, {131, 16}, {140, 16}});
    // Two zeroed records of 48 bytes, so slots not filled below hold null data. ReleaseRecords
    // frees this block as well, unlike the vector-backed records above.
    auto* records = static_cast<uint8_t*>(calloc(2, static_cast<size_t>(t.size())));
    static uint8_t foreign[4];
    reinterpret_cast<tables::VFieldDef*>(records)[0] = tables::VFieldDef{Owned("x"), 1, 0, 0, 0};
    reinterpret_cast<tables::VFieldDef*>(records)[1] =
        tables::VFieldDef{foreign, 4, 0, tables::kVFieldNotOwned | tables::kVFieldChain, 0};
    reinterpret_cast<tables::VFieldDef*>(records + t.size())[2] = tables::VFieldDef{Owned("y"), 1, 0, 0, 0};
    tables::ReleaseRecords(records, 2, t.des());  // ASan reports a leak or a bad free
    tables::ReleaseRecords(nullptr, 2, t.des());
}

TEST(TableRecords, FlagAndValueAccessors) {
    TableLayout t({{37, 4, true}, {37, 4}});
    auto r = t.Record();
    t.Flag(r, 0) = 0x43;
    EXPECT_EQ(tables::GetRecordFlags(r.data(), static_cast<uint32_t>(r.size()), &t.field(0)), 0x43);
    EXPECT_EQ(tables::GetRecordFlags(r.data(), static_cast<uint32_t>(r.size()), &t.field(1)), 0);
    // A size of 8 ends just before the flag byte at offset 8, so the result must be 0 instead of a
    // read past the record.
    EXPECT_EQ(tables::GetRecordFlags(r.data(), t.field(0).flag_offset, &t.field(0)), 0);
    EXPECT_EQ(tables::GetRecordFlags(r.data(), static_cast<uint32_t>(r.size()), nullptr), 0);

    // Sentinel: lookups that return null must leave the length untouched.
    int length = -7;
    tables::VFieldDef empty{nullptr, 5, 0, 0, 0};
    EXPECT_EQ(tables::GetVFieldData(&empty, &length), nullptr);
    uint8_t bytes[3] = {1, 2, 3};
    tables::VFieldDef zero_len{bytes, 0, 0, 0, 0};
    EXPECT_EQ(tables::GetVFieldData(&zero_len, &length), nullptr);
    EXPECT_EQ(length, -7);
    tables::VFieldDef full{bytes, 3, 0, 0, 0};
    EXPECT_EQ(tables::GetVFieldData(&full, &length), bytes);
    EXPECT_EQ(length, 3);
    EXPECT_STREQ(tables::FieldTypeName(145), "缩略图");
    EXPECT_STREQ(tables::FieldTypeName(0x10000 | 18), "价格");
}

}  // namespace
