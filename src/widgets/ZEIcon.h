#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/Geometry.h"
#include "platform/object/Object.h"

namespace platform {
class Image;
}

namespace widgets {

using platform::Value;

// An icon beside a text: the part of an image to draw, its size, the space to the text and its
// position. Written "source:x y w h;icon-size:w h;space-text:n;icon-pos:left-top".
class ZEIcon : public platform::Object {
    HX_OBJECT(platform::Object)
    ZEIcon() = default;
    // Reads the items it knows; the rest stay as they are.
    explicit ZEIcon(std::string_view format);

    std::shared_ptr<const platform::Image> icon;  // not part of the text form
    platform::Rect source;
    platform::Size sizeIcon;
    int64_t space = 0;
    uint8_t relativePos = 0;  // 0 centre, 1 left, 2 top, 3 right, 4 bottom, 5 left-top, 6 left-bottom,
                              // 7 right-top, 8 right-bottom

    static Value objectWithPropVal(std::string_view text);
    static std::optional<std::string> stringWithPropVal(const Value& value);
};

}  // namespace widgets
