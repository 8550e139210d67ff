// The script dataset's model and parameters, and the settings and orderings of the report data
// sources that need no answer.
#include "data/ZEDataProvider.h"
#include "data/ZESQLDataSet.h"
#include "data/ZETreerptDataSource.h"
#include "platform/foundation/XMLDocument.h"

#include <gtest/gtest.h>

#include "tests/kit/StandIn.h"

namespace {

using platform::Value;

// The script dataset tests set a query model, override some of its parameters and read back the
// stored model, the parameter map and the built text. Their fixture supplies a fixed session, so a
// session name such as {_userinnerid} becomes 10086 when the text is built. The tree report tests
// need no fixture: they pass XML, codes and names straight in and compare what was kept.
class InnerIdSession : public data::ZEDataSession {
  public:
    std::string userInnerID() override { return "10086"; }
    std::string sessionID() override { return "S-1"; }
    std::string style() override { return "black"; }
    std::string pageVersion() override { return "3.2"; }
};

class ScriptDataSetTest : public ::testing::Test {
  protected:
    InnerIdSession session;
    // Holds a pointer to session, so it has to stay declared after it: members are destroyed in
    // reverse order and the session then outlives it.
    kit::StandIn<data::ZEDataSession> standIn{&session};
};

std::string param(const data::ZESQLDataSet& ds, const char* name) {
    const Value* v = ds.sqlParams() ? ds.sqlParams()->find(name) : nullptr;
    return v ? v->stringValue() : "<none>";
}

// A definition {name=value} shrinks to {name} in the stored model and its value moves into the
// map. Lower-casing covers the default too, so 600000.SH is kept as 600000.sh.
TEST_F(ScriptDataSetTest, ModelIsLowerCasedWithDefinitionsReduced) {
    struct Case {
        const char* model;
        const char* stored;
        // Expected in the map right after the model is set, before the text is built.
        std::vector<std::pair<const char*, const char*>> params;
        const char* built;
    } cases[] = {
        {"SELECT Name FROM md.Quote WHERE zelkcode = '{Code=600000.SH}' AND u = '{_UserInnerID}'",
         "select name from md.quote where zelkcode = '{code}' and u = '{_userinnerid}'",
         {{"code", "600000.sh"}},
         "select name from md.quote where zelkcode = '600000.sh' and u = '10086'"},
        {"{a={b=2}}", "{a}", {{"b", "2"}, {"a", "{b}"}}, "2"},
        {"select row 1 to {n} x from t", "select row 1 to {n} x from t", {{"n", ""}}, "select row 1 to  x from t"},
    };
    for (const Case& c : cases) {
        // A new dataset per case, since parameters survive a change of model.
        auto ds = std::make_shared<data::ZESQLDataSet>();
        ds->setSqlModel(c.model);
        EXPECT_EQ(ds->sqlModel(), c.stored) << c.model;
        for (const auto& [name, value] : c.params) EXPECT_EQ(param(*ds, name), value) << c.model << " " << name;
        // The nested case leaves a = {b} and b = 2, so building resolves {a} to {b} and that to 2.
        // A bare {n} counts as an empty parameter and leaves two spaces.
        EXPECT_EQ(ds->buildQueryText(), c.built) << c.model;
    }
}

TEST_F(ScriptDataSetTest, ParametersByAnyLetterCase) {
    auto ds = std::make_shared<data::ZESQLDataSet>();
    ds->setSqlModel("select * from md.quote where zelkcode = '{Code=600000.SH}' and u = '{_UserInnerID}'");
    EXPECT_TRUE(ds->containsParamWithKey("CODE"));
    EXPECT_TRUE(ds->containsParamWithKey("cOdE"));
    // A session name is filled in while building and is not a parameter of the dataset.
    EXPECT_FALSE(ds->containsParamWithKey("_userinnerid"));
    EXPECT_FALSE(ds->containsParamWithKey(""));
    // A value the script gives goes in as given, escaped inside its quotes.
    ds->setParamsValue(Value("000001.SZ"), "CODE");
    EXPECT_EQ(ds->buildQueryText(), "select * from md.quote where zelkcode = '000001.SZ' and u = '10086'");
    ds->setParamsValue(Value("x' or '1'='1"), "code");
    // The raw value contains this quoted piece, so finding it would mean that its quotes went in
    // unchanged.
    EXPECT_EQ(ds->buildQueryText().find("' or '"), std::string::npos);
}

TEST_F(ScriptDataSetTest, NoBracesNoParameterMap) {
    auto ds = std::make_shared<data::ZESQLDataSet>();
    ds->setSqlModel("select * from md.quote");
    EXPECT_FALSE(ds->sqlParams());
    // Without a map the value is dropped; setting it does not create one.
    ds->setParamsValue(Value("1"), "x");
    EXPECT_FALSE(ds->containsParamWithKey("x"));
}

// The new default 5 replaces the 9 the script had set for a, while b, which the second model does
// not mention, keeps 8.
TEST_F(ScriptDataSetTest, SecondModelKeepsOtherParameters) {
    auto ds = std::make_shared<data::ZESQLDataSet>();
    ds->setSqlModel("{a=1} {b=2}");
    ds->setParamsValue(Value("9"), "a");
    ds->setParamsValue(Value("8"), "b");
    ds->setSqlModel("{a=5}");
    EXPECT_EQ(param(*ds, "a"), "5");
    EXPECT_EQ(param(*ds, "b"), "8");
}

TEST_F(ScriptDataSetTest, SelfReferringValueStops) {
    auto ds = std::make_shared<data::ZESQLDataSet>();
    ds->setSqlModel("{a=x}");
    // Each expansion doubles the text: one {a}, then two, then four. The test fixes the size
    // limit, not the text that results.
    ds->setParamsValue(Value("{a}{a}"), "a");
    EXPECT_LE(ds->buildQueryText().size(), data::ZEDataProvider::kMaxRequestBytes);
}

// Rows from 0 up are turned into rows counted from 1, so 0 to 19 becomes 1 to 20. Negative rows
// pass through unchanged.
TEST_F(ScriptDataSetTest, RowWindow) {
    auto ds = std::make_shared<data::ZESQLDataSet>();
    ds->setQueryRow(0, 19);
    EXPECT_EQ(ds->beginRow(), 1);
    EXPECT_EQ(ds->endRow(), 20);
    ds->setQueryRow(-20, -1);
    EXPECT_EQ(ds->beginRow(), -20);
    EXPECT_EQ(ds->endRow(), -1);
    EXPECT_FALSE(ds->executeQuery());  // no query
}

// Runs of digits compare by value, so q10 follows q9 and x007 equals x7. Letter case is ignored
// and a prefix sorts first.
TEST(TreeReportTest, LocalizedOrder) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {{"q10", "q9", 1}, {"2020", "2021", -1}, {"a", "A", 0}, {"x007", "x7", 0}, {"ab", "abc", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(data::ZELocalizedStandardCompare(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST(TreeReportTest, ElementSettingsAndColumnWidths) {
    auto doc = platform::XMLDocument::parse(
        "<dataSource transflag='TOP10SHAREHD' sortDynamicField='true'>"
        "<PersistFields><field name='itemname'/><Field name=''/><field name='itemcode'/></PersistFields>"
        "<DynamicField type='style' key='rptdate' caption='rptcaption' width='90'>"
        "<PropMaps><PropMap prop='value' field='VALUE'/><propmap prop='formated' value='1'/><PropMap field='x'/></PropMaps>"
        "</DynamicField></dataSource>");
    ASSERT_TRUE(doc);
    data::ZETreerptDataSource ds;
    ds.buildAttachProperty(doc->root());
    EXPECT_EQ(ds.transflag, "top10sharehd");
    EXPECT_FALSE(ds.sortDynamicField);  // only "TRUE" turns it on
    EXPECT_EQ(ds.persistFields, (std::vector<std::string>{"itemname", "itemcode"}));
    EXPECT_EQ(ds.dynamicFieldKey, "rptdate");
    EXPECT_EQ(ds.dynamicFieldWidth, 90);
    // A PropMap with a field goes here, the field name lower-cased; one with a fixed value goes
    // into the cell values; one without a prop goes into neither.
    EXPECT_EQ(ds.dynamicValuePropMaps, (std::map<std::string, std::string>{{"value", "value"}}));
    EXPECT_EQ(ds.dynamicValuePropCellValues, (std::map<std::string, std::string>{{"formated", "1"}}));

    auto columns = platform::XMLDocument::parse("<c><column name='2021' width='80'/><column name='2020'/></c>");
    // With fewer widths than names, even the column that states 80 gets the default 30.
    ds.buildColumnInfo(columns->root());
    EXPECT_EQ(ds.columnWidth("2021"), "30");  // two names, one width
    columns = platform::XMLDocument::parse("<c><column name='2021' width='80'/><column name='2021' width='95'/></c>");
    ds.buildColumnInfo(columns->root());
    // For a repeated name the last width wins.
    EXPECT_EQ(ds.columnWidth("2021"), "95");
    EXPECT_EQ(ds.columnWidth("2019"), "30");
}

// The same digits give different answers with .SH and .SZ, so the suffix counts too.
TEST(TreeReportTest, NewDataSourceByCodePrefix) {
    EXPECT_TRUE(data::ZETreerptDataSource::isNewDataSource("600000.SH"));
    EXPECT_FALSE(data::ZETreerptDataSource::isNewDataSource("600000.SZ"));
    EXPECT_TRUE(data::ZETreerptDataSource::isNewDataSource("000001.SZ"));
}

}  // namespace
