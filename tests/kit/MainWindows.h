// Main windows for tests that run the terminal's window code in a PageKit's logged-in terminal: one
// window on its own, or the window manager with its first window as the launch opens it.
#pragma once

#include <memory>

#include "platform/graphics/Geometry.h"

namespace frame {
class ZEMainWindowMgr;
class ZEUIMainWindow;
}  // namespace frame

namespace kit {

// A main window outside the window manager, in colour scheme 0: its content made, key and on screen,
// its colours applied; with `docks`, its dock views made without a home page and tab strips shown.
std::shared_ptr<frame::ZEUIMainWindow> openMainWindow(platform::Rect frame, bool docks);

// The window manager with its first main window (main, in colour scheme 0, its docks and home tab
// made, managed, in the z order, key and on screen) while the guard lives; tab strips show. A title
// bar height of 0 keeps the window's own. The end takes every window out of the z order and drops
// the manager.
class ShellWindows {
  public:
    explicit ShellWindows(platform::Rect frame, double titleBarHeight = 0);
    ~ShellWindows();
    ShellWindows(const ShellWindows&) = delete;
    ShellWindows& operator=(const ShellWindows&) = delete;

    frame::ZEMainWindowMgr& mgr();
    std::shared_ptr<frame::ZEUIMainWindow> first;
};

}  // namespace kit
