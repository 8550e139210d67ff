#pragma once

// Small text helpers shared by the formula compiler's scanners and compilers.

#include <cstddef>
#include <string>

#include "formula/HHExpressionsKey.h"

namespace formula {

namespace formula_text {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline std::string Trim(const char* text, size_t n) {
    size_t begin = 0, end = n;
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return std::string(text + begin, end - begin);
}

inline std::string Trim(const std::string& s) { return Trim(s.c_str(), s.size()); }

// Upper case of ASCII letters, as the keyword table compares names.
inline std::string Upper(std::string s) {
    ToUpperInPlace(s.data());
    return s;
}

}  // namespace formula_text

}  // namespace formula
