#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace platform {

// A shadow under drawn shapes or text: offset (y down in flipped views), blur radius and colour.
struct Shadow {
    Size offset{0, 0};
    double blurRadius = 0;
    Color color = Color(0, 0, 0, 1.0 / 3);
    bool operator==(const Shadow&) const = default;
};

}  // namespace platform
