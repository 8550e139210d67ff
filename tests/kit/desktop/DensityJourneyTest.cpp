// Journey: the terminal on a double-density desktop (GDK_SCALE=2) at the real window. The main window
// is backed at twice its points and X sees it so (its size and size hints in device pixels), a click
// on a menu title at its place on the screen opens that menu, and the screen shows the window's
// device pixels one to one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>

#include "frame/ZEUIMainWindow.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/MenuTracker.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowTitleArea.h"
#include "tests/kit/DesktopKit.h"
#include "tests/kit/desktop/DesktopScreens.h"

namespace desktoptest {
namespace {

using kit::desktop::Point;
using kit::desktop::Rect;
using kit::desktop::Shot;
using kit::desktop::TopWindow;

constexpr double kScale = 2;

// Set before the desktop starts SDL: the first base is made first.
struct DoubleDensityDesktop {
    DoubleDensityDesktop() { setenv("GDK_SCALE", "2", 1); }
    ~DoubleDensityDesktop() { unsetenv("GDK_SCALE"); }
};

class DesktopDoubleDensity : private DoubleDensityDesktop, public InProcessJourney {
  protected:
    DesktopDoubleDensity() : InProcessJourney("double-density") {}
};

Rect toPixels(const Rect& r) { return {r.x() * kScale, r.y() * kScale, r.width() * kScale, r.height() * kScale}; }

bool sameRect(const Rect& a, const Rect& b, double slack) {
    return std::abs(a.x() - b.x()) <= slack && std::abs(a.y() - b.y()) <= slack &&
           std::abs(a.width() - b.width()) <= slack && std::abs(a.height() - b.height()) <= slack;
}

std::string rectText(const Rect& r) {
    return std::to_string(int(r.x())) + "," + std::to_string(int(r.y())) + " " + std::to_string(int(r.width())) +
           "x" + std::to_string(int(r.height()));
}

TEST_F(DesktopDoubleDensity, TheMainWindowIsTwiceThePixelsAndItsMenusOpenWhereTheyAreShown) {
    auto& x = desktop.input();
    auto& journey = desktop.journey();
    desktop.run([&] {
        ASSERT_TRUE(desktop.waitUntil("the main window on screen", [&] { return window->isVisible(); }));
        struct Seen {
            double scale;
            Rect frame;
            platform::Size minSize;
            Rect title;  // 显示 in the menu bar, on the screen in points
            long index = -1;
        };
        const Seen seen = desktop.onMain([&] {
            Seen s{window->backingScaleFactor(), window->frame(), window->minSize(), {}, -1};
            if (auto bar = window->menuBarView(); bar && bar->menu())
                for (const auto& slot : bar->slots())
                    if (bar->menu()->itemAtIndex(slot.index)->title() == "显示") {
                        s.title = window->convertRectToScreen(bar->convertRectToView(slot.rect, nullptr));
                        s.index = slot.index;
                    }
            return s;
        });
        ASSERT_EQ(seen.scale, kScale);
        ASSERT_GE(seen.index, 0) << "no 显示 in the menu bar";

        // X sees the window at twice its points, its limits too.
        std::optional<TopWindow> main;
        ASSERT_TRUE(journey.waitFor("the main window mapped at twice its points", [&](const Shot&) {
            main.reset();
            for (auto& t : x.shownWindows())
                if (t.className == "halvex-terminal" && t.name == "行情终端") main = t;
            return main && sameRect(main->frame, toPixels(seen.frame), 2);
        })) << "X has " << (main ? rectText(main->frame) : "no main window") << " for "
            << rectText(seen.frame) << " points";
        if (desktop.underWindowManager()) {
            EXPECT_EQ(main->minSize, (platform::Size{seen.minSize.width * kScale, seen.minSize.height * kScale}));
        }
        ASSERT_TRUE(waitForStill(journey, "the first page drawn", Rect(0, 0, kit::desktop::kScreenWidth,
                                                                       kit::desktop::kScreenHeight)));
        const Shot shown = journey.snap("main-window");

        // The screen shows the backing's device pixels one to one: the menu titles' text is sharp. (The
        // code search's field right of them is a window of its own over the title bar.)
        const Rect bar = Rect(main->frame.x(), main->frame.y(), 330 * kScale, seen.title.height() * kScale);
        const size_t differing = desktop.onMain([&] {
            window->displayIfNeeded();
            const platform::Bitmap& b = window->backingBitmap();
            size_t n = 0;
            for (int y = 0; y < int(bar.height()); ++y)
                for (int xx = 0; xx < int(bar.width()); ++xx) {
                    const uint32_t rgb = shown.at(int(bar.x()) + xx, int(bar.y()) + y);
                    const uint32_t abgr = (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);  // as the bitmap's
                    n += (b.pixel(xx, y) & 0xFFFFFF) != abgr;
                }
            return n;
        });
        EXPECT_LT(differing, size_t(bar.width() * bar.height() / 100)) << "the screen is not the backing's pixels";

        // A click on 显示 where the screen shows it (its points doubled) opens 显示's menu below it.
        const Rect title = toPixels(seen.title);
        x.click({title.midX(), title.midY()});
        ASSERT_TRUE(desktop.waitUntil("the menu 显示 open", [&] {
            auto* tracker = platform::MenuTracker::active();
            return tracker && tracker->tracks(window->menu()->itemAtIndex(seen.index)->submenu().get());
        })) << "the click at " << title.midX() << "," << title.midY() << " opened no menu or another one";
        const Rect menu = desktop.onMain([] {
            auto* tracker = platform::MenuTracker::active();
            return tracker && !tracker->windows().empty() ? tracker->windows().front()->frame() : Rect();
        });
        EXPECT_NEAR(menu.x(), seen.title.x(), 24) << "the menu is not below its title";
        EXPECT_GE(menu.y(), seen.title.maxY() - 4);
        // Its pop-up window is at twice its points too.
        std::optional<TopWindow> popUp;
        EXPECT_TRUE(journey.waitFor("the menu's window at twice its points", [&](const Shot&) {
            popUp.reset();
            for (auto& t : x.shownWindows())
                if (sameRect(t.frame, toPixels(menu), 2)) popUp = t;
            return popUp.has_value();
        })) << "no window of " << rectText(toPixels(menu));
        journey.snap("menu-open");
        x.key("Escape");
        ASSERT_TRUE(desktop.waitUntil("the menu closed", [] { return platform::MenuTracker::active() == nullptr; }));
    });
}

}  // namespace
}  // namespace desktoptest
