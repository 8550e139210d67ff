// Journey (b): the menu bar at the real window. Every menu opens on a click (a hand's and a tool's),
// highlights the item under the pointer, opens a submenu on hover, runs an item on click and closes
// on Escape or on a click outside; each shipped item, pressed once, does something a user sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>

#include "dock/ZEUIDockNode.h"
#include "dock/ZEUIDockTabView.h"
#include "dock/ZEUIDockView.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEUIMainMenuBarView.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "platform/ui/Application.h"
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

namespace desktoptest {
namespace {

// What a user can see change after pressing an item, read on the main thread.
struct Look {
    std::vector<const platform::Window*> windows;  // shown windows, dialogs and panels included
    bool modal = false;
    Rect frame;
    bool fullScreen = false;
    int64_t tabs = 0;
    const void* tab = nullptr;
    std::string page;
    bool dragOut = false;
    bool mainMenuBar = false;
    int64_t scheme = 0;
};

// The tabs of every tab strip shown in the window.
size_t tabsShown(const std::shared_ptr<platform::View>& view) {
    if (!view || view->isHidden()) return 0;
    size_t n = 0;
    if (auto strip = std::dynamic_pointer_cast<dock::ZEUIDockTabView>(view)) n += strip->tabNumber();
    for (const auto& sub : view->subviews()) n += tabsShown(sub);
    return n;
}

// The current group's shown tab.
const void* currentTab(frame::ZEUIMainWindow& window) {
    auto main = window.mainView();
    auto group = main ? main->getCurDockView() : nullptr;
    auto strip = group ? group->viewTab : nullptr;
    return strip ? strip->getDockViewInfoByTabIndex(strip->actIndex).get() : nullptr;
}

Look lookOf(frame::ZEUIMainWindow& window) {
    Look look;
    for (const auto& w : platform::Application::shared().windows())
        if (w->isVisible()) look.windows.push_back(w.get());
    look.modal = platform::Application::shared().modalWindow() != nullptr;
    look.frame = window.frame();
    look.fullScreen = window.isFullScreen();
    look.tabs = int64_t(tabsShown(window.contentView()));
    look.tab = currentTab(window);
    look.page = activePageUrl();
    look.dragOut = shell::state().TabDragOutEnabled;
    look.mainMenuBar = window.mainMenuBar() && !window.mainMenuBar()->isHidden();
    look.scheme = frame::ZECommonFunction::getInstance().getCurrentColorScheme();
    return look;
}

// What changed from one look to the other, in words; empty when nothing did.
std::string changed(const Look& a, const Look& b) {
    std::string out;
    auto say = [&](bool differs, const char* what) {
        if (differs) out += std::string(out.empty() ? "" : ", ") + what;
    };
    say(a.windows.size() < b.windows.size(), "a window");
    say(a.windows.size() > b.windows.size(), "a window gone");
    say(a.modal != b.modal, "a dialog");
    say(a.frame != b.frame, "the window's frame");
    say(a.fullScreen != b.fullScreen, "full screen");
    say(a.tabs != b.tabs, "the tab count");
    say(a.tab != b.tab, "the current tab");
    say(a.page != b.page, "the page");
    say(a.dragOut != b.dragOut, "dragging tabs out");
    say(a.mainMenuBar != b.mainMenuBar, "the main menu bar");
    say(a.scheme != b.scheme, "the colour scheme");
    return out;
}

struct ShippedItem {
    std::string path;  // 显示 → 窗口大小 → 1280 × 800
    long bar = -1;     // its menu's index in the bar
    long index = -1;   // its index in that menu
    long subIndex = -1;  // its index in the submenu, if it sits in one
};

// Every item a user can press in the bar's menus, submenus' items included, in the menus' order.
std::vector<ShippedItem> shippedItems(frame::ZEUIMainWindow& window) {
    std::vector<ShippedItem> items;
    auto pressable = [](const std::shared_ptr<platform::MenuItem>& item) {
        return item && !item->isSeparatorItem() && !item->isHidden();
    };
    auto bar = window.menu();
    for (long b = 0; bar && b < bar->numberOfItems(); ++b) {
        auto top = bar->itemAtIndex(b);
        if (!pressable(top) || !top->submenu()) continue;
        auto menu = top->submenu();
        for (long i = 0; i < menu->numberOfItems(); ++i) {
            auto item = menu->itemAtIndex(i);
            if (!pressable(item)) continue;
            const std::string path = top->title() + " → " + item->title();
            if (auto sub = item->submenu()) {
                for (long s = 0; s < sub->numberOfItems(); ++s)
                    if (pressable(sub->itemAtIndex(s)))
                        items.push_back({path + " → " + sub->itemAtIndex(s)->title(), b, i, s});
            } else {
                items.push_back({path, b, i, -1});
            }
        }
    }
    return items;
}

// Each shipped item of the menu bar pressed once at the real window, as a hand does: the menu's title,
// the item (through its submenu), a click. Something a user sees must follow: a window or dialog, a
// tab, a page, the window's frame, the scheme, a mode. Then the press is undone, so the next item
// starts from the same terminal.
TEST_F(DesktopMenus, EveryShippedItemDoesSomethingWhenPressed) {
    auto& x = desktop.input();
    auto& journey = desktop.journey();
    auto menuOpen = [&] { return platform::MenuTracker::active() != nullptr; };
    auto menuClosed = [&] { return platform::MenuTracker::active() == nullptr; };

    desktop.run([&] {
        ASSERT_TRUE(desktop.waitUntil("the main window on screen", [&] { return window->isVisible(); }));
        ASSERT_TRUE(desktop.waitUntil("the home page", [] { return activePageUrl().find(".xml") != std::string::npos; },
                                      20000));
        std::vector<ShippedItem> items = desktop.onMain([&] { return shippedItems(*window); });
        // The designer's three panels are made once per main view (the design panel makes them too):
        // pressed again they change nothing, and their panel stays shown.
        const std::map<std::string, std::string> madeOnce = {{"开发 → 图表属性", "DesignedProperty"},
                                                             {"开发 → 图表库", "DesignedLibrary"},
                                                             {"开发 → 图表树", "DesignedObjectsTree"}};
        // A second main window goes last: its tabs are its own.
        std::stable_partition(items.begin(), items.end(),
                              [](const ShippedItem& item) { return !item.path.ends_with("新建窗口"); });
        ASSERT_GE(items.size(), 30u);
        const Rect home = desktop.onMain([&] { return window->frame(); });
        std::vector<std::string> dead, done;

        for (const ShippedItem& item : items) {
            SCOPED_TRACE(item.path);
            // Tab keys need a second tab; window sizes a frame other than the size.
            const bool sizes = item.path.find("窗口大小") != std::string::npos;
            desktop.onMain([&] {
                auto main = window->mainView();
                auto group = main ? main->getCurDockView() : nullptr;
                if (group && group->viewTab && group->viewTab->tabNumber() < 2) window->doNewTabView();
                if (sizes) window->setFrame(Rect(120, 90, 900, 640));
            });
            if (sizes) desktop.waitUntil("the window at 900 x 640", [&] { return window->frame().width() == 900; });
            const Look before = desktop.onMain([&] { return lookOf(*window); });

            // The menu's title in the bar, on the screen.
            const Rect title = desktop.onMain([&] {
                auto bar = window->menuBarView();
                for (const auto& slot : bar->slots())
                    if (slot.index == item.bar) {
                        const Rect inWindow = bar->convertRectToView(slot.rect, nullptr);
                        return Rect(window->convertPointToScreen(inWindow.origin), inWindow.size);
                    }
                return Rect();
            });
            ASSERT_FALSE(title.isEmpty()) << "the menu is not in the bar";
            x.click({title.midX(), title.midY()});
            ASSERT_TRUE(desktop.waitUntil("the menu open", menuOpen));
            auto itemRect = [&](size_t level, long index) {
                return desktop.onMain([&] {
                    auto* tracker = platform::MenuTracker::active();
                    auto menu = window->menu()->itemAtIndex(item.bar)->submenu();
                    if (level == 1) menu = menu->itemAtIndex(item.index)->submenu();
                    if (!tracker || tracker->windows().size() <= level || !menu) return Rect();
                    const Rect frame = tracker->windows()[level]->frame();
                    const Rect r = menu->rectOfItemAtIndex(index);
                    return Rect(frame.x() + r.x(), frame.y() + r.y(), r.width(), r.height());
                });
            };
            Rect target = itemRect(0, item.index);
            ASSERT_FALSE(target.isEmpty());
            x.move({target.midX(), target.midY()});
            if (item.subIndex >= 0) {
                ASSERT_TRUE(desktop.waitUntil("the submenu open", [] {
                    auto* tracker = platform::MenuTracker::active();
                    return tracker && tracker->windows().size() == 2;
                }));
                const Rect sub = itemRect(1, item.subIndex);
                ASSERT_FALSE(sub.isEmpty());
                // Into the submenu along the parent item's row, then down to the item.
                x.move({sub.x() + 12, target.midY()});
                target = sub;
                x.move({target.midX(), target.midY()});
            }
            x.click({target.midX(), target.midY()});
            ASSERT_TRUE(desktop.waitUntil("the menu closed by its item", menuClosed));

            std::string what;
            desktop.waitUntil("something to follow", [&] { return !(what = changed(before, lookOf(*window))).empty(); },
                              10000);
            std::string shot = item.path;
            std::replace(shot.begin(), shot.end(), ' ', '-');
            journey.snap("pressed-" + shot);
            if (what.empty() && madeOnce.count(item.path) && desktop.onMain([&] {
                    auto main = window->mainView();
                    return main && main->dockHead && main->dockHead->getViewByTabID(madeOnce.at(item.path));
                }))
                what = "its panel, made once, still shown";
            if (what.empty()) dead.push_back(item.path);
            else done.push_back(item.path + ": " + what);

            // Undo: a dialog's run ended, new windows closed, modes and the frame as they were.
            desktop.onMain([&] {
                auto& app = platform::Application::shared();
                if (app.modalWindow()) app.abortModal();
            });
            desktop.onMain([&] {
                const Look now = lookOf(*window);
                for (const auto& w : platform::Application::shared().windows())
                    if (w->isVisible() && std::find(before.windows.begin(), before.windows.end(), w.get()) ==
                                              before.windows.end())
                        w->close();
                if (now.fullScreen != before.fullScreen) window->doEnterFullScreen();
                if (now.mainMenuBar != before.mainMenuBar) window->doShowMainMenuBar();
                shell::state().TabDragOutEnabled = before.dragOut;
                if (platform::Application::shared().keyWindow() != window) window->makeKeyAndOrderFront();
            });
            if (desktop.onMain([&] { return window->frame() != before.frame; })) {
                desktop.onMain([&] { window->setFrame(sizes ? home : before.frame); });
                desktop.waitUntil("the window's frame back", [&] { return window->frame() != Rect(); });
            }
        }
        for (const std::string& line : done) std::cout << "pressed " << line << "\n";
        EXPECT_EQ(dead, std::vector<std::string>{}) << "items that did nothing a user sees";
    }, 300000);
}

}  // namespace
}  // namespace desktoptest
