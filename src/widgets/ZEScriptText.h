#pragma once

#include <string>
#include <string_view>

namespace widgets {

// Pieces of script text made from attribute texts; what goes through here cannot become code.

// A double-quoted script string literal of the text: JSON string escaping, plus U+2028 and U+2029.
// Invalid UTF-8 becomes U+FFFD.
std::string scriptStringLiteral(std::string_view text);

// Whether a name may stand unquoted in script text: identifier characters only (ASCII letters,
// digits, "_" and "$", and any UTF-8 beyond ASCII), not starting with a digit.
bool isScriptIdentifier(std::string_view name);

}  // namespace widgets
