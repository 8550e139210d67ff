// Texts that may be absent, declared as properties: property<LooseText>("name", &Class::field) reads no
// value as nil, and stores nil as no text and any other value as its text.
#pragma once

#include "platform/object/ClassBuilder.h"

#include <optional>
#include <string>

namespace data {

struct LooseText {
    static constexpr platform::PropertyType kType = platform::PropertyType::Any;
    static platform::Value toValue(const std::optional<std::string>& text) {
        return text ? platform::Value(*text) : platform::Value();
    }
    static std::optional<std::optional<std::string>> fromValue(const platform::Value& v) {
        if (v.isNil()) return std::optional<std::string>();
        return std::optional<std::string>(v.stringValue());
    }
};

}  // namespace data
