#pragma once

#include <vector>

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace platform {

class GraphicsContext;

// A linear gradient through colour stops at locations 0..1.
class Gradient {
public:
    Gradient(const Color& start, const Color& end);
    // Locations default to even spacing; out-of-order or out-of-range locations are clamped and sorted.
    explicit Gradient(std::vector<Color> colors, std::vector<double> locations = {});

    size_t numberOfColorStops() const { return colors_.size(); }
    // The stops, in order of location.
    const std::vector<Color>& colors() const { return colors_; }
    const std::vector<double>& locations() const { return locations_; }
    // The colour at a location, interpolated between stops.
    Color interpolatedColorAtLocation(double location) const;

    // Fills the current clip from `start` to `end`; beyond the ends the end colours extend when asked.
    void drawFromPoint(GraphicsContext& ctx, const Point& start, const Point& end, bool extendBefore = true,
                       bool extendAfter = true) const;
    // Fills the rect at an angle in degrees (0 runs left to right, 90 top to bottom in flipped views).
    void drawInRect(GraphicsContext& ctx, const Rect& rect, double angleDegrees) const;
    void drawInPath(GraphicsContext& ctx, const BezierPath& path, double angleDegrees) const;

    // Radial: from a circle (location 0) to another (location 1); beyond them the end colours extend.
    void drawFromCenter(GraphicsContext& ctx, const Point& startCenter, double startRadius, const Point& endCenter,
                        double endRadius) const;
    // Radial in the rect, centred at the rect's middle moved by `relativeCenter` (-1..1 of the half
    // sizes), reaching the farthest corner.
    void drawInRect(GraphicsContext& ctx, const Rect& rect, const Point& relativeCenter) const;

private:
    std::vector<Color> colors_;
    std::vector<double> locations_;
};

}  // namespace platform
