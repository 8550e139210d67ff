// Property lists in their XML form, as the application's own settings files hold them.
#pragma once

#include <optional>
#include <string_view>

#include "platform/object/Value.h"

namespace browser {

// The root value: dict as a dictionary, array as a list, string, integer, real, true, false, date
// (its text) and data (its bytes). Null for text that is no property list; nesting deeper than a
// sane settings file is refused.
std::optional<platform::Value> ReadPropertyList(std::string_view text);

}  // namespace browser
