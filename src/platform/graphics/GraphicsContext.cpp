/*
 * Passes drawing calls to a backend, adding the current colours, line width, alpha and shadow to
 * those that paint with them. These settings live here in a stack indexed by depth_, while the
 * transform, the clip and antialiasing live in the backend, so save and restore must move both
 * together. States above the current depth stay allocated for the next save, and a thread-wide
 * pool hands them on from one context to the next. A separate per-thread pointer, set by Scope,
 * names the context current() returns.
 */
#include "platform/graphics/GraphicsContext.h"

#include <cairo.h>
#include <cairo-pdf.h>

#include <algorithm>
#include <cmath>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/CairoBackend.h"
#include "platform/graphics/GraphicsBackend.h"

namespace platform {

namespace {
// Not owning: Scope sets it and puts it back, and a context's destructor clears it.
thread_local GraphicsContext* tCurrent = nullptr;
// Saved states kept for the thread's next contexts: a window makes a context per display and a list
// saves around every cell.
thread_local std::vector<std::unique_ptr<detail::DrawState>> tSpareStates;
// Limits what a thread holds on to; states beyond this many are freed with their context.
constexpr size_t kMaxSpareStates = 64;
}

GraphicsContext::GraphicsContext(Bitmap& bitmap)
    : GraphicsContext(detail::cairoBackend(bitmap.surface(), false), {double(bitmap.width()), double(bitmap.height())}) {}

GraphicsContext::GraphicsContext(std::unique_ptr<detail::GraphicsBackend> backend, Size size)
    : backend_(std::move(backend)), size_(size) {
    // The base state at depth 0 exists before any save, and restore never goes below it.
    states_.push_back(std::make_unique<detail::DrawState>());
}

std::unique_ptr<GraphicsContext> GraphicsContext::forPdf(const std::string& path, Size pageSize) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), pageSize.width, pageSize.height);
    // Cairo reports a failure, such as a path it cannot write, through the status of a surface
    // object rather than a null pointer, and that object has to be destroyed too.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::unique_ptr<GraphicsContext>(new GraphicsContext(detail::cairoBackend(surface, true), pageSize));
}

GraphicsContext::~GraphicsContext() {
    // A context destroyed while it is current would otherwise leave the pointer dangling.
    if (tCurrent == this) tCurrent = nullptr;
    // Only the states made for saves go to the pool; the base state at index 0 is freed here. The
    // pool belongs to the thread that runs this destructor.
    for (size_t i = 1; i < states_.size() && tSpareStates.size() < kMaxSpareStates; ++i)
        tSpareStates.push_back(std::move(states_[i]));
}

GraphicsContext* GraphicsContext::current() { return tCurrent; }

// Scopes nest: each remembers the context that was current before it, so they must end in reverse
// order of their start.
GraphicsContext::Scope::Scope(GraphicsContext& ctx) : previous_(tCurrent) { tCurrent = &ctx; }
GraphicsContext::Scope::~Scope() { tCurrent = previous_; }

void GraphicsContext::save() {
    backend_->save();
    // True only when this depth is reached for the first time. After one save and restore, depth_
    // is 0 and states_ holds two entries, so the next save reuses the second without allocating.
    if (depth_ + 1 == states_.size()) {
        if (tSpareStates.empty()) {
            states_.push_back(std::make_unique<detail::DrawState>());
        } else {
            // A pooled state still carries its former values, even a shadow; the assignment below
            // overwrites all of them.
            states_.push_back(std::move(tSpareStates.back()));
            tSpareStates.pop_back();
        }
    }
    *states_[depth_ + 1] = *states_[depth_];
    ++depth_;
}

void GraphicsContext::restore() {
    // An unbalanced restore would pop the backend's base state; ignore it.
    if (depth_ == 0) return;
    backend_->restore();
    // The state left behind stays in states_, so a reference to its colours or shadow remains
    // valid but may change at the next save.
    --depth_;
}

void GraphicsContext::translate(double x, double y) { concat(AffineTransform::translation(x, y)); }
void GraphicsContext::scale(double sx, double sy) { concat(AffineTransform::scaling(sx, sy)); }
void GraphicsContext::rotate(double radians) { concat(AffineTransform::rotation(radians)); }
void GraphicsContext::concat(const AffineTransform& t) { backend_->concat(t); }
AffineTransform GraphicsContext::transform() const { return backend_->transform(); }
void GraphicsContext::setTransform(const AffineTransform& t) { backend_->setTransform(t); }

// One rect goes as a span of itself: a list clips each cell, so no vector per call.
void GraphicsContext::clipToRect(const Rect& r) { backend_->clipToRects(std::span<const Rect>(&r, 1)); }
void GraphicsContext::clipToRects(const std::vector<Rect>& rects) { backend_->clipToRects(rects); }
void GraphicsContext::clipToPath(const BezierPath& path) { backend_->clipToPath(path); }
Rect GraphicsContext::clipBoundingBox() const { return backend_->clipBoundingBox(); }

void GraphicsContext::setFillColor(const Color& c) { state().fill = c; }
void GraphicsContext::setStrokeColor(const Color& c) { state().stroke = c; }
const Color& GraphicsContext::fillColor() const { return state().fill; }
const Color& GraphicsContext::strokeColor() const { return state().stroke; }
void GraphicsContext::setLineWidth(double w) { state().lineWidth = w; }
void GraphicsContext::setAlpha(double a) { state().alpha = std::clamp(a, 0.0, 1.0); }
double GraphicsContext::alpha() const { return state().alpha; }
void GraphicsContext::setShouldAntialias(bool on) { backend_->setShouldAntialias(on); }
void GraphicsContext::setShadow(const std::optional<Shadow>& shadow) { state().shadow = shadow; }
const std::optional<Shadow>& GraphicsContext::shadow() const { return state().shadow; }

void GraphicsContext::fillRect(const Rect& r) { backend_->fillRect(r, state()); }

void GraphicsContext::strokeRect(const Rect& r) {
    BezierPath p = BezierPath::rect(r);
    // Sets the width on the path itself, since a path's own width takes precedence over the
    // state's when stroking.
    p.setLineWidth(state().lineWidth);
    strokePath(p);
}

void GraphicsContext::clearRect(const Rect& r) { backend_->clearRect(r); }

void GraphicsContext::strokeLine(const Point& from, const Point& to) {
    BezierPath p = BezierPath::line(from, to);
    p.setLineWidth(state().lineWidth);
    strokePath(p);
}

void GraphicsContext::fillPath(const BezierPath& path) { backend_->fillPath(path, state()); }
void GraphicsContext::fillRects(std::span<const Rect> rects) {
    if (!rects.empty()) backend_->fillRects(rects, state());
}

namespace detail {
void GraphicsBackend::fillRects(std::span<const Rect> rects, const DrawState& state) {
    // All the rects go into one path and one fill; filling them one by one would paint a
    // translucent colour twice where they overlap.
    BezierPath path;
    for (const Rect& r : rects) path.appendRect(r);
    fillPath(path, state);
}
}  // namespace detail
void GraphicsContext::strokePath(const BezierPath& path) { backend_->strokePath(path, state()); }

void GraphicsContext::frameRect(const Rect& r, double width) {
    if (r.isEmpty() || width <= 0) return;
    // Capped at half of each side so that opposite bars meet but never overlap: a 10 by 4 rect
    // with width 3 gets bars 2 high, and the side bars shrink to no height.
    double w = std::min(width, r.width() / 2), h = std::min(width, r.height() / 2);
    BezierPath frame;
    frame.appendRect({r.x(), r.y(), r.width(), h});
    frame.appendRect({r.x(), r.maxY() - h, r.width(), h});
    // The side bars start below the top bar and end above the bottom one, so the four bars do not
    // overlap at the corners.
    frame.appendRect({r.x(), r.y() + h, w, r.height() - 2 * h});
    frame.appendRect({r.maxX() - w, r.y() + h, w, r.height() - 2 * h});
    fillPath(frame);
}

void GraphicsContext::drawLinearGradient(const Gradient& gradient, const Point& start, const Point& end,
                                         bool extendBefore, bool extendAfter) {
    backend_->drawLinearGradient(gradient, start, end, extendBefore, extendAfter, state());
}

void GraphicsContext::drawRadialGradient(const Gradient& gradient, const Point& startCenter, double startRadius,
                                         const Point& endCenter, double endRadius) {
    // A negative radius counts as 0, a circle shrunk to its centre.
    backend_->drawRadialGradient(gradient, startCenter, std::max(0.0, startRadius), endCenter,
                                 std::max(0.0, endRadius), state());
}

void GraphicsContext::drawImage(const Image& given, const Rect& dest, const Rect& source, double alpha) {
    // Also keeps the divisions by the source size below away from zero.
    if (dest.isEmpty() || source.isEmpty()) return;
    alpha = std::clamp(alpha, 0.0, 1.0);
    // The representation that fits the device pixels the image lands on, its source rect in its pixels.
    const Image* picked = &given;
    Rect within = source;
    if (given.doubleDensity()) {
        const AffineTransform t = transform();
        // Device pixels per unit of the source, with the smaller axis deciding. The hypot is the
        // length of a transformed unit vector, so rotation does not change it: at scale 2, a
        // source 20 wide drawn 20 wide gives 2.
        const double device = std::min(std::hypot(t.a, t.b) * dest.width() / source.width(),
                                       std::hypot(t.c, t.d) * dest.height() / source.height());
        picked = &given.representationFor(device);
        if (picked != &given) {
            const double sx = double(picked->pixelWidth()) / given.pixelWidth();
            const double sy = double(picked->pixelHeight()) / given.pixelHeight();
            // The source was given in the first image's pixels. If the picked one has twice as
            // many each way, 5 0 10 10 becomes 10 0 20 20.
            within = Rect(source.x() * sx, source.y() * sy, source.width() * sx, source.height() * sy);
        }
    }
    const Image& image = *picked;
    if (transform().d >= 0) return backend_->drawImage(image, dest, within, alpha, state());
    // In a y-up context (an unflipped view, a chart painting its cached graph) images stand upright,
    // as text does: the rect is mirrored onto itself.
    save();
    // Together the two steps map y to minY + maxY - y: for a dest from 10 to 30, 10 goes to 30 and
    // back. The translation must come first, or the offset would be negated too.
    translate(0, dest.minY() + dest.maxY());
    scale(1, -1);
    backend_->drawImage(image, dest, within, alpha, state());
    restore();
}

void GraphicsContext::drawTextLayout(const TextLayoutRun& run) {
    if (!run.text.empty()) backend_->drawTextLayout(run, state());
}

void GraphicsContext::drawGlyphRun(const GlyphRun& run) {
    if (!run.glyphs.empty()) backend_->drawGlyphRun(run, state());
}

void GraphicsContext::drawBlurred(double radius, const std::function<void()>& draw) {
    backend_->drawBlurred(radius, draw);
}

void GraphicsContext::beginTransparencyLayer(double alpha) {
    // Saved before the layer opens, so that state changes made inside it end with it.
    save();
    groupAlphas_.push_back(std::clamp(alpha, 0.0, 1.0));
    backend_->beginTransparencyLayer(groupAlphas_.back());
}

void GraphicsContext::endTransparencyLayer() {
    // Without an open layer the restore below would undo a save that belongs to the caller.
    if (groupAlphas_.empty()) return;
    groupAlphas_.pop_back();
    // Closes in the reverse order of the opening: the layer first, then the save around it. Saves
    // made inside the layer must be restored before this call.
    backend_->endTransparencyLayer();
    restore();
}

Size GraphicsContext::deviceSize() const { return size_; }

}  // namespace platform
