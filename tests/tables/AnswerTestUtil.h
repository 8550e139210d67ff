// Helpers for answer tests: a sample table and a check that a query client holds what a table says.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tables/AnswerBuilder.h"
#include "tables/CSqlEngineClientImp.h"

// code (text 8), price (18, flagged), volume (39), name (variable text), with one descriptor field.
inline tables::AnswerTable SampleTable(int32_t kind, int rows) {
    // The setters below address columns by their position in this list, so a new field belongs at
    // the end or the indexes 0 to 3 must move with it.
    tables::AnswerTable t("md.quote", kind,
                  {{"code", tables::kFieldText, 8},
                   {"price", tables::kFieldPrice, 8, true, 3},
                   {"volume", tables::kFieldInt64, 8},
                   {"name", tables::kFieldVarText, 16}},
                  {{"ticks", tables::kFieldInt32, 4}});
    for (int i = 0; i < rows; ++i) {
        uint8_t* r = t.AddRow();
        // Row 0 gets C1000. The codes are distinct and, up to 9000 rows, also ascend as text.
        t.SetText(r, 0, "C" + std::to_string(1000 + i));
        // The int64_t factor widens the product: row 2 gives 100074 * 1000000 = 100074000000, too
        // large for 32 bits.
        t.SetInt(r, 1, (100000 + i * 37) * int64_t{1000000});  // whole units of precision code 3
        t.SetFlag(r, 1, 0x30);
        t.SetInt(r, 2, int64_t{i} * 1000);
        // Rows 0, 3, 6 and so on get an empty name, so tables mix empty and filled variable text;
        // row 4 gets "name 4".
        t.SetText(r, 3, i % 3 ? "name " + std::to_string(i) : "");
    }
    return t;
}

// Packs the integers back to back in host byte order as the values of one descriptor field:
// Ints({1, 2}) gives count 2 and 8 bytes.
inline tables::AnswerDscValues Ints(std::initializer_list<int32_t> values, int32_t date = 20240105) {
    tables::AnswerDscValues v;
    v.type = tables::kFieldInt32;
    v.width = 4;
    v.count = static_cast<uint32_t>(values.size());
    for (int32_t x : values) {
        uint8_t b[4];
        memcpy(b, &x, 4);
        v.values.insert(v.values.end(), b, b + 4);
    }
    v.date = date;
    return v;
}

// Field by field: fixed-size cells by bytes, variable-length values by content, flag bytes.
inline void ExpectSameRecord(const tables::AnswerTable& t, const uint8_t* expected, const uint8_t* actual,
                             const std::string& where) {
    for (int f = 0; f < t.field_count(); ++f) {
        const tables::TableFieldBaseInfo& fi = t.field(f);
        if (tables::IsVarFieldType(fi.type)) {
            tables::VFieldDef v = tables::LoadVField(actual + fi.offset);
            // A null pointer counts as empty text, so it matches a row whose name is "".
            std::string got = v.data ? std::string(reinterpret_cast<const char*>(v.data), v.len) : "";
            EXPECT_EQ(got, t.GetText(expected, f)) << where << " field " << fi.name;
        } else {
            // Compares the full width of the cell, including whatever follows a short text in it.
            EXPECT_EQ(0, memcmp(expected + fi.offset, actual + fi.offset, static_cast<size_t>(fi.width)))
                << where << " field " << fi.name;
        }
        if (fi.has_flag) {
            EXPECT_EQ(expected[fi.flag_offset], actual[fi.flag_offset]) << where << " flag " << fi.name;
        }
    }
}

// The counts and record size are asserted first because the loops index the client's buffers with
// the table's numbers. A failed ASSERT leaves only this function; the calling test carries on.
inline void ExpectHolds(tables::CSqlEngineClientImp& c, const tables::AnswerTable& t) {
    ASSERT_NE(c.des_info_.fields, nullptr);
    ASSERT_EQ(c.des_info_.field_num, t.field_count());
    ASSERT_EQ(c.des_info_.record_size, t.record_size());
    ASSERT_EQ(c.dsc_fields_num_, t.descriptor_count());
    ASSERT_EQ(c.last_buffer_records_, t.row_count());
    ASSERT_EQ(c.fixed_buffer_records_, t.fixed_count());
    const size_t size = static_cast<size_t>(t.record_size());
    for (uint32_t i = 0; i < t.row_count(); ++i)
        ExpectSameRecord(t, t.row(i), c.last_buffer_ + i * size, "row " + std::to_string(i));
    for (uint32_t i = 0; i < t.fixed_count(); ++i)
        ExpectSameRecord(t, t.fixed_row(i), c.fixed_buffer_ + i * size, "fixed " + std::to_string(i));
    for (int d = 0; d < t.descriptor_count(); ++d) {
        const auto& list = t.descriptors[static_cast<size_t>(d)];
        ASSERT_EQ(c.dsc_data_[d].count, static_cast<int32_t>(list.size())) << "descriptor " << d;
        for (size_t k = 0; k < list.size(); ++k) {
            const tables::DscDataItem& item = c.dsc_data_[d].items[k];
            // Must match before the memcmp, which takes its length from the expected values.
            ASSERT_EQ(item.count, list[k].count);
            EXPECT_EQ(item.date, list[k].date);
            EXPECT_EQ(0, memcmp(item.values, list[k].values.data(), list[k].values.size()));
        }
    }
    for (const auto& [key, bytes] : t.binaries) {
        // Starts at -1 so that a length left unset cannot pass for an empty binary.
        int length = -1;
        const uint8_t* got = c.GetPicture(key, &length);
        ASSERT_NE(got, nullptr) << "binary " << key;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(got), static_cast<size_t>(length)), bytes);
    }
    EXPECT_EQ(c.begin_row_, t.begin_row);
    // Fixed rows count towards the window and the end is inclusive: begin 1 with 2 fixed and 98
    // other rows ends at 100.
    EXPECT_EQ(c.end_row_, t.begin_row + t.fixed_count() + t.row_count() - 1);
    EXPECT_EQ(c.window_records_, t.fixed_count() + t.row_count());
    EXPECT_EQ(c.fixed_key_, t.fixed_key);
    EXPECT_EQ(c.key_fixed_, t.key_fixed);
    EXPECT_EQ(c.data_ver_, t.data_ver);
}

// Hands over one whole record and returns the client's verdict, so a test can expect acceptance or
// refusal.
inline bool Feed(tables::CSqlEngineClientImp& c, const tables::AnswerBytes& record) {
    return c.HandleAnswerPacket(record.data(), static_cast<int>(record.size()));
}
