#include "platform/graphics/TextSystem.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/FontSetUp.h"
#include "platform/foundation/StartedThread.h"

#include <pango/pangocairo.h>

#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform::detail {

namespace {

PangoContext* newContext() {
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* context = pango_font_map_create_context(map);
    g_object_unref(map);  // the context keeps the map alive
    pango_cairo_context_set_resolution(context, 72.0);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
    pango_context_set_language(context, pango_language_from_string("zh-cn"));
    return context;
}

// A context made and warmed on a thread of its own for the thread that asked (startFontSetUp), which
// takes it with its first text. Never destroyed: a context nobody took stays to the program's end.
struct Warming {
    std::mutex mutex;
    bool started = false;
    std::thread::id owner;
    StartedThread worker;
    PangoContext* context = nullptr;  // the worker's, one reference for the owner, once it is done
    void join() { worker.join(); }
};

Warming& warming() {
    static Warming* w = new Warming;
    return *w;
}

thread_local bool t_hasContext = false;

// The context warmed for this thread, waiting for what is left of its set-up; null for any other
// thread.
PangoContext* takeWarmed() {
    Warming& w = warming();
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        if (!w.started || w.owner != std::this_thread::get_id()) return nullptr;
    }
    w.join();
    std::lock_guard<std::mutex> lock(w.mutex);
    return std::exchange(w.context, nullptr);
}

struct ContextHolder {
    PangoContext* context = nullptr;
    ContextHolder() {
        t_hasContext = true;
        context = takeWarmed();
        if (!context) context = newContext();
    }
    ~ContextHolder() { g_object_unref(context); }
};

}  // namespace

PangoContext* pangoContext() {
    thread_local ContextHolder holder;
    return holder.context;
}

}  // namespace platform::detail

namespace platform {

// The worker makes its own context (a new font map starts fontconfig's set-up on a thread of Pango's),
// matches and loads the system family at the given sizes in it (each match a hand-off to another
// thread of Pango's, waited for here instead of by the thread that draws), and hands it over.
void startFontSetUp(std::initializer_list<double> sizes) {
    if (detail::t_hasContext) return;  // this thread's context is made already
    detail::Warming& w = detail::warming();
    std::lock_guard<std::mutex> lock(w.mutex);
    if (w.started) return;
    w.started = true;
    w.owner = std::this_thread::get_id();
    w.worker.start("fonts", [&w, list = std::vector<double>(sizes)] {
        PangoContext* context = detail::pangoContext();
        (void)Font().lineHeight();
        for (double size : list) (void)Font::systemFont(size).lineHeight();
        g_object_ref(context);
        std::lock_guard<std::mutex> done(w.mutex);
        w.context = context;
    });
}

void finishFontSetUp() {
    detail::warming().join();
}

}  // namespace platform

namespace platform::detail {

LineGlyphs::~LineGlyphs() {
    for (Run& run : runs)
        if (run.font) cairo_scaled_font_destroy(run.font);
}

namespace {

GQuark lineGlyphsQuark() {
    static const GQuark quark = g_quark_from_static_string("hx-line-glyphs");
    return quark;
}

// What is kept with a layout: its line's glyphs (none when the line needs Pango's renderer: lines,
// backgrounds, boxes for missing glyphs...), and the width and shortening they were taken at.
struct KeptLine {
    int width = -1;
    bool shortened = false;
    std::unique_ptr<LineGlyphs> glyphs;
};

std::unique_ptr<LineGlyphs> collectLineGlyphs(PangoLayout* layout) {
    if (pango_layout_get_justify(layout)) return nullptr;
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    if (!line) return nullptr;
    auto out = std::make_unique<LineGlyphs>();
    int x = 0;
    for (GSList* l = line->runs; l; l = l->next) {
        const PangoGlyphItem* item = static_cast<const PangoGlyphItem*>(l->data);
        if (item->start_x_offset != 0 || item->end_x_offset != 0) return nullptr;
        const PangoColor* color = nullptr;
        guint16 alpha = 0;
        for (GSList* a = item->item->analysis.extra_attrs; a; a = a->next) {
            const PangoAttribute* attr = static_cast<const PangoAttribute*>(a->data);
            switch (attr->klass->type) {
                case PANGO_ATTR_FOREGROUND: color = &reinterpret_cast<const PangoAttrColor*>(attr)->color; break;
                case PANGO_ATTR_FOREGROUND_ALPHA: alpha = guint16(reinterpret_cast<const PangoAttrInt*>(attr)->value); break;
                case PANGO_ATTR_INSERT_HYPHENS:
                case PANGO_ATTR_FALLBACK: break;  // the ellipsis of a shortened line has it
                default: return nullptr;
            }
        }
        // Without its own colour a run takes the context's source: left to the renderer.
        if (!color) return nullptr;
        PangoFont* font = item->item->analysis.font;
        if (!font || !PANGO_IS_CAIRO_FONT(font)) return nullptr;
        cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font));
        if (!scaled || cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) return nullptr;
        LineGlyphs::Run& run = out->runs.emplace_back();
        run.font = cairo_scaled_font_reference(scaled);
        // As Pango's cairo renderer sets its colour.
        run.red = color->red / 65535.;
        run.green = color->green / 65535.;
        run.blue = color->blue / 65535.;
        run.alpha = alpha ? alpha / 65535. : 1.;
        run.x = x;
        run.rise = item->y_offset;
        int advance = 0;
        const PangoGlyphString* glyphs = item->glyphs;
        run.glyphs.reserve(static_cast<size_t>(glyphs->num_glyphs));
        for (int i = 0; i < glyphs->num_glyphs; ++i) {
            const PangoGlyphInfo& g = glyphs->glyphs[i];
            if (g.glyph != PANGO_GLYPH_EMPTY) {
                if (g.glyph & PANGO_GLYPH_UNKNOWN_FLAG) {
                    // The renderer draws a box with the character's code for a missing glyph.
                    if (g.glyph != (0x20 | PANGO_GLYPH_UNKNOWN_FLAG)) return nullptr;
                } else {
                    run.glyphs.push_back({g.glyph, advance + g.geometry.x_offset, g.geometry.y_offset});
                }
            }
            advance += g.geometry.width;
        }
        x += advance;
    }
    out->baseline = pango_layout_get_baseline(layout);
    PangoRectangle ink;
    pango_layout_line_get_extents(line, &ink, nullptr);
    out->inkX = ink.x / double(PANGO_SCALE);
    out->inkY = (out->baseline + ink.y) / double(PANGO_SCALE);
    out->inkWidth = ink.width / double(PANGO_SCALE);
    out->inkHeight = ink.height / double(PANGO_SCALE);
    return out;
}

}  // namespace

const LineGlyphs* lineGlyphs(PangoLayout* layout) {
    if (pango_layout_get_line_count(layout) != 1) return nullptr;
    // The layout's width may have changed since the glyphs were taken: they hold while the line stays
    // unshortened, and a shortened line's while the width stays.
    const bool shortened = pango_layout_is_ellipsized(layout);
    const int width = pango_layout_get_width(layout);
    auto* kept = static_cast<KeptLine*>(g_object_get_qdata(G_OBJECT(layout), lineGlyphsQuark()));
    if (kept && kept->shortened == shortened && (!shortened || kept->width == width)) return kept->glyphs.get();
    if (!kept) {
        kept = new KeptLine;
        g_object_set_qdata_full(G_OBJECT(layout), lineGlyphsQuark(), kept,
                                [](gpointer p) { delete static_cast<KeptLine*>(p); });
    }
    kept->width = width;
    kept->shortened = shortened;
    kept->glyphs = collectLineGlyphs(layout);
    return kept->glyphs.get();
}

}  // namespace platform::detail
