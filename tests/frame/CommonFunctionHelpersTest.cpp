// The conversion helpers pages reach through cwindow: array texts, JSON, XML searches and writers,
// and the two-column table template.
#include <gtest/gtest.h>

#include <cmath>

#include "cells/ZETextCell.h"
#include "formula/originalData.h"
#include "frame/ZECommonFunction.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/object/Dictionary.h"

namespace {

using platform::Value;
using platform::XMLDocument;
using platform::XMLElement;

TEST(CommonFunctionHelpers, ArrayTexts) {
    const int8_t bytes[] = {1, -1, 3};
    // The bytes are written as signed numbers, not as characters. A zero length and a null array
    // both give the empty text.
    EXPECT_EQ(frame::ZECommonFunction::getCharArrString(bytes, 3), "1,-1,3");
    EXPECT_EQ(frame::ZECommonFunction::getCharArrString(bytes, 0), "");
    EXPECT_EQ(frame::ZECommonFunction::getCharArrString(nullptr, 3), "");
    const int64_t longs[] = {-9000000000, 0, 7};
    EXPECT_EQ(frame::ZECommonFunction::getLongArrString(longs, 3), "-9000000000,0,7");

    // `after` is the whole array following the call. "5,,7" has three parts: with room for 3 the
    // empty one becomes 0, with room for 2 the call is refused and nothing is written. The empty
    // text counts as one empty part, so only the first element turns to 0. A part that is no
    // number, as "x", also becomes 0, and a leading space is accepted.
    struct Case {
        const char* text;
        int64_t len;
        bool written;
        std::vector<int64_t> after;
    } const cases[] = {
        {"5,,7", 3, true, {5, 0, 7}},     {"5,,7", 2, false, {9, 9, 9}},    {"", 1, true, {0, 9, 9}},
        {"1,2,3,4", 3, false, {9, 9, 9}}, {" 4,x,-2", 3, true, {4, 0, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The nines show which elements the call left alone.
        int64_t values[3] = {9, 9, 9};
        EXPECT_EQ(frame::ZECommonFunction::setLongArrString(c.text, values, c.len), c.written);
        EXPECT_EQ(std::vector<int64_t>(values, values + 3), c.after);
    }
    // Values outside the range of a byte keep their low eight bits: 257 - 256 = 1 and -129 + 256 =
    // 127.
    int8_t chars[2] = {};
    EXPECT_TRUE(frame::ZECommonFunction::setCharArrString("257,-129", chars, 2));
    EXPECT_EQ(chars[0], 1);
    EXPECT_EQ(chars[1], 127);
    // The union array is checked by a round trip, since the text read back must equal the text
    // written.
    formula::analysis_ParamUnion params[2];
    EXPECT_TRUE(frame::ZECommonFunction::setUnionArrString("12,-3", params, 2));
    EXPECT_EQ(frame::ZECommonFunction::getUnionArrString(params, 2), "12,-3");
}

TEST(CommonFunctionHelpers, Json) {
    frame::ZECommonFunction f;
    EXPECT_EQ(f.convertJSONToNSList(R"([1,"a"])").array().size(), 2u);
    EXPECT_EQ(f.convertJSONToNSList(R"({"k":[true]})").dictionary().objectForKey("k").array().size(), 1u);
    // Only an array or an object is accepted at the top level. Empty text, a bare number, a bare
    // string and broken JSON all give nil.
    for (const char* bad : {"", "12", "\"text\"", "[1,", "{\"a\":}"})
        EXPECT_TRUE(f.convertJSONToNSList(bad).isNil()) << bad;

    platform::Dictionary d;
    // The array inside the dictionary makes the writer go down a level.
    d.setObject(Value(Value::Array{Value(1), Value("二")}), "k");
    struct Case {
        Value value;
        const char* json;
    } const cases[] = {
        {Value(Value::Array{Value(1), Value(2.5)}), "[1,2.5]"},
        {Value(d), R"({"k":[1,"二"]})"},
        {Value(Value::Array{Value(platform::Point{1, 2})}), ""},
        {Value(Value::Array{Value(std::nan(""))}), ""},
        {Value("text"), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(f.convertArrayToJSON(c.value), c.json) << c.json;
}

TEST(CommonFunctionHelpers, XmlSearchesAndWriters) {
    auto doc =
        XMLDocument::parse(R"(<page name="p"><panel name="a" key="k1"><button name="b" id="x"/></panel>)"
                           R"(<button name="" id="x"/></page>)");
    ASSERT_TRUE(doc);
    XMLElement root = doc->root();
    // The search includes the element it starts from.
    EXPECT_EQ(frame::ZECommonFunction::searchXMLNode(root, "page", "name", "p"), root);
    // Two buttons have id "x". The one nested in the panel comes first in document order and is
    // the one returned.
    EXPECT_EQ(frame::ZECommonFunction::searchXMLNode(root, "button", "id", "x").attribute("name"), "b");
    EXPECT_FALSE(frame::ZECommonFunction::searchXMLNode(root, "button", "id", "y"));
    EXPECT_EQ(frame::ZECommonFunction::FindNodebyName(root, "b").name(), "button");
    // An empty name finds nothing, although the last button really has name="". A null starting
    // element is accepted and finds nothing either.
    EXPECT_FALSE(frame::ZECommonFunction::FindNodebyName(root, ""));
    EXPECT_FALSE(frame::ZECommonFunction::FindNodebyName(XMLElement(), "b"));
    EXPECT_EQ(frame::ZECommonFunction::getAttribute(root, "name"), "p");
    // A missing attribute is nullopt, which callers can tell from an attribute that is present but
    // empty.
    EXPECT_EQ(frame::ZECommonFunction::getAttribute(root, "none"), std::nullopt);

    // The element is a handle into the document, so the calls below change the tree itself. A null
    // value and an empty attribute name add nothing, and setting "key" again replaces its value
    // where it stands instead of adding a second one.
    XMLElement panel = frame::ZECommonFunction::FindNodebyName(root, "a");
    frame::ZECommonFunction::AddIntAttribute(panel, "w", -3);
    frame::ZECommonFunction::AddLongAttribute(panel, "big", 1LL << 40);
    frame::ZECommonFunction::AddDoubleAttribute(panel, "r", 0.5);
    frame::ZECommonFunction::AddStrAttribute(panel, "s", "t");
    frame::ZECommonFunction::AddStrAttribute(panel, "nothing", nullptr);
    frame::ZECommonFunction::AddAttribute(panel, "", std::string("v"));
    frame::ZECommonFunction::AddAttribute(panel, "key", std::string("k2"));
    // New attributes follow in the order they were added. 1LL << 40 is 1099511627776, and doubles
    // are written with six decimals.
    EXPECT_EQ(panel.toString(false),
              R"(<panel name="a" key="k2" w="-3" big="1099511627776" r="0.500000" s="t">)"
              R"(<button name="b" id="x"/></panel>)");
}

TEST(CommonFunctionHelpers, AddToTableFillsTwoColumnsAndCountsTheHeight) {
    auto doc = XMLDocument::parse(R"x(<table height="0"/>)x");
    XMLElement table = doc->root();
    frame::ZECommonFunction f;
    auto cell = [](const char* text) {
        auto c = std::make_shared<cells::ZETextCell>();
        c->strText = text;
        c->click = std::string("open('") + text + "')";
        return c;
    };
    // Each new row adds 25 to the height. The first 600000 opens a row, its repeat changes
    // nothing, 000001 takes the second column of the same row, and 300750 opens the second row, so
    // the height becomes 50.
    struct Step {
        const char* text;
        const char* height;
        size_t rows;
    } const steps[] = {{"600000", "25", 1}, {"600000", "25", 1}, {"000001", "25", 1}, {"300750", "50", 2}};
    for (const Step& s : steps) {
        f.addtotable(table, *cell(s.text));
        EXPECT_EQ(table.attribute("height"), s.height) << s.text;
        EXPECT_EQ(table.children().size(), s.rows) << s.text;
    }
    // A row is made with both its cells, so the last one is already there, without click scripts,
    // waiting for the next item. The raw strings need the x delimiter because the text itself
    // contains a bracket followed by a quote.
    EXPECT_EQ(
        table.toString(false),
        R"x(<table height="50"><tr>)x"
        R"x(<td celltype="multicol" focusshowdel="true" click="open('600000')" delclick="onitemdelclick(id)">600000</td>)x"
        R"x(<td celltype="multicol" focusshowdel="true" click="open('000001')" delclick="onitemdelclick(id)">000001</td>)x"
        R"x(</tr><tr>)x"
        R"x(<td celltype="multicol" focusshowdel="true" click="open('300750')" delclick="onitemdelclick(id)">300750</td>)x"
        R"x(<td celltype="multicol" focusshowdel="true"/></tr></table>)x");
    // An "addclick" placeholder in the empty column gives way to the delete script.
    auto placeholder = XMLDocument::parse(R"x(<table><tr><td>a</td><td addclick="add()"/></tr></table>)x");
    XMLElement t = placeholder->root();
    // No row is added here, so the table gets no height attribute. The cell already there is
    // filled and keeps its own attributes, without celltype or focusshowdel.
    f.addtotable(t, *cell("b"));
    EXPECT_EQ(
        t.toString(false),
        R"x(<table><tr><td>a</td><td click="open('b')" delclick="onitemdelclick(id)">b</td></tr></table>)x");
}

TEST(CommonFunctionHelpers, StyleAttributeChangesTheElementOnly) {
    auto doc = XMLDocument::parse(R"(<style key="data"><item name="up_fore" color="#FF0000"/></style>)");
    XMLElement item = doc->root().firstChild();
    frame::ZECommonFunction f;
    f.ModifyWSSAttribute(item, "up_fore", "color", std::string("#00FF00"));
    EXPECT_EQ(item.attribute("color"), "#00FF00");
    // nullopt means no change: the colour set just before stays, and the attribute is not removed.
    f.ModifyWSSAttribute(item, "up_fore", "color", std::nullopt);
    EXPECT_EQ(item.attribute("color"), "#00FF00");
}

TEST(CommonFunctionHelpers, FillByProportion) {
    using platform::Rect;
    // The item gives only a ratio, here 2 to 1. An area 400 by 100 is too wide for it: the width
    // becomes 100 * 2 = 200 and the rest is split evenly, so x = 10 + (400 - 200) / 2 = 110. An
    // area that is too narrow or has the exact ratio comes back unchanged, as it does when a zero
    // height leaves no ratio to work with.
    struct Case {
        Rect area;
        platform::Size item;
        Rect expected;
    } const cases[] = {
        {{10, 20, 400, 100}, {20, 10}, {110, 20, 200, 100}},
        {{10, 20, 100, 400}, {20, 10}, {10, 20, 100, 400}},
        {{0, 0, 200, 100}, {20, 10}, {0, 0, 200, 100}},
        {{0, 0, 200, 0}, {20, 10}, {0, 0, 200, 0}},
        {{0, 0, 200, 100}, {20, 0}, {0, 0, 200, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frame::ZECommonFunction::calcFillAreaByProportion(c.area, c.item), c.expected);
    // Corners take their strip from the longer side of the area.
    Rect item, other;
    frame::ZECommonFunction::calcPositionInArea({0, 0, 100, 40}, {10, 10}, 8, 2, &item, &other);
    // The item lies at the far end of both axes, 100 - 10 = 90 and 40 - 10 = 30. The other area
    // keeps the full height and loses the item's width and the gap of 2: 100 - 10 - 2 = 88.
    EXPECT_EQ(item, Rect(90, 30, 10, 10));
    EXPECT_EQ(other, Rect(0, 0, 88, 40));
}

}  // namespace
