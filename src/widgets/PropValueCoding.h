#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/object/Value.h"
#include "platform/object/ValueTraits.h"

namespace widgets {

using platform::Value;

// A value class: the text conversion of the page format for one kind of property value.
// objectWithPropVal turns an attribute text into a value (null for no value); stringWithPropVal
// turns a value back into its attribute text (nothing for a value of another kind). The declared
// type of the property is passed so numbers are read at its width.
struct ValueClass {
    std::string name;
    Value (*objectWithPropVal)(std::string_view text, platform::PropertyType declared) = nullptr;
    std::optional<std::string> (*stringWithPropVal)(const Value& value) = nullptr;
    bool convertsText = true;  // false for the text class: a text property takes the text unchanged
};

// Value classes by name: the base pair ("NSObject"), "NSNumber", "NSValue" (geometry), "NSColor",
// "NSArray" (colour lists), "NSString", and the widget value types (ZEBaseDefine.h).
const ValueClass* valueClassNamed(std::string_view name);
void registerValueClass(ValueClass valueClass);

// The empty text, "nil" and "null" in any letter case.
bool isNoValueText(std::string_view text);
// The separator rule: at commas (pieces trimmed of blanks and tabs) when the text has one, else at
// single blanks; empty pieces dropped.
std::vector<std::string> separatedPieces(std::string_view text);
// Splits at a separator, dropping empty pieces and trimming blanks and tabs.
std::vector<std::string> separatedByString(std::string_view text, std::string_view separator);

// Colours as page files write them.
std::optional<platform::Color> colorWithHexString(std::string_view text);  // #RGB #ARGB #RRGGBB #AARRGGBB
double colorComponentFrom(std::string_view text, size_t start, size_t length);
std::string colorToHexString(const platform::Color& c);  // "#aarrggbb"
std::string getHexValue(const platform::Color& c);       // "rrggbbaa"
// The colour conversion of an attribute text: a hexadecimal form, or three or four decimal bytes.
std::optional<platform::Color> colorFromText(std::string_view text);

}  // namespace widgets
