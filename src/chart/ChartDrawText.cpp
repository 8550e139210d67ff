#include "chart/ChartDrawText.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "platform/graphics/GraphicsContext.h"

namespace chart {

namespace {
constexpr size_t kMaxTexts = 4096;
}

const platform::Font& ChartFont(const char* name, double size) {
    static std::map<std::pair<std::string, double>, platform::Font> fonts;
    std::pair<std::string, double> key{name ? name : "", ChartFontSize(size)};
    auto it = fonts.find(key);
    if (it == fonts.end()) {
        if (fonts.size() > 256) fonts.clear();
        platform::Font font = key.first.empty() ? platform::Font::systemFont(key.second)
                                                : platform::Font::fontWithName(key.first, key.second);
        it = fonts.emplace(key, std::move(font)).first;
    }
    return it->second;
}

const platform::AttributedString& ChartText(const std::string& text, const platform::Font& font,
                                            const platform::Color& color, platform::TextAlignment alignment) {
    static std::unordered_map<std::string, platform::AttributedString> texts;
    // The key is built in one buffer kept across calls, the numbers as their bytes: most lookups find
    // the text, and then nothing is allocated or formatted.
    static std::string key;
    auto bytes = [](const auto& v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
    key.clear();
    const double size = font.pointSize();
    const int weight = static_cast<int>(font.weight()), align = static_cast<int>(alignment);
    const uint32_t rgba = color.toInt();
    const uint32_t textSize = static_cast<uint32_t>(text.size());
    bytes(textSize);
    key.append(text);
    bytes(size);
    bytes(weight);
    bytes(rgba);
    bytes(align);
    key.append(font.familyName());
    auto it = texts.find(key);
    if (it == texts.end()) {
        if (texts.size() >= kMaxTexts) texts.clear();
        platform::TextAttributes attributes;
        attributes.font = font;
        attributes.foreground = color;
        attributes.paragraph.alignment = alignment;
        attributes.paragraph.lineBreakMode = platform::LineBreakMode::kClipping;
        it = texts.emplace(key, platform::AttributedString(text, std::move(attributes))).first;
    }
    return it->second;
}

platform::Size ChartTextSize(const std::string& text, const platform::Font& font) {
    return ChartText(text, font, platform::Color::blackColor()).size();
}

void DrawChartText(platform::GraphicsContext& ctx, const std::string& text, const platform::Font& font,
                   const platform::Color& color, const platform::Rect& rect,
                   platform::TextAlignment alignment) {
    if (text.empty()) return;
    const platform::AttributedString& laidOut = ChartText(text, font, color, alignment);
    if (ctx.transform().d >= 0 || rect.isEmpty()) return laidOut.drawInRect(ctx, rect);
    // In the chart's y-up space the rect is mirrored onto itself here, so the text takes the glyph
    // path kept for its font instead of a Pango layout every pass.
    ctx.save();
    ctx.translate(0, rect.minY() + rect.maxY());
    ctx.scale(1, -1);
    laidOut.drawInRect(ctx, rect);
    ctx.restore();
}

}  // namespace chart
