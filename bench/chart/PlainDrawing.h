// The reference of the chart's drawing benchmarks: recorded drawing calls replayed through plain Cairo
// and Pango at the same coordinates, in an unflipped bitmap of the same size.
#pragma once

#include <vector>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/RecordingContext.h"

namespace {

// The reference: plain Cairo and Pango drawing the same paths and label texts at the same places, every
// item of the window drawn on its own.
struct PlainDrawing {
    // Only a reference, so the vector given to the constructor must outlive this object.
    const std::vector<platform::DrawCall>& calls;
    int width, height;
    // Members are initialised in the order they are declared, so this line has to stay below width
    // and height; above them it would size the surface from unset values.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    PlainDrawing(const std::vector<platform::DrawCall>& c, int w, int h) : calls(c), width(w), height(h) {}
    ~PlainDrawing() { cairo_surface_destroy(surface); }
    void draw() {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        // The surface is reused, so painting it white removes what the replay before left there.
        cairo_paint(cr);
        // Together with the scale below this makes y run upwards: a point at y lands on height -
        // y, so with a height of 1,000 a recorded y of 10 is drawn at 990.
        cairo_translate(cr, 0, height);
        cairo_scale(cr, 1, -1);
        for (const auto& call : calls) {
            const platform::Color& c = call.color;
            cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha() * call.alpha);
            if (call.kind == platform::DrawCall::Kind::kText && call.font) {
                PangoLayout* layout = pango_cairo_create_layout(cr);
                PangoFontDescription* font = pango_font_description_new();
                pango_font_description_set_family(font, call.font->resolvedFamily().c_str());
                pango_font_description_set_absolute_size(font, call.font->pointSize() * PANGO_SCALE);
                pango_layout_set_font_description(layout, font);
                pango_layout_set_text(layout, call.text.c_str(), -1);
                cairo_save(cr);
                // Text would stand on its head in the flipped axes. The origin moves to the upper
                // edge of the bounds, 120 for y 100 and height 20, and the second flip lets
                // Pango's lines run down from there.
                cairo_translate(cr, call.bounds.origin.x, call.bounds.origin.y + call.bounds.size.height);
                cairo_scale(cr, 1, -1);
                pango_cairo_show_layout(cr, layout);
                cairo_restore(cr);
                pango_font_description_free(font);
                g_object_unref(layout);
                continue;
            }
            if (!call.path) {
                if (call.kind == platform::DrawCall::Kind::kFill) {
                    cairo_rectangle(cr, call.bounds.origin.x, call.bounds.origin.y, call.bounds.size.width,
                                    call.bounds.size.height);
                    cairo_fill(cr);
                }
                continue;
            }
            for (const auto& e : call.path->elements()) {
                using Op = platform::BezierPath::Op;
                if (e.op == Op::kMove) cairo_move_to(cr, e.p[0].x, e.p[0].y);
                if (e.op == Op::kLine) cairo_line_to(cr, e.p[0].x, e.p[0].y);
                // The recorded element keeps the end point in p[0] and the control points in p[1]
                // and p[2], whereas Cairo takes the end point last.
                if (e.op == Op::kCurve)
                    cairo_curve_to(cr, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y, e.p[0].x, e.p[0].y);
                if (e.op == Op::kClose) cairo_close_path(cr);
            }
            const auto& dash = call.path->lineDash();
            // Set for each path, also with an empty pattern: a count of zero switches dashing off,
            // so an earlier line's dashes do not carry over.
            cairo_set_dash(cr, dash.data(), static_cast<int>(dash.size()), 0);
            // A recorded width of zero or less is drawn as 1.
            cairo_set_line_width(cr, call.lineWidth > 0 ? call.lineWidth : 1);
            if (call.kind == platform::DrawCall::Kind::kFill)
                cairo_fill(cr);
            else
                cairo_stroke(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
};

}  // namespace
