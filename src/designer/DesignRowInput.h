// What the inspector accepts from a typed row: numbers that parse whole and fit, texts within a bound,
// statements that parse. Anything else is refused by the page, which keeps the object as it was.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace designer {

// The most characters a one-line text row takes (names, titles, commands).
inline constexpr size_t kMaxRowTextChars = 1024;
// The most characters a multi-line row takes (formulas, statements, long texts).
inline constexpr size_t kMaxLongTextChars = 65536;

// Characters (code points) of UTF-8 text.
size_t utf8Length(std::string_view text);

// The number a field holds: optional spaces, a sign, digits with an optional fraction and exponent, and
// nothing else; finite in single precision. Integer rows also need the truncated value to fit 32 bits.
// Null, with the reason in `why`, for anything else ("12abc", "1e999", "-", "", "nan").
std::optional<double> parseRowNumber(std::string_view text, bool integer, std::string* why = nullptr);

// Null when the text may be taken; else why not ("longer than 1024 characters").
std::optional<std::string> refuseText(std::string_view text, size_t maxChars);

// Null when the statement parses (or is empty: no statement); else why not.
std::optional<std::string> refuseStatement(std::string_view text);

}  // namespace designer
