/*
 * Cuts texts at literal separators: into all parts, or just the piece before the first or after
 * the last one. Matching is by exact bytes, and the results are copies that outlive the input.
 */
#include "connect/StringZE.h"

#include <cstring>

namespace connection::NSStringZE {

namespace {

std::string_view Trim(std::string_view s) {
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::vector<std::string> separatedByString(std::string_view text, std::string_view separator,
                                           bool deleteEmpty, bool trimSpace) {
    std::vector<std::string> parts;
    auto add = [&](std::string_view part) {
        if (trimSpace) part = Trim(part);
        if (deleteEmpty && part.empty()) return;
        parts.emplace_back(part);
    };
    // find() matches an empty separator without moving on, so the loop below would never end.
    if (separator.empty()) {
        add(text);
        return parts;
    }
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string_view::npos;
         start = at + separator.size())
        add(text.substr(start, at - start));
    // The rest after the last separator is a part too: "a,,b" gives "a", "" and "b", or two parts
    // with deleteEmpty.
    add(text.substr(start));
    return parts;
}

std::string getLeft(std::string_view text, const char* separator) {
    if (separator == nullptr || *separator == 0) return {};
    size_t at = text.find(separator);
    return at == std::string_view::npos ? std::string() : std::string(text.substr(0, at));
}

// "a.b.c" with "." gives "c" here and "a" from getLeft; the middle is in neither.
std::string getRight(std::string_view text, const char* separator) {
    if (separator == nullptr || *separator == 0) return {};
    size_t at = text.rfind(separator);
    return at == std::string_view::npos ? std::string()
                                        : std::string(text.substr(at + std::strlen(separator)));
}

}  // namespace connection::NSStringZE
