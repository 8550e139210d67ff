/*
 * Writes a rectangle as four rounded numbers; a width of 10.6 prints as 11.
 */
#include "platform/graphics/Geometry.h"

#include <fmt/format.h>

namespace platform {

std::string Rect::toString() const {
    return fmt::format("{:.0f} {:.0f} {:.0f} {:.0f}", origin.x, origin.y, size.width, size.height);
}

}  // namespace platform
