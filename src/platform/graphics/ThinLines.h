#pragma once

namespace platform {

// While a scope lives, solid polylines stroked on this thread into a bitmap (straight segments, mitred
// joins, butt ends, an opaque colour, whole-pixel clip) take the graphics service's own antialiased
// rasteriser instead of Cairo's: each pixel gets the stroke's exact area, where Cairo samples sub-rows,
// so the two differ by a few levels in edge pixels, and long zigzag lines draw several times faster.
// Anything else stroked inside the scope goes to Cairo as before.
class ThinLinesScope {
  public:
    ThinLinesScope() { ++depth_; }
    ~ThinLinesScope() { --depth_; }
    ThinLinesScope(const ThinLinesScope&) = delete;
    ThinLinesScope& operator=(const ThinLinesScope&) = delete;
    static bool active() { return depth_ > 0; }

  private:
    static inline thread_local int depth_ = 0;
};

}  // namespace platform
