// Until the window manager's docking of dragged windows lands, a dragged window stays a free window.
#include "frame/WindowDragDock.h"

namespace frame {

void trackDockIndicatorForWindow(ZEUIMainWindow&) {}

bool finishWindowDragUndocked(ZEUIMainWindow&) {
    return true;
}

void dockDraggedWindowIntoTarget(ZEUIMainWindow&) {}

}  // namespace frame
