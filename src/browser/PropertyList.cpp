/*
 * Parses the XML into a tree with pugixml, then walks it recursively from the first element inside
 * "plist", turning each element into a platform::Value. Failure is all or nothing: an unknown
 * element, a malformed number or bad base64 anywhere returns null through every level above, so
 * callers never get a partly read list.
 */
#include "browser/PropertyList.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/object/Dictionary.h"

namespace browser {

namespace {

// The root value has depth 0, so depth 64 is still read and 65 fails the whole list. This bounds
// the recursion and with it the stack.
constexpr int kMaxDepth = 64;

int Base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Blanks between the digits are allowed, as the files wrap long data.
std::optional<platform::Value::Bytes> Base64(std::string_view text) {
    platform::Value::Bytes out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        int d = Base64Digit(c);
        if (d < 0) return std::nullopt;
        // Each digit adds six bits at the low end; four digits fill 24 bits, which leave as three
        // bytes from the top down.
        bits = (bits << 6) | static_cast<uint32_t>(d);
        if (++count == 4) {
            out.push_back(static_cast<uint8_t>(bits >> 16));
            out.push_back(static_cast<uint8_t>(bits >> 8));
            out.push_back(static_cast<uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    // A lone digit has only six bits, too few for a byte. Two digits carry 12 bits, of which the
    // low 4 are padding: "TQ==" gives 19 * 64 + 16 = 1232, and 1232 >> 4 = 77, "M". Three carry 18
    // with 2 of padding, so "TWE=" gives "Ma".
    if (count == 1) return std::nullopt;
    if (count == 2) out.push_back(static_cast<uint8_t>(bits >> 4));
    if (count == 3) {
        out.push_back(static_cast<uint8_t>(bits >> 10));
        out.push_back(static_cast<uint8_t>(bits >> 2));
    }
    return out;
}

std::optional<platform::Value> ReadValue(const pugi::xml_node& node, int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    const std::string_view name = node.name();
    const char* text = node.text().get();
    if (name == "dict") {
        platform::Dictionary d;
        // Keys and values are siblings, so each round consumes a pair and then moves k onto the
        // value. A value without a key, or a key without a value, refuses the dictionary.
        for (pugi::xml_node k = node.first_child(); k; k = k.next_sibling()) {
            if (k.type() != pugi::node_element) continue;
            if (std::strcmp(k.name(), "key") != 0) return std::nullopt;
            pugi::xml_node v = k.next_sibling();
            while (v && v.type() != pugi::node_element) v = v.next_sibling();
            if (!v) return std::nullopt;
            auto value = ReadValue(v, depth + 1);
            if (!value) return std::nullopt;
            d.setObject(std::move(*value), k.text().get());
            k = v;
        }
        return platform::Value(std::move(d));
    }
    if (name == "array") {
        platform::Value::Array a;
        for (pugi::xml_node v = node.first_child(); v; v = v.next_sibling()) {
            if (v.type() != pugi::node_element) continue;
            auto value = ReadValue(v, depth + 1);
            if (!value) return std::nullopt;
            a.push_back(std::move(*value));
        }
        return platform::Value(std::move(a));
    }
    if (name == "string" || name == "date") return platform::Value(std::string(text));
    if (name == "true") return platform::Value(true);
    if (name == "false") return platform::Value(false);
    if (name == "integer") {
        // strtoll sets errno on overflow but never clears it, so an old ERANGE would otherwise
        // reject a good number. Empty text and trailing characters, as in "12x", are refused too.
        errno = 0;
        char* end = nullptr;
        long long n = std::strtoll(text, &end, 10);
        if (end == text || *end != 0 || errno == ERANGE) return std::nullopt;
        return platform::Value(static_cast<int64_t>(n));
    }
    if (name == "real") {
        char* end = nullptr;
        double d = std::strtod(text, &end);
        if (end == text || *end != 0) return std::nullopt;
        return platform::Value(d);
    }
    if (name == "data") {
        auto bytes = Base64(text);
        if (!bytes) return std::nullopt;
        return platform::Value::bytes(std::move(*bytes));
    }
    return std::nullopt;
}

}  // namespace

std::optional<platform::Value> ReadPropertyList(std::string_view text) {
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default & ~pugi::parse_doctype)) return std::nullopt;
    pugi::xml_node root = doc.document_element();
    if (!root || std::strcmp(root.name(), "plist") != 0) return std::nullopt;
    // Text and comments before the value are stepped over; elements after the first are not looked
    // at.
    pugi::xml_node value = root.first_child();
    while (value && value.type() != pugi::node_element) value = value.next_sibling();
    if (!value) return std::nullopt;
    return ReadValue(value, 0);
}

}  // namespace browser
