#pragma once

// Internal to the graphics service: what a GraphicsContext draws onto. The context keeps the drawing
// state (colours, line width, alpha, shadow) and hands every call with that state to its backend: Cairo
// for bitmaps and PDF pages, a recorder for tests.

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Shadow.h"

namespace platform {
class BezierPath;
class Gradient;
class Image;
struct GlyphRun;
struct TextLayoutRun;
}  // namespace platform

namespace platform::detail {

struct DrawState {
    Color fill = Color::blackColor();
    Color stroke = Color::blackColor();
    double lineWidth = 1.0;
    double alpha = 1.0;
    std::optional<Shadow> shadow;
};

class GraphicsBackend {
public:
    virtual ~GraphicsBackend() = default;

    virtual void save() = 0;
    virtual void restore() = 0;

    virtual void concat(const AffineTransform& t) = 0;
    virtual AffineTransform transform() const = 0;
    virtual void setTransform(const AffineTransform& t) = 0;

    virtual void clipToPath(const BezierPath& path) = 0;
    // The union of the rects, intersected with the clip.
    virtual void clipToRects(std::span<const Rect> rects) = 0;
    virtual Rect clipBoundingBox() const = 0;
    virtual void setShouldAntialias(bool on) = 0;

    virtual void fillPath(const BezierPath& path, const DrawState& state) = 0;
    // The commonest fill (cell backgrounds), without making a path.
    virtual void fillRect(const Rect& r, const DrawState& state) = 0;
    // The union of the rects; by default the fill of a path of them (what a recorder records).
    virtual void fillRects(std::span<const Rect> rects, const DrawState& state);
    // The path's own line width, or the state's when the path has none.
    virtual void strokePath(const BezierPath& path, const DrawState& state) = 0;
    virtual void clearRect(const Rect& r) = 0;
    virtual void drawLinearGradient(const Gradient& g, const Point& start, const Point& end, bool extendBefore,
                                    bool extendAfter, const DrawState& state) = 0;
    virtual void drawRadialGradient(const Gradient& g, const Point& startCenter, double startRadius,
                                    const Point& endCenter, double endRadius, const DrawState& state) = 0;
    virtual void drawImage(const Image& image, const Rect& dest, const Rect& source, double alpha,
                           const DrawState& state) = 0;
    virtual void drawTextLayout(const TextLayoutRun& run, const DrawState& state) = 0;
    virtual void drawGlyphRun(const GlyphRun& run, const DrawState& state) = 0;

    virtual void drawBlurred(double radius, const std::function<void()>& draw) = 0;
    virtual void beginTransparencyLayer(double alpha) = 0;
    virtual void endTransparencyLayer() = 0;
};

}  // namespace platform::detail
