// Point tests of the list's mouse handling that include all four edges of a rectangle (the platform's
// own test leaves out the right and bottom edges), and the zoom and selection key of its events.
#pragma once

#include "platform/graphics/Geometry.h"
#include "platform/ui/Event.h"

namespace list {

inline bool containsInclusive(const platform::Rect& r, const platform::Point& p) {
    return p.x >= r.minX() && p.x <= r.maxX() && p.y >= r.minY() && p.y <= r.maxY();
}

// Command is Ctrl on this desktop; either counts.
inline bool commandHeld(const platform::Event& e) {
    return e.hasModifier(platform::kModifierCommand | platform::kModifierControl);
}

}  // namespace list
