// Texts of the chart's frame path: fonts and laid-out texts kept across drawing passes, so that a
// redraw measures and shapes only texts it has not drawn before. Main thread only.
#pragma once

#include <string>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"

namespace platform {
class GraphicsContext;
}

namespace chart {

// The point size a font of that size is made with: a size not above 0 takes 12. The value axes' step
// spacing goes by it, so the steps fit the labels actually drawn.
inline double ChartFontSize(double size) { return size > 0 ? size : 12; }
// The font of a name and size, made once.
const platform::Font& ChartFont(const char* name, double size);

// A text in a font, colour and alignment, laid out once and kept (the store is emptied when it grows
// past a few thousand texts).
const platform::AttributedString& ChartText(
    const std::string& text, const platform::Font& font, const platform::Color& color,
    platform::TextAlignment alignment = platform::TextAlignment::kLeft);
platform::Size ChartTextSize(const std::string& text, const platform::Font& font);
// Draws a text in a rectangle of the unflipped chart coordinates (the rectangle's top holds the first line).
void DrawChartText(platform::GraphicsContext& ctx, const std::string& text, const platform::Font& font,
                   const platform::Color& color, const platform::Rect& rect,
                   platform::TextAlignment alignment = platform::TextAlignment::kLeft);

}  // namespace chart
