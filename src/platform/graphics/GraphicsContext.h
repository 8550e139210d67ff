#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Shadow.h"

typedef struct _cairo_scaled_font cairo_scaled_font_t;
typedef struct _PangoLayout PangoLayout;

namespace platform {

class Bitmap;
class Font;
class Gradient;
class Image;
struct TextAttributes;

namespace detail {
class GraphicsBackend;
struct DrawState;
}  // namespace detail

// Text laid out by the text system (AttributedString), ready to draw with its top left at `origin`.
struct TextLayoutRun {
    std::string_view text;
    const TextAttributes& attributes;
    Point origin;
    Size size;            // the layout's logical size
    PangoLayout* layout;  // opaque outside the backends
};

// Glyphs of one font placed by the text system: short texts that skip layout.
struct Glyph {
    unsigned long index;
    double x, y;  // the glyph's origin on the baseline
};
struct GlyphRun {
    std::string_view text;
    const Font& font;
    Color color;
    Rect bounds;  // the line the glyphs sit in
    std::span<const Glyph> glyphs;
    cairo_scaled_font_t* scaledFont;  // opaque outside the backends
};

// A drawing destination with a state stack (colours, line settings, clip, transform), standing in for a
// Core Graphics context. Views draw into GraphicsContext::current() from drawRect, as AppKit views draw
// into the current context. Every drawing call goes through here, so that a bitmap, a PDF page and a
// recording for tests (RecordingContext) take the same callers.
class GraphicsContext {
public:
    // Draws into the bitmap; the bitmap must outlive the context.
    explicit GraphicsContext(Bitmap& bitmap);
    // Draws into a PDF file of one page of the given size (points); the file is complete when the
    // context is destroyed. Null when the file cannot be made.
    static std::unique_ptr<GraphicsContext> forPdf(const std::string& path, Size pageSize);
    virtual ~GraphicsContext();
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
    // The union of the rects, as a path of them fills it (a dense chart's pixel columns).
    void fillRects(std::span<const Rect> rects);
    void strokePath(const BezierPath& path);
    // A frame of the given width drawn inside the rect with the fill colour.
    void frameRect(const Rect& r, double width = 1);

    // Gradients fill the current clip (Gradient draws through these).
    void drawLinearGradient(const Gradient& gradient, const Point& start, const Point& end, bool extendBefore,
                            bool extendAfter);
    void drawRadialGradient(const Gradient& gradient, const Point& startCenter, double startRadius,
                            const Point& endCenter, double endRadius);
    // The part `source` (image pixels) of the image stretched into `dest`, clipped to it; upright in
    // y-up contexts too.
    void drawImage(const Image& image, const Rect& dest, const Rect& source, double alpha = 1.0);
    // Text, in the text's own colours (the fill colour does not apply).
    void drawTextLayout(const TextLayoutRun& run);
    void drawGlyphRun(const GlyphRun& run);

    // Runs `draw` into a layer that is then composited softened by a blur of about `radius` points
    // (shadows); a radius of 0 composites it as drawn.
    void drawBlurred(double radius, const std::function<void()>& draw);

    // Everything drawn until the matching end is composited at once with the given opacity, so that
    // overlapping parts of a faded group do not show through each other.
    void beginTransparencyLayer(double alpha);
    void endTransparencyLayer();

    Size deviceSize() const;

protected:
    GraphicsContext(std::unique_ptr<detail::GraphicsBackend> backend, Size size);

private:
    const detail::DrawState& state() const { return *states_[depth_]; }
    detail::DrawState& state() { return *states_[depth_]; }

    std::unique_ptr<detail::GraphicsBackend> backend_;
    Size size_;
    // States above depth_ are kept for the next save: a list saves around every cell.
    std::vector<std::unique_ptr<detail::DrawState>> states_;
    size_t depth_ = 0;
    std::vector<double> groupAlphas_;
};

}  // namespace platform
