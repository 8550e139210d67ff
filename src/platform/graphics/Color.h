#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// An sRGB colour with straight (not premultiplied) alpha, components 0..1.
// The terminal stores colours as 32-bit integers with red in the low byte and alpha in the high byte
// (0xAABBGGRR); fromInt and toInt convert exactly for every such integer.
class Color {
  public:
    constexpr Color() = default;
    constexpr Color(double r, double g, double b, double a = 1.0)
        : r_(clamp(r)), g_(clamp(g)), b_(clamp(b)), a_(clamp(a)) {}

    static constexpr Color fromInt(uint32_t v) {
        return Color((v & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, ((v >> 16) & 0xff) / 255.0,
                     ((v >> 24) & 0xff) / 255.0);
    }
    static constexpr Color fromRGB255(int r, int g, int b, int a = 255) {
        return Color(r / 255.0, g / 255.0, b / 255.0, a / 255.0);
    }
    // Colour texts are read in one place, with the other attribute texts: platform/object/ValueCoding.h.

    uint32_t toInt() const { return byte(r_) | (byte(g_) << 8) | (byte(b_) << 16) | (byte(a_) << 24); }
    // A missing colour is transparent.
    static uint32_t toInt(const std::optional<Color>& c) { return c ? c->toInt() : 0; }

    double red() const { return r_; }
    double green() const { return g_; }
    double blue() const { return b_; }
    double alpha() const { return a_; }
    Color withAlpha(double a) const { return Color(r_, g_, b_, a); }
    // Linear mix in sRGB space: t = 0 gives this colour, 1 gives `other`.
    Color blended(const Color& other, double t) const;

    bool operator==(const Color& o) const { return toInt() == o.toInt(); }

    static constexpr Color clearColor() { return Color(0, 0, 0, 0); }
    static constexpr Color blackColor() { return Color(0, 0, 0); }
    static constexpr Color whiteColor() { return Color(1, 1, 1); }
    static constexpr Color redColor() { return Color(1, 0, 0); }
    static constexpr Color greenColor() { return Color(0, 1, 0); }
    static constexpr Color blueColor() { return Color(0, 0, 1); }
    static constexpr Color grayColor() { return Color(0.5, 0.5, 0.5); }
    static constexpr Color yellowColor() { return Color(1, 1, 0); }

  private:
    static constexpr double clamp(double v) { return v < 0 ? 0 : (v > 1 ? 1 : (v == v ? v : 0)); }
    static uint32_t byte(double v) { return static_cast<uint32_t>(v * 255.0 + 0.5); }

    double r_ = 0, g_ = 0, b_ = 0, a_ = 1;
};

}  // namespace platform
