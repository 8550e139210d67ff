// Point tests of the list's mouse handling that include all four edges of a rectangle (the platform's
// own test leaves out the right and bottom edges).
#pragma once

#include "platform/graphics/Geometry.h"

namespace list {

inline bool containsInclusive(const platform::Rect& r, const platform::Point& p) {
    return p.x >= r.minX() && p.x <= r.maxX() && p.y >= r.minY() && p.y <= r.maxY();
}

}  // namespace list
