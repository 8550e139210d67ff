/*
 * Turns the toolbar's saved state into one text and back. Encoding escapes each text field, then
 * joins fields and records with fixed separators; decoding splits at the records first, then at
 * the fields, and unescapes last. A retitled-button record is itself such a text inside a field,
 * so it gains a second layer of escapes, and each decoding step must remove exactly one.
 */
#include "toolbars/ToolbarStateText.h"

#include <charconv>
#include <cmath>

namespace toolbars {

namespace {
constexpr std::string_view kField = "[*]";
constexpr std::string_view kRecord = "<>";
constexpr std::string_view kButtonField = "[|]";
}  // namespace

std::string escapeStateField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Each separator begins with "[" or "<", so escaping that first character is enough to
        // break it: "a[*]b" becomes "a\[*]b".
        if (c == '\\' || c == '[' || c == '<') out += '\\';
        out += c;
    }
    return out;
}

std::vector<std::string> splitStateText(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < text.size();) {
        // A lone backslash at the end of the text has nothing to escape and is kept as an ordinary
        // character.
        if (text[i] == '\\' && i + 1 < text.size()) {
            parts.back() += text[i + 1];
            i += 2;
        } else if (!separator.empty() && text.substr(i, separator.size()) == separator) {
            parts.emplace_back();
            i += separator.size();
        } else {
            parts.back() += text[i++];
        }
    }
    return parts;
}

// Splits without unescaping, so that a nested field keeps its own escapes for the next split.
std::vector<std::string_view> splitRaw(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            i += 2;
        } else if (text.substr(i, separator.size()) == separator) {
            parts.push_back(text.substr(start, i - start));
            i += separator.size();
            start = i;
        } else {
            ++i;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::string unescape(std::string_view text) {
    // An empty separator matches nowhere, so the single part is the whole text without its
    // escapes.
    return splitStateText(text, {}).front();
}

std::string floatText(float value) {
    if (!std::isfinite(value)) return "0";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

float floatFromText(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '+')) text.remove_prefix(1);
    float value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)ptr;
    if (ec != std::errc() || !std::isfinite(value)) return 0;
    return value;
}

std::string encodeStateEntries(const std::map<std::string, StateEntry>& entries) {
    // Data "1", position -12.5 and no button info under the name "ds" give
    // "ds[*]1[*]-12.5[*][*]<>".
    std::string out;
    for (const auto& [name, entry] : entries) {
        out += escapeStateField(name);
        out += kField;
        out += escapeStateField(entry.currentdata);
        out += kField;
        out += floatText(entry.leftStartPosition);
        out += kField;
        out += escapeStateField(entry.changeButtonInfo);
        out += kField;
        out += kRecord;
    }
    return out;
}

void decodeStateEntries(std::string_view text, std::map<std::string, StateEntry>& entries) {
    if (text.empty()) return;
    for (std::string_view record : splitRaw(text, kRecord)) {
        auto parts = splitRaw(record, kField);
        // The empty piece after the last "<>" has one part and is dropped here. A full record has
        // five parts, the last one empty.
        if (parts.size() < 4) continue;
        StateEntry entry;
        entry.currentdata = unescape(parts[1]);
        entry.leftStartPosition = floatFromText(unescape(parts[2]));
        entry.changeButtonInfo = unescape(parts[3]);
        entries[unescape(parts[0])] = std::move(entry);
    }
}

std::string encodeChangeButtonInfo(const std::vector<std::string>& fields) {
    std::string out;
    for (const auto& f : fields) {
        out += escapeStateField(f);
        out += kButtonField;
    }
    return out;
}

std::vector<std::string> decodeChangeButtonInfo(std::string_view text) {
    if (text.empty()) return {};
    // Because a separator also follows the last field, five encoded fields come back as six parts,
    // the sixth empty.
    return splitStateText(text, kButtonField);
}

}  // namespace toolbars
