#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/Text.h"
#include "platform/object/Dictionary.h"
#include "platform/object/Value.h"
#include "platform/object/ValueCoding.h"

namespace platform {

class Object;
class Class;

// The declared type of a property, method argument or result.
enum class PropertyType : uint8_t {
    Boolean,
    Char,
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    UInt64,
    Float,
    Double,
    String,
    Bytes,
    Array,
    Dictionary,
    Object,  // an object of a class (Property::className names it)
    Point,
    Size,
    Rect,
    Color,
    Xml,
    Font,
    Transform,
    Enum,  // a number that texts may give by its name
    Any,   // a Value of any kind
};

const char* toString(PropertyType type);
// Numbers and structures, which have no "no value".
bool isScalar(PropertyType type);

// Conversion between a C++ type and Value. fromValue gives nothing when the value cannot become a T
// (a list given to a number, an object of another class); texts become numbers leniently and numbers
// are stored at the type's width, truncated, as boxed numbers do it.
// Specialise it for further types (a graphics colour or rectangle) next to those types.
template <class T, class Enable = void>
struct ValueTraits;

// Numbers: texts go through the number conversion of attribute texts (ValueCoding.h), so "yes",
// "#FF0000" and "1e3" give what a page attribute gives; numbers are stored at the type's width,
// truncated, as boxed numbers do it. No value, and a non-finite number, are refused.
namespace detail {
inline std::optional<Value> numberOf(const Value& v, bool unsignedWide) {
    if (v.isString()) return coding::number(v.string(), unsignedWide);
    if (!v.isNumber()) return std::nullopt;
    if (v.type() == Value::Type::Double && !std::isfinite(v.doubleValue())) return std::nullopt;
    return v;
}
}  // namespace detail

template <>
struct ValueTraits<bool> {
    static constexpr PropertyType kType = PropertyType::Boolean;
    static Value toValue(bool b) { return Value(b); }
    static std::optional<bool> fromValue(const Value& v) {
        if (int64_t i; v.isString() && coding::plainInteger(v.string(), i)) return i != 0;
        auto n = detail::numberOf(v, false);
        if (!n) return std::nullopt;
        return n->boolValue();
    }
};

template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr PropertyType kType = [] {
        if constexpr (std::is_same_v<T, char> || std::is_same_v<T, signed char>)
            return PropertyType::Char;
        else if constexpr (sizeof(T) == 1)
            return PropertyType::UInt8;
        else if constexpr (sizeof(T) == 2)
            return std::is_signed_v<T> ? PropertyType::Int16 : PropertyType::UInt16;
        else if constexpr (sizeof(T) == 4)
            return std::is_signed_v<T> ? PropertyType::Int32 : PropertyType::UInt32;
        else
            return std::is_signed_v<T> ? PropertyType::Int64 : PropertyType::UInt64;
    }();
    static Value toValue(T n) { return Value(n); }
    static std::optional<T> fromValue(const Value& v) {
        // A plain integer text, what page attributes mostly give, read without boxing it first; at the
        // type's width as the boxed reading stores it.
        if (int64_t i; v.isString() && coding::plainInteger(v.string(), i)) return static_cast<T>(i);
        auto n = detail::numberOf(v, kType == PropertyType::UInt64);
        if (!n) return std::nullopt;
        if constexpr (std::is_signed_v<T>) {
            return static_cast<T>(n->longLongValue());
        } else {
            return static_cast<T>(n->unsignedLongLongValue());
        }
    }
};

template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static constexpr PropertyType kType =
        sizeof(T) == sizeof(float) ? PropertyType::Float : PropertyType::Double;
    static Value toValue(T d) { return Value(static_cast<double>(d)); }
    static std::optional<T> fromValue(const Value& v) {
        auto n = detail::numberOf(v, false);
        if (!n) return std::nullopt;
        const T d = static_cast<T>(n->doubleValue());
        // A double beyond a float's range.
        if (!std::isfinite(d)) return std::nullopt;
        // No negative zero, whose text "-0" would read back as the integer 0.
        return d + T(0);
    }
};

template <>
struct ValueTraits<std::string> {
    static constexpr PropertyType kType = PropertyType::String;
    static Value toValue(const std::string& s) { return Value(s); }
    // A number becomes its decimal text and no value the empty text; other kinds are refused.
    static std::optional<std::string> fromValue(const Value& v) {
        if (v.isString()) return v.string();
        if (v.isNumber()) return v.stringValue();
        if (v.isNil()) return std::string();
        if (v.type() == Value::Type::Xml) return v.xmlText();
        return std::nullopt;
    }
};

template <>
struct ValueTraits<Value> {
    static constexpr PropertyType kType = PropertyType::Any;
    static Value toValue(const Value& v) { return v; }
    static std::optional<Value> fromValue(const Value& v) { return v; }
};

// A list; a text is a list of colours.
template <>
struct ValueTraits<Value::Array> {
    static constexpr PropertyType kType = PropertyType::Array;
    static Value toValue(const Value::Array& a) { return Value(a); }
    static std::optional<Value::Array> fromValue(const Value& v) {
        if (v.isArray()) return v.array();
        if (v.isNil()) return Value::Array();
        if (v.isString()) return coding::colorList(v.string()).value_or(Value::Array());
        return std::nullopt;
    }
};

template <>
struct ValueTraits<Dictionary> {
    static constexpr PropertyType kType = PropertyType::Dictionary;
    static Value toValue(const Dictionary& d) { return Value(d); }
    static std::optional<Dictionary> fromValue(const Value& v) {
        if (v.isDictionary()) return v.dictionary();
        if (v.isNil()) return Dictionary();
        // A script's options object.
        if (Value plain = v.plainValue(); plain.isDictionary()) return plain.dictionary();
        return std::nullopt;
    }
};

// Geometry, colours, fonts and transforms take their own kind, the attribute texts of their forms
// (ValueCoding.h), and from scripts lists of numbers and the records scripts read them as ({x, y},
// {red, green, blue, alpha}). A point also serves as a size and the other way round, since a page file
// writes both as two numbers. Colours also take packed 0xAABBGGRR numbers.
namespace detail {
template <class T, size_t N, class Make>
std::optional<T> fromNumbers(const Value& v, Make make) {
    auto n = coding::numberList(v);
    if (!n || n->size() != N) return std::nullopt;
    return make(*n);
}
// A script's record of this kind.
inline std::optional<Value> fromRecord(const Value& v, std::initializer_list<Value::Type> kinds) {
    if (!v.isObject() && !v.isDictionary()) return std::nullopt;
    auto made = coding::fromFields(v);
    if (!made || std::find(kinds.begin(), kinds.end(), made->type()) == kinds.end()) return std::nullopt;
    return made;
}
}  // namespace detail

template <>
struct ValueTraits<Point> {
    static constexpr PropertyType kType = PropertyType::Point;
    static Value toValue(Point p) { return Value(p); }
    static std::optional<Point> fromValue(const Value& v) {
        if (v.type() == Value::Type::Point || v.type() == Value::Type::Size) return v.point();
        if (v.isString()) return coding::point(v.string());
        if (auto r = detail::fromRecord(v, {Value::Type::Point, Value::Type::Size})) return r->point();
        return detail::fromNumbers<Point, 2>(v, [](const auto& n) { return Point{n[0], n[1]}; });
    }
};

template <>
struct ValueTraits<Size> {
    static constexpr PropertyType kType = PropertyType::Size;
    static Value toValue(Size s) { return Value(s); }
    static std::optional<Size> fromValue(const Value& v) {
        if (v.type() == Value::Type::Point || v.type() == Value::Type::Size) return v.size();
        if (v.isString()) return coding::size(v.string());
        if (auto r = detail::fromRecord(v, {Value::Type::Point, Value::Type::Size})) return r->size();
        return detail::fromNumbers<Size, 2>(v, [](const auto& n) { return Size{n[0], n[1]}; });
    }
};

template <>
struct ValueTraits<Rect> {
    static constexpr PropertyType kType = PropertyType::Rect;
    static Value toValue(const Rect& r) { return Value(r); }
    static std::optional<Rect> fromValue(const Value& v) {
        if (v.type() == Value::Type::Rect) return v.rect();
        if (v.isString()) return coding::rect(v.string());
        if (auto r = detail::fromRecord(v, {Value::Type::Rect})) return r->rect();
        return detail::fromNumbers<Rect, 4>(v, [](const auto& n) { return Rect(n[0], n[1], n[2], n[3]); });
    }
};

template <>
struct ValueTraits<Color> {
    static constexpr PropertyType kType = PropertyType::Color;
    static Value toValue(const Color& c) { return Value(c); }
    static std::optional<Color> fromValue(const Value& v) {
        if (v.type() == Value::Type::Color) return v.color();
        if (v.isString()) return coding::color(v.string());
        if (v.type() == Value::Type::Int || v.type() == Value::Type::UInt) {
            uint64_t packed = v.unsignedLongLongValue();
            if (packed > 0xFFFFFFFFull) return std::nullopt;
            return Color::fromInt(static_cast<uint32_t>(packed));
        }
        if (auto r = detail::fromRecord(v, {Value::Type::Color})) return r->color();
        return std::nullopt;
    }
};

template <>
struct ValueTraits<Font> {
    static constexpr PropertyType kType = PropertyType::Font;
    static Value toValue(const Font& f) { return Value(f); }
    static std::optional<Font> fromValue(const Value& v) {
        if (v.type() == Value::Type::Font) return v.font();
        if (v.isString()) return coding::font(v.string());
        if (v.isNil()) return Font();
        return std::nullopt;
    }
};

template <>
struct ValueTraits<AffineTransform> {
    static constexpr PropertyType kType = PropertyType::Transform;
    static Value toValue(const AffineTransform& t) { return Value(t); }
    static std::optional<AffineTransform> fromValue(const Value& v) {
        if (v.type() == Value::Type::Transform) return v.transform();
        if (v.isString()) return coding::transform(v.string());
        return detail::fromNumbers<AffineTransform, 6>(
            v, [](const auto& n) { return AffineTransform{n[0], n[1], n[2], n[3], n[4], n[5]}; });
    }
};

// The names an enum's values take in attribute texts. Specialise next to the enum, at namespace
// scope (HX_ENUM_NAMES); an enum without names takes numbers and decimal texts only.
template <class E>
struct EnumNames {
    static constexpr bool kDeclared = false;
};

#define HX_ENUM_NAMES(Enum, ...)                                                     \
    template <>                                                                      \
    struct platform::EnumNames<Enum> {                                               \
        static constexpr bool kDeclared = true;                                      \
        static constexpr std::pair<std::string_view, Enum> kNames[] = {__VA_ARGS__}; \
    }

// An enum with names boxes as its name, so that saved state, bindings and scripts read "striped",
// and takes its names in any letter case or the numbers of its values; any other name or number is
// refused. An enum without names takes any integer.
template <class E>
struct ValueTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
    static constexpr PropertyType kType = PropertyType::Enum;
    static Value toValue(E e) {
        if constexpr (EnumNames<E>::kDeclared) {
            for (const auto& [name, value] : EnumNames<E>::kNames)
                if (value == e) return Value(name);
        }
        return Value(static_cast<int64_t>(e));
    }
    static std::optional<E> fromValue(const Value& v) {
        std::optional<int64_t> n;
        if (v.isString()) {
            if constexpr (EnumNames<E>::kDeclared) {
                for (const auto& [name, value] : EnumNames<E>::kNames) {
                    if (asciiEqualsIgnoreCase(name, v.string())) return value;
                }
            }
            n = coding::integer(v.string());
        } else if (v.isNumber() && v.doubleValue() == static_cast<double>(v.longLongValue())) {
            n = v.longLongValue();
        }
        if (!n) return std::nullopt;
        if constexpr (EnumNames<E>::kDeclared) {
            for (const auto& entry : EnumNames<E>::kNames)
                if (static_cast<int64_t>(entry.second) == *n) return entry.second;
            return std::nullopt;
        }
        return static_cast<E>(*n);
    }
};

// An optional value: no value clears it, and so do the no-value texts ("", "nil", "null") except for
// a text, which takes them as they are.
template <class T>
struct ValueTraits<std::optional<T>> {
    static constexpr PropertyType kType = ValueTraits<T>::kType;
    static Value toValue(const std::optional<T>& o) { return o ? ValueTraits<T>::toValue(*o) : Value(); }
    static std::optional<std::optional<T>> fromValue(const Value& v) {
        if (v.isNil()) return std::optional<T>();
        if (kType != PropertyType::String && v.isString() && coding::isNoValueText(v.string()))
            return std::optional<T>();
        auto converted = ValueTraits<T>::fromValue(v);
        if (!converted) return std::nullopt;
        return std::optional<T>(std::move(*converted));
    }
};

template <>
struct ValueTraits<Value::Bytes> {
    static constexpr PropertyType kType = PropertyType::Bytes;
    static Value toValue(const Value::Bytes& b) { return Value::bytes(b); }
    static std::optional<Value::Bytes> fromValue(const Value& v) {
        if (v.type() == Value::Type::Bytes) return v.bytesValue();
        if (v.isString()) return Value::Bytes(v.string().begin(), v.string().end());
        if (v.isNil()) return Value::Bytes();
        return std::nullopt;
    }
};

// An attribute text as an object of the class: its own text conversion (or its nearest base class's)
// gives the object or no value; a class without one gives the text itself. Defined in Class.cpp.
Value objectFromText(const Class& cls, std::string_view text);

// Objects: no value is the null pointer; an object of another class is refused. A text becomes an
// object through its class's text conversion; an object of any class takes no text.
template <class T>
struct ValueTraits<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static constexpr PropertyType kType = PropertyType::Object;
    static Value toValue(const std::shared_ptr<T>& o) { return Value(std::shared_ptr<Object>(o)); }
    static std::optional<std::shared_ptr<T>> fromValue(const Value& v) {
        if (v.isNil()) return std::shared_ptr<T>();
        if constexpr (!std::is_same_v<T, Object>) {
            if (v.isString()) {
                Value made = objectFromText(T::staticClass(), v.string());
                if (made.isNil()) return std::shared_ptr<T>();
                if (auto typed = std::dynamic_pointer_cast<T>(made.object())) return typed;
                return std::nullopt;
            }
        }
        if (!v.isObject()) return std::nullopt;
        if constexpr (std::is_same_v<T, Object>) {
            return v.object();
        } else {
            auto typed = std::dynamic_pointer_cast<T>(v.object());
            if (!typed) return std::nullopt;
            return typed;
        }
    }
};

template <class T>
using ValueTraitsOf = ValueTraits<std::remove_cv_t<std::remove_reference_t<T>>>;

// The value a method argument takes: the converted value; a missing argument (no value) takes the
// type's empty value. Nothing when a value was given that does not convert: the call is then not made.
template <class T>
std::optional<std::remove_cv_t<std::remove_reference_t<T>>> argumentValue(const Value& v) {
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    auto converted = ValueTraits<U>::fromValue(v);
    if (converted) return converted;
    if (v.isNil()) return U{};
    return std::nullopt;
}

}  // namespace platform
