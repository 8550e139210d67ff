#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/object/Dictionary.h"
#include "platform/object/Value.h"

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
    Any,  // a Value of any kind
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

template <>
struct ValueTraits<bool> {
    static constexpr PropertyType kType = PropertyType::Boolean;
    static Value toValue(bool b) { return Value(b); }
    static std::optional<bool> fromValue(const Value& v) {
        if (!v.isNumber() && !v.isString()) return std::nullopt;
        return v.boolValue();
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
        if (!v.isNumber() && !v.isString()) return std::nullopt;
        if constexpr (std::is_signed_v<T>) {
            return static_cast<T>(v.longLongValue());
        } else {
            return static_cast<T>(v.unsignedLongLongValue());
        }
    }
};

template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static constexpr PropertyType kType =
        sizeof(T) == sizeof(float) ? PropertyType::Float : PropertyType::Double;
    static Value toValue(T d) { return Value(static_cast<double>(d)); }
    static std::optional<T> fromValue(const Value& v) {
        if (!v.isNumber() && !v.isString()) return std::nullopt;
        return static_cast<T>(v.doubleValue());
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

template <>
struct ValueTraits<Value::Array> {
    static constexpr PropertyType kType = PropertyType::Array;
    static Value toValue(const Value::Array& a) { return Value(a); }
    static std::optional<Value::Array> fromValue(const Value& v) {
        if (v.isArray()) return v.array();
        if (v.isNil()) return Value::Array();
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
        return std::nullopt;
    }
};

// Geometry takes its own kind; a point also serves as a size and the other way round, since a page
// file writes both as two numbers.
template <>
struct ValueTraits<Value::Point> {
    static constexpr PropertyType kType = PropertyType::Point;
    static Value toValue(Value::Point p) { return Value(p); }
    static std::optional<Value::Point> fromValue(const Value& v) {
        if (v.type() == Value::Type::Point || v.type() == Value::Type::Size) return v.point();
        return std::nullopt;
    }
};

template <>
struct ValueTraits<Value::Size> {
    static constexpr PropertyType kType = PropertyType::Size;
    static Value toValue(Value::Size s) { return Value(s); }
    static std::optional<Value::Size> fromValue(const Value& v) {
        if (v.type() == Value::Type::Point || v.type() == Value::Type::Size) return v.size();
        return std::nullopt;
    }
};

template <>
struct ValueTraits<Value::Rect> {
    static constexpr PropertyType kType = PropertyType::Rect;
    static Value toValue(Value::Rect r) { return Value(r); }
    static std::optional<Value::Rect> fromValue(const Value& v) {
        if (v.type() == Value::Type::Rect) return v.rect();
        return std::nullopt;
    }
};

template <>
struct ValueTraits<Value::Color> {
    static constexpr PropertyType kType = PropertyType::Color;
    static Value toValue(Value::Color c) { return Value(c); }
    static std::optional<Value::Color> fromValue(const Value& v) {
        if (v.type() == Value::Type::Color) return v.color();
        return std::nullopt;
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

// Objects: no value is the null pointer; an object of another class is refused.
template <class T>
struct ValueTraits<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static constexpr PropertyType kType = PropertyType::Object;
    static Value toValue(const std::shared_ptr<T>& o) { return Value(std::shared_ptr<Object>(o)); }
    static std::optional<std::shared_ptr<T>> fromValue(const Value& v) {
        if (v.isNil()) return std::shared_ptr<T>();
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

// The value a method argument takes: the converted value, or the type's empty value when the script
// or caller passed something that does not convert.
template <class T>
std::remove_cv_t<std::remove_reference_t<T>> coerceValue(const Value& v) {
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    auto converted = ValueTraits<U>::fromValue(v);
    if (converted) return std::move(*converted);
    return U{};
}

}  // namespace platform
