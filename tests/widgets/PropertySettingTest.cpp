/*
 * Checks how attribute texts are turned into typed property values, stored on an object and turned
 * back into text. A probe widget offers properties of many value classes; the usual path is
 * setPropertyValue with a Value and a name, then getPropertyValueForName or a direct look at the
 * field. Other tests follow a name that the target itself does not take: it is refused, logged
 * when the debug switch is on, or passed on to a first subview. That switch outlasts the call that
 * sets it, so the test that turns it on also turns it off.
 */
#include "widgets/PropertySetting.h"

#include <gtest/gtest.h>

#include "WidgetTestKit.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEBaseDefine.h"

namespace widgets {
namespace {

using platform::Color;

// A widget holding a property of every declared kind and every value class.
class Probe : public ZEUIView {
    HX_OBJECT(ZEUIView)

    bool flag = false;
    // Serves as boolean and as character: 0 and 1 read back as NO and YES, while 65 reads back as
    // the letter A.
    int8_t letter = 0;
    int32_t width = 0;
    // Tested with 9007199254740993, which is 2^53 + 1, the first whole number a double cannot
    // hold. A conversion that went through double would read back ...992.
    int64_t serialNumber = 0;
    // Tested with the largest 64-bit unsigned value, which overflows int64_t and is not exact in a
    // double either.
    uint64_t mask = 0;
    double ratio = 0;
    std::string text;
    platform::Rect area;
    platform::Point origin;
    platform::Size extent;
    // An empty optional means no colour and reads back as "nil", which differs from a colour whose
    // parts are zero.
    std::optional<Color> color;
    Value::Array colors;
    // Null until a value is set; setting a text puts an object here even when the word is unknown,
    // which then reads back as "none".
    std::shared_ptr<ZETextAlignType> horalign;
    std::shared_ptr<ZESortType> sorttype;
    std::shared_ptr<ZEUIStateType> state;
    std::shared_ptr<ZEDirectionType> direction;
    std::shared_ptr<ZELineType> rowlinetype;
    std::shared_ptr<ZEBordertype> bordertype;
    std::shared_ptr<ZEPaddingType> padding;
    // The declared type says nothing about how to convert a text, so this property exists but
    // refuses texts.
    std::shared_ptr<platform::Object> anything;
    std::shared_ptr<Probe> child;
    // Backed by a method instead of a field, so there is nowhere to store a value and the property
    // is read-only.
    int64_t fixed() const { return 7; }
};

// Order matters for the first entry: the test of property names expects "flag" at the front.
HX_CLASS(Probe) {
    c.declare({
        property("flag", &Probe::flag),
        property("letter", &Probe::letter),
        property("width", &Probe::width),
        property("serialNumber", &Probe::serialNumber),
        property("mask", &Probe::mask),
        property("ratio", &Probe::ratio),
        property("text", &Probe::text),
        property("area", &Probe::area),
        property("origin", &Probe::origin),
        property("extent", &Probe::extent),
        property("color", &Probe::color),
        property("colors", &Probe::colors),
        property("horalign", &Probe::horalign),
        property("sorttype", &Probe::sorttype),
        property("state", &Probe::state),
        property("direction", &Probe::direction),
        property("rowlinetype", &Probe::rowlinetype),
        property("bordertype", &Probe::bordertype),
        property("padding", &Probe::padding),
        property("anything", &Probe::anything),
        property("child", &Probe::child),
        readonly("fixed", &Probe::fixed),
    });
}

class Bare : public ZEUIView {
    HX_OBJECT(ZEUIView)
};
HX_CLASS(Bare) {}

TEST(PropertySettingTest, AttributeTextsStoreAndReadBackPerValueClass) {
    // One row sets a text on a named property and gives the text expected on reading. The two
    // often differ: "right" for horalign reads back as "far".
    struct Case {
        const char* name;
        const char* text;
        const char* readBack;
    };
    // A colour text given to a number becomes packed red, green, blue, alpha: "#FF0000" is
    // 0xFF0000FF, or -16776961 as a signed 32-bit value. "1,2" has too few parts for a colour, so
    // its leading number 1 counts, and "0x10" stops at the x and gives 0. In colour texts of four
    // or eight digits alpha comes first, so "#FF00" is opaque red; five digits are no colour.
    // Colour parts are whole numbers up to 255, which is why 0.5 ends as 0.
    const Case cases[] = {
        {"flag", "yes", "YES"},
        {"flag", "TRUE", "YES"},
        {"flag", "no", "NO"},
        {"flag", "False", "NO"},
        {"letter", "65", "A"},
        {"letter", "1", "YES"},
        {"letter", "0", "NO"},
        {"width", "12.5", "12"},
        {"width", "#FF0000", "-16776961"},
        {"width", "255,0,0", "-16776961"},
        {"width", "255 0 0", "-16776961"},
        {"width", "1,2", "1"},
        {"width", "0x10", "0"},
        {"width", "#12345", "0"},
        {"width", "1e3", "1000"},
        {"width", "word", "0"},
        {"ratio", "12", "12"},
        {"ratio", "1e3", "1000"},
        {"ratio", "1.5", "1.5"},
        {"serialNumber", "9007199254740993", "9007199254740993"},
        {"mask", "18446744073709551615", "18446744073709551615"},
        {"text", "nil", "nil"},
        {"text", "涨幅", "涨幅"},
        {"color", "#F00", "255 0 0 255"},
        {"color", "#FF00", "255 0 0 255"},
        {"color", "#FF0000", "255 0 0 255"},
        {"color", "#FFFF0000", "255 0 0 255"},
        {"color", "##F00", "255 0 0 255"},
        {"color", "255 0 0 128", "255 0 0 128"},
        {"color", "0.5 0.5 0.5", "0 0 0 255"},
        {"color", "Nil", "nil"},
        {"color", "", "nil"},
        {"color", "#12345", "nil"},
        {"colors", "#F00;0 0 255", "255 0 0 255;0 0 255 255"},
        {"colors", "x;#F00", "255 0 0 255"},
        {"area", "1 2 3 4", "1 2 3 4"},
        {"area", "1, 2.5, 3, 4", "1 2.5 3 4"},
        {"origin", "5 6", "5 6"},
        {"extent", "7,8", "7 8"},
        {"horalign", "CENTER", "center"},
        {"horalign", "right", "far"},
        {"horalign", " center", "none"},
        {"horalign", "01", "none"},
        {"horalign", "top", "near"},
        {"sorttype", "-1", "asc"},
        {"sorttype", "DESC", "desc"},
        {"sorttype", "x", "none"},
        {"state", "selectedHOVER", "selectedhover"},
        {"state", "7", "normal"},
        {"state", "", "normal"},
        {"direction", "", "left"},
        {"direction", "up", "up"},
        {"rowlinetype", "0", "sold"},
        {"bordertype", "left, top", "left,top"},
        {"bordertype", "ALL", "left,top,right,bottom"},
        {"bordertype", "middle", ""},
        {"bordertype", "nil", "nil"},
        {"padding", "4", "4 4 4 4"},
        {"padding", "1 2 3 4", "1 2 3 4"},
        {"padding", "1 2", "0 0 0 0"},
        {"padding", "1  2 3 4", "0 0 0 0"},
    };
    // Twice: the second pass gets the values of texts read before (the same text, such as "#FF0000",
    // is a number for one property and a colour for another).
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " <- '" + c.text + "', pass " + std::to_string(pass));
            // A new probe for each row keeps a value set by an earlier row from passing for the
            // result of this one.
            auto probe = std::make_shared<Probe>();
            // The answer is yes even for texts without a usable value, such as "#12345" for color.
            // It tells that the property took the attribute, not that the text was understood.
            EXPECT_TRUE(setPropertyValue(*probe, Value(c.text), c.name));
            EXPECT_EQ(getPropertyValueForName(*probe, c.name).string(), c.readBack);
        }
}

TEST(PropertySettingTest, NoValueTextsLeaveNumbersAndStructuresAlone) {
    auto probe = std::make_shared<Probe>();
    ASSERT_TRUE(setPropertyValue(*probe, Value("1 2 3 4"), "area"));
    EXPECT_TRUE(setPropertyValue(*probe, Value("1 2 3"), "area"));  // three numbers: no value
    EXPECT_TRUE(setPropertyValue(*probe, Value("nil"), "width"));
    EXPECT_EQ(getPropertyValueForName(*probe, "area"), Value("1 2 3 4"));
    // Nothing else set width, so 0 is its initial value, left in place by "nil".
    EXPECT_EQ(getPropertyValueForName(*probe, "width"), Value("0"));
    // Typed values are set as they are.
    EXPECT_TRUE(setPropertyValue(*probe, Value(Color::blueColor()), "color"));
    EXPECT_EQ(probe->color, Color::blueColor());
}

TEST(PropertySettingTest, RefusedNamesAnswerNo) {
    auto probe = std::make_shared<Probe>();
    // Gives the dotted path below an object to reach; the pointer is null by default.
    probe->child = std::make_shared<Probe>();
    bool readOnly = false;
    EXPECT_EQ(getClassNameFromPropName(*probe, "fixed", &readOnly), "NSNumber");
    EXPECT_TRUE(readOnly);
    EXPECT_FALSE(setPropertyValue(*probe, Value("9"), "fixed"));
    EXPECT_FALSE(setPropertyValue(*probe, Value("9"), "nosuch"));
    EXPECT_EQ(getClassNameFromPropName(*probe, "anything"),
              std::nullopt);  // a generic object has no value class
    // The class comes from the declaration, so it is known although the pointer is still null.
    EXPECT_EQ(getClassNameFromPropName(*probe, "horalign"), "ZETextAlignType");
    EXPECT_FALSE(setPropertyValue(*probe, Value("x"), "anything"));
    // A dotted path is set, and still answers no.
    EXPECT_FALSE(setPropertyValue(*probe, Value(5), "child.width"));
    // Since the answer is no for both dotted names, the stored 5 is what shows that this path was
    // followed.
    EXPECT_EQ(probe->child->width, 5);
    EXPECT_FALSE(setPropertyValue(*probe, Value(5), "nothing.width"));
    EXPECT_TRUE(getPropertyValueForName(*probe, "nosuch").isNil());
}

TEST(PropertySettingTest, DebugSwitchLogsEachRefusedNameOnce) {
    auto probe = std::make_shared<Probe>();
    const auto lines = testkit::appLogLines(
        [&] {
            setLogsRefusedNames(true);
            // "width" is the one accepted name in this list and so must leave no line; the other
            // four must leave one line each, in this order.
            for (const char* name : {"nosuch", "fixed", "anything", "width", "nothing.width"})
                setPropertyValue(*probe, Value("1"), name);
            setLogsRefusedNames(false);
            // Also a refused name, but the switch is off again, so it must not show up among the
            // captured lines.
            setPropertyValue(*probe, Value("1"), "quiet");
        },
        "refused attribute ");
    const std::vector<std::string> expected = {"refused attribute nosuch", "refused attribute fixed",
                                               "refused attribute anything",
                                               "refused attribute nothing.width"};
    EXPECT_EQ(lines, expected);
}

TEST(PropertySettingTest, ContainersPassAttributesToTheirFirstWidgetSubview) {
    auto container = std::make_shared<platform::View>();
    auto first = std::make_shared<Probe>();
    container->addSubview(first);
    EXPECT_TRUE(setPropertyValue(*container, Value("CENTER"), "horalign"));
    // The container is a plain view without a horalign of its own, so the value has to arrive
    // here, already converted from "CENTER".
    EXPECT_EQ(first->horalign->align, 1);
    EXPECT_TRUE(setPropertyValue(*container, Value("nil"), "text"));  // converted here: no value
    // Set directly on a probe, the text "nil" is stored as the word itself, as the table above has
    // it. By way of a container it arrives as no value, and the text stays empty.
    EXPECT_EQ(first->text, "");
    EXPECT_FALSE(setPropertyValue(*container, Value("1"), "nosuch"));

    // Only the first subview, one level down.
    auto other = std::make_shared<platform::View>();
    auto second = std::make_shared<Probe>();
    // The plain view takes the first place, so the probe behind it must not be tried.
    other->addSubview(std::make_shared<platform::View>());
    other->addSubview(second);
    EXPECT_FALSE(setPropertyValue(*other, Value("CENTER"), "horalign"));
    EXPECT_EQ(second->horalign, nullptr);
}

TEST(PropertySettingTest, EveryObjectCarriesTheStyleAttributes) {
    auto object = std::make_shared<platform::Object>();
    // Before anything is set, a missing name reads as "nil" while the switch nostyle reads as
    // "NO".
    EXPECT_EQ(getPropertyValueForName(*object, "name"), Value("nil"));
    EXPECT_EQ(getPropertyValueForName(*object, "nostyle"), Value("NO"));
    EXPECT_TRUE(setPropertyValue(*object, Value("quotes"), "name"));
    EXPECT_TRUE(setPropertyValue(*object, Value("yes"), "nostyle"));
    EXPECT_TRUE(setPropertyValue(*object, Value("list,grid"), "styletags"));
    EXPECT_EQ(getPropertyValueForName(*object, "name"), Value("quotes"));
    EXPECT_EQ(getPropertyValueForName(*object, "nostyle"), Value("YES"));
    EXPECT_EQ(getPropertyValueForName(*object, "styletags"), Value("list,grid"));
    auto probe = std::make_shared<Probe>();
    EXPECT_TRUE(setPropertyValue(*probe, Value("cell"), "tagname"));
    EXPECT_EQ(getPropertyValueForName(*probe, "tagname"), Value("cell"));
    // Asks a new probe, because the one above now carries "cell" and would hide the default.
    EXPECT_EQ(getPropertyValueForName(*std::make_shared<Probe>(), "tagname"),
              Value("view"));  // a widget's default
    EXPECT_EQ(getPropertyValueForName(*std::make_shared<platform::View>(), "tagname"), Value("nil"));
}

TEST(PropertySettingTest, PropertyNamesAndColourTexts) {
    auto names = getPropertyNames(Probe());
    ASSERT_TRUE(names);
    EXPECT_EQ(names->front(), "flag");
    EXPECT_FALSE(getPropertyNames(Bare()));  // declares none of its own

    auto c = colorFromText("255 0 0 128");
    ASSERT_TRUE(c);
    // Alpha 128 is hex 80. This form puts it first, after a "#", while getHexValue puts it last
    // and has no "#".
    EXPECT_EQ(colorToHexString(*c), "#80ff0000");
    EXPECT_EQ(getHexValue(*c), "ff000080");
    EXPECT_FALSE(colorWithHexString("#12345"));

    // Filled by the function, which writes two entries, so the array needs room for both. It is
    // reused to show that the second call overwrites the 1 and 0 of the first.
    double dash[2];
    LineDashForLineType(0, dash);
    EXPECT_EQ(dash[0], 1);
    EXPECT_EQ(dash[1], 0);
    LineDashForLineType(2, dash);
    EXPECT_EQ(dash[0], 2);
    EXPECT_EQ(dash[1], 2);
    EXPECT_TRUE(IsScaledCellUnit(2));
    EXPECT_FALSE(IsScaledCellUnit(3));
}

}  // namespace
}  // namespace widgets
