#pragma once

#include <algorithm>
#include <cmath>
#include <string>

namespace platform {

// Points, sizes and rectangles in points. Every view and window coordinate system is flipped: the
// origin is the top left corner and y grows downwards.
struct Point {
    double x = 0;
    double y = 0;
    // Constructors rather than an aggregate: Point(x, y) must build with the fuzz tree's clang too.
    constexpr Point() = default;
    constexpr Point(double x_, double y_) : x(x_), y(y_) {}
    bool operator==(const Point&) const = default;
    Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
    Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
};

struct Size {
    double width = 0;
    double height = 0;
    constexpr Size() = default;
    constexpr Size(double w, double h) : width(w), height(h) {}
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}

    bool operator==(const Rect&) const = default;

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }

    bool isEmpty() const { return !(size.width > 0) || !(size.height > 0); }

    // Half-open on the far edges, as mouse hit testing wants it.
    bool contains(const Point& p) const {
        return !isEmpty() && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    bool contains(const Rect& r) const {
        return !isEmpty() && !r.isEmpty() && r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() &&
               r.maxY() <= maxY();
    }
    bool intersects(const Rect& r) const { return !intersection(r).isEmpty(); }

    Rect intersection(const Rect& r) const {
        double x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
        double x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
        if (x1 <= x0 || y1 <= y0) return {};
        return {x0, y0, x1 - x0, y1 - y0};
    }
    // The union of two rectangles; an empty rectangle adds nothing.
    Rect united(const Rect& r) const {
        if (isEmpty()) return r;
        if (r.isEmpty()) return *this;
        double x0 = std::min(minX(), r.minX()), y0 = std::min(minY(), r.minY());
        double x1 = std::max(maxX(), r.maxX()), y1 = std::max(maxY(), r.maxY());
        return {x0, y0, x1 - x0, y1 - y0};
    }
    Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
    Rect insetBy(double dx, double dy) const {
        return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
    }
    // The smallest rectangle of whole pixels that covers this one.
    Rect integral() const {
        if (isEmpty()) return {};
        double x0 = std::floor(minX()), y0 = std::floor(minY());
        return {x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0};
    }
    // The largest rectangle of whole pixels inside this one (a part of a pixel would still show what was
    // under it); empty when none.
    Rect wholePixelsInside() const {
        const double x0 = std::ceil(minX()), y0 = std::ceil(minY());
        const double x1 = std::floor(maxX()), y1 = std::floor(maxY());
        return isEmpty() || x1 <= x0 || y1 <= y0 ? Rect() : Rect(x0, y0, x1 - x0, y1 - y0);
    }
    // This rectangle less `cover`, which lies inside it, as up to four strips (above, below, left and
    // right of it) in `out`; returns how many.
    int stripsAround(const Rect& cover, Rect out[4]) const {
        const Rect all[] = {{minX(), minY(), width(), cover.minY() - minY()},
                            {minX(), cover.maxY(), width(), maxY() - cover.maxY()},
                            {minX(), cover.minY(), cover.minX() - minX(), cover.height()},
                            {cover.maxX(), cover.minY(), maxX() - cover.maxX(), cover.height()}};
        int n = 0;
        for (const Rect& strip : all)
            if (strip.width() > 0 && strip.height() > 0) out[n++] = strip;
        return n;
    }

    // "x y w h" with no decimals, as geometry texts are written for scripts and logs.
    std::string toString() const;
};

// An affine transform [a b 0; c d 0; tx ty 1], applied as x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform rotation(double radians) {
        double c = std::cos(radians), s = std::sin(radians);
        return {c, s, -s, c, 0, 0};
    }

    // This transform followed by `then`.
    AffineTransform concat(const AffineTransform& then) const {
        return {a * then.a + b * then.c,   a * then.b + b * then.d,   c * then.a + d * then.c,
                c * then.b + d * then.d,   tx * then.a + ty * then.c + then.tx,
                tx * then.b + ty * then.d + then.ty};
    }
    AffineTransform translated(double x, double y) const { return translation(x, y).concat(*this); }
    AffineTransform scaled(double sx, double sy) const { return scaling(sx, sy).concat(*this); }
    AffineTransform rotated(double radians) const { return rotation(radians).concat(*this); }
    // The inverse; a singular transform inverts to the identity rather than to infinities.
    AffineTransform inverted() const {
        double det = a * d - b * c;
        if (std::abs(det) < 1e-12) return {};
        return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
    Point apply(const Point& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The bounding box of the transformed rect (a rect of no size stays a moved point or line).
    Rect apply(const Rect& r) const {
        const Point p[] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}),
                           apply(Point{r.minX(), r.maxY()}), apply(Point{r.maxX(), r.maxY()})};
        double x0 = p[0].x, x1 = x0, y0 = p[0].y, y1 = y0;
        for (const Point& q : p) {
            x0 = std::min(x0, q.x);
            x1 = std::max(x1, q.x);
            y0 = std::min(y0, q.y);
            y1 = std::max(y1, q.y);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    // A move by whole pixels, no scale, turn or shear (a flip within whole pixels too).
    bool movesByWholePixels() const {
        return a == 1 && b == 0 && c == 0 && std::abs(d) == 1 && tx == std::floor(tx) && ty == std::floor(ty);
    }
    bool operator==(const AffineTransform&) const = default;
};

// Hit test of drawn buttons and areas: all four edges count as inside; a coordinate that is not a
// number is never inside.
inline bool pointInRectInclusive(const Point& p, const Rect& r) {
    return p.x >= r.origin.x && p.x <= r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y <= r.origin.y + r.size.height;
}

}  // namespace platform
