// Axis-parallel one-pixel strokes of the chart (candle bodies and wicks, sticks) set on whole device
// pixels: a stroke centred on a pixel edge would show as two half-strength rows, so each stroke becomes
// the rect of the pixels it covers once snapped, filled with the colour (a path of such rects is written
// straight into a bitmap's pixels). Works in device pixels, so a HiDPI context keeps its widths.
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"

namespace chart {

class PixelGrid {
  public:
    // Unset (false) when the context's transform turns or shears: then strokes are drawn as strokes.
    explicit PixelGrid(const platform::GraphicsContext& ctx) {
        const platform::AffineTransform t = ctx.transform();
        valid_ = t.b == 0 && t.c == 0 && t.a != 0 && t.d != 0 && std::isfinite(t.a) && std::isfinite(t.d) &&
                 std::isfinite(t.tx) && std::isfinite(t.ty);
        x_ = {t.a, t.tx};
        y_ = {t.d, t.ty};
    }
    explicit operator bool() const { return valid_; }

    // A line from a to b (vertical or horizontal) `width` wide with butt ends: the pixels it covers,
    // at least one along it.
    void appendLine(platform::BezierPath& path, platform::Point a, platform::Point b,
                    double width = 1) const {
        if (a.x == b.x) {
            const auto [x0, x1] = x_.across(a.x, width);
            const auto [y0, y1] = y_.along(a.y, b.y);
            path.appendRect({x0, y0, x1 - x0, y1 - y0});
        } else {
            const auto [x0, x1] = x_.along(a.x, b.x);
            const auto [y0, y1] = y_.across(a.y, width);
            path.appendRect({x0, y0, x1 - x0, y1 - y0});
        }
    }

    // The one-pixel outline of the rect, or (filled) the rect with its outline, on whole pixels.
    void appendFrame(platform::BezierPath& path, const platform::Rect& r, bool filled) const {
        const auto [l0, l1] = x_.across(r.origin.x, 1);
        const auto [r0, r1] = x_.across(r.origin.x + r.size.width, 1);
        const auto [b0, b1] = y_.across(r.origin.y, 1);
        const auto [t0, t1] = y_.across(r.origin.y + r.size.height, 1);
        const double x0 = std::min(l0, r0), x1 = std::max(l1, r1), y0 = std::min(b0, t0),
                     y1 = std::max(b1, t1);
        if (filled) {
            path.appendRect({x0, y0, x1 - x0, y1 - y0});
            return;
        }
        path.appendRect({x0, b0, x1 - x0, b1 - b0});
        path.appendRect({x0, t0, x1 - x0, t1 - t0});
        path.appendRect({l0, y0, l1 - l0, y1 - y0});
        path.appendRect({r0, y0, r1 - r0, y1 - y0});
    }

  private:
    // One axis: device = scale * user + offset. Each answer is a user-space range, low end first.
    struct Axis {
        double scale = 1, offset = 0;
        double user(double device) const { return (device - offset) / scale; }
        std::pair<double, double> range(double d0, double d1) const {
            const double u0 = user(d0), u1 = user(d1);
            return {std::min(u0, u1), std::max(u0, u1)};
        }
        // The pixels a stroke `width` wide centred at v covers: a whole number of them, centred on v
        // as nearly as the grid allows.
        std::pair<double, double> across(double v, double width) const {
            const double w = std::max(1.0, std::floor(std::fabs(scale) * width + 0.5));
            const double start = std::floor(scale * v + offset - w / 2 + 0.5);
            return range(start, start + w);
        }
        // From v0 to v1, ends rounded to pixel edges; at least one pixel.
        std::pair<double, double> along(double v0, double v1) const {
            double d0 = std::floor(scale * v0 + offset + 0.5), d1 = std::floor(scale * v1 + offset + 0.5);
            if (d0 > d1) std::swap(d0, d1);
            if (d0 == d1) d1 = d0 + 1;
            return range(d0, d1);
        }
    };
    bool valid_ = false;
    Axis x_, y_;
};

}  // namespace chart
