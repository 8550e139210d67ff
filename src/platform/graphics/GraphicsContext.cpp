#include "platform/graphics/GraphicsContext.h"

#include <cairo.h>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/CairoSupport.h"

namespace platform {

namespace {
thread_local GraphicsContext* tCurrent = nullptr;
}

GraphicsContext::GraphicsContext(Bitmap& bitmap) : cr_(cairo_create(bitmap.surface())), states_(1) {
    cairo_set_line_width(cr_, 1.0);
}

GraphicsContext::~GraphicsContext() {
    cairo_destroy(cr_);
    if (tCurrent == this) tCurrent = nullptr;
}

GraphicsContext* GraphicsContext::current() { return tCurrent; }

GraphicsContext::Scope::Scope(GraphicsContext& ctx) : previous_(tCurrent) { tCurrent = &ctx; }
GraphicsContext::Scope::~Scope() { tCurrent = previous_; }

void GraphicsContext::save() {
    cairo_save(cr_);
    states_.push_back(states_.back());
}

void GraphicsContext::restore() {
    // An unbalanced restore would pop Cairo's base state; ignore it.
    if (states_.size() <= 1) return;
    cairo_restore(cr_);
    states_.pop_back();
}

void GraphicsContext::translate(double x, double y) { cairo_translate(cr_, x, y); }
void GraphicsContext::scale(double sx, double sy) { cairo_scale(cr_, sx, sy); }
void GraphicsContext::rotate(double radians) { cairo_rotate(cr_, radians); }

void GraphicsContext::concat(const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr_, &m);
}

AffineTransform GraphicsContext::transform() const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void GraphicsContext::setTransform(const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_set_matrix(cr_, &m);
}

void GraphicsContext::clipToRect(const Rect& r) {
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    cairo_clip(cr_);
}

void GraphicsContext::clipToRects(const std::vector<Rect>& rects) {
    cairo_new_path(cr_);
    for (const Rect& r : rects) cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr_);
}

Rect GraphicsContext::clipBoundingBox() const {
    double x0, y0, x1, y1;
    cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
    return {x0, y0, x1 - x0, y1 - y0};
}

void GraphicsContext::setFillColor(const Color& c) { states_.back().fill = c; }
void GraphicsContext::setStrokeColor(const Color& c) { states_.back().stroke = c; }
const Color& GraphicsContext::fillColor() const { return states_.back().fill; }
const Color& GraphicsContext::strokeColor() const { return states_.back().stroke; }
void GraphicsContext::setLineWidth(double w) {
    states_.back().lineWidth = w;
}
void GraphicsContext::clipToPath(const BezierPath& path) {
    detail::setCairoPath(cr_, path);
    cairo_clip(cr_);
}

void GraphicsContext::beginTransparencyLayer(double alpha) {
    save();
    cairo_push_group(cr_);
    groupAlphas_.push_back(std::clamp(alpha, 0.0, 1.0));
}

void GraphicsContext::endTransparencyLayer() {
    if (groupAlphas_.empty()) return;
    double a = groupAlphas_.back();
    groupAlphas_.pop_back();
    cairo_pop_group_to_source(cr_);
    cairo_paint_with_alpha(cr_, a);
    restore();
}

void GraphicsContext::setAlpha(double a) { states_.back().alpha = std::clamp(a, 0.0, 1.0); }
double GraphicsContext::alpha() const { return states_.back().alpha; }

void GraphicsContext::setShouldAntialias(bool on) {
    cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void GraphicsContext::setSource(const Color& c) {
    cairo_set_source_rgba(cr_, c.red(), c.green(), c.blue(), c.alpha() * states_.back().alpha);
}

void GraphicsContext::fillRect(const Rect& r) {
    setSource(states_.back().fill);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    cairo_fill(cr_);
}

void GraphicsContext::strokeRect(const Rect& r) {
    BezierPath p = BezierPath::rect(r);
    p.setLineWidth(states_.back().lineWidth);
    strokePath(p);
}

void GraphicsContext::clearRect(const Rect& r) {
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void GraphicsContext::strokeLine(const Point& from, const Point& to) {
    BezierPath p = BezierPath::line(from, to);
    p.setLineWidth(states_.back().lineWidth);
    strokePath(p);
}

void GraphicsContext::fillPath(const BezierPath& path) {
    detail::setCairoPath(cr_, path);
    setSource(states_.back().fill);
    cairo_fill(cr_);
}

void GraphicsContext::strokePath(const BezierPath& path) {
    detail::setCairoPath(cr_, path);
    setSource(states_.back().stroke);
    cairo_set_line_width(cr_, path.lineWidth() > 0 ? path.lineWidth() : 1.0);
    static const cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
    static const cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL};
    cairo_set_line_cap(cr_, caps[static_cast<int>(path.lineCap())]);
    cairo_set_line_join(cr_, joins[static_cast<int>(path.lineJoin())]);
    cairo_set_miter_limit(cr_, path.miterLimit());
    const auto& dash = path.lineDash();
    // Cairo rejects negative or all-zero dash patterns; draw those solid.
    bool dashOk = !dash.empty();
    double total = 0;
    for (double d : dash) {
        if (d < 0) dashOk = false;
        total += d;
    }
    if (dashOk && total > 0)
        cairo_set_dash(cr_, dash.data(), static_cast<int>(dash.size()), path.lineDashPhase());
    else
        cairo_set_dash(cr_, nullptr, 0, 0);
    cairo_stroke(cr_);
    cairo_set_dash(cr_, nullptr, 0, 0);
}

Size GraphicsContext::deviceSize() const {
    cairo_surface_t* s = cairo_get_target(cr_);
    return {double(cairo_image_surface_get_width(s)), double(cairo_image_surface_get_height(s))};
}

}  // namespace platform
