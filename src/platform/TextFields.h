// Fields of texts from outside, cut or written in one pass: the placeholders of a URL and the fields of
// a CSV export.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The names between braces of a URL ("{" then at least one character other than "}" then "}"), in
// order. A name longer than kMaxPlaceholderName is no placeholder and is skipped; at most
// kMaxPlaceholders names are collected. Null when there are none.
inline constexpr size_t kMaxPlaceholderName = 256;
inline constexpr size_t kMaxPlaceholders = 1024;
std::optional<std::vector<std::string>> placeholderNames(std::string_view text);

// Appends one CSV field, the one way every export writes them: quoted (quotes doubled) when it holds a
// comma, a quote or a line break. A cell a spreadsheet would run as a formula (leading = + - @, tab or
// carriage return) gets a leading apostrophe, so it opens as the text it is; a signed number as tables
// write it ("-1.25", "+3%", "-1,234.5") stays the number it is.
void appendCsvField(std::string& out, std::string_view value);

}  // namespace platform
