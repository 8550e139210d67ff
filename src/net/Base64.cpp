/*
 * Encodes bytes as Base64 text, three bytes to four characters, then pads a rest of one or two
 * bytes.
 */
#include "net/Base64.h"

#include <cstdint>

namespace HalvexBase {

std::string Base64Encode(const void* data, size_t length, bool lineBreaks) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* p = static_cast<const uint8_t*>(data);
    std::string out;
    // Four characters for each started group, plus a CR LF per 57 input bytes, which make 76
    // characters.
    out.reserve((length + 2) / 3 * 4 + length / 57 * 2);
    size_t i = 0;
    size_t lineChars = 0;
    for (; i + 3 <= length; i += 3) {
        // Three bytes form a 24-bit number that is cut into four 6-bit indexes, highest first:
        // "Man" becomes "TWFu".
        uint32_t v = (static_cast<uint32_t>(p[i]) << 16) | (static_cast<uint32_t>(p[i + 1]) << 8) | p[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
        lineChars += 4;
        if (lineBreaks && lineChars == 76) {
            out += "\r\n";
            lineChars = 0;
        }
    }
    size_t rest = length - i;
    // The missing low bits count as zero: "Ma" gives "TWE=" and "M" gives "TQ==".
    if (rest == 2) {
        uint32_t v = (static_cast<uint32_t>(p[i]) << 16) | (static_cast<uint32_t>(p[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    } else if (rest == 1) {
        uint32_t v = static_cast<uint32_t>(p[i]) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    }
    return out;
}

}  // namespace HalvexBase
