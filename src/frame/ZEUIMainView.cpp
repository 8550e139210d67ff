/*
 * Builds and lays out the content of a main window: a navigation bar at the left, a status bar at
 * the bottom and a tree of tab groups in the rest. Tab openers create a view info, place it in the
 * tree under dockHead, make it current in the shared DockShellState and run the layout in
 * reflashViews. Page hosts report back through the browser delegate, which finds their tab by its
 * id and retitles it. Closing and switching start from the shared current tab and act when it is
 * in this view's tree. Zoom and row-space keys save a session value first and then hand it to the
 * open pages.
 */
#include "frame/ZEUIMainView.h"

#include "browser/ZEUIWebBrowser.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "browser/ZEFileManager.h"
#include "browser/ZEUIBrowser.h"
#include "dock/DockShellState.h"
#include "dock/ZEUIDesignMainView.h"
#include "dock/ZEUIDockDataView.h"
#include "dock/ZEUIDockInfo.h"
#include "dock/ZEUIDockNode.h"
#include "dock/ZEUIDockTabView.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEItemCommand.h"
#include "frame/ZEMainController.h"
#include "frame/WindowHelpers.h"
#include "frame/ZEUIMainWindow.h"
#include "frame/ZEUIStatusBar.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "controls/XDevEditView.h"
#include "devtools/QueryLayerViews.h"
#include "devtools/ZEUINetworkFlux.h"
#include "devtools/ZEUIQueryPanView.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "shell/ZEAppSession.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace frame {

// Makes these methods callable by selector name. A name ending in a colon belongs to a method that
// takes an argument, so the colon has to follow the signature.
HX_CLASS(ZEUIMainView) {
    c.declare({
        method("initDockViews", &ZEUIMainView::initDockViews),
        method("initDockViewsWithoutHomePage", &ZEUIMainView::initDockViewsWithoutHomePage),
        method("reflashViews", &ZEUIMainView::reflashViews),
        method("doNewTabView", &ZEUIMainView::doNewTabView),
        method("doNewTabHomeView", &ZEUIMainView::doNewTabHomeView),
        method("doCloseCurrentTab", &ZEUIMainView::doCloseCurrentTab),
        method("doSwitchTab:", &ZEUIMainView::doSwitchTab),
        method("getStatusBarHeight", &ZEUIMainView::getStatusBarHeight),
        method("getToggleDockStatus:", &ZEUIMainView::getToggleDockStatus),
        method("repairDockNode", &ZEUIMainView::repairDockNode),
        method("reflashTabView", &ZEUIMainView::reflashTabView),
        method("doTimerRefresh", &ZEUIMainView::doTimerRefresh),
        method("doNewDesignedView", &ZEUIMainView::doNewDesignedView),
        method("doNewDesignedLibraryView", &ZEUIMainView::doNewDesignedLibraryView),
        method("doNewDesignedObjectsTreeView", &ZEUIMainView::doNewDesignedObjectsTreeView),
        method("doNewDesignedPropertyView", &ZEUIMainView::doNewDesignedPropertyView),
        method("doNewDockTreeView", &ZEUIMainView::doNewDockTreeView),
        method("doNewTextEdit", &ZEUIMainView::doNewTextEdit),
        method("doNewQueryPanView", &ZEUIMainView::doNewQueryPanView),
        method("doOpenQueryEnginesList", &ZEUIMainView::doOpenQueryEnginesList),
        method("doOpenQueryLog", &ZEUIMainView::doOpenQueryLog),
        method("doNetworkFlux", &ZEUIMainView::doNetworkFlux),
        method("doSystemSetttings", &ZEUIMainView::doSystemSetttings),
        method("doMyRainbowSettings", &ZEUIMainView::doMyRainbowSettings),
    });
}

namespace {

// The two bar pages go to loadPage as written here, while the home page is first joined to the etc
// folder by etcPath.
constexpr const char* kNavigationBarPage = "pages/library/navigationBar.xml?canSerialize=NO";
constexpr const char* kStatusBarPage = "pages/led/LED.xml";
constexpr const char* kHomePage = "pages/monitor_06/monitor_06.xml";
constexpr const char* kNewTabTitle = "新标签页";
constexpr const char* kHomeTitle = "自选股";

// Shared by all main views; replaced during each layout by the status page's "docksize".
int64_t gStatusBarHeight = 56;

// The bar page's root "docksize" when its page is shown and names one.
std::optional<double> barDockSize(const std::shared_ptr<ZEUIStatusBar>& bar) {
    // Empty until the bar has a browser, a page and a root node with the attribute. Callers choose
    // their own fallback: reflashViews takes the shared status height or kNavBarWidth.
    if (!bar || !bar->curBrowser()) return std::nullopt;
    auto page = bar->curBrowser()->curPage();
    if (!page || !page->xmlNode() || !page->xmlNode().hasAttribute("docksize")) return std::nullopt;
    const double v = platform::doubleValue(page->xmlNode().attribute("docksize"));
    // A bar larger than a screen or not a number is a broken page, not a size.
    if (!std::isfinite(v) || v < 0 || v > 4096) return std::nullopt;
    return v;
}

std::string etcPath(const std::string& relative) {
    // Adds the slash only when the folder path lacks one. With no folder path known, the relative
    // path comes back unchanged instead of turning into one that starts at the root.
    std::string etc =
        browser::ZEFileManager::defaultZeFileManager().manageZEFilePath("etcFolderPath").value_or("");
    if (!etc.empty() && etc.back() != '/') etc += '/';
    return etc + relative;
}

// One state serves every main view, so the current tab it names may sit in another window's tree.
// Methods here look the tab up in their own dockHead before acting on it.
dock::DockShellState& shellState() {
    return dock::DockShellState::instance();
}

}  // namespace

ZEUIMainView::ZEUIMainView() = default;

ZEUIMainView::~ZEUIMainView() {
    HXLOG("ZEUIMainView dealloc");
}

int64_t ZEUIMainView::sharedStatusBarHeight() {
    return gStatusBarHeight;
}

// Only stores the value. It shows at the next reflashViews, where a "docksize" named by the status
// page replaces it again.
void ZEUIMainView::setSharedStatusBarHeight(int64_t h) {
    gStatusBarHeight = h;
}

// Shares the view's own reference count but points at its delegate base, so no second owner
// arises. Each call gives an equal pointer, which repairDockNode relies on to recognise hosts that
// already belong to this view. The view must itself be held by a shared pointer.
std::shared_ptr<browser::ZEUIBrowserDelegate> ZEUIMainView::asBrowserDelegate() {
    return std::shared_ptr<browser::ZEUIBrowserDelegate>(sharedView(),
                                                         static_cast<browser::ZEUIBrowserDelegate*>(this));
}

void ZEUIMainView::resetCounters() {
    tabCount_ = designedCount_ = queryPanCount_ = 0;
}

// ---- bars and layout

void ZEUIMainView::initTitle() {
    // Every layout calls this, so the guard keeps the bar from being made twice. reflashViews uses
    // navbarView_ without a check and depends on this call having set it.
    if (navbarView_) return;
    navbarView_ = std::make_shared<ZEUIStatusBar>();
    navbarView_->setIdentifier("navbarView");
    addSubview(navbarView_);
    // The page may finish loading after the view is gone; a weak pointer lets the callback notice
    // that and does not keep the view alive.
    std::weak_ptr<platform::View> weak = sharedView();
    navbarView_->loadPage(kNavigationBarPage, [weak](const std::string&) {
        auto self = std::dynamic_pointer_cast<ZEUIMainView>(weak.lock());
        if (!self) return;
        // A page of exactly 68 matches the default width and needs no new layout. A page of 80
        // does, and a page without a size counts as 0 here and is laid out again at the default.
        if (barDockSize(self->navbarView_).value_or(0) != kNavBarWidth) self->reflashViews();
    });
}

void ZEUIMainView::addStatusBarView() {
    // Unlike the navigation bar, this one is not made by the layout. Until this has been called,
    // the layout reserves no space at the bottom and getStatusBarHeight gives 0.
    if (statusBarView_) return;
    HXLOG("addStatusBarView");
    statusBarView_ = std::make_shared<ZEUIStatusBar>();
    statusBarView_->setIdentifier("statusBarView");
    addSubview(statusBarView_);
    statusBarView_->watchSettingsSaves();
    std::weak_ptr<platform::View> weak = sharedView();
    statusBarView_->loadPage(kStatusBarPage, [weak](const std::string&) {
        if (auto self = std::dynamic_pointer_cast<ZEUIMainView>(weak.lock())) self->reflashViews();
    });
}

void ZEUIMainView::reflashViews() {
    // r is the space still free, and each step cuts its part off, so the order matters: the status
    // bar takes the full width first and the navigation bar gets the height left above it. With
    // bounds of 1200 x 800, a status height of 56 and the default bar width, the status bar is {0,
    // 743, 1200, 57}, the navigation bar {0, 0, 68, 743} and the dock tree {68, 0, 1128, 743}.
    platform::Rect r = bounds();
    initTitle();
    if (statusBarView_) {
        // A status page that names no size takes the height last stored by whichever main view set
        // it. The cast below drops a fraction, so 56.8 becomes 56, and the frame is built from the
        // stored whole number to keep the two equal.
        const double h = barDockSize(statusBarView_).value_or(static_cast<double>(gStatusBarHeight));
        gStatusBarHeight = static_cast<int64_t>(h);
        const double H = static_cast<double>(gStatusBarHeight);
        statusBarView_->setFrame({r.x(), r.y() + r.height() - H - 1, r.width(), H + 1});
        r.size.height -= H + 1;
    }
    const double w = barDockSize(navbarView_).value_or(kNavBarWidth);
    navbarView_->setFrame({r.x(), r.y(), w, r.height()});
    r.origin.x += w;
    r.size.width -= w;
    // The docked side bar takes the right edge below the tab strip's top inset.
    if (auto bar = dockedSideBarPage()) {
        // Measured from the full bounds, because r has already lost the bars. The lower limit of 0
        // keeps the height from going negative in a window shorter than the top inset plus the
        // status bar.
        const platform::Rect b = bounds();
        const double statusHeight = getStatusBarHeight();
        bar->setFrame({b.x() + b.width() - kSideBarWidth, b.y() + kSideBarDockTop, kSideBarWidth,
                       std::max(0.0, b.height() - kSideBarDockTop - statusHeight)});
        bar->setNeedsDisplay(true);
        r.size.width -= kSideBarWidth;
    }
    if (dockHead) {
        // Leaves a gap of 4 at the right of the tree. With the side bar docked in the 1200 wide
        // example the tree is 1132 - 450 - 4 = 678 wide. The result is also kept in rectFrame, and
        // hideDockStatus goes along so the tree knows which docks are hidden.
        r.size.width -= 4;
        rectFrame = r;
        dockHead->setFrame(r, dockHead, *this, hideDockStatus);
    }
    setNeedsDisplay(true);
}

void ZEUIMainView::setFrame(const platform::Rect& frame) {
    // Calls ZEUIView's version directly, passing over ZEUIDockView, since the children are placed
    // by the reflashViews that follows. The new frame has to be set first, because the layout
    // reads bounds().
    widgets::ZEUIView::setFrame(frame);
    reflashViews();
}

void ZEUIMainView::drawRect(const platform::Rect& dirty) {
    ZEUIDockView::drawRect(dirty);
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const auto scheme = shell::ZEAppSession::defaultSession().getSessionItem("ColorScheme");
    // Three cases: no stored scheme or an empty one leaves the strip black, "0" makes it light
    // grey, and any other value makes it nearly black.
    platform::Color strip = platform::Color::blackColor();
    if (scheme && *scheme == "0")
        strip = platform::Color::fromRGB255(236, 236, 236);
    else if (scheme && !scheme->empty())
        strip = platform::Color::fromRGB255(19, 19, 21);
    const platform::Rect b = bounds();
    ctx->setFillColor(strip);
    // Groups reaching into the strip show their ground over it: where they leave their ground to this
    // view, the strip is left out under them.
    std::vector<platform::Rect> parts{{b.x() + b.width() - 6, b.y(), 6, b.height()}};
    for (const auto& sub : subviews()) {
        const auto* group = dynamic_cast<const dock::ZEUIDockView*>(sub.get());
        if (group && group->groundFromSuperview()) platform::cutOut(parts, group->frame());
    }
    for (const platform::Rect& p : parts) ctx->fillRect(p);
}

void ZEUIMainView::doTimerRefresh() {
    // Called by selector after asking whether the node answers to it, so a tree without a timer
    // refresh is simply passed over.
    if (dockHead && dockHead->respondsToSelector("doTimerRefresh"))
        dockHead->performSelector("doTimerRefresh");
}

double ZEUIMainView::getStatusBarHeight() const {
    return statusBarView_ ? static_cast<double>(gStatusBarHeight) : 0;
}

// ---- tabs

void ZEUIMainView::initDockViews() {
    // Has to come first, because the home tab's id is built from tabCount_ without raising it.
    // After the reset a newly made home tab is "Tab0" and the first doNewTabView gives "Tab1".
    resetCounters();
    auto home = doNewTabHomeView();
    addStatusBarView();
    if (home) {
        activeDockViewInfo(home.get());
        shellState().setCurrentTabViewInfo(home);
    }
    reflashViews();
}

void ZEUIMainView::initDockViewsWithoutHomePage() {
    resetCounters();
    addStatusBarView();
    reflashViews();
}

std::optional<std::string> ZEUIMainView::getWindowID() const {
    // Empty while the view is in no window or in one that is not a ZEUIMainWindow. Tabs made at
    // such a time are created without a window id.
    if (auto w = std::dynamic_pointer_cast<ZEUIMainWindow>(window())) return w->windID();
    return std::nullopt;
}

void ZEUIMainView::placeTab(const std::shared_ptr<dock::ZEUIDockViewInfo>& info) {
    // An empty tree has no tab to join, so the info is added as a view of its own, whether
    // dockHead is missing or holds no tabs. Otherwise it joins the group of the tree's first tab.
    // In each case the tab ends up active in its group and current in the shared state.
    if (!dockHead) {
        addViewInfo(info);
    } else if (auto first = dockHead->getFirstViewInfo()) {
        dockHead->tabViewInfo(info, first.get());
    } else {
        addViewInfo(info);
    }
    activeDockViewInfo(info.get());
    shellState().setCurrentTabViewInfo(info);
}

std::shared_ptr<dock::ZEUIDockViewInfo> ZEUIMainView::doNewTabView() {
    // The count is raised before use, so ids start at "Tab1" after a reset. The id matters beyond
    // display: the delegate methods find a tab by the tabID of the host that calls them.
    auto info = dock::ZEUIDockViewInfo::create(
        &browser::ZEUIBrowser::staticClass(), fmt::format("Tab{}", ++tabCount_), kNewTabTitle, getWindowID());
    placeTab(info);
    // Without the delegate, caption changes and finished loads of this host would not reach this
    // view, and the tab would keep its starting title.
    if (auto host = std::dynamic_pointer_cast<browser::ZEUIBrowser>(info->getAppView(false)))
        host->setBrowserDelegate(asBrowserDelegate());
    reflashViews();
    return info;
}

std::shared_ptr<dock::ZEUIDockViewInfo> ZEUIMainView::doNewTabWebView() {
    // Web tabs need the web view class; without it there is no web tab to make.
    const platform::Class* web = platform::Class::named("ZEUIWebBrowser");
    if (!web || !web->canCreate()) return nullptr;
    // Web tabs draw on the same counter as page tabs: after "Tab1" the next web tab is "WebTab2".
    // The differing prefixes still tell them apart.
    auto info = dock::ZEUIDockViewInfo::create(web, fmt::format("WebTab{}", ++tabCount_), kNewTabTitle,
                                               getWindowID());
    placeTab(info);
    if (auto view = info->getAppView(false); view && view->respondsToSelector("focus"))
        view->performSelector("focus");
    // The tab takes the page's title.
    if (auto web = std::dynamic_pointer_cast<browser::ZEUIWebBrowser>(info->getAppView(false))) {
        // The listener is handed to the web view, which belongs to the tab. Strong pointers in it
        // could keep the tab and the main view alive through their own child, so both are held
        // weakly and checked on each call.
        std::weak_ptr<dock::ZEUIDockViewInfo> weakInfo = info;
        std::weak_ptr<ZEUIMainView> weakSelf = std::static_pointer_cast<ZEUIMainView>(sharedView());
        web->setTitleListener([weakInfo, weakSelf](browser::ZEUIWebBrowser&, const std::string& title) {
            auto tab = weakInfo.lock();
            auto self = weakSelf.lock();
            // An empty title keeps the present one, and an unchanged title returns early to spare
            // a repaint of the strip.
            if (!tab || !self || title.empty() || tab->title() == title) return;
            tab->objectPacket->stringObjectName = title;
            self->reflashTabView();
        });
    }
    reflashViews();
    return info;
}

std::shared_ptr<dock::ZEUIDockViewInfo> ZEUIMainView::doNewTabHomeView() {
    // Holding the pointer does not prove the tab is still open, so it is also looked up in the
    // tree. If the tab has left the tree, a new one is made below and takes its place in
    // viewInfoHomePage_.
    if (viewInfoHomePage_ && dockHead && dockHead->getDockNodePacket(viewInfoHomePage_.get())) {
        activeDockViewInfo(viewInfoHomePage_.get());
        shellState().setCurrentTabViewInfo(viewInfoHomePage_);
        reflashViews();
        return viewInfoHomePage_;
    }
    auto info = dock::ZEUIDockViewInfo::create(&browser::ZEUIBrowser::staticClass(),
                                               fmt::format("Tab{}", tabCount_), kHomeTitle, getWindowID());
    info->showClose = 0;
    viewInfoHomePage_ = info;
    placeTab(info);
    if (auto host = std::dynamic_pointer_cast<browser::ZEUIBrowser>(info->getAppView(false))) {
        host->setBrowserDelegate(asBrowserDelegate());
        // Started only after the delegate is set, so that didLoadPageFile for this page can reach
        // this view.
        host->downLoadFile(etcPath(kHomePage));
    }
    reflashTabView();
    reflashViews();
    return info;
}

std::shared_ptr<dock::ZEUIDockViewInfo> ZEUIMainView::doNewDesignedView() {
    // Raised once and used for both names, so the id and the title carry the same number: the
    // first after a reset is "DesignedPanel1" with 1 in its title.
    ++designedCount_;
    auto info = dock::ZEUIDockViewInfo::create(&dock::ZEUIDesignMainView::staticClass(),
                                               fmt::format("DesignedPanel{}", designedCount_),
                                               fmt::format("💻设计板{}", designedCount_), getWindowID());
    placeTab(info);
    // Recorded before the three companion tabs are opened, because they dock beside designer tabs
    // made earlier. The list holds weak pointers and so does not keep a closed panel alive.
    designerTabs_.push_back(info);
    // The designer is its panel with the inspector, the object library and the objects tree beside it
    // (each made once per main view); the new panel stays the current tab.
    doNewDesignedPropertyView();
    doNewDesignedLibraryView();
    doNewDesignedObjectsTreeView();
    activeDockViewInfo(info.get());
    reflashViews();
    // Laying the groups out makes each one's tab current in turn: the panel is the one worked in.
    shellState().setCurrentTabViewInfo(info);
    return info;
}

std::shared_ptr<dock::ZEUIDockViewInfo> ZEUIMainView::doNewDockTreeView() {
    // The tab's id is the fixed "DockTree", so a second copy would share it. A new one is made
    // only when none was made yet or the kept one is no longer in the tree.
    if (!viewInfoDockTree_ || !dockHead || !dockHead->getDockNodePacket(viewInfoDockTree_.get())) {
        viewInfoDockTree_ = dock::ZEUIDockViewInfo::create(&dock::ZEUIDockDataView::staticClass(), "DockTree",
                                                           "🌳停靠树", getWindowID());
        placeTab(viewInfoDockTree_);
    } else {
        activeDockViewInfo(viewInfoDockTree_.get());
        shellState().setCurrentTabViewInfo(viewInfoDockTree_);
    }
    reflashViews();
    return viewInfoDockTree_;
}

std::shared_ptr<dock::ZEUIDockViewInfo> ZEUIMainView::placeAfterCurrent(
    const std::shared_ptr<dock::ZEUIDockViewInfo>& info) {
    // The shared current tab may be absent, closed or part of another window. With none set, the
    // tree's first tab stands in; a tab that is not found in this tree sends the new one through
    // placeTab instead. Passing the current tab a second time to tabViewInfo names the position it
    // goes after.
    auto current = shellState().currentTabViewInfo();
    if (!current && dockHead) current = dockHead->getFirstViewInfo();
    if (dockHead && current && dockHead->getDockNodePacket(current.get())) {
        dockHead->tabViewInfo(info, current.get(), current);
        activeDockViewInfo(info.get());
        shellState().setCurrentTabViewInfo(info);
    } else {
        placeTab(info);
    }
    reflashViews();
    return info;
}

std::shared_ptr<dock::ZEUIDockViewInfo> ZEUIMainView::doNewTextEdit() {
    return placeAfterCurrent(dock::ZEUIDockViewInfo::create(&controls::XDevEditView::staticClass(), "SystemLog",
                                                            "🗒️TextEdit", getWindowID()));
}

std::shared_ptr<dock::ZEUIDockViewInfo> ZEUIMainView::doNewQueryPanView() {
    // Counted across all main views and not restarted by resetCounters, so two query tabs do not
    // get the same number even in different windows.
    static int64_t counter = 0;
    ++counter;
    return placeAfterCurrent(dock::ZEUIDockViewInfo::create(&devtools::ZEUIQueryPanView::staticClass(),
                                                            fmt::format("查询器{}", counter),
                                                            fmt::format("📖查询器{}", counter), getWindowID()));
}

std::shared_ptr<dock::ZEUIDockViewInfo> ZEUIMainView::openToolOnce(std::shared_ptr<dock::ZEUIDockViewInfo>& kept,
                                                                   const platform::Class* cls, const char* key,
                                                                   const char* title) {
    // kept refers to the view's own member for this tool. A tool still in the tree is only brought
    // forward; once it has been closed, the stale pointer fails the lookup and is replaced by a
    // fresh tab.
    if (kept && dockHead && dockHead->getDockNodePacket(kept.get())) {
        activeDockViewInfo(kept.get());
        shellState().setCurrentTabViewInfo(kept);
        reflashViews();
        return kept;
    }
    kept = placeAfterCurrent(dock::ZEUIDockViewInfo::create(cls, key, title, getWindowID()));
    return kept;
}

std::shared_ptr<dock::ZEUIDockViewInfo> ZEUIMainView::doOpenQueryEnginesList() {
    return openToolOnce(viewInfoQueryEngines_, &devtools::ZSQLEnginesView::staticClass(), "QueryEngines",
                        "📖 Query引擎");
}

std::shared_ptr<dock::ZEUIDockViewInfo> ZEUIMainView::doOpenQueryLog() {
    return openToolOnce(viewInfoQueryLog_, &devtools::QueryLogView::staticClass(), "QueryLog", "🗒️ Query日志");
}

std::shared_ptr<dock::ZEUIDockViewInfo> ZEUIMainView::doNetworkFlux() {
    return openToolOnce(viewInfoNetworkFlux_, &devtools::ZEUINetworkFlux::staticClass(), "NetworkFlux",
                        "📡 流量统计");
}

void ZEUIMainView::doSystemSetttings() {
    // The query part carries the whole request: a dialog as target, its frame, and the script call
    // that selects the view within the page.
    ZECommonFunction::getInstance().navigate(std::string(
        "etc/pages/library/"
        "systemSettings.xml?targetbrowser=dialog&frame={{0,0},{850,665}}&script=onChangeView('sys')"));
}

void ZEUIMainView::doMyRainbowSettings() {
    // Same page, target and frame as doSystemSetttings; only the script's argument differs. A
    // change to the dialog's size has to be made in both.
    ZECommonFunction::getInstance().navigate(
        std::string("etc/pages/library/systemSettings.xml?targetbrowser=dialog&frame={{0,0},{850,665}}"
                    "&script=onChangeView('rainbow')"));
}

std::shared_ptr<dock::ZEUIDockViewInfo> ZEUIMainView::findHomePageViewInfo() const {
    // Null before a home tab was made. After the tab has left the tree this still gives the old
    // info, so being non-null does not mean the tab is open.
    return viewInfoHomePage_;
}

std::shared_ptr<dock::ZEUIDockView> ZEUIMainView::getCurDockView() const {
    // Null when there is no current tab, no tree here, or the current tab sits in another window's
    // tree, which is how doSwitchTab comes to do nothing in those cases.
    auto current = shellState().currentTabViewInfo();
    if (!current || !dockHead) return nullptr;
    auto packet = dockHead->getDockNodePacket(current.get());
    return packet && packet->info ? packet->info->dockView : nullptr;
}

void ZEUIMainView::doCloseCurrentTab() {
    auto current = shellState().currentTabViewInfo();
    if (!current || !dockHead) return;
    auto packet = dockHead->getDockNodePacket(current.get());
    if (!packet || !packet->info || !packet->info->dockView) return;
    // Holds the group by its own pointer, since closing a tab can change the tree it was reached
    // through.
    auto group = packet->info->dockView;
    // The first main window keeps the last tab of a group; any other window closes with it.
    if (packet->info->count() <= 1) {
        // The window is closed only when its id is not "1" and it is not the main window; a lone
        // tab elsewhere goes on to onCloseTab like any other.
        if (auto w = std::dynamic_pointer_cast<ZEUIMainWindow>(window());
            w && w->windID() != "1" && !w->isMainWindow()) {
            w->performClose();
            // The close request may be turned down, so the closing work runs only once the window
            // reports itself closed. The return applies either way, so the tab is not closed
            // separately.
            if (w->isClosed()) mainWindowWillClose(*w);
            return;
        }
    }
    group->onCloseTab(current, dockHead);
}

void ZEUIMainView::doSwitchTab(int64_t type) {
    auto current = shellState().currentTabViewInfo();
    auto group = getCurDockView();
    if (!current || !group) return;
    group->goNextTabforTab(current, type);
}

std::shared_ptr<platform::View> ZEUIMainView::getViewByTabID(const std::string& key) const {
    // The cast serves only as a test: a view that is not a ZEUIView is answered with null, and
    // otherwise the original pointer is returned.
    auto view = dockHead ? dockHead->getViewByTabID(key) : nullptr;
    return std::dynamic_pointer_cast<widgets::ZEUIView>(view) ? view : nullptr;
}

std::shared_ptr<dock::ZEUIDockViewInfo> ZEUIMainView::getDockViewInfoByView(
    const platform::View* view) const {
    return dockHead ? dockHead->getDockViewInfoByView(view) : nullptr;
}

void ZEUIMainView::toggleDock(int64_t type, const platform::Rect& clickRect) {
    // The first three bits mean hidden while the side bar's bit means shown. From 0, toggling type
    // 1 gives 2, then type 2 gives 6, and type 1 again gives 4. An unknown type changes no bit but
    // still runs the layout.
    switch (type) {
        case 0:
            hideDockStatus ^= kLeftHidden;
            break;
        case 1:
            hideDockStatus ^= kBottomHidden;
            break;
        case 2:
            hideDockStatus ^= kRightHidden;
            break;
        // The floating side bar: the bit follows only a request it carried out.
        case 3: {
            const bool show = !(hideDockStatus & kSideBarShown);
            // Any answer but 0 means nothing was opened or closed, so the bit stays as it was and
            // the next toggle asks for the same thing again.
            if (popSideBar(show, clickRect) == 0) {
                if (show)
                    hideDockStatus |= kSideBarShown;
                else
                    hideDockStatus &= ~int64_t{kSideBarShown};
            }
            break;
        }
        default:
            break;
    }
    reflashViews();
}

int64_t ZEUIMainView::getToggleDockStatus(int64_t type) const {
    // Answers 1 for visible and 0 for hidden for every type, which turns the first three bits
    // round but not the fourth. A status of 6 gives 1 for type 0 and 0 for types 1, 2 and 3.
    switch (type) {
        case 0:
            return (hideDockStatus & kLeftHidden) ? 0 : 1;
        case 1:
            return (hideDockStatus & kBottomHidden) ? 0 : 1;
        case 2:
            return (hideDockStatus & kRightHidden) ? 0 : 1;
        case 3:
            return (hideDockStatus & kSideBarShown) ? 1 : 0;
        default:
            return 0;
    }
}

void ZEUIMainView::findDockViewInfoWithDockNodePacket(
    const std::shared_ptr<dock::ZEUIDockNodePacket>& packet,
    std::vector<std::shared_ptr<dock::ZEUIDockViewInfo>>& out) const {
    // Ends the recursion at an empty slot. Tabs are appended to out without clearing it, a
    // packet's own group first and then its sub-node's two sides in order, so repeated calls can
    // build up one list.
    if (!packet) return;
    if (packet->info && packet->info->viewInfos)
        for (const auto& info : *packet->info->viewInfos) out.push_back(info);
    if (packet->subNode) {
        findDockViewInfoWithDockNodePacket(packet->subNode->getDockPacket(0), out);
        findDockViewInfoWithDockNodePacket(packet->subNode->getDockPacket(1), out);
    }
}

void ZEUIMainView::repairDockNode() {
    if (!dockHead) return;
    std::vector<std::shared_ptr<dock::ZEUIDockViewInfo>> infos;
    // All tabs are gathered before any is changed, so the walk over the tree is finished when the
    // ids are rewritten.
    findDockViewInfoWithDockNodePacket(dockHead->getDockPacket(0), infos);
    findDockViewInfoWithDockNodePacket(dockHead->getDockPacket(1), infos);
    auto self = asBrowserDelegate();
    const std::string windowID = getWindowID().value_or("");
    for (const auto& info : infos) {
        if (info->key() == "HomePage") continue;
        auto host = std::dynamic_pointer_cast<browser::ZEUIBrowser>(info->getAppView(false));
        // A host whose delegate is already this view is one of its own tabs. Skipping it keeps the
        // ids of existing tabs stable and makes a repeated call harmless to them.
        if (!host || host->browserDelegate() == self) continue;
        host->setBrowserDelegate(self);
        host->windowID = windowID;
        // Each view counts from its own start, so an incoming "Tab1" may match a tab already here.
        // With tabCount_ at 3 it becomes "Tab4". The id must be written to both the info and the
        // host, or lookups by host.tabID would miss the tab.
        const std::string key = fmt::format("Tab{}", ++tabCount_);
        info->objectPacket->stringObjectID = key;
        if (!windowID.empty()) info->objectPacket->windowID = windowID;
        host->tabID = key;
    }
}

void ZEUIMainView::reflashTabView() {
    if (!dockHead) return;
    // Repaints just the strip of the group in the head's first slot, and does nothing when that
    // slot has no group or the group has no strip.
    auto group = dockHead->getDockInfo(0);
    if (group && group->dockView && group->dockView->viewTab) group->dockView->viewTab->setNeedsDisplay(true);
}

// ---- navigation

void ZEUIMainView::navigatePage(const std::string& url, const std::string& tabID) {
    (void)tabID;
    if (!viewTab) return;
    // An index without a view gives a null cast below, as does a tab that is not a page host, and
    // the address is then dropped.
    auto view = viewTab->getViewByTabIndex(viewTab->actIndex);
    if (auto* host = dynamic_cast<browser::ZEUIBrowser*>(view.get())) host->navigate(url);
}

std::string ZEUIMainView::parseUrl(const std::string& url, std::string& param) {
    // Splits at the first "?" only: "a.xml?x=1?y=2" returns "a.xml" and sets param to "x=1?y=2".
    // An address ending in "?" sets param to an empty string.
    const auto q = url.find('?');
    if (q == std::string::npos) return url;
    param = url.substr(q + 1);
    return url.substr(0, q);
}

// ---- page-host delegate

void ZEUIMainView::pageCaptionChange(browser::ZEUIInnerBrowser& host, const std::string& caption) {
    // The tab is found by the host's id, so a host outside this tree changes nothing.
    auto info = dockHead ? dockHead->getDockViewInfoByTabID(host.tabID) : nullptr;
    // A page without a caption keeps the tab's title.
    if (!info || caption.empty() || info->title() == caption) return;
    info->objectPacket->stringObjectName = caption;
    reflashTabView();
}

void ZEUIMainView::didLoadPageFile(browser::ZEUIInnerBrowser& host, const std::string& url) {
    // The tab is titled by the page it shows: the page's caption, else the name of the command that
    // opens that page; the title of the page shown before never stays.
    auto info = dockHead ? dockHead->getDockViewInfoByTabID(host.tabID) : nullptr;
    auto page = host.curPage();
    std::string title = page ? page->caption().value_or("") : "";
    if (title.empty()) title = ZEItemCommand::getInstance()->getCnNameByPage(url).value_or("");
    // With neither a caption nor a command name the title is empty and the tab is left as it is.
    // The layout below runs in every case.
    if (info && info->objectPacket && !title.empty() && info->title() != title) {
        info->objectPacket->stringObjectName = title;
        reflashTabView();
    }
    reflashViews();
}

// ---- keys, zoom and row space

namespace {

// The system font size the zoom and row-space bounds are relative to.
constexpr double kSystemFontSize = 13;

// Empty means missing or unreadable, which callers treat differently from 0: zoomPage and
// adjustRowSpace then do nothing, while keyDown starts from 0. Leading digits are enough, so
// "12abc" reads as 12; text without a number, or one too large for the type, throws and is caught.
std::optional<int64_t> storedInteger(const char* key) {
    auto text = shell::ZEAppSession::defaultSession().getSessionItem(key);
    if (!text || text->empty()) return std::nullopt;
    try {
        return std::stoll(*text);
    } catch (...) {
        return std::nullopt;
    }
}

void navigateTo(const std::string& url) {
    if (!url.empty()) ZECommonFunction::getInstance().navigate(url);
}

void collectPages(const std::shared_ptr<dock::ZEUIDockNode>& node,
                  std::vector<std::shared_ptr<page::ZEUIPage>>& out, int depth) {
    // The depth limit stops the walk in a tree that is nested too deeply or loops back on itself;
    // the head counts as depth 0.
    if (!node || depth > 64) return;
    // Both sides of a node are visited, first the group in a slot and then the sub-node there.
    // Tabs without a page host or without a page are skipped, so the callers can use each pointer
    // unchecked.
    for (int i = 0; i < 2; ++i) {
        if (auto group = node->getDockInfo(i); group && group->viewInfos)
            for (const auto& info : *group->viewInfos)
                if (auto* host = dynamic_cast<browser::ZEUIInnerBrowser*>(info->getAppView(true).get()))
                    if (auto page = host->curPage()) out.push_back(page);
        collectPages(node->getSubNode(i), out, depth + 1);
    }
}

}  // namespace

std::vector<std::shared_ptr<page::ZEUIPage>> ZEUIMainView::findPageWithDock() const {
    std::vector<std::shared_ptr<page::ZEUIPage>> pages;
    collectPages(dockHead, pages, 0);
    return pages;
}

void ZEUIMainView::zoomPage() {
    // The pages receive the stored step itself, not the change since the last key, so a page
    // opened later can be brought to the same size as the others.
    auto step = storedInteger("zoomstep");
    if (!dockHead || !step) return;
    for (const auto& page : findPageWithDock()) page->zoomtoListView(*step);
}

void ZEUIMainView::adjustRowSpace() {
    auto space = storedInteger("rowspace");
    if (!dockHead || !space) return;
    for (const auto& page : findPageWithDock()) page->adjustRowspaceListView(*space);
}

void ZEUIMainView::keyDown(const platform::Event& e) {
    if (e.hasModifier(platform::kModifierCommand)) {
        // The base row height is 13 * 1.7 = 22.1, and the stored row space is added to it when the
        // bounds are checked. A Command key that matches none of the four cases carries on to the
        // function keys below.
        const double rowBase = kSystemFontSize * 1.7;
        std::optional<std::pair<const char*, int64_t>> change;
        switch (e.keyCode) {
            case platform::kVK_ANSI_Minus: {
                auto z = storedInteger("zoomstep").value_or(0) - 1;
                // The smallest size allowed is 6, so the step stops at -7: one more press gives
                // -8, a size of 5, and is set back to -7.
                if (kSystemFontSize + static_cast<double>(z) < 6)
                    z = static_cast<int64_t>(6 - kSystemFontSize);
                change.emplace("zoomstep", z);
                break;
            }
            case platform::kVK_ANSI_Equal: {
                auto z = storedInteger("zoomstep").value_or(0) + 1;
                // The largest size is 300, which caps the step at 287.
                if (kSystemFontSize + static_cast<double>(z) > 300)
                    z = static_cast<int64_t>(300 - kSystemFontSize);
                change.emplace("zoomstep", z);
                break;
            }
            case platform::kVK_ANSI_LeftBracket: {
                auto s = storedInteger("rowspace").value_or(0) - 1;
                // The cast cuts toward zero and so lands inside the bound: -18 would give 4.1, the
                // limit 5 - 22.1 = -17.1 becomes -17, and the height is 5.1.
                if (static_cast<double>(s) + rowBase < 5) s = static_cast<int64_t>(5 - rowBase);
                change.emplace("rowspace", s);
                break;
            }
            case platform::kVK_ANSI_RightBracket: {
                auto s = storedInteger("rowspace").value_or(0) + 1;
                // At 78 the height would be 100.1, so the limit of 77.9 is cut to 77 and the
                // height stays at 99.1.
                if (static_cast<double>(s) + rowBase > 100) s = static_cast<int64_t>(100 - rowBase);
                change.emplace("rowspace", s);
                break;
            }
            default:
                break;
        }
        if (change) {
            // Has to be saved before the calls below, because zoomPage and adjustRowSpace read the
            // value back from the session.
            shell::ZEAppSession::defaultSession().setSessionItem(change->first,
                                                                 std::to_string(change->second), true);
            HXLOG("{}={}", change->first, change->second);
            // Compared as text, since comparing the two character pointers would test addresses
            // rather than the key's name.
            if (std::string_view(change->first) == "zoomstep")
                zoomPage();
            else
                adjustRowSpace();
            return;
        }
    }
    ZEItemCommand& commands = *ZEItemCommand::getInstance();
    switch (e.keyCode) {
        case platform::kVK_ANSI_Grave:
            // Looked up by command number, where the function keys look theirs up by shortcut
            // name. An empty address makes navigateTo do nothing.
            navigateTo(commands.geturl(21372));
            reflashTabView();
            return;
        case platform::kVK_F5:
            navigateTo(commands.getUrlByShortcut("F5"));
            return;
        case platform::kVK_F6:
            navigateTo(commands.getUrlByShortcut("F6"));
            return;
        case platform::kVK_F7:
            showF7();
            return;
        case platform::kVK_F3:
            navigateTo(commands.getUrlByShortcut("F3"));
            return;
        case platform::kVK_F9:
            navigateTo(commands.getUrlByShortcut("F9"));
            return;
        case platform::kVK_F4:
        case 108:
            navigateTo(commands.getUrlByShortcut("F4"));
            return;
        case platform::kVK_F1:
            navigateTo(commands.getUrlByShortcut("F1"));
            return;
        default:
            // Only keys not handled above reach the dock view; the others return first.
            dock::ZEUIDockView::keyDown(e);
    }
}

}  // namespace frame
