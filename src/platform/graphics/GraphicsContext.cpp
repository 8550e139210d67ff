#include "platform/graphics/GraphicsContext.h"

#include <cairo.h>
#include <cairo-pdf.h>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/CairoSupport.h"

namespace platform {

namespace {
thread_local GraphicsContext* tCurrent = nullptr;
}

struct GraphicsContext::State {
    Color fill = Color::blackColor();
    Color stroke = Color::blackColor();
    double lineWidth = 1.0;
    double alpha = 1.0;
    std::optional<Shadow> shadow;
};

GraphicsContext::GraphicsContext(Bitmap& bitmap)
    : cr_(cairo_create(bitmap.surface())), size_{double(bitmap.width()), double(bitmap.height())} {
    states_.push_back(std::make_unique<State>());
    cairo_set_line_width(cr_, 1.0);
}

GraphicsContext::GraphicsContext(cairo_surface_t* surface, Size size)
    : cr_(cairo_create(surface)), ownSurface_(surface), size_(size) {
    states_.push_back(std::make_unique<State>());
    cairo_set_line_width(cr_, 1.0);
}

std::unique_ptr<GraphicsContext> GraphicsContext::forPdf(const std::string& path, Size pageSize) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), pageSize.width, pageSize.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::unique_ptr<GraphicsContext>(new GraphicsContext(surface, pageSize));
}

GraphicsContext::~GraphicsContext() {
    cairo_destroy(cr_);
    if (ownSurface_) {
        cairo_surface_finish(ownSurface_);
        cairo_surface_destroy(ownSurface_);
    }
    if (tCurrent == this) tCurrent = nullptr;
}

GraphicsContext* GraphicsContext::current() { return tCurrent; }

GraphicsContext::Scope::Scope(GraphicsContext& ctx) : previous_(tCurrent) { tCurrent = &ctx; }
GraphicsContext::Scope::~Scope() { tCurrent = previous_; }

void GraphicsContext::save() {
    cairo_save(cr_);
    states_.push_back(std::make_unique<State>(*states_.back()));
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

void GraphicsContext::setFillColor(const Color& c) { states_.back()->fill = c; }
void GraphicsContext::setStrokeColor(const Color& c) { states_.back()->stroke = c; }
const Color& GraphicsContext::fillColor() const { return states_.back()->fill; }
const Color& GraphicsContext::strokeColor() const { return states_.back()->stroke; }
void GraphicsContext::setLineWidth(double w) {
    states_.back()->lineWidth = w;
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

void GraphicsContext::setAlpha(double a) { states_.back()->alpha = std::clamp(a, 0.0, 1.0); }
double GraphicsContext::alpha() const { return states_.back()->alpha; }

void GraphicsContext::setShouldAntialias(bool on) {
    cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void GraphicsContext::setShadow(const std::optional<Shadow>& shadow) { states_.back()->shadow = shadow; }
const std::optional<Shadow>& GraphicsContext::shadow() const { return states_.back()->shadow; }

void GraphicsContext::drawBlurred(double radius, const std::function<void()>& draw) {
    cairo_push_group(cr_);
    draw();
    cairo_pattern_t* layer = cairo_pop_group(cr_);
    if (radius <= 0.5) {
        cairo_set_source(cr_, layer);
        cairo_paint(cr_);
    } else {
        // A 5x5 box of offset copies, each a 25th as strong: a soft edge about `radius` wide.
        const int steps = 2;
        const double weight = 1.0 / ((2 * steps + 1) * (2 * steps + 1));
        for (int dy = -steps; dy <= steps; ++dy)
            for (int dx = -steps; dx <= steps; ++dx) {
                cairo_save(cr_);
                cairo_translate(cr_, dx * radius / (2 * steps), dy * radius / (2 * steps));
                cairo_set_source(cr_, layer);
                cairo_paint_with_alpha(cr_, weight);
                cairo_restore(cr_);
            }
    }
    cairo_pattern_destroy(layer);
}

void GraphicsContext::paintShadow(const std::function<void()>& draw) {
    const auto& shadow = states_.back()->shadow;
    if (!shadow) return;
    const Shadow sh = *shadow;
    cairo_save(cr_);
    drawBlurred(sh.blurRadius, [&] {
        cairo_translate(cr_, sh.offset.width, sh.offset.height);
        const Color& c = sh.color;
        cairo_set_source_rgba(cr_, c.red(), c.green(), c.blue(), c.alpha() * states_.back()->alpha);
        draw();
    });
    cairo_restore(cr_);
}

void GraphicsContext::frameRect(const Rect& r, double width) {
    if (r.isEmpty() || width <= 0) return;
    double w = std::min(width, r.width() / 2), h = std::min(width, r.height() / 2);
    BezierPath frame;
    frame.appendRect({r.x(), r.y(), r.width(), h});
    frame.appendRect({r.x(), r.maxY() - h, r.width(), h});
    frame.appendRect({r.x(), r.y() + h, w, r.height() - 2 * h});
    frame.appendRect({r.maxX() - w, r.y() + h, w, r.height() - 2 * h});
    fillPath(frame);
}

void GraphicsContext::setSource(const Color& c) {
    cairo_set_source_rgba(cr_, c.red(), c.green(), c.blue(), c.alpha() * states_.back()->alpha);
}

void GraphicsContext::fillRect(const Rect& r) {
    auto shape = [&] {
        cairo_new_path(cr_);
        cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
        cairo_fill(cr_);
    };
    paintShadow(shape);
    setSource(states_.back()->fill);
    shape();
}

void GraphicsContext::strokeRect(const Rect& r) {
    BezierPath p = BezierPath::rect(r);
    p.setLineWidth(states_.back()->lineWidth);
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
    p.setLineWidth(states_.back()->lineWidth);
    strokePath(p);
}

void GraphicsContext::fillPath(const BezierPath& path) {
    auto shape = [&] {
        detail::setCairoPath(cr_, path);
        cairo_fill(cr_);
    };
    paintShadow(shape);
    setSource(states_.back()->fill);
    shape();
}

void GraphicsContext::strokePath(const BezierPath& path) {
    if (states_.back()->shadow) {
        auto shadow = states_.back()->shadow;
        states_.back()->shadow.reset();
        paintShadowOfStroke(path, *shadow);
        states_.back()->shadow = shadow;
    }
    detail::setCairoPath(cr_, path);
    setSource(states_.back()->stroke);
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

Size GraphicsContext::deviceSize() const { return size_; }

void GraphicsContext::paintShadowOfStroke(const BezierPath& path, const Shadow& shadow) {
    save();
    setStrokeColor(shadow.color);
    drawBlurred(shadow.blurRadius, [&] {
        translate(shadow.offset.width, shadow.offset.height);
        strokePath(path);
    });
    restore();
}

}  // namespace platform
