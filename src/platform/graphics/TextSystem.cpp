#include "platform/graphics/TextSystem.h"

#include <pango/pangocairo.h>

namespace platform::detail {

namespace {
struct ContextHolder {
    PangoContext* context = nullptr;
    ContextHolder() {
        PangoFontMap* map = pango_cairo_font_map_new();
        context = pango_font_map_create_context(map);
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
    }
    ~ContextHolder() { g_object_unref(context); }
};
}  // namespace

PangoContext* pangoContext() {
    thread_local ContextHolder holder;
    return holder.context;
}

}  // namespace platform::detail
