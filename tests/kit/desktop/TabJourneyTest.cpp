// Journey (g): the tab strip at the real window. Ctrl+T opens a tab, a click on a tab (a hand's and a
// tool's) switches to it, Ctrl+W closes the current one; with 允许拖出标签页 on, a tab dragged by hand
// out of the strip onto a drop target of the dock splits the dock, its page in the new pane.
#include "dock/DockShellState.h"
#include "dock/ZEUIDockIndicatorView.h"
#include "dock/ZEUIDockNode.h"
#include "dock/ZEUIDockTabView.h"
#include "dock/ZEUIDockView.h"
#include "frame/ZEMainController.h"
#include "frame/ZEUIMainView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/MenuTracker.h"
#include "platform/ui/WindowTitleArea.h"
#include "shell/ShellState.h"
#include "tests/kit/desktop/DesktopJourney.h"
#include "tests/kit/desktop/DesktopScreens.h"

namespace desktoptest {
namespace {

// The strip below the title area: the current tab's orange mark at its left edge, and the plus button
// right of the last tab.
constexpr uint32_t kCurrentMark = 0xE0A030;
constexpr uint32_t kPlus = 0x9AA0A8;
const Rect kStrip(60, 36, 900, 36);

std::optional<double> markX(const Shot& s) {
    auto box = s.find(kCurrentMark, kStrip);
    return box ? std::optional<double>(box->x()) : std::nullopt;
}

// The plus button's right edge (inactive tabs' titles may share its grey).
std::optional<double> plusX(const Shot& s) {
    auto box = s.find(kPlus, kStrip);
    return box ? std::optional<double>(box->maxX()) : std::nullopt;
}

TEST(DesktopTabs, NewSwitchAndClose) {
    Desktop desktop("tabs");
    ASSERT_EQ(desktop.problem(), "");
    auto& journey = desktop.journey();
    auto& x = desktop.input();
    ASSERT_TRUE(desktop.startTerminal({"--login", "demo:demo"})) << desktop.problem();
    ASSERT_TRUE(journey.waitFor("the main window with its tab strip",
                                [](const Shot& s) { return mainWindowShown(s) && markX(s) && plusX(s); }, 30000))
        << desktop.terminal().log();
    const Shot first = journey.snap("one-tab");
    const double firstLeft = *markX(first), plusOne = *plusX(first);

    // New: each Ctrl+T adds a tab at the end and makes it current.
    x.key("t", {"Control_L"});
    ASSERT_TRUE(journey.waitFor("a second tab", [&](const Shot& s) {
        auto p = plusX(s);
        return p && *p > plusOne + 40 && markX(s) && *markX(s) > firstLeft + 40;
    })) << desktop.terminal().log();
    const double width = *plusX(journey.last()) - plusOne;
    auto tabCenter = [&](int i) { return Point{firstLeft + width * i + width / 2, kStrip.midY()}; };
    auto currentIs = [&](int i) {
        return [&, i](const Shot& s) {
            auto m = markX(s);
            return m && std::abs(*m - (firstLeft + width * i)) < 8;
        };
    };
    auto tabCount = [&](const Shot& s) {
        auto p = plusX(s);
        return p ? int(std::lround((*p - plusOne) / width)) + 1 : 0;
    };
    x.key("t", {"Control_L"});
    ASSERT_TRUE(journey.waitFor("a third tab, current", [&](const Shot& s) { return tabCount(s) == 3 && currentIs(2)(s); }));
    journey.snap("three-tabs");

    // Switch: a click on a tab makes it current, made as a tool makes it and as a hand does.
    const std::pair<int, int> clicks[] = {{0, 0}, {1, kit::desktop::XInput::kHandGapMs}, {2, 0}, {0, kit::desktop::XInput::kHandGapMs}};
    for (auto [tab, gap] : clicks) {
        SCOPED_TRACE(testing::Message() << "tab " << tab << ", gap " << gap);
        x.click(tabCenter(tab), gap);
        EXPECT_TRUE(journey.waitFor("tab " + std::to_string(tab) + " current", currentIs(tab)));
    }
    journey.snap("switched");

    // Close: Ctrl+W closes the current tab (the last one, after switching to it).
    x.click(tabCenter(2), 0);
    ASSERT_TRUE(journey.waitFor("the last tab current", currentIs(2)));
    x.key("w", {"Control_L"});
    EXPECT_TRUE(journey.waitFor("two tabs left", [&](const Shot& s) { return tabCount(s) == 2; }));
    journey.snap("closed");
}

// ---- the drag (in process: the dock's panes and drop targets are found through the main thread)

// On a bare X display: under openbox the dragged-out tab's window does not yet always let the drop
// targets show over the main window (the known fault this journey waits on there).
class DesktopTabDrag : public InProcessJourney {
  protected:
    DesktopTabDrag() : InProcessJourney("tabdrag", kit::desktop::WindowManager::kNone) {}
};

// Main thread: the view of the tab group that holds the tab in the window's dock tree, else none.
std::shared_ptr<dock::ZEUIDockView> groupOf(const frame::ZEUIMainWindow& w,
                                            const std::shared_ptr<dock::ZEUIDockViewInfo>& tab) {
    auto main = w.mainView();
    auto packet = main && main->dockHead && tab ? main->dockHead->getDockNodePacket(tab.get()) : nullptr;
    return packet && packet->info ? packet->info->dockView : nullptr;
}

// Main thread: a tab's item of its strip on the screen.
Rect tabItemOnScreen(const frame::ZEUIMainWindow& w, const std::shared_ptr<dock::ZEUIDockViewInfo>& tab) {
    auto group = groupOf(w, tab);
    if (!group || !group->viewTab) return {};
    return onScreen(*group->viewTab, tab->rectTabItem);
}

Rect groupOnScreen(const frame::ZEUIMainWindow& w, const std::shared_ptr<dock::ZEUIDockViewInfo>& tab) {
    auto group = groupOf(w, tab);
    return group ? onScreen(*group, group->bounds()) : Rect();
}

TEST_F(DesktopTabDrag, ATabDraggedOntoADropTargetSplitsTheDock) {
    auto& x = desktop.input();
    auto& journey = desktop.journey();
    desktop.run([&] {
        ASSERT_TRUE(desktop.waitUntil("the main window on screen", [&] { return window->isVisible(); }));
        const auto home = desktop.onMain([] { return dock::DockShellState::instance().currentTabViewInfo(); });
        ASSERT_TRUE(home);

        // 显示 -> 允许拖出标签页, by hand.
        const auto [viewTitle, viewIndex] = desktop.onMain([&] {
            auto bar = window->menuBarView();
            for (const auto& slot : bar->slots())
                if (bar->menu()->itemAtIndex(slot.index)->title() == "显示") {
                    const Rect r = bar->convertRectToView(slot.rect, nullptr);
                    return std::make_pair(Rect(window->convertPointToScreen(r.origin), r.size), slot.index);
                }
            return std::make_pair(Rect(), long(-1));
        });
        ASSERT_GE(viewIndex, 0) << "no 显示 menu";
        x.click({viewTitle.midX(), viewTitle.midY()});
        ASSERT_TRUE(desktop.waitUntil("the menu 显示 open", [] { return platform::MenuTracker::active() != nullptr; }));
        const Rect item = desktop.onMain([&, index = viewIndex] {
            auto menu = window->menu()->itemAtIndex(index)->submenu();
            const Rect frame = platform::MenuTracker::active()->windows().front()->frame();
            const Rect r = menu->rectOfItemAtIndex(menu->indexOfItem(menu->itemWithTitle("允许拖出标签页").get()));
            return Rect(frame.x() + r.x(), frame.y() + r.y(), r.width(), r.height());
        });
        x.move({item.midX(), item.midY()});
        x.click({item.midX(), item.midY()});
        ASSERT_TRUE(desktop.waitUntil("dragging tabs out allowed", [] {
            return platform::MenuTracker::active() == nullptr && shell::state().TabDragOutEnabled;
        }));

        // A second tab (Ctrl+T, the keyboard back at the window after the menu), current: the one to
        // drag.
        x.key("t", {"Control_L"});
        std::shared_ptr<dock::ZEUIDockViewInfo> dragged;
        ASSERT_TRUE(desktop.waitUntil("a second tab", [&] {
            auto group = groupOf(*window, home);
            auto strip = group ? group->viewTab : nullptr;
            dragged = strip && strip->tabNumber() == 2 ? strip->getDockViewInfoByTabIndex(strip->actIndex) : nullptr;
            return dragged && dragged != home && dragged->getAppView(true) && !dragged->getAppView(true)->isHidden();
        }));
        const Rect from = desktop.onMain([&] { return tabItemOnScreen(*window, dragged); });
        const Rect pane = desktop.onMain([&] { return groupOnScreen(*window, home); });
        ASSERT_GT(from.width(), 20);
        const Shot before = journey.snap("two-tabs");

        // Press on the tab and pull it down out of the strip, in steps: it leaves as a window of its
        // own that follows the pointer, and the drop targets show over the main window.
        Point at{from.midX(), from.midY()};
        x.move(at);
        x.press();
        auto moveTo = [&](Point to, int steps) {
            for (int i = 1; i <= steps; ++i)
                x.move({at.x + (to.x - at.x) * i / steps, at.y + (to.y - at.y) * i / steps});
            at = to;
        };
        moveTo({pane.midX(), pane.midY()}, 10);
        const bool targetsShown = desktop.waitUntil("the drop targets over the main window", [&] {
            auto indicator = frame::dockIndicatorWindow();
            return frame::windowOrderList().size() == 2 && indicator->isVisible() &&
                   frame::windowDragState().DropTargetWindow.lock() == window;
        });
        if (!targetsShown) x.release();
        ASSERT_TRUE(targetsShown);
        journey.snap("dragged-out");

        // On to the right square of the pane's cross: the preview of the right part shows.
        const Rect right = desktop.onMain([] {
            auto indicator = frame::dockIndicatorWindow();
            auto view = indicator->indicatorView();
            const Rect r = view->rectDockIndicatorMain[5];
            // The view is bottom-up.
            const Rect top(r.x(), view->bounds().height() - r.maxY(), r.width(), r.height());
            return Rect(indicator->frame().x() + top.x(), indicator->frame().y() + top.y(), r.width(), r.height());
        });
        moveTo({right.midX(), right.midY()}, 6);
        const bool onTarget = desktop.waitUntil("the right drop target hit", [] {
            return frame::dockIndicatorWindow()->getDockIndicatorDockType() == 3;
        });
        // The main window shows through the panel of drop targets (where the panel has nothing to
        // draw, the screen must not be black), and the preview of the right part tints it.
        const Rect upperLeft(pane.x() + 10, pane.y() + 40, pane.width() / 2 - 20, pane.height() / 3);
        const Rect upperRight(pane.maxX() - pane.width() / 4, pane.y() + 40, pane.width() / 4 - 20, pane.height() / 3);
        EXPECT_TRUE(journey.waitFor("the main window through the drop targets", [&](const Shot& s) {
            return s.count(0x000000, upperLeft) < size_t(upperLeft.width() * upperLeft.height() / 20) &&
                   s.count(0x000000, upperRight) < size_t(upperRight.width() * upperRight.height() / 20) &&
                   s.differing(before, upperRight) > size_t(upperRight.width() * upperRight.height() / 2);
        })) << "behind the drop targets the main window is not seen";
        journey.snap("over-the-right-target");
        x.release();
        ASSERT_TRUE(onTarget) << "dock type " << desktop.onMain([] {
            return frame::dockIndicatorWindow()->getDockIndicatorDockType();
        });

        // Dropped: one window again, the dragged tab in a pane of its own right of the first.
        ASSERT_TRUE(desktop.waitUntil("the dock split", [&] {
            auto a = groupOf(*window, home), b = groupOf(*window, dragged);
            return frame::windowOrderList().size() == 1 && a && b && a != b;
        })) << "the dragged tab is not in a new pane of the main window";
        const auto [left, rightPane] = desktop.onMain([&] {
            return std::make_pair(groupOnScreen(*window, home), groupOnScreen(*window, dragged));
        });
        EXPECT_GT(rightPane.x(), left.x() + left.width() / 2) << "the new pane is not right of the first";
        EXPECT_GT(rightPane.width(), 100);
        EXPECT_GT(left.width(), 100);

        // On the screen: both panes' strips show their current tab's mark, and the page is drawn.
        EXPECT_TRUE(journey.waitFor("two panes with their tab strips", [&](const Shot& s) {
            return s.find(kCurrentMark, Rect(left.x(), left.y(), left.width(), 36)) &&
                   s.find(kCurrentMark, Rect(rightPane.x(), rightPane.y(), rightPane.width(), 36)) &&
                   s.count(0x000000, pane) < size_t(pane.width() * pane.height() / 2);
        })) << "the split is not drawn";
        journey.snap("split");
    });
}

}  // namespace
}  // namespace desktoptest
