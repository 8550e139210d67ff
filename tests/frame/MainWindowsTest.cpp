// The main windows as a group, end to end against the loopback server with the source tree's page
// library: the main view's bars and home tab, further windows, closing, snapping and docking.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "browser/ZEFileManager.h"
#include "controls/XDevEditView.h"
#include "devtools/QueryLayerViews.h"
#include "devtools/ZEUINetworkFlux.h"
#include "devtools/ZEUIQueryPanView.h"
#include "browser/ZEUIBrowser.h"
#include "dock/DockShellState.h"
#include "dock/ZEUIDockIndicatorView.h"
#include "dock/ZEUIDockInfo.h"
#include "dock/ZEUIDockNode.h"
#include "dock/ZEUIDockTabView.h"
#include "data/ZEDataSet.h"
#include "data/ZESDBManager.h"
#include "frame/AppDelegate.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEMainController.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "frame/ZEUIStatusBar.h"
#include "page/ZEUIPage.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "shell/ShellState.h"
#include "shell/ZEAppSession.h"
#include "shell/ZELoginConfig.h"
#include "platform/foundation/AtomicFile.h"
#include "tests/kit/SmallDisk.h"
#include "tests/platform/foundation/TempFolder.h"
#include "tests/kit/MainWindows.h"
#include "tests/kit/PageKit.h"
#include "toolbars/ZEUIRainbowBar.h"
#include "xbase/MainFrameColor.h"

namespace fs = std::filesystem;

namespace frame {
namespace {

const platform::Rect kFirstFrame{100, 100, 1000, 700};
constexpr double kTitleBar = 38;

class MainWindows : public ::testing::Test {
  protected:

    // Between the login and the first window.
    virtual void beforeWindows() {}

    void SetUp() override {
        kit.startUp().didLogIn();
        beforeWindows();
        windows.emplace(kFirstFrame, kTitleBar);
        first = windows->first;
        first->setTitle("终端");
    }
    void TearDown() override {
        windows.reset();
        // Process-wide: a case that turned the switch on leaves it off for the next.
        shell::state().TabDragOutEnabled = false;
        windowDragState() = WindowDragState{};
    }

    ZEMainWindowMgr& mgr() { return windows->mgr(); }

    // The home page shown and both bars loaded.
    bool ready(ZEUIMainWindow& w) {
        auto view = w.mainView();
        return kit.waitUntil([&] {
            auto home = view->findHomePageViewInfo();
            auto host =
                home ? std::dynamic_pointer_cast<browser::ZEUIBrowser>(home->getAppView(true)) : nullptr;
            return host && host->curPage() && !view->navbarView()->isHidden() &&
                   !view->statusBarView()->isHidden();
        });
    }

    static uint32_t rgb(uint32_t pixel) { return pixel & 0xFFFFFFu; }
    static uint32_t pixelOf(platform::Window& w, int x, int y) {
        w.displayIfNeeded();
        return rgb(w.backingBitmap().pixel(x, y));
    }
    static void render(platform::Window& w, const std::string& name) { kit::snapshot(w, name); }

    kit::PageKit kit{kit::shippedTerminal()};
    std::optional<kit::ShellWindows> windows;
    std::shared_ptr<ZEUIMainWindow> first;
};

TEST_F(MainWindows, TheMainViewShowsTheNavigationBarTheStatusBarAndTheHomeTab) {
    ASSERT_TRUE(ready(*first));
    auto view = first->mainView();
    view->reflashViews();
    const platform::Rect b = view->bounds();
    // The navigation bar: 68 points (its page's docksize) down the left, above the status bar.
    EXPECT_EQ(view->navbarView()->frame(), platform::Rect(0, 0, 68, b.height() - 25));
    // The status bar: its page's docksize 24 plus one, along the bottom, shared by all main views.
    EXPECT_EQ(ZEUIMainView::sharedStatusBarHeight(), 24);
    EXPECT_EQ(view->getStatusBarHeight(), 24);
    EXPECT_EQ(view->statusBarView()->frame(), platform::Rect(0, b.height() - 25, b.width(), 25));
    // The dock tree takes the rest, less the 4-point right margin.
    EXPECT_EQ(view->rectFrame, platform::Rect(68, 0, b.width() - 68 - 4, b.height() - 25));

    auto home = view->findHomePageViewInfo();
    EXPECT_EQ(home->key(), "Tab0");
    EXPECT_EQ(home->title(), "自选股");
    EXPECT_EQ(home->showClose, 0);
    EXPECT_EQ(dock::DockShellState::instance().currentTabViewInfo(), home);
    auto host = std::dynamic_pointer_cast<browser::ZEUIBrowser>(home->getAppView(true));
    EXPECT_EQ(host->curPage()->name().value_or(""), "monitor_06");
    EXPECT_EQ(host->windowID, first->windID());

    render(*first, "main_view.png");
    // Probes: the navigation bar's and the status bar's page colours, the right border strip (points of
    // the main view, which sits below the window's title area).
    const auto probe = [&](double x, double y) {
        const platform::Point p = view->convertPointToView({x, y}, nullptr);
        return pixelOf(*first, static_cast<int>(p.x), static_cast<int>(p.y));
    };
    EXPECT_EQ(probe(30, 400), 0x2E2826u) << "navigation bar";
    EXPECT_EQ(probe(28, b.height() - 3), 0x211D1Cu) << "status bar";
    EXPECT_NE(probe(70, 400), 0x2E2826u) << "the dock starts right of the bar";

    // A new tab continues the tab counter (the home tab did not advance it).
    auto tab = view->doNewTabView();
    EXPECT_EQ(tab->key(), "Tab1");
    EXPECT_EQ(tab->title(), "新标签页");
    EXPECT_EQ(dock::DockShellState::instance().currentTabViewInfo(), tab);
    EXPECT_EQ(view->getCurDockView()->dockInfo()->count(), 2u);
}

// Settings that a full disk does not take put one word on the status bar, over its right end, while the
// old file stays whole; once there is space a retry saves them and the word goes.
TEST_F(MainWindows, SettingsAFullDiskDoesNotTakeShowAWordOnTheStatusBarUntilARetrySavesThem) {
    ASSERT_TRUE(ready(*first));
    TempFolder f("status-full");
    kit::SmallDisk disk(f.path / "disk");
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (it takes root)";
    shell::ZELoginConfig config({disk.path(), {}, {}});
    auto u = std::make_shared<shell::ZEUserLoginItem>();
    u->userName = "demo";
    u->password = "demo";
    ASSERT_TRUE(config.addUser(u));
    ASSERT_TRUE(config.saveToFile());
    const fs::path file = disk.path() / "LoginConfig.xml";
    const std::optional<std::string> before = platform::readWholeFile(file);
    auto bar = first->mainView()->statusBarView();
    EXPECT_EQ(bar->notice(), "");

    disk.fill();
    u->isAutoLogin = false;
    EXPECT_FALSE(config.saveToFile());
    EXPECT_EQ(bar->notice(), ZEUIStatusBar::kCannotSave);
    EXPECT_EQ(platform::readWholeFile(file), before);
    first->displayIfNeeded();
    render(*first, "status_bar_cannot_save.png");
    // The word's pale band (blue, green, red) is drawn above the bar's page.
    ASSERT_FALSE(bar->subviews().empty());
    const platform::Rect band = bar->subviews().back()->frame();
    const platform::Point p = bar->convertPointToView({band.x() + 2, band.y() + 2}, nullptr);
    EXPECT_EQ(pixelOf(*first, static_cast<int>(p.x), static_cast<int>(p.y)), 0xCCF5FFu);

    disk.free();
    ASSERT_TRUE(kit.waitUntil([&] { return bar->notice().empty(); }));
    shell::ZELoginConfig again({disk.path(), {}, {}});
    ASSERT_TRUE(again.getUserLoginItem("demo"));
    EXPECT_FALSE(again.getUserLoginItem("demo")->isAutoLogin);
    EXPECT_NE(pixelOf(*first, static_cast<int>(p.x), static_cast<int>(p.y)), 0xCCF5FFu);
}

TEST_F(MainWindows, ANewWindowOpensOffsetWithTheNextIdAndClosingItLeavesTheFirst) {
    ASSERT_TRUE(ready(*first));
    auto second = mgr().createWindow(nullptr, {}, true);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->windID(), std::to_string(std::stol(first->windID()) + 1));
    EXPECT_EQ(second->frame(), first->frame().offsetBy(68, first->titleBarHeight()))
        << "68 right, one title bar lower";
    EXPECT_EQ(second->title(), "终端");
    EXPECT_EQ(mgr().GetWindowByWindID(second->windID()), second);
    EXPECT_EQ(mgr().lastWindow(), second);
    EXPECT_EQ(mgr().mainWindow(), first);
    addWindowToZOrder(second);
    ASSERT_TRUE(ready(*second));

    // Its home tab is its own: the counter starts again per view.
    auto view = second->mainView();
    EXPECT_EQ(view->findHomePageViewInfo()->key(), "Tab0");
    view->doNewTabView();
    view->doCloseCurrentTab();
    EXPECT_FALSE(second->isClosed()) << "the group still had the home tab";
    view->doCloseCurrentTab();
    EXPECT_TRUE(second->isClosed()) << "the last tab of a group in a secondary window closes it";
    EXPECT_FALSE(mgr().GetWindowByWindID(second->windID()));
    EXPECT_EQ(windowOrderList(), std::vector<std::shared_ptr<ZEUIMainWindow>>{first});
    EXPECT_EQ(mgr().lastWindow(), first);
    EXPECT_FALSE(windowAtScreenPoint(nullptr, {1150, 820})) << "a closed window is never a target";

    // In the first window the last tab stays.
    first->mainView()->activeDockViewInfo(first->mainView()->findHomePageViewInfo().get());
    dock::DockShellState::instance().setCurrentTabViewInfo(first->mainView()->findHomePageViewInfo());
    first->mainView()->doCloseCurrentTab();
    EXPECT_FALSE(first->isClosed());
    EXPECT_EQ(first->mainView()->getCurDockView()->dockInfo()->count(), 1u);
}

TEST_F(MainWindows, DraggingAWindowToTheScreenEdgesSnapsToHalvesAndQuarters) {
    // The headless screen: frame 1920 x 1080, visible frame from y 25 (below the menu bar).
    auto w = mgr().createWindow(nullptr, {}, false);
    ASSERT_TRUE(w);
    struct Case {
        platform::Point mouse;
        std::optional<platform::Rect> area;
    } cases[] = {
        {{10, 540}, platform::Rect(0, 25, 960, 1055)},           // left half
        {{10, 35}, platform::Rect(0, 25, 960, 527.5)},           // upper-left quarter
        {{1910, 540}, platform::Rect(960, 25, 960, 1055)},       // right half
        {{1910, 1075}, platform::Rect(960, 552.5, 960, 527.5)},  // lower-right quarter
        {{960, 1070}, platform::Rect(0, 552.5, 1920, 527.5)},    // bottom half
        {{960, 540}, std::nullopt},                              // the middle: nothing
    };
    auto indicator = dockIndicatorWindow();
    for (const auto& c : cases) {
        EXPECT_FALSE(trackDockIndicatorForWindow(w, c.mouse));
        if (c.area) {
            EXPECT_EQ(indicator->getDockIndicatorDockType(), -2) << c.mouse.x << "," << c.mouse.y;
            EXPECT_EQ(indicator->frame(), *c.area) << c.mouse.x << "," << c.mouse.y;
        } else {
            EXPECT_EQ(indicator->getDockIndicatorDockType(), -1);
            EXPECT_FALSE(indicator->isVisible());
        }
    }
    // Dropping over a shown area moves the window there.
    trackDockIndicatorForWindow(w, {10, 540});
    EXPECT_TRUE(finishWindowDragUndocked(w));
    EXPECT_EQ(w->frame(), platform::Rect(0, 25, 960, 1055));
    EXPECT_EQ(indicator->getDockIndicatorDockType(), -1);
    EXPECT_FALSE(finishWindowDragUndocked(w)) << "nothing shown: the window stays";
}

TEST_F(MainWindows, AWindowDockedIntoAnotherHandsOverItsTabsWithFreshIds) {
    shell::state().TabDragOutEnabled = true;
    ASSERT_TRUE(ready(*first));
    auto second = mgr().createWindow(nullptr, {}, true);
    addWindowToZOrder(second);
    ASSERT_TRUE(ready(*second));
    auto moved = second->mainView()->doNewTabView();
    first->mainView()->doNewTabView();  // the first window's counter is at 1

    // The first window is never docked into another.
    const platform::Point over{kFirstFrame.x() + 500, kFirstFrame.y() + 300};
    EXPECT_FALSE(trackDockIndicatorForWindow(first, over));
    // Over the first window the indicator shows; the drop position is the indicator's (as a tab here).
    EXPECT_EQ(trackDockIndicatorForWindow(second, over), first);
    EXPECT_TRUE(windowDragState().IndicatorOverWindow);
    auto indicator = dockIndicatorWindow();
    indicator->indicatorView()->dockIndicatorDockType = dock::kDockTab;
    dockDraggedWindowIntoTarget();

    auto view = first->mainView();
    EXPECT_EQ(view->getCurDockView()->dockInfo()->count(), 4u);
    EXPECT_EQ(moved->key(), "Tab3") << "after the second window's home tab took Tab2";
    auto host = std::dynamic_pointer_cast<browser::ZEUIBrowser>(moved->getAppView(true));
    EXPECT_EQ(host->tabID, "Tab3");
    EXPECT_EQ(host->windowID, first->windID());
    EXPECT_FALSE(mgr().GetWindowByWindID(second->windID()));
    EXPECT_EQ(windowOrderList(), std::vector<std::shared_ptr<ZEUIMainWindow>>{first});
    EXPECT_FALSE(windowDragState().DropTargetWindow.lock());
}

TEST_F(MainWindows, ADraggedOutTabFollowsTheMouseInItsOwnWindow) {
    registerGlobalEvent();
    ASSERT_TRUE(ready(*first));
    auto view = first->mainView();
    auto tab = view->doNewTabView();
    auto out = moveViewInfoToNewWindow(tab, first);
    ASSERT_TRUE(out);
    EXPECT_EQ(view->getCurDockView()->dockInfo()->count(), 1u) << "the tab left the first window";
    EXPECT_TRUE(out->mainView()->dockHead->getDockNodePacket(tab.get()));
    EXPECT_EQ(windowOrderList().back(), out);

    auto& drag = windowDragState();
    drag.TabDragWindow = out;
    drag.TabDragActive = true;
    const platform::Size size = out->frame().size;
    kit.backend().mouseDragged(*first, {400, 300});
    const platform::Point m = platform::Application::shared().mouseLocation();
    EXPECT_EQ(out->frame(), platform::Rect(m.x - size.width / 2, m.y - 12, size.width, size.height))
        << "top edge 12 points above the pointer, centred";
    kit.backend().mouseUp(*first, {400, 300});
    EXPECT_FALSE(drag.TabDragWindow.lock());
}

// End to end with the drag switch on: a tab pulled below its strip becomes a window that follows the
// pointer and stays where it is dropped; one dropped on the tab square shown over another window docks
// into that window.
// A tab's window dropped with no target: where it lands against the window it came from.
TEST(TabWindowPlacement, ADroppedWindowGoesBesideItsSourceNeverOverIt) {
    using platform::Rect;
    const Rect work{0, 0, 1600, 1000};
    const platform::Size least{640, 500};
    struct Case {
        const char* what;
        Rect dropped, source;
        platform::Point drop;
        Rect window;
        std::optional<Rect> source2;
    } cases[] = {
        {"clear of the source: stays where dropped", {900, 100, 650, 500}, {0, 0, 800, 1000}, {1200, 110}, {900, 100, 650, 500}, {}},
        {"over it, room on the drop's side", {300, 300, 700, 600}, {0, 0, 800, 1000}, {900, 310}, {800, 300, 700, 600}, {}},
        {"the room narrows it", {300, 300, 1000, 600}, {0, 0, 800, 1000}, {900, 310}, {800, 300, 800, 600}, {}},
        {"no room on the drop's side: the other", {700, 100, 700, 600}, {800, 0, 800, 1000}, {1500, 110}, {100, 100, 700, 600}, {}},
        {"no room at all, dropped right: the two share the work area", {416, 748, 1528, 899}, {0, 0, 1600, 1000}, {1180, 760},
         {800, 0, 800, 1000}, Rect{0, 0, 800, 1000}},
        {"no room at all, dropped left", {-300, 500, 1528, 899}, {0, 0, 1600, 1000}, {400, 512}, {0, 0, 800, 1000},
         Rect{800, 0, 800, 1000}},
    };
    for (const Case& c : cases) {
        const BesidePlacement p = placeBeside(c.dropped, c.source, work, least, c.drop);
        EXPECT_EQ(p.window, c.window) << c.what;
        EXPECT_EQ(p.source, c.source2) << c.what;
        EXPECT_TRUE(work.contains(p.window)) << c.what;
        EXPECT_TRUE(p.window.intersection(p.source.value_or(c.source)).isEmpty()) << c.what;
    }
    // A work area too narrow for two: whole on it, over the source as it must be.
    const BesidePlacement narrow = placeBeside({100, 0, 700, 600}, {0, 0, 1000, 800}, {0, 0, 1000, 800}, least, {500, 10});
    EXPECT_EQ(narrow.window, Rect(100, 0, 700, 600));
    EXPECT_FALSE(narrow.source);
}

TEST_F(MainWindows, WithTheDragSwitchATabDraggedOutBecomesAWindowAndDocksIntoAnother) {
    registerGlobalEvent();
    shell::state().TabDragOutEnabled = true;
    ASSERT_TRUE(ready(*first));
    // A second window asked for at a place of its own, right of the first.
    const platform::Rect place{1150, 150, 700, 600};
    auto second = mgr().createWindow(nullptr, place, true);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->frame(), place) << "the frame asked for";
    addWindowToZOrder(second);
    ASSERT_TRUE(ready(*second));
    auto view2 = second->mainView();
    auto& drag = windowDragState();

    // The window point of a tab in its strip.
    auto onTab = [](ZEUIMainWindow& w, const std::shared_ptr<dock::ZEUIDockViewInfo>& tab) {
        w.displayIfNeeded();
        auto packet = w.mainView()->dockHead->getDockNodePacket(tab.get());
        EXPECT_TRUE(packet && packet->info && packet->info->dockView && packet->info->dockView->viewTab);
        auto strip = packet->info->dockView->viewTab;
        return strip->convertPointToView({tab->rectTabItem.midX(), tab->rectTabItem.midY()}, nullptr);
    };
    auto windows = [&] { return mgr().allMainWindow().size(); };

    // 1. Dragged out and dropped where no window is.
    auto loose = view2->doNewTabView();
    const platform::Point a = onTab(*second, loose);
    const size_t before = windows();
    kit.backend().mouseDown(*second, a);
    kit.backend().mouseDragged(*second, {a.x, a.y + 120});  // below the strip
    auto out = drag.TabDragWindow.lock();
    ASSERT_TRUE(out) << "the tab became a window";
    EXPECT_EQ(windows(), before + 1);
    EXPECT_TRUE(out->mainView()->dockHead->getDockNodePacket(loose.get()));
    EXPECT_FALSE(view2->dockHead->getDockNodePacket(loose.get()));
    const platform::Point drop{a.x + 60, a.y + 700};  // below both windows
    kit.backend().mouseDragged(*second, drop);
    const platform::Point m = platform::Application::shared().mouseLocation();
    const platform::Size size = out->frame().size;
    EXPECT_EQ(out->frame(), platform::Rect(m.x - size.width / 2, m.y - 12, size.width, size.height))
        << "following the pointer";
    kit.backend().mouseUp(*second, drop);
    EXPECT_FALSE(drag.TabDragWindow.lock());
    EXPECT_EQ(windows(), before + 1) << "nothing to dock into: the window stays";
    // Whole on the screen (it was dropped half below it) and beside the window it came from, not over it.
    const platform::Rect visible = platform::Screen::mainScreen().visibleFrame;
    EXPECT_TRUE(visible.contains(out->frame())) << "partly off the screen";
    EXPECT_TRUE(out->frame().intersection(second->frame()).isEmpty()) << "over the window it came from";
    EXPECT_EQ(out->frame(), placeBeside(broughtOnScreen({m.x - size.width / 2, m.y - 12, size.width, size.height}, {visible}),
                                        second->frame(), visible, out->minSize(), m).window);

    // 2. Dragged out and dropped on the tab square over the first window.
    second->makeKeyAndOrderFront();  // the window dropped before took the key
    auto docking = view2->doNewTabView();
    const platform::Point b = onTab(*second, docking);
    auto home1 = first->mainView()->findHomePageViewInfo();
    auto firstTabs = [&] {
        return first->mainView()->dockHead->getDockNodePacket(home1.get())->info->count();
    };
    const size_t firstTabsBefore = firstTabs();
    kit.backend().mouseDown(*second, b);
    kit.backend().mouseDragged(*second, {b.x, b.y + 120});
    auto moving = drag.TabDragWindow.lock();
    ASSERT_TRUE(moving);
    EXPECT_EQ(windows(), before + 2);
    // Over the middle of the first window's page the indicator shows there, then offers its squares.
    const platform::Point overFirst =
        second->convertPointFromScreen({kFirstFrame.midX(), kFirstFrame.midY()});
    kit.backend().mouseDragged(*second, overFirst);
    kit.backend().mouseDragged(*second, {overFirst.x + 1, overFirst.y});
    EXPECT_TRUE(drag.IndicatorOverWindow);
    EXPECT_EQ(drag.DropTargetWindow.lock(), first);
    auto indicator = dockIndicatorWindow();
    auto squares = indicator->indicatorView();
    ASSERT_TRUE(squares->dockViewInfo) << "the pointer is over a page";
    const platform::Rect centre = squares->rectDockIndicatorMain[8];
    // Where the square is drawn: the view is bottom-up.
    const platform::Point target = squares->convertPointToScreen({centre.midX(), centre.midY()});
    kit.backend().mouseDragged(*second, second->convertPointFromScreen(target));
    EXPECT_EQ(indicator->getDockIndicatorDockType(), static_cast<int64_t>(dock::kDockTab));
    kit.backend().mouseUp(*second, second->convertPointFromScreen(target));
    EXPECT_EQ(windows(), before + 1) << "the dragged window docked and went";
    EXPECT_FALSE(mgr().GetWindowByWindID(moving->windID()));
    EXPECT_EQ(firstTabs(), firstTabsBefore + 1);
    EXPECT_TRUE(first->mainView()->dockHead->getDockNodePacket(docking.get()));
    shell::state().TabDragOutEnabled = false;
}

TEST_F(MainWindows, TheStripsNewTabOpensTheNewTabPageAndMouseDownMakesAnotherWindowsTabCurrent) {
    registerGlobalEvent();
    ASSERT_TRUE(ready(*first));
    auto view = first->mainView();
    auto group = view->getCurDockView();
    ASSERT_TRUE(group);
    // What the strip's plus button sends: the main view opens a tab that shows the new-tab page.
    group->onAddNewTab(nullptr);
    auto tab = dock::DockShellState::instance().currentTabViewInfo();
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->key(), "Tab1");
    auto host = std::dynamic_pointer_cast<browser::ZEUIBrowser>(tab->getAppView(true));
    ASSERT_TRUE(host);
    ASSERT_TRUE(kit.waitUntil([&] { return host->curPage() != nullptr; }));
    EXPECT_EQ(host->curPage()->name().value_or(""), "default");
    render(*first, "main_view_new_tab.png");

    auto second = mgr().createWindow(nullptr, {}, true);
    addWindowToZOrder(second);
    ASSERT_TRUE(ready(*second));
    auto home2 = second->mainView()->findHomePageViewInfo();
    dock::DockShellState::instance().setCurrentTabViewInfo(tab);
    second->displayIfNeeded();
    auto packet = second->mainView()->dockHead->getDockNodePacket(home2.get());
    ASSERT_TRUE(packet && packet->info->dockView);
    auto strip = packet->info->dockView->viewTab;
    ASSERT_TRUE(strip);
    const platform::Point onTab =
        strip->convertPointToView({home2->rectTabItem.midX(), home2->rectTabItem.midY()}, nullptr);
    kit.backend().mouseDown(*second, onTab);
    kit.backend().mouseUp(*second, onTab);
    EXPECT_EQ(dock::DockShellState::instance().currentTabViewInfo(), home2) << "the other window's tab";
    kit.backend().mouseDown(*second, onTab);
    kit.backend().mouseUp(*second, onTab);
    EXPECT_EQ(dock::DockShellState::instance().currentTabViewInfo(), home2) << "the current tab: no change";
    EXPECT_EQ(second->mainView()->getCurDockView()->dockInfo()->count(), 1u);
}

// A tab is titled by the page it shows: the home tab showing the quote list says so, and says 自选股
// again when the watch list is back; a page's own caption wins over the command's name.
TEST_F(MainWindows, TheTabTitleFollowsThePageShown) {
    ASSERT_TRUE(ready(*first));
    auto home = first->mainView()->findHomePageViewInfo();
    auto host = std::dynamic_pointer_cast<browser::ZEUIBrowser>(home->getAppView(true));
    ASSERT_TRUE(host);
    struct Case {
        const char* url;
        const char* page;
        const char* title;
    } cases[] = {
        {"etc/pages/f5/quotelist.xml", "quotelist", "行情列表"},
        {"etc/pages/monitor_06/monitor_06.xml", "monitor_06", "自选股"},
        {"etc/pages/other/userstat.xml", "userstat", nullptr},  // its caption
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        dock::DockShellState::instance().setCurrentTabViewInfo(home);
        frame::ZECommonFunction::getInstance().navigate(std::string(c.url));
        ASSERT_TRUE(kit.waitUntil([&] { return host->curPage() && host->curPage()->name() == c.page; }));
        const std::string expected = c.title ? c.title : host->curPage()->caption().value_or("");
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(home->title(), expected);
    }
    render(*first, "main_view_tab_title.png");
}

TEST_F(MainWindows, TheDebugMenusTextEditOpensACodeEditorTabAfterTheCurrentOne) {
    ASSERT_TRUE(ready(*first));
    auto home = first->mainView()->findHomePageViewInfo();
    dock::DockShellState::instance().setCurrentTabViewInfo(home);
    first->performSelector("doNewTextEdit:", std::array<platform::Value, 1>{platform::Value()});
    auto tab = dock::DockShellState::instance().currentTabViewInfo();
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->key(), "SystemLog");
    auto editor = std::dynamic_pointer_cast<controls::XDevEditView>(tab->getAppView(true));
    ASSERT_TRUE(editor);
    first->displayIfNeeded();
    ASSERT_TRUE(editor->textView());
    editor->textView()->insertText("select code from md.quote\n");
    EXPECT_EQ(editor->getString(), "select code from md.quote\n");
    EXPECT_EQ(editor->textView()->paragraphCount(), 2u);
    render(*first, "main_view_text_edit.png");
}

TEST_F(MainWindows, TheDeveloperMenusOpenTheQueryToolsAsTabs) {
    ASSERT_TRUE(ready(*first));
    auto open = [&](const char* selector) {
        first->performSelector(selector, std::array<platform::Value, 1>{platform::Value()});
        return dock::DockShellState::instance().currentTabViewInfo();
    };
    const struct {
        const char* selector;
        const char* key;
        const char* title;
        const platform::Class& cls;
    } cases[] = {
        {"doNewQueryPanView:", "查询器", "📖查询器", devtools::ZEUIQueryPanView::staticClass()},
        {"doOpenQueryEnginesList:", "QueryEngines", "📖 Query引擎", devtools::ZSQLEnginesView::staticClass()},
        {"doOpenQueryLog:", "QueryLog", "🗒️ Query日志", devtools::QueryLogView::staticClass()},
        {"doNetworkFlux:", "NetworkFlux", "📡 流量统计", devtools::ZEUINetworkFlux::staticClass()},
    };
    for (const auto& c : cases) {
        auto tab = open(c.selector);
        ASSERT_TRUE(tab) << c.selector;
        EXPECT_EQ(tab->key().rfind(c.key, 0), 0u) << tab->key();
        EXPECT_EQ(tab->title().rfind(c.title, 0), 0u) << tab->title();
        auto view = tab->getAppView(true);
        ASSERT_TRUE(view) << c.selector;
        EXPECT_TRUE(view->isKindOfClass(c.cls)) << c.selector;
        first->displayIfNeeded();
        render(*first, std::string("main_view_") + c.key + ".png");
    }
    auto flux = open("doNetworkFlux:");
    open("doNewQueryPanView:");
    EXPECT_EQ(open("doNetworkFlux:"), flux) << "the traffic view opens once";
    EXPECT_NE(open("doNewQueryPanView:")->key(), open("doNewQueryPanView:")->key()) << "each workbench its own";
    auto traffic = std::dynamic_pointer_cast<devtools::ZEUINetworkFlux>(flux->getAppView(true));
    ASSERT_TRUE(traffic);
    EXPECT_TRUE(traffic->clientNetworkFlux()) << "the connection's record reaches the view";
}

// A first start without a saved quick-command set: the system style page's default set fills the
// status bar's quick-command bar, which serves the first main window's touch-bar model and runs its
// items through the command catalogue.
class QuickCommands : public MainWindows {
  protected:
    void beforeWindows() override {
        toolbars::ZEUIRainbowBar::resetTouchBarRainbowBar();
        const auto style =
            browser::ZEFileManager::defaultZeFileManager().manageZEFilePath("systemWSSFilePath");
        ASSERT_TRUE(style);
        fs::create_directories(fs::path(*style).parent_path());
        fs::copy_file(fs::path(HX_SOURCE_DIR) / "pages/etc/pages/library/systemwss.xml", *style,
                      fs::copy_options::overwrite_existing);
        toolbars::ZEUIRainbowBar::resetCommandCatalogue();
        AppDelegate::initRainBowDataSet();
    }
};

TEST_F(QuickCommands, TheStatusBarShowsTheDefaultSetAndServesTheTouchBar) {
    ASSERT_TRUE(ready(*first));
    auto rows = data::ZESDBManager::getSDBManager()->dataSetForKey("rainbow_cur_ds");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->recordCount(), 6u);
    ASSERT_TRUE(data::ZESDBManager::getSDBManager()->dataSetForKey("rainbow_full_ds"));

    auto status = first->mainView()->statusBarView()->curBrowser();
    ASSERT_TRUE(status && status->curPage());
    auto bar = std::dynamic_pointer_cast<toolbars::ZEUIRainbowBar>(status->curPage()->getWidgets("quickcommands"));
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->allButtonInfomation.size(), 6u);
    EXPECT_EQ(bar->allButtonInfomation[0]->title.value_or(""), "自选股");
    EXPECT_EQ(bar->allButtonInfomation[0]->shortCut.value_or(""), "06");
    EXPECT_EQ(toolbars::ZEUIRainbowBar::touchBarRainbowBar(), bar) << "the first bar in the main window";

    const auto& items = first->touchBarItems();
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].text, "06 自选股");
    EXPECT_EQ(items[3].text, "KX K线分析");
    std::optional<platform::Color> back, fore;
    bar->getForecolorAndBackcolorByIndex(2, back, fore);
    EXPECT_EQ(items[2].back, back);
    EXPECT_EQ(items[2].fore, fore);
    EXPECT_EQ(first->numberOfItemsForScrubber(), 6);
    EXPECT_EQ(first->scrubberItemSize(0), (platform::Size{90, 30})) << "10 x 6 UTF-16 units + 30";
    EXPECT_EQ(first->scrubberItemSize(6), (platform::Size{130, 30}));
    render(*first, "main_view_quick_commands.png");

    // A changed row reaches the bar, which drops the model; the next one has the new text.
    ASSERT_TRUE(rows->setValue(platform::Value("我的自选"), "title", 0));
    ASSERT_TRUE(kit.waitUntil([&] { return bar->allButtonInfomation[0]->title == "我的自选"; }));
    EXPECT_FALSE(first->hasTouchBarItems());
    EXPECT_EQ(first->touchBarItems()[0].text, "06 我的自选");

    // Choosing an item runs its command: "行情列表" opens the quote list in the current tab.
    first->scrubberDidSelectItemAtIndex(1);
    auto home = first->mainView()->findHomePageViewInfo();
    auto host = std::dynamic_pointer_cast<browser::ZEUIBrowser>(home->getAppView(true));
    ASSERT_TRUE(kit.waitUntil([&] { return host->curPage() && host->curPage()->name() == "quotelist"; }));
}

TEST(MainViewBars, TheBarPagesDockSizesSizeTheBars) {
    kit::PageKit kit;  // no page library: the bar pages are the user's own files
    kit.startUp().didLogIn();
    const std::string etc = browser::ZEFileManager::defaultZeFileManager().currentUsersPath() + "/etc/";
    auto write = [&](const std::string& rel, const std::string& text) {
        kit.write((fs::path(etc) / rel).lexically_relative(kit.folder).string(), text);
    };
    struct Case {
        std::string statusAttr, navAttr;
        int64_t height;  // the shared status-bar height; the bar is one point higher
        double navWidth;
    } cases[] = {
        {R"(docksize="23.6")", R"(docksize="90")", 23, 90},
        {"", "", 23, 68},  // no docksize: the last height stays, the default width
        {R"(docksize="30")", R"(docksize="1e9")", 30, 68},  // a width no screen holds is no width
    };
    for (const auto& c : cases) {
        write("pages/led/LED.xml", "<page name=\"LED\" " + c.statusAttr + "/>");
        write("pages/library/navigationBar.xml", "<page name=\"nav\" " + c.navAttr + "/>");
        auto w = ZEUIMainWindow::create({0, 0, 800, 600});
        w->createContentView();
        auto view = w->mainView();
        view->initDockViewsWithoutHomePage();
        ASSERT_TRUE(kit.waitUntil([&] {
            return !view->navbarView()->isHidden() && !view->statusBarView()->isHidden();
        })) << c.statusAttr;
        view->reflashViews();
        EXPECT_EQ(ZEUIMainView::sharedStatusBarHeight(), c.height) << c.statusAttr;
        EXPECT_EQ(view->statusBarView()->frame(), platform::Rect(0, 600 - c.height - 1, 800, c.height + 1))
            << c.statusAttr;
        EXPECT_EQ(view->navbarView()->frame().width(), c.navWidth) << c.navAttr;
        w->close();
    }
}

TEST(MainViewParts, UrlParametersAndDockToggles) {
    struct Case {
        std::string url, path, param;
    } cases[] = {{"a.xml?x=1", "a.xml", "x=1"},
                 {"a.xml", "a.xml", "kept"},
                 {"a.xml?", "a.xml", ""},
                 {"a.xml?x=1?y=2", "a.xml", "x=1?y=2"}};
    for (const auto& c : cases) {
        std::string param = "kept";
        EXPECT_EQ(ZEUIMainView::parseUrl(c.url, param), c.path) << c.url;
        EXPECT_EQ(param, c.param) << c.url;
    }
    auto view = std::make_shared<ZEUIMainView>();
    for (int64_t type : {0, 1, 2}) EXPECT_EQ(view->getToggleDockStatus(type), 1) << "shown at start";
    EXPECT_EQ(view->getToggleDockStatus(3), 0);
    view->toggleDock(1);
    // The side bar needs a tab strip to open under: a bare view keeps it closed.
    view->toggleDock(3);
    EXPECT_EQ(view->hideDockStatus, ZEUIMainView::kBottomHidden);
    EXPECT_EQ(view->getToggleDockStatus(1), 0);
    EXPECT_EQ(view->getToggleDockStatus(3), 0);
    EXPECT_EQ(view->getToggleDockStatus(9), 0);
    view->toggleDock(1);
    EXPECT_EQ(view->getToggleDockStatus(1), 1);
}

}  // namespace
}  // namespace frame
