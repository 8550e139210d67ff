#include "platform/graphics/Color.h"

namespace platform {

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::optional<Color> Color::fromHex(const std::string& text) {
    std::string s = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (s.size() != 6 && s.size() != 8) return std::nullopt;
    int bytes[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < s.size(); i += 2) {
        int hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[i / 2] = hi * 16 + lo;
    }
    return fromRGB255(bytes[0], bytes[1], bytes[2], bytes[3]);
}

Color Color::blended(const Color& o, double t) const {
    return Color(r_ + (o.r_ - r_) * t, g_ + (o.g_ - g_) * t, b_ + (o.b_ - b_) * t, a_ + (o.a_ - a_) * t);
}

}  // namespace platform
