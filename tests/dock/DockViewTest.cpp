// Tab strips, drop indicators and the dock view's rules: closing, next and previous, Escape, content
// made on first activation, deferred loads, and the tab-group layout with side-docked pages.
#include <gtest/gtest.h>

#include <cmath>

#include "dock/DockShellState.h"
#include "dock/ZETabMemento.h"
#include "dock/ZEUIDockIndicatorView.h"
#include "dock/ZEUIDockSplitView.h"
#include "dock/ZEUIDockTabView.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "shell/ZEAppSession.h"
#include "tests/dock/DockTestSupport.h"
#include "xbase/MainFrameColor.h"

namespace docktest {

// Content that counts what the dock view asks of it.
class ProbeContent : public platform::View {
    HX_OBJECT(platform::View)
    int navigations = 0;
    std::string lastUrl;
    void navigate(const std::string& url) {
        ++navigations;
        lastUrl = url;
    }
};

// Declares the counting method under the name "navigate:", so a request made by that name can
// reach this class and a count of zero means that none arrived.
HX_CLASS(ProbeContent) {
    c.declare({
        method("navigate:", &ProbeContent::navigate),
    });
}

}  // namespace docktest

namespace {

using dock::ZEUIDockTabView;
using dock::ZEUIDockView;
using dock::ZEUIDockViewInfo;
using docktest::rootView;
using docktest::tab;
using platform::Rect;

// Draws a view once into an off-screen bitmap, as a window would.
void drawOnce(platform::View& view) {
    // Several tests call this for its side effects: the strip updates its counts, button
    // rectangles and close button while it draws, so they are stale until then.
    platform::Bitmap bitmap(static_cast<int>(view.bounds().width()),
                            static_cast<int>(view.bounds().height()));
    platform::GraphicsContext ctx(bitmap);
    // drawRect is given no context, so this scope has to stay alive until the call returns.
    platform::GraphicsContext::Scope scope(ctx);
    view.drawRect(view.bounds());
}

// A tab strip on its own, without a tree or window. The strip and the test share one tab list, so
// the test can read the boxes that drawing writes into the records.
struct Strip {
    std::shared_ptr<ZEUIDockTabView> view = std::make_shared<ZEUIDockTabView>();
    std::shared_ptr<dock::TabList> tabs = std::make_shared<dock::TabList>();
    explicit Strip(int n, double width = 600) {
        // The tab metrics are global and another test changes them, so the scheme is set again
        // before any width is computed.
        xbase::SetFrameColorScheme(0, 0);
        for (int i = 0; i < n; ++i) tabs->push_back(tab("t" + std::to_string(i)));
        view->setDockHead(nullptr, tabs);
        view->setShowPlus(true);
        view->setFrame({0, 0, width, 24});
    }
};

// Tabs are 160 wide while they fit beside the plus button, which needs 24 points: 3 * 160 + 24 =
// 504 fits exactly. Otherwise 48 points go to the two buttons and the rest is shared, so five tabs
// in 600 get 552 / 5 = 110.4 each. The drop-down appears as soon as tabs shrink, even if all five
// are still visible. With ten tabs only six are shown, 92 wide. The plus button stands 6 points
// after the last tab.
TEST(TabStrip, WidthOverflowAndButtons) {
    struct Case {
        int tabs;
        double width;
        int64_t shown;
        bool dropDown;
        Rect plus;
    } const cases[] = {
        {5, 600, 5, true, {558, 2, 18, 18}},
        {10, 600, 6, true, {558, 2, 18, 18}},
        {3, 600, 3, false, {486, 2, 18, 18}},
        {3, 504, 3, false, {486, 2, 18, 18}},  // three tabs of 160 fit exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tabs << " tabs in " << c.width);
        Strip s(c.tabs, c.width);
        drawOnce(*s.view);
        EXPECT_EQ(s.view->showTabCount, c.shown);
        EXPECT_EQ(s.view->showDropDown, c.dropDown);
        EXPECT_EQ(s.view->plusRect, c.plus);
        if (c.dropDown) {
            EXPECT_EQ(s.view->dropDownRect, Rect(c.plus.x() + 21, 2, 18, 18));
        }
    }
    Strip five(5);
    // layoutTabs returns the width of one tab and works without drawing. The boxes stay
    // fractional, so the fifth starts at 441.6, while the title width is a whole number.
    EXPECT_DOUBLE_EQ(five.view->layoutTabs(), 110.4);
    drawOnce(*five.view);
    EXPECT_DOUBLE_EQ((*five.tabs)[4]->rectTabItem.x(), 4 * 110.4);
    EXPECT_EQ((*five.tabs)[4]->titleWidth, 110);
}

// Six of ten tabs are visible. Activating index 8 moves the window just far enough to show it
// last, so it starts at 8 - 5 = 3. Index 5 lies inside 3 to 8 and moves nothing. Index 1 lies to
// the left, so it becomes the first visible tab.
TEST(TabStrip, TheWindowOfVisibleTabsFollowsTheActiveTab) {
    Strip s(10);
    s.view->setActIndex(8);
    EXPECT_DOUBLE_EQ(s.view->layoutTabs(), 92);
    EXPECT_EQ(s.view->firstTabIndex, 3);
    s.view->setActIndex(5);
    s.view->layoutTabs();
    EXPECT_EQ(s.view->firstTabIndex, 3) << "a visible active tab keeps the window";
    s.view->setActIndex(1);
    s.view->layoutTabs();
    EXPECT_EQ(s.view->firstTabIndex, 1);
}

// There is one close button per strip. Drawing moves it to the hovered tab and binds it to that
// record, so a click closes the tab under the pointer and not the active one. It stays hidden in a
// group of one tab, which matches the rule that the last tab cannot be closed.
TEST(TabStrip, CloseButtonOnHoveredTabsOnly) {
    dock::DockShellState& shell = dock::DockShellState::instance();
    Strip one(1);
    shell.setHoverViewInfo((*one.tabs)[0]);
    drawOnce(*one.view);
    EXPECT_TRUE(one.view->closeButton().isHidden()) << "a group of one tab";
    Strip two(2);
    shell.setHoverViewInfo((*two.tabs)[1]);
    drawOnce(*two.view);
    EXPECT_FALSE(two.view->closeButton().isHidden());
    // Two tabs of 160: the second's box ends at 320, the button 18 points before it.
    EXPECT_DOUBLE_EQ(two.view->closeButton().getFrame().x(), 320 - 18);
    EXPECT_DOUBLE_EQ(two.view->closeButton().getFrame().width(), 14);
    EXPECT_EQ(two.view->closeButton().object(), (*two.tabs)[1]) << "the button closes the hovered tab";
    (*two.tabs)[1]->showClose = 0;
    // Changing showClose has no effect on the button until the next draw, which is why the strip
    // is drawn again before the check.
    drawOnce(*two.view);
    EXPECT_TRUE(two.view->closeButton().isHidden()) << "a pinned tab without close button";
    // The hover record is held by shared state that outlives the test, so it is cleared to keep it
    // from affecting later strips.
    shell.clearHover();
}

// The bar's frame is 3 by 602, but only the gap of 1 by 600 is painted. The remaining pixels stay
// 0. With the system flag set, the shared colour wins over the bar's own background.
TEST(SplitBar, PaintsTheGapInItsOwnOrTheSharedColour) {
    struct Case {
        bool system;
        uint32_t set, painted;
    } const cases[] = {{false, 0xFFFF0000, 0xFFFF0000}, {true, 0xFFFF0000, 0xFF505050}};
    dock::DockShellState::instance().splitLineColor = 0xFF505050;
    for (const Case& c : cases) {
        dock::ZEUIDockSplitView bar({0, 0, 3, 602});
        bar.setDockNodePacket(nullptr, dock::kDockRight, 0, c.system);
        bar.background = c.set;
        platform::Bitmap bitmap(3, 602);
        {
            // The context and its scope end with this inner block, before the bitmap's pixels are
            // read.
            platform::GraphicsContext ctx(bitmap);
            platform::GraphicsContext::Scope scope(ctx);
            bar.drawRect(bar.bounds());
        }
        EXPECT_EQ(bitmap.pixel(0, 0), c.painted);
        EXPECT_EQ(bitmap.pixel(0, 599), c.painted);
        EXPECT_EQ(bitmap.pixel(1, 0), 0u) << "one point wide";
        EXPECT_EQ(bitmap.pixel(0, 600), 0u) << "600 high";
        EXPECT_TRUE(bar.cursorRects().empty()) << "not resizable: no resize cursor";
    }
    // The colour belongs to a shared object, so the test's value is replaced before another test
    // draws with it.
    dock::DockShellState::instance().splitLineColor = 0xFFBFBFBF;
}

// The view counts y upward. Entries 0 to 3 are the outer squares, 32 wide and 2 points from the
// edge: the top one has y = 600 - 32 - 2 = 566. Entries 4 to 8 are the inner ones, 24 wide and 26
// points apart around the centre of rectDockedView, (300, 250), which puts the middle one at (288,
// 238).
TEST(DockIndicators, OuterAndInnerSquaresPreviewsAndAnswers) {
    dock::ZEUIDockIndicatorView v;
    v.setFrame({0, 0, 1000, 600});
    v.rectDockedView = {100, 100, 400, 300};
    v.layoutIndicators();
    EXPECT_EQ(v.rectDockIndicatorMain[0], Rect(2, 284, 32, 32));
    EXPECT_EQ(v.rectDockIndicatorMain[2], Rect(484, 566, 32, 32));
    const Rect inner[5] = {
        {262, 238, 24, 24}, {314, 238, 24, 24}, {288, 264, 24, 24}, {288, 212, 24, 24}, {288, 238, 24, 24}};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(v.rectDockIndicatorMain[4 + k], inner[k]) << k;
    // A side preview covers 0.3 of the docked view: 120 of its 400 width or 90 of its 300 height.
    // The upper preview starts at 310 because y grows upward. The centre square previews the whole
    // view, as the tab joins the group there.
    const Rect previews[5] = {{100, 100, 120, 300},
                              {380, 100, 120, 300},
                              {100, 310, 400, 90},
                              {100, 100, 400, 90},
                              {100, 100, 400, 300}};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(v.rectDocked[4 + k], previews[k]) << k;
    EXPECT_EQ(v.dockType[8], 1);

    // Answers over a real tree: a group (100, 100, 400, 300) in top-down terms of the window.
    auto root = rootView(1000, 600);
    auto a = tab("a"), b = tab("b");
    root->addViewInfo(a);
    root->dockHead->dockViewInfo(b, a.get(), dock::kDockRight, 0.5);
    root->reflashViews();
    // No strip has been drawn, so the tab boxes are set by hand for the hit test to use.
    a->rectTabItem = b->rectTabItem = {0, 0, 160, 24};
    auto target = std::make_shared<platform::Object>();
    // A type of -1 means that no square was hit. The flag onView tells inner squares, which refer
    // to a group, from outer ones, which refer to the whole window: both left squares answer 2.
    struct Probe {
        platform::Point p;
        int64_t type;
        bool onView;
    } const probes[] = {
        {{18, 300}, 2, false},   // outer left
        {{500, 582}, 4, false},  // outer top
        {{5, 5}, -1, false},     // nothing
        {{250, 300}, 1, true},   // the left group's centre
        {{220, 300}, 2, true},   // the left group's inner left square
        {{600, 560}, 1, true},   // the target's tab band, 22 points below its top
    };
    // The probes share one view, and a call can move the inner squares to the group under its
    // point, so the order of the rows can matter.
    for (const Probe& probe : probes) {
        EXPECT_EQ(v.hittestDock(probe.p, target, root->dockHead, "拖动"), probe.type)
            << probe.p.x << "," << probe.p.y;
        EXPECT_EQ(v.isDockedOnView(), probe.onView);
    }
    EXPECT_EQ(v.getDockViewInfo(), b) << "the group under the last point";
    EXPECT_FALSE(v.undockToScreen()) << "outside snap mode";
    // Snap mode is marked by the type -2. Leaving it returns true once and resets the type to -1,
    // while leaving it when it is not active returns false.
    v.dockToScreen({0, 0, 500, 600});
    EXPECT_EQ(v.dockIndicatorDockType, -2);
    EXPECT_TRUE(v.undockToScreen());
    EXPECT_EQ(v.dockIndicatorDockType, -1);
}

// The panel takes screen points (top-down) into its bottom-up view: the square drawn at the top of the
// screen answers there, and a group's inner square is hit where it is drawn, not at its mirror image.
TEST(DockIndicators, ThePanelHitsTheSquareUnderAScreenPoint) {
    // The panel's origin is not zero, so a conversion that forgets to subtract (100, 50) misses
    // the squares.
    auto panel = dock::ZUEIDockIndicatorWindow::create({100, 50, 1000, 600});
    panel->initContentView();
    auto root = rootView(1000, 600);
    auto a = tab("a");
    root->addViewInfo(a);
    // The rectangle assigned next has to come after this pass, which writes rectView itself and
    // would overwrite it.
    root->reflashViews();
    // The group in the tree's top-down terms, off the vertical middle, so a mirror misses it.
    a->rectView = {100, 100, 400, 200};
    auto target = std::make_shared<platform::Object>();
    struct Probe {
        platform::Point screen;
        int64_t type;
    } const probes[] = {
        {{100 + 500, 50 + 18}, 4},        // outer top: 18 below the panel's top edge
        {{100 + 500, 50 + 600 - 18}, 5},  // outer bottom
        // The group's inner right square, 26 right of the group's centre (300, 200 top-down).
        {{100 + 326, 50 + 200}, 3},
        {{100 + 326, 50 + 400}, -1},  // its mirror image
    };
    for (const Probe& probe : probes) {
        // Twice: the first call places the squares for the group under the point.
        panel->hittestDock(probe.screen, target, root->dockHead, "拖动");
        // The group's centre is 200 below the top, so its mirror image is 600 - 200 = 400 below.
        // The probe there must find nothing, which catches a missing flip that a centred group
        // would hide.
        EXPECT_EQ(panel->hittestDock(probe.screen, target, root->dockHead, "拖动"), probe.type)
            << probe.screen.x << "," << probe.screen.y;
    }
}

// The shipped session shows tabs without their strip ("onlytab"); these tests show the strip unless
// they say otherwise.
void setOnlyTab(bool on) {
    // The setting lives in the default session and carries over from one test to the next, so a
    // test that switches it on affects those that follow until it is set again.
    shell::ZEAppSession::defaultSession().setSessionItem("onlytab", on ? "YES" : "NO", false);
}

// A root with one group of the given tabs, laid out, its group view bound.
struct Window {
    std::shared_ptr<ZEUIDockView> root = rootView(800, 500);
    std::vector<std::shared_ptr<ZEUIDockViewInfo>> tabs;
    explicit Window(int n) {
        // The setting and the metrics are reset first, because the layout at the end of this
        // constructor depends on both.
        setOnlyTab(false);
        xbase::SetFrameColorScheme(0, 0);
        for (int i = 0; i < n; ++i) tabs.push_back(tab("t" + std::to_string(i)));
        root->addViewInfo(tabs[0]);
        for (int i = 1; i < n; ++i) root->dockHead->tabViewInfo(tabs[static_cast<size_t>(i)], tabs[0].get());
        // The layout creates the binding between the group and its view, which group() returns.
        // Calling group() before it would not give a usable view.
        root->reflashViews();
    }
    // Returns null once the tree is empty. active() has no such check and must not be called after
    // the last tab is gone.
    std::shared_ptr<ZEUIDockView> group() const {
        return root->dockHead ? root->dockHead->getDockInfo(0)->dockView : nullptr;
    }
    int64_t active() const { return root->dockHead->getDockInfo(0)->actIndex; }
    std::string keys() const {
        std::string out;
        if (root->dockHead)
            for (const auto& t : *root->dockHead->getTabInfo(0)) out += t->key() + " ";
        return out;
    }
};

// The active index has to follow the tab and not the position. Closing index 0 while 2 is active
// shifts the same tab to 1. If the active tab itself is closed, its left neighbour takes over, or
// the new first tab if there is none.
TEST(DockView, ClosingOneTab) {
    struct Case {
        int64_t active;
        int closed;
        int64_t after;
        const char* left;
    } const cases[] = {
        {0, 0, 0, "t1 t2 "},  // the active first tab: the new first tab
        {2, 2, 1, "t0 t1 "},  // the active third: the second
        {2, 0, 1, "t1 t2 "},  // left of the active one: the same tab, one index lower
        {0, 2, 0, "t0 t1 "},  // right of it: the index stays
    };
    for (const Case& c : cases) {
        Window w(3);
        w.group()->activeViewInfoInTabAtIndex(c.active);
        auto closed = w.tabs[static_cast<size_t>(c.closed)];
        // The content is requested and held before closing, so its detachment can be checked even
        // for a tab that was never activated.
        auto content = closed->getAppView(false);
        w.group()->onCloseTab(closed, w.root->dockHead);
        EXPECT_EQ(w.keys(), c.left);
        EXPECT_EQ(w.active(), c.after) << "closed " << c.closed << " of active " << c.active;
        EXPECT_FALSE(content->superview());
        // Shared state also remembers a current tab. It has to move off the closed record, or
        // later commands would act on a tab that is no longer in the tree.
        EXPECT_NE(dock::DockShellState::instance().currentTabViewInfo(), closed);
    }
    // This path leaves the last tab of a group in place, unlike closeAllTab, which can empty the
    // group.
    Window one(1);
    one.group()->onCloseTab(one.tabs[0], one.root->dockHead);
    EXPECT_EQ(one.keys(), "t0 ") << "the last tab of a group stays";
    Window pinned(2);
    pinned.tabs[1]->isDockLocked = true;
    pinned.group()->onCloseTab(pinned.tabs[1], pinned.root->dockHead);
    EXPECT_EQ(pinned.keys(), "t0 t1 ") << "a pinned tab stays";
}

// The bulk commands look at showClose and not at the lock. Keeping t1 closes t0 and the locked t3,
// while t2 stays because it has no close button. A single close by onCloseTab does respect the
// lock.
TEST(DockView, ClosingOthersAndAllGoesByTheCloseButton) {
    Window w(4);
    w.tabs[3]->isDockLocked = true;  // pinned but with its close button: closed by the menu
    w.tabs[2]->showClose = 0;
    w.group()->closeOtherTabForTab(w.tabs[1], w.root->dockHead);
    EXPECT_EQ(w.keys(), "t1 t2 ");
    EXPECT_EQ(w.active(), 0);

    Window all(3);
    all.group()->activeViewInfoInTabAtIndex(2);
    // The view is held here because group() returns null after the tree has been emptied.
    auto groupView = all.group();
    all.group()->closeAllTab(all.root->dockHead);
    EXPECT_FALSE(all.root->dockHead) << "every tab closed: the group left the tree";
    EXPECT_FALSE(groupView->superview());
    EXPECT_FALSE(dock::DockShellState::instance().currentTabViewInfo())
        << "the current tab is not a closed one";
    // A tab added to the emptied dock gets a new head, and the layout makes it the current tab
    // without an explicit activation.
    auto fresh = tab("n");
    all.root->addViewInfo(fresh);
    all.root->reflashViews();
    EXPECT_EQ(dock::DockShellState::instance().currentTabViewInfo(), fresh);
}

// Next and previous wrap around at the ends, and a single tab stays where it is. Escape goes back
// to the tab selected before the current one.
TEST(DockView, NextPreviousAndEscape) {
    Window w(3);
    auto g = w.group();
    g->activeViewInfoInTabAtIndex(2);
    g->nextTabForTab(w.tabs[2]);
    EXPECT_EQ(w.active(), 0) << "next on the last tab";
    g->preTabForTab(w.tabs[0]);
    EXPECT_EQ(w.active(), 2) << "previous on the first tab";
    Window one(1);
    one.group()->nextTabForTab(one.tabs[0]);
    EXPECT_EQ(one.active(), 0);

    Window esc(3);
    auto e = esc.group();
    e->onSelectTab(esc.tabs[2]);
    e->onSelectTab(esc.tabs[1]);
    // The count is taken before Escape. If going back were recorded too, repeated presses would
    // swing between two tabs instead of moving further back.
    const size_t recorded = e->memento().entries().size();
    e->keyDown(platform::Event::key(platform::EventType::kKeyDown, platform::kVK_Escape));
    EXPECT_EQ(esc.active(), 2);
    EXPECT_EQ(e->memento().entries().size(), recorded) << "the move back is not recorded";
    e->onSelectTab(esc.tabs[2]);
    EXPECT_EQ(e->memento().entries().size(), recorded) << "selecting the active tab changes nothing";
    // Nothing has been selected by the user yet, so there is no history and goBack reports false.
    Window fresh(2);
    EXPECT_FALSE(fresh.group()->goBack()) << "nothing to go back to";
}

// getAppView(true) only looks up the view and returns null until the tab has been activated.
// Switching away removes the content from the group and hides it, but the record keeps it, so
// returning to the tab shows the same object with its state.
TEST(DockView, ContentIsMadeOnFirstActivationAndSwitchingKeepsIt) {
    Window w(2);
    EXPECT_FALSE(w.tabs[1]->getAppView(true));
    w.group()->activeViewInfoInTabAtIndex(1);
    auto second = w.tabs[1]->getAppView(true);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->superview(), w.group());
    w.group()->activeViewInfoInTabAtIndex(0);
    EXPECT_FALSE(second->superview());
    EXPECT_TRUE(second->isHidden());
    EXPECT_EQ(w.tabs[1]->getAppView(true), second) << "the record keeps its view";
}

TEST(DockView, ARestoredTabLoadsItsPageOnce) {
    auto root = rootView();
    auto restored = dock::ZEUIDockViewInfo::create(&docktest::ProbeContent::staticClass(), "Tab2", "报价");
    // The two fields mark the record as one whose page is to be loaded later, when the tab is
    // first shown.
    restored->dynamicLoad = 1;
    restored->pageFilePath = "pages/f5/quote.xml";
    auto first = tab("t0");
    root->addViewInfo(first);
    root->dockHead->tabViewInfo(restored, first.get());
    root->reflashViews();
    auto g = root->dockHead->getDockInfo(0)->dockView;
    EXPECT_FALSE(restored->getAppView(true)) << "not shown, not made";
    // The tab is shown, left and shown again, followed by another layout, to give a repeated load
    // several chances to happen.
    g->activeViewInfoInTabAtIndex(1);
    g->activeViewInfoInTabAtIndex(0);
    g->activeViewInfoInTabAtIndex(1);
    root->reflashViews();
    // The raw pointer stays valid because the record still owns the view. The cast gives null if
    // the content was made from another class.
    auto* probe = dynamic_cast<docktest::ProbeContent*>(restored->getAppView(true).get());
    ASSERT_TRUE(probe);
    // Content of a class other than a page host or web page loads nothing.
    EXPECT_EQ(probe->navigations, 0);
    // The record counts as loaded although navigate was not called, so later activations do not
    // try again.
    EXPECT_EQ(restored->dynamicLoaded, 1);
}

// In the only-tab mode the strip is hidden and a click at its place finds no tab, but plain
// content still starts at y = 24.
TEST(DockView, ClickTestAndStripFollowOnlyTab) {
    Window w(3);
    // Hit testing uses the tab boxes that drawing fills in. At 160 per tab, x = 165 lies in the
    // second one, and the boxes are still in place when the strip is switched back on.
    drawOnce(*w.group()->viewTab);
    setOnlyTab(true);
    EXPECT_FALSE(w.group()->activeDockViewInfoAtPoint({165, 10}));
    w.group()->setAppViewRect();
    EXPECT_TRUE(w.group()->viewTab->isHidden());
    EXPECT_EQ(w.tabs[0]->getAppView(true)->frame(), Rect(0, 24, 800, 476)) << "plain content keeps the room";
    setOnlyTab(false);
    auto hit = w.group()->activeDockViewInfoAtPoint({165, 10});
    EXPECT_EQ(hit, w.tabs[1]);
    EXPECT_EQ(w.active(), 1) << "a click on a tab that is not active selects it";
}

// The layout clamps the global metrics before it uses them. The height is at least 12, the minimum
// width lies between 48 and 100, and the maximum is at most 320 and not below the minimum. In the
// first row the minimum 40 becomes 48, and the maximum 30 is then raised to 48.
TEST(DockView, GroupLayoutCorrectsTheMetricsAndPlacesTheStrip) {
    struct Case {
        double height, minW, maxW;
        int64_t viewHeight, viewWidth;
    } const cases[] = {{8, 40, 30, 12, 48}, {24, 80, 400, 24, 320}, {30, 120, 160, 30, 160}};
    for (const Case& c : cases) {
        Window w(2);
        // The metrics are set after the Window is made, because its constructor selects the colour
        // scheme again and lays out with its values.
        xbase::gMainFrameColor.tabHeight = c.height;
        xbase::gMainFrameColor.tabMinWidth = c.minW;
        xbase::gMainFrameColor.tabMaxWidth = c.maxW;
        w.group()->setAppViewRect();
        EXPECT_EQ(w.group()->tabViewHeight, c.viewHeight);
        EXPECT_EQ(w.group()->tabViewWidth, c.viewWidth);
        // The corrected minimum is written back to the shared metrics, so other strips see it too.
        EXPECT_LE(xbase::gMainFrameColor.tabMinWidth, 100);
        EXPECT_GE(xbase::gMainFrameColor.tabMinWidth, 48);
    }
    // Restores the scheme's metrics, since the placements below expect a strip 24 high or 160
    // wide.
    xbase::SetFrameColorScheme(0, 0);
    // Positions 0 to 3 put the strip at the top, bottom, left and right. It takes its full height
    // or width from the 800 by 500 group, and the content gets exactly the rest.
    struct Placement {
        int64_t position;
        Rect strip, content;
    } const placements[] = {
        {0, {0, 0, 800, 24}, {0, 24, 800, 476}},
        {1, {0, 476, 800, 24}, {0, 0, 800, 476}},
        {2, {0, 0, 160, 500}, {160, 0, 640, 500}},
        {3, {640, 0, 160, 500}, {0, 0, 640, 500}},
    };
    for (const Placement& p : placements) {
        Window w(2);
        w.group()->tabViewPosition = p.position;
        w.group()->setAppViewRect();
        EXPECT_EQ(w.group()->viewTab->frame(), p.strip) << p.position;
        EXPECT_EQ(w.tabs[0]->getAppView(true)->frame(), p.content) << p.position;
    }
    // A hidden title gives the strip's room to the content, which starts at 0. The only-tab mode
    // hides the strip but keeps its 24 points.
    Window hidden(1);
    hidden.tabs[0]->isHideTitle = true;
    hidden.group()->setAppViewRect();
    EXPECT_TRUE(hidden.group()->viewTab->isHidden());
    EXPECT_EQ(hidden.tabs[0]->getAppView(true)->frame(), Rect(0, 0, 800, 500));
}

// Left pages are placed in the order they were added, with one point between neighbours: 140 wide
// at 0, then 100 wide at 141, and the content at 242 with 800 - 242 = 558 left. The strip's 24
// points and one more put the top at 25.
TEST(DockView, DockedPagesStackOnePointApart) {
    Window w(1);
    auto g = w.group();
    auto content = std::make_shared<platform::View>();
    // A size of 0 for a new page selects the default of 140, which the checks below rely on.
    auto left1 = g->dockPage("pages/library/left1.xml", true, 0);
    auto left2 = g->dockPage("pages/library/left2.xml", true, 0);
    left2->docksize = 100;
    g->constraintsPage(content);
    EXPECT_EQ(left1->page->frame(), Rect(0, 25, 140, 475)) << "below the strip, 1 point apart";
    EXPECT_EQ(left2->page->frame(), Rect(141, 25, 100, 475));
    EXPECT_EQ(content->frame(), Rect(242, 25, 558, 475));
    // The page is found by the end of its path, so a caller does not need the full path it was
    // docked with.
    EXPECT_EQ(g->dockPageInfoWithPageUrl("library/left2.xml"), left2);
    EXPECT_FALSE(g->dockPageInfoWithPageUrl("nothing.xml"));
    // An existing record with a size of 0 keeps its size and only changes visibility.
    EXPECT_EQ(g->dockPage("pages/library/left1.xml", false, 0), left1);
    EXPECT_EQ(left1->docksize, 140);
    EXPECT_TRUE(left1->page->isHidden());
    // A hidden page keeps its record and size but takes no room, so the second page moves from 141
    // to 0.
    g->constraintsPage(content);
    EXPECT_EQ(left2->page->frame(), Rect(0, 25, 100, 475));
}

}  // namespace
