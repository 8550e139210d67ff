/*
 * Checks how a client takes in column-wise answers: a full table first, then updates that keep,
 * slide, add or drop rows and columns. Tables come from Table() and are encoded by an
 * AnswerBuilder, or the answer body is written by hand where a test needs exact or broken bytes;
 * Feed passes the result to the client, and ExpectColumns compares what it holds. Updates are
 * relative to the held table, so answers must reach the client in the order they were built.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "AnswerTestUtil.h"
#include "tables/ColumnValues.h"

namespace {

// Values are stored as raw 4-byte integers. A flag byte is taken from bits 0x30 of its value, so
// 100 (0x64) gets flag 0x20 and flags vary with the rows.
tables::AnswerColumn IntColumn(const std::string& name, std::vector<int32_t> values, bool flags = false,
                       int32_t type = tables::kFieldInt32) {
    tables::AnswerColumn c;
    c.name = name;
    c.type = type;
    c.width = 4;
    c.has_flags = flags;
    for (int32_t v : values) {
        uint8_t b[4];
        memcpy(b, &v, 4);
        c.values.insert(c.values.end(), b, b + 4);
        if (flags) c.flags.push_back(static_cast<uint8_t>(v & 0x30));
    }
    return c;
}

tables::AnswerColumn TextColumn(const std::string& name, std::vector<std::string> values) {
    tables::AnswerColumn c;
    c.name = name;
    c.type = tables::kFieldVarText;
    // The same 16 bytes that ExpectColumns steps by when it reads variable-length slots.
    c.width = 16;
    c.var_values = std::move(values);
    return c;
}

// Steps of 3 let a table slide: Range(103, 9) equals Range(100, 10) without its first row.
std::vector<int32_t> Range(int32_t from, int n) {
    std::vector<int32_t> v;
    for (int i = 0; i < n; ++i) v.push_back(from + i * 3);
    return v;
}

// Moving `from` by 3 shifts column "last" by exactly one row. The names are built from from + i,
// so the same move gives them new texts, and an update has to carry both rows that slid and rows
// that changed.
tables::AnswerColTable Table(int32_t from, int rows) {
    tables::AnswerColTable t;
    t.rows = static_cast<uint32_t>(rows);
    t.columns.push_back(IntColumn("last", Range(from, rows), true));
    t.columns.push_back(IntColumn("style", Range(from % 5, rows), false, tables::kFieldStyleIndex));
    std::vector<std::string> names;
    // Rows 0, 4, 8 and so on are empty, so empty texts are covered along with filled ones.
    for (int i = 0; i < rows; ++i) names.push_back(i % 4 ? "n" + std::to_string(from + i) : "");
    t.columns.push_back(TextColumn("name", names));
    t.style_count = 3;
    return t;
}

void ExpectColumns(tables::CSqlEngineClientImp& c, const tables::AnswerColTable& t) {
    // A failed ASSERT leaves only this helper, not the test that called it. The columns are looked
    // up by name below, so their order is not checked here.
    ASSERT_EQ(c.col_fields_.size(), t.columns.size());
    EXPECT_EQ(c.GetRecordCount(), t.rows);
    for (size_t k = 0; k < t.columns.size(); ++k) {
        const tables::AnswerColumn& want = t.columns[k];
        const tables::ColTableFieldInfo* got = c.FindColFieldInfo(want.name.c_str());
        ASSERT_NE(got, nullptr) << want.name;
        ASSERT_EQ(got->row_count, t.rows) << want.name;
        if (tables::IsVarFieldType(want.type)) {
            for (uint32_t i = 0; i < t.rows; ++i) {
                // A slot with null data stands for an empty text.
                tables::VFieldDef v = tables::LoadVField(got->values + i * 16);
                EXPECT_EQ(v.data ? std::string(reinterpret_cast<char*>(v.data), v.len) : "",
                          want.var_values[i])
                    << want.name << " row " << i;
            }
        } else {
            // Columns of other types in these tests are 4 bytes wide, hence rows times 4.
            EXPECT_EQ(0, memcmp(got->values, want.values.data(), t.rows * 4u)) << want.name;
        }
        if (want.has_flags) {
            EXPECT_EQ(0, memcmp(got->flags, want.flags.data(), t.rows)) << want.name;
        }
    }
}

TEST(ColumnAnswers, FullAndSlidingUpdates) {
    tables::CSqlEngineClientImp c;
    tables::AnswerBuilder b;
    tables::AnswerColTable t = Table(100, 10);
    t.styles[1] = "color:red";
    t.styles[2] = "color:blue";
    ASSERT_TRUE(Feed(c, b.ColumnFull(1, t))) << c.GetErrorInfo();
    EXPECT_EQ(c.GetTableType(), tables::kModelColumn);
    EXPECT_EQ(c.GetUpdateStatus(), tables::kUpdateFullTable);
    EXPECT_EQ(c.GetStyleCount(), 3u);
    int length = 0;
    EXPECT_STREQ(reinterpret_cast<const char*>(c.GetStyleContent(2, &length)), "color:blue");
    ExpectColumns(c, t);

    // Each step: the new table and how it relates to the held rows.
    const struct {
        // The steps run in order on one client, each starting from the table the step before left.
        // For example, 11 rows from 100 (last value 130) become 13 rows from 97 (last value 133),
        // one new row at each end; then 11 rows from 103 also end at 133, so two front rows went.
        const char* name;
        tables::AnswerColTable table;
        tables::ColumnSlide slide;
    } steps[] = {
        {"one column changes",
         [] {
             tables::AnswerColTable x = Table(100, 10);
             x.columns[1] = IntColumn("style", Range(7, 10), false, tables::kFieldStyleIndex);
             return x;
         }(),
         {0, 0, 0}},
        {"new rows in front", Table(97, 11), {2, 1, 0}},
        {"new rows behind", Table(100, 11), {3, 0, 1}},
        {"new rows on both ends", Table(97, 13), {4, 1, 1}},
        {"front rows dropped", Table(103, 11), {6, 1, 0}},
        {"fewer rows", Table(103, 9), {7, 0, 5}},
        {"front rows dropped, count read", Table(106, 7), {8, 1, 9}},
        {"all new", Table(1, 4), {1, 0, 0}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        tables::AnswerColTable x = s.table;
        if (s.slide.sub_kind == 0) x.columns[1] = s.table.columns[1];
        ASSERT_TRUE(Feed(c, b.ColumnUpdate(1, x, s.slide))) << c.GetErrorInfo();
        EXPECT_EQ(c.GetUpdateStatus(), tables::kUpdateChanged);
        ExpectColumns(c, x);
    }
    // Sub-kind 5 leaves no columns at all, although the table passed in has three, and the answer
    // still counts as a success.
    ASSERT_TRUE(Feed(c, b.ColumnUpdate(1, Table(1, 4), {5, 0, 0})));
    EXPECT_TRUE(c.col_fields_.empty());
}

TEST(ColumnAnswers, ValueAndFlagColumns) {
    uint8_t values[12] = {};
    // The first byte is a bitmap read from the high bit: 0xA0 is 1010 0000. A set bit means a
    // difference to the row before, a clear bit repeats it, giving 5, 5 and 5 - 2 = 3.
    const uint8_t ints[] = {0xA0, 0x05, 0x22};  // rows 0 and 2: +5, -2
    EXPECT_EQ(tables::DecodeIntColumn(ints, ints + sizeof ints, values, 4, 3), 3);
    int32_t v[3];
    memcpy(v, values, sizeof v);
    EXPECT_EQ(v[0], 5);
    EXPECT_EQ(v[1], 5);
    EXPECT_EQ(v[2], 3);
    // Filled with 9 to show that row 0 is written too: its bit is clear and nothing precedes it,
    // so it becomes 0. Row 1 takes the 7 and row 2 repeats it.
    uint8_t flags[3] = {9, 9, 9};
    const uint8_t bits[] = {0x40, 0x07};
    EXPECT_EQ(tables::DecodeColumnFlags(bits, bits + sizeof bits, flags, 3), 2);
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[1], 7);
    EXPECT_EQ(flags[2], 7);
    // Only the bitmap byte is passed, so the flag byte that row 1 calls for is out of reach.
    EXPECT_EQ(tables::DecodeColumnFlags(bits, bits + 1, flags, 3), -1);
}

// Column answers written byte by byte.
class ColumnBytes : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(Feed(c, b.ColumnFull(1, Table(10, 3)))); }
    // Wraps a hand-written body in the record and answer heads of a column update. The head
    // carries no items, so the body is read against the three columns of three rows from SetUp.
    bool Update(const tables::AnswerBytes& body) {
        tables::AnswerBytes a;
        tables::AppendRecordHead(&a, 1, tables::ID_TB_MSG_UPDATE_COLTABLE);
        tables::AppendAnswerHead(&a, {});
        a.insert(a.end(), body.begin(), body.end());
        return Feed(c, a);
    }
    tables::CSqlEngineClientImp c;
    tables::AnswerBuilder b;
};

TEST_F(ColumnBytes, KeptAndNewColumnsByBitmap) {
    tables::AnswerBytes body{0x00, 0x02, 0x00, 0x80, 0x02};  // sub-kind 0, N 2, styles 0, keep held column 2
    // The second bit of 0x80 is clear, so this column is not held and must bring its own
    // description and three values.
    tables::AnswerColumn fresh = IntColumn("fresh", {4, 5, 6});
    tables::AppendColFieldInfo(&body, fresh);
    tables::AppendColumnValues(&body, fresh, 0, 3);
    ASSERT_TRUE(Update(body)) << c.GetErrorInfo();
    // The column count of 2 is the whole new list, so the held columns that are not named in it
    // are gone.
    ASSERT_EQ(c.col_fields_.size(), 2u);
    EXPECT_STREQ(c.col_fields_[0].name, "name");
    EXPECT_STREQ(c.col_fields_[1].name, "fresh");
    EXPECT_EQ(c.col_fields_[1].row_count, 3);
}

TEST_F(ColumnBytes, StyleIndexKeepsFirstContents) {
    // Sub-kind 0, no columns, a style count of 4, then a section of index, length and text. Index
    // 7 comes twice; the first text stays.
    tables::AnswerBytes body{0x00, 0x00, 0x04, tables::ID_SDBTB_STYLE_INDEX, 0x07, 0x01, 'a',
                             0x07, 0x01, 'b'};
    ASSERT_TRUE(Update(body)) << c.GetErrorInfo();
    int length = 0;
    EXPECT_EQ(*c.GetStyleContent(7, &length), 'a');
    // The count is the one the body states, not the number of contents received.
    EXPECT_EQ(c.GetStyleCount(), 4u);
}

TEST_F(ColumnBytes, DescriptorFields) {
    tables::AnswerColTable t = Table(10, 3);
    t.descriptors.push_back({"limit", Ints({11, 12})});
    t.descriptors.push_back({"empty", std::nullopt});
    // A new builder sends the whole table, which replaces the one fed in SetUp.
    tables::AnswerBuilder fresh;
    ASSERT_TRUE(Feed(c, fresh.ColumnFull(1, t))) << c.GetErrorInfo();
    EXPECT_EQ(c.dsc_fields_num_, 2);
    tables::DscData* d = c.GetDscDataByName("limit");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->count, 1);
    ASSERT_EQ(d->items[0].count, 2u);
    EXPECT_EQ(d->items[0].date, 20240105);
    // Kept by reference (the index counts after the held columns), one new.
    t.descriptors[1].values = Ints({5});
    ASSERT_TRUE(Feed(c, fresh.ColumnUpdate(1, t, {0, 0, 0}))) << c.GetErrorInfo();
    d = c.GetDscDataByName("empty");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->items[0].count, 1u);
    // Still the two values from the full answer, so the reference picked the right field.
    EXPECT_EQ(c.GetDscDataByName("limit")->items[0].count, 2u);
}

// A row count no byte of the answer carries (and no held row stands for) is a lie: a tiny answer must
// not make a table of millions of rows.
TEST(ColumnAnswers, RowsNoByteCarriesAreRefused) {
    constexpr int32_t kClaimed = 524'288'000;
    tables::AnswerHeadItems claim;
    claim.window_records = kClaimed;
    claim.begin_row = 0;
    // Both ends count, so rows 0 to kClaimed - 1 agree with the claimed number of records.
    claim.end_row = kClaimed - 1;
    // A new column table of no columns under the claimed window.
    tables::CSqlEngineClientImp fresh;
    tables::AnswerBytes init;
    tables::AppendRecordHead(&init, 1, tables::ID_TB_MSG_INIT_COLTABLE);
    tables::AppendAnswerHead(&init, claim);
    init.insert(init.end(), {0x01, 0x00, 0x00});  // sub-kind 1, no columns, no styles
    EXPECT_FALSE(Feed(fresh, init));
    EXPECT_EQ(fresh.GetRecordCount(), 0u);

    // The held columns taken over with rows added at both ends and a gap no byte fills.
    tables::CSqlEngineClientImp c;
    ASSERT_TRUE(Feed(c, tables::AnswerBuilder().ColumnFull(1, Table(10, 3))));
    tables::AnswerBytes update;
    tables::AppendRecordHead(&update, 1, tables::ID_TB_MSG_UPDATE_COLTABLE);
    // Within what the decoder may allocate: only the count is wrong. The head carries changes.
    constexpr int64_t kWithinBudget = 50'000'000;
    tables::AnswerHeadItems grow;
    // What is held is subtracted, because the client adds these changes to its own numbers. If it
    // holds 3 records, the change is 49,999,997 and the sum is 50,000,000.
    grow.window_records = static_cast<int32_t>(kWithinBudget - c.window_records_);
    grow.end_row = static_cast<int32_t>(c.begin_row_ + kWithinBudget - 1 - c.end_row_);
    claim = grow;
    tables::AppendAnswerHead(&update, claim);
    update.insert(update.end(), {0x04, 0x00, 0x00, 0x02, 0x00, 0xC0, 0x00, 0x01});  // keep both, S = A = 0
    EXPECT_FALSE(Feed(c, update));
    // An upper bound only: a failed update may keep the three held rows or drop them.
    EXPECT_LE(c.GetRecordCount(), 3u);
}

TEST_F(ColumnBytes, CorruptColumnAnswersFailCleanly) {
    // Sub-kind 1, one column, no styles. The description appended below gives a variable-length
    // column 4 bytes, less than a 16-byte slot.
    tables::AnswerBytes narrow{0x01, 0x01, 0x00};
    tables::AnswerColumn v;
    v.name = "v";
    v.type = tables::kFieldVarText;
    v.width = 4;
    tables::AppendColFieldInfo(&narrow, v);
    const struct {
        // The client holds three columns of three rows and no descriptors. Hence index 9 names no
        // column, five new front rows exceed the window, and descriptor reference 5 lies past the
        // three columns it counts after.
        const char* name;
        tables::AnswerBytes body;
    } cases[] = {
        {"held index out of range", {0x00, 0x01, 0x00, 0x80, 0x09}},
        {"held column taken twice", {0x00, 0x02, 0x00, 0xC0, 0x00, 0x00}},
        {"new rows in front beyond the window", {0x02, 0x05, 0x01, 0x00, 0x80, 0x00, 0x00}},
        {"rows moved beyond the held rows", {0x06, 0x02, 0x01, 0x00, 0x80, 0x00}},
        {"trailing bytes", {0x05, 0x00, 0x00}},
        {"variable-length column too narrow", narrow},
        {"descriptor reference out of range", {0x05, tables::ID_SDBTB_COL_DSC_FIELDS, 0x01, 0x80, 0x05}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // A new client for each case, so that a failed answer cannot affect the next one.
        tables::CSqlEngineClientImp client;
        ASSERT_TRUE(Feed(client, tables::AnswerBuilder().ColumnFull(1, Table(10, 3))));
        tables::AnswerBytes a;
        tables::AppendRecordHead(&a, 1, tables::ID_TB_MSG_UPDATE_COLTABLE);
        tables::AppendAnswerHead(&a, {});
        a.insert(a.end(), k.body.begin(), k.body.end());
        EXPECT_FALSE(Feed(client, a));
        EXPECT_EQ(client.GetUpdateStatus(), tables::kUpdateError);
    }
}

}  // namespace
