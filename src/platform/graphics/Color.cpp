#include "platform/graphics/Color.h"

#include <unordered_map>

#include "platform/Text.h"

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

std::optional<Color> Color::named(std::string_view name) {
    // Light appearance, as the terminal's pages were drawn against it.
    static const std::unordered_map<std::string, Color> table = {
        {"clear", clearColor()},
        {"black", blackColor()},
        {"white", whiteColor()},
        {"red", redColor()},
        {"green", greenColor()},
        {"blue", blueColor()},
        {"gray", grayColor()},
        {"yellow", yellowColor()},
        {"darkgray", Color(1 / 3.0, 1 / 3.0, 1 / 3.0)},
        {"lightgray", Color(2 / 3.0, 2 / 3.0, 2 / 3.0)},
        {"cyan", Color(0, 1, 1)},
        {"magenta", Color(1, 0, 1)},
        {"orange", Color(1, 0.5, 0)},
        {"purple", Color(0.5, 0, 0.5)},
        {"brown", Color(0.6, 0.4, 0.2)},
        {"label", Color(0, 0, 0, 0.85)},
        {"secondarylabel", Color(0, 0, 0, 0.5)},
        {"tertiarylabel", Color(0, 0, 0, 0.26)},
        {"text", blackColor()},
        {"textbackground", whiteColor()},
        {"controltext", Color(0, 0, 0, 0.85)},
        {"disabledcontroltext", Color(0, 0, 0, 0.25)},
        {"control", whiteColor()},
        {"controlbackground", whiteColor()},
        {"windowbackground", fromRGB255(236, 236, 236)},
        {"underpagebackground", fromRGB255(150, 150, 150, 230)},
        {"selectedtext", blackColor()},
        {"selectedtextbackground", fromRGB255(179, 215, 255)},
        {"selectedcontentbackground", fromRGB255(0, 99, 225)},
        {"unemphasizedselectedcontentbackground", fromRGB255(220, 220, 220)},
        {"selectedcontrol", fromRGB255(179, 215, 255)},
        {"selectedmenuitem", fromRGB255(0, 99, 225)},
        {"alternateselectedcontrol", fromRGB255(0, 99, 225)},
        {"keyboardfocusindicator", fromRGB255(0, 103, 244, 128)},
        {"grid", fromRGB255(230, 230, 230)},
        {"separator", Color(0, 0, 0, 0.1)},
        {"headertext", Color(0, 0, 0, 0.85)},
        {"link", fromRGB255(0, 104, 218)},
        {"placeholdertext", Color(0, 0, 0, 0.25)},
        {"scrubbertexturedbackground", whiteColor()},
        {"shadow", blackColor()},
        {"highlight", whiteColor()},
        {"systemred", fromRGB255(255, 59, 48)},
        {"systemgreen", fromRGB255(40, 205, 65)},
        {"systemblue", fromRGB255(0, 122, 255)},
        {"systemorange", fromRGB255(255, 149, 0)},
        {"systemyellow", fromRGB255(255, 204, 0)},
        {"systemgray", fromRGB255(142, 142, 147)},
    };
    std::string key = asciiLowercase(name);
    if (key.size() > 5 && key.ends_with("color")) key.resize(key.size() - 5);
    auto it = table.find(key);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

Color Color::blended(const Color& o, double t) const {
    return Color(r_ + (o.r_ - r_) * t, g_ + (o.g_ - g_) * t, b_ + (o.b_ - b_) * t, a_ + (o.a_ - a_) * t);
}

}  // namespace platform
