#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object/Object.h"
#include "platform/ui/View.h"
#include "widgets/PropValueCoding.h"
#include "widgets/ZEUIView.h"

namespace widgets {

// The one road from attribute texts (page files, style sheets, saved state, bindings, scripts) to
// typed properties of any object, and back. A text is converted by the property's own type
// (platform/object/ValueCoding.h, or the text conversion of the property's class), the same way
// Object::setValue converts it, so every road stores the same value.

// The name of the value class serving a property of the object ("NSNumber", "NSValue", "NSColor",
// "NSArray", "NSString", "NSObject", or a class with a text conversion of its own such as
// "ZETextAlignType"), or nothing (unknown name, or a declared type with no value class). `readOnly`
// is written only for a property that was found.
std::optional<std::string> getClassNameFromPropName(const platform::Object& object, std::string_view name,
                                                    bool* readOnly = nullptr);

// Sets a property from a text or an already typed value; true when the object has a writable
// property of that name with a value class (a text the property refuses is logged and changes
// nothing). Unknown names fall back to the first subview of a view when that is a widget, then to
// dotted key paths (set, but answered false).
bool setPropertyValue(platform::Object& object, const Value& value, std::string_view name);

// The property's value as its value class writes it ("YES", "1 2 3 4", "255 0 0 255", "striped",
// "nil"), or the raw value for properties without one and for XML elements.
Value getPropertyValueForName(const platform::Object& object, std::string_view name);

// The names the object's class itself declares; nothing when it declares none.
std::optional<std::vector<std::string>> getPropertyNames(const platform::Object& object);

// Debug switch: one log line for every attribute or style name an object refused.
void setLogsRefusedNames(bool on);

}  // namespace widgets
