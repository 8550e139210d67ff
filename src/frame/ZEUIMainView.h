// The content view of a main window: a dock view whose tree holds the window's tabs, framed by the
// navigation bar on the left and the status bar at the bottom. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/ZEUIBrowserDelegate.h"
#include "containers/ZEUIDialog.h"
#include "dock/ZEUIDockView.h"

namespace frame {

class ZEUIStatusBar;
}  // namespace frame

namespace browser {
class ZEUIInnerBrowser;
}

namespace dock {
class ZEUIDockNodePacket;
class ZEUIDockViewInfo;
}  // namespace dock

namespace frame {

class ZEUIMainView : public dock::ZEUIDockView,
                     public browser::ZEUIBrowserDelegate,
                     public containers::ZEDialogDelegate {
    HX_OBJECT(dock::ZEUIDockView)

    // The navigation bar's width when its page names none.
    static constexpr double kNavBarWidth = 68;
    // Bits of hideDockStatus.
    enum DockBits : int64_t { kLeftHidden = 1, kBottomHidden = 2, kRightHidden = 4, kSideBarShown = 8 };

    ZEUIMainView();
    ~ZEUIMainView() override;

    // The default layout with the home tab (made once per view).
    void initDockViews();
    // The bars and layout without a home tab (a restored layout brings its own).
    void initDockViewsWithoutHomePage();
    // A new page-host tab / web tab, added to the tree; nullptr when none could be made.
    std::shared_ptr<dock::ZEUIDockViewInfo> doNewTabView();
    std::shared_ptr<dock::ZEUIDockViewInfo> doNewTabWebView();
    // The home tab "自选股" (once per view; a second call activates it).
    std::shared_ptr<dock::ZEUIDockViewInfo> doNewTabHomeView();
    std::shared_ptr<dock::ZEUIDockViewInfo> findHomePageViewInfo() const;
    // A design panel tab "DesignedPanel<n>" / "💻设计板<n>" with the next designer number, with the
    // inspector, the object library and the objects tree opened beside it when they are not yet open.
    std::shared_ptr<dock::ZEUIDockViewInfo> doNewDesignedView();
    // The designer's object library "DesignedLibrary" / "📚图表库" and objects tree "DesignedObjectsTree" /
    // "🌲图表树", once per view, docked beside the designer's tabs made before them; a later call only
    // lays the dock tree out again.
    std::shared_ptr<dock::ZEUIDockViewInfo> doNewDesignedLibraryView();
    std::shared_ptr<dock::ZEUIDockViewInfo> doNewDesignedObjectsTreeView();
    std::shared_ptr<dock::ZEUIDockViewInfo> doNewDesignedPropertyView();
    // The dock-tree tab "DockTree" / "🌳停靠树" (once per view; a second call activates it).
    std::shared_ptr<dock::ZEUIDockViewInfo> doNewDockTreeView();
    // A plain code editor tab "SystemLog" / "🗒️TextEdit" right after the current tab.
    std::shared_ptr<dock::ZEUIDockViewInfo> doNewTextEdit();
    // Developer tools as tabs after the current one: a query workbench "查询器<n>" / "📖查询器<n>" each
    // time; the engines dump, the query log and the traffic view once each (a second call activates it).
    std::shared_ptr<dock::ZEUIDockViewInfo> doNewQueryPanView();
    std::shared_ptr<dock::ZEUIDockViewInfo> doOpenQueryEnginesList();
    std::shared_ptr<dock::ZEUIDockViewInfo> doOpenQueryLog();
    std::shared_ptr<dock::ZEUIDockViewInfo> doNetworkFlux();
    // The settings page as an 850 x 665 dialog, on its system or quick-command view.
    void doSystemSetttings();
    void doMyRainbowSettings();

    std::shared_ptr<ZEUIStatusBar> statusBarView() const { return statusBarView_; }
    std::shared_ptr<ZEUIStatusBar> navbarView() const { return navbarView_; }

    // ---- bars and layout
    // Once each: the navigation bar and the status bar with their pages.
    void initTitle();
    void addStatusBarView();
    // Status bar along the bottom, navigation bar on the left, the dock tree in the rest.
    void reflashViews() override;
    void setFrame(const platform::Rect& frame) override;
    void drawRect(const platform::Rect& dirty) override;
    void doTimerRefresh() override;
    // The status-bar height shared by all main views (0 for a view without a status bar).
    double getStatusBarHeight() const;
    static int64_t sharedStatusBarHeight();
    static void setSharedStatusBarHeight(int64_t h);

    // ---- tabs and docks
    // Closes the current tab; in a window other than "1" the last tab of a group closes the window.
    void doCloseCurrentTab();
    // 0 next, 1 previous, wrapping, in the group of the current tab.
    void doSwitchTab(int64_t type);
    std::shared_ptr<dock::ZEUIDockView> getCurDockView() const;
    std::shared_ptr<platform::View> getViewByTabID(const std::string& key) const;
    std::shared_ptr<dock::ZEUIDockViewInfo> getDockViewInfoByView(const platform::View* view) const;
    std::optional<std::string> getWindowID() const;
    // Types 0, 1, 2 flip the left, bottom and right docks; 3 the floating side bar; always lays out.
    void toggleDock(int64_t type, const platform::Rect& clickRect = {});
    int64_t getToggleDockStatus(int64_t type) const;
    // Takes over the page-host tabs docked in from another window: delegate, window id, fresh tab ids.
    void repairDockNode();
    void findDockViewInfoWithDockNodePacket(const std::shared_ptr<dock::ZEUIDockNodePacket>& packet,
                                            std::vector<std::shared_ptr<dock::ZEUIDockViewInfo>>& out) const;
    void reflashTabView();

    // ---- keys, zoom and row space
    // Command with minus, equals and the brackets steps the stored "zoomstep" and "rowspace" of list
    // pages; function keys open the pages of their command items; the rest is the dock view's.
    void keyDown(const platform::Event& e) override;
    // Give every page of the window's dock tree the stored value (nothing when none is stored).
    void zoomPage();
    void adjustRowSpace();
    // The pages shown in the tabs of the dock tree.
    std::vector<std::shared_ptr<page::ZEUIPage>> findPageWithDock() const;
    int64_t tabCount() const { return tabCount_; }

    // ---- navigation
    // The active tab of the view's own strip navigates when it is a page host.
    void navigatePage(const std::string& url, const std::string& tabID = {});
    // The part before the first "?"; the rest goes to `param` (left alone without a "?").
    static std::string parseUrl(const std::string& url, std::string& param);
    void mouseOnMenuBarAtPoint(const platform::Point& p) { (void)p; }

    // ZEUIBrowserDelegate
    void pageCaptionChange(browser::ZEUIInnerBrowser& host, const std::string& caption) override;
    void didLoadPageFile(browser::ZEUIInnerBrowser& host, const std::string& url) override;

    // ---- the right side bar (RightSideBar.cpp): the page "pages/rightpop/rightmore.xml", floating as
    // a borderless dialog that slides in under the tab strip, or docked along the right edge.
    static constexpr double kSideBarWidth = 450, kSideBarDockTop = 28, kSideBarStartWidth = 60;
    static constexpr const char* kSideBarPageName = "rightpopupview";
    // Opens or closes the floating bar: 0 done, 1 ignored (the click that hid it, or docked), -1 without
    // a tab strip to place it under.
    int64_t popSideBar(bool show, const platform::Rect& clickRect);
    // The floating bar's place in the main view's coordinates; none without a tab strip.
    std::optional<platform::Rect> sideBarRect();
    void refreshSlideBarStatus(bool shown);
    // Hides the floating bar at once, without animation (the window miniaturises).
    void stopSidebarAnimation();
    void floatSlideBar();
    void serializeSlideBar();
    std::shared_ptr<containers::ZEUIDialog> rightMoreView() const { return rightMoreView_; }
    bool rightSlideBarDock() const { return rightSlideBarDock_; }
    void setRightSlideBarDock(bool docked) { rightSlideBarDock_ = docked; }
    // The docked bar's page, when docked.
    std::shared_ptr<page::ZEUIPage> dockedSideBarPage() const;
    double tabHeight = 0;

    // containers::ZEDialogDelegate
    void hiddenDialog(containers::ZEUIDialog& dialog) override;

  protected:
    // Places a tab after the current one and activates it.
    std::shared_ptr<dock::ZEUIDockViewInfo> placeAfterCurrent(const std::shared_ptr<dock::ZEUIDockViewInfo>& info);
    // The once-only tool tab of a key: activated when open, else made.
    std::shared_ptr<dock::ZEUIDockViewInfo> openToolOnce(std::shared_ptr<dock::ZEUIDockViewInfo>& kept,
                                                         const platform::Class* cls, const char* key,
                                                         const char* title);
    std::shared_ptr<dock::ZEUIDockViewInfo> viewInfoQueryEngines_, viewInfoQueryLog_, viewInfoNetworkFlux_;
    // Adds a tab to the first group (or starts the tree), activates it and makes it current.
    void placeTab(const std::shared_ptr<dock::ZEUIDockViewInfo>& info);
    std::shared_ptr<browser::ZEUIBrowserDelegate> asBrowserDelegate();
    void resetCounters();

    std::shared_ptr<ZEUIStatusBar> statusBarView_;
    std::shared_ptr<ZEUIStatusBar> navbarView_;
    std::shared_ptr<dock::ZEUIDockViewInfo> viewInfoHomePage_;
    std::shared_ptr<dock::ZEUIDockViewInfo> viewInfoDockTree_;
    // The designer's tabs, newest last: a new one docks beside the last still open.
    std::shared_ptr<dock::ZEUIDockViewInfo> openDesignerTab(std::shared_ptr<dock::ZEUIDockViewInfo>& kept,
                                                            const platform::Class* cls, const char* key,
                                                            const char* title, uint64_t dockType, double rate);
    std::vector<std::weak_ptr<dock::ZEUIDockViewInfo>> designerTabs_;
    std::shared_ptr<dock::ZEUIDockViewInfo> viewInfoDesignedLibrary_, viewInfoDesignedObjectsTree_;
    std::shared_ptr<containers::ZEUIDialog> newSideBarDialog(const std::string& url, const platform::Rect& clickRect);
    void redrawTitleViews();
    // Kept as long as the view: the floating bar, once made (floatSlideBar replaces it).
    std::shared_ptr<containers::ZEUIDialog> rightMoreView_;
    bool rightSlideBarDock_ = false;
    std::shared_ptr<dock::ZEUIDockViewInfo> viewInfoDesignedProperty_;
    int64_t tabCount_ = 0;
    int64_t designedCount_ = 0;
    int64_t queryPanCount_ = 0;
};

}  // namespace frame
