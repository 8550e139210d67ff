/*
 * Checks that a client fed with encoded answers ends up holding the table they were made from. An
 * AnswerBuilder turns a table into bytes and remembers what it sent, Feed hands the bytes to a
 * CSqlEngineClientImp, and ExpectHolds compares the client with the table. Because a push is a
 * difference from the table sent before it, builder and client have to see the same answers in the
 * same order. Other tests put blocks together by hand and push them straight at held rows, to
 * reach encodings and errors one at a time. The sweeps at the end cut and flip real answers to see
 * that the client refuses them and can still be used.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "AnswerTestUtil.h"
#include "tables/CSqlEngineClientGroupImp.h"
#include "tables/TableCodec.h"
#include "zsql/codec.h"

namespace {

// A copy of `from` with other fields; cells and flags travel by field name.
tables::AnswerTable Reshaped(const tables::AnswerTable& from, std::vector<tables::AnswerField> fields) {
    // The result keeps the name and table kind. Its descriptor fields are written out here because
    // the descriptors are copied over as they stand, so this one int32 field has to describe the
    // values the source table holds.
    tables::AnswerTable t(from.name(), from.table_kind(), std::move(fields),
                          {{"ticks", tables::kFieldInt32, 4}});
    // Descriptors and data rows are carried over. Fixed rows, keys, binaries and the data version
    // are not, so the reshaped table has a new table's defaults for them.
    t.descriptors = from.descriptors;
    for (uint32_t i = 0; i < from.row_count(); ++i) {
        uint8_t* r = t.AddRow();
        for (int f = 0; f < t.field_count(); ++f) {
            // Fields are matched by name, so their order and number may differ. A name the source
            // lacks leaves the cell as AddRow made it, and a source field that is not asked for is
            // dropped.
            int g = from.FindField(t.field(f).name);
            if (g < 0) continue;
            // Texts of both storage kinds go through GetText. The rest, prices included, travels
            // as the stored integer, so no rounding can creep in. The fixed text type is compared
            // by its code because a type can carry more bits above it, as kFieldText | (0x01 <<
            // 16) does further down.
            if (tables::IsVarFieldType(t.field(f).type) ||
                tables::FieldTypeCode(t.field(f).type) == tables::kFieldText)
                t.SetText(r, f, from.GetText(from.row(i), g));
            else
                t.SetInt(r, f, from.GetInt(from.row(i), g));
            t.SetFlag(r, f, from.GetFlag(from.row(i), g));
        }
    }
    return t;
}

// Pairs one builder with one client. Update encodes against the table b last sent, so an answer
// taken from b has to reach c before the next one is built; otherwise the push would describe
// changes to rows the client does not have.
class Answers : public ::testing::Test {
  protected:
    // Builds each step's answer from the builder and checks the client ends up holding the table.
    void Step(const tables::AnswerTable& t, int kind, int status, const char* what) {
        SCOPED_TRACE(what);
        tables::AnswerBytes a = kind == tables::ID_TB_MSG_INIT_DATA ? b.Restart(1, t) : b.Update(1, t);
        // Byte 0 of a record is the request id, here 1, and byte 1 is the kind. Checking it first
        // shows that the builder chose a push or a restart as the step expects, before the
        // decoder's result is looked at.
        EXPECT_EQ(a[1], kind);
        // The status is put back by hand before the record goes in. Without this a status left by
        // the step before could satisfy the check below.
        c.update_status_ = tables::kUpdateNoNews;
        ASSERT_TRUE(Feed(c, a)) << c.GetErrorInfo();
        EXPECT_EQ(c.update_status_, status);
        ExpectHolds(c, t);
    }

    tables::CSqlEngineClientImp c;
    tables::AnswerBuilder b;
};

TEST_F(Answers, FullAnswerOfEveryTableKind) {
    const struct {
        int32_t kind;
        int32_t model;
    } kinds[] = {{tables::kTableRowMap, tables::kModelRowMap},
                 {tables::kTableFull, tables::kModelFull},
                 {tables::kTableSeries, tables::kModelSeries}};
    // The same client takes all three tables, each from a builder that has sent nothing yet. A
    // full answer therefore has to replace the rows, kind and model left by the one before it and
    // may not lean on them.
    for (const auto& k : kinds) {
        tables::AnswerTable t = SampleTable(k.kind, 40);
        for (int i = 0; i < 2; ++i) t.SetText(t.AddFixedRow(), 0, "FIX" + std::to_string(i));
        // Two lists for the first descriptor field: one with the default date of Ints, which the
        // descriptor test below shows to be 20240105, and one with a date of its own. A decoder
        // that used one date for the whole field would fail here.
        t.descriptors[0] = {Ints({1, 2, 3}), Ints({4}, 20240108)};
        t.binaries[77] = "picture bytes";
        t.fixed_key = "C1000";
        t.key_fixed = true;
        t.previous_key = "C0999";
        t.data_ver = 12;
        tables::AnswerBuilder fresh;
        ASSERT_TRUE(Feed(c, fresh.Full(1, t))) << c.GetErrorInfo();
        EXPECT_EQ(c.GetUpdateStatus(), tables::kUpdateFullTable);
        EXPECT_EQ(c.GetTableType(), k.model);
        EXPECT_EQ(c.GetTableKind(), k.kind);
        // Fixed rows count as records: 40 data rows and 2 fixed rows make 42.
        EXPECT_EQ(c.GetRecordCount(), 42u);
        EXPECT_EQ(c.GetPreviousKey(), std::string("C0999"));
        ExpectHolds(c, t);
    }
}

// A data source holding 3 rows that claims 200,000,000 on the server: the client takes the claim capped,
// and later deltas still follow the server's own count (down from above the cap lands where it says).
TEST_F(Answers, AClaimedTotalIsCapped) {
    tables::AnswerTable t = SampleTable(tables::kTableRowMap, 3);
    t.total_records = 200'000'000;
    ASSERT_TRUE(Feed(c, b.Full(1, t))) << c.GetErrorInfo();
    // The record count comes from the rows that were delivered, so the claimed total has no effect
    // on it.
    EXPECT_EQ(c.GetRecordCount(), 3u);
    EXPECT_EQ(c.GetTotalRecords(), tables::CSqlEngineClientImp::kMaxTotalRecords);
    // The first step is still above the cap and the second below it. Going from 20,000,000 to
    // 5,000,000 is a change of -15,000,000, which gives 5,000,000 only if it is applied to the
    // server's uncapped count; applied to the capped value it would land too low.
    const struct {
        int64_t claimed, taken;
    } steps[] = {{20'000'000, tables::CSqlEngineClientImp::kMaxTotalRecords}, {5'000'000, 5'000'000}, {3, 3}};
    for (const auto& s : steps) {
        t.total_records = s.claimed;
        ASSERT_TRUE(Feed(c, b.Update(1, t))) << c.GetErrorInfo();
        EXPECT_EQ(c.GetTotalRecords(), s.taken) << s.claimed;
    }
}

// A builder told that its client got a full answer built elsewhere goes on as the one that built it,
// whatever it held before.
TEST(AssumedFull, LaterAnswersMatchTheBuilderThatSentIt) {
    tables::AnswerBuilder::Options exact;
    // One set of options differs from the defaults in how prices are encoded and in matching rows
    // by field 0, so the assumption is tested with both ways of building a push.
    exact.encoding.codec_options = tables::kCodecExactPrices;
    exact.key_field = 0;
    const struct {
        int32_t kind;
        tables::AnswerBuilder::Options options;
    } cases[] = {{tables::kTableRowMap, {}},
                 {tables::kTableRowMap, exact},
                 {tables::kTableFull, {}},
                 {tables::kTableSeries, exact}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.kind);
        // Shared between both builders: AssumeFull keeps this very object and not a copy, which
        // the held() check below relies on.
        auto first = std::make_shared<tables::AnswerTable>(SampleTable(k.kind, 30));
        first->fixed_key = "C1000";
        first->key_fixed = true;
        first->data_ver = 7;
        first->dates = {tables::DateInfo(20240105, 0, 0)};
        tables::AnswerTable next = SampleTable(k.kind, 33);
        next.SetInt(next.row(3), 1, 123456000000);
        next.data_ver = 8;

        tables::AnswerBuilder built(k.options), assumed(k.options);
        // Leaves both a row table and a column table in the builder, so that something left over
        // from either would show up as different bytes below.
        assumed.Full(5, SampleTable(tables::kTableSeries, 4));  // held before, forgotten by the assumption
        assumed.ColumnFull(5, tables::AnswerColTable{});
        built.Full(1, first);
        assumed.AssumeFull(first);
        EXPECT_EQ(assumed.held(), first.get());
        // The answers are compared byte for byte, not by what they decode to. The second pair goes
        // back from next to first, which shows that both builders also took next as the table now
        // held.
        EXPECT_EQ(assumed.Update(1, next), built.Update(1, next));
        EXPECT_EQ(assumed.Update(1, *first), built.Update(1, *first));
    }
}

TEST_F(Answers, RowMapPushesKeepTheClientInStep) {
    b = tables::AnswerBuilder(tables::AnswerBuilder::Options{{}, 0});  // rows are matched by their code
    tables::AnswerTable t = SampleTable(tables::kTableRowMap, 200);
    tables::AnswerBytes full = b.Full(1, t);
    ASSERT_TRUE(Feed(c, full));

    // 1% of the cells change: the push is a small fraction of the full answer.
    for (int i = 0; i < 200; i += 25) t.SetInt(t.row(static_cast<uint32_t>(i)), 2, 7777 + i);
    // The table is edited in place between answers. The builder needs its own record of what it
    // last sent, since comparing t with itself would find no change.
    tables::AnswerBytes push = b.Update(1, t);
    // The loop above changed 8 cells, in rows 0, 25 and so on up to 175. A builder that sent whole
    // rows or started over would not stay under a fifth of the full answer.
    EXPECT_LT(push.size() * 5, full.size());
    ASSERT_TRUE(Feed(c, push));
    ExpectHolds(c, t);

    const std::vector<std::pair<const char*, std::function<void(tables::AnswerTable&)>>> steps = {
        {"rows move",
         [](tables::AnswerTable& x) {
             // The rows are read from a copy because x is emptied before it is filled again.
             tables::AnswerTable y = x;
             x.ClearRows();
             for (uint32_t i = 0; i < y.row_count(); ++i) {
                 // 7 and 200 have no common factor, so this is a true reordering in which each old
                 // row turns up once: row 1 comes from 7, and row 29 from 203 % 200 = 3.
                 uint32_t from = (i * 7) % y.row_count();
                 uint8_t* r = x.AddRow();
                 tables::CopyFromOldRecord(r, y.row(from), y.des().fields, y.field_count(), y.record_size(),
                                           false, true, nullptr, nullptr);
             }
         }},
        {"rows inserted and removed",
         [](tables::AnswerTable& x) {
             x.EraseRows(10, 30);
             uint8_t* r = x.InsertRow(5);
             x.SetText(r, 0, "NEW1");
             x.SetText(r, 3, "a new name");
             x.SetText(x.AddRow(), 0, "NEW2");
         }},
        {"a variable-length value and a flag change",
         [](tables::AnswerTable& x) {
             x.SetText(x.row(3), 3, std::string(300, 'z'));
             // Only the flag differs here, so a flag has to be sent even when its value stayed the
             // same.
             x.SetFlag(x.row(4), 1, 0x50);
         }},
        {"descriptors, binaries and keys change",
         [](tables::AnswerTable& x) {
             x.descriptors[0] = {Ints({9, 8})};
             x.binaries[5] = "five";
             x.next_key = "C2000";
             x.data_ver = 3;
         }},
    };
    // The steps build on each other: each change is applied to the table the one before left
    // behind, and the client is at that table too. Reordering them changes what the later ones
    // test.
    for (const auto& [what, change] : steps) {
        change(t);
        Step(t, tables::ID_TB_MSG_UPDATE_DATA, tables::kUpdateChanged, what);
    }

    // Nothing changed: no news.
    tables::AnswerBytes same = b.Update(1, t);
    EXPECT_EQ(same[1], tables::ID_TB_MSG_NO_CHANGE);
    // An answer without change sets no status of its own, so the value put in here is what has to
    // come out again.
    c.update_status_ = tables::kUpdateNoNews;
    EXPECT_TRUE(Feed(c, same));
    EXPECT_EQ(c.update_status_, tables::kUpdateNoNews);

    // Layout changes: a field added in front and one dropped keep every other value.
    tables::AnswerTable wider = Reshaped(t, {{"seq", tables::kFieldInt32, 4},
                                     {"code", tables::kFieldText, 8},
                                     {"price", tables::kFieldPrice, 8, true, 3},
                                     {"volume", tables::kFieldInt64, 8},
                                     {"name", tables::kFieldVarText, 16}});
    // The new field gets 0 in three rows out of four and the row number in the others, for example
    // 0 in row 3 and 4 in row 4. The push has to bring values for a field the client had no column
    // for, with zeros and other values mixed.
    for (uint32_t i = 0; i < wider.row_count(); ++i) wider.SetInt(wider.row(i), 0, i % 4 ? 0 : int64_t{i});
    // A changed layout is still sent as a push, not as a restart. The status differs from that of
    // a plain change, so a caller can tell that field positions it looked up before no longer
    // hold.
    Step(wider, tables::ID_TB_MSG_UPDATE_DATA, tables::kUpdateMetaChanged, "field added");
    tables::AnswerTable narrower =
        Reshaped(wider, {{"code", tables::kFieldText, 8}, {"name", tables::kFieldVarText, 16}});
    Step(narrower, tables::ID_TB_MSG_UPDATE_DATA, tables::kUpdateMetaChanged, "fields dropped");

    narrower.ClearRows();
    Step(narrower, tables::ID_TB_MSG_UPDATE_DATA, tables::kUpdateChanged, "emptied");
    // The client holds the two-field table at this point, so restarting with t changes the layout
    // again. The restart after it has the same layout and reports a plain change, which shows that
    // the status follows from comparing layouts and not from the kind of answer.
    Step(t, tables::ID_TB_MSG_INIT_DATA, tables::kUpdateMetaChanged, "restarted with the old layout");
    t.SetInt(t.row(0), 2, -5);
    Step(t, tables::ID_TB_MSG_INIT_DATA, tables::kUpdateChanged, "restarted");
}

// A push that changes rows in their places is decoded into the held rows: the client ends up where the
// rebuilding decode would, names the rows it changed, and a corrupt push leaves every row as it was.
TEST(InPlacePush, ChangesHeldRowsAndNamesThem) {
    // Builds the same 300 rows with a few cells that depend on the version, so that any two
    // neighbouring versions differ in a known set of rows and none of them move.
    auto table = [](int version) {
        tables::AnswerTable t("md.quote", tables::kTableRowMap,
                              {{"code", tables::kFieldText | (0x01 << 16), 8},
                               {"price", tables::kFieldPrice, 8, true, 3},
                               {"volume", tables::kFieldInt64, 8},
                               {"amount", tables::kFieldDouble, 8, true, 3}});
        for (int i = 0; i < 300; ++i) {
            uint8_t* r = t.AddRow();
            t.SetText(r, 0, "C" + std::to_string(1000 + i));
            // The rows whose number matches the version modulo 7 get the version added. Version 1
            // raises rows 1, 8, 15 and so on, making row 1 (100000 + 37 + 1) * 1000000; version 2
            // raises rows 2, 9, 16 and takes the first group back. One push thus holds both rises
            // and falls.
            t.SetInt(r, 1, (100000 + i * 37 + (i % 7 == version % 7 ? version : 0)) * int64_t{1000000});
            t.SetFlag(r, 1, 0x30);
            // The last row changes with each version. The cut further down depends on this: the
            // final bytes of a push then belong to row 299.
            t.SetInt(r, 2, int64_t{i} * 1000 + (i == 299 ? version : 0));
            // Amounts that grow, fall back and go empty from version to version.
            if (i % 11 == version % 11) {
                t.SetFlag(r, 3, tables::kFlagEmptyMask);
            } else {
                t.SetDouble(r, 3, i * 1234.5 + (i % 5 == version % 5 ? version * 0.25 : 0));
                t.SetFlag(r, 3, 0x30);
            }
        }
        return t;
    };
    tables::AnswerBuilder b;
    tables::CSqlEngineClientImp c;
    ASSERT_TRUE(Feed(c, b.Full(1, table(0))));
    int count = -1;
    // After a full answer there is no list of changed rows. A null result means that the caller
    // has to treat the whole table as new, not that nothing changed.
    EXPECT_EQ(c.GetChangedRows(&count), nullptr);
    for (int version = 1; version <= 3; ++version) {
        const tables::AnswerTable t = table(version);
        // This is the table the client held before the push, because the loop goes up one version
        // at a time from the full answer of version 0.
        const tables::AnswerTable before = table(version - 1);
        ASSERT_TRUE(Feed(c, b.Update(1, t))) << c.GetErrorInfo();
        ExpectHolds(c, t);
        const uint32_t* rows = c.GetChangedRows(&count);
        ASSERT_NE(rows, nullptr) << "version " << version;
        // The expected rows come from comparing whole records as bytes. That works because this
        // layout has no variable-length field, whose slot holds a pointer that would differ
        // between equal rows. The list has to match in order as well, lowest row first.
        std::vector<uint32_t> expected;
        for (uint32_t i = 0; i < t.row_count(); ++i)
            if (memcmp(t.row(i), before.row(i), static_cast<size_t>(t.record_size())) != 0)
                expected.push_back(i);
        EXPECT_EQ(std::vector<uint32_t>(rows, rows + count), expected) << "version " << version;
    }
    // Cut inside the last changed row: nothing of it stays.
    tables::AnswerBuilder probe;
    // A separate builder is told that version 3 is held, which is where the client stands after
    // the loop. It can make the push to version 4 without moving b on.
    probe.AssumeFull(std::make_shared<const tables::AnswerTable>(table(3)));
    tables::AnswerBytes cut = probe.Update(1, table(4));
    cut.resize(cut.size() - 2);
    ASSERT_FALSE(Feed(c, cut));
    // Changed rows ahead of the cut are complete in the bytes, yet they too have to read as
    // version 3. Keeping them would leave a mix of two versions, and the next push would be
    // applied to the wrong values.
    ExpectHolds(c, table(3));
    EXPECT_EQ(c.GetChangedRows(&count), nullptr);
    // A re-sorted table moves rows: decoded by rebuilding, and no list of changed rows.
    tables::AnswerTable swapped = table(3);
    // Rows lie one after another, so row(1) is the end of row 0 and the call swaps the whole
    // records 0 and 5.
    std::swap_ranges(swapped.row(0), swapped.row(1), swapped.row(5));
    tables::AnswerBuilder::Options keyed;
    // Matching by the code in field 0 lets the builder treat the two swapped records as moved rows
    // and not as rows with new contents.
    keyed.key_field = 0;
    tables::AnswerBuilder k(keyed);
    tables::CSqlEngineClientImp moved;
    ASSERT_TRUE(Feed(moved, k.Full(1, table(3))));
    ASSERT_TRUE(Feed(moved, k.Update(1, swapped)));
    ExpectHolds(moved, swapped);
    EXPECT_EQ(moved.GetChangedRows(&count), nullptr);
}

TEST_F(Answers, SeriesAndFullTablePushes) {
    for (int32_t kind : {tables::kTableSeries, tables::kTableFull}) {
        SCOPED_TRACE(kind);
        // The builder forgets the table of the round before, while the client keeps it. The full
        // answer that follows brings the two together again.
        b.Reset();
        tables::AnswerTable t = SampleTable(kind, 30);
        ASSERT_TRUE(Feed(c, b.Full(1, t)));
        const std::vector<std::pair<const char*, std::function<void(tables::AnswerTable&)>>> steps = {
            {"rows appended",
             [](tables::AnswerTable& x) {
                 for (int i = 0; i < 3; ++i) x.SetInt(x.AddRow(), 2, 5000 + i);
             }},
            {"window slides",
             [](tables::AnswerTable& x) {
                 x.EraseRows(0, 4);
                 // The first row number goes up with the rows dropped in front, so the rows that
                 // stay keep their absolute positions. With three appended before, 30 + 3 - 4 + 1
                 // leaves 30 rows.
                 x.begin_row += 4;
                 x.SetInt(x.AddRow(), 2, 6000);
             }},
            {"last row and a middle cell change",
             [](tables::AnswerTable& x) {
                 x.SetInt(x.row(x.row_count() - 1), 1, int64_t{424242} * 1000000);
                 x.SetInt(x.row(2), 2, 31);
             }},
            {"a middle variable-length value changes",
             [](tables::AnswerTable& x) { x.SetText(x.row(1), 3, "other"); }},
            {"descriptors only", [](tables::AnswerTable& x) { x.descriptors[0] = {Ints({1})}; }},
            {"emptied", [](tables::AnswerTable& x) { x.ClearRows(); }},
            {"refilled", [](tables::AnswerTable& x) { x.SetText(x.AddRow(), 0, "BACK"); }},
        };
        // As above, the steps add up. Refilling after emptying only works if the client kept its
        // layout while it had no rows.
        for (const auto& [what, change] : steps) {
            change(t);
            Step(t, tables::ID_TB_MSG_UPDATE_DATA, tables::kUpdateChanged, what);
        }
    }
}

TEST_F(Answers, EnvelopeFailures) {
    const tables::AnswerTable t = SampleTable(tables::kTableRowMap, 3);
    // A record with a valid head, no items and no body, so the kind is the only thing that can be
    // refused.
    auto kind_answer = [](uint8_t kind) {
        tables::AnswerBytes a;
        tables::AppendRecordHead(&a, 1, kind);
        tables::AppendAnswerHead(&a, {});
        return a;
    };
    const struct {
        const char* name;
        bool initialize;
        tables::AnswerBytes record;
        const char* error;
    } cases[] = {
        {"two bytes", false, {0x01, 0x09}, "传入错误数据！"},
        {"update before a table", false, kind_answer(tables::ID_TB_MSG_UPDATE_DATA), "收到错误数据包！"},
        {"no change before a table", false, tables::AnswerBuilder::NoChange(1), "收到错误数据包！"},
        {"kind 7", true, kind_answer(7), "收到错误数据包类型！"},
        {"kind 0", true, kind_answer(0), "收到错误数据包类型！"},
        {"kind 11", true, kind_answer(11), "收到错误数据包类型！"},
        {"second cache head", true, {0x01, 0x0A, 0x01, 0x00, 0x0A, 0x09}, "收到错误数据包类型！"},
        {"metadata missing", false, kind_answer(tables::ID_TB_MSG_INIT_META), "初始化必须有元数据"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        tables::CSqlEngineClientImp client;
        // Some errors appear only when a table is held and others only when none is, so each case
        // says which state it needs. Without the table, a case could be refused for a different
        // reason than the one it names.
        if (k.initialize) {
            ASSERT_TRUE(Feed(client, tables::AnswerBuilder().Full(1, t)));
        }
        EXPECT_FALSE(Feed(client, k.record));
        EXPECT_EQ(client.GetUpdateStatus(), tables::kUpdateError);
        EXPECT_STREQ(client.GetErrorInfo(), k.error);
        // The size is recorded for refused answers too.
        EXPECT_EQ(client.GetAnswerSize(), static_cast<int32_t>(k.record.size()));
    }

    // A message before any table is decoded and refused.
    tables::AnswerMessage m{"查询语句错误", std::string("K1"), std::nullopt, std::string("K9"), true, 7u};
    EXPECT_FALSE(Feed(c, tables::AnswerBuilder::Message(1, m)));
    EXPECT_EQ(c.GetUpdateStatus(), tables::kUpdateError);
    EXPECT_STREQ(c.GetErrorInfo(), "查询语句错误");
    bool fixed = false;
    // Feed returned false, yet the keys and the content type sent along with the message have been
    // taken and can be read.
    EXPECT_STREQ(c.GetFixedKey(&fixed), "K1");
    EXPECT_TRUE(fixed);
    EXPECT_STREQ(c.GetNextKey(), "K9");
    EXPECT_EQ(c.GetContentType(), 7u);

    // A column table has no row metadata to restart on.
    ASSERT_TRUE(Feed(c, tables::AnswerBuilder().ColumnFull(1, tables::AnswerColTable{})));
    EXPECT_FALSE(Feed(c, kind_answer(tables::ID_TB_MSG_INIT_DATA)));
    EXPECT_STREQ(c.GetErrorInfo(), "ID_TB_MSG_INIT_DATA无元数据");

    // Cache answers need a bound local cache; a foreign request id is dropped silently.
    ASSERT_TRUE(Feed(c, b.Full(1, t)));
    for (uint16_t id : {1, 2}) {
        EXPECT_FALSE(Feed(c, tables::AnswerBuilder::CacheData(id, 1, 5, {}, {})));
        // Refusing these is not an error: the status and the empty error text of the full answer
        // before them stay. A false from Feed therefore does not by itself mean that the status is
        // kUpdateError, and the cut and flip sweep allows for that.
        EXPECT_EQ(c.GetUpdateStatus(), tables::kUpdateFullTable);
        EXPECT_EQ(c.GetErrorInfo(), nullptr);
    }
    // A cache head of type 0 unbinds the cache; no change leaves the status the group set.
    tables::AnswerBytes nothing;
    tables::AppendCachedRecordHead(&nothing, 1, 0, 99, tables::ID_TB_MSG_NO_CHANGE);
    // A type other than 0 is put in first, so that the 0 checked below must have come from the
    // answer.
    c.cache_type_ = 2;
    c.update_status_ = tables::kUpdateNoNews;
    EXPECT_TRUE(Feed(c, nothing));
    EXPECT_EQ(c.cache_type_, 0);
    EXPECT_EQ(c.cache_version_, 99);
    EXPECT_EQ(c.update_status_, tables::kUpdateNoNews);
    ExpectHolds(c, t);
}

TEST_F(Answers, AnswerHead) {
    auto head_only = [](const tables::AnswerHeadItems& h) {
        tables::AnswerBytes a;
        tables::AppendAnswerHead(&a, h);
        return a;
    };
    // Starts at a value the head does not contain, to show that a head without a metadata length
    // sets it to 0 and does not leave it alone.
    uint32_t meta = 7;
    tables::AnswerHeadItems ok;
    ok.begin_row = 0;
    ok.end_row = 9;
    // Rows 0 to 9 are 9 - 0 + 1 = 10 records, and the head has to agree with that. The same range
    // with 9 records is refused below.
    ok.window_records = 10;
    tables::AnswerBytes a = head_only(ok);
    EXPECT_EQ(c.DecompressAnswerHead(a.data(), a.data() + a.size(), &meta), static_cast<int>(a.size()));
    EXPECT_EQ(meta, 0u);
    EXPECT_EQ(c.window_records_, 10u);

    // A new client is used because window items are taken as changes to what is already held; on c
    // the same numbers would add to the window of 10.
    tables::CSqlEngineClientImp other;
    ok.window_records = 9;
    a = head_only(ok);
    EXPECT_EQ(other.DecompressAnswerHead(a.data(), a.data() + a.size(), &meta), -1);

    // The version item ends the head even when the length field says more.
    tables::AnswerHeadItems ver;
    ver.data_ver = 4;
    a = head_only(ver);
    const size_t real = a.size();
    // Byte 2 is the length of the head. It claims 20 bytes more than were written, and the buffer
    // is padded to match so that the claim stays inside it. The result still has to be the real
    // size, or the caller would skip the first 20 bytes of the body.
    a[2] = static_cast<uint8_t>(real + 20);
    a.resize(real + 20, 0);
    tables::CSqlEngineClientImp third;
    EXPECT_EQ(third.DecompressAnswerHead(a.data(), a.data() + a.size(), &meta), static_cast<int>(real));
    EXPECT_EQ(third.data_ver_, 4);

    // Long texts keep 2048 bytes and the next item is read after the whole text.
    tables::AnswerHeadItems texts;
    texts.fixed_key_path = std::string(3000, 'p');
    texts.fixed_rows = 2;
    texts.columns = std::array<int32_t, 3>{30, 1, 20};
    a = head_only(texts);
    tables::CSqlEngineClientImp fourth;
    // The result counts the whole text of 3000 bytes although only 2048 are kept. If it advanced
    // by the kept part, the items after it would be read from the middle of the text.
    EXPECT_GT(fourth.DecompressAnswerHead(a.data(), a.data() + a.size(), &meta), 3000);
    EXPECT_EQ(fourth.fixed_key_path_.size(), 2048u);
    EXPECT_EQ(fourth.fixed_rows_, 2u);
    int64_t begin = 0, end = 0;
    EXPECT_EQ(fourth.GetColRange(&begin, &end), 30);
    EXPECT_EQ(end, 20);
}

TEST_F(Answers, DateTables) {
    // First rows run up in steps of 100, so the fifth of five dates starts at 500; the version is
    // 1 throughout.
    auto entries = [](std::initializer_list<int32_t> dates) {
        std::vector<tables::DateInfo> v;
        int row = 0;
        for (int32_t d : dates) v.emplace_back(d, 1, row += 100);
        return v;
    };
    // Decodes one date table into the shared client and tells whether the whole head was used up.
    // The client keeps its list between calls, so each call below starts from the result of the
    // one before.
    auto apply = [this](const tables::AnswerDateTable& t) {
        tables::AnswerHeadItems h;
        h.date_table = t;
        tables::AnswerBytes a;
        tables::AppendAnswerHead(&a, h);
        uint32_t meta = 0;
        return c.DecompressAnswerHead(a.data(), a.data() + a.size(), &meta) == static_cast<int>(a.size());
    };
    ASSERT_TRUE(apply({0x20, 0, entries({20240101, 20240102, 20240103, 20240104, 20240105})}));
    ASSERT_EQ(c.date_info_.size(), 5u);
    EXPECT_EQ(c.date_info_[4].date, 20240105);
    EXPECT_EQ(c.date_info_[4].first_row, 500);
    EXPECT_EQ(c.date_info_[4].data_ver, 1);
    // Drop two in front, one new at the end, the last marked partial.
    ASSERT_TRUE(apply({0x10 | 0x04, 2, entries({20240108})}));
    // Five held, two dropped and one added make 4. The list now starts at 20240103.
    ASSERT_EQ(c.date_info_.size(), 4u);
    EXPECT_EQ(c.date_info_[0].date, 20240103);
    EXPECT_EQ(c.date_info_[3].date, 20240108);
    EXPECT_EQ(c.date_info_[3].partial, 1);
    // New entries in front of the held ones from K on.
    ASSERT_TRUE(apply({0x08, 1, entries({20231231})}));
    // The list from index 1 on is 20240104, 20240105 and 20240108, and with the new date in front
    // it is 4 long again. The call after these checks names index 9, which is past the 4 held, and
    // is refused.
    ASSERT_EQ(c.date_info_.size(), 4u);
    EXPECT_EQ(c.date_info_[0].date, 20231231);
    EXPECT_EQ(c.date_info_[1].date, 20240104);
    EXPECT_FALSE(apply({0x10, 9, {}}));

    // Only date bits: running sums, first rows 0, versions 0.
    const uint8_t only_dates[] = {0x49, 0x00, 0x01, 0x02, 0x03};  // bits 1, 4, 7 of 3 entries
    std::vector<tables::DateInfo> out;
    EXPECT_EQ(
        tables::CSqlEngineClientImp::DecodeDateEntries(only_dates, only_dates + sizeof only_dates, 3, &out),
        5);
    // With three bits per entry, 9 bits take two bytes, and three date bytes follow, which gives
    // the 5 bytes used. The dates are 1, 1 + 2 = 3 and 3 + 3 = 6.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2].date, 6);
    EXPECT_EQ(out[2].first_row, 0);
    EXPECT_EQ(out[2].data_ver, 0);
}

// A client holding rows A to E of one int32 field (1 to 5) and one variable-length field.
class HeldRows : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 5; ++i) {
            uint8_t* r = t.AddRow();
            t.SetInt(r, 0, i + 1);
            t.SetText(r, 1, std::string(1, static_cast<char>('A' + i)));
        }
        ASSERT_TRUE(Feed(c, b.Full(1, t)));
    }
    // Sends a body built by hand behind a head, without going through b. The builder does not
    // learn of it, so b is of no use for updates once this has been called. The window items in
    // the head are changes: with 5 rows held, -2 means 3.
    bool Push(const tables::AnswerHeadItems& head, const tables::AnswerBytes& body) {
        tables::AnswerBytes a;
        tables::AppendRecordHead(&a, 1, tables::ID_TB_MSG_UPDATE_DATA);
        tables::AppendAnswerHead(&a, head);
        a.insert(a.end(), body.begin(), body.end());
        return Feed(c, a);
    }
    int32_t Value(uint32_t row) {
        int32_t v;
        memcpy(&v, c.last_buffer_ + row * c.des_info_.record_size, 4);
        return v;
    }
    std::string Text(uint32_t row) {
        // The slot of the text follows the 4 bytes of the int32 and holds a pointer and a length,
        // not the text itself. An empty value has a null pointer and is returned as an empty
        // string.
        tables::VFieldDef v = tables::LoadVField(c.last_buffer_ + row * c.des_info_.record_size + 4);
        return v.data ? std::string(reinterpret_cast<char*>(v.data), v.len) : "";
    }

    tables::AnswerTable t{"t",
                          tables::kTableRowMap,
                          {{"v", tables::kFieldInt32, 4}, {"s", tables::kFieldVarText, 16}},
                          {{"d", tables::kFieldInt32, 4}}};
    tables::AnswerBuilder b;
    tables::CSqlEngineClientImp c;
};

TEST_F(HeldRows, RowMapKeepsMovesAndChanges) {
    tables::AnswerTable e = t;
    e.SetInt(e.row(4), 0, 50);
    tables::RowMapEntry kept, moved, changed;
    moved.code = tables::kRowMoved;
    // Entries walk through the held rows in order. The first keeps row 0, so row 1 would be next;
    // moving by 2 takes row 3 (D, 4) instead. The changed entry then applies to row 4, whose value
    // goes from 5 to 50 while its text stays E.
    moved.move = 2;
    changed.code = tables::kRowChanged;
    tables::AppendRecordByInc(&changed.increments, e.des(), e.row(4), t.row(4), nullptr, nullptr);
    tables::AnswerBytes body;
    tables::AppendRowMapBlock(&body, {kept, moved, changed});
    tables::AnswerHeadItems h;
    h.window_records = -2;
    h.end_row = -2;
    ASSERT_TRUE(Push(h, body)) << c.GetErrorInfo();
    ASSERT_EQ(c.last_buffer_records_, 3u);
    EXPECT_EQ(Value(0), 1);
    EXPECT_EQ(Value(1), 4);
    EXPECT_EQ(Value(2), 50);
    EXPECT_EQ(Text(1), "D");
    EXPECT_EQ(Text(2), "E");
}

TEST_F(HeldRows, BatchesCopyUnchangedRecords) {
    tables::AnswerTable four = t;
    four.ClearRows();
    for (int i = 0; i < 4; ++i) {
        uint8_t* r = four.AddRow();
        four.SetInt(r, 0, 9);
        four.SetText(r, 1, "same");
    }
    tables::AnswerBytes body;
    // The clear drops the five held rows, so the four in the batch are the whole result and agree
    // with the window of 5 - 1.
    tables::AppendClearBlock(&body);
    tables::AppendRecordBatch(&body, four.des(), four.rows(), 4);
    EXPECT_EQ(body[6], 0x80);  // clear block (2 bytes), kind, length (2 bytes), count, then the bitmap
    tables::AnswerHeadItems h;
    h.window_records = -1;
    h.end_row = -1;
    ASSERT_TRUE(Push(h, body)) << c.GetErrorInfo();
    ASSERT_EQ(c.last_buffer_records_, 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Value(i), 9);
        EXPECT_EQ(Text(i), "same");
    }
    // Each row owns its bytes.
    EXPECT_NE(tables::LoadVField(c.last_buffer_ + 4).data,
              tables::LoadVField(c.last_buffer_ + c.des_info_.record_size + 4).data);
}

TEST_F(HeldRows, SeriesKeepsRangeAndDecodesTheLastRow) {
    // The full answer was a row map. Setting the kind directly makes the client decode the next
    // body by the rules of a series, while the held rows stay as SetUp left them.
    c.table_kind_ = tables::kTableSeries;
    tables::AnswerTable last = t;
    last.SetInt(last.row(4), 0, 44);
    last.SetText(last.row(4), 1, "e2");
    tables::AnswerBytes body;
    tables::AppendKeepRowsBlock(&body, 1, 3);
    size_t mark = tables::BeginBlock(&body, tables::ID_SDBTB_LAST_ROW);
    // The last row is sent as a difference from held row 4, turning 5 into 44 and E into e2.
    // Behind kept rows 1 and 2 (values 2 and 3) and ahead of the new row A, this gives 2, 3, 44,
    // 1, which are the 5 - 1 rows of the window.
    tables::AppendRecordByInc(&body, last.des(), last.row(4), t.row(4), nullptr, nullptr);
    tables::EndBlock(&body, mark);
    tables::AppendRecordBatch(&body, t.des(), t.row(0), 1);
    tables::AnswerHeadItems h;
    h.window_records = -1;
    h.end_row = -1;
    ASSERT_TRUE(Push(h, body)) << c.GetErrorInfo();
    ASSERT_EQ(c.last_buffer_records_, 4u);
    EXPECT_EQ(Value(0), 2);
    EXPECT_EQ(Value(1), 3);
    EXPECT_EQ(Value(2), 44);
    EXPECT_EQ(Text(2), "e2");
    EXPECT_EQ(Value(3), 1);
    EXPECT_EQ(Text(3), "A");
}

TEST_F(HeldRows, BinaryValuesAndDescriptorEntries) {
    tables::AnswerBytes body;
    tables::AppendBinaryValue(&body, 7, "first", 5);
    ASSERT_TRUE(Push({}, body));
    body.clear();
    tables::AppendBinaryValue(&body, 7, "second", 6);
    ASSERT_TRUE(Push({}, body));
    int length = 0;
    // A binary value that is already held under an id stays: the second push with id 7 is accepted
    // but changes nothing.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.GetPicture(7, &length)), 5), "first");

    auto entry = [](bool replace, std::vector<tables::AnswerDscValues> list,
                    std::optional<tables::AnswerDscValues> more) {
        tables::AnswerDscEntry e;
        e.replace_list = replace;
        e.list = std::move(list);
        e.one_more = std::move(more);
        return e;
    };
    const struct {
        tables::AnswerDscEntry e;
        std::vector<int32_t> firsts;  // first value of each list
    } steps[] = {
        {entry(false, {}, Ints({10})), {10}},
        {entry(false, {}, Ints({20})), {20}},
        {entry(true, {Ints({1}), Ints({2})}, Ints({3})), {1, 2, 3}},
        {entry(false, {}, Ints({4})), {1, 2, 4}},
    };
    // The extra list sits behind the replaceable ones and is overwritten by the next. So 20 takes
    // the place of 10, the third step sets 1 and 2 with 3 behind them, and the fourth changes only
    // the 3 to 4.
    for (const auto& s : steps) {
        body.clear();
        tables::AppendDscDataBlock(&body, {s.e});
        ASSERT_TRUE(Push({}, body)) << c.GetErrorInfo();
        tables::DscData* d = c.GetDscDataByName("d");
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->count, static_cast<int32_t>(s.firsts.size()));
        for (size_t i = 0; i < s.firsts.size(); ++i) {
            int32_t v;
            memcpy(&v, d->items[i].values, 4);
            EXPECT_EQ(v, s.firsts[i]);
            EXPECT_EQ(d->items[i].date, 20240105);
        }
    }
    ASSERT_EQ(c.last_buffer_records_, 5u);
}

TEST_F(HeldRows, FixedRowsBlocks) {
    // Fixed rows: two from a batch, two copied from nothing (zero).
    tables::AnswerBytes body;
    size_t mark = tables::BeginBlock(&body, tables::ID_SDBTB_FIXED_ROWS);
    body.push_back(0x04);  // F = 4
    tables::AppendRecordBatch(&body, t.des(), t.row(3), 2);
    tables::AppendCopyFixedBlock(&body, 0, 2);
    tables::EndBlock(&body, mark);
    tables::AnswerHeadItems h;
    // The window counts fixed rows along with data rows, so it grows from 5 to 9.
    h.window_records = 4;
    h.end_row = 4;
    ASSERT_TRUE(Push(h, body)) << c.GetErrorInfo();
    ASSERT_EQ(c.fixed_buffer_records_, 4u);
    int32_t v;
    memcpy(&v, c.fixed_buffer_ + c.des_info_.record_size, 4);
    // The batch started at row 3 of the table, so fixed rows 0 and 1 hold 4 and 5.
    EXPECT_EQ(v, 5);
    // Copy the held fixed rows 0 and 1 behind a fresh one; a column sets the first three values.
    body.clear();
    mark = tables::BeginBlock(&body, tables::ID_SDBTB_FIXED_ROWS);
    body.push_back(0x03);
    tables::AppendRecordBatch(&body, t.des(), t.row(0), 1);
    tables::AppendCopyFixedBlock(&body, 0, 2);
    tables::AnswerTable col = t;
    col.SetInt(col.row(1), 0, 70);
    // The column carries values for two rows, 1 and 70. The fixed rows were 1, 4, 5 after the
    // batch and the copy, and become 1, 70, 5: the third keeps what was copied.
    tables::AppendFixedColumnBlock(&body, col.des(), 0, col.rows(), 2);
    tables::EndBlock(&body, mark);
    h.window_records = -1;
    h.end_row = -1;
    ASSERT_TRUE(Push(h, body)) << c.GetErrorInfo();
    ASSERT_EQ(c.fixed_buffer_records_, 3u);
    memcpy(&v, c.fixed_buffer_ + 2 * c.des_info_.record_size, 4);
    EXPECT_EQ(v, 5);
    memcpy(&v, c.fixed_buffer_ + c.des_info_.record_size, 4);
    EXPECT_EQ(v, 70);

    // No fixed rows alone: the fixed rows go, the data rows of a row-map table stay.
    body.clear();
    tables::AppendNoFixedRowsBlock(&body);
    // Three fixed rows go, which takes the window from 8 to the 5 data rows.
    h.window_records = -3;
    h.end_row = -3;
    ASSERT_TRUE(Push(h, body));
    EXPECT_EQ(c.fixed_buffer_records_, 0u);
    EXPECT_EQ(c.last_buffer_records_, 5u);
    // In a full table the data rows go too.
    c.table_kind_ = tables::kTableFull;
    h = {};
    h.window_records = -5;
    h.end_row = -5;
    ASSERT_TRUE(Push(h, body));
    EXPECT_EQ(c.last_buffer_records_, 0u);
}

TEST_F(HeldRows, BodylessUpdates) {
    // The window shrinks: rows go from the end; a larger window adds nothing.
    tables::AnswerHeadItems h;
    h.window_records = -2;
    h.end_row = -2;
    ASSERT_TRUE(Push(h, {}));
    ASSERT_EQ(c.last_buffer_records_, 3u);
    EXPECT_EQ(Text(2), "C");
    // The window is now 3 + 4 = 7 with only 3 rows held. The metadata push further down therefore
    // sends -4 to get back to 3.
    h.window_records = 4;
    h.end_row = 4;
    ASSERT_TRUE(Push(h, {}));
    EXPECT_EQ(c.last_buffer_records_, 3u);

    // A layout change without a body rebuilds the held rows: kept fields keep values and flags, new fields
    // are zero, variable-length values are copies.
    std::vector<tables::TableFieldBaseInfo> fields(3);
    // The new order is text, new int64, old int32. Slots of 16, 8 and 4 bytes put them at offsets
    // 0, 16 and 24 and make a record of 28, which the reads below use.
    fields[0] = c.des_info_.fields[1];
    strcpy(fields[1].name, "n");
    fields[1].type = tables::kFieldInt64;
    fields[1].width = 8;
    fields[2] = c.des_info_.fields[0];
    // For each new field this gives the index of the held field it takes its values from, with -1
    // for a field that had none.
    const int16_t refs[] = {1, -1, 0};
    tables::AnswerBytes meta;
    tables::AppendMetaChangeBlock(&meta, fields.data(), 3, 0, 0, true, refs);
    tables::AnswerBytes a;
    tables::AppendRecordHead(&a, 1, tables::ID_TB_MSG_UPDATE_DATA);
    tables::AnswerHeadItems mh;
    mh.window_records = -4;
    mh.end_row = -4;
    // The length tells the decoder how many bytes after the head are metadata. They have to come
    // directly behind the head, before any body.
    mh.meta_length = static_cast<uint32_t>(meta.size());
    tables::AppendAnswerHead(&a, mh);
    a.insert(a.end(), meta.begin(), meta.end());
    ASSERT_TRUE(Feed(c, a)) << c.GetErrorInfo();
    EXPECT_EQ(c.GetUpdateStatus(), tables::kUpdateMetaChanged);
    ASSERT_EQ(c.des_info_.record_size, 28);
    ASSERT_EQ(c.last_buffer_records_, 3u);
    tables::VFieldDef s = tables::LoadVField(c.last_buffer_ + 28 * 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.data), s.len), "C");
    // Starts at -1 so that the 0 checked below must have come from the record.
    int64_t n = -1;
    memcpy(&n, c.last_buffer_ + 28 * 2 + 16, 8);
    EXPECT_EQ(n, 0);
    int32_t v = 0;
    memcpy(&v, c.last_buffer_ + 28 * 2 + 24, 4);
    EXPECT_EQ(v, 3);
}

TEST_F(HeldRows, CorruptAnswersFailCleanly) {
    // Wraps a payload with a correct kind and length, so that the decoder gets as far as the
    // payload and refuses that.
    auto block = [](uint8_t kind, tables::AnswerBytes payload) {
        tables::AnswerBytes b;
        size_t mark = tables::BeginBlock(&b, kind);
        b.insert(b.end(), payload.begin(), payload.end());
        tables::EndBlock(&b, mark);
        return b;
    };
    tables::AnswerHeadItems none;
    tables::AnswerHeadItems shrink;
    shrink.window_records = -4;
    shrink.end_row = -4;
    // Two batches of 5 and 1 rows. Each would fit on its own, but together they pass the window of
    // 5 that a head without items leaves in place.
    tables::AnswerBytes six;
    tables::AppendRecordBatch(&six, t.des(), t.rows(), 5);
    tables::AppendRecordBatch(&six, t.des(), t.rows(), 1);
    tables::AnswerBytes bad_var_meta;
    {
        tables::TableFieldBaseInfo f{};
        strcpy(f.name, "x");
        f.type = tables::kFieldVarText;
        // The slot of a variable-length field takes 16 bytes in the layouts above, so 4 cannot
        // hold it.
        f.width = 4;
        tables::AppendMetaChangeBlock(&bad_var_meta, &f, 1, 0, 0, true, nullptr);
    }
    tables::AnswerHeadItems meta_head;
    meta_head.meta_length = static_cast<uint32_t>(bad_var_meta.size());
    tables::AnswerHeadItems long_meta;
    long_meta.meta_length = 500;
    tables::AnswerHeadItems bad_window;
    // Adds a record without moving the end row, so the window no longer agrees with its own range.
    bad_window.window_records = 1;

    const struct {
        const char* name;
        tables::AnswerHeadItems head;
        tables::AnswerBytes body;
        int32_t table_kind;
    } cases[] = {
        {"row map beyond the held rows", none, block(tables::ID_SDBTB_ROW_MAP, {0x01, 0x40, 0x0A}),
         tables::kTableRowMap},
        {"row map after a clear", none,
         [&] {
             tables::AnswerBytes b;
             tables::AppendClearBlock(&b);
             tables::AnswerBytes m = block(tables::ID_SDBTB_ROW_MAP, {0x01, 0x00});
             b.insert(b.end(), m.begin(), m.end());
             return b;
         }(),
         tables::kTableRowMap},
        {"rows beyond the window", none, six, tables::kTableRowMap},
        {"rows beyond the window (full)", none, six, tables::kTableFull},
        {"keep range beyond the held rows", none, block(tables::ID_SDBTB_KEEP_ROWS, {0x03, 0x03}),
         tables::kTableSeries},
        {"unknown block in a series", shrink, block(0x33, {0x00}), tables::kTableSeries},
        {"column of a variable-length field", none,
         [&] {
             // The kept rows give the column something to work on, so the refusal comes from the
             // field being s, which is variable-length.
             tables::AnswerBytes b = block(tables::ID_SDBTB_KEEP_ROWS, {0x00, 0x03});
             tables::AnswerBytes col = block(tables::ID_SDBTB_COLUMN_INC, {0x01, 0x00, 0x00});
             b.insert(b.end(), col.begin(), col.end());
             return b;
         }(),
         tables::kTableSeries},
        {"descriptor index out of range", none, block(tables::ID_SDBTB_DSC_DATA, {0x00, 0x05}),
         tables::kTableRowMap},
        {"trailing byte", none, {0x00}, tables::kTableRowMap},
        {"block longer than the body",
         none,
         {tables::ID_SDBTB_NEW_MULTI, 0x40, 0x00, 0x01},
         tables::kTableFull},
        {"negative fixed rows", none, block(tables::ID_SDBTB_FIXED_ROWS, {0x21}), tables::kTableRowMap},
        {"fixed rows written past F", none,
         block(tables::ID_SDBTB_FIXED_ROWS,
               [&] {
                   // The count says one fixed row, and the copy block then brings two.
                   tables::AnswerBytes b{0x01};
                   tables::AppendCopyFixedBlock(&b, 0, 2);
                   return b;
               }()),
         tables::kTableRowMap},
        // Rows with values, then a cut block, under a count far past them: the written rows are freed.
        {"fixed rows claimed far past those written", none,
         block(tables::ID_SDBTB_FIXED_ROWS,
               [&] {
                   tables::AnswerBytes b(8);
                   // EncodeIntVar returns how many bytes it wrote, and the buffer is cut to that
                   // size so that the blocks follow the count directly.
                   b.resize(static_cast<size_t>(zsql::EncodeIntVar(b.data(), 100000)));
                   tables::AppendRecordBatch(&b, t.des(), t.rows(), 3);
                   tables::AppendCopyFixedBlock(&b, 0, 2);
                   b.insert(b.end(), {tables::ID_SDBTB_NEW_MULTI, 0x40, 0x00, 0x01});
                   return b;
               }()),
         tables::kTableRowMap},
        // Far more fixed rows than the block has bytes to carry and the query holds.
        {"fixed rows no byte carries", none,
         block(tables::ID_SDBTB_FIXED_ROWS,
               [&] {
                   tables::AnswerBytes b(8);
                   b.resize(static_cast<size_t>(zsql::EncodeIntVar(b.data(), 1'000'000)));
                   tables::AppendCopyFixedBlock(&b, 0, 2);
                   return b;
               }()),
         tables::kTableRowMap},
        {"window check", bad_window, {}, tables::kTableRowMap},
        {"metadata past the record", long_meta, {}, tables::kTableRowMap},
        {"variable-length field too narrow", meta_head, bad_var_meta, tables::kTableRowMap},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case gets its own client, so that damage done by one cannot hide or cause a failure
        // in the next.
        tables::CSqlEngineClientImp client;
        ASSERT_TRUE(Feed(client, tables::AnswerBuilder().Full(1, t)));
        client.table_kind_ = k.table_kind;
        tables::AnswerBytes a;
        tables::AppendRecordHead(&a, 1, tables::ID_TB_MSG_UPDATE_DATA);
        tables::AppendAnswerHead(&a, k.head);
        a.insert(a.end(), k.body.begin(), k.body.end());
        EXPECT_FALSE(Feed(client, a));
        EXPECT_EQ(client.GetUpdateStatus(), tables::kUpdateError);
        EXPECT_NE(client.GetErrorInfo(), nullptr);
        // A refused answer may leave fewer rows behind but not more than the 5 that were held.
        EXPECT_LE(client.last_buffer_records_, 5u);
        // The client still takes a full answer afterwards.
        ASSERT_TRUE(Feed(client, tables::AnswerBuilder().Full(1, t)));
        ExpectHolds(client, t);
    }
}

// Every cut and a flipped byte of real answers: nothing is read or written outside its buffer (the
// sanitizer build checks) and a refused answer reports an error.
TEST(AnswerSweep, CutAndFlippedAnswersNeverBreakTheClient) {
    // Each answer is kept with the table a client must hold before it. For the full answer and for
    // the push this is t, because the push was built as the change from t to u.
    std::vector<std::pair<tables::AnswerTable, tables::AnswerBytes>> answers;
    tables::AnswerBuilder b;
    for (int32_t kind : {tables::kTableRowMap, tables::kTableSeries, tables::kTableFull}) {
        b.Reset();
        tables::AnswerTable t = SampleTable(kind, 6);
        t.SetText(t.AddFixedRow(), 0, "FIX");
        t.descriptors[0] = {Ints({1, 2})};
        tables::AnswerBytes full = b.Full(1, t);
        tables::AnswerTable u = t;
        u.EraseRows(0, 1);
        u.SetInt(u.AddRow(), 2, 99);
        u.SetText(u.row(2), 3, "changed");
        answers.emplace_back(t, full);
        answers.emplace_back(t, b.Update(1, u));
    }
    // A fixed seed gives the same flips in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (const auto& [base, answer] : answers) {
        // The last cut is the full length, so the whole answer is tried as well, once untouched
        // and twice with a flipped byte.
        for (size_t cut = 0; cut <= answer.size(); ++cut) {
            for (int flip = 0; flip < 3; ++flip) {
                tables::AnswerBytes a(answer.begin(), answer.begin() + static_cast<ptrdiff_t>(cut));
                // The mask lies between 1 and 255. A mask of 0 would leave the byte as it was and
                // test the plain cut again.
                if (flip && !a.empty()) a[rng() % a.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
                tables::CSqlEngineClientImp client;
                tables::AnswerBuilder fresh;
                ASSERT_TRUE(Feed(client, fresh.Full(1, base)));
                if (!Feed(client, a)) {
                    // A refusal without error text is allowed, since a flip in the request id
                    // makes the record a foreign one, which is dropped silently.
                    EXPECT_TRUE(client.GetUpdateStatus() == tables::kUpdateError ||
                                client.GetErrorInfo() == nullptr);
                }
                int count = 0;
                // Asks for the rows after the answer, so that a bad state left behind also shows
                // when it is used and not only during decoding.
                client.GetRecords(&count);
            }
        }
    }
}

// Rows of a layout that the record decoder writes whole are not zeroed before it writes them: every cut
// of a full answer (batches cut inside a record) fails or holds what it read, and the client then takes
// the whole answer and a push.
TEST(AnswerSweep, RowsWrittenWholeSurviveCutAnswers) {
    tables::AnswerTable t("md.quote", tables::kTableRowMap,
                  {{"code", tables::kFieldCCode, 12},
                   {"price", tables::kFieldPrice, 8, true, 3},
                   {"volume", tables::kFieldInt64, 8},
                   {"time", tables::kFieldLtcMillisecond, 8}});
    for (int i = 0; i < 40; ++i) {
        uint8_t* r = t.AddRow();
        t.SetText(r, 0, std::to_string(600000 + i) + ".SH");
        if (i % 7) t.SetInt(r, 1, (100000 + i * 37) * int64_t{1000000});
        t.SetFlag(r, 1, i % 7 ? 0x30 : 0x03);  // every seventh price empty
        t.SetInt(r, 2, int64_t{i} * 1000);
        t.SetInt(r, 3, 34200000 + i * 10);
    }
    tables::AnswerTable u = t;
    u.SetInt(u.row(5), 2, 77);
    tables::AnswerBuilder b;
    const tables::AnswerBytes full = b.Full(1, t);
    // Built once and used for each client below. It describes the change from t to u, so it fits a
    // client only after that client has taken the full answer.
    const tables::AnswerBytes push = b.Update(1, u);
    for (size_t cut = 0; cut < full.size(); ++cut) {
        tables::CSqlEngineClientImp client;
        // The result is not checked, because a short cut may fail in different ways. What counts
        // is that the rows left half written do not show in the two answers that follow.
        Feed(client, tables::AnswerBytes(full.begin(), full.begin() + static_cast<ptrdiff_t>(cut)));
        ASSERT_TRUE(Feed(client, full)) << "cut " << cut;
        ExpectHolds(client, t);
        ASSERT_TRUE(Feed(client, push)) << "cut " << cut;
        ExpectHolds(client, u);
    }
}

TEST(AnswerTransport, LongValuesTravelAsLz4AndGroupAnswersReachTheirSlots) {
    tables::AnswerBuilder::Options options;
    // With the limit at 64 bytes, the text of 5003 bytes is packed. It is nearly all one letter,
    // so more than 4000 bytes have to be saved compared with a builder using the defaults.
    options.encoding.lz4_min_bytes = 64;
    tables::AnswerBuilder b(options);
    tables::AnswerTable t = SampleTable(tables::kTableRowMap, 4);
    t.SetText(t.row(1), 3, std::string(5000, 'x') + "end");
    tables::AnswerBytes plain_full = tables::AnswerBuilder().Full(1, t);
    tables::AnswerBytes packed_full = b.Full(1, t);
    EXPECT_LT(packed_full.size() + 4000, plain_full.size());

    tables::CSqlEngineClientGroupImp group(4);
    ASSERT_FALSE(group.SetQuery(2, "select code from md.quote"));
    int32_t length = 0;
    group.Commit(&length);
    auto* client = static_cast<tables::CSqlEngineClientImp*>(group.GetQuery(2));
    ASSERT_NE(client, nullptr);
    tables::AnswerBytes answer;
    tables::AppendGroupAnswerHead(&answer, 1234);
    // The record goes to slot 2 and has to carry the id that slot's client has after the commit,
    // because a client drops answers with another id.
    tables::AppendGroupRecord(
        &answer, 2, tables::AnswerBuilder().Full(client->GetReqID(), SampleTable(tables::kTableRowMap, 1)));
    tables::AnswerBytes wrapped = tables::CompressAnswerLz4(answer.data(), answer.size());
    uint32_t size = 0;
    uint8_t* inflated =
        tables::DecompressDataLz4(wrapped.data(), static_cast<uint32_t>(wrapped.size()), &size);
    ASSERT_NE(inflated, nullptr);
    EXPECT_TRUE(group.ReceiveData(inflated, static_cast<int32_t>(size)));
    // The buffer is released before the client is checked, so what the client holds may not point
    // into it.
    free(inflated);
    EXPECT_EQ(group.GetElapsedTime(), 1234u);
    EXPECT_EQ(client->GetUpdateStatus(), tables::kUpdateFullTable);

    tables::CSqlEngineClientImp direct;
    // This client was not told about the packing: packed values are recognised from the answer
    // itself.
    ASSERT_TRUE(Feed(direct, packed_full));
    ExpectHolds(direct, t);
}

}  // namespace
