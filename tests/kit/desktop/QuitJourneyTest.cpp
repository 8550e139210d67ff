// Journey (h): a page's script navigates and a new tab opens, then quit through the window's close
// button and the quit dialog; the next start restores the window with its tabs, and the status bar is
// whole again.
#include <fstream>
#include <sstream>

#include "tests/kit/desktop/DesktopJourney.h"

namespace desktoptest {
namespace {

// The quit dialog's buttons (确定 left of 取消, 88 wide each).
constexpr uint32_t kDialogButton = 0xF4F5F7;

std::optional<Rect> closeButton(const Shot& shot) {
    return shot.find(kCloseRed, Rect(0, 0, 200, 60));
}

// The pixels of a colour that one capture has and the other has not, as a box.
std::optional<Rect> newPixels(const Shot& before, const Shot& after, uint32_t color, Rect within) {
    Shot marked = after;
    for (size_t i = 0; i < marked.rgb.size(); ++i)
        marked.rgb[i] = after.rgb[i] == color && before.rgb[i] != color ? 1 : 0;
    return marked.find(1, within);
}

bool mainWindowUp(const Shot& s) {
    return mainWindowShown(s) && closeButton(s);
}

TEST(DesktopQuit, CloseButtonAndQuitDialogEndTheProgramAndTheNextStartRestores) {
    Desktop desktop("quit");
    ASSERT_EQ(desktop.problem(), "");
    auto& journey = desktop.journey();
    auto& x = desktop.input();
    ASSERT_TRUE(desktop.startTerminal({"--login", "demo:demo"})) << desktop.problem();
    ASSERT_TRUE(journey.waitFor("the main window", mainWindowUp, 30000)) << desktop.terminal().log();
    const Shot first = journey.snap("first-start");
    const Rect screenRect(0, 0, first.width, first.height);
    // The tab strip below the title area, and the status bar at the bottom.
    const Rect strip(60, 36, first.width - 60, 34);
    const Rect statusBar(0, first.height - 30, first.width, 30);

    // A page's script navigates: the navigation bar's 行情 opens the quote list in the tab. (The script
    // is answered the window, so the window must not outlive the program's end because of it.)
    const Rect pageArea(80, 80, first.width - 100, first.height - 140);
    x.click({33, 120});
    ASSERT_TRUE(journey.waitForChange("the quote list from the navigation bar", first, pageArea, 5000))
        << desktop.terminal().log();
    const Shot navigated = journey.snap("navigated-by-script");

    // A new tab (Ctrl+T) shows in the strip.
    x.key("t", {"Control_L"});
    ASSERT_TRUE(journey.waitForChange("a new tab in the strip", navigated, strip, 200)) << desktop.terminal().log();
    // Settled: two captures alike.
    Shot settled = journey.last();
    journey.waitFor("the new tab drawn", [&](const Shot& s) {
        const bool same = s.differing(settled, strip) == 0;
        settled = s;
        return same;
    });
    const Shot withTab = journey.snap("new-tab");

    // The close button asks; 确定 ends the program.
    auto dot = closeButton(withTab);
    ASSERT_TRUE(dot);
    x.click({dot->midX(), dot->midY()});
    std::optional<Rect> buttons;
    ASSERT_TRUE(journey.waitFor("the quit dialog's buttons", [&](const Shot& s) {
        buttons = newPixels(withTab, s, kDialogButton, Rect(200, 150, s.width - 400, s.height - 300));
        return buttons && buttons->width() > 150 && s.count(kDialogButton, *buttons) > 2 * 80 * 24;
    })) << desktop.terminal().log();
    journey.snap("quit-dialog");
    ASSERT_TRUE(desktop.terminal().running()) << "ended without asking";
    x.click({buttons->x() + 44, buttons->midY()});
    const auto status = desktop.terminal().wait(15000);
    ASSERT_TRUE(status) << "the terminal did not end after 确定\n" << desktop.terminal().log();
    EXPECT_EQ(*status, 0) << desktop.terminal().log();
    (void)screenRect;

    // The layout written at the quit holds the window and the new tab.
    std::ifstream in(desktop.dataFolder() / "users/demo/serialize/appsession.xml");
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_NE(saved.str().find("<window id=\"1\""), std::string::npos) << saved.str();
    EXPECT_NE(saved.str().find("<tab "), std::string::npos) << saved.str();

    // The next start (the saved account logs in by itself) shows the same window, its tabs and a whole
    // status bar.
    ASSERT_TRUE(desktop.startTerminal()) << desktop.problem();
    ASSERT_TRUE(journey.waitFor("the main window again", mainWindowUp, 30000)) << desktop.terminal().log();
    EXPECT_TRUE(journey.waitFor("the tabs again", [&](const Shot& s) {
        return s.differing(withTab, strip) < size_t(strip.width() * strip.height() / 20);
    })) << "the tab strip differs from the one before the quit";
    EXPECT_TRUE(journey.waitFor("the status bar whole", [&](const Shot& s) {
        return s.differing(first, statusBar) < size_t(statusBar.width() * statusBar.height() / 4);
    })) << "the status bar differs from the first start's";
    journey.snap("second-start");
}

}  // namespace
}  // namespace desktoptest
