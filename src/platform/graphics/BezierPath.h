#pragma once

#include <initializer_list>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace platform {

class GraphicsContext;

enum class LineCap { kButt, kRound, kSquare };
enum class LineJoin { kMiter, kRound, kBevel };
enum class WindingRule { kNonZero, kEvenOdd };

// A path of lines, curves and arcs with its stroke settings (width, dashes, caps, joins), drawn into a
// graphics context.
class BezierPath {
public:
    BezierPath() = default;

    static BezierPath rect(const Rect& r);
    static BezierPath roundedRect(const Rect& r, double radiusX, double radiusY);
    static BezierPath oval(const Rect& r);
    static BezierPath line(const Point& from, const Point& to);
    // Straight lines through the points, closed back to the first when `closed`.
    static BezierPath polyline(std::initializer_list<Point> points, bool closed);

    void moveTo(const Point& p);
    void lineTo(const Point& p);
    void curveTo(const Point& end, const Point& control1, const Point& control2);
    // An arc around `center` from startAngle to endAngle (degrees, measured from the x axis towards
    // the y axis, which points down in flipped views), clockwise on screen unless `counterClockwise`.
    void arc(const Point& center, double radius, double startAngle, double endAngle, bool counterClockwise = false);
    void appendRect(const Rect& r);
    void appendRoundedRect(const Rect& r, double radiusX, double radiusY);
    void appendOval(const Rect& r);
    void append(const BezierPath& other);
    void close();
    void removeAll() { elements_.clear(); }

    bool isEmpty() const { return elements_.empty(); }
    Point currentPoint() const { return current_; }
    // The bounding box of the points and control points.
    Rect bounds() const;
    // Whether the point lies in the filled area under the path's winding rule.
    bool containsPoint(const Point& p) const;
    BezierPath transformed(const AffineTransform& t) const;

    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double w) { lineWidth_ = w; }
    LineCap lineCap() const { return cap_; }
    void setLineCap(LineCap c) { cap_ = c; }
    LineJoin lineJoin() const { return join_; }
    void setLineJoin(LineJoin j) { join_ = j; }
    double miterLimit() const { return miterLimit_; }
    void setMiterLimit(double m) { miterLimit_ = m; }
    void setLineDash(const std::vector<double>& pattern, double phase) {
        dash_ = pattern;
        dashPhase_ = phase;
    }
    const std::vector<double>& lineDash() const { return dash_; }
    double lineDashPhase() const { return dashPhase_; }
    WindingRule windingRule() const { return winding_; }
    void setWindingRule(WindingRule w) { winding_ = w; }

    // Draw with the context's current colours.
    void stroke(GraphicsContext& ctx) const;
    void fill(GraphicsContext& ctx) const;
    // Intersect the context's clip with the path's area.
    void addClip(GraphicsContext& ctx) const;

    enum class Op { kMove, kLine, kCurve, kClose };
    struct Element {
        Op op;
        Point p[3];
    };
    const std::vector<Element>& elements() const { return elements_; }

private:
    std::vector<Element> elements_;
    Point current_;
    Point start_;
    double lineWidth_ = 1.0;
    LineCap cap_ = LineCap::kButt;
    LineJoin join_ = LineJoin::kMiter;
    double miterLimit_ = 10.0;
    std::vector<double> dash_;
    double dashPhase_ = 0;
    WindingRule winding_ = WindingRule::kNonZero;
};

}  // namespace platform
