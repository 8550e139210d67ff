// The text forms of the layer toolbar's saved state: the per-data-set records ("[*]" after each field,
// "<>" after each record) and the retitled-button record ("[|]" after each field). Names and values
// are escaped with a backslash before "\", "[" and "<", so that separators inside them survive;
// texts written without escapes read as before.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace toolbars {

// What the toolbar remembers of one data set.
struct StateEntry {
    std::string currentdata;
    float leftStartPosition = 0;
    std::string changeButtonInfo;
    bool operator==(const StateEntry&) const = default;
};

std::string escapeStateField(std::string_view text);
// Splits at the separator outside escapes, unescaping each part; the part after the last separator
// is kept (empty when the text ends with one).
std::vector<std::string> splitStateText(std::string_view text, std::string_view separator);

// Splits at the separator outside escapes and keeps the escapes (for texts nested in a field).
std::vector<std::string_view> splitRaw(std::string_view text, std::string_view separator);
std::string unescape(std::string_view text);

// The records of every entry, in key order.
std::string encodeStateEntries(const std::map<std::string, StateEntry>& entries);
// Adds or replaces the entries of the text's records with at least four fields; others are skipped.
void decodeStateEntries(std::string_view text, std::map<std::string, StateEntry>& entries);

// Five fields, each followed by "[|]".
std::string encodeChangeButtonInfo(const std::vector<std::string>& fields);
// The fields; fewer than five means the text names no retitling.
std::vector<std::string> decodeChangeButtonInfo(std::string_view text);

// The shortest decimal text that reads back as the same single-precision number ("-12.5", "0").
std::string floatText(float value);
// A single-precision number from its text; 0 for text that is no finite number.
float floatFromText(std::string_view text);

}  // namespace toolbars
