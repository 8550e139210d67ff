#pragma once

// Internal to the graphics service: the Cairo backend of GraphicsContext (bitmaps and PDF pages).

#include <memory>

#include "platform/graphics/GraphicsBackend.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform::detail {

// Draws onto the surface; with `ownsSurface` the backend finishes and releases it when destroyed (a
// PDF file is complete then), else the surface must outlive it.
std::unique_ptr<GraphicsBackend> cairoBackend(cairo_surface_t* surface, bool ownsSurface);

// Off: paths of whole-pixel rects go through Cairo's fill like any other (tests compare both ways).
inline bool writeAlignedRectsDirectly = true;

// Off: images copied 1:1 onto whole pixels go through Cairo's composite (tests compare both ways).
inline bool copyImagesDirectly = true;

// Off: small shapes drawn again are filled or stroked by Cairo every time instead of from their kept
// coverage (tests compare both ways).
inline bool reuseShapeCoverage = true;
// Off: a lone axis-aligned segment is stroked by Cairo instead of filled as the box it covers (tests
// compare both ways).
inline bool fillAxisSegments = true;

// Shapes drawn from kept coverage on this thread (tests see the reuse happen).
inline thread_local long keptCoverageDraws = 0;
// Boxes written from the coverage of their ends on this thread.
inline thread_local long boxWrites = 0;
// Images copied straight in on this thread.
inline thread_local long imageCopies = 0;

}  // namespace platform::detail
