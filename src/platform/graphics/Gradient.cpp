/*
 * Normalises colour stops when a gradient is built, then turns shapes and angles into linear or
 * radial fills on a context. Two parallel vectors hold the stops, at least two of them, with
 * locations ascending within 0 to 1; the interpolation relies on that order. The methods that fill
 * a shape clip to it between a save and a restore, because the fill itself covers the whole clip.
 */
#include "platform/graphics/Gradient.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/graphics/GraphicsContext.h"

namespace platform {

Gradient::Gradient(const Color& start, const Color& end) : colors_{start, end}, locations_{0.0, 1.0} {}

Gradient::Gradient(std::vector<Color> colors, std::vector<double> locations) {
    if (colors.empty()) colors = {Color::clearColor()};
    if (colors.size() == 1) colors.push_back(colors.front());
    if (locations.size() != colors.size()) {
        // A list of the wrong length is replaced whole, not topped up: three colours get 0, 0.5
        // and 1. The padding above keeps the divisor at 1 or more.
        locations.resize(colors.size());
        for (size_t i = 0; i < colors.size(); ++i) locations[i] = double(i) / double(colors.size() - 1);
    }
    std::vector<size_t> order(colors.size());
    std::iota(order.begin(), order.end(), 0);
    // NaN must go before the sort, whose comparison needs a consistent order; infinities become 0
    // as well, whatever their sign.
    for (double& l : locations) l = std::isfinite(l) ? std::clamp(l, 0.0, 1.0) : 0.0;
    // Stable, so two stops at one location keep their given order and a hard edge does not swap
    // its colours.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return locations[a] < locations[b]; });
    for (size_t i : order) {
        colors_.push_back(colors[i]);
        locations_.push_back(locations[i]);
    }
}

Color Gradient::interpolatedColorAtLocation(double t) const {
    if (t <= locations_.front()) return colors_.front();
    if (t >= locations_.back()) return colors_.back();
    for (size_t i = 1; i < locations_.size(); ++i) {
        if (t <= locations_[i]) {
            double span = locations_[i] - locations_[i - 1];
            // With stops at 0, 0.5 and 1, t = 0.75 lies between the last two and f is 0.5. On a
            // location shared by two stops, the earlier stop's colour wins.
            double f = span > 0 ? (t - locations_[i - 1]) / span : 1.0;
            return colors_[i - 1].blended(colors_[i], f);
        }
    }
    // Reached only when t is NaN, which fails every comparison above.
    return colors_.back();
}

void Gradient::drawFromPoint(GraphicsContext& ctx, const Point& start, const Point& end, bool extendBefore,
                             bool extendAfter) const {
    ctx.drawLinearGradient(*this, start, end, extendBefore, extendAfter);
}

void Gradient::drawInRect(GraphicsContext& ctx, const Rect& rect, double angleDegrees) const {
    drawInPath(ctx, BezierPath::rect(rect), angleDegrees);
}

void Gradient::drawInPath(GraphicsContext& ctx, const BezierPath& path, double angleDegrees) const {
    Rect r = path.bounds();
    if (r.isEmpty()) return;
    double a = angleDegrees * M_PI / 180.0;
    double ux = std::cos(a), uy = std::sin(a);
    // The gradient spans the projection of the rect onto the direction, so the corners get the end colours.
    double half = (std::abs(ux) * r.width() + std::abs(uy) * r.height()) / 2;
    Point c{r.midX(), r.midY()};
    ctx.save();
    path.addClip(ctx);
    // A 100 by 50 rect has a half of 50 at 0 degrees, so the line runs from edge to edge; at 90 it
    // is 25.
    drawFromPoint(ctx, {c.x - ux * half, c.y - uy * half}, {c.x + ux * half, c.y + uy * half});
    ctx.restore();
}

void Gradient::drawFromCenter(GraphicsContext& ctx, const Point& startCenter, double startRadius,
                              const Point& endCenter, double endRadius) const {
    ctx.drawRadialGradient(*this, startCenter, startRadius, endCenter, endRadius);
}

void Gradient::drawInRect(GraphicsContext& ctx, const Rect& rect, const Point& relativeCenter) const {
    if (rect.isEmpty()) return;
    // In a 100 by 50 rect at the origin, a relative centre of (0.5, 0) lands on (75, 25); the
    // farthest corners are then about 79 away, which becomes the radius.
    Point c{rect.midX() + relativeCenter.x * rect.width() / 2, rect.midY() + relativeCenter.y * rect.height() / 2};
    double radius = 0;
    for (Point corner : {Point{rect.minX(), rect.minY()}, Point{rect.maxX(), rect.minY()},
                         Point{rect.minX(), rect.maxY()}, Point{rect.maxX(), rect.maxY()}})
        radius = std::max(radius, std::hypot(corner.x - c.x, corner.y - c.y));
    ctx.save();
    ctx.clipToRect(rect);
    drawFromCenter(ctx, c, 0, c, radius);
    ctx.restore();
}

}  // namespace platform
