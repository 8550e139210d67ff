// The content view of a main window: a dock view whose tree holds the window's tabs, framed by the
// navigation bar on the left and the status bar at the bottom. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "dock/ZEUIDockView.h"

class ZEUIStatusBar;

namespace dock {
class ZEUIDockViewInfo;
}

namespace frame {

class ZEUIMainView : public dock::ZEUIDockView {
    HX_OBJECT(dock::ZEUIDockView)

    ZEUIMainView();
    ~ZEUIMainView() override;

    // The default layout with the home tab (made once per view).
    void initDockViews();
    // The bars and layout without a home tab (a restored layout brings its own).
    void initDockViewsWithoutHomePage();
    // A new page-host tab / web tab, added to the tree; nullptr when none could be made.
    std::shared_ptr<dock::ZEUIDockViewInfo> doNewTabView();
    std::shared_ptr<dock::ZEUIDockViewInfo> doNewTabWebView();
    std::shared_ptr<dock::ZEUIDockViewInfo> findHomePageViewInfo() const;

    // What the window's commands and title view ask of the main view (bodies in MainViewWindowOps.cpp
    // until the main view's own land): the tab group of the current tab, switching (0 next, 1 previous)
    // and closing the current tab, the docks (0 left, 1 bottom, 2 right, 3 side bar).
    std::shared_ptr<dock::ZEUIDockView> getCurDockView() const;
    void doSwitchTab(int64_t type);
    void doCloseCurrentTab();
    void toggleDock(int64_t type, const platform::Rect& clickRect);
    int64_t getToggleDockStatus(int64_t type) const;

    std::shared_ptr<ZEUIStatusBar> statusBarView() const { return statusBarView_; }
    std::shared_ptr<ZEUIStatusBar> navbarView() const { return navbarView_; }

  protected:
    std::shared_ptr<ZEUIStatusBar> statusBarView_;
    std::shared_ptr<ZEUIStatusBar> navbarView_;
    std::shared_ptr<dock::ZEUIDockViewInfo> viewInfoHomePage_;
};

}  // namespace frame
