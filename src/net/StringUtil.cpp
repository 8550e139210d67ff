/*
 * Stateless text helpers: the formatters return new strings, while ToLowerInPlace overwrites the
 * caller's own characters.
 */
#include "net/StringUtil.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

namespace HalvexBase {

std::string FormatString(const char* fmt, ...) {
    char buf[2048] = {0};
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    return std::string(buf);
}

// Three characters go out per byte, which the reserve matches exactly: bytes 0x0A 0xFF give "0A FF
// " with its trailing space.
std::string HexDump(const void* bytes, size_t count) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(count * 3);
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        out.push_back(kDigits[p[i] >> 4]);
        out.push_back(kDigits[p[i] & 0x0F]);
        out.push_back(' ');
    }
    return out;
}

std::string ByteToHex(uint8_t byte) {
    // Two digits and the terminating zero.
    char buf[3];
    snprintf(buf, sizeof(buf), "%02X", byte);
    return std::string(buf);
}

std::string ToLower(std::string text) {
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF.
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

void ToLowerInPlace(char* text) {
    if (!text) return;
    for (; *text; ++text) *text = static_cast<char>(tolower(static_cast<unsigned char>(*text)));
}

}  // namespace HalvexBase
