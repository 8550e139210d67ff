// What a main window's title view asks of the window manager while the user drags the window by it:
// show the dock indicator over the window under the pointer, and at the release either put the window
// back as a free window or dock it into the target. Main thread only.
#pragma once

namespace frame {

class ZEUIMainWindow;

void trackDockIndicatorForWindow(ZEUIMainWindow& window);
// True when the drag ended with no dock target and the window stays a free window.
bool finishWindowDragUndocked(ZEUIMainWindow& window);
void dockDraggedWindowIntoTarget(ZEUIMainWindow& window);

}  // namespace frame
