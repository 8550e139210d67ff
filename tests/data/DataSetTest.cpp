/*
 * Exercises a data set's records, fields and pseudo fields, and the notices it sends to its data
 * sources. A fixture joins a filled set to a source that only writes down event codes, so a test
 * can compare the exact sequence a change causes. In these tests 2 follows a change of rows, 4 a
 * changed value, 0 a changed field, and 5 a finished batch or a merge from another set. Attaching
 * sends a code as well, so the list is cleared once the set-up is done.
 */
#include "data/RecordValues.h"
#include "data/ZEDataSet.h"
#include "data/ZEDataSource.h"
#include "data/ZEFilter.h"

#include <gtest/gtest.h>

namespace {

using platform::Value;

// A data source that only records the codes its dataset sends.
class CodeRecorder : public data::ZEDataSource {
  public:
    std::vector<int> codes;
    // The base class is not called, so a notice is noted down and leads to no further work.
    void synchroData(data::ZEDataSetDelegate&, uint8_t event) override { codes.push_back(event); }
};

// Records are given a name and a label only, such as "n0" and "l0". With the default fields the
// icon column is therefore empty, and with a single field the label is dropped.
struct Fixture {
    std::shared_ptr<data::ZEDataSet> set = std::make_shared<data::ZEDataSet>();
    std::shared_ptr<CodeRecorder> ds = std::make_shared<CodeRecorder>();
    explicit Fixture(std::vector<const char*> fields = {"name", "label", "icon"}, int records = 0) {
        for (const char* f : fields) set->fields().addObjectForName(f, f, 1);
        for (int i = 0; i < records; ++i)
            set->appendRecord(Value(Value::Array{Value("n" + std::to_string(i)), Value("l" + std::to_string(i))}));
        // Attached after the records are in, so the fixture's own appends never reach the source;
        // the code sent by attaching is then cleared.
        ds->setDataSet(set);
        ds->codes.clear();
    }
    // Reads one column from top to bottom as text, which lets tests compare the order of records.
    std::vector<std::string> column(const char* name) const {
        std::vector<std::string> out;
        for (uint64_t i = 0; i < set->recordCount(); ++i)
            out.push_back(
                data::ZEDataValue::stringWithCellData(set->valueForName(name, static_cast<int64_t>(i)))
                    .stringValue());
        return out;
    }
};

TEST(DataSetTest, NotificationCodes) {
    using Codes = std::vector<int>;
    struct Case {
        const char* what;
        std::function<void(data::ZEDataSet&)> change;
        Codes codes;
    };
    const Case cases[] = {
        {"insert", [](data::ZEDataSet& d) { d.insertRecord(); }, {2}},
        {"append", [](data::ZEDataSet& d) { d.appendRecord(Value(Value::Array{Value("x")})); }, {2}},
        {"remove a missing row", [](data::ZEDataSet& d) { d.removeRecordAtRow(9); }, {}},
        {"remove all of an empty set",
         [](data::ZEDataSet& d) {
             // The second call finds the set empty and still sends its code.
             d.removeAllRecord();
             d.removeAllRecord();
         },
         {2, 2}},
        {"set a value", [](data::ZEDataSet& d) { d.setValue(Value("v"), "label", 1); }, {4}},
        {"set a value of no field", [](data::ZEDataSet& d) { d.setValue(Value("v"), "nope", 1); }, {}},
        {"set at the current row tells twice",
         [](data::ZEDataSet& d) { d.setValueForName(Value("v"), "label"); },
         {4, 4}},
        {"set at a missing current row still tells",
         [](data::ZEDataSet& d) {
             // Row 50 does not exist, so no value is written and the first of the usual two codes
             // is missing; the second comes from setValueForName itself.
             d.rowNo = 50;
             d.setValueForName(Value("v"), "label");
         },
         {4}},
        {"move bottom on the last row", [](data::ZEDataSet& d) { d.moveRecord(2, "bottom"); }, {}},
        {"move up", [](data::ZEDataSet& d) { d.moveRecord(2, "UP"); }, {2}},
        {"exchange", [](data::ZEDataSet& d) { d.exchangeRowAtIndex(0, 2); }, {}},
        {"field change", [](data::ZEDataSet& d) { d.fields().list()[0]->dataChange(); }, {}},
        {"batch of ten",
         [](data::ZEDataSet& d) {
             // Disabling nests: two calls need two enables. Only the enable that brings the count
             // back to 0 sends a code, so ten values and one insert are reported as a single 5.
             d.disableNotify();
             for (int i = 0; i < 10; ++i) d.setValue(Value(std::to_string(i)), "label", 0);
             d.disableNotify();
             d.insertRecord();
             d.enableNotify();
             d.enableNotify();
             d.enableNotify();  // at 0: nothing
         },
         {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes the set, so each gets a fresh one with three rows.
        Fixture f({"name", "label", "icon"}, 3);
        c.change(*f.set);
        EXPECT_EQ(f.ds->codes, c.codes);
    }
}

TEST(DataSetTest, FieldChangeTellsItsOwnDataset) {
    Fixture f({"name"}, 1);
    // Without this link a field change reaches nobody, as the "field change" case above shows.
    f.set->fields().list()[0]->dataSet = f.set;
    f.set->fields().list()[0]->dataChange();
    EXPECT_EQ(f.ds->codes, std::vector<int>{0});
}

TEST(DataSetTest, AttachingTellsTheNewSourceAlone) {
    Fixture f({"name"}, 1);
    auto second = std::make_shared<CodeRecorder>();
    // This already adds the source to the set, so the explicit call after it must not add it a
    // second time or send a second code.
    second->setDataSet(f.set);
    f.set->addDataSource(second);  // attached once only
    EXPECT_EQ(second->codes, std::vector<int>{2});
    EXPECT_TRUE(f.ds->codes.empty());
    f.set->removeDataSource(second);
    // Removal also clears the source's own link to the set, and the insert below no longer reaches
    // it.
    EXPECT_FALSE(second->dataSet());
    f.set->insertRecord();
    EXPECT_EQ(second->codes.size(), 1u);
}

TEST(DataSetTest, RemoveAllRecordSetsNoCurrentRow) {
    Fixture f;
    f.set->removeAllRecord();
    EXPECT_EQ(f.set->rowNo, -1);
}

TEST(DataSetTest, AppendRecordFitsListsAndTakesJsonAsParsed) {
    Fixture f;
    // A list is fitted to the three fields: "d" is cut off here, and the one-value list after it
    // is filled up with empty values.
    f.set->appendRecord(Value(Value::Array{Value("a"), Value("b"), Value("c"), Value("d")}));
    f.set->appendRecord(Value(Value::Array{Value("e")}));
    // A record given as JSON text keeps the length it was parsed with, so this one has two values.
    // Reading its third column must give an empty value instead of reaching past the end.
    f.set->appendRecord(Value("[1, 2]"));
    // Text that is not JSON and a bare number are refused, and the count stays at 3.
    EXPECT_FALSE(f.set->appendRecord(Value("not json")));
    EXPECT_FALSE(f.set->appendRecord(Value(3)));
    ASSERT_EQ(f.set->recordCount(), 3u);
    EXPECT_EQ(f.set->records()[0].size(), 3u);
    EXPECT_TRUE(data::ZEIsEmptyValue(f.set->records()[1][2]));
    EXPECT_EQ(f.set->records()[2], (std::vector<Value>{Value(1), Value(2)}));
    EXPECT_TRUE(data::ZEIsEmptyValue(f.set->valueForName("icon", 2)));
}

TEST(DataSetTest, RecordsWithoutFieldsAreRefused) {
    auto set = std::make_shared<data::ZEDataSet>();
    // With no fields there is no column to put a value in, so the list is refused rather than
    // stored as an empty record.
    EXPECT_FALSE(set->appendRecord(Value(Value::Array{Value("a")})));
    EXPECT_FALSE(set->insertRecordAtRow(0, Value(Value::Array{Value("a")})));
    EXPECT_EQ(set->recordCount(), 0u);
}

TEST(DataSetTest, SerialIdCountsFromEitherEnd) {
    Fixture f({"name"}, 10);
    // The number is worked out from the row, not stored: row + 1 normally, and the record count
    // minus the row in reverse mode, so row 0 of 10 gives 10 and row 9 gives 1. The name matches
    // in either case.
    EXPECT_EQ(f.set->valueForName("serialid", 0), Value("1"));
    EXPECT_EQ(f.set->valueForName("SERIALID", 9), Value("10"));
    f.set->reverseMode = true;
    EXPECT_EQ(f.set->valueForName("serialid", 0), Value("10"));
    EXPECT_EQ(f.set->valueForName("serialid", 9), Value("1"));
}

TEST(DataSetTest, PrimaryKeyAndPathPseudoFields) {
    Fixture f({"code", "_path"});
    f.set->appendRecord(Value(Value::Array{Value("600000"), Value("'1'/'2'")}));
    // Until a primary key is named the key is empty, and the full path is just the record's own
    // path.
    EXPECT_TRUE(data::ZEIsEmptyValue(f.set->valueForName("fieldprimarykey", 0)));
    EXPECT_EQ(f.set->valueForName("fieldfullpath", 0), Value("'1'/'2'"));
    f.set->primarykey = "code";
    EXPECT_EQ(f.set->valueForName("fieldprimarykey", 0), Value("600000"));
    EXPECT_EQ(f.set->valueForName("fieldpath", 0), Value("'1'/'2'"));
    // Once the key is known, its value is put in quotes and added to the path as the last step.
    EXPECT_EQ(f.set->valueForName("fieldfullpath", 0), Value("'1'/'2'/'600000'"));
}

TEST(DataSetTest, MovesOneAndSeveralRecords) {
    Fixture f({"name"}, 6);
    // The direction is read without regard to case. Row 3 changes places with row 2.
    f.set->moveRecord(3, "Up");
    EXPECT_EQ(f.column("name"), (std::vector<std::string>{"n0", "n1", "n3", "n2", "n4", "n5"}));
    Fixture g({"name"}, 6);
    // Several records moved together keep their order among themselves, so n2 stays ahead of n5 at
    // the top.
    g.set->moveRecords({2, 5}, "top");
    EXPECT_EQ(g.column("name"), (std::vector<std::string>{"n2", "n5", "n0", "n1", "n3", "n4"}));
    Fixture h({"name"}, 6);
    h.set->moveRecords({0, 3}, "bottom");
    EXPECT_EQ(h.column("name"), (std::vector<std::string>{"n1", "n2", "n4", "n5", "n0", "n3"}));
}

TEST(DataSetTest, FieldLookupByCaseAndByExactName) {
    Fixture f({"Name"});
    // The index lookup ignores case, while the subscript wants the exact name.
    EXPECT_EQ(f.set->fields().indexForName("name"), 0);
    EXPECT_FALSE(f.set->fields().objectForKeyedSubscript("name"));
    EXPECT_TRUE(f.set->fields().objectForKeyedSubscript("Name"));
}

TEST(DataSetTest, RemovingAFieldRemovesItsColumnFromEveryRecord) {
    Fixture f({"name", "label", "icon"});
    f.set->appendRecord(Value(Value::Array{Value("n"), Value("l"), Value("i")}));
    f.set->appendRecord(Value(Value::Array{Value("m")}));
    // Taking out column 1 moves icon from index 2 to 1. The records must lose the same column, or
    // row 0 would answer "l" for icon.
    f.set->fields().removeObjectForKey("label");
    ASSERT_TRUE(f.set->fields().objectForKeyedSubscript("icon"));
    EXPECT_EQ(f.set->fields().indexForName("icon"), 1);
    EXPECT_EQ(f.set->valueForName("icon", 0), Value("i"));
    EXPECT_TRUE(data::ZEIsEmptyValue(f.set->valueForName("icon", 1)));
    EXPECT_EQ(f.set->records()[0].size(), 2u);
}

TEST(DataSetTest, FindsRecordsByValue) {
    Fixture f({"name", "label"}, 3);
    // Makes rows 0 and 2 share a label, so that the search has two rows to find.
    f.set->setValue(Value("l0"), "label", 2);
    EXPECT_EQ(f.set->findRecordsForName("label", Value("l0")), (std::vector<int64_t>{0, 2}));
    // The number 0 matches none of the stored texts.
    EXPECT_TRUE(f.set->findRecordsForName("label", Value(0)).empty());
    // Finds the record whose label is "l1" and answers with its name.
    EXPECT_EQ(f.set->getFieldValueForName("name", "label", Value("l1")), Value("n1"));
    EXPECT_FALSE(f.set->getRowRecordForName("nope", Value("x")));
}

TEST(DataSetTest, AppendFromDataSetUpdatesByNameAndDropsEmptyLabels) {
    // The names to be matched, with no labels yet.
    Fixture mine({"name", "label"});
    for (const char* n : {"a", "b", "d", "c"}) mine.set->appendRecord(Value(Value::Array{Value(n), Value("")}));
    // The columns are in the opposite order here, so values have to be carried over by field name
    // and not by position.
    Fixture defaults({"label", "name"});
    for (auto [l, n] : std::vector<std::pair<const char*, const char*>>{{"A", "a"}, {"", "x"}, {"", "y"}, {"C", "c"}, {"", "z"}})
        defaults.set->appendRecord(Value(Value::Array{Value(l), Value(n)}));
    // The rows above were appended after the source was attached and each sent a code.
    mine.ds->codes.clear();
    mine.set->appendFromDataSet(defaults.set);
    // a and c receive their labels. b and d have no counterpart and stay without one, so they are
    // dropped, and the unlabelled x, y and z do not appear either.
    EXPECT_EQ(mine.column("name"), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(mine.column("label"), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(mine.ds->codes, std::vector<int>{5});
}

TEST(DataSetTest, AppendFromEqualDataSetKeepsOwnOrder) {
    Fixture mine({"name", "label"});
    for (const char* n : {"a", "b"}) mine.set->appendRecord(Value(Value::Array{Value(n), Value("old")}));
    Fixture defaults({"label", "name"});
    // Holds the same names in reverse order: the labels must be replaced, but the rows must stay
    // in the order of the receiving set.
    defaults.set->appendRecord(Value(Value::Array{Value("B"), Value("b")}));
    defaults.set->appendRecord(Value(Value::Array{Value("A"), Value("a")}));
    mine.set->appendFromDataSet(defaults.set);
    EXPECT_EQ(mine.column("name"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(mine.column("label"), (std::vector<std::string>{"A", "B"}));
}

}  // namespace

namespace {

// Page elements set these by attribute name.
TEST(DataSetTest, AttributesSetByName) {
    auto set = std::make_shared<data::ZEDataSet>();
    EXPECT_TRUE(set->setValue(Value("quick"), "name"));
    // The text "1" is converted to the type of the property, here a bool.
    EXPECT_TRUE(set->setValue(Value("1"), "reverseMode"));
    // The name set above is also what serializeId answers.
    EXPECT_EQ(set->serializeId(), "quick");
    EXPECT_TRUE(set->reverseMode);

    auto ds = std::make_shared<data::ZEDataSource>();
    EXPECT_TRUE(ds->setValue(Value("a==1"), "filterExp"));
    EXPECT_TRUE(ds->setValue(Value("3"), "attachFieldFlag"));
    EXPECT_TRUE(ds->setValue(Value("list"), "dataProviderName"));
    // Setting the expression as text is enough to give the source a usable filter.
    EXPECT_TRUE(ds->filter().isValidFilter());
    EXPECT_EQ(ds->attachFieldFlag(), 3u);
    // Setting the flag also marks the attached fields as changed.
    EXPECT_TRUE(ds->attachFieldsChanged());
    EXPECT_EQ(ds->dataProviderName, "list");
}

}  // namespace
