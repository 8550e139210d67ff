/*
 * Checks how a data source keeps a window of records in step with what feeds it, and what it tells
 * its callback. The feed is either a fake provider, whose answer() pushes rows with a list of
 * changed cells, or a data set that sends events. Rows are addressed by absolute number, firstrow
 * plus the position in the window. An answer becomes either a refill, reported without cells, or a
 * list of the cells that changed. The callback recorder keeps the calls in order, so the cases can
 * check their number and their state.
 */
#include "data/ZEDataSet.h"
#include "data/ZEDataSource.h"
#include "tests/data/FakeSourceProvider.h"

#include <gtest/gtest.h>

namespace {

using platform::Value;
using Rows = std::vector<std::vector<Value>>;

// Gives the text form of an expected value, so the rows of a table can be compared with what
// getFieldStringValueWithName returns.
std::string text(const Value& v) { return data::ZEDataValue::stringWithCellData(v).stringValue(); }

std::vector<std::string> fieldNames(const data::ZEDataSource& ds) {
    std::vector<std::string> names;
    // The name is optional; a field without one is listed as empty text, which keeps the positions
    // in the list right.
    for (const auto& f : ds.fields()) names.push_back(f->name.value_or(""));
    return names;
}

// A provider of 3 rows (code, price) starting at absolute row 10, keyed by a security-code column.
struct Bound {
    std::shared_ptr<FakeSourceProvider> provider = std::make_shared<FakeSourceProvider>();
    std::shared_ptr<data::ZEDataSource> ds = std::make_shared<data::ZEDataSource>();
    std::shared_ptr<CallbackRecorder> recorder = std::make_shared<CallbackRecorder>();

    explicit Bound(Rows rows = {{"600000", "10.1"}, {"600001", "20.2"}, {"600002", "30.3"}}) {
        provider->columns = {"code", "price"};
        provider->types = {83, 18};
        provider->primaryKey = "code";
        provider->first = 10;
        // Takes the rows by value and moves them in, so a case can pass its own rows or rely on
        // the three default ones.
        provider->rows = std::move(rows);
        // Connecting the provider already delivers the first answer. The recorder and all provider
        // settings must therefore be in place first, and each case finds that answer as calls[0].
        ds->setCallback(recorder);
        ds->setDataProvider(provider);
    }
};

TEST(DataSourceTest, FirstAnswerInstallsKeyFieldsAndCallsBackOnce) {
    Bound b;
    // Two attach fields stand in front of the provider's columns, and attachFields() counts just
    // those. The key field repeats the primary key column: row 11 is position 1 of a window
    // starting at 10, so it reads 600001.
    EXPECT_EQ(fieldNames(*b.ds), (std::vector<std::string>{"fieldprimarykey", "fieldzelktype", "code", "price"}));
    EXPECT_EQ(b.ds->attachFields(), 2);
    EXPECT_EQ(b.ds->recordCount(), 3u);
    EXPECT_EQ(b.ds->firstrow, 10);
    ASSERT_EQ(b.recorder->calls.size(), 1u);
    EXPECT_FALSE(b.recorder->calls[0].hasCells);
    EXPECT_EQ(b.recorder->calls[0].state, data::kZEUpdateStateComplete);
    EXPECT_EQ(b.ds->getFieldStringValueWithName("fieldprimarykey", 11), "600001");
}

// Each later answer: the provider's new window and changed-cell list against the cells the widget is
// told about (absent = a refill).
TEST(DataSourceTest, LaterAnswersReportExactlyTheChangedCells) {
    using Cells = std::vector<data::ZECellIndex>;
    auto C = [](int64_t row, const char* name) { return data::ZECellIndex::cellIndexWithRow(row, name); };
    const Rows five = {{"600000", "10.1"}, {"600001", "20.2"}, {"600002", "30.3"}, {"600003", "40.4"}, {"600004", "50.5"}};
    struct Case {
        const char* what;
        Rows rows;
        // Cells are numbered row by row within the window: position times the number of columns,
        // plus the column. With two columns, 3 is position 1, column 1, which is price in absolute
        // row 11.
        std::vector<int64_t> list;
        uint8_t state;
        int64_t first;
        bool hasCells;
        Cells cells;
    };
    // Cells 6 to 9 are positions 3 and 4, both new, so rows 13 and 14 are reported once each
    // through their first column. With only 8 listed, row 14 alone is reported, but row 13 must be
    // filled as well. Listing all 3 x 2 = 6 cells counts as a refill, and so does a complete state
    // or a new first row, even when only cell 1 is listed.
    const Case cases[] = {
        {"one data cell of row 1", {{"600000", "10.1"}, {"600001", "21"}, {"600002", "30.3"}}, {3}, 4, 10, true,
         {C(11, "price")}},
        {"both data cells of row 1 refresh its attach fields",
         {{"600000", "10.1"}, {"600009", "21"}, {"600002", "30.3"}}, {2, 3}, 4, 10, true,
         {C(11, "code"), C(11, "price"), C(11, "fieldprimarykey"), C(11, "fieldzelktype")}},
        {"new rows come whole, listed once", five, {6, 7, 8, 9}, 4, 10, true, {C(13, "code"), C(14, "code")}},
        {"a skipped new row comes too", five, {8}, 4, 10, true, {C(14, "code")}},
        {"every cell listed is a refill", {{"1", "1"}, {"2", "2"}, {"3", "3"}}, {0, 1, 2, 3, 4, 5}, 4, 10, false, {}},
        {"a complete table is a refill", {{"600000", "11"}, {"600001", "20.2"}, {"600002", "30.3"}}, {1}, 3, 10, false, {}},
        {"a moved window is a refill", {{"600005", "1"}, {"600006", "2"}, {"600007", "3"}}, {1}, 4, 15, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh source for each case means the comparison always starts from the default window,
        // rows 10 to 12, and the answer under check is the second call.
        Bound b;
        b.provider->rows = c.rows;
        b.provider->state = c.state;
        b.provider->first = c.first;
        b.provider->answer(&c.list);
        ASSERT_EQ(b.recorder->calls.size(), 2u);
        const auto& call = b.recorder->calls[1];
        EXPECT_EQ(call.hasCells, c.hasCells);
        EXPECT_EQ(call.cells, c.cells);
        EXPECT_EQ(call.state, c.state);
        // Whatever the path, the held records now equal the answer.
        ASSERT_EQ(b.ds->recordCount(), c.rows.size());
        for (size_t r = 0; r < c.rows.size(); ++r) {
            const int64_t row = c.first + static_cast<int64_t>(r);
            EXPECT_EQ(b.ds->getFieldStringValueWithName("code", row), text(c.rows[r][0]));
            EXPECT_EQ(b.ds->getFieldStringValueWithName("price", row), text(c.rows[r][1]));
        }
    }
}

TEST(DataSourceTest, OneChangedCellLeavesTheRestUntouched) {
    Bound b;
    // A cell the answer did not list keeps what the data source holds, even if the provider differs.
    b.provider->rows = {{"X", "10.1"}, {"600001", "99"}, {"600002", "30.3"}};
    b.provider->state = data::kZEUpdateStateChanged;
    // Cell 3 is the price of row 11. The provider's code in row 10 now differs too, but it is not
    // listed and must stay as it was.
    std::vector<int64_t> list{3};
    b.provider->answer(&list);
    EXPECT_EQ(b.ds->getFieldStringValueWithName("code", 10), "600000");
    EXPECT_EQ(b.ds->getFieldStringValueWithName("price", 11), "99");
}

TEST(DataSourceTest, EmptyListInChangedStateMakesNoCallback) {
    Bound b;
    b.provider->state = data::kZEUpdateStateChanged;
    std::vector<int64_t> none;
    b.provider->answer(&none);
    // A null list counts like an empty one. The single call is the one from connecting; no change
    // of attach fields is waiting here, which would bring a call even with a null list.
    b.provider->answer(nullptr);
    EXPECT_EQ(b.recorder->calls.size(), 1u);
}

TEST(DataSourceTest, DataValueCellKeepsItsKindWhenGivenText) {
    auto cell = std::make_shared<data::ZEFormatValue>("10.10");
    // The two texts differ on purpose, so that the checks below show that setting a value replaces
    // both.
    cell->orginText = "10.1";
    Bound b({{"600000", Value(cell)}, {"600001", "20.2"}, {"600002", "30.3"}});
    b.ds->setFieldValue(Value("11"), "price", 10);
    // Had the cell been replaced by plain text, this cast would give nothing. The value object
    // must stay, with new texts in it.
    auto held = b.ds->getFieldValueWithName("price", 10).objectAs<data::ZEFormatValue>();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->text, "11");
    EXPECT_EQ(held->orginText, "11");
    EXPECT_EQ(cell->text, "10.10");  // the provider's own value is not changed behind its back
}

TEST(DataSourceTest, FilterThatAcceptsNothingStillCallsBack) {
    Bound b;
    // Setting the expression makes no callback; it takes effect with the next answer. The
    // comparison is numeric: as text, 20.2 would sort after 1000 and be let through.
    b.ds->setFilterExp("price>1000");
    b.provider->state = data::kZEUpdateStateComplete;
    auto all = b.provider->allCells();
    b.provider->answer(&all);
    EXPECT_EQ(b.ds->recordCount(), 0u);
    EXPECT_EQ(b.ds->firstrow, 0);
    EXPECT_EQ(b.ds->totalrows, 0);
    // Without this call a widget would go on showing the rows it had before the filter removed
    // them all.
    ASSERT_EQ(b.recorder->calls.size(), 2u);
    EXPECT_FALSE(b.recorder->calls[1].hasCells);

    b.ds->setFilterExp("price>=20.2");
    b.provider->answer(&all);
    EXPECT_EQ(b.ds->recordCount(), 2u);
    // Rows that pass a filter are numbered from 0, not from the provider's first row. Code 600001
    // was row 11 without a filter and is row 0 now.
    EXPECT_EQ(b.ds->getFieldStringValueWithName("code", 0), "600001");
}

TEST(DataSourceTest, DeclaredFieldsAreKeptWhereTheyMatchAColumn) {
    auto provider = std::make_shared<FakeSourceProvider>();
    provider->columns = {"code", "price"};
    provider->primaryKey = "code";
    provider->types = {83, 18};
    provider->rows = {{"1", "2"}};
    auto ds = std::make_shared<data::ZEDataSource>();
    // The case differs from the column's on purpose: names match without regard to case, and the
    // declared field object stays in use under its own spelling.
    auto declared = ds->appendFieldWithName("CODE");
    ds->appendFieldWithName("volume");
    ds->appendFieldWithName("extra");
    ds->setDataProvider(provider);
    // Declared fields that match no column are dropped, and the column nobody declared is added.
    // Only the added field carries metadata, with the type the provider gave for that column.
    EXPECT_EQ(fieldNames(*ds), (std::vector<std::string>{"CODE", "price"}));
    EXPECT_EQ(ds->fields()[0], declared);
    EXPECT_FALSE(ds->fields()[0]->metaData);
    ASSERT_TRUE(ds->fields()[1]->metaData);
    EXPECT_EQ(ds->fields()[1]->metaData->type, 18);
    EXPECT_EQ(ds->attachFields(), 0);
}

TEST(DataSourceTest, AttachFlagChangesApplyOnTheNextAnswer) {
    Bound b;
    b.ds->setAttachFieldFlag(b.ds->attachFieldFlag());
    EXPECT_FALSE(b.ds->attachFieldsChanged());
    // Only marks the new set as waiting; the fields themselves change when an answer arrives.
    b.ds->setAttachFieldFlag(b.ds->attachFieldFlag() | data::ZEDataSource::kAttachSerialId);
    EXPECT_TRUE(b.ds->attachFieldsChanged());
    b.ds->setAttachFieldFlag(b.ds->attachFieldFlag());
    EXPECT_TRUE(b.ds->attachFieldsChanged());  // the same new set twice stays pending
    b.ds->setAttachFieldFlag(b.ds->attachFieldFlag() & ~data::ZEDataSource::kAttachSerialId);
    EXPECT_FALSE(b.ds->attachFieldsChanged());  // back to the applied set: nothing to do

    b.ds->setAttachFieldFlag(b.ds->attachFieldFlag() | data::ZEDataSource::kAttachSerialId);
    b.provider->state = data::kZEUpdateStateChanged;
    // A null list is enough to apply the waiting set: the change of fields does not depend on any
    // cell having changed.
    b.provider->answer(nullptr);
    EXPECT_FALSE(b.ds->attachFieldsChanged());
    EXPECT_EQ(fieldNames(*b.ds), (std::vector<std::string>{"serialid", "fieldprimarykey", "fieldzelktype", "code", "price"}));
    EXPECT_EQ(b.ds->attachFields(), 3);
    // The serial number is the absolute row plus one, so row 12 shows 13. The price beside it must
    // still be right although a new field now stands in front.
    EXPECT_EQ(b.ds->getFieldStringValueWithName("serialid", 12), "13");
    EXPECT_EQ(b.ds->getFieldStringValueWithName("price", 12), "30.3");
    // The attach set's own callback (7), then the answer's (no listed cells).
    ASSERT_EQ(b.recorder->calls.size(), 3u);
    EXPECT_EQ(b.recorder->calls[1].state, data::kZEUpdateStateCleared);
    EXPECT_TRUE(b.recorder->calls[2].hasCells);
    EXPECT_TRUE(b.recorder->calls[2].cells.empty());
}

TEST(DataSourceTest, CurrentRowAndSelection) {
    Bound b;
    b.ds->setCurrentIndex(11);
    EXPECT_EQ(b.ds->selection().objectForKey("code"), Value("600001"));
    EXPECT_EQ(b.ds->rowkey(), "600001");
    // Row 50 lies outside the window of 10 to 12. The index is kept as given, but the selection
    // stays on the last row that was found. Only -1 empties it.
    b.ds->setCurrentIndex(50);
    EXPECT_EQ(b.ds->currentIndex(), 50);
    EXPECT_EQ(b.ds->selection().objectForKey("code"), Value("600001"));
    b.ds->setCurrentIndex(-1);
    EXPECT_TRUE(b.ds->selection().empty());
    EXPECT_EQ(b.ds->currentIndex(), -1);
}

// Data bindings observe "selection.<field>": a change of the current row's value reaches them.
TEST(DataSourceTest, SelectionChangesAreObservable) {
    // Notes the new value of each change, so both the number and the order of the notices can be
    // compared.
    struct Observer : platform::Object {
        std::vector<Value> seen;
        void observeValueForKeyPath(const std::string&, platform::Object*, const platform::KeyValueChange& change,
                                    void*) override {
            seen.push_back(change.newValue);
        }
    };
    Bound b;
    auto observer = std::make_shared<Observer>();
    b.ds->addObserver(*observer, "selection.price", platform::kKeyValueObservingOptionNew, nullptr);
    b.ds->setCurrentIndex(11);
    b.ds->setCurrentIndex(11);  // the same values again: nothing to tell
    // This is cell 3, the price of the current row 11, so the answer below must reach the observer
    // through the selection.
    b.provider->rows[1][1] = Value("22");
    b.provider->state = data::kZEUpdateStateChanged;
    std::vector<int64_t> list{3};
    b.provider->answer(&list);
    // The observer is destroyed before the data source, as it was declared later, so it has to be
    // taken off the list first.
    b.ds->removeObserver(*observer, "selection.price");
    EXPECT_EQ(observer->seen, (std::vector<Value>{Value("20.2"), Value("22")}));
}

TEST(DataSourceTest, RecordOperationsKeepRowsAbsolute) {
    auto ds = std::make_shared<data::ZEDataSource>();
    auto code = ds->appendFieldWithName("fieldprimarykey");
    // Asking for a name that exists in another case gives back the same field and adds none.
    EXPECT_EQ(ds->appendFieldWithName("FIELDPRIMARYKEY"), code);
    ds->appendFieldWithName("name");
    ds->firstrow = 100;
    // With firstrow at 100 these become rows 100 to 102, so the search by key below answers 102
    // for c, and -1 for a key no record has.
    for (const char* c : {"a", "b", "c"}) ds->appendRecordWithData({Value(c), Value("n")});
    EXPECT_EQ(ds->getRownumByZelkcode(Value("c")), 102);
    EXPECT_EQ(ds->getRownumByZelkcode(Value("zz")), -1);
    // The next free row is 103. Inserting at 104 would leave a gap, so nothing is added; inserting
    // at 103 puts the record at the end.
    ds->insertRecordWithData({Value("d")}, 104);
    EXPECT_EQ(ds->recordCount(), 3u);
    ds->insertRecordWithData({Value("d")}, 103);
    EXPECT_EQ(ds->recordCount(), 4u);
    EXPECT_TRUE(ds->getFieldValueWithName("name", 103).isNil());  // the empty placeholder reads as no value
    // The first argument is the row where the record ends up: d was added at 103 and is read at
    // 100 afterwards.
    ds->moveRecordToIndex(100, 103);
    EXPECT_EQ(ds->getFieldStringValueWithName("fieldprimarykey", 100), "d");
    ds->deleteField("fieldprimarykey");
    // The values have to move along with the fields. With the first column gone, name shifts from
    // position 1 to 0 and must still read its own value.
    EXPECT_EQ(ds->getFieldStringValueWithName("name", 101), "n");
    EXPECT_TRUE(ds->getFieldValueWithName("fieldprimarykey", 101).isNil());
}

// A dataset-fed source: event 255 only resets the window.
TEST(DataSourceTest, DatasetEventWithoutNewRowsKeepsContent) {
    auto set = std::make_shared<data::ZEDataSet>();
    set->fields().addObjectForName("name", "name", 1);
    set->appendRecord(Value(Value::Array{Value("a")}));
    set->appendRecord(Value(Value::Array{Value("b")}));
    auto ds = std::make_shared<data::ZEDataSource>();
    auto recorder = std::make_shared<CallbackRecorder>();
    ds->setCallback(recorder);
    // Connecting the set fills the source at once and makes the first callback, so the callback
    // has to be set before this.
    ds->setDataSet(set);
    ASSERT_EQ(recorder->calls.size(), 1u);
    EXPECT_EQ(recorder->calls[0].state, data::kZEUpdateStateChanged);
    // A value that does not fit the data, so that the return to 0 after the event can be seen.
    ds->firstrow = 7;
    set->dataEvent(data::ZEDataSet::kNoNewRows);
    ASSERT_EQ(recorder->calls.size(), 2u);
    EXPECT_EQ(recorder->calls[1].state, data::kZEUpdateStateUnknown);
    EXPECT_FALSE(recorder->calls[1].hasCells);
    EXPECT_EQ(fieldNames(*ds), (std::vector<std::string>{"name"}));
    EXPECT_EQ(ds->recordCount(), 2u);
    EXPECT_EQ(ds->firstrow, 0);
    EXPECT_EQ(ds->totalrows, 2);
}

TEST(DataSourceTest, DatasetValueChangeRebuildsValuesAfterAClearedCallback) {
    auto set = std::make_shared<data::ZEDataSet>();
    set->fields().addObjectForName("name", "name", 1);
    set->appendRecord(Value(Value::Array{Value("a")}));
    auto ds = std::make_shared<data::ZEDataSource>();
    auto recorder = std::make_shared<CallbackRecorder>();
    ds->setCallback(recorder);
    ds->setDataSet(set);
    set->setValue(Value("z"), "name", 0);
    // The first call comes from connecting the set. The change of one value then makes two more: a
    // cleared state, followed by a changed state once the values are rebuilt.
    ASSERT_EQ(recorder->calls.size(), 3u);
    EXPECT_EQ(recorder->calls[1].state, data::kZEUpdateStateCleared);
    EXPECT_EQ(recorder->calls[2].state, data::kZEUpdateStateChanged);
    EXPECT_EQ(ds->getFieldStringValueWithName("name", 0), "z");
}

}  // namespace

namespace {

// A page's dataset read from XML, shown through a filtered data source: fields, records, row menus
// and a swap made in the view reach the dataset too.
TEST(DataSourceTest, ShowsAFilteredDatasetWithItsRowMenus) {
    auto set = std::make_shared<data::ZEDataSet>();
    auto doc = platform::XMLDocument::parse(R"(<dataSet>
        <dataItem name="a" label="x"><menu id="ma"/></dataItem>
        <dataItem name="b" label="y"/>
        <dataItem name="c" label="z"><menu id="mc"/></dataItem></dataSet>)");
    ASSERT_EQ(set->loadFromXmlNode(doc->root()), 0);
    auto ds = std::make_shared<data::ZEDataSource>();
    ds->setAttachFieldFlag(data::ZEDataSource::kAttachSerialId);
    // Set before the data set is connected, so the very first fill is already filtered and b does
    // not get in.
    ds->setFilterExp("label!=y");
    ds->setDataSet(set);
    EXPECT_EQ(fieldNames(*ds), (std::vector<std::string>{"serialid", "name", "label"}));
    ASSERT_EQ(ds->recordCount(), 2u);
    // The serial number follows the data set, not the view: c is second in the view but third in
    // the set, so it shows 3.
    EXPECT_EQ(ds->getFieldStringValueWithName("serialid", 1), "3");
    EXPECT_EQ(ds->getFieldStringValueWithName("name", 1), "c");
    ASSERT_TRUE(ds->findRowMenu(Value("c")));
    EXPECT_EQ(ds->findRowMenu(Value("c"))->root().attribute("id"), "mc");
    EXPECT_FALSE(ds->findRowMenu(Value("b")));
    // Index 1 is the name field, because the serial number field stands at index 0.
    EXPECT_EQ(ds->fields()[1]->metaData->type, 82);

    // The view goes from a, c to c, a. The data set swaps its own positions 0 and 1, so it goes
    // from a, b, c to b, a, c: with a filter the two swaps can touch different records.
    ds->exchangeRowAtIndex(0, 1);
    EXPECT_EQ(ds->getFieldStringValueWithName("name", 0), "c");
    EXPECT_EQ(set->valueForName("name", 0), Value("b"));  // the dataset swaps the same positions
    // A position of kNotFound has no partner to swap with, so the order stays as it was.
    ds->exchangeRowAtIndex(0, data::ZEDataSource::kNotFound);
    EXPECT_EQ(ds->getFieldStringValueWithName("name", 0), "c");
}

// Attach fields inserted later take their values from the provider the owner's page names.
TEST(DataSourceTest, AttachFieldValuesComeFromThePageProvider) {
    // Stands in for the owner of the source and hands out its provider under one name only; any
    // other name gets null.
    struct Page : data::ZEDataSourceOwner {
        std::shared_ptr<data::ZESourceDataProvider> provider;
        std::shared_ptr<data::ZESourceDataProvider> getSdb(std::string_view name) override {
            return name == "quotes" ? provider : nullptr;
        }
    };
    auto page = std::make_shared<Page>();
    auto provider = std::make_shared<FakeSourceProvider>();
    provider->columns = {"code"};
    provider->rows = {{"A"}, {"B"}};
    provider->first = 5;
    page->provider = provider;
    auto ds = std::make_shared<data::ZEDataSource>();
    ds->setOwner(page);
    ds->dataProviderName = "quotes";
    ds->appendFieldWithName("code");
    ds->appendRecordWithData({Value("A")});
    ds->appendRecordWithData({Value("B")});
    // Must equal the provider's first row, so that position 1 means row 6 on both sides when the
    // attach values are fetched.
    ds->firstrow = 5;
    ds->setAttachFieldFlag(data::ZEDataSource::kAttachSerialId | data::ZEDataSource::kAttachPath);
    // Applies the waiting attach set at once, without an answer from the provider.
    ds->synchroAttachData();
    EXPECT_EQ(fieldNames(*ds), (std::vector<std::string>{"fieldpath", "fieldfullpath", "serialid", "code"}));
    // Two flags give three fields, since the path flag brings both fieldpath and fieldfullpath.
    EXPECT_EQ(ds->attachFields(), 3);
    EXPECT_EQ(ds->getFieldStringValueWithName("serialid", 6), "7");
    EXPECT_EQ(ds->getFieldStringValueWithName("code", 6), "B");
    ds->setAttachFieldFlag(data::ZEDataSource::kAttachSerialId);
    ds->synchroAttachData();
    // Removing the path flag takes both of its fields away, and the remaining columns must still
    // read their own values.
    EXPECT_EQ(fieldNames(*ds), (std::vector<std::string>{"serialid", "code"}));
    EXPECT_EQ(ds->getFieldStringValueWithName("code", 5), "A");
    ds->reorganize();
    // After reorganizing, a record holds exactly one value for each of the two remaining fields.
    EXPECT_EQ(ds->records()[0].size(), 2u);
}

}  // namespace
