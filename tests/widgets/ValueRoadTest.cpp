// One text, every road: a page attribute, a style sheet entry, a property binding, a saved-state
// "prop" element and a script (setValue:forKey: and the property's own setter) must leave the same
// value in a property of every value type.
#include <gtest/gtest.h>

#include <functional>

#include "BindingTestKit.h"
#include "ValueRoadKit.h"
#include "platform/RunLoop.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/script/ScriptContext.h"
#include "widgets/ZEBaseDefine.h"
#include "widgets/ZEColorManager.h"
#include "widgets/ZESerialize.h"
#include "widgets/ZEWStyleSheet.h"

namespace widgets {
namespace {

using platform::Color;
using platform::Value;
using testkit::BindTestPage;
using testkit::build;
using testkit::RoadProbe;

// A JavaScript string literal of any text.
std::string jsString(std::string_view text) {
    // Only the quote and the backslash are escaped, so it's becomes 'it\'s' and the bytes of 涨幅
    // pass unchanged. A line break would pass through too and end the literal early, so texts
    // given to this helper must hold none.
    std::string out = "'";
    for (char ch : text) {
        if (ch == '\'' || ch == '\\') out += '\\';
        out += ch;
    }
    return out + "'";
}

// A road gets the page as well as the probe because the binding road works through the page. The
// name appears in the trace of a failed case.
struct Road {
    const char* name;
    std::function<void(BindTestPage& page, RoadProbe& probe, const std::string& property,
                       const std::string& text)>
        set;
};

// The attribute road must stay first: SheetColoursByNameReadAsAttributesDo takes kRoads[0] as its
// reference. RefusedTextsAreLoggedOnEveryRoad takes the number of log lines it expects from the
// size of this table.
const Road kRoads[] = {
    {"attribute", [](BindTestPage&, RoadProbe& probe, const std::string& property,
                     const std::string& text) { setPropertyValue(probe, Value(text), property); }},
    {"style sheet",
     [](BindTestPage&, RoadProbe& probe, const std::string& property, const std::string& text) {
         ZEWStyleSheet sheet;
         // The entry is filed under the alias "probe" and the next call asks for the same alias.
         // The two strings must match, or nothing reaches the property.
         sheet.mergeFrameStyleWithDictionary({{property, text}}, "probe");
         sheet.setWSSForObjectWithAlias(&probe, "probe");
     }},
    {"binding",
     [](BindTestPage& page, RoadProbe&, const std::string& property, const std::string& text) {
         // The text is put on the source label, not on the probe, so only the binding can carry it
         // over. That is why the binding is set up before the value is set.
         page.bind("source", "text", "probe", property, false);
         ZEBindManager::fillBindInfo(page.bindInfos, &page);
         page.getWidgets("source")->setValue(Value(text), "text");
     }},
    {"saved state",
     [](BindTestPage&, RoadProbe& probe, const std::string& property, const std::string& text) {
         // The element is built in memory with the two attributes the reader needs, name and
         // value, so no saved file is involved.
         platform::XMLDocument doc;
         auto prop = doc.setRoot("prop");
         prop.setAttribute("name", property);
         prop.setAttribute("value", text);
         ZESerialize::unSerializeProperty(probe, prop);
     }},
    {"script setValue",
     [](BindTestPage&, RoadProbe& probe, const std::string& property, const std::string& text) {
         platform::ScriptContext context;
         // shared_from_this needs an object already owned by a shared_ptr, which the probe from
         // build is. The cast gives the Value a plain Object pointer.
         context.setGlobal("w", Value(std::static_pointer_cast<platform::Object>(probe.shared_from_this())));
         // The text comes first and the key second, as in w.setValue('12', 'count').
         context.evaluate("w.setValue(" + jsString(text) + ", " + jsString(property) + ")");
     }},
    {"script setter",
     [](BindTestPage&, RoadProbe& probe, const std::string& property, const std::string& text) {
         platform::ScriptContext context;
         context.setGlobal("w", Value(std::static_pointer_cast<platform::Object>(probe.shared_from_this())));
         // The setter name is "set" plus the property with its first letter raised: count gives
         // setCount, horalign gives setHoralign.
         std::string setter =
             "set" + std::string(1, static_cast<char>(std::toupper(property[0]))) + property.substr(1);
         context.evaluate("w." + setter + "(" + jsString(text) + ")");
     }},
};

// Each row runs on every road with a fresh probe. A row's text must differ in value from what the
// probe starts with, because an unchanged value reads as "kept": count starts at 5, so a row
// giving it "5" could not be told from a refusal.
struct Case {
    // The sheet colour test picks its rows out of this table by the property name "tint", so a new
    // tint row is tested there too.
    const char* property;
    // Eight hex digits put alpha first: #80FF0000 is alpha 128 and red 255, and the short #8F00
    // doubles each digit, so its alpha is 0x88 = 136. As a count, #FF0000 gives the bits
    // 0xFF0000FF read as a signed 32-bit number, -16776961. The serial row is 2^53 + 1, which a
    // double cannot hold, so a detour through double would show.
    const char* text;
    // The property read back as its attribute text; "kept" for the start value (the text refused).
    const char* readBack;
};

// Texts in every form the page format gives, and texts each value type refuses.
const Case kCases[] = {
    {"flag", "no", "NO"},
    {"flag", "False", "NO"},
    {"flag", "word", "NO"},
    {"flag", "1e400", "kept"},
    {"flag", "nil", "kept"},
    {"count", "12", "12"},
    {"count", "12.5", "12"},
    {"count", "1e3", "1000"},
    {"count", "#FF0000", "-16776961"},
    {"count", "255 0 0", "-16776961"},
    {"count", "1,2", "1"},
    {"count", "0x10", "0"},
    {"count", "word", "0"},
    {"count", "1e400", "kept"},
    {"count", "nan", "kept"},
    {"count", "-inf", "kept"},
    {"count", "nil", "kept"},
    {"serial", "9007199254740993", "9007199254740993"},
    {"mask", "18446744073709551615", "18446744073709551615"},
    {"ratio", "12", "12"},
    {"ratio", "1.5", "1.5"},
    {"ratio", " 1e3 ", "1000"},
    {"ratio", "1e400", "kept"},
    {"ratio", "-1e400", "kept"},
    {"ratio", "NaN", "kept"},
    {"ratio", "Infinity", "kept"},
    {"label", "nil", "nil"},
    {"label", "涨幅", "涨幅"},
    {"tint", "#FF000080", "0 0 128 255"},
    {"tint", "#80FF0000", "255 0 0 128"},
    {"tint", "#F00", "255 0 0 255"},
    {"tint", "#8F00", "255 0 0 136"},
    {"tint", "##FF0000", "255 0 0 255"},
    {"tint", "255 0 0 128", "255 0 0 128"},
    {"tint", "255, 0, 0", "255 0 0 255"},
    {"tint", "0.5 0.5 0.5", "0 0 0 255"},
    {"tint", "nil", "nil"},
    {"tint", "#12345", "kept"},
    {"tint", "red", "kept"},
    {"tint", "0xFF0000FF", "kept"},
    {"tint", "1 2", "kept"},
    {"area", "1 2 3 4", "1 2 3 4"},
    {"area", "1, 2.5, 3, 4", "1 2.5 3 4"},
    {"area", "{{1, 2}, {3, 4}}", "1 2 3 4"},
    {"area", "1 2 3", "kept"},
    {"area", "5 6", "kept"},
    {"area", "1 2 1e400 4", "kept"},
    {"area", "nil", "kept"},
    {"origin", "5 6", "5 6"},
    {"origin", "{5, -6}", "5 -6"},
    {"origin", "1 2 3 4", "kept"},
    {"extent", "7,8", "7 8"},
    {"extent", "{7, 8}", "7 8"},
    {"colors", "#F00;0 0 255", "255 0 0 255;0 0 255 255"},
    {"colors", "x;#F00", "255 0 0 255"},
    {"mode", "striped", "striped"},
    {"mode", "GRID", "grid"},
    {"mode", "1", "striped"},
    {"mode", "zebra", "kept"},
    {"mode", "7", "kept"},
    {"mode", "nil", "kept"},
    {"horalign", "CENTER", "center"},
    {"horalign", "right", "far"},
    {"horalign", " center", "none"},
    {"bordertype", "left, top", "left,top"},
    {"bordertype", "ALL", "left,top,right,bottom"},
    {"padding", "4", "4 4 4 4"},
    {"padding", "1 2 3 4", "1 2 3 4"},
    {"padding", "1 2", "0 0 0 0"},
};

class ValueRoadTest : public ::testing::Test {
  public:
    // Work still queued on the main loop is run here, so that it cannot spill into the next test.
    void TearDown() override { platform::RunLoop::main().runUntilIdle(); }

    // What a fresh probe on a fresh page holds after the text took the road.
    static std::string travel(const Road& road, const std::string& property, const std::string& text) {
        // The page is built first because the label and the probe are built into it. The names
        // "source" and "probe" are the ones the binding road asks for.
        auto page = std::static_pointer_cast<BindTestPage>(build("ZEBindTestPage", {{"name", "page"}}));
        build("BindTestLabel", {{"name", "source"}}, page);
        auto probe = std::static_pointer_cast<RoadProbe>(build("RoadProbe", {{"name", "probe"}}, page));
        // The start value is read before the road is taken; it is the only measure of whether a
        // text was refused.
        const Value start = getPropertyValueForName(*probe, property);
        road.set(*page, *probe, property, text);
        const Value now = getPropertyValueForName(*probe, property);
        // The bindings are undone after the result is read and while the page still lives. This
        // runs for each road, also for those that bind nothing.
        ZEBindManager::unLoadBindInfo(page->bindInfos, page.get());
        // The values themselves are compared, not their texts. A tint cleared by "nil" differs
        // from the start colour and so reads "nil", not "kept".
        return now == start ? "kept" : now.stringValue();
    }
};

TEST_F(ValueRoadTest, EveryRoadReadsATextTheSameWay) {
    for (const Case& c : kCases) {
        for (const Road& road : kRoads) {
            SCOPED_TRACE(std::string(road.name) + ": " + c.property + " <- '" + c.text + "'");
            // EXPECT lets the remaining rows and roads run after a mismatch, and the trace above
            // names the road, property and text that failed.
            EXPECT_EQ(travel(road, c.property, c.text), c.readBack);
        }
    }
}

// Scripts reach properties only through operations: each property's getter and setter, and the
// attribute operations every object has. What a getter gives is what its setter takes back.
TEST_F(ValueRoadTest, ScriptsReadPropertiesThroughTheirOperations) {
    // One probe serves the whole table, so the order of the rows matters: the start values (mode
    // plain, count 5, ratio 2.5) are read before later rows change the mode, tint and alignment.
    auto page = std::static_pointer_cast<BindTestPage>(build("ZEBindTestPage", {{"name", "page"}}));
    auto probe = std::static_pointer_cast<RoadProbe>(build("RoadProbe", {{"name", "probe"}}, page));
    platform::ScriptContext context;
    context.setGlobal("w", Value(std::static_pointer_cast<platform::Object>(probe)));
    // An alpha of 0.5 reads back as 127, since 0.5 * 255 = 127.5 loses its fraction. In "true grid
    // undefined1" the setter returns undefined and the 1 is the alignment read after it. 1 / 0 and
    // NaN are refused, so count and ratio stay at 5 and 2.5.
    const std::pair<const char*, const char*> cases[] = {
        {"typeof w.count + ' ' + typeof w.count()", "function number"},
        {"typeof w.flag() + ' ' + w.flag()", "boolean true"},
        {"w.label() + ' ' + w.mode() + ' ' + w.ratio()", "start plain 2.5"},
        {"Math.round(w.tint().green * 255) + ' ' + w.tint().alpha", "2 1"},
        {"w.area().x + ' ' + w.area().height + ' ' + w.origin().y + ' ' + w.extent().width", "9 9 9 9"},
        {"w.padding().left() + ' ' + w.horalign()", "9 null"},
        {"typeof w.serializeId + ' ' + typeof w.setSerializeId", "function undefined"},
        {"w.getPropertyValueForName('tint') + '|' + w.getClassNameFromPropName('padding')",
         "1 2 3 255|ZEPaddingType"},
        {"w.getPropertyNames().slice(0, 3).join(',')", "flag,count,serial"},
        {"w.setArea(w.area()), w.setTint({red: 1, green: 0, blue: 0, alpha: 0.5}), "
         "w.getPropertyValueForName('tint')",
         "255 0 0 127"},
        {"w.setPropertyValue('grid', 'mode') + ' ' + w.mode() + ' ' + w.setHoralign('center') + "
         "w.horalign().align()",
         "true grid undefined1"},
        {"w.setCount(1 / 0), w.setRatio(NaN), w.count() + ' ' + w.ratio()", "5 2.5"},
        {"typeof w.tint.red + ' ' + typeof w.arrayValue", "undefined undefined"},
    };
    for (const auto& [script, expected] : cases) {
        SCOPED_TRACE(script);
        // The inner parentheses turn a row with commas into one expression whose last part is the
        // result. Without them String would take the first part as its argument and ignore the
        // others.
        EXPECT_EQ(context.evaluate(std::string("String((") + script + "))").stringValue(), expected);
    }
}

// A colour a sheet gives by name (the colour registry) is the colour the same text gives an attribute.
TEST_F(ValueRoadTest, SheetColoursByNameReadAsAttributesDo) {
    // The registry is one shared object, so it is cleared before each look-up, which asks for the
    // same two names every time, and once more at the end for the tests that follow.
    auto& colors = ZEColorManager::defaultInstance();
    for (const Case& c : kCases) {
        if (std::string_view(c.property) != "tint") continue;
        SCOPED_TRACE(c.text);
        ZEWStyleSheet sheet;
        sheet.mergeFrameStyleWithDictionary({{"up_fore", c.text}}, "data");
        colors.clear();
        const std::optional<Color> named = colors.colorWithObject("data", "up_fore", &sheet);
        const std::string attribute = travel(kRoads[0], "tint", c.text);
        // A refused text and "nil" both mean no colour by name, although the attribute tells them
        // apart: one keeps its value, the other is emptied.
        if (attribute == "kept" || attribute == "nil") {
            EXPECT_EQ(named, std::nullopt);
        } else {
            // ASSERT, because the next line dereferences the optional.
            ASSERT_TRUE(named);
            EXPECT_EQ(platform::coding::colorText(Value(*named)), attribute);
        }
    }
    colors.clear();
}

// A text a property refuses is logged on every road, and the property keeps its value.
TEST_F(ValueRoadTest, RefusedTextsAreLoggedOnEveryRoad) {
    // One text for each of three kinds of refusal: an unknown keyword, a number too large for a
    // double, and a word that is no colour.
    const std::pair<const char*, const char*> refused[] = {
        {"mode", "zebra"}, {"ratio", "1e400"}, {"tint", "red"}};
    for (const auto& [property, text] : refused) {
        SCOPED_TRACE(std::string(property) + " <- " + text);
        // The lambda copies property and text through named captures, since structured bindings
        // cannot be captured directly in C++17. The second argument is the wording to look for,
        // including the refused text.
        const auto lines = testkit::appLogLines(
            [property = property, text = text] {
                for (const Road& road : kRoads) EXPECT_EQ(travel(road, property, text), "kept") << road.name;
            },
            std::string("does not take the string ") + text);
        // Exactly one line per road: a silent refusal fails here, and so does one logged twice.
        EXPECT_EQ(lines.size(), std::size(kRoads));
    }
}

}  // namespace
}  // namespace widgets
