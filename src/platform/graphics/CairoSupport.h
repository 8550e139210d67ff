#pragma once

// Internal to the graphics service: helpers shared by the Cairo-backed classes.

#include <cairo.h>

namespace platform {
class BezierPath;
class Color;
}  // namespace platform

namespace platform::detail {

// Replaces the Cairo context's current path by the path and sets its fill rule.
void setCairoPath(cairo_t* cr, const BezierPath& path);

}  // namespace platform::detail
