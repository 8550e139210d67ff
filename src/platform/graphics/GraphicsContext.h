#pragma once

#include <string>
#include <vector>

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

typedef struct _cairo cairo_t;

namespace platform {

class Bitmap;

// A drawing destination with a state stack (colours, line settings, clip, transform), standing in for a
// Core Graphics context. Views draw into GraphicsContext::current() from drawRect, as AppKit views draw
// into the current context.
class GraphicsContext {
public:
    // Draws into the bitmap; the bitmap must outlive the context.
    explicit GraphicsContext(Bitmap& bitmap);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    // The context views draw into now, or null outside a drawing pass.
    static GraphicsContext* current();
    // Makes a context current for the lifetime of the scope (nests).
    class Scope {
    public:
        explicit Scope(GraphicsContext& ctx);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        GraphicsContext* previous_;
    };

    void save();
    void restore();

    // Transform.
    void translate(double x, double y);
    void scale(double sx, double sy);
    void rotate(double radians);
    void concat(const AffineTransform& t);
    AffineTransform transform() const;
    void setTransform(const AffineTransform& t);

    // Clipping: each call intersects the current clip.
    void clipToRect(const Rect& r);
    void clipToRects(const std::vector<Rect>& rects);
    void clipToPath(const BezierPath& path);
    // The clip's bounding box in user space.
    Rect clipBoundingBox() const;

    // State.
    void setFillColor(const Color& c);
    void setStrokeColor(const Color& c);
    const Color& fillColor() const;
    const Color& strokeColor() const;
    void setLineWidth(double w);
    void setAlpha(double a);  // applies to everything drawn until restore
    double alpha() const;
    void setShouldAntialias(bool on);

    // Drawing.
    void fillRect(const Rect& r);
    void strokeRect(const Rect& r);
    void clearRect(const Rect& r);  // to transparent
    void strokeLine(const Point& from, const Point& to);
    void fillPath(const BezierPath& path);
    void strokePath(const BezierPath& path);

    // Everything drawn until the matching end is composited at once with the given opacity, so that
    // overlapping parts of a faded group do not show through each other.
    void beginTransparencyLayer(double alpha);
    void endTransparencyLayer();

    Size deviceSize() const;
    // Internal: the Cairo context.
    cairo_t* native() const { return cr_; }

private:
    struct State {
        Color fill = Color::blackColor();
        Color stroke = Color::blackColor();
        double lineWidth = 1.0;
        double alpha = 1.0;
    };
    void setSource(const Color& c);
    void applyPath(const BezierPath& path);

    cairo_t* cr_;
    std::vector<State> states_;
    std::vector<double> groupAlphas_;
};

}  // namespace platform
