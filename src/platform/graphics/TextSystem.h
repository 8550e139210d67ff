#pragma once

// Internal to the graphics service: the shared Pango context that every layout is made in.

#include <vector>

typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;
typedef struct _cairo_scaled_font cairo_scaled_font_t;

namespace platform::detail {

// One per thread (Pango's font maps are per thread); 72 dpi so that a point is a unit of the context's
// user space, no hinting so that text measures the same at every position, density and backend. A
// window on a denser screen scales its context: the same layout's glyphs are rasterised at the device
// pixels, the same point size.
PangoContext* pangoContext();

// The glyphs of a one-line layout as Pango's renderer would place them, kept with the layout so that a
// redraw goes straight to the glyph rasterizer. Pango units are kept so that positions come out as
// the renderer computes them.
struct LineGlyphs {
    struct Glyph {
        unsigned long index;
        int x;  // from the run's start: the advance before it plus its own offset
        int y;  // from the baseline
    };
    struct Run {
        cairo_scaled_font_t* font = nullptr;  // one reference held
        double red = 0, green = 0, blue = 0, alpha = 1;
        int x = 0;  // from the line's start
        // How far the run's baseline is raised: Pango shifts a run in a fallback font (the Chinese
        // characters after Latin ones) by its baseline's difference.
        int rise = 0;
        std::vector<Glyph> glyphs;
    };
    std::vector<Run> runs;
    int baseline = 0;  // from the layout's top
    // The ink of the line from the line's start (x) and the layout's top (y), in points.
    double inkX = 0, inkY = 0, inkWidth = 0, inkHeight = 0;
    ~LineGlyphs();
};

// Null unless the layout is one line (shortened with an ellipsis or not), plain glyphs in solid colours
// (no lines, boxes, backgrounds or shapes): those still go through Pango's renderer.
const LineGlyphs* lineGlyphs(PangoLayout* layout);

}  // namespace platform::detail
