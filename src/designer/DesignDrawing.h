// Small drawing helpers the designer's self-drawn views share: their text, their icons and filled
// and stroked shapes.
#pragma once

#include <memory>
#include <string>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"

namespace designer {

// "Helvetica Neue" text attributes.
platform::TextAttributes designText(double size, const platform::Color& color,
                                    platform::TextAlignment alignment = platform::TextAlignment::kLeft);
// A picture of the designer's image folder ("setting/images/design"); null when missing.
std::shared_ptr<platform::Image> designImage(const std::string& name);
// Strokes one point wide, then fills.
void strokeThenFill(platform::GraphicsContext& ctx, const platform::BezierPath& path, const platform::Color& line,
                    const platform::Color& fill);

}  // namespace designer
