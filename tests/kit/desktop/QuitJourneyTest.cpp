// Journey (h): quit through the window's close button and the quit dialog; the next start restores the
// window and its pages, and the status bar is whole again.
#include "tests/kit/desktop/DesktopJourney.h"

// Not yet run at the real window: enabled once its steps are checked there.
namespace desktoptest {
namespace {

// The close button's red dot in the main window's title bar.
constexpr uint32_t kCloseRed = 0xFF5F57;

std::optional<Rect> closeButton(const Shot& shot) {
    return shot.find(kCloseRed, Rect(0, 0, 200, 60));
}

TEST(DesktopQuit, DISABLED_CloseButtonAndQuitDialogEndTheProgramAndTheNextStartRestores) {
    Desktop desktop("quit");
    ASSERT_EQ(desktop.problem(), "");
    auto& journey = desktop.journey();
    auto& x = desktop.input();
    ASSERT_TRUE(desktop.startTerminal({"--login", "demo:demo"})) << desktop.problem();
    ASSERT_TRUE(journey.waitFor("the main window", [](const Shot& s) { return mainWindowShown(s) && closeButton(s); },
                                30000))
        << desktop.terminal().log();
    const Shot first = journey.snap("first-start");

    // The close button asks; 确定 ends the program.
    auto dot = closeButton(first);
    ASSERT_TRUE(dot);
    const Rect screenRect(0, 0, first.width, first.height);
    x.click({dot->midX(), dot->midY()});
    ASSERT_TRUE(journey.waitForChange("the quit dialog", first, screenRect, 2000)) << desktop.terminal().log();
    const Shot asking = journey.snap("quit-dialog");
    ASSERT_TRUE(desktop.terminal().running()) << "ended without asking";
    Shot diff = asking;
    for (size_t i = 0; i < diff.rgb.size(); ++i) diff.rgb[i] = asking.rgb[i] != first.rgb[i] ? 1 : 0;
    auto dialog = diff.find(1, Rect(200, 150, first.width - 400, first.height - 300));
    ASSERT_TRUE(dialog);
    // The dialog is centred on the main window (the whole screen); its white page melts into the
    // white below, so its bottom follows from its top. 确定 lies left of 取消 at the bottom right.
    const double bottom = first.height - dialog->y();
    x.click({dialog->maxX() - 24 - 88 - 12 - 44, bottom - 20 - 14});
    const auto status = desktop.terminal().wait(15000);
    ASSERT_TRUE(status) << "the terminal did not end after 确定\n" << desktop.terminal().log();
    EXPECT_EQ(*status, 0) << desktop.terminal().log();

    // The next start (the saved account logs in by itself) shows the same window and status bar.
    ASSERT_TRUE(desktop.startTerminal()) << desktop.problem();
    ASSERT_TRUE(journey.waitFor("the main window again",
                                [](const Shot& s) { return mainWindowShown(s) && closeButton(s); }, 30000))
        << desktop.terminal().log();
    const Rect statusBar(0, first.height - 30, first.width, 30);
    EXPECT_TRUE(journey.waitFor("the status bar whole", [&](const Shot& s) {
        return s.differing(first, statusBar) < statusBar.width() * statusBar.height() / 4;
    })) << "the status bar differs from the first start's";
    journey.snap("second-start");
}

}  // namespace
}  // namespace desktoptest
