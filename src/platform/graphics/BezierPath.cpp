/*
 * Builds paths as a flat list of move, line, curve and close elements, to which every rectangle,
 * oval and arc is reduced. The shape builders go through moveTo, lineTo, curveTo and close, which
 * keep the pen (current_) and the start of the open subpath (start_) in step with the list.
 * Stroking, filling and clipping pass the whole path to the graphics context, while setCairoPath
 * replays the elements into a Cairo context and also serves the hit test in containsPoint.
 */
#include "platform/graphics/BezierPath.h"

#include <cairo.h>

#include <cmath>

#include "platform/graphics/CairoSupport.h"
#include "platform/graphics/GraphicsContext.h"

namespace platform {

namespace {
// Equals 4/3 * tan(90° / 4), the formula arc() uses for a step of any size.
constexpr double kKappa = 0.5522847498307936;  // control distance of a quarter circle
}

BezierPath BezierPath::rect(const Rect& r) {
    BezierPath p;
    p.appendRect(r);
    return p;
}

BezierPath BezierPath::roundedRect(const Rect& r, double rx, double ry) {
    BezierPath p;
    p.appendRoundedRect(r, rx, ry);
    return p;
}

BezierPath BezierPath::oval(const Rect& r) {
    BezierPath p;
    p.appendOval(r);
    return p;
}

BezierPath BezierPath::line(const Point& from, const Point& to) {
    BezierPath p;
    p.moveTo(from);
    p.lineTo(to);
    return p;
}

BezierPath BezierPath::polyline(std::initializer_list<Point> points, bool closed) {
    BezierPath path;
    for (const Point& p : points) {
        if (path.isEmpty())
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    if (closed && !path.isEmpty()) path.close();
    return path;
}

void BezierPath::moveTo(const Point& p) {
    elements_.push_back({Op::kMove, {p, {}, {}}});
    current_ = start_ = p;
}

void BezierPath::lineTo(const Point& p) {
    // A line needs a point to start from, so on an empty path it becomes the move that sets one.
    if (elements_.empty()) return moveTo(p);
    elements_.push_back({Op::kLine, {p, {}, {}}});
    current_ = p;
}

// The end comes first in the arguments but last in the stored element, which keeps the order
// cairo_curve_to takes.
void BezierPath::curveTo(const Point& end, const Point& c1, const Point& c2) {
    if (elements_.empty()) moveTo(current_);
    elements_.push_back({Op::kCurve, {c1, c2, end}});
    current_ = end;
}

// Closing an empty or just closed path adds nothing. The pen returns to the subpath's start, where
// Cairo too continues after a close.
void BezierPath::close() {
    if (elements_.empty() || elements_.back().op == Op::kClose) return;
    elements_.push_back({Op::kClose, {}});
    current_ = start_;
}

void BezierPath::arc(const Point& c, double radius, double startDeg, double endDeg, bool ccw) {
    // An arc of no finite size is no arc (and must not spin the normalisation below).
    if (!std::isfinite(startDeg) || !std::isfinite(endDeg) || !std::isfinite(radius)) return;
    double a0 = startDeg * M_PI / 180.0, a1 = endDeg * M_PI / 180.0;
    // Normalise so that the sweep runs in the asked direction and is at most one full turn; far-apart
    // angles are brought in by one remainder rather than turn by turn.
    double sweepIn = a1 - a0;
    // From 350 to 10 degrees the sweep is -340, which becomes +20; from 0 to 720 it is capped at
    // 360. The other branch mirrors this with negative sweeps.
    if (!ccw) {
        if (sweepIn < 0) {
            sweepIn = std::fmod(sweepIn, 2 * M_PI);
            if (sweepIn < 0) sweepIn += 2 * M_PI;
        }
        sweepIn = std::min(sweepIn, 2 * M_PI);
    } else {
        if (sweepIn > 0) {
            sweepIn = std::fmod(sweepIn, 2 * M_PI);
            if (sweepIn > 0) sweepIn -= 2 * M_PI;
        }
        sweepIn = std::max(sweepIn, -2 * M_PI);
    }
    a1 = a0 + sweepIn;
    Point start{c.x + radius * std::cos(a0), c.y + radius * std::sin(a0)};
    // On an open subpath the arc is joined to the pen by a straight line; otherwise it starts a
    // subpath of its own.
    if (elements_.empty() || elements_.back().op == Op::kClose)
        moveTo(start);
    else
        lineTo(start);
    double sweep = a1 - a0;
    // One curve spans at most a quarter turn: 100 degrees take two of 50. The small subtraction
    // keeps rounding from splitting an exact quarter in two, and a zero sweep still gets one
    // curve.
    int segments = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (M_PI / 2) - 1e-9)));
    double step = sweep / segments;
    // k takes the sign of step, so the same control point formulas follow the tangent in both
    // directions.
    double k = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < segments; ++i) {
        double t0 = a0 + i * step, t1 = t0 + step;
        Point p0{c.x + radius * std::cos(t0), c.y + radius * std::sin(t0)};
        Point p1{c.x + radius * std::cos(t1), c.y + radius * std::sin(t1)};
        Point c1{p0.x - k * radius * std::sin(t0), p0.y + k * radius * std::cos(t0)};
        Point c2{p1.x + k * radius * std::sin(t1), p1.y - k * radius * std::cos(t1)};
        curveTo(p1, c1, c2);
    }
}

void BezierPath::appendRect(const Rect& r) {
    moveTo({r.minX(), r.minY()});
    lineTo({r.maxX(), r.minY()});
    lineTo({r.maxX(), r.maxY()});
    lineTo({r.minX(), r.maxY()});
    close();
}

void BezierPath::appendRoundedRect(const Rect& r, double rx, double ry) {
    // Radii stop at half a side: 15 and 15 on a 100 by 20 rect become 15 and 10. If either is
    // zero, the corners are square.
    rx = std::clamp(rx, 0.0, r.width() / 2);
    ry = std::clamp(ry, 0.0, r.height() / 2);
    if (rx <= 0 || ry <= 0) return appendRect(r);
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    // Distance of a control point from its curve's end towards the corner: about 5.52 for a radius
    // of 10.
    double kx = rx * kKappa, ky = ry * kKappa;
    moveTo({x0 + rx, y0});
    lineTo({x1 - rx, y0});
    curveTo({x1, y0 + ry}, {x1 - rx + kx, y0}, {x1, y0 + ry - ky});
    lineTo({x1, y1 - ry});
    curveTo({x1 - rx, y1}, {x1, y1 - ry + ky}, {x1 - rx + kx, y1});
    lineTo({x0 + rx, y1});
    curveTo({x0, y1 - ry}, {x0 + rx - kx, y1}, {x0, y1 - ry + ky});
    lineTo({x0, y0 + ry});
    curveTo({x0 + rx, y0}, {x0, y0 + ry - ky}, {x0 + rx - kx, y0});
    close();
}

// With radii of half the sides the straight edges shrink to no length, leaving four quarter
// curves.
void BezierPath::appendOval(const Rect& r) {
    appendRoundedRect(r, r.width() / 2, r.height() / 2);
}

// Only the elements and the pen are taken over; this path keeps its own stroke settings and
// winding rule.
void BezierPath::append(const BezierPath& other) {
    for (const auto& e : other.elements_) elements_.push_back(e);
    current_ = other.current_;
    start_ = other.start_;
}

Rect BezierPath::bounds() const {
    Rect box;
    bool first = true;
    for (const auto& e : elements_) {
        // A close has no points of its own, so its unused entries must not count. Control points
        // do, so the box can be larger than the curve drawn.
        int n = e.op == Op::kCurve ? 3 : (e.op == Op::kClose ? 0 : 1);
        for (int i = 0; i < n; ++i) {
            Rect pt(e.p[i].x, e.p[i].y, 0, 0);
            // The first point replaces the default box, which would otherwise pull the origin into
            // the result.
            if (first) {
                box = pt;
                first = false;
            } else {
                double x0 = std::min(box.minX(), pt.x()), y0 = std::min(box.minY(), pt.y());
                double x1 = std::max(box.maxX(), pt.x()), y1 = std::max(box.maxY(), pt.y());
                box = Rect(x0, y0, x1 - x0, y1 - y0);
            }
        }
    }
    return box;
}

BezierPath BezierPath::transformed(const AffineTransform& t) const {
    // The copy carries the stroke settings along unchanged: the line width is not scaled.
    BezierPath out = *this;
    for (auto& e : out.elements_)
        for (auto& p : e.p) p = t.apply(p);
    out.current_ = t.apply(current_);
    out.start_ = t.apply(start_);
    return out;
}

// Cairo's fill test ignores the surface's size and clip, so one pixel is enough for a path of any
// extent.
bool BezierPath::containsPoint(const Point& p) const {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    detail::setCairoPath(cr, *this);
    bool inside = cairo_in_fill(cr, p.x, p.y);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return inside;
}

void BezierPath::stroke(GraphicsContext& ctx) const {
    ctx.strokePath(*this);
}
void BezierPath::fill(GraphicsContext& ctx) const {
    ctx.fillPath(*this);
}

void BezierPath::addClip(GraphicsContext& ctx) const {
    ctx.clipToPath(*this);
}

namespace detail {
// Replaces the context's current path and leaves the path's fill rule set on it for the fill, clip
// or hit test that follows. Stroke settings are left to the caller.
void setCairoPath(cairo_t* cr, const BezierPath& path) {
    using Op = BezierPath::Op;
    cairo_new_path(cr);
    for (const auto& e : path.elements()) {
        switch (e.op) {
            case Op::kMove:
                cairo_move_to(cr, e.p[0].x, e.p[0].y);
                break;
            case Op::kLine:
                cairo_line_to(cr, e.p[0].x, e.p[0].y);
                break;
            case Op::kCurve:
                cairo_curve_to(cr, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y);
                break;
            case Op::kClose:
                cairo_close_path(cr);
                break;
        }
    }
    cairo_set_fill_rule(
        cr, path.windingRule() == WindingRule::kEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
}
}  // namespace detail

}  // namespace platform
