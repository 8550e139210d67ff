// The process-wide main controller with its window manager, and the window order list: the main
// windows as a group. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace platform {
class WindowDelegate;
}

namespace frame {

class ZEUIMainWindow;

class ZEMainWindowMgr {
  public:
    // The first main window (isMainWindow), remembered once found.
    std::shared_ptr<ZEUIMainWindow> mainWindow();
    std::shared_ptr<ZEUIMainWindow> activeWindow() const;
    std::shared_ptr<ZEUIMainWindow> lastWindow();
    // A further main window, 68 points right of and one title bar below the reference window; with
    // initDockView its default tab. Not added to the window order list (callers do that).
    std::shared_ptr<ZEUIMainWindow> createWindow(const std::shared_ptr<platform::WindowDelegate>& delegate,
                                                 const platform::Rect& contentFrame, bool initDockView);
    // Applies the colour scheme and files the window under its id.
    void AddWindow(const std::shared_ptr<ZEUIMainWindow>& window);
    void RemoveWindow(const std::shared_ptr<ZEUIMainWindow>& window);
    std::shared_ptr<ZEUIMainWindow> GetWindowByWindID(const std::string& windID) const;
    const std::map<std::string, std::shared_ptr<ZEUIMainWindow>>& allMainWindow() const { return windowdict_; }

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

// The window order list: back-most first, front-most last.
void addWindowToZOrder(const std::shared_ptr<ZEUIMainWindow>& window);
void removeWindowFromZOrder(const std::shared_ptr<ZEUIMainWindow>& window);
void bringWindowToZOrderTop(const std::shared_ptr<ZEUIMainWindow>& window);
std::shared_ptr<ZEUIMainWindow> firstWindowInZOrder();
std::shared_ptr<ZEUIMainWindow> windowAtScreenPoint(const ZEUIMainWindow* skip, const platform::Point& p);
std::vector<std::shared_ptr<ZEUIMainWindow>> windowOrderList();

// The launch's event monitors (installed once): tab activation on mouse-down, hover tracking, moving
// and dropping a dragged-out tab.
void registerGlobalEvent();

}  // namespace frame
