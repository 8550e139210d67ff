#pragma once

#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace platform {

// A display. Screen coordinates are flipped like everything else: the main screen's top left is 0,0.
struct Screen {
    Rect frame;
    Rect visibleFrame;  // without panels and docks
    double backingScaleFactor = 1.0;
    std::string name;

    // The backend's screens, the main one first; never empty.
    static std::vector<Screen> screens();
    static Screen mainScreen();
    // The screen holding most of the rect (the main screen when none holds any of it).
    static Screen screenForRect(const Rect& r);
};

}  // namespace platform
