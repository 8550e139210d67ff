#pragma once

// Internal to the graphics service: the shared Pango context that every layout is made in.

typedef struct _PangoContext PangoContext;

namespace platform::detail {

// One per thread (Pango's font maps are per thread); 72 dpi so that a point is a pixel, no hinting so
// that text measures the same at every position and in every backend.
PangoContext* pangoContext();

}  // namespace platform::detail
