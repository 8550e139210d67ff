/*
 * Implements a dynamically typed value held in one variant, with conversions, log text, key lookup
 * and equality that all branch on the kind held. Arrays, dictionaries, bytes and XML text sit
 * behind shared pointers to const data, so copying a value shares its contents and nothing changes
 * them in place. Reads do not fail on a wrong kind: conversions give zero or empty text, and
 * accessors give an empty result. Key lookup walks dictionaries and arrays here and hands over to
 * an object once it meets one.
 */
#include "platform/object/Value.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "platform/Text.h"
#include "platform/object/Dictionary.h"
#include "platform/object/Object.h"

namespace platform {

namespace {

// Returned by the reference accessors when the value holds another kind. They live for the whole
// program, so such a reference does not point at a temporary.
const std::string kEmptyString;
const Value::Bytes kEmptyBytes;
const Value::Array kEmptyArray;
const Dictionary kEmptyDictionary;
const std::shared_ptr<Object> kNoObject;

// Truncates toward zero; values outside the 64-bit range saturate and NaN gives 0, where a plain cast
// would be undefined.
int64_t doubleToInt64(double d) {
    if (std::isnan(d)) return 0;
    // The literal rounds to 2^63 as a double, the first value that no longer fits, so the
    // comparison must include equality.
    if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

// Negative input goes through the signed conversion and wraps as an integer cast does: -1.0 gives
// 2^64-1, while -0.5 truncates to 0. Casting a double of -1 or below straight to unsigned would be
// undefined.
uint64_t doubleToUInt64(double d) {
    if (std::isnan(d)) return 0;
    if (d < 0) return static_cast<uint64_t>(doubleToInt64(d));
    if (d >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(d);
}

std::string formatDouble(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    return fmt::format("{}", d);
}

void describeInto(const Value& v, std::string& out, int depth);

void indent(std::string& out, int depth) {
    out.append(static_cast<size_t>(depth) * 4, ' ');
}

// Writes the value at the current position and starts new lines only inside containers, so a
// nested one opens right after its "key = " and closes at the indent of its own depth. An array of
// 1 and 2 at depth 0 gives "(", then "1," and "2" on lines indented by four spaces, then ")". An
// empty array still takes two lines.
void describeInto(const Value& v, std::string& out, int depth) {
    switch (v.type()) {
        case Value::Type::Array: {
            const auto& a = v.array();
            out += "(";
            for (size_t i = 0; i < a.size(); ++i) {
                out += "\n";
                indent(out, depth + 1);
                describeInto(a[i], out, depth + 1);
                if (i + 1 < a.size()) out += ",";
            }
            out += "\n";
            indent(out, depth);
            out += ")";
            break;
        }
        case Value::Type::Dictionary: {
            out += "{";
            for (const auto& [key, value] : v.dictionary()) {
                out += "\n";
                indent(out, depth + 1);
                out += key;
                out += " = ";
                describeInto(value, out, depth + 1);
                out += ";";
            }
            out += "\n";
            indent(out, depth);
            out += "}";
            break;
        }
        default:
            // Value::description calls back into this function for arrays and dictionaries, so
            // both need their own case above; falling through to here would recurse without end.
            out += v.description();
    }
}

}  // namespace

Value::Value(const Value& other) : v_(other.v_) {}
// The moved-from value keeps its kind, but a shared kind is left with an empty pointer, so assign
// to it before reading its contents again.
Value::Value(Value&& other) noexcept : v_(std::move(other.v_)) {
    // Backs the noexcept promise: a kind whose move could throw would end the program here.
    // Vectors also rely on that promise to move their elements when growing instead of copying
    // them.
    static_assert(std::is_nothrow_move_constructible_v<Variant> && std::is_nothrow_move_assignable_v<Variant>);
}
Value& Value::operator=(const Value& other) {
    v_ = other.v_;
    return *this;
}
Value& Value::operator=(Value&& other) noexcept {
    v_ = std::move(other.v_);
    return *this;
}

Value::Value(Array a) : v_(std::make_shared<const Array>(std::move(a))) {}
Value::Value(Dictionary d) : v_(std::make_shared<const Dictionary>(std::move(d))) {}
// A null pointer leaves a default value, not an object kind holding nothing. valueForKey and
// plainValue depend on this when they call through object() without a check.
Value::Value(std::shared_ptr<Object> o) : v_() {
    if (o) v_ = std::move(o);
}

// Ends the life of the contents without resetting the variant, so v_ must not be read, assigned or
// destroyed again afterwards.
void Value::release() noexcept {
    // A text, the common kind that holds anything, freed directly; the rest by the variant.
    if (auto* s = std::get_if<std::string>(&v_))
        std::destroy_at(s);
    else
        v_.~Variant();
}

const std::string& Value::emptyString() {
    return kEmptyString;
}

// A kind of its own: it does not compare equal to null, though both convert to zero and to empty
// text.
Value Value::undefined() {
    Value v;
    v.v_ = Undef{};
    return v;
}

Value Value::bytes(Bytes b) {
    Value v;
    v.v_ = std::make_shared<const Bytes>(std::move(b));
    return v;
}

// The box keeps XML apart from ordinary strings: the same text in both kinds compares unequal, and
// stringValue gives nothing for XML while description gives the text.
Value Value::xml(std::string text) {
    Value v;
    v.v_ = std::make_shared<const XmlBox>(XmlBox{std::move(text)});
    return v;
}

// Goes by kind, not content: the string "12" is not a number here, though the conversions below
// parse it.
bool Value::isNumber() const {
    switch (type()) {
        case Type::Boolean:
        case Type::Char:
        case Type::Int:
        case Type::UInt:
        case Type::Double:
            return true;
        default:
            return false;
    }
}

bool Value::boolValue() const {
    switch (type()) {
        case Type::Boolean:
            return std::get<bool>(v_);
        case Type::Char:
            return std::get<CharBox>(v_).c != 0;
        case Type::Int:
            return std::get<int64_t>(v_) != 0;
        case Type::UInt:
            return std::get<uint64_t>(v_) != 0;
        // Tested without truncation, so 0.5 is true even though longLongValue gives 0 for it; NaN
        // is true as well.
        case Type::Double:
            return std::get<double>(v_) != 0;
        case Type::String:
            // The qualifier is needed: inside the class, the plain name finds this member instead
            // of the free function that parses text.
            return platform::boolValue(std::get<std::string>(v_));
        default:
            return false;
    }
}

int64_t Value::longLongValue() const {
    switch (type()) {
        case Type::Boolean:
            return std::get<bool>(v_) ? 1 : 0;
        case Type::Char:
            return std::get<CharBox>(v_).c;
        case Type::Int:
            return std::get<int64_t>(v_);
        case Type::UInt:
            // Values above the signed maximum wrap to negative: 2^64-1 gives -1. Callers that may
            // hold such numbers should use unsignedLongLongValue.
            return static_cast<int64_t>(std::get<uint64_t>(v_));
        case Type::Double:
            return doubleToInt64(std::get<double>(v_));
        case Type::String:
            return platform::longLongValue(std::get<std::string>(v_));
        default:
            return 0;
    }
}

uint64_t Value::unsignedLongLongValue() const {
    switch (type()) {
        case Type::UInt:
            return std::get<uint64_t>(v_);
        // Converted directly, because the signed route would saturate: 1e19 stays
        // 10000000000000000000 here but would stop at 9223372036854775807.
        case Type::Double:
            return doubleToUInt64(std::get<double>(v_));
        default:
            return static_cast<uint64_t>(longLongValue());
    }
}

double Value::doubleValue() const {
    switch (type()) {
        case Type::Double:
            return std::get<double>(v_);
        // Has its own case because the default goes through the signed integer, which would turn
        // 2^64-1 into -1.0.
        case Type::UInt:
            return static_cast<double>(std::get<uint64_t>(v_));
        case Type::String:
            return platform::doubleValue(std::get<std::string>(v_));
        default:
            return static_cast<double>(longLongValue());
    }
}

// Booleans and chars print as their number, so true gives "1". Containers, objects and structures
// give empty text; description is the one that renders them.
std::string Value::stringValue() const {
    switch (type()) {
        case Type::Boolean:
        case Type::Char:
        case Type::Int:
            return std::to_string(longLongValue());
        case Type::UInt:
            return std::to_string(std::get<uint64_t>(v_));
        case Type::Double:
            return formatDouble(std::get<double>(v_));
        case Type::String:
            return std::get<std::string>(v_);
        default:
            return {};
    }
}

std::string Value::description() const {
    switch (type()) {
        case Type::Null:
            return "(null)";
        case Type::Undefined:
            return "undefined";
        case Type::Bytes: {
            std::string out = "<";
            const auto& b = bytesValue();
            for (size_t i = 0; i < b.size(); ++i) {
                // Groups bytes by four: five bytes 01 to 05 print as "<01020304 05>".
                if (i && i % 4 == 0) out += ' ';
                out += fmt::format("{:02x}", b[i]);
            }
            return out + ">";
        }
        case Type::Array:
        case Type::Dictionary: {
            std::string out;
            describeInto(*this, out, 0);
            return out;
        }
        case Type::Object:
            return Object::describe(object().get());
        case Type::Point: {
            auto p = point();
            return fmt::format("{{{}, {}}}", formatDouble(p.x), formatDouble(p.y));
        }
        case Type::Size: {
            auto s = size();
            return fmt::format("{{{}, {}}}", formatDouble(s.width), formatDouble(s.height));
        }
        case Type::Rect: {
            auto r = rect();
            // Doubled braces print one literal brace, so the result looks like "{{1.5, 2.5}, {3.5,
            // 4.5}}".
            return fmt::format("{{{{{}, {}}}, {{{}, {}}}}}", formatDouble(r.x()), formatDouble(r.y()),
                               formatDouble(r.width()), formatDouble(r.height()));
        }
        case Type::Color: {
            auto c = color();
            return fmt::format("sRGB {} {} {} {}", formatDouble(c.red()), formatDouble(c.green()),
                               formatDouble(c.blue()), formatDouble(c.alpha()));
        }
        case Type::Font:
            return font().description();
        case Type::Transform: {
            auto t = transform();
            return fmt::format("[{} {} {} {} {} {}]", formatDouble(t.a), formatDouble(t.b), formatDouble(t.c),
                               formatDouble(t.d), formatDouble(t.tx), formatDouble(t.ty));
        }
        case Type::Xml:
            return xmlText();
        default:
            return stringValue();
    }
}

const Value::Bytes& Value::bytesValue() const {
    const auto* b = std::get_if<std::shared_ptr<const Bytes>>(&v_);
    return b ? **b : kEmptyBytes;
}

const Value::Array& Value::array() const {
    const auto* a = std::get_if<std::shared_ptr<const Array>>(&v_);
    return a ? **a : kEmptyArray;
}

const Dictionary& Value::dictionary() const {
    const auto* d = std::get_if<std::shared_ptr<const Dictionary>>(&v_);
    return d ? **d : kEmptyDictionary;
}

// The reference points into this value, so assigning to the value changes or ends it. Copy the
// pointer to keep the object alive across calls that might do so.
const std::shared_ptr<Object>& Value::object() const {
    const auto* o = std::get_if<std::shared_ptr<Object>>(&v_);
    return o ? *o : kNoObject;
}

Value::Point Value::point() const {
    if (const auto* p = std::get_if<Point>(&v_)) return *p;
    // A size reads as a point and the reverse, but the two kinds still compare unequal in
    // operator==.
    if (const auto* s = std::get_if<Size>(&v_)) return {s->width, s->height};
    return {};
}

Value::Size Value::size() const {
    if (const auto* s = std::get_if<Size>(&v_)) return *s;
    // A point stands for a size (two numbers in a page file are read as a point).
    if (const auto* p = std::get_if<Point>(&v_)) return {p->x, p->y};
    return {};
}

Value::Rect Value::rect() const {
    const auto* r = std::get_if<Rect>(&v_);
    return r ? *r : Rect{};
}

Value::Color Value::color() const {
    const auto* c = std::get_if<Color>(&v_);
    return c ? *c : Color{0, 0, 0, 0};
}

Font Value::font() const {
    const auto* f = std::get_if<Font>(&v_);
    return f ? *f : Font();
}

Value::Transform Value::transform() const {
    const auto* t = std::get_if<Transform>(&v_);
    return t ? *t : Transform();
}

const std::string& Value::xmlText() const {
    const auto* x = std::get_if<std::shared_ptr<const XmlBox>>(&v_);
    return x ? (*x)->text : kEmptyString;
}

// Only objects are asked; a dictionary or array gives an empty value here, not itself.
Value Value::plainValue() const {
    return isObject() ? object()->plainValue() : Value();
}

Value Value::valueForKey(std::string_view key) const {
    switch (type()) {
        case Type::Dictionary:
            return dictionary().objectForKey(key);
        case Type::Object:
            return object()->valueForKey(key);
        // Asks each element and keeps one result per element, so positions match the source array.
        // Elements that cannot answer contribute an empty value instead of being dropped.
        case Type::Array: {
            Array out;
            out.reserve(array().size());
            for (const auto& element : array()) out.push_back(element.valueForKey(key));
            return Value(std::move(out));
        }
        default:
            return Value();
    }
}

Value Value::valueForKeyPath(std::string_view keyPath) const {
    size_t dot = keyPath.find('.');
    if (dot == std::string_view::npos) return valueForKey(keyPath);
    // An object gets the whole remaining path, so its own path lookup handles it. For other kinds
    // one component is taken at a time: "a.b.c" looks up "a", then asks that result for "b.c". A
    // missing step gives an empty value, which answers the rest with empty values too.
    if (type() == Type::Object) return object()->valueForKeyPath(keyPath);
    return valueForKey(keyPath.substr(0, dot)).valueForKeyPath(keyPath.substr(dot + 1));
}

bool Value::operator==(const Value& other) const {
    if (isNumber() && other.isNumber()) {
        Type a = type(), b = other.type();
        // Large integers round when compared as doubles: 2^53 and 2^53+1 both equal the double
        // 2^53 but not each other. NaN equals nothing, itself included.
        if (a == Type::Double || b == Type::Double) return doubleValue() == other.doubleValue();
        if (a == Type::UInt || b == Type::UInt) {
            const Value& u = a == Type::UInt ? *this : other;
            const Value& s = a == Type::UInt ? other : *this;
            // Without this check an Int of -1 would cast to 2^64-1 and equal that unsigned number.
            if (s.type() != Type::UInt && s.longLongValue() < 0) return false;
            return u.unsignedLongLongValue() == s.unsignedLongLongValue();
        }
        return longLongValue() == other.longLongValue();
    }
    // Only numbers compare across kinds; the string "1" never equals the number 1.
    if (type() != other.type()) return false;
    switch (type()) {
        case Type::Null:
        case Type::Undefined:
            return true;
        case Type::String:
            return string() == other.string();
        case Type::Bytes:
            return bytesValue() == other.bytesValue();
        case Type::Array:
            return array() == other.array();
        case Type::Dictionary:
            return dictionary() == other.dictionary();
        case Type::Object:
            // Objects are equal only when they are the same instance, whereas containers compare
            // their contents.
            return object() == other.object();
        case Type::Point:
            return point() == other.point();
        case Type::Size:
            return size() == other.size();
        case Type::Rect:
            return rect() == other.rect();
        case Type::Color:
            return color() == other.color();
        case Type::Xml:
            return xmlText() == other.xmlText();
        case Type::Font:
            return font() == other.font();
        case Type::Transform:
            return transform() == other.transform();
        // Numbers were settled above, so a kind lands here only if it has no case. Give a new kind
        // one, or two identical values of it will compare unequal.
        default:
            return false;
    }
}

const char* toString(Value::Type type) {
    switch (type) {
        case Value::Type::Null:
            return "null";
        case Value::Type::Undefined:
            return "undefined";
        case Value::Type::Boolean:
            return "bool";
        case Value::Type::Char:
            return "char";
        case Value::Type::Int:
            return "int";
        case Value::Type::UInt:
            return "uint";
        case Value::Type::Double:
            return "double";
        case Value::Type::String:
            return "string";
        case Value::Type::Bytes:
            return "bytes";
        case Value::Type::Array:
            return "array";
        case Value::Type::Dictionary:
            return "dictionary";
        case Value::Type::Object:
            return "object";
        case Value::Type::Point:
            return "point";
        case Value::Type::Size:
            return "size";
        case Value::Type::Rect:
            return "rect";
        case Value::Type::Color:
            return "color";
        case Value::Type::Xml:
            return "xml";
        case Value::Type::Font:
            return "font";
        case Value::Type::Transform:
            return "transform";
    }
    // Reached only by a value outside the listed kinds; leaving out a default lets the compiler
    // warn when a new kind has no name.
    return "?";
}

}  // namespace platform
