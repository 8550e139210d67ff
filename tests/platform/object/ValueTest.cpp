/*
 * Checks how a Value converts, stores, shares, prints and compares. The table tests push inputs
 * through setValue on a fresh object and read them back with valueForKey, so they cover the boxed
 * conversion and the typed property together. Instrument supplies properties bound mostly to
 * fields, and Gauge supplies integer properties bound to setters, so that both routes can be held
 * to the same results. The remaining tests cover ownership of held contents, text round trips,
 * dictionary order and equality.
 */
#include "platform/object/Value.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "TestModel.h"
#include "platform/object/Dictionary.h"
#include "platform/object/ValueCoding.h"

using namespace platform;
using modeltest::Instrument;

namespace {

// One input with the result expected from each of the four conversions, which can disagree about
// the same text.
struct NumberCase {
    Value input;
    bool boolValue;
    int64_t longLongValue;
    double doubleValue;
    std::string stringValue;
};

TEST(ValueTest, BoxedConversionsTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The readings differ on purpose. "1e3" is 1 as an integer, which stops at the e, but 1000 as
    // a double. "YES" is true though its number is 0, and "0x10" stops after the first 0. The
    // double 1e20 is clamped to the largest int64_t, whereas the largest uint64_t keeps its bits
    // and reads as -1.
    const NumberCase cases[] = {
        {Value("12.5"), true, 12, 12.5, "12.5"},
        {Value("  42abc"), true, 42, 42, "  42abc"},
        {Value("-7"), true, -7, -7, "-7"},
        {Value("1e3"), true, 1, 1000, "1e3"},
        {Value("YES"), true, 0, 0, "YES"},
        {Value("no"), false, 0, 0, "no"},
        {Value("0x10"), false, 0, 0, "0x10"},
        {Value(""), false, 0, 0, ""},
        {Value("９"), false, 0, 0, "９"},  // full-width digits are no number
        {Value(12.9), true, 12, 12.9, "12.9"},
        {Value(-12.9), true, -12, -12.9, "-12.9"},
        {Value(12.0), true, 12, 12, "12"},
        {Value(1e20), true, std::numeric_limits<int64_t>::max(), 1e20, "1e+20"},
        {Value(nan), true, 0, nan, "nan"},
        {Value(true), true, 1, 1, "1"},
        {Value('A'), true, 65, 65, "65"},
        {Value(std::numeric_limits<uint64_t>::max()), true, -1, 18446744073709551615.0,
         "18446744073709551615"},
        {Value(), false, 0, 0, ""},
        {Value::undefined(), false, 0, 0, ""},
        {Value(Value::Array{Value(1)}), false, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.description());
        EXPECT_EQ(c.input.boolValue(), c.boolValue);
        EXPECT_EQ(c.input.longLongValue(), c.longLongValue);
        // NaN is unequal to itself, so EXPECT_DOUBLE_EQ would fail even on the right answer.
        if (std::isnan(c.doubleValue)) {
            EXPECT_TRUE(std::isnan(c.input.doubleValue()));
        } else {
            EXPECT_DOUBLE_EQ(c.input.doubleValue(), c.doubleValue);
        }
        EXPECT_EQ(c.input.stringValue(), c.stringValue);
    }
}

// Numbers and texts stored into typed properties: at the property's width, truncated toward zero.
TEST(ValueTest, StoringIntoPropertiesTable) {
    struct Case {
        const char* key;
        Value input;
        Value expected;
    };
    // Integers too wide for a property keep their low bits: 300 in flag is 300 - 256 = 44, 70000
    // in shortValue is 70000 - 65536 = 4464, and -1 in mask is 4294967295. Going past int64_t,
    // from the double 1e20 or from a long text, clamps to the maximum instead. Colours have two
    // byte orders: the text "#80FF0000" is alpha, red, green, blue, while the integer 0x800000FF
    // holds alpha on top and red in the lowest byte, so both give half-transparent red.
    const Case cases[] = {
        {"lot", Value("12.5"), Value(12)},
        {"lot", Value(12.9), Value(12)},
        {"lot", Value(-12.9), Value(-12)},
        {"lot", Value(true), Value(1)},
        {"flag", Value(300), Value(static_cast<int8_t>(44))},
        {"flag", Value("65"), Value('A')},
        {"level", Value(-1), Value(255)},
        {"shortValue", Value(70000), Value(4464)},
        {"mask", Value(-1), Value(4294967295u)},
        {"volume", Value(1e20), Value(std::numeric_limits<int64_t>::max())},
        {"volume", Value("9223372036854775808"), Value(std::numeric_limits<int64_t>::max())},
        // Plain integer texts (read in one pass up to 18 digits) read as the general reading does.
        {"lot", Value("-120"), Value(-120)},
        {"lot", Value("+7"), Value(7)},
        {"lot", Value("007"), Value(7)},
        {"lot", Value("-0"), Value(0)},
        {"lot", Value("12x"), Value(12)},
        {"lot", Value("-"), Value(0)},
        {"volume", Value("999999999999999999"), Value(int64_t{999999999999999999})},
        {"volume", Value("-9223372036854775808"), Value(std::numeric_limits<int64_t>::min())},
        {"mask", Value("4294967295"), Value(4294967295u)},
        {"ratio", Value("0.5"), Value(0.5)},
        {"price", Value("12"), Value(12.0)},
        {"price", Value(" 1e3 "), Value(1000.0)},
        {"active", Value("true"), Value(true)},
        {"active", Value("YES"), Value(true)},
        {"active", Value("no"), Value(false)},
        {"active", Value(2), Value(true)},
        {"code", Value(12), Value("12")},
        {"code", Value(1.5), Value("1.5")},
        {"code", Value(), Value("")},
        {"frame", Value(Value::Rect{1, 2, 3, 4}), Value(Value::Rect{1, 2, 3, 4})},
        {"origin", Value(Value::Size{5, 6}), Value(Value::Point{5, 6})},
        {"tint", Value(Value::Color{1, 0, 0, 1}), Value(Value::Color{1, 0, 0, 1})},
        {"anything", Value(Value::Array{Value(1), Value("x")}), Value(Value::Array{Value(1), Value("x")})},
        // Attribute texts and packed integers of the graphics types.
        {"frame", Value("{{1, 2}, {3, 4.5}}"), Value(Rect(1, 2, 3, 4.5))},
        {"frame", Value("1 2 3 4"), Value(Rect(1, 2, 3, 4))},
        {"frame", Value("1 2 3 x"), Value(Rect(1, 2, 3, 0))},  // pieces read leniently
        {"frame", Value(Value::Array{Value(1), Value(2), Value(3), Value(4)}), Value(Rect(1, 2, 3, 4))},
        {"origin", Value("{5, -6}"), Value(Point{5, -6})},
        {"extent", Value("7,8"), Value(Size{7, 8})},
        {"tint", Value("#FF0000"), Value(Color(1, 0, 0))},
        {"tint", Value("#80FF0000"), Value(Color::fromRGB255(255, 0, 0, 128))},  // alpha first
        {"tint", Value("#FF00"), Value(Color(1, 0, 0))},
        {"tint", Value("255 0 0 128"), Value(Color::fromRGB255(255, 0, 0, 128))},
        {"tint", Value(0x800000FFu), Value(Color::fromRGB255(255, 0, 0, 128))},
        {"background", Value("#0000ff"), Value(Color(0, 0, 1))},
        {"background", Value(), Value()},
        {"font", Value("Helvetica-Bold 12"), Value(Font("Helvetica", 12, FontWeight::kBold))},
        {"font", Value("PingFang SC,14"), Value(Font("PingFang SC", 14))},
        {"font", Value("Menlo"), Value(Font("Menlo", 13))},
        {"transform", Value("[2 0 0 2 10 20]"), Value(AffineTransform{2, 0, 0, 2, 10, 20})},
        // An enum with names boxes as its name.
        {"side", Value("TOP"), Value("top")},
        {"side", Value("2"), Value("right")},
        {"side", Value(1), Value("top")},
    };
    // A new object for each case keeps one store from hiding the failure of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " <- " + c.input.description());
        auto object = std::make_shared<Instrument>();
        EXPECT_TRUE(object->setValue(c.input, c.key));
        Value stored = object->valueForKey(c.key);
        EXPECT_EQ(stored, c.expected) << stored.description();
        // Equality crosses numeric types, as in Value(1) == Value(1.0), so the type needs a check
        // of its own.
        EXPECT_EQ(stored.type(), c.expected.type());
    }
}

// Integer properties with setters, each of its own width.
class Gauge : public Object {
    HX_OBJECT(Object)

    int8_t tick() const { return tick_; }
    void setTick(int8_t v) { tick_ = v; }
    uint8_t level() const { return level_; }
    void setLevel(uint8_t v) { level_ = v; }
    uint32_t mask() const { return mask_; }
    // Takes its argument by const reference, so the table also covers a setter whose parameter is
    // not a plain value.
    void setMask(const uint32_t& v) { mask_ = v; }
    int64_t volume() const { return volume_; }
    void setVolume(int64_t v) { volume_ = v; }
    uint64_t serial() const { return serial_; }
    void setSerial(uint64_t v) { serial_ = v; }

    int8_t tick_ = 0;
    uint8_t level_ = 0;
    uint32_t mask_ = 0;
    int64_t volume_ = 0;
    uint64_t serial_ = 0;
};

}  // namespace

// Every key here names a getter and setter pair, so a converted integer must be handed over as the
// setter's parameter type rather than written into a field.
HX_CLASS(Gauge) {
    c.declare({
        property("tick", &Gauge::tick, &Gauge::setTick),
        property("level", &Gauge::level, &Gauge::setLevel),
        property("mask", &Gauge::mask, &Gauge::setMask),
        property("volume", &Gauge::volume, &Gauge::setVolume),
        property("serial", &Gauge::serial, &Gauge::setSerial),
    });
}

namespace {

// Integer setters given texts: plain integers are stored at the setter's width as the boxed reading
// stores them, other texts take the general reading, and texts that are no number are refused.
TEST(ValueTest, IntegerSettersTakeTextsAsTheBoxedReadingDoes) {
    struct Case {
        const char* key;
        const char* text;
        // An empty optional means that setValue must return false, which differs from expecting a
        // stored zero.
        std::optional<Value> expected;  // nothing: refused, the old value kept
    };
    // Wrapping follows the setter's width: "300" becomes 44 in the unsigned level, "200" becomes
    // 200 - 256 = -56 in the signed tick, and "-1" fills serial with ones. The signed 64-bit
    // volume clamps "9223372036854775808" to its maximum. In mask "1e3" gives 1000, although
    // longLongValue reads the same text as 1. "yes" counts as 1, but "nil" and the empty text are
    // refused.
    const Case cases[] = {
        {"level", "120", Value(120)},
        {"level", "300", Value(44)},
        {"level", "-1", Value(255)},
        {"tick", "200", Value(-56)},
        {"tick", "+7", Value(7)},
        {"mask", "-1", Value(4294967295u)},
        {"serial", "-1", Value(std::numeric_limits<uint64_t>::max())},
        {"serial", "18446744073709551615", Value(std::numeric_limits<uint64_t>::max())},
        {"volume", "-999999999999999999", Value(int64_t{-999999999999999999})},
        {"volume", "9223372036854775808", Value(std::numeric_limits<int64_t>::max())},
        // Not plain: the general reading, leniently.
        {"level", "12x", Value(12)},
        {"level", " 7", Value(7)},
        {"mask", "1e3", Value(1000)},
        {"tick", "yes", Value(1)},
        {"level", "", std::nullopt},
        {"level", "nil", std::nullopt},
        {"volume", "inf", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " <- \"" + c.text + "\"");
        auto gauge = std::make_shared<Gauge>();
        // The refused cases use level and volume. Starting these at 9 rather than 0 shows the
        // difference between a refusal and a stored zero.
        gauge->level_ = 9;
        gauge->volume_ = 9;
        const Value before = gauge->valueForKey(c.key);
        EXPECT_EQ(gauge->setValue(Value(c.text), c.key), c.expected.has_value());
        // A refused text has no expected value, so the comparison falls back to what was read
        // before the store.
        EXPECT_EQ(gauge->valueForKey(c.key), c.expected.value_or(before));
    }
}

// What a value holds is released when it is destroyed or given another value, and copies share it.
TEST(ValueTest, CopiesMovesAndReassignmentsReleaseWhatTheyHeld) {
    auto object = std::make_shared<Object>();
    const std::string longText(64, 'x');  // on the heap, not inside the string
    {
        // With the local pointer this makes two owners, and the copy below makes three.
        Value held(object);
        Value copy = held;
        EXPECT_EQ(object.use_count(), 3);
        // Moving hands over the reference, so the count stays at 3 instead of rising to 4.
        Value moved = std::move(copy);
        EXPECT_EQ(object.use_count(), 3);
        // Giving moved a text drops its reference, leaving the local pointer and held.
        moved = Value(longText);
        EXPECT_EQ(object.use_count(), 2);
        // held gives up the last reference inside a Value, and from here shares or copies the long
        // text.
        held = moved;
        EXPECT_EQ(object.use_count(), 1);
        EXPECT_EQ(held.string(), longText);
        // Reassigning one holder of the text must leave the other one readable.
        moved = Value(5);
        EXPECT_EQ(moved.intValue(), 5);
        EXPECT_EQ(held.string(), longText);
        // Containers own what they contain: the list takes the count from 1 to 2 and the
        // dictionary to 3.
        Value list(Value::Array{Value(object), Value(longText)});
        Value inDictionary(Dictionary{{"o", Value(object)}});
        EXPECT_EQ(object.use_count(), 3);
        held = Value(Rect(1, 2, 3, 4));
        EXPECT_EQ(held.rect(), Rect(1, 2, 3, 4));
        // A text assigned in place: over a text (a copy taken before keeps the old one), over an object
        // (released), over a number.
        Value text(longText);
        // Guards against an in-place assignment that writes through to a text another Value still
        // holds.
        const Value before = text;
        text.assignString("short");
        EXPECT_EQ(text.string(), "short");
        EXPECT_EQ(before.string(), longText);
        text.assignString(longText + "y");
        EXPECT_EQ(text.string(), longText + "y");
        Value wasObject(object);
        EXPECT_EQ(object.use_count(), 4);
        // The reference taken by wasObject must go when the text replaces it, so the count returns
        // from 4 to 3.
        wasObject.assignString("o");
        EXPECT_TRUE(wasObject.isString());
        EXPECT_EQ(object.use_count(), 3);
        moved.assignString("5");
        EXPECT_EQ(moved.string(), "5");
    }
    // Leaving the block destroys the list and the dictionary, which held the last two extra
    // references.
    EXPECT_EQ(object.use_count(), 1);
}

// Values that do not fit a property are refused and the property keeps its value.
TEST(ValueTest, RefusedValuesLeavePropertyUnchanged) {
    struct Case {
        const char* key;
        Value input;
    };
    // Leniency ends at the shape of the input. "1 2 3 x" is accepted elsewhere with a last piece
    // of 0, but "1 2 3" lacks a fourth piece. 1e400 overflows a double, "#FF000" has five digits,
    // 0x1FFFFFFFF needs 33 bits where a packed colour has 32, and "[1 0 0 1]" has four numbers
    // where a transform takes six.
    const Case cases[] = {
        {"lot", Value(Value::Array{Value(1)})},
        {"lot", Value()},                 // no value for a number
        {"frame", Value("1 2 3")},        // three numbers are no rectangle
        {"frame", Value("1 2 1e400 4")},  // nor is a non-finite number
        {"origin", Value("{1, 2}}x")},
        {"tint", Value("#FF000")},  // no colour: logged, never black
        {"tint", Value("notAColor")},
        {"tint", Value("0xFF00FF00")},
        {"lot", Value("inf")},
        {"price", Value(std::numeric_limits<double>::quiet_NaN())},
        {"tint", Value(0x1FFFFFFFFll)},
        {"tint", Value(1.5)},
        {"font", Value("Helvetica 0")},
        {"transform", Value("[1 0 0 1]")},
        {"side", Value("middle")},  // no such name
        {"side", Value(7)},         // no such value
        {"background", Value("#12")},
        {"frame", Value::undefined()},                      // no value for a structure
        {"underlying", Value(std::make_shared<Object>())},  // an object of another class
        {"params", Value(3)},
        {"serial", Value(9)},  // read-only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " <- " + c.input.description());
        auto object = std::make_shared<Instrument>();
        // Seeded with values other than the defaults, so that a refusal which resets the property
        // or half writes it shows up in the comparison below.
        object->lot = 5;
        object->frame = {1, 1, 1, 1};
        object->tint = Color(0.2, 0.4, 0.6);
        object->background = Color(0.5, 0.5, 0.5);
        object->side = modeltest::Side::kRight;
        object->params.setObject(Value(1), "a");
        // Read through the same key as the later check, so both sides are boxed alike.
        Value before = object->valueForKey(c.key);
        EXPECT_FALSE(object->setValue(c.input, c.key));
        EXPECT_EQ(object->valueForKey(c.key), before);
    }
}

// Every typed value writes an attribute text that reads back to the same value.
TEST(ValueTest, AttributeTextsReadBack) {
    const Value values[] = {Value(Rect(1.5, -2, 300, 4)),
                            Value(Point{3, 4}),
                            Value(Size{5, 6.25}),
                            Value(Color::fromRGB255(1, 2, 3, 4)),
                            Value(Font("Helvetica", 11, FontWeight::kBold, true)),
                            Value(AffineTransform{1, 0.5, 0, 1, -3, 4}),
                            Value(12),
                            Value(2.5),
                            Value("text")};
    // Paired with values by index. The loop runs over the size of values, so a value added there
    // needs its key at the same position here.
    const char* keys[] = {"frame", "origin", "extent", "tint", "font", "transform", "lot", "price", "code"};
    for (size_t i = 0; i < std::size(values); ++i) {
        std::string text = coding::attributeText(values[i]);
        SCOPED_TRACE(std::string(keys[i]) + " <- " + text);
        auto object = std::make_shared<Instrument>();
        // The text goes in as an ordinary string Value, so the property's own type decides how it
        // is parsed.
        EXPECT_TRUE(object->setValue(Value(text), keys[i]));
        EXPECT_EQ(object->valueForKey(keys[i]), values[i]);
    }
}

TEST(ValueTest, DictionaryKeepsInsertionOrderAndFindsByHash) {
    Dictionary d;
    // Inserted downwards from k20 to k1, so insertion order differs from both numeric and
    // alphabetical order.
    for (int i = 20; i > 0; --i) d.setObject(Value(i), "k" + std::to_string(i));
    d.setObject(Value("replaced"), "k15");  // keeps its place
    ASSERT_TRUE(d.removeObjectForKey("k20"));
    // Removing a key that is already gone reports false and is no error.
    EXPECT_FALSE(d.removeObjectForKey("k20"));
    auto keys = d.allKeys();
    ASSERT_EQ(keys.size(), 19u);
    EXPECT_EQ(keys.front(), "k19");
    // After k20 is gone the order is k19, k18, k17, k16, k15, so the replaced entry is still at
    // index 4 and did not move to the end.
    EXPECT_EQ(keys[4], "k15");
    EXPECT_EQ(d.objectForKey("k15"), Value("replaced"));
    EXPECT_EQ(d.objectForKey("k1"), Value(1));
    EXPECT_TRUE(d.objectForKey("missing").isNull());

    Dictionary small{{"b", Value(1)}, {"a", Value(2)}};
    EXPECT_EQ(small.allKeys(), (std::vector<std::string>{"b", "a"}));
    // Order is kept for listing but ignored by equality.
    EXPECT_EQ(small, (Dictionary{{"a", Value(2)}, {"b", Value(1)}}));
}

TEST(ValueTest, EqualityAndDescription) {
    EXPECT_EQ(Value(true), Value(1));
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_EQ(Value(std::numeric_limits<uint64_t>::max()), Value(std::numeric_limits<uint64_t>::max()));
    // Both have the same 64 bits, and longLongValue gives -1 for either, so equality has to take
    // the sign into account.
    EXPECT_FALSE(Value(-1) == Value(std::numeric_limits<uint64_t>::max()));
    // Numbers compare across their types, but a text never equals a number here, even when it
    // would convert to it.
    EXPECT_FALSE(Value("1") == Value(1));
    EXPECT_FALSE(Value() == Value::undefined());
    auto a = std::make_shared<Object>();
    EXPECT_EQ(Value(a), Value(a));
    // Objects compare by identity: two separate plain objects are unequal.
    EXPECT_FALSE(Value(a) == Value(std::make_shared<Object>()));

    EXPECT_EQ(Value().description(), "(null)");
    // A null pointer boxed as an object describes itself just as an empty Value does.
    EXPECT_EQ(Value(std::shared_ptr<Object>()).description(), "(null)");
    Value nested(Dictionary{{"code", Value("600000")}, {"rows", Value(Value::Array{Value(1), Value(2)})}});
    // Each nesting level indents by four more spaces; dictionary entries end in semicolons, while
    // list elements are separated by commas with none after the last.
    EXPECT_EQ(nested.description(), "{\n    code = 600000;\n    rows = (\n        1,\n        2\n    );\n}");
    // Bytes print in hex in groups of four, so the fifth byte stands after a space.
    EXPECT_EQ(Value::bytes({0xde, 0xad, 0xbe, 0xef, 0x01}).description(), "<deadbeef 01>");
    EXPECT_EQ(Value::xml("<a/>").xmlText(), "<a/>");
}

}  // namespace
