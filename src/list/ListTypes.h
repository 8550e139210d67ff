// The list's small value types: row order (push modes), layout kind (groups) and the highlight of
// the row under the mouse. Each reads and writes its own attribute text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/object/Object.h"

namespace list {

class ZEDisplayMode : public platform::Object {
    HX_OBJECT(platform::Object)
    ZEDisplayMode() = default;
    explicit ZEDisplayMode(uint8_t mode) : model(mode) {}
    uint8_t model = 0;
    bool isNormal() const { return model == 0; }
    bool isPush() const { return model == 1; }
    bool isReversePush() const { return model == 2; }
    static platform::Value objectWithPropVal(std::string_view text);
    static std::optional<std::string> stringWithPropVal(const platform::Value& value);
};

class ZEListType : public platform::Object {
    HX_OBJECT(platform::Object)
    ZEListType() = default;
    explicit ZEListType(uint8_t t) : type(t) {}
    uint8_t type = 0;
    void setType(uint8_t t) { type = t; }
    bool isNormal() const { return type == 0; }
    bool isGroupColumn() const { return type == 1; }
    bool isGroupRow() const { return type == 2; }
    bool isGroup() const { return type == 1 || type == 2; }
    static platform::Value objectWithPropVal(std::string_view text);
    static std::optional<std::string> stringWithPropVal(const platform::Value& value);
};

class ZESlideModeType : public platform::Object {
    HX_OBJECT(platform::Object)
    ZESlideModeType() = default;
    explicit ZESlideModeType(uint8_t m) : mode(m) {}
    uint8_t mode = 0;
    bool isNone() const { return mode == 0; }
    bool isBackground() const { return mode == 1; }
    bool isForeground() const { return mode == 2; }
    bool isLine() const { return mode == 3; }
    // No value for a text outside the vocabulary.
    static platform::Value objectWithPropVal(std::string_view text);
    static std::optional<std::string> stringWithPropVal(const platform::Value& value);
};

}  // namespace list
