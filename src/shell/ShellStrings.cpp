/*
 * Turns colour texts into integers, trims text, breaks statements onto lines and searches without
 * regard to case. The functions keep no state and return new values.
 */
#include "shell/ShellStrings.h"

#include <algorithm>
#include <cctype>

namespace shell {

namespace NSStringZE {

namespace {

// Stops at the first character that is no hex digit: "7G" gives 7 and "G7" gives 0.
int HexValue(std::string_view two) {
    int v = 0;
    for (char c : two) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;  // read only as far as the digits go
        v = v * 16 + d;
    }
    return v;
}

}  // namespace

uint32_t strToColor(std::string_view text) {
    std::string s(text);
    // Padding to six also keeps the substr calls below in range. "FF8000" gives 0xFF0080FF; "FF"
    // becomes "0000FF" and gives 0xFFFF0000.
    if (s.size() <= 5) s.insert(0, 6 - s.size(), '0');
    const uint32_t r = static_cast<uint32_t>(HexValue(std::string_view(s).substr(0, 2)));
    const uint32_t g = static_cast<uint32_t>(HexValue(std::string_view(s).substr(2, 2)));
    const uint32_t b = static_cast<uint32_t>(HexValue(std::string_view(s).substr(4, 2)));
    return r | (g << 8) | (b << 16) | 0xFF000000u;
}

std::string trim(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// For example, "a; b;c" becomes "a;", "b;" and "c" on three lines, with no break after the last.
std::string AddBreak(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] != ';') continue;
        out += "\r\n";
        while (i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\r' || text[i + 1] == '\n')) ++i;
    }
    return out;
}

bool hasString(std::string_view text, std::string_view part) {
    auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    // An empty part is found even in an empty text, where the search returns end().
    return it != text.end() || part.empty();
}

}  // namespace NSStringZE

}  // namespace shell
