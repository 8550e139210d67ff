#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Font.h"

namespace widgets {

// The process-wide table of named colours and fonts that widgets and cells start from, with the
// text services around them: "RGB(r,g,b)" and "RGBA(r,g,b,a)" colour texts, line heights by point
// size, and cached text attribute sets. Main thread only.
class ZEStyleConfigure {
  public:
    static ZEStyleConfigure& instance();

    // A named colour or a colour text, as a packed 0xAABBGGRR integer; opaque black for none.
    uint64_t colorByName(const std::optional<std::string>& name);
    // A named font; the "default" font (logged) for an unknown name. Each is built the first time it
    // is asked for: measuring all of them at the first page cost a noticeable part of a second.
    platform::Font fontByName(const std::string& name);
    size_t builtFontCount() const;
    // The line height of a font's whole point size, measured once per size with a Chinese character.
    int64_t getFontHeight(const std::optional<platform::Font>& font);
    // Text attributes for a font (the default for none), alignment code (0 left, 1 centre, 2 right)
    // and packed colour; cached by all three.
    const platform::TextAttributes& getAttributes(const std::optional<platform::Font>& font, int8_t align,
                                                 uint64_t color);
    // A one-character text carrying the attributes (bold level 1 strokes by -5, others by -level;
    // italic slants by 0.5); the 1024 first are cached and shared.
    std::shared_ptr<platform::AttributedString> attributedWithFont(const platform::Font& font,
                                                                   const platform::Color& fore,
                                                                   const std::optional<platform::Color>& back,
                                                                   bool underline, int64_t bold, bool italic);
    bool cached() const { return cached_; }
    void setCached(bool on) { cached_ = on; }

    size_t namedColorCount() const { return namedColors_; }

  private:
    ZEStyleConfigure();

    std::map<std::string, uint64_t, std::less<>> dictionaryColor_;
    struct NamedFont {
        double size;
        std::optional<platform::Font> font;
    };
    const platform::Font& namedFont(NamedFont& entry);
    std::map<std::string, NamedFont, std::less<>> dictionaryFont_;
    std::array<uint16_t, 300> mapfontHeight_{};
    std::map<std::string, platform::TextAttributes> attributesmap_;
    std::map<std::string, std::shared_ptr<platform::AttributedString>> textAttributeds_;
    size_t namedColors_ = 0;
    bool cached_ = true;
};

}  // namespace widgets
