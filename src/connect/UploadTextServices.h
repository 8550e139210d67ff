// The two text services uploads take from the formula subsystems: upper-casing a field name in place
// and comparing names without regard to ASCII case. The formula compiler and interpreter serve the
// same contracts when they are built; uploads sit below them, so they carry their own copy.
#pragma once

#include <cstring>

namespace connection {

// Upper-cases ASCII a to z in place; every other byte stays.
inline void ToUpperInPlace(char* text) {
    if (!text) return;
    for (char* p = text; *p; ++p)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
}

// 0 when the texts are equal after upper-casing ASCII letters, else the sign of the byte comparison;
// compared over at most 127 characters.
inline int StrCaseCompare(const char* a, const char* b) {
    char x[128] = {}, y[128] = {};
    if (a) memcpy(x, a, strnlen(a, sizeof(x) - 1));
    if (b) memcpy(y, b, strnlen(b, sizeof(y) - 1));
    ToUpperInPlace(x);
    ToUpperInPlace(y);
    int c = strcmp(x, y);
    return (c > 0) - (c < 0);
}

}  // namespace connection
