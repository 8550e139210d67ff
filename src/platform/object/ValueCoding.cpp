#include "platform/object/ValueCoding.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "platform/Text.h"

namespace platform::coding {

namespace {

bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '{' || c == '}' || c == '[' ||
           c == ']' || c == '(' || c == ')';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

template <size_t N>
std::optional<std::vector<double>> exactly(std::string_view text) {
    auto numbers = numberList(text);
    if (!numbers || numbers->size() != N) return std::nullopt;
    return numbers;
}

}  // namespace

std::optional<std::vector<double>> numberList(std::string_view text) {
    std::vector<double> out;
    size_t i = 0;
    while (i < text.size()) {
        if (isSeparator(text[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !isSeparator(text[end])) ++end;
        std::string_view token = text.substr(i, end - i);
        if (token.front() == '+') token.remove_prefix(1);
        double d = 0;
        auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), d);
        if (ec != std::errc() || ptr != token.data() + token.size() || !std::isfinite(d)) return std::nullopt;
        out.push_back(d);
        i = end;
    }
    return out;
}

std::optional<std::vector<double>> numberList(const Value& list) {
    if (!list.isArray()) return std::nullopt;
    std::vector<double> out;
    for (const Value& v : list.array()) {
        if (!v.isNumber()) return std::nullopt;
        out.push_back(v.doubleValue());
    }
    return out;
}

std::optional<Point> point(std::string_view text) {
    auto n = exactly<2>(text);
    if (!n) return std::nullopt;
    return Point{(*n)[0], (*n)[1]};
}

std::optional<Size> size(std::string_view text) {
    auto n = exactly<2>(text);
    if (!n) return std::nullopt;
    return Size{(*n)[0], (*n)[1]};
}

std::optional<Rect> rect(std::string_view text) {
    auto n = exactly<4>(text);
    if (!n) return std::nullopt;
    return Rect((*n)[0], (*n)[1], (*n)[2], (*n)[3]);
}

std::optional<AffineTransform> transform(std::string_view text) {
    auto n = exactly<6>(text);
    if (!n) return std::nullopt;
    const auto& m = *n;
    return AffineTransform{m[0], m[1], m[2], m[3], m[4], m[5]};
}

std::optional<int64_t> integer(std::string_view text) {
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    uint64_t magnitude = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    // Hexadecimal texts are bit patterns (0xFF0000FF is a colour); decimal ones must fit.
    if (base == 10 && magnitude > static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0)) return std::nullopt;
    int64_t value = static_cast<int64_t>(magnitude);
    return negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(value)) : value;
}

std::optional<Color> color(std::string_view text) {
    text = trimmed(text);
    if (text.empty()) return std::nullopt;
    if (text.front() == '#') return Color::fromHex(std::string(text));
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        auto packed = integer(text);
        if (!packed || *packed < 0 || *packed > 0xFFFFFFFFll) return std::nullopt;
        return Color::fromInt(static_cast<uint32_t>(*packed));
    }
    return Color::named(text);
}

std::optional<Font> font(std::string_view text) {
    text = trimmed(text);
    if (text.empty()) return std::nullopt;
    // The size is the last blank- or comma-separated word when it is a number.
    size_t cut = text.find_last_of(" ,");
    double size = 0;
    std::string_view name = text;
    if (cut != std::string_view::npos) {
        std::string_view last = text.substr(cut + 1);
        double d = 0;
        auto [ptr, ec] = std::from_chars(last.data(), last.data() + last.size(), d);
        if (ec == std::errc() && ptr == last.data() + last.size()) {
            if (!(d > 0) || d > 1000) return std::nullopt;
            size = d;
            name = trimmed(text.substr(0, cut));
            while (!name.empty() && name.back() == ',') name = trimmed(name.substr(0, name.size() - 1));
        }
    }
    if (name.empty()) return std::nullopt;
    return Font::fontWithName(std::string(name), size);
}

std::string attributeText(const Value& v) {
    switch (v.type()) {
        case Value::Type::Point:
            return fmt::format("{{{}, {}}}", v.point().x, v.point().y);
        case Value::Type::Size:
            return fmt::format("{{{}, {}}}", v.size().width, v.size().height);
        case Value::Type::Rect: {
            Rect r = v.rect();
            return fmt::format("{{{{{}, {}}}, {{{}, {}}}}}", r.x(), r.y(), r.width(), r.height());
        }
        case Value::Type::Color: {
            uint32_t packed = v.color().toInt();
            return fmt::format("#{:02x}{:02x}{:02x}{:02x}", packed & 0xff, (packed >> 8) & 0xff,
                               (packed >> 16) & 0xff, packed >> 24);
        }
        case Value::Type::Font: {
            Font f = v.font();
            return fmt::format("{} {}", f.fontName(), f.pointSize());
        }
        case Value::Type::Transform: {
            auto t = v.transform();
            return fmt::format("[{} {} {} {} {} {}]", t.a, t.b, t.c, t.d, t.tx, t.ty);
        }
        case Value::Type::String:
            return v.string();
        case Value::Type::Xml:
            return v.xmlText();
        default:
            return v.isNumber() ? v.stringValue() : std::string();
    }
}

}  // namespace platform::coding
