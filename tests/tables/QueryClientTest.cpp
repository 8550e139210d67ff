/*
 * Checks a single query client without any server: its request ids, what a reset replaces, how
 * range clauses become numbers, and how rows and lookups are read. Statements are parsed into
 * trees that feed the constructor, ResetSql and the range parser. For the reading tests, rows and
 * metadata are planted straight into the client's fields, so no answer has to be decoded first.
 * What is planted then belongs to the client and is freed by ReleaseAnswer.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tables/CSqlEngineClientImp.h"
#include "zsql/splitter.h"

namespace {

// Owns the parsed tree for its scope. Declared before a client, it is destroyed after it, so the
// tree outlives the client.
struct Statement {
    zsql::splitter_s* tree;
    explicit Statement(const char* text) : tree(zsql::splitter_create(text)) {}
    ~Statement() { zsql::splitter_free(tree); }
};

TEST(QueryClient, RequestIdsRunFromOneAndSkipZero) {
    Statement s("select top 5 code from md.quote");
    tables::CSqlEngineClientImp c(s.tree, "SELECT code FROM md.quote", false);
    EXPECT_EQ(c.GetReqID(), 1);
    c.ResetSql(s.tree, "x", false);
    EXPECT_EQ(c.GetReqID(), 2);
    // The last 16-bit value: one more would wrap to 0, which is skipped, so the next id is 1.
    c.req_id_ = 65535;
    c.ResetSql(s.tree, "x", false);
    EXPECT_EQ(c.GetReqID(), 1);
}

// The last argument of ResetSql decides. With false, only the pending cache request is cleared and
// the old text and range stay; with true, both are replaced.
TEST(QueryClient, ResetWithoutCacheKeepsTextAndRange) {
    Statement first("select row 10 to 59 code from md.quote");
    Statement second("select top 50 code from md.quote");
    tables::CSqlEngineClientImp c(first.tree, "first", true);
    EXPECT_EQ(c.range().kind, tables::kRangeRows);
    EXPECT_EQ(c.range().begin, 10);
    EXPECT_TRUE(c.cache_request_pending());
    c.ResetSql(second.tree, "second", false);
    EXPECT_EQ(c.sql_text(), "first");
    EXPECT_EQ(c.range().begin, 10);
    EXPECT_FALSE(c.cache_request_pending());
    c.ResetSql(second.tree, "second", true);
    EXPECT_EQ(c.sql_text(), "second");
    // "top 50" stores its count in begin and leaves end at -1.
    EXPECT_EQ(c.range().begin, 50);
    EXPECT_EQ(c.range().end, -1);
}

TEST(QueryClient, RangeTexts) {
    struct Case {
        const char* text;
        tables::RangeInfo want;
    } cases[] = {
        {"", {0, 0, tables::kRangeNone}},
        {"top 50", {50, -1, tables::kRangeRows}},
        {"Row 10 To 59", {10, 59, tables::kRangeRows}},
        {"ROW 3 from 7", {3, 7, tables::kRangeRows}},   // the third piece is not read
        {"rows 1 to 2", {-5, -6, tables::kRangeRows}},  // no form matches: begin and end stay
        {"row  1 to 2", {-5, -6, tables::kRangeRows}},  // a doubled blank makes an empty piece
        {"row start with _date = '3 weeks'", {21, -1, tables::kRangeDaysBack}},
        {"ROW START WITH _date = '1 years'", {365, -1, tables::kRangeDaysBack}},
        {"row start with _date = '2 months'", {60, -1, tables::kRangeDaysBack}},
        {"row start with _date = '5 days'", {5, -1, tables::kRangeDaysBack}},
        {"row start with _date = '2024-03-15'", {20240315, -1, tables::kRangeFromDate}},
        {"row start with _date = '3 fortnights'", {-5, -6, tables::kRangeNone}},  // malformed: unchanged
        {"row start with _date = '2024-03'", {-5, -6, tables::kRangeNone}},
        {"row start with _date = '1 2 3'", {-5, -6, tables::kRangeNone}},
        {"row start with _date = '", {-5, -6, tables::kRangeNone}},
    };
    for (const Case& c : cases) {
        // The odd start values show which fields the parser writes. Empty text resets begin and
        // end to 0, while a malformed date leaves all three as they were. Units become days, so '3
        // weeks' gives 3 * 7 = 21 and '2 months' gives 2 * 30 = 60; a date becomes 2024 * 10000 +
        // 3 * 100 + 15 = 20240315.
        tables::RangeInfo r{-5, -6, tables::kRangeNone};
        tables::ParseRangeText(c.text, &r);
        EXPECT_EQ(r.kind, c.want.kind) << c.text;
        EXPECT_EQ(r.begin, c.want.begin) << c.text;
        EXPECT_EQ(r.end, c.want.end) << c.text;
    }
}

TEST(QueryClient, LimitDaysOptionWinsOverTheRangeClause) {
    Statement s("select row 1 to 20 code from md.quote option(limit_days=30)");
    ASSERT_NE(s.tree, nullptr);
    tables::RangeInfo r{};
    tables::ParseQueryRange(s.tree, &r);
    EXPECT_EQ(r.kind, tables::kRangeDaysBack);
    EXPECT_EQ(r.begin, 30);
    EXPECT_EQ(r.end, -1);
    Statement plain("select code from md.quote");
    // Filled in beforehand to show that a statement without a range clause clears an old range.
    r = tables::RangeInfo{7, 8, tables::kRangeRows};
    tables::ParseQueryRange(plain.tree, &r);
    EXPECT_EQ(r.kind, tables::kRangeNone);
    EXPECT_EQ(r.begin, 0);
}

// A table of 2 fixed rows and 3 data rows of one int32 field.
void FillRows(tables::CSqlEngineClientImp& c) {
    // These blocks come from the malloc family because the client later frees them and a test
    // below resizes this one with realloc.
    c.des_info_.fields =
        static_cast<tables::TableFieldBaseInfo*>(calloc(1, sizeof(tables::TableFieldBaseInfo)));
    c.des_info_.fields[0].type = 37;
    c.des_info_.fields[0].width = 4;
    c.des_info_.field_num = 1;
    c.des_info_.record_size = 4;
    int32_t fixed[2] = {-1, -2}, data[3] = {1, 2, 3};
    c.fixed_buffer_ = static_cast<uint8_t*>(malloc(sizeof fixed));
    memcpy(c.fixed_buffer_, fixed, sizeof fixed);
    c.fixed_buffer_records_ = 2;
    // Room for exactly the two fixed rows, so GetRecords has to grow this buffer before the three
    // data rows fit behind them.
    c.fixed_buffer_capacity_ = 2;
    c.last_buffer_ = static_cast<uint8_t*>(malloc(sizeof data));
    memcpy(c.last_buffer_, data, sizeof data);
    c.last_buffer_records_ = 3;
}

TEST(QueryClient, RecordsPutFixedRowsFirst) {
    tables::CSqlEngineClientImp c;
    int count = -9;
    EXPECT_EQ(c.GetRecords(&count), nullptr);
    // Without a table the count is left untouched, so callers must test the pointer first.
    EXPECT_EQ(count, -9);
    FillRows(c);
    // The second round shows that reading does not add up: had the first call raised the fixed row
    // count from 2 to 5, this one would report 5 + 3 = 8.
    for (int round = 0; round < 2; ++round) {
        uint8_t* rows = c.GetRecords(&count);
        ASSERT_EQ(count, 5);
        int32_t values[5];
        memcpy(values, rows, sizeof values);
        EXPECT_EQ(values[0], -1);
        EXPECT_EQ(values[1], -2);
        EXPECT_EQ(values[2], 1);
        EXPECT_EQ(values[4], 3);
    }
    EXPECT_GE(c.fixed_buffer_capacity_, 5u);
    EXPECT_EQ(c.GetRecordCount(), 5u);
    // A column table reports its window's record count instead of the 2 + 3 rows held.
    c.model_type_ = tables::kModelColumn;
    c.window_records_ = 42;
    EXPECT_EQ(c.GetRecordCount(), 42u);
}

TEST(QueryClient, LookupsThatFindNothingLeaveTheirOutputs) {
    tables::CSqlEngineClientImp c;
    int length = -3;
    EXPECT_EQ(c.GetPicture(99, &length), nullptr);
    c.pictures_ = tables::inthash_new();
    auto* entry = static_cast<tables::BinaryEntry*>(malloc(sizeof(tables::BinaryEntry)));
    entry->data = static_cast<uint8_t*>(malloc(2));
    entry->len = 2;
    ASSERT_EQ(tables::inthash_put(c.pictures_, 7, entry), tables::kIntHashOk);
    EXPECT_EQ(c.GetStyleContent(99, &length), nullptr);
    EXPECT_EQ(length, -3);
    EXPECT_EQ(c.GetPicture(7, &length), entry->data);
    EXPECT_EQ(length, 2);

    // Metadata with one descriptor field "Sector" after the record field.
    FillRows(c);
    // Descriptor fields follow the record fields in the same array. field_num stays 1, so index 1
    // is the first descriptor field and pairs with dsc_data_[0]. The lookup by name ignores case.
    c.des_info_.fields = static_cast<tables::TableFieldBaseInfo*>(
        realloc(c.des_info_.fields, 2 * sizeof(tables::TableFieldBaseInfo)));
    memset(&c.des_info_.fields[1], 0, sizeof(tables::TableFieldBaseInfo));
    strcpy(c.des_info_.fields[1].name, "Sector");
    c.dsc_fields_num_ = 1;
    c.dsc_data_ = static_cast<tables::DscData*>(calloc(1, sizeof(tables::DscData)));
    EXPECT_EQ(c.GetDscDataByName("SECTOR"), &c.dsc_data_[0]);
    EXPECT_EQ(c.GetDscDataByName("other"), nullptr);
    c.model_type_ = tables::kModelColumn;  // a column table without descriptor fields has none
    EXPECT_EQ(c.GetDscDataByName("Sector"), nullptr);
    c.model_type_ = tables::kModelFull;

    // The second argument caps the text, so 100 characters are cut to 64. Setting an error also
    // changes the update status.
    c.SetError(std::string(100, 'e').c_str(), 64);
    EXPECT_EQ(strlen(c.GetErrorInfo()), 64u);
    EXPECT_EQ(c.GetUpdateStatus(), tables::kUpdateError);
    c.ReleaseAnswer();  // frees rows, pictures, descriptions and descriptor data (ASan checks)
    EXPECT_EQ(c.GetTableKind(), -1);
    EXPECT_EQ(c.GetErrorInfo(), nullptr);
    EXPECT_EQ(c.GetFields(&length), nullptr);
}

}  // namespace
