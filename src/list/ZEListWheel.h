// What the list does with one wheel or trackpad event: the direction lock (0.5 s), whole rows per three
// ticks when stepping by lines, line deltas times ten, zoom while the zoom key is held, and vertical
// distance gathered and applied at most every 0.06 s.
#pragma once

#include <cstdint>

namespace list {

class ZEListWheel {
  public:
    struct Input {
        double time = 0;  // seconds
        double dx = 0, dy = 0;
        bool precise = false, momentum = false;
        bool lineStepping = false;  // whole rows (also group-column lists)
        bool zooming = false;
        double rowheight = 0;
    };
    // Where the list stands: hidden scrollers, offsets (0 at the top and left, negative scrolled) and ranges.
    struct Limits {
        bool horizontalHidden = true, verticalHidden = true;
        double offsetX = 0, horizontalRange = 0, offsetY = 0, verticalRange = 0;
    };
    enum class Kind { kNone, kHorizontal, kVertical, kZoom };
    struct Action {
        Kind kind = Kind::kNone;
        double position = 0;  // the scroller's new offset
        int64_t zoom = 0;     // +1 or -1
    };

    Action step(const Input& in, const Limits& at);

    int64_t direction() const { return scrollDirect_; }

  private:
    double scrollTimestamp_ = 0;
    int64_t scrollDirect_ = -1;  // -1 none, 0 vertical, 1 horizontal
    int64_t wheelTick_ = 0;
    double incDeltaY_ = 0;
    double preTimestamp_ = 0;
};

}  // namespace list
