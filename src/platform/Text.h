#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Texts move between all layers as UTF-8.
bool isValidUtf8(std::string_view text);
// The text with every byte that is not part of a UTF-8 sequence made U+FFFD and every NUL dropped.
std::string repairedUtf8(std::string_view text);
// Appends the UTF-8 bytes of a code point (at most U+10FFFF).
void appendUtf8(std::string& out, uint32_t codePoint);

// A text from the server: UTF-8 when valid, otherwise decoded as GB18030. Bytes that are not valid
// GB18030 either become U+FFFD, so nothing is dropped silently.
std::string serverText(std::string_view bytes);

// Converts UTF-8 to GB18030 bytes (for peers that expect them); invalid input yields "".
std::string toGb18030(std::string_view utf8);

// ASCII-only case folding: bytes outside A-Z / a-z are left as they are, so UTF-8 stays intact.
char asciiLower(char c);
char asciiUpper(char c);
std::string asciiLowercase(std::string_view text);
std::string asciiUppercase(std::string_view text);
bool asciiEqualsIgnoreCase(std::string_view a, std::string_view b);
int asciiCompareIgnoreCase(std::string_view a, std::string_view b);
bool asciiStartsWithIgnoreCase(std::string_view text, std::string_view prefix);

// Lenient number reading as the original platform's string conversions do it: leading spaces and tabs
// are skipped, an optional sign is taken, the longest valid prefix is read and the rest ignored; a text
// without a number gives 0. Integers saturate at their type's limits.
int intValue(std::string_view text);
int64_t longLongValue(std::string_view text);
double doubleValue(std::string_view text);
float floatValue(std::string_view text);
// True when, after spaces, an optional sign and leading zeros, the text starts with Y, y, T, t or 1-9.
bool boolValue(std::string_view text);

// Every occurrence of `what` replaced by `with`, the search going on after the replacement; an empty
// `what` changes nothing.
std::string replaceAll(std::string text, std::string_view what, std::string_view with);
// The same, matching `what` without regard to ASCII letter case.
std::string replaceAllIgnoreCase(std::string text, std::string_view what, std::string_view with);

// Files saved by another version are read when both versions have three dot-separated numbers, the
// same first two, and third numbers at most five apart.
bool versionsCompatible(std::string_view a, std::string_view b);

}  // namespace platform
