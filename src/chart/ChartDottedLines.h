// Dotted grid lines drawn fast into bitmaps with the pixels a dashed stroke gives them.
#pragma once

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsContext.h"

namespace chart {

// Strokes `path` (its moves and lines) dashed `on` points on and `off` points off, `width` wide, in
// `color`. Into a bitmap with an unscaled transform, the whole dash periods of each horizontal or vertical
// line are copied from a run the context's own stroker drew once per sub-pixel phase, width and colour,
// and only the rest of each line is stroked: the pixels are the same as stroking the whole path dashed,
// at a fraction of the cost of rasterising every dash. Other contexts (recordings, scaled or rotated
// transforms, shadows, group alpha) are stroked as they are. Main thread only (the runs are cached).
void StrokeDottedPath(platform::GraphicsContext& ctx, const platform::BezierPath& path, double on, double off,
                      double width, const platform::Color& color);

// Empties the cache of drawn runs (tests compare both ways of drawing).
void ClearDottedRuns();
// False makes every dotted path a plain dashed stroke (the reference drawing of a benchmark).
inline bool g_copyDottedRuns = true;

}  // namespace chart
