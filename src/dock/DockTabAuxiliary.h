// The extra area a tab's content view may draw on its active tab (a design panel's mode badge): a
// click inside it goes to the content view.
#pragma once

#include "platform/graphics/Geometry.h"

namespace dock {

class ZEUIDockTabView;

// A click at a point of the strip's own coordinates; true when the active tab's content view took it
// (the strip then redraws).
bool mouseDownOnAuxiliaryArea(ZEUIDockTabView& strip, const platform::Point& local);

}  // namespace dock
