// Journey (h): a page's script navigates, a new tab opens and shows a security's page, then quit
// through the window's close button and the quit dialog; the next start restores the window with its
// tabs, its first screen is the page shown at the quit (and a click keeps it), and the status bar is
// whole again.
#include <fstream>
#include <sstream>

#include "tests/kit/desktop/DesktopJourney.h"
#include "tests/support/PasswordPipe.h"

namespace desktoptest {
namespace {

TEST(DesktopQuit, CloseButtonAndQuitDialogEndTheProgramAndTheNextStartRestores) {
    Desktop desktop("quit");
    ASSERT_EQ(desktop.problem(), "");
    auto& journey = desktop.journey();
    auto& x = desktop.input();
    // Logged in with a password the terminal keeps for auto-login: the next start logs in by itself.
    ASSERT_TRUE(desktop.startTerminal(testsupport::PasswordPipe("demo").loginArguments("demo"))) << desktop.problem();
    ASSERT_TRUE(journey.waitFor("the main window", mainWindowUp, 30000)) << desktop.terminal().log();
    // The first page drawn whole: the next step's change is looked for against this picture.
    ASSERT_TRUE(waitForStill(journey, "the first page drawn",
                             Rect(0, 0, journey.last().width, journey.last().height)));
    const Shot first = journey.snap("first-start");
    // The tab strip below the title area, the page below it and the status bar at the bottom.
    const Rect strip(60, 40, first.width - 60, 30);
    const Rect pageArea(80, 80, first.width - 100, first.height - 140);
    // The page below the code search panel (which hangs from the title bar, 330 high).
    const Rect belowCodeSearch(80, 400, first.width - 100, first.height - 460);
    const Rect screen(0, 0, first.width, first.height);
    // The security page's title line (name and code) at the top of the page.
    const Rect pageTitle(70, 76, first.width - 100, 20);
    // The function-key chips at the left of the status bar (the news ticker right of them comes and
    // goes).
    const Rect chips(0, first.height - 30, 500, 30);

    // A page's script navigates: the navigation bar's 行情 opens the quote list in the tab. (The script
    // is answered the window, so the window must not outlive the program's end because of it.)
    x.click({33, 120});
    ASSERT_TRUE(journey.waitForChange("the quote list from the navigation bar", first, pageArea, 5000))
        << desktop.terminal().log();
    const Shot navigated = journey.snap("navigated-by-script");

    // A new tab (Ctrl+T) shows in the strip.
    x.key("t", {"Control_L"});
    ASSERT_TRUE(journey.waitForChange("a new tab in the strip", navigated, strip, 200)) << desktop.terminal().log();
    ASSERT_TRUE(waitForStill(journey, "the new tab drawn", strip));
    const Shot newTab = journey.snap("new-tab");

    // In the new tab a security's page by its code; that tab stays current to the quit.
    x.type("600000");
    ASSERT_TRUE(journey.waitForChange("the code typed", newTab, Rect(0, 0, newTab.width, newTab.height), 100));
    x.key("Return");
    ASSERT_TRUE(journey.waitForChange("the security's page", newTab, belowCodeSearch, 60000));
    ASSERT_TRUE(waitForStill(journey, "the security's page drawn", screen));
    const Shot security = journey.snap("security-page");

    ASSERT_TRUE(quitThroughDialog(desktop, security));

    // The layout written at the quit holds the window and the new tab.
    std::ifstream in(desktop.dataFolder() / "users/demo/serialize/appsession.xml");
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_NE(saved.str().find("<window id=\"1\""), std::string::npos) << saved.str();
    EXPECT_NE(saved.str().find("<tab "), std::string::npos) << saved.str();

    // The next start (the saved account logs in by itself) shows the same window and tabs, the page
    // shown at the quit (the security's, not the first tab's nor a new one), and a whole status bar.
    ASSERT_TRUE(desktop.startTerminal()) << desktop.problem();
    ASSERT_TRUE(journey.waitFor("the main window again", mainWindowUp, 30000)) << desktop.terminal().log();
    journey.snap("second-start-first-screen");
    auto alike = [](const Shot& a, const Shot& b, Rect r, int share) {
        return a.differing(b, r) < size_t(r.width() * r.height() / share);
    };
    EXPECT_TRUE(journey.waitFor("the tabs again", [&](const Shot& s) { return alike(s, security, strip, 20); }))
        << "the tab strip differs from the one before the quit";
    EXPECT_TRUE(journey.waitFor("the function-key chips of the status bar", [&](const Shot& s) {
        return alike(s, security, chips, 20);
    })) << "the status bar differs from the one before the quit in " << journey.last().differing(security, chips)
        << " pixels";
    EXPECT_TRUE(journey.waitFor("the security's page again", [&](const Shot& s) {
        return alike(s, security, pageTitle, 50) && alike(s, security, pageArea, 20);
    }, 60000)) << "the first screen after the restart is not the page shown at the quit";
    const Shot restored = journey.snap("second-start");

    // A click into the page (its cross-hair) and one on the current tab keep the page.
    for (const Point at : {Point{pageArea.midX(), pageArea.midY()}, Point{300, strip.midY()}}) {
        x.click(at);
        ASSERT_TRUE(waitForStill(journey, "the screen after a click", screen));
        EXPECT_TRUE(alike(journey.last(), restored, pageTitle, 50) && alike(journey.last(), restored, strip, 20))
            << "a click at " << at.x << ", " << at.y << " changed the page";
    }
    journey.snap("clicked");
}

}  // namespace
}  // namespace desktoptest
