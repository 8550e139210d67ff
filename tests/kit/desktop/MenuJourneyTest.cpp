// Journey (b): the menu bar at the real window. Every menu opens on a click (a hand's and a tool's),
// highlights the item under the pointer, opens a submenu on hover, runs an item on click and closes
// on Escape or on a click outside.
#include <gtest/gtest.h>

#include <algorithm>

#include "frame/ZEUIMainWindow.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/MenuTracker.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowTitleArea.h"
#include "shell/ShellState.h"
#include "tests/kit/DesktopKit.h"
#include "tests/kit/desktop/DesktopScreens.h"

namespace desktoptest {
namespace {

using kit::desktop::Point;
using kit::desktop::Rect;

// Main thread: the screen frames of the open menu's levels, outermost first.
std::vector<Rect> openMenuFrames() {
    std::vector<Rect> frames;
    if (auto* tracker = platform::MenuTracker::active())
        for (auto& w : tracker->windows()) frames.push_back(w->frame());
    return frames;
}

struct BarTitle {
    std::string title;
    Rect onScreen;
    long index = -1;
};

class DesktopMenus : public InProcessJourney {
  protected:
    DesktopMenus() : InProcessJourney("menus") {}
};

TEST_F(DesktopMenus, EveryMenuOfTheBarOpensHighlightsRunsAndCloses) {
    auto& x = desktop.input();
    auto& journey = desktop.journey();

    auto menuOpen = [&] { return platform::MenuTracker::active() != nullptr; };
    auto menuClosed = [&] { return platform::MenuTracker::active() == nullptr; };

    desktop.run([&] {
        ASSERT_TRUE(desktop.waitUntil("the main window on screen", [&] { return window->isVisible(); }));
        const std::vector<BarTitle> titles = desktop.onMain([&] {
            std::vector<BarTitle> out;
            auto bar = window->menuBarView();
            if (!bar || !bar->menu()) return out;
            for (const auto& slot : bar->slots()) {
                const Rect inWindow = bar->convertRectToView(slot.rect, nullptr);
                const Point corner = window->convertPointToScreen(inWindow.origin);
                out.push_back({bar->menu()->itemAtIndex(slot.index)->title(), Rect(corner, inWindow.size),
                               slot.index});
            }
            return out;
        });
        ASSERT_FALSE(titles.empty()) << "no menu bar";
        // The developer and debugging menus are there by default.
        for (const char* wanted : {"开发", "调试"})
            EXPECT_TRUE(std::any_of(titles.begin(), titles.end(), [&](const BarTitle& t) { return t.title == wanted; }))
                << wanted << " is not in the menu bar";
        journey.snap("main-window");

        for (size_t i = 0; i < titles.size(); ++i) {
            const BarTitle& t = titles[i];
            SCOPED_TRACE(t.title);
            // Every other menu opens on a tool's click (press and release in the same instant).
            x.click({t.onScreen.midX(), t.onScreen.midY()}, i % 2 ? 0 : kit::desktop::XInput::kHandGapMs);
            ASSERT_TRUE(desktop.waitUntil("the menu " + t.title + " open", menuOpen));
            const std::vector<Rect> open = desktop.onMain(openMenuFrames);
            ASSERT_EQ(open.size(), 1u);
            const Rect frame = open[0];
            EXPECT_GT(frame.height(), 30) << "an empty menu box";
            EXPECT_GT(frame.width(), 60) << "an empty menu box";
            // The item under the pointer is highlighted.
            x.move({frame.midX(), frame.y() + 12});
            EXPECT_TRUE(desktop.waitUntil("an item highlighted", [&] {
                auto* tracker = platform::MenuTracker::active();
                if (!tracker) return false;
                auto menu = tracker->windows().empty() ? nullptr : window->menu()->itemAtIndex(t.index)->submenu();
                return menu && tracker->highlightedItem(menu.get()) != nullptr;
            }));
            journey.snap("menu-" + t.title);
            // Escape closes it (alternately a click outside every menu).
            if (i % 2) x.click({frame.maxX() + 300, frame.maxY() + 200});
            else x.key("Escape");
            ASSERT_TRUE(desktop.waitUntil("the menu " + t.title + " closed", menuClosed));
        }

        // A submenu opens on hover: 显示 -> 窗口大小.
        auto byTitle = [&](const std::string& title) {
            for (const auto& t : titles)
                if (t.title == title) return t;
            ADD_FAILURE() << "no menu " << title << " in the bar";
            return BarTitle{};
        };
        const BarTitle view = byTitle("显示");
        x.click({view.onScreen.midX(), view.onScreen.midY()});
        ASSERT_TRUE(desktop.waitUntil("the menu 显示 open", menuOpen));
        const auto [sizesRect, dragRect] = desktop.onMain([&] {
            auto menu = window->menu()->itemAtIndex(view.index)->submenu();
            auto* tracker = platform::MenuTracker::active();
            const Rect frame = tracker->windows().front()->frame();
            auto at = [&](const std::string& title) {
                const Rect r = menu->rectOfItemAtIndex(menu->indexOfItem(menu->itemWithTitle(title).get()));
                return Rect(frame.x() + r.x(), frame.y() + r.y(), r.width(), r.height());
            };
            return std::make_pair(at("窗口大小"), at("允许拖出标签页"));
        });
        x.move({sizesRect.midX(), sizesRect.midY()});
        EXPECT_TRUE(desktop.waitUntil("the submenu 窗口大小 open",
                                      [&] { return openMenuFrames().size() == 2; }));
        journey.snap("submenu-open");
        // A click on an item runs it: 允许拖出标签页 turns dragging tabs out on and off.
        const bool before = desktop.onMain([] { return shell::state().TabDragOutEnabled; });
        x.move({dragRect.midX(), dragRect.midY()});
        x.click({dragRect.midX(), dragRect.midY()});
        ASSERT_TRUE(desktop.waitUntil("the menu closed by its item", menuClosed));
        EXPECT_TRUE(desktop.waitUntil("the item ran",
                                      [&] { return shell::state().TabDragOutEnabled != before; }));
        journey.snap("item-ran");
    });
}

}  // namespace
}  // namespace desktoptest
