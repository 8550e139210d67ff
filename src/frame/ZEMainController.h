// The process-wide main controller with its window manager, and the window order list: the main
// windows as a group. Also the dragging of windows and dragged-out tabs (screen snapping, docking one
// window into another through the drop indicator) and the handlers of the launch's event monitors.
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace platform {
class View;
class WindowDelegate;
}  // namespace platform

namespace dock {
class ZEUIDockViewInfo;
class ZUEIDockIndicatorWindow;
}  // namespace dock

namespace frame {

class ZEUIMainWindow;

class ZEMainWindowMgr {
  public:
    // The first main window (isMainWindow), remembered once found.
    std::shared_ptr<ZEUIMainWindow> mainWindow();
    std::shared_ptr<ZEUIMainWindow> activeWindow() const;
    std::shared_ptr<ZEUIMainWindow> lastWindow();
    // A further main window at the frame given (at least 640 x 500), or with an empty one 68 points
    // right of and one title bar below the reference window; with initDockView its default tab. Not
    // added to the window order list (callers do that).
    std::shared_ptr<ZEUIMainWindow> createWindow(const std::shared_ptr<platform::WindowDelegate>& delegate,
                                                 const platform::Rect& contentFrame, bool initDockView);
    // Applies the colour scheme and files the window under its id.
    void AddWindow(const std::shared_ptr<ZEUIMainWindow>& window);
    void RemoveWindow(const std::shared_ptr<ZEUIMainWindow>& window);
    std::shared_ptr<ZEUIMainWindow> GetWindowByWindID(const std::string& windID) const;
    const std::map<std::string, std::shared_ptr<ZEUIMainWindow>>& allMainWindow() const {
        return windowdict_;
    }

  private:
    std::weak_ptr<ZEUIMainWindow> mainWindow_;
    std::map<std::string, std::shared_ptr<ZEUIMainWindow>> windowdict_;
};

class ZEMainController {
  public:
    ZEMainController();
    ~ZEMainController();
    ZEMainWindowMgr& mainWindowMgr() { return *mainWindowMgr_; }

  private:
    std::unique_ptr<ZEMainWindowMgr> mainWindowMgr_;
};

// The process-wide controller (made by the launch).
ZEMainController* SharedMainController();
void setSharedMainController(std::unique_ptr<ZEMainController> controller);

// A frame partly off the screens (visible frames) brought back whole inside the one it meets most, no
// larger than it: its title bar, buttons and menus where a hand reaches them.
platform::Rect broughtOnScreen(const platform::Rect& frame, const std::vector<platform::Rect>& screens);

// Where a tab's window dropped with no target goes: whole on the work area and beside the window it
// came from, never over it. Beside it, on the side of the drop first, where that leaves room for the
// window's least width (no wider than the room); where neither side does, the two share the work area
// side by side (then `source` is the source window's new frame).
struct BesidePlacement {
    platform::Rect window;
    std::optional<platform::Rect> source;
};
BesidePlacement placeBeside(const platform::Rect& dropped, const platform::Rect& source, const platform::Rect& work,
                            const platform::Size& least, const platform::Point& drop);

// The window order list: back-most first, front-most last. Closed windows never count.
void addWindowToZOrder(const std::shared_ptr<ZEUIMainWindow>& window);
void removeWindowFromZOrder(const std::shared_ptr<ZEUIMainWindow>& window);
void bringWindowToZOrderTop(const std::shared_ptr<ZEUIMainWindow>& window);
std::shared_ptr<ZEUIMainWindow> firstWindowInZOrder();
std::shared_ptr<ZEUIMainWindow> windowAtScreenPoint(const ZEUIMainWindow* skip, const platform::Point& p);
std::vector<std::shared_ptr<ZEUIMainWindow>> windowOrderList();
// A main window closes: it leaves the window manager and the order list at once (the window's close
// or its delegate calls this; closing the last tab of a secondary window comes here too).
void mainWindowWillClose(const ZEUIMainWindow& window);
// Lets go of every main window and the shell's references to windows and tabs (at the end of a run,
// before the services their pages use go down).
void releaseMainWindows();

// ---- dragging windows and tabs
struct WindowDragState {
    // The window made by dragging a tab out of a strip, and whether it follows the mouse.
    std::weak_ptr<ZEUIMainWindow> TabDragWindow;
    bool TabDragActive = false;
    // The window the dragged tab came from: a drop with no target places the new one beside it.
    std::weak_ptr<ZEUIMainWindow> TabSourceWindow;
    std::weak_ptr<ZEUIMainWindow> DropTargetWindow;
    std::weak_ptr<ZEUIMainWindow> DragSourceWindow;
    bool IndicatorOverWindow = false;
    // Hover references remembered between mouse moves.
    std::weak_ptr<platform::View> lastHoverTabView;
    std::weak_ptr<platform::View> lastHoverView;
    std::weak_ptr<platform::View> lastHoverSpecial;
};
WindowDragState& windowDragState();
// The drop indicator (made on first use; also filed in the shell state).
std::shared_ptr<dock::ZUEIDockIndicatorWindow> dockIndicatorWindow();

// Moves a tab into a new main window (no default tab) and answers that window.
std::shared_ptr<ZEUIMainWindow> moveViewInfoToNewWindow(const std::shared_ptr<dock::ZEUIDockViewInfo>& tab,
                                                        const std::shared_ptr<ZEUIMainWindow>& source,
                                                        const platform::Rect& rect = {});
// While a window is dragged (mouse at m in screen coordinates): snaps to a screen half or quarter near
// the visible frame's edges, or shows the indicator over the window under the mouse; answers that.
std::shared_ptr<ZEUIMainWindow> trackDockIndicatorForWindow(const std::shared_ptr<ZEUIMainWindow>& window,
                                                            const platform::Point& m);
std::shared_ptr<ZEUIMainWindow> trackDockIndicatorForWindow(const std::shared_ptr<ZEUIMainWindow>& window);
// Mouse-up after a window drag: true when the window took the screen area shown.
bool finishWindowDragUndocked(const std::shared_ptr<ZEUIMainWindow>& window);
// Docks the dragged window's tabs into the target at the indicator's position.
void dockDraggedWindowIntoTarget();

// The pointer over a main window (point in its main view) or over none.
void mouseMovedInWindow(const std::shared_ptr<ZEUIMainWindow>& window, const platform::Point& p, bool inside);

// The shared popover: one visible at a time.
void showPopoverWithView(const std::shared_ptr<platform::View>& relativeTo,
                         const std::shared_ptr<platform::View>& content, int preferredEdge, double width,
                         double height, const platform::Rect& rect);
void closeSharedPopover();

// The launch's event monitors (installed once): tab activation on mouse-down, hover tracking, moving
// and dropping a dragged-out tab.
void registerGlobalEvent();

}  // namespace frame
