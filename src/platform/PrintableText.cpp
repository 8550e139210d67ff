/*
 * Cuts first and escapes afterwards, so maxBytes limits the input and the result can be longer.
 */
#include "platform/PrintableText.h"

namespace platform {

std::string printableText(std::string_view text, size_t maxBytes) {
    std::string out;
    const bool cut = text.size() > maxBytes;
    if (cut) {
        // text[end] is the first byte left out: 61 C3 A9 cut at 2 moves end back to 1.
        size_t end = maxBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text = text.substr(0, end);
    }
    out.reserve(text.size() + 8);
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    if (cut) out += "...";
    return out;
}

}  // namespace platform
