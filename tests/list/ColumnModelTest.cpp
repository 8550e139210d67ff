// Columns read from "Field" elements and written back; the list's value types from their texts.
#include <gtest/gtest.h>

#include "list/ListTypes.h"
#include "list/ZEColumn.h"
#include "platform/object/ClassBuilder.h"
#include "tests/list/ListTestKit.h"

namespace listtest {
namespace {

using list::ZEColumn;

// The load check is a non-fatal EXPECT, so a refused element marks the test failed but the caller
// still gets a non-null column to go on with.
std::shared_ptr<ZEColumn> column(const std::string& xml) {
    auto doc = parse(xml);
    auto c = std::make_shared<ZEColumn>();
    EXPECT_TRUE(c->loadXmlNode(doc.root()));
    return c;
}

// The comma goes in front of an item once the output holds text, so "name" and "guid" give
// "name,guid" and an empty list gives "". Order and repeats are kept, which lets a case pin both.
std::string join(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : ",") + s;
    return out;
}

TEST(ColumnModel, FieldElementsGiveTheirColumns) {
    struct Case {
        const char* xml;
        const char* name;
        // A missing width leaves both at -1. A given width is kept as it is, even 0 or -5, but
        // initWidth takes it over only in the row with a positive one: 80 gives 80 and 80, -5
        // gives -5 and -1.
        int64_t width, initWidth;
        const char* type;
        // The expected fieldNames(), joined. A "data" mapping replaces the column's own name
        // ("Code" gives "code"), yet "_x" falls back to the name "u". The name "fieldzelktype"
        // yields no field itself, only its checkvaluefield if there is one.
        const char* fields;
    } cases[] = {
        {R"(<Field name="Close" caption="收盘" width="80"/>)", "close", 80, 80, "text", "close"},
        {R"(<Field name="a" width="0"/>)", "a", 0, -1, "text", "a"},
        {R"(<Field name="a" width="-5"/>)", "a", -5, -1, "text", "a"},
        {R"(<Field name="t" type="TreeNode"/>)", "t", -1, -1, "treenode",
         "name,guid,fieldfullpath,fieldfullpath,compositionnum"},
        {R"(<field name="p"><PropMaps><PropMap prop="data" field="Code"/></PropMaps></field>)", "p", -1, -1,
         "text", "code"},
        {R"(<Field name="u"><PropMaps><PropMap prop="data" field="_x"/><PropMap prop="t" field="_y"/></PropMaps></Field>)",
         "u", -1, -1, "text", "u"},
        {R"(<Field name="fieldzelktype"/>)", "fieldzelktype", -1, -1, "text", ""},
        {R"(<Field name="fieldzelktype" checkvaluefield="Sel"/>)", "fieldzelktype", -1, -1, "text", "sel"},
        {R"(<Field name="q" type=""/>)", "q", -1, -1, "text", "q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        auto col = column(c.xml);
        EXPECT_EQ(col->nameText(), c.name);
        EXPECT_EQ(col->width, c.width);
        EXPECT_EQ(col->initWidth, c.initWidth);
        EXPECT_EQ(col->type, c.type);
        EXPECT_EQ(join(col->fieldNames()), c.fields);
        // No row sets a sort attribute, so this pins the default.
        EXPECT_TRUE(col->issort);
    }
}

TEST(ColumnModel, RefusesOtherElements) {
    auto doc = parse(R"(<Column name="x"/>)");
    ZEColumn c;
    EXPECT_FALSE(c.loadXmlNode(doc.root()));
    // The element does carry a name, so this shows that a refused load leaves the column's name
    // unset.
    EXPECT_FALSE(c.name);
}

TEST(ColumnModel, FullRecordRoundTrips) {
    auto plain = column(R"(<Field name="a" caption="A" width="60" align="far"/>)");
    auto record = plain->xmlField();
    const auto attrs = record->root().attributes();
    // Four attributes went in and ten come out, so the record also writes values the source never
    // gave. Writing one more or one fewer changes this count.
    ASSERT_EQ(attrs.size(), 10u) << record->toString();
    EXPECT_TRUE(record->root().children().empty());
    EXPECT_EQ(record->root().attribute("align"), "far");

    auto rich =
        column(R"(<Field name="w" caption="W" width="70" flagPos="left" checkvaluefield="Chk" isfixwidth="YES"
        type="widgets"><PropMaps><PropMap prop="widgets"><edit name="e"/></PropMap><PropMap prop="data" field="X"/>
        <PropMap prop="color" value="red"/></PropMaps><uistate prop="forecolor" hover="red"/></Field>)");
    auto back = std::make_shared<ZEColumn>();
    // The record is a temporary that lasts only for this statement, so the checks below rely on
    // what the column took from it while loading.
    ASSERT_TRUE(back->loadXmlNode(rich->xmlField()->root()));
    EXPECT_EQ(back->nameText(), "w");
    EXPECT_EQ(back->initWidth, 70);
    EXPECT_EQ(back->checkvaluefield.value_or(""), "chk");
    EXPECT_TRUE(back->isfixwidth);
    // Fatal, because the next line dereferences flagPos.
    ASSERT_TRUE(back->flagPos);
    EXPECT_EQ(back->flagPos->posflag, 1);
    ASSERT_TRUE(back->propCellValues);
    EXPECT_EQ(*back->propCellValues->find("color"), "red");
    // A mapping with child elements keeps them as markup text among the cell values, next to plain
    // values such as "red", while field mappings go to propMaps.
    EXPECT_NE(back->propCellValues->find("widgets")->find("<edit"), std::string::npos);
    EXPECT_EQ(*back->propMaps.find("data"), "x");
    EXPECT_FALSE(back->stateInfo) << "state values are not part of the record";
    // The source column did read its uistate, so the state is left out when the record is written,
    // not lost in the first load.
    EXPECT_TRUE(rich->stateInfo);
}

TEST(ColumnModel, NamedColumnsWriteTheirMapOnlyWhenChanged) {
    ZEColumn c("Open");
    // A column that has only a name writes no PropMaps element; the first added mapping makes it
    // appear.
    EXPECT_FALSE(c.getDataExt()->root().firstChild("PropMaps"));
    c.addPropMapWithKey("data", "Price");
    EXPECT_TRUE(c.getDataExt()->root().firstChild("PropMaps"));
    EXPECT_EQ(join(c.fieldNames()), "price");
    // The mapped field is held in lower case, and the lookup ignores the case of its argument.
    EXPECT_TRUE(c.existsFieldName("PRICE"));
    c.addPropMapWithKey("", "x");
    c.addPropValueWithKey("k", "");
    // An empty value is dropped before any store is made for it, so propCellValues stays unset
    // rather than becoming empty.
    EXPECT_FALSE(c.propCellValues);
}

TEST(ColumnModel, CopiesLeaveTheClickMark) {
    auto c = column(R"(<Field name="l" type="link" caption="L" width="9"/>)");
    // Set on the source first, since a copy of an unmarked column would pass either way.
    c->isclick = true;
    auto copy = c->copy();
    EXPECT_FALSE(copy->isclick);
    EXPECT_EQ(copy->caption, c->caption);
    EXPECT_EQ(copy->width, 9);
}

TEST(ListValueTypes, TextsReadAndWriteBack) {
    using platform::Value;
    struct Case {
        const char* cls;
        const char* text;
        const char* back;  // nullptr: no text, "-": no value
    } cases[] = {
        {"ZEDisplayMode", "PUSH", "push"},      {"ZEDisplayMode", "reversepush", "reversepush"},
        {"ZEDisplayMode", "", nullptr},         {"ZEListType", "GroupColumn", "groupcolumn"},
        {"ZEListType", "grouprow", "grouprow"}, {"ZEListType", "", nullptr},
        {"ZESlideModeType", "Line", "line"},    {"ZESlideModeType", "none", "none"},
        {"ZESlideModeType", "lines", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " " + c.text);
        Value v;
        std::optional<std::string> back;
        if (std::string(c.cls) == "ZEDisplayMode") {
            v = list::ZEDisplayMode::objectWithPropVal(c.text);
            back = list::ZEDisplayMode::stringWithPropVal(v);
        } else if (std::string(c.cls) == "ZEListType") {
            v = list::ZEListType::objectWithPropVal(c.text);
            back = list::ZEListType::stringWithPropVal(v);
        } else {
            v = list::ZESlideModeType::objectWithPropVal(c.text);
            // Rows that reach this branch need a non-null back, because a std::string cannot be
            // built from a null pointer. "-" expects a nil value, and the continue then skips the
            // text comparison.
            if (std::string(c.back) == "-") {
                EXPECT_TRUE(v.isNil());
                continue;
            }
            back = list::ZESlideModeType::stringWithPropVal(v);
        }
        if (c.back)
            EXPECT_EQ(back.value_or("(none)"), c.back);
        else
            EXPECT_FALSE(back);
    }
    // A nil value reads as the text "nil", whereas the value made from "" has no text at all, so
    // the two must stay distinct.
    EXPECT_EQ(list::ZEListType::stringWithPropVal(Value()).value_or(""), "nil");
}

TEST(CellIndex, RowAndNameOrRowAndColumn) {
    auto named = data::ZECellIndex::cellIndexWithRow(4, "close");
    // An index made by name leaves the column number at -1, and the description shows the name as
    // well as the (row, column) pair.
    EXPECT_EQ(named.col, -1);
    EXPECT_EQ(named.description(), "name:close (4, -1)");
    auto plain = data::ZECellIndex();
    EXPECT_EQ(plain.row, -1);
    EXPECT_EQ(data::ZECellIndex::cellIndexWithRowCol(2, 3).col, 3);
}

}  // namespace
}  // namespace listtest
