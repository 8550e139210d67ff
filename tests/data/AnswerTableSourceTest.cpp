// A data source fed by a real received table: the answers go through the query packet's merge and
// change marking, and the data source sees the table's own changed-cell list.
#include "data/RecordValues.h"
#include "data/ZEDataSource.h"
#include "data/ZESourceDataProvider.h"
#include "tests/connect/ConnectTestUtil.h"
#include "tests/data/FakeSourceProvider.h"
#include "connect/ZHFCTableBasePacket.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

namespace {

using platform::Value;

// What a provider answers from its received table: the table's window is 1-based, absolute rows
// are 0-based; update codes 1 and 2 are the states 3 and 4.
class TableProvider : public data::ZESourceDataProvider {
  public:
    // Keeps a reference only, so the table has to outlive the provider. The test reads through it
    // after later pushes as well, which relies on the packet keeping one table object.
    explicit TableProvider(connection::ZHFCTableBasePacket& table) : t(table) {}
    connection::ZHFCTableBasePacket& t;

    // Hands over every cell index at once as the first fill: three rows of two columns give 0 to
    // 5. The data source is not remembered, so later changes have to be passed to it by the
    // caller.
    void addDataSource(const std::shared_ptr<data::ZEDataSource>& ds) override {
        std::vector<int64_t> all;
        for (int64_t i = 0; i < t.tbRows * t.tbFields; ++i) all.push_back(i);
        ds->synchroData(*this, &all);
    }
    void removeDataSource(const std::shared_ptr<data::ZEDataSource>&) override {}
    int64_t numberOfRecord() const override { return t.tbRows; }
    int64_t numberOfColumns() const override { return t.tbFields; }
    int64_t firstRow() const override { return t.firstRow - 1; }
    int64_t numberOfRows() const override { return t.tbTotalRows; }
    // Each of the three outputs may be null and is then skipped. Both row numbers are moved from
    // 1-based to 0-based, while the fixed row count passes through as it is.
    void getBeginRow(int64_t* begin, int64_t* end, int64_t* fixed) const override {
        if (begin) *begin = t.firstRow - 1;
        if (end) *end = t.endRow - 1;
        if (fixed) *fixed = t.fixedRow();
    }
    uint8_t updateState() const override { return static_cast<uint8_t>(t.update + 2); }
    bool dataChanged() const override { return false; }
    int64_t getQueryCount() const override { return 0; }
    std::string getPrimaryKeyName() const override { return t.getKeyFieldName().value_or(""); }
    // A negative column means that the table has no such field, which is answered as type 0. The
    // name is copied into a string first because a string_view need not end in a NUL.
    int64_t getDataTypeWithField(std::string_view field) const override {
        const int64_t c = t.getColumnAtField(std::string(field).c_str());
        return c < 0 ? 0 : t.getDataTypeAtColumn(c);
    }
    std::vector<std::string> getFieldNames() const override {
        std::vector<std::string> names;
        for (int64_t c = 0; c < t.tbFields; ++c) names.push_back(getFieldNameAtColumn(c));
        return names;
    }
    std::string getFieldNameAtColumn(int64_t c) const override { return t.getFieldNameAtColumn(c, -1).value_or(""); }
    // Builds a new object on each call with just the type filled in, so a change made to one
    // answer does not show in the next.
    std::shared_ptr<data::ZEFieldMetaData> getFieldMetaDataAtFieldName(
        std::string_view field) const override {
        auto m = std::make_shared<data::ZEFieldMetaData>();
        m->type = getDataTypeWithField(field);
        return m;
    }
    // The pseudo field is replaced by the key field's real name before the lookup, so with "code"
    // as key, row 2 answers "C". Values come back as text even for number columns, and a cell
    // without text gives the empty marker rather than an empty string.
    platform::Value getCellValueAtRow(int64_t row, std::string_view field) const override {
        std::string name(field);
        if (platform::asciiEqualsIgnoreCase(name, "fieldprimarykey")) name = getPrimaryKeyName();
        auto text = t.getDataStringAtRow(row, name.c_str(), nullptr);
        return text ? Value(*text) : data::ZEEmptyValue();
    }
};

// One query's answers written by the test and received through the query packet.
struct Feed {
    // The client and the group hold pointers to members of this same object, so a copied Feed
    // would still point into the one it was copied from.
    explicit Feed(const std::vector<TestField>& fields) : table(fields) {
        client.table = &table;
        group.clients[0] = &client;
        packet = connection::SDBQueryDataPacket::initQuery("q", "", nullptr, 0, nullptr);
    }
    connection::ZHFCTableBasePacket& t() { return *packet->getTablePacket(); }
    // Receives whatever the test last put into `table`, under the given update code, and then
    // brings the packet's own table up to date. The reference returned is to that packet table,
    // not to the one the test writes.
    connection::ZHFCTableBasePacket& push(int update) {
        client.update = update;
        packet->doReceive(&group, nullptr, 0);
        packet->updateTbDataWithTimerChangeCounter(true);
        return t();
    }
    TestTable table;
    FakeClient client;
    FakeGroup group;
    std::shared_ptr<connection::SDBQueryDataPacket> packet;
};

struct Quote {
    std::string code;
    int64_t vol;
};

// Replaces the whole content, which push then sends. Column 0 must be the text and column 1 the
// 64-bit number, matching the field list given to Feed. The window starts at row 1 and the total
// equals the row count, so the answer covers all records.
void Load(Feed& f, const std::vector<Quote>& rows) {
    f.table.resize(static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        f.table.setText(static_cast<int>(i), 0, rows[i].code);
        f.table.set<int64_t>(static_cast<int>(i), 1, rows[i].vol);
    }
    f.client.beginRow = 1;
    f.client.total = static_cast<int64_t>(rows.size());
}

TEST(AnswerTableSourceTest, PushedChangesReachTheWidgetCellByCell) {
    // The role bit is combined with the type of "code", which makes it the key column that
    // "fieldprimarykey" resolves to.
    Feed feed({{"code", tables::kFieldText | connection::kFieldRoleKey, 8}, {"vol", tables::kFieldInt64, 8}});
    Load(feed, {{"A", 1}, {"B", 2}, {"C", 3}});
    TableProvider provider(feed.push(1));
    auto ds = std::make_shared<data::ZEDataSource>();
    auto recorder = std::make_shared<CallbackRecorder>();
    // Set before the source is added, so that the first fill is recorded as call 0.
    ds->setCallback(recorder);
    provider.addDataSource(ds);
    ASSERT_EQ(recorder->calls.size(), 1u);
    EXPECT_EQ(recorder->calls[0].state, data::kZEUpdateStateComplete);
    EXPECT_EQ(ds->attachFields(), 1);  // a text key is not a security code
    EXPECT_EQ(ds->getFieldStringValueWithName("fieldprimarykey", 2), "C");

    // All three rows are sent again but only B's number differs, so the change list has to come
    // down to one cell: row 1, "vol".
    Load(feed, {{"A", 1}, {"B", 20}, {"C", 3}});
    feed.push(2);
    // The provider does not forward changes by itself, so the test passes the table's list on.
    ds->synchroData(provider, &feed.t().updatedCells());
    ASSERT_EQ(recorder->calls.size(), 2u);
    EXPECT_TRUE(recorder->calls[1].hasCells);
    EXPECT_EQ(recorder->calls[1].cells,
              std::vector<data::ZECellIndex>{data::ZECellIndex::cellIndexWithRow(1, "vol")});
    // Update code 2 becomes state 4 through updateState.
    EXPECT_EQ(recorder->calls[1].state, data::kZEUpdateStateChanged);
    EXPECT_EQ(ds->getFieldStringValueWithName("vol", 1), "20");

    // A row more: the table marks every cell, so the widget gets a refill.
    Load(feed, {{"A", 1}, {"B", 20}, {"C", 3}, {"D", 4}});
    feed.push(2);
    ds->synchroData(provider, &feed.t().updatedCells());
    ASSERT_EQ(recorder->calls.size(), 3u);
    // A list was passed in, yet the callback gets none, which tells the widget to read everything
    // again.
    EXPECT_FALSE(recorder->calls[2].hasCells);
    EXPECT_EQ(ds->recordCount(), 4u);
    EXPECT_EQ(ds->getFieldStringValueWithName("vol", 3), "4");
    EXPECT_EQ(ds->getFieldStringValueWithName("fieldprimarykey", 3), "D");
}

}  // namespace
