#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Shadow.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class Bitmap;

// A drawing destination with a state stack (colours, line settings, clip, transform), standing in for a
// Core Graphics context. Views draw into GraphicsContext::current() from drawRect, as AppKit views draw
// into the current context.
class GraphicsContext {
public:
    // Draws into the bitmap; the bitmap must outlive the context.
    explicit GraphicsContext(Bitmap& bitmap);
    // Draws into a PDF file of one page of the given size (points); the file is complete when the
    // context is destroyed. Null when the file cannot be made.
    static std::unique_ptr<GraphicsContext> forPdf(const std::string& path, Size pageSize);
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
    // A shadow under everything filled or stroked until restore (none: no shadow).
    void setShadow(const std::optional<Shadow>& shadow);
    const std::optional<Shadow>& shadow() const;

    // Drawing.
    void fillRect(const Rect& r);
    void strokeRect(const Rect& r);
    void clearRect(const Rect& r);  // to transparent
    void strokeLine(const Point& from, const Point& to);
    void fillPath(const BezierPath& path);
    void strokePath(const BezierPath& path);
    // A frame of the given width drawn inside the rect with the fill colour.
    void frameRect(const Rect& r, double width = 1);

    // Runs `draw` into a layer that is then composited softened by a blur of about `radius` points
    // (shadows); a radius of 0 composites it as drawn.
    void drawBlurred(double radius, const std::function<void()>& draw);

    // Everything drawn until the matching end is composited at once with the given opacity, so that
    // overlapping parts of a faded group do not show through each other.
    void beginTransparencyLayer(double alpha);
    void endTransparencyLayer();

    Size deviceSize() const;
    // Internal: the Cairo context.
    cairo_t* native() const { return cr_; }

private:
    struct State;
    GraphicsContext(cairo_surface_t* surface, Size size);
    void setSource(const Color& c);
    void applyPath(const BezierPath& path);
    // Draws the shadow of what `draw` paints with the current source, when a shadow is set.
    void paintShadow(const std::function<void()>& draw);
    void paintShadowOfStroke(const BezierPath& path, const Shadow& shadow);

    cairo_t* cr_;
    cairo_surface_t* ownSurface_ = nullptr;
    Size size_;
    std::vector<std::unique_ptr<State>> states_;
    std::vector<double> groupAlphas_;
};

}  // namespace platform
