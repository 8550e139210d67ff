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

// The one road from attribute texts (page files, style sheets, saved state, bindings) to typed
// properties of any object, and back.

// The value class serving a property of the object, or null (unknown name, or a declared type with
// no value class). `readOnly` is written only for a property that was found.
const ValueClass* getClassNameFromPropName(const platform::Object& object, std::string_view name,
                                           bool* readOnly = nullptr);

// Sets a property from a text (converted by its value class) or an already typed value; true when a
// property took it. Unknown names fall back to the first subview of a view when that is a widget,
// then to dotted key paths (set, but answered false).
bool setPropertyValue(platform::Object& object, const Value& value, std::string_view name);

// The property's value as its value class writes it ("YES", "1 2 3 4", "255 0 0 255", "nil"), or the
// raw value for properties without one.
Value getPropertyValueForName(const platform::Object& object, std::string_view name);

// The names the object's class itself declares; nothing when it declares none.
std::optional<std::vector<std::string>> getPropertyNames(const platform::Object& object);

// Debug switch: one log line for every attribute or style name an object refused.
void setLogsRefusedNames(bool on);

}  // namespace widgets
