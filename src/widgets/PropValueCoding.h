#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/object/Value.h"
#include "platform/object/ValueCoding.h"

namespace widgets {

using platform::Value;

// The text conversions of the page format live with the value types (platform/object/ValueCoding.h),
// so that scripts and bindings read texts as pages do; widgets name them as the page format does.
using platform::coding::colorComponentFrom;
using platform::coding::colorToHexString;
using platform::coding::colorWithHexString;  // #RGB #ARGB #RRGGBB #AARRGGBB
using platform::coding::getHexValue;
using platform::coding::isNoValueText;
using platform::coding::separatedByString;
using platform::coding::separatedPieces;

// The colour conversion of an attribute text: a hexadecimal form, or three or four decimal bytes.
inline std::optional<platform::Color> colorFromText(std::string_view text) {
    return platform::coding::color(text);
}

}  // namespace widgets
