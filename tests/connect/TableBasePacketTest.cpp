/*
 * Drives scripted query answers through a packet's receive step and its merge step, then checks
 * the table a reader would see. A test fills the fake client's table, sets where that window lies
 * in the whole result, pushes, and reads cells through the table packet. One push does both steps,
 * and the table packet stays the same object across pushes, so a reference taken after one push
 * also shows the effect of the next. Cells are numbered flat, row times field count plus column,
 * counted from the start of the held window, while the reading calls take rows of the whole
 * result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "ConnectTestUtil.h"
#include "tests/connect/CommittedQuery.h"
#include "connect/ZHFCTableBasePacket.h"
#include "tables/AnswerBuilder.h"
#include "tables/CSqlEngineClientGroup.h"
#include "tables/CSqlEngineClientImp.h"
#include "tables/CacheRecords.h"

namespace {

// One query's answers fed through a scripted client into its packet and received table.
class Feed {
  public:
    // Wires the client to this object's own table and the group to its own client, so a copied or
    // moved Feed would still point into the old one. The packet is declared last and is therefore
    // destroyed first, before the client and table it was fed from.
    explicit Feed(const std::vector<TestField>& fields) : table(fields) {
        client.table = &table;
        group.clients[0] = &client;
        packet = connection::SDBQueryDataPacket::initQuery("q", "", nullptr, 0, nullptr);
    }
    // Receives the answer and then merges it into the table; the merge needs what doReceive took
    // in. These tests use update 1 for a first answer, 2 for a pushed one and -1 for an error.
    // With count false the values are copied but change marks and flash counters stay as they
    // were.
    connection::ZHFCTableBasePacket& push(int update, bool count = true) {
        client.update = update;
        packet->doReceive(&group, nullptr, 0);
        packet->updateTbDataWithTimerChangeCounter(count);
        return *packet->getTablePacket();
    }
    connection::ZHFCTableBasePacket& t() { return *packet->getTablePacket(); }

    TestTable table;
    FakeClient client;
    FakeGroup group;
    std::shared_ptr<connection::SDBQueryDataPacket> packet;
};

// ---- merge ----

struct Row {
    std::string code;
    int64_t price;
};
using Rows = std::vector<Row>;

// Builds the rows numbered first to first + count - 1 of a result, starting from 1 and cut off at
// total. Window(4, 10, 20) gives R4 to R13 with prices 104 to 113, so a row has the same content
// in whichever window shows it.
Rows Window(int first, int count, int total) {
    Rows rows;
    for (int a = first; a < first + count && a <= total; ++a)
        rows.push_back({"R" + std::to_string(a), 100 + a});
    return rows;
}

// Replaces the scripted answer; nothing reaches the packet until the next push. It writes columns
// 0 and 1 only, so the layout must start with a text and an 8-byte price. The begin argument is
// the 1-based place of rows[0] in a result of total rows.
void Load(Feed& f, const Rows& rows, int64_t begin, int64_t total) {
    f.table.resize(static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        f.table.setText(static_cast<int>(i), 0, rows[i].code);
        f.table.set<int64_t>(static_cast<int>(i), 1, rows[i].price);
    }
    f.client.beginRow = begin;
    f.client.total = total;
}

// Collects the cells whose counter stands at its full start value, meaning no timer tick has
// touched them since they were set. A cell already part of the way through its countdown is left
// out.
std::set<int64_t> Flashing(const connection::ZHFCTableBasePacket& t) {
    std::set<int64_t> cells;
    for (int64_t i = 0; i < t.tbRows * t.tbFields; ++i)
        if (t.getTimerChangeCounter()[i] == connection::kCellFlashCount) cells.insert(i);
    return cells;
}

// Both ends are included: in a three-column table Range(3, 5) is the whole of row 1, and Range(0,
// 8) is three whole rows.
std::vector<int64_t> Range(int64_t first, int64_t last) {
    std::vector<int64_t> v;
    for (int64_t i = first; i <= last; ++i) v.push_back(i);
    return v;
}

// The key role is a bit added to the field type. With it, rows of two answers are paired by their
// code; without it, by their row number in the whole result, which is what the moving-window cases
// rely on.
std::vector<TestField> QuoteFields(bool keyed) {
    return {{"code", tables::kFieldText | (keyed ? connection::kFieldRoleKey : 0), 8},
            {"price", tables::kFieldPrice, 8},
            {"vol", tables::kFieldInt64, 8}};
}

struct MergeCase {
    const char* name;
    bool keyed;
    Rows before;
    // The window's 1-based first row and the size of the whole result. A grown total tells newly
    // added rows apart from rows that merely scrolled into view.
    int64_t beforeBegin, beforeTotal;
    Rows after;
    int64_t afterBegin, afterTotal;
    std::vector<int64_t> marked;  // flat cells: row x 3 + column (code, price, vol)
    // Cells whose value changed within a row that was already held, plus filled cells of rows
    // added at the end. A row that only moved is marked but does not flash.
    std::set<int64_t> flashing;
};

// Marks say which places need redrawing, flashes say which values changed. When keyed A, B, C
// becomes B, A, C with B going from 20 to 21, rows 0 and 1 are marked whole (cells 0 to 5), yet
// only cell 1 flashes, because B is compared with its own old row and not with A.
TEST(ReceivedTableMerge, MarksExactlyTheChangedCells) {
    Rows abc = {{"A", 10}, {"B", 20}, {"C", 30}};
    Rows withB21 = {{"A", 10}, {"B", 21}, {"C", 30}};
    Rows shifted = Window(4, 10, 20);
    // R4 was held at price 104 in the window R1 to R10, so after the move its price cell, now
    // number 1, has to flash.
    shifted[0].price = 999;
    // Where a key is held twice, the choice of partner shows in the flashes: A 10 arriving in row
    // 2 must pair with the held A 10 and not with A 20, or cell 7 would flash. In the last case R6
    // and R7 lie beyond the old total of 5, so their code and price flash, while rows that scroll
    // in under an unchanged total do not.
    const MergeCase cases[] = {
        {"one price changed", true, abc, 1, 3, withB21, 1, 3, {4}, {4}},
        {"same answer again", true, abc, 1, 3, abc, 1, 3, {}, {}},
        {"keyed rows swapped, one changed",
         true,
         abc,
         1,
         3,
         {{"B", 21}, {"A", 10}, {"C", 30}},
         1,
         3,
         Range(0, 5),
         {1}},
        {"keyed rows rotated, one changed",
         true,
         abc,
         1,
         3,
         {{"C", 30}, {"A", 11}, {"B", 20}},
         1,
         3,
         Range(0, 8),
         {4}},
        {"a new key in place of an old",
         true,
         abc,
         1,
         3,
         {{"A", 10}, {"D", 40}, {"C", 30}},
         1,
         3,
         Range(3, 5),
         {}},
        {"keys moved and a new key",
         true,
         abc,
         1,
         3,
         {{"C", 30}, {"D", 40}, {"A", 10}},
         1,
         3,
         Range(0, 8),
         {}},
        {"a key twice in the answer",
         true,
         abc,
         1,
         3,
         {{"A", 10}, {"A", 11}, {"C", 30}},
         1,
         3,
         Range(0, 5),
         {4}},
        {"a key held twice",
         true,
         {{"A", 10}, {"A", 20}, {"C", 30}},
         1,
         3,
         {{"C", 30}, {"A", 20}, {"A", 10}},
         1,
         3,
         {0, 1, 2, 6, 7, 8},
         {}},
        {"window moved down by 3",
         false,
         Window(1, 10, 20),
         1,
         20,
         shifted,
         4,
         20,
         [] {
             // R11 to R13 are new to the window and sit in its rows 7 to 9, which gives cells 21
             // to 29. Cell 1 goes in front because updatedCells() is compared as an ascending
             // list.
             auto v = Range(21, 29);
             v.insert(v.begin(), 1);
             return v;
         }(),
         {1}},
        {"window moved up by 2", false, Window(5, 5, 20), 5, 20, Window(3, 5, 20), 3, 20, Range(0, 5), {}},
        {"windows without overlap",
         false,
         Window(1, 3, 20),
         1,
         20,
         Window(10, 3, 20),
         10,
         20,
         Range(0, 8),
         {}},
        {"two rows added at the end",
         false,
         Window(1, 5, 5),
         1,
         5,
         Window(3, 5, 7),
         3,
         7,
         Range(9, 14),
         {9, 10, 12, 13}},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty packet, so marks and counters of the case before cannot
        // leak in.
        Feed f(QuoteFields(c.keyed));
        Load(f, c.before, c.beforeBegin, c.beforeTotal);
        f.push(1);
        Load(f, c.after, c.afterBegin, c.afterTotal);
        connection::ZHFCTableBasePacket& t = f.push(2);
        EXPECT_EQ(t.updatedCells(), c.marked);
        EXPECT_EQ(Flashing(t), c.flashing);
        // The second answer has the same fields as the first, so the merge must not report a new
        // layout.
        EXPECT_EQ(t.tbFieldUpdate, 0);
        // The merged rows are the answer's.
        for (size_t r = 0; r < c.after.size(); ++r) {
            // The reading calls want a 0-based row of the whole result: with afterBegin 4 the
            // first row of the answer is row 3.
            int64_t row = c.afterBegin - 1 + static_cast<int64_t>(r);
            EXPECT_EQ(*t.getDataStringAtRow(row, int64_t{0}, nullptr), c.after[r].code);
            // Prices travel as integers scaled by 1e8, so the raw 21 reads back as 21 / 1e8. The
            // same division on both sides lets the doubles be compared exactly.
            EXPECT_EQ(t.getDataAtRow(row, int64_t{1}), c.after[r].price / 1e8);
        }
    }
}

// With no earlier rows there is nothing to compare against: all six cells are marked so that they
// get drawn, none flashes, and the layout counts as new.
TEST(ReceivedTableMerge, FirstAnswerMarksEverythingWithoutFlashing) {
    Feed f(QuoteFields(true));
    Load(f, {{"A", 10}, {"B", 20}}, 1, 2);
    connection::ZHFCTableBasePacket& t = f.push(1);
    EXPECT_EQ(t.updatedCells(), Range(0, 5));
    EXPECT_TRUE(Flashing(t).empty());
    EXPECT_EQ(t.tbFieldUpdate, 1);
    EXPECT_EQ(t.tbRows, 2);
    EXPECT_EQ(t.firstRow, 1);
}

// The third answer changes no value but puts A in row 1. The counter set by the second push has to
// move from cell 1 to cell 1 x 3 + 1 = 4, and it is still full because no timer tick ran in
// between.
TEST(ReceivedTableMerge, FlashTravelsWithItsKeyedRow) {
    Feed f(QuoteFields(true));
    Load(f, {{"A", 10}, {"B", 20}}, 1, 2);
    f.push(1);
    Load(f, {{"A", 11}, {"B", 20}}, 1, 2);
    EXPECT_EQ(Flashing(f.push(2)), (std::set<int64_t>{1}));
    Load(f, {{"B", 20}, {"A", 11}}, 1, 2);
    connection::ZHFCTableBasePacket& t = f.push(2);
    EXPECT_EQ(Flashing(t), (std::set<int64_t>{4}));  // A's price, now in row 1
    EXPECT_EQ(t.updatedCells(), Range(0, 5));
}

// A large re-sorted list: every key found through the index, rows wider than a small copy block, a key
// of an odd width.
TEST(ReceivedTableMerge, ReversedLargeTableMovesEveryRowWhole) {
    constexpr int kRows = 3000;
    Feed f({{"code", tables::kFieldText | connection::kFieldRoleKey, 12},
            {"note", tables::kFieldText, 300},
            {"price", tables::kFieldPrice, 8}});
    auto load = [&](bool reversed, int changedRow) {
        f.table.resize(kRows);
        for (int i = 0; i < kRows; ++i) {
            // k is the key number and i the place. With an even row count no key keeps its place
            // when reversed, since k = 2999 - k has no whole solution, so all 9000 cells must come
            // out marked.
            const int k = reversed ? kRows - 1 - i : i;
            f.table.setText(i, 0, "K" + std::to_string(k));
            // The key number stands at both ends of a 250-character filler, so a row copied only
            // in part shows up at one end or the other. The longest note has 263 characters and
            // fits the 300-byte field.
            f.table.setText(i, 1, "note " + std::to_string(k) + std::string(250, 'x') + std::to_string(k));
            // changedRow is compared with the key number, not the place: passing 10 raises the
            // price of K10 from 110 to 117 wherever that row sits, and -1 matches no row.
            f.table.set<int64_t>(i, 2, 100 + k + (k == changedRow ? 7 : 0));
        }
        f.client.beginRow = 1;
        f.client.total = kRows;
    };
    load(false, -1);
    f.push(1);
    load(true, 10);
    connection::ZHFCTableBasePacket& t = f.push(2);
    EXPECT_EQ(t.updatedCells(), Range(0, kRows * 3 - 1));
    // K10 ends up in row 2999 - 10 = 2989, and its price is column 2, so the flashing cell is 2989
    // x 3 + 2 = 8969.
    EXPECT_EQ(Flashing(t), (std::set<int64_t>{(kRows - 1 - 10) * 3 + 2}));
    for (int i = 0; i < kRows; ++i) {
        const int k = kRows - 1 - i;
        // The ASSERT form stops at the first wrong row, where EXPECT could print thousands of
        // failures for a single misplaced block.
        ASSERT_EQ(*t.getDataStringAtRow(i, int64_t{0}, nullptr), "K" + std::to_string(k));
        ASSERT_EQ(*t.getDataStringAtRow(i, int64_t{1}, nullptr),
                  "note " + std::to_string(k) + std::string(250, 'x') + std::to_string(k));
    }
}

// Keyed rows that move near and far, leave and arrive in one push: the merged rows are those of a fresh
// first answer, a row whose key changed is marked whole, a held row flashes only its changed values.
TEST(ReceivedTableMerge, MovedAddedAndRemovedRowsMatchAFreshAnswer) {
    constexpr int kRows = 60;
    Rows base;
    for (int i = 0; i < kRows; ++i) base.push_back({"K" + std::to_string(i), 100 + i});
    // Takes the rows by value, so base stays untouched. The target index counts after the removal:
    // moving 0 to 59 puts K0 last and lifts the other rows by one place.
    auto moveRow = [](Rows rows, int from, int to) {
        Row r = rows[static_cast<size_t>(from)];
        rows.erase(rows.begin() + from);
        rows.insert(rows.begin() + to, r);
        return rows;
    };
    auto swapped = [](Rows rows, std::initializer_list<std::pair<int, int>> pairs) {
        for (auto [a, b] : pairs) std::swap(rows[static_cast<size_t>(a)], rows[static_cast<size_t>(b)]);
        return rows;
    };
    // Sets the price by place and not by key. After rows 10 and 20 are swapped, place 10 holds
    // K20, so it is K20 that goes from 120 to 7 and flashes at cell 31.
    auto priced = [](Rows rows, int at, int64_t price) {
        rows[static_cast<size_t>(at)].price = price;
        return rows;
    };
    Rows reversed(base.rbegin(), base.rend());
    Rows rotated = moveRow(base, 0, kRows - 1);
    // Once the moved K7 is overwritten by N1 on the next line, K7 is gone, K8 to K40 sit one place
    // higher, N1 fills place 40 and K41 onwards stay put. That makes one removal, one arrival and
    // a run of shifted rows in a single push.
    Rows replaced = moveRow(base, 7, 40);
    replaced[40] = {"N1", 5};
    const std::pair<const char*, Rows> cases[] = {
        {"neighbours swapped, one changed", priced(swapped(base, {{3, 4}, {10, 20}}), 10, 7)},
        {"a far move after near ones", priced(moveRow(swapped(base, {{1, 2}}), 55, 5), 30, 7)},
        {"a key gone, a new one, rows swapped", priced(swapped(replaced, {{50, 51}}), 51, 7)},
        {"every row one place up", rotated},
        {"reversed", priced(reversed, 0, 7)},
    };
    for (const auto& [name, after] : cases) {
        SCOPED_TRACE(name);
        Feed f(QuoteFields(true));
        Load(f, base, 1, kRows);
        f.push(1);
        Load(f, after, 1, kRows);
        connection::ZHFCTableBasePacket& t = f.push(2);
        // A second feed that has seen nothing but the final rows gives the record bytes the merge
        // must arrive at, whatever order it moved the rows in.
        Feed fresh(QuoteFields(true));
        Load(fresh, after, 1, kRows);
        const connection::ZHFCTableBasePacket& want = fresh.push(1);
        // Limits the comparison to the bytes of the rows themselves; the lengths of the two record
        // buffers are not compared.
        const size_t bytes = static_cast<size_t>(kRows * want.tbRecordSize);
        ASSERT_EQ(t.tbRecordSize, want.tbRecordSize);
        EXPECT_TRUE(std::equal(t.records().begin(), t.records().begin() + bytes, want.records().begin()));
        std::vector<int64_t> marked;
        std::set<int64_t> flashing;
        for (int r = 0; r < kRows; ++r) {
            const Row& now = after[static_cast<size_t>(r)];
            // Finds the old row with this key, wherever it was. It is base.end() for N1, the one
            // key that base does not have.
            auto held =
                std::find_if(base.begin(), base.end(), [&](const Row& b) { return b.code == now.code; });
            // The other branch reads held without testing it: if place r kept its key, then base
            // has that key and the search must have found it.
            if (now.code != base[static_cast<size_t>(r)].code) {
                for (int c = 0; c < 3; ++c) marked.push_back(r * 3 + c);
            } else if (now.price != held->price) {
                marked.push_back(r * 3 + 1);
            }
            // The end test must come first, because a new key has no old price. A moved row with a
            // new price gets its flash here as well as the marks for the whole row.
            if (held != base.end() && now.price != held->price) flashing.insert(r * 3 + 1);
        }
        EXPECT_EQ(t.updatedCells(), marked);
        EXPECT_EQ(Flashing(t), flashing);
    }
}

TEST(ReceivedTableMerge, LayoutChangeAndCopyOnlyMergesKeepTheMarks) {
    Feed f(QuoteFields(true));
    Load(f, {{"A", 10}, {"B", 20}}, 1, 2);
    f.push(1);
    Load(f, {{"A", 11}, {"B", 20}}, 1, 2);
    f.push(2);
    // A copy-only merge touches neither counters nor marks.
    Load(f, {{"A", 12}, {"B", 21}}, 1, 2);
    connection::ZHFCTableBasePacket& t = f.push(2, false);
    // B's price changed in the copy-only push too, yet cell 4 is absent: cell 1 is what the
    // counted push before it left behind.
    EXPECT_EQ(t.updatedCells(), std::vector<int64_t>{1});
    EXPECT_EQ(Flashing(t), (std::set<int64_t>{1}));
    // The new price is readable at once, so leaving the marks alone does not mean the values were
    // held back.
    EXPECT_EQ(t.getDataAtRow(1, int64_t{1}), 21e-8);
    // A renamed field: new layout, no counting.
    std::strcpy(f.table.fields[2].name, "amount");
    f.push(2);
    EXPECT_EQ(t.tbFieldUpdate, 1);
    EXPECT_EQ(t.updatedCells(), std::vector<int64_t>{1});
    EXPECT_EQ(*t.getFieldNameAtColumn(2, 0), "amount");
}

TEST(ReceivedTableMerge, FlashCountDown) {
    Feed f(QuoteFields(true));
    Load(f, {{"A", 10}}, 1, 1);
    f.push(1);
    Load(f, {{"A", 11}}, 1, 1);
    // The answer changes one cell, so each tick that reports anything reports exactly one, and the
    // sum below equals the number of reporting ticks.
    connection::ZHFCTableBasePacket& t = f.push(2);
    int reports = 0;
    // Twelve ticks are more than the nine that report, so the test also sees the countdown end and
    // later ticks return nothing.
    for (int tick = 0; tick < 12; ++tick) {
        auto cells = t.doTimerRefresh();
        reports += static_cast<int>(cells.size());
        if (!cells.empty()) {
            EXPECT_EQ(cells, std::vector<int64_t>{1});
        }
    }
    EXPECT_EQ(reports, 9);
}

// A push that the client decoded into its held rows is merged by those rows alone: the same flashes,
// cells and flags as comparing the whole table would give.
TEST(ReceivedTableMerge, InPlacePushesMergeOnlyTheirRows) {
    // Builds the whole table for a version from its number alone, so any two versions can be
    // compared afterwards. From version 1 to 2, prices of rows with i % 9 == 2 gain 2 and those
    // with i % 9 == 1 fall back by 1. The keys and their order do not change.
    auto table = [](int version) {
        tables::AnswerTable t("md.quote", tables::kTableRowMap,
                      {{"code", tables::kFieldText | connection::kFieldRoleKey, 8},
                       {"price", tables::kFieldPrice, 8, true, 3},
                       {"volume", tables::kFieldInt64, 8, true}});
        for (int i = 0; i < 200; ++i) {
            uint8_t* r = t.AddRow();
            t.SetText(r, 0, "C" + std::to_string(1000 + i));
            // The raw price is in units of 1e-8: row 10 in version 1 holds (1000 + 10 + 1) x
            // 1000000, which reads as 10.11.
            t.SetInt(r, 1, (1000 + i + (i % 9 == version % 9 ? version : 0)) * int64_t{1000000});
            t.SetFlag(r, 1, 0x30);
            // A cell that empties (its value then travels as 0) and fills again.
            const bool empty = i == 5 && version % 2;
            // Row 5 alternates between 50 in even versions and an empty 0 in odd ones, so both its
            // value and its flag change in each of the four updates.
            t.SetInt(r, 2, empty ? 0 : i * 10 + (i % 13 == version % 13 ? version : 0));
            t.SetFlag(r, 2, empty ? tables::kFlagEmptyMask : 0);
        }
        return t;
    };
    // Unlike Feed, this goes through a real client group: answers are encoded by the builder and
    // decoded by the client, which is what produces the list of changed rows.
    connect_test::CommittedQuery query("select code, price, volume from md.quote");
    auto& group = query.group;
    const uint16_t reqId = query.reqId;
    tables::AnswerBuilder builder;
    auto feed = [&](const tables::AnswerBytes& record) {
        return query.receive(connect_test::CommittedQuery::Framed(record));
    };
    auto packet = connection::SDBQueryDataPacket::initQuery("q", "", nullptr, 0, nullptr);
    // The full answer must come first; the updates in the loop change the rows it leaves in the
    // client.
    ASSERT_TRUE(feed(builder.Full(reqId, table(0))));
    packet->doReceive(group.get(), nullptr, 0);
    packet->updateTbDataWithTimerChangeCounter(true);
    for (int version = 1; version <= 4; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        const tables::AnswerTable before = table(version - 1), now = table(version);
        ASSERT_TRUE(feed(builder.Update(reqId, now)));
        ASSERT_EQ(packet->doReceive(group.get(), nullptr, 0), tables::kUpdateChanged);
        int changed = 0;
        // Makes sure the client really offers its list of changed rows. Without this check the
        // test could pass on a comparison of the whole table and say nothing about the shorter
        // path.
        ASSERT_NE(group->GetQuery(0)->GetChangedRows(&changed), nullptr);
        packet->updateTbDataWithTimerChangeCounter(true);
        connection::ZHFCTableBasePacket& t = *packet->getTablePacket();
        std::vector<int64_t> expected;
        for (uint32_t r = 0; r < now.row_count(); ++r)
            for (int f = 0; f < now.field_count(); ++f) {
                const tables::TableFieldBaseInfo& info = now.field(f);
                // Compares the value bytes of each field in the two versions, giving the cells a
                // full comparison would find, in the ascending order updatedCells() uses. Flags
                // are checked separately further down.
                if (memcmp(now.row(r) + info.offset, before.row(r) + info.offset,
                           static_cast<size_t>(info.width)))
                    expected.push_back(int64_t{r} * now.field_count() + f);
            }
        EXPECT_EQ(t.updatedCells(), expected);
        for (int64_t cell : expected) EXPECT_EQ(t.getTimerChangeCounter()[cell], connection::kCellFlashCount);
        ASSERT_EQ(t.tbRows, now.row_count());
        const size_t size = static_cast<size_t>(now.record_size());
        for (uint32_t r = 0; r < now.row_count(); ++r) {
            ASSERT_EQ(0, memcmp(t.pTbData() + r * size, now.row(r), size)) << "row " << r;
            for (int f = 0; f < now.field_count(); ++f)
                EXPECT_EQ(t.getDataFlagsAtRow(r, f), now.GetFlag(now.row(r), f))
                    << "row " << r << " field " << f;
        }
        // Runs the counters down before the next version. A price raised in one version falls back
        // in the next, so a counter still full from the earlier push would hide a flash that was
        // missed.
        for (int i = 0; i < connection::kCellFlashCount; ++i) t.doTimerRefresh();
    }
}

TEST(ReceivedTableMerge, ErrorAnswerEmptiesTheTable) {
    Feed f(QuoteFields(true));
    Load(f, {{"A", 10}}, 1, 1);
    f.push(1);
    f.client.error = "no such table";
    // The scripted table still holds row A, so it is the error update itself that drops rows and
    // fields.
    connection::ZHFCTableBasePacket& t = f.push(-1);
    EXPECT_EQ(t.update, -1);
    EXPECT_EQ(t.tbRows, 0);
    EXPECT_EQ(t.tbFields, 0);
    EXPECT_EQ(*t.errorInfo, "no such table");
    EXPECT_FALSE(t.getDataStringAtRow(0, int64_t{0}, nullptr));
}

// ---- cells ----

struct CellCase {
    const char* name;
    TestField field;
    std::vector<uint8_t> bytes;
    // The upper four bits hold a precision code: 0x30 is code 3. In these cases 0x0C in the lower
    // bits makes the cell invalid and 0x03 makes it empty.
    uint8_t flag;
    uint8_t decvol;  // the row's "_decvol" byte
    std::optional<std::string> text;
    // An empty cell has no text but still gives its number, 12.75 here, while an invalid one gives
    // 0.
    double number;
};

// Copies the first bytes of v in memory order, so it relies on a little-endian machine and a width
// of at most 8. Bytes(-7, 4) gives F9 FF FF FF, and Bytes(-1, 8) is the largest uint64.
std::vector<uint8_t> Bytes(int64_t v, int width) {
    std::vector<uint8_t> b(static_cast<size_t>(width));
    std::memcpy(b.data(), &v, static_cast<size_t>(width));
    return b;
}

// A precision code is one more than the number of decimals: raw 104900 is 10.49 at four implied
// places, and code 3 prints "10.49", format 5 "10.4900" and row code 4 "10.490". A code in the
// cell's flag wins over the format. With no code at all the price32 prints as "10", and code 10
// does not follow the rule.
TEST(ReceivedTableCells, ValuesTextsAndPrecision) {
    const CellCase cases[] = {
        {"price with code 3",
         {"p", tables::kFieldPrice, 8, true},
         Bytes(1275000000, 8),
         0x30,
         0,
         "12.75",
         12.75},
        {"price32 with code 3",
         {"p", tables::kFieldPrice32, 4, true},
         Bytes(104900, 4),
         0x30,
         0,
         "10.49",
         10.49},
        {"price32 without code",
         {"p", tables::kFieldPrice32, 4, true},
         Bytes(104900, 4),
         0x00,
         0,
         "10",
         10.49},
        {"price32 with code 10",
         {"p", tables::kFieldPrice32, 4, true},
         Bytes(104900, 4),
         0xA0,
         0,
         "10.49",
         10.49},
        {"flag code beats format",
         {"p", tables::kFieldPrice32, 4, true, 5},
         Bytes(104900, 4),
         0x30,
         0,
         "10.49",
         10.49},
        {"format code",
         {"p", tables::kFieldPrice32, 4, true, 5},
         Bytes(104900, 4),
         0x00,
         0,
         "10.4900",
         10.49},
        {"row decvol", {"p", tables::kFieldPrice32, 4, true}, Bytes(104900, 4), 0x00, 0x40, "10.490", 10.49},
        {"code 9 keeps 8 decimals",
         {"p", tables::kFieldPrice, 8, true},
         Bytes(1275000000, 8),
         0x90,
         0,
         "12.75000000",
         12.75},
        {"invalid", {"p", tables::kFieldPrice, 8, true}, Bytes(1275000000, 8), 0x0C, 0, std::nullopt, 0},
        {"empty", {"p", tables::kFieldPrice, 8, true}, Bytes(1275000000, 8), 0x03, 0, std::nullopt, 12.75},
        {"int8 is signed", {"i", tables::kFieldInt8, 1}, {0xFF}, 0, 0, "-1", -1},
        {"uint8", {"u", tables::kFieldUInt8, 1}, {0xFF}, 0, 0, "255", 255},
        {"uint16", {"u", tables::kFieldUInt16, 2}, Bytes(65535, 2), 0, 0, "65535", 65535},
        {"int32", {"i", tables::kFieldInt32, 4}, Bytes(-7, 4), 0, 0, "-7", -7},
        {"uint64",
         {"u", tables::kFieldUInt64, 8},
         Bytes(-1, 8),
         0,
         0,
         "18446744073709551615",
         18446744073709551615.0},
        {"text", {"t", tables::kFieldText, 6}, {'a', 'b', 'c', 0, 'x', 'y'}, 0, 0, "abc", 0},
        {"numeric text", {"t", tables::kFieldText, 6}, {'1', '2', '.', '5', 0, 0}, 0, 0, "12.5", 12.5},
        {"text filling its width", {"t", tables::kFieldText, 4}, {'a', 'b', 'c', 'd'}, 0, 0, "abcd", 0},
        {"GB18030 text", {"t", tables::kFieldText, 6}, {0xD6, 0xD0, 0xCE, 0xC4, 0, 0}, 0, 0, "中文", 0},
        {"invalid text", {"t", tables::kFieldText, 6}, {'a', 'b', 0, 0, 0, 0}, 0x0C, 0, std::nullopt, 0},
        {"empty text", {"t", tables::kFieldText, 6}, {'a', 'b', 0, 0, 0, 0}, 0x03, 0, std::nullopt, 0},
        {"char", {"c", tables::kFieldChar, 1}, {'Z'}, 0, 0, "Z", 'Z'},
        {"date", {"d", tables::kFieldDate, 4}, Bytes(20240131, 4), 0, 0, "2024/01/31", 20240131},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestField field = c.field;
        // The flag is set for each case, including fields declared without one, so the layout has
        // to provide room for it.
        field.flagged = true;
        // The row's precision field comes second because one at offset 0 is not recognised, as the
        // next test shows.
        Feed f({field, {"_decvol", tables::kFieldUInt8, 1}});
        f.table.resize(1);
        std::memcpy(f.table.at(0, 0), c.bytes.data(), c.bytes.size());
        f.table.set<uint8_t>(0, 1, c.decvol);
        f.table.setFlag(0, 0, c.flag);
        connection::ZHFCTableBasePacket& t = f.push(1);
        EXPECT_EQ(t.getDataStringAtRow(0, int64_t{0}, nullptr), c.text);
        EXPECT_DOUBLE_EQ(t.getDataAtRow(0, int64_t{0}), c.number);
        // Only 0x0C counts as invalid here; an empty cell with 0x03 does not.
        EXPECT_EQ(t.isDataInvalideAtRow(0, 0), c.flag == 0x0C);
        EXPECT_EQ(t.getDataFlagsAtRow(0, 0), c.flag);
    }
}

TEST(ReceivedTableCells, DecvolAtOffsetZeroCountsAsAbsent) {
    Feed f({{"_decvol", tables::kFieldUInt8, 1}, {"p", tables::kFieldPrice32, 4}});
    f.table.resize(1);
    f.table.set<uint8_t>(0, 0, 0x40);
    f.table.set<int32_t>(0, 1, 104900);
    // If the field were honoured, its 0x40 would give "10.490" as in the cell cases above.
    EXPECT_EQ(*f.push(1).getDataStringAtRow(0, int64_t{1}, nullptr), "10");
}

TEST(ReceivedTableCells, RowsOutsideTheWindowAddressNothing) {
    Feed f(QuoteFields(false));
    // The held rows are 11 to 13 of 100, so the reading calls accept rows 10, 11 and 12; rows 9
    // and 13 test both edges.
    Load(f, Window(11, 3, 100), 11, 100);
    connection::ZHFCTableBasePacket& t = f.push(1);
    EXPECT_EQ(*t.getDataStringAtRow(10, int64_t{0}, nullptr), "R11");
    EXPECT_EQ(*t.getDataStringAtRow(12, "CODE", nullptr), "R13");
    EXPECT_FALSE(t.getDataStringAtRow(9, int64_t{0}, nullptr));
    EXPECT_FALSE(t.getDataStringAtRow(13, int64_t{0}, nullptr));
    EXPECT_EQ(t.getDataAtRow(13, int64_t{1}), 0);
    // A row that is not held reads as invalid, which lets a caller tell it from a real 0.
    EXPECT_TRUE(t.isDataInvalideAtRow(13, 1));
    EXPECT_EQ(t.getDataPointerAtRow(13, int64_t{1}, nullptr), nullptr);
    EXPECT_FALSE(t.getDataStringAtRow(10, "nosuch", nullptr));
    // Reverse order counts from the end of the result.
    t.setReverseOrder(1);
    // With a total of 100, the first held row is now reached as row 100 instead of row 10.
    EXPECT_EQ(*t.getDataStringAtRow(100, int64_t{0}, nullptr), "R11");
}

// The zone is read from the top byte as a signed number: 0x20 is 32 and gives 8, 0xF6 is -10 and
// gives -2. Both fit a division by four that drops the fraction. The lower bytes carry the rest of
// the value, 1234 in row 0.
TEST(ReceivedTableCells, TimeZoneSecurityCodeAndNames) {
    Feed f({{"time", tables::kFieldLtcSecond, 8},
            {"code", tables::kFieldCCode, 12},
            {std::string("name\0alias", 10), tables::kFieldText | connection::kFieldRoleKey, 8}});
    f.table.resize(2);
    f.table.set<int64_t>(0, 0, int64_t{0x20} << 56 | 1234);
    // The shift is done unsigned because 0xF6 reaches the sign bit, and is converted afterwards.
    f.table.set<int64_t>(1, 0, static_cast<int64_t>(uint64_t{0xF6} << 56));
    // A code cell holds two strings split by a zero byte, first the code and then its type. The
    // length of 10 is spelled out because a string copy would stop at the first zero; row 1 gets
    // no second part and so has no type.
    std::memcpy(f.table.at(0, 1), "600000\0SH\0", 10);
    std::memcpy(f.table.at(1, 1), "600000", 6);
    connection::ZHFCTableBasePacket& t = f.push(1);
    int64_t raw = 0;
    EXPECT_EQ(*t.getTimeZone(0, "time", &raw), "8");
    EXPECT_EQ(raw, int64_t{0x20} << 56 | 1234);
    EXPECT_EQ(*t.getTimeZone(1, "time", &raw), "-2");
    EXPECT_FALSE(t.getTimeZone(0, "code", &raw));
    EXPECT_EQ(*t.getCCodeTypeStringAtRow(0, int64_t{1}), "SH");
    EXPECT_FALSE(t.getCCodeTypeStringAtRow(1, int64_t{1}));
    EXPECT_EQ(*t.getDataStringAtRow(0, int64_t{1}, nullptr), "600000");
    EXPECT_EQ(*t.getFieldNameAtColumn(2, 1), "alias");
    // A name part outside the range falls back to the last part, and a field with a single name
    // returns it for any part number.
    EXPECT_EQ(*t.getFieldNameAtColumn(2, -1), "alias");
    EXPECT_EQ(*t.getFieldNameAtColumn(2, 5), "alias");
    EXPECT_EQ(*t.getFieldNameAtColumn(1, 3), "code");
    EXPECT_FALSE(t.getFieldNameAtColumn(3, 0));
    EXPECT_EQ(*t.getKeyFieldName(), "name");
    EXPECT_EQ(t.getColumnAtField("TIME"), 0);
    EXPECT_EQ(t.getTbFieldAtFieldName("Code"), t.getTbFieldAtIndex(1));
}

TEST(ReceivedTableCells, DisplayWidths) {
    Feed f({{"a", tables::kFieldText, 1},
            {"b", tables::kFieldText, 100},
            {"c", tables::kFieldDate, 4},
            {"d", tables::kFieldPrice, 8}});
    // Clears the attribute on the wide text column so that it can be set against the second feed,
    // where the same width of 100 gives 333 instead of 320 because of the attribute bit.
    f.table.fields[1].has_flag = 0;
    // The widths follow from the layout alone, so no rows are needed.
    f.table.resize(0);
    connection::ZHFCTableBasePacket& t = f.push(1);
    EXPECT_EQ(t.getFieldDisplayWidthAtColumn(0, 14), 22);
    EXPECT_EQ(t.getFieldDisplayWidthAtColumn(1, 14), 320);
    EXPECT_EQ(t.getFieldDisplayWidthAtColumn(2, 14), 76);
    EXPECT_EQ(t.getFieldDisplayWidthAtColumn(3, 14), 64);
    Feed wide({{"b", tables::kFieldText, 100}});
    wide.table.fields[0].has_flag = 8;  // attrs bit 3 widens the column
    wide.table.resize(0);
    EXPECT_EQ(wide.push(1).getFieldDisplayWidthAtColumn(0, 14), 333);
}

TEST(ReceivedTableCells, TextExportStopsAtTheHiddenField) {
    Feed f({{"code", tables::kFieldText, 8},
            {"price", tables::kFieldPrice32, 4, false, 3},
            {"x", tables::kFieldInt32 | connection::kFieldRoleHidden, 4},
            {"y", tables::kFieldInt32, 4}});
    f.table.resize(2);
    f.table.setText(0, 0, "A");
    f.table.set<int32_t>(0, 1, 105000);
    f.table.set<int32_t>(1, 1, 7);
    // The window starts at row 5 of the result, yet the export must begin with its first held row.
    f.client.beginRow = 5;
    connection::ZHFCTableBasePacket& t = f.push(1);
    // Cells end in a tab and rows are separated by CRLF, with none after the last. The export
    // stops at x, so y is missing too although it has no hidden role. Row 1 has no code and shows
    // a space, and its raw price of 7 is 0.0007, printed as "0.00".
    EXPECT_EQ(t.createTextWithHeader(true), "code\tprice\t\r\nA\t10.50\t\r\n \t0.00\t");
    EXPECT_EQ(t.createTextWithHeader(false), "A\t10.50\t\r\n \t0.00\t");
    EXPECT_EQ(connection::ZHFCTableBasePacket::getTbRemarkForType(0x10011), "价格32");
    EXPECT_EQ(connection::ZHFCTableBasePacket::getTbRemarkForType(200), "未知");
    int32_t count = 0;
    connection::ZHFCTableBasePacket::getTbRemarkList(&count);
    // The expected count has to be updated whenever a type is added to the remark list or removed
    // from it.
    EXPECT_EQ(count, 43);
    EXPECT_EQ(connection::CompareNoCase("abc", "ABC"), 0);
    EXPECT_EQ(connection::CompareNoCase(nullptr, "ABC"), -1);
    // Negative decimals fall back to two. The double nearest to 1.005 lies slightly below it, so
    // the result rounds down.
    EXPECT_EQ(connection::FormatDoubleByDecimals(-1, 1.005), "1.00");
}

// ---- trees, styles, pictures, descriptors ----

TEST(ReceivedTableTrees, RowTreePaths) {
    Feed f({{"pad", tables::kFieldInt32, 4},
            {"_level", tables::kFieldUInt32, 4},
            {"_num_children", tables::kFieldUInt32, 4},
            {"_expand_state", tables::kFieldUInt32, 4},
            {"key", tables::kFieldText | connection::kFieldRoleTreeKey, 8},
            {"_path", tables::kFieldText, 16},
            {"_parent_row_num", tables::kFieldInt32, 4}});
    f.table.resize(2);
    f.table.set<uint32_t>(1, 1, 2);
    f.table.set<uint32_t>(1, 2, 5);
    f.table.set<uint32_t>(1, 3, 1);
    f.table.setText(0, 4, "600000");
    f.table.setText(1, 4, "600000");
    f.table.setText(1, 5, "A/B");
    // The stored parent row counts from 1, so this 1 is returned as row 0.
    f.table.set<int32_t>(1, 6, 1);
    connection::ZHFCTableBasePacket& t = f.push(1);
    EXPECT_EQ(*t.getTreeNodeFullPath(0), "'600000'");
    // A full path is the stored parent path, a slash and the row's own key in quotes. Both rows
    // have the key 600000, so the path is what tells them apart.
    EXPECT_EQ(*t.getTreeNodeFullPath(1), "A/B/'600000'");
    EXPECT_EQ(*t.getTreeNodePath(1), "'600000'");
    EXPECT_FALSE(t.getTreeNodeParentPath(0));
    EXPECT_EQ(*t.getTreeNodeParentPath(1), "A/B");
    EXPECT_EQ(t.getTreeNodeParentRow(1), 0);
    // A row outside the table gives 0 when the parent column exists; the table further down, which
    // has no such column, gives -1.
    EXPECT_EQ(t.getTreeNodeParentRow(7), 0);
    int64_t children = -1, expand = -1;
    EXPECT_EQ(t.getTreeNodeLevel(&children, &expand, 1), 2);
    EXPECT_EQ(children, 5);
    EXPECT_EQ(expand, 1);

    Feed flat(QuoteFields(false));
    Load(flat, Window(1, 1, 1), 1, 1);
    connection::ZHFCTableBasePacket& plain = flat.push(1);
    // The outputs are preset to -1 to show that a table without tree columns leaves them untouched
    // instead of writing 0.
    children = expand = -1;
    EXPECT_EQ(plain.getTreeNodeLevel(&children, &expand, 0), 0);
    EXPECT_EQ(children, -1);
    EXPECT_EQ(plain.getTreeNodeParentRow(0), -1);
    EXPECT_FALSE(plain.getTreeNodeFullPath(0));
}

TEST(ReceivedTableTrees, StylesPicturesAndThumbnails) {
    Feed f({{"close", tables::kFieldPrice, 8},
            {"pic", tables::kFieldDictIndex, 8},
            {"tn", tables::kFieldThumbnail, 50, false, 0, 3 | 8 << 16},
            {"close", tables::kFieldStyleIndex, 4},
            {"CLOSE", tables::kFieldStyleIndex, 4}});
    // Styles and picture bytes come from the same list of ids: 3 and 4 are found through the style
    // columns, 77 through the picture column.
    f.client.styles = {{3, "color:red"}, {4, "color:blue"}, {77, std::string("\x89PNG", 4)}};
    f.table.resize(2);
    f.table.set<int64_t>(0, 1, 77);
    f.table.set<int32_t>(0, 3, 3);
    // A style index of 0 means none, so for row 1 the lookup goes on to the second column of the
    // same name, written in capitals, and finds 4.
    f.table.set<int32_t>(1, 3, 0);
    f.table.set<int32_t>(1, 4, 4);
    uint8_t* thumb = f.table.at(0, 2);
    // The first byte is read as signed, so 0xFE becomes the graphic value -2; the second is the
    // record count, and the data starts at byte 3.
    thumb[0] = 0xFE;
    thumb[1] = 5;
    EXPECT_EQ(f.packet->getTbStyles(), 0);  // no answer yet
    connection::ZHFCTableBasePacket& t = f.push(1);
    t.setTbStyles(2);
    EXPECT_EQ(*t.getDataStyleAtRow(0, "Close"), "color:red");
    EXPECT_EQ(*t.getDataStyleAtRow(1, "close"), "color:blue");
    EXPECT_FALSE(t.getDataStyleAtRow(0, "pic"));
    EXPECT_EQ(*t.getPictureDataAtRow(0, 1), (std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));
    EXPECT_FALSE(t.getPictureDataAtRow(1, 1));
    int64_t records = 0, total = 0, type = 0, graphic = 0;
    EXPECT_EQ(t.getThumbnailDataAtRow(0, 2, &records, &total, &type, &graphic),
              t.getDataPointerAtRow(0, int64_t{2}, nullptr) + 3);
    EXPECT_EQ(records, 5);
    EXPECT_EQ(total, 6);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(graphic, -2);
    EXPECT_EQ(t.getThumbnailDataAtRow(0, 0, &records, &total, &type, &graphic), nullptr);
}

TEST(ReceivedTableTrees, Descriptors) {
    Feed f(QuoteFields(false));
    Load(f, Window(1, 1, 1), 1, 1);
    tables::TableFieldBaseInfo errmsg{};
    std::strcpy(errmsg.name, "ERRMSG");
    errmsg.type = tables::kFieldText;
    errmsg.width = 16;
    f.client.dscFields = {errmsg};
    // The items point straight at these arrays, which therefore have to outlive the push that
    // reads them.
    char first[8] = "bad", second[4] = "ok";
    tables::DscDataItem items[2] = {{1, reinterpret_cast<uint8_t*>(first), 7, 0, 8, 0},
                            {1, reinterpret_cast<uint8_t*>(second), 8, 0, 4, 0x0C}};
    f.client.dscData = {tables::DscData{items, 2}};
    connection::ZHFCTableBasePacket& t = f.push(1);
    EXPECT_EQ(*t.getDescriptDataStringAtRow(0, "errmsg", nullptr), "bad");
    EXPECT_FALSE(t.getDescriptDataStringAtRow(1, "ERRMSG", nullptr));  // flagged invalid
    // Two items allow indexes 0 and 1; an index equal to the count must be refused.
    EXPECT_FALSE(t.getDescriptDataStringAtRow(2, "ERRMSG", nullptr));  // index == rows
    int64_t values = -1, size = -1;
    const uint8_t* data = t.getDescriptiveDataForField("ERRMSG", &values, &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(values, 2);
    // The values are laid out one after another in slots of the field's declared width, so two
    // slots of 16 give 32 bytes and the second value starts at byte 16. The invalid flag is not
    // applied here, which is why "ok" can be read.
    EXPECT_EQ(size, 32);
    EXPECT_STREQ(reinterpret_cast<const char*>(data + 16), "ok");
    EXPECT_EQ(t.getDescriptiveDataForField("", &values, &size), nullptr);
    EXPECT_EQ(values, 0);
    int32_t count = 0;
    EXPECT_EQ(t.getTbDescriptDataPointer(&count)->info[1].item_id, 8);
    EXPECT_EQ(count, 1);
}

TEST(ReceivedTableTrees, ColumnAnswer) {
    Feed f({});
    // Selects the layout in which each column brings its own value array, so the feed needs no row
    // fields and the row count comes from the columns.
    f.client.modelType = 4;
    int32_t values[2] = {7, 9};
    tables::ColTableFieldInfo col{};
    std::strcpy(col.name, "c2024");
    col.type = tables::kFieldInt32;
    col.width = 4;
    // The four words come back through the tree calls as level 1, sub-count 3, parent column 2 and
    // expand state -1.
    col.word16_1 = 1;
    col.word16_2 = 3;
    col.word16_3 = 2;
    col.word16_4 = -1;
    char path[] = "2024/Q1";
    col.text = path;
    col.row_count = 2;
    col.values = reinterpret_cast<uint8_t*>(values);
    // Has rows but no value array; reading a cell of it must give 0 rather than follow the null
    // pointer.
    tables::ColTableFieldInfo empty{};
    std::strcpy(empty.name, "none");
    empty.type = tables::kFieldInt32;
    empty.width = 4;
    empty.row_count = 2;
    f.client.columns = {col, empty};
    f.client.beginCol = 1;
    connection::ZHFCTableBasePacket& t = f.push(1);
    EXPECT_TRUE(t.isColumeTable());
    EXPECT_EQ(t.tbRows, 2);
    EXPECT_EQ(t.getDataAtRow(1, int64_t{0}), 9);
    EXPECT_EQ(t.getDataAtRow(1, int64_t{1}), 0);
    int64_t sub = 0, expand = 0;
    EXPECT_EQ(t.getTreeNodeLevelAtCol(&sub, &expand, 0), 1);
    EXPECT_EQ(sub, 3);
    EXPECT_EQ(expand, -1);
    EXPECT_EQ(t.getTreeNodeParentColAtCol(0), 2);
    EXPECT_EQ(*t.getTreeNodeFullPathAtCol(0), "2024/Q1");
    EXPECT_FALSE(t.getTreeNodeFullPathAtCol(1));
    col.text = nullptr;  // the packet keeps its own copy of the path
    EXPECT_EQ(*t.getTreeNodeParentPathAtCol(0), "2024/Q1");

    // A pushed answer that moves the path frees the packet's old text, and clear() frees the rest: the
    // table reads its own copies.
    char moved[] = "2025/Q3/long enough to leave the small-string buffer";
    f.client.columns[0].text = moved;
    // t was taken from the first push and must show the new path without being fetched again.
    f.push(2);
    EXPECT_EQ(*t.getTreeNodeFullPathAtCol(0), moved);
    f.packet->clear();
    EXPECT_EQ(*t.getTreeNodeFullPathAtCol(0), moved);
}

}  // namespace
