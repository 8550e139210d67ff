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

    std::shared_ptr<ZEUIStatusBar> statusBarView() const { return statusBarView_; }
    std::shared_ptr<ZEUIStatusBar> navbarView() const { return navbarView_; }

  protected:
    std::shared_ptr<ZEUIStatusBar> statusBarView_;
    std::shared_ptr<ZEUIStatusBar> navbarView_;
    std::shared_ptr<dock::ZEUIDockViewInfo> viewInfoHomePage_;
};

}  // namespace frame
