#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"

namespace platform {

class Object;
class Dictionary;

// A dynamic value as boxed values carry them between pages, styles, bindings, scripts and typed
// properties: nothing (null, and the script's undefined), numbers, texts, bytes, lists, ordered
// dictionaries, object references, geometry, colours and XML fragments. Lists and dictionaries are
// shared and immutable once boxed, so copying a Value is cheap.
class Value {
  public:
    enum class Type : uint8_t {
        Null,
        Undefined,
        Boolean,
        Char,  // a one-byte character number, as char-typed properties box it
        Int,
        UInt,
        Double,
        String,
        Bytes,
        Array,
        Dictionary,
        Object,
        Point,
        Size,
        Rect,
        Color,
        Xml,
        Font,
        Transform,
    };

    // The graphics types are the value vocabulary: what a view property declares is what a Value holds.
    using Point = ::platform::Point;
    using Size = ::platform::Size;
    using Rect = ::platform::Rect;
    using Color = ::platform::Color;
    using Font = ::platform::Font;
    using Transform = ::platform::AffineTransform;
    using Array = std::vector<Value>;
    using Bytes = std::vector<uint8_t>;

    Value() : v_() {}
    Value(std::nullptr_t) : v_() {}
    // Out of line: inline, every file that reads this header instantiated the variant's copy and move
    // tables (about a fifth of a small widget file's compile).
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    // Numbers, geometry and colours leave nothing to free: no call for them. A text is freed without
    // the variant's table of destructors.
    ~Value() {
        const size_t i = v_.index();
        if (i < 32 && (kPlainKinds >> i & 1u)) return;
        release();
    }
    Value(bool b) : v_(b) {}
    Value(char c) : v_(CharBox{static_cast<int8_t>(c)}) {}
    Value(signed char c) : v_(CharBox{c}) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                            !std::is_same_v<T, char> && !std::is_same_v<T, signed char>,
                                        int> = 0>
    Value(T n) : v_(boxed(n)) {}
    Value(float d) : v_(static_cast<double>(d)) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s ? s : "")) {}
    // Copied straight into place: a by-value parameter would copy a short text twice.
    Value(const std::string& s) : v_(s) {}
    Value(std::string&& s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Array a);
    Value(Dictionary d);
    Value(std::shared_ptr<Object> o);
    template <class T, std::enable_if_t<std::is_base_of_v<Object, T> && !std::is_same_v<T, Object>, int> = 0>
    Value(std::shared_ptr<T> o) : Value(std::shared_ptr<Object>(std::move(o))) {}
    Value(Point p) : v_(p) {}
    Value(Size s) : v_(s) {}
    Value(Rect r) : v_(r) {}
    Value(Color c) : v_(c) {}
    Value(const Font& f) : v_(f) {}
    Value(Transform t) : v_(t) {}

    static Value null() { return Value(); }
    static Value undefined();
    static Value bytes(Bytes b);
    static Value xml(std::string text);

    Type type() const { return static_cast<Type>(v_.index()); }
    // Null or undefined: no value.
    bool isNil() const { return v_.index() <= 1; }
    bool isNull() const { return type() == Type::Null; }
    bool isUndefined() const { return type() == Type::Undefined; }
    bool isNumber() const;  // bool, char, integers and doubles
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }
    bool isObject() const { return type() == Type::Object; }

    // Number conversions as boxed numbers and texts make them: a text is read leniently (the longest
    // leading number, else 0), a double goes to an integer truncated toward zero and saturated, anything
    // else is 0.
    bool boolValue() const;
    int intValue() const { return static_cast<int>(longLongValue()); }
    int64_t longLongValue() const;
    uint64_t unsignedLongLongValue() const;
    double doubleValue() const;
    float floatValue() const { return static_cast<float>(doubleValue()); }
    // A number's decimal text ("12", "1.5", "1e+20"); a text as it is; "" for anything else.
    std::string stringValue() const;
    // The "%@" form: texts as they are, numbers as stringValue, "(null)" for no value, objects by their
    // description, lists and dictionaries in the platform's bracketed form.
    std::string description() const;

    // Typed access; a value of another type gives the empty or zero form.
    const std::string& string() const {
        const auto* s = std::get_if<std::string>(&v_);
        return s ? *s : emptyString();
    }
    // Makes the value this text: written into the text it holds, if it holds one, with no new value
    // made and moved in (a grid's page step rewrites thousands of texts this way).
    void assignString(std::string_view s) {
        if (auto* held = std::get_if<std::string>(&v_))
            held->assign(s);
        else
            *this = Value(s);
    }
    const Bytes& bytesValue() const;
    const Array& array() const;
    const Dictionary& dictionary() const;
    const std::shared_ptr<Object>& object() const;
    template <class T>
    std::shared_ptr<T> objectAs() const {
        return std::dynamic_pointer_cast<T>(object());
    }
    Point point() const;
    Size size() const;
    Rect rect() const;
    Color color() const;
    // The system font when the value holds no font.
    Font font() const;
    Transform transform() const;
    const std::string& xmlText() const;
    // For an object that stands for plain data (a script's options object): that data as a dictionary
    // or list; null otherwise.
    Value plainValue() const;

    // Key-value coding on a value: a dictionary's entry, an object's key, or for a list the list of its
    // elements' values. Anything else gives null.
    Value valueForKey(std::string_view key) const;
    Value valueForKeyPath(std::string_view keyPath) const;

    // Equality as boxed values compare: numbers by value across kinds (YES equals 1), texts by content,
    // lists and dictionaries element by element, objects by identity.
    bool operator==(const Value& other) const;

  private:
    struct Undef {
        bool operator==(const Undef&) const = default;
    };
    struct CharBox {
        int8_t c;
    };
    struct XmlBox {
        std::string text;
    };
    // The order matches Type.
    using Variant = std::variant<std::monostate, Undef, bool, CharBox, int64_t, uint64_t, double, std::string,
                                 std::shared_ptr<const Bytes>, std::shared_ptr<const Array>,
                                 std::shared_ptr<const Dictionary>, std::shared_ptr<Object>, Point, Size, Rect,
                                 Color, std::shared_ptr<const XmlBox>, Font, Transform>;
    template <class V>
    struct PlainKinds;
    template <class... A>
    struct PlainKinds<std::variant<A...>> {
        static_assert(sizeof...(A) <= 32);
        static constexpr uint32_t mask = [] {
            uint32_t m = 0, bit = 1;
            ((m |= std::is_trivially_destructible_v<A> ? bit : 0u, bit <<= 1), ...);
            return m;
        }();
    };
    // The kinds whose destruction does nothing, one bit per index.
    static constexpr uint32_t kPlainKinds = PlainKinds<Variant>::mask;

    template <class T>
    static auto boxed(T n) {
        if constexpr (std::is_signed_v<T> || sizeof(T) < sizeof(int64_t)) {
            return static_cast<int64_t>(n);
        } else {
            return static_cast<uint64_t>(n);
        }
    }
    static const std::string& emptyString();
    // Frees what the value holds; out of line, so that every destruction site stays a test and a call.
    void release() noexcept;

    // In a union, so that ~Value decides when the variant's own destructor runs.
    union {
        Variant v_;
    };
};

const char* toString(Value::Type type);

}  // namespace platform
