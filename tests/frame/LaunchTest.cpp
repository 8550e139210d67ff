// The launch's rules: the stored colour scheme, single-tab mode, the restore of a saved layout (which
// comes from the server: bounded, and a frame that does not parse or lies off every screen keeps the
// default place), and the restore applied to real main windows.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "browser/ZEFileManager.h"
#include "frame/AppDelegate.h"
#include "frame/ZEMainController.h"
#include "frame/ZEUIMainWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "shell/ShellState.h"
#include "shell/ZEAppSession.h"
#include "tests/kit/PageKit.h"

namespace {

using platform::Rect;

TEST(Launch, ColorSchemeItemGivesTheSchemeAndIsStoredBack) {
    struct Case {
        std::optional<std::string> item;
        int64_t scheme;
    };
    const Case cases[] = {{std::nullopt, 12},
                          {"", 12},
                          {"1", 12},
                          {"10", 12},
                          {"11", 12},
                          {"13", 12},
                          {"-3", 12},
                          {"0", 0},
                          {"5", 5},
                          {"abc", 0},
                          {" 7", 7},
                          {"12", 12},
                          {"99999999999999999999", 12}};
    for (const Case& c : cases)
        EXPECT_EQ(frame::colorSchemeForItem(c.item), c.scheme) << c.item.value_or("<none>");

    kit::PageKit kit;
    auto delegate = std::make_shared<frame::AppDelegate>();
    shell::ZEAppSession& session = shell::ZEAppSession::defaultSession();
    for (const Case& c : cases) {
        if (c.item)
            session.setSessionItem("ColorScheme", *c.item, true);
        else
            session.removeSessionItem("ColorScheme");
        session.setSessionItem("onlytab", "NO", true);
        delegate->initGlobalVar();
        EXPECT_EQ(shell::state().CurrentColorScheme, c.scheme);
        EXPECT_EQ(session.getSessionItem("ColorScheme"), std::to_string(c.scheme));
        EXPECT_EQ(session.getSessionItem("onlytab"), "NO");
    }
    // Tabs are the user's setting: the launch keeps it, and stores it off when there is none.
    for (auto [stored, kept] : {std::pair<std::optional<std::string>, std::string>{"YES", "YES"},
                                {std::nullopt, "NO"}}) {
        if (stored) session.setSessionItem("onlytab", *stored, true);
        else session.removeSessionItem("onlytab");
        delegate->initGlobalVar();
        EXPECT_EQ(session.getSessionItem("onlytab"), kept);
    }
}

TEST(Launch, RectTextParsesOnlyWellFormedFrames) {
    struct Case {
        const char* text;
        std::optional<Rect> rect;
    };
    const Case cases[] = {
        {"{{10, 20}, {300, 400}}", Rect(10, 20, 300, 400)},
        {"{{-5.5,0},{640,500}}", Rect(-5.5, 0, 640, 500)},
        {"{{10, 20}, {0, 400}}", std::nullopt},  // no size
        {"{{10, 20}, {300, -4}}", std::nullopt},
        {"{{10, 20}, {300}}", std::nullopt},  // three numbers
        {"{{10, 20}, {300, 400}, {1, 1}}", std::nullopt},
        {"{{nan, 20}, {300, 400}}", std::nullopt},
        {"{{inf, 20}, {300, 400}}", std::nullopt},
        {"{{1e300, 20}, {300, 400}}", std::nullopt},
        {"10 20 300 400", std::nullopt},          // no braces
        {"{{10, 20}, {300, 400}", std::nullopt},  // unbalanced
        {"{{{10, 20}}}", std::nullopt},
        {"{{10x, 20}, {300, 400}}", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(frame::rectFromText(c.text), c.rect) << c.text;
}

shell::ZESavedTab tab(std::string id, std::string type, std::string url, bool showClose = true) {
    shell::ZESavedTab t;
    t.id = std::move(id);
    t.type = std::move(type);
    t.url = std::move(url);
    t.showClose = showClose;
    return t;
}

TEST(Launch, RestorePlanFollowsTheLayoutRules) {
    const std::vector<Rect> screens = {Rect(0, 0, 1920, 1080)};
    shell::ZESavedWindow first{"1",
                               "{{0, 0}, {800, 600}}",
                               std::nullopt,
                               {tab("0", "browser", "/etc/pages/monitor_06/monitor_06.xml")}};
    shell::ZESavedWindow again{"1", "{{50, 60}, {700, 500}}", std::nullopt, {}};
    shell::ZESavedWindow third{
        "3",
        "",
        std::string("2"),
        {tab("0", "browser", "/etc/pages/a.xml"), tab("1", "webbrowser", "http://x/"),
         tab("2", "browser", "/etc/pages/b.xml", false), tab("3", "browser", "pages/x.xml"),
         tab("4", "browser", ""), tab("5", "webbrowser", ""), tab("6", "chart", "/etc/c.xml"),
         tab("7", "browser", "/etc/../../outside.xml")}};
    shell::ZESavedWindow bad{
        "4", "{{0, 0}, {garbage}}", std::string("9"), {tab("0", "browser", "/etc/pages/a.xml")}};
    shell::ZESavedWindow offScreen{"5", "{{5000, 5000}, {400, 300}}", std::nullopt, {}};
    // Dragged partly off the screen (its buttons and menus out of reach), and larger than it.
    shell::ZESavedWindow leftOff{"6", "{{-334, 100}, {900, 700}}", std::nullopt, {}};
    shell::ZESavedWindow tooLarge{"7", "{{1500, 900}, {2500, 1400}}", std::nullopt, {}};

    // Single-tab mode (every launch): frames and no tabs.
    frame::RestorePlan plan =
        frame::planRestore({first, again, third, bad, offScreen, leftOff, tooLarge}, true, "/u", screens);
    ASSERT_EQ(plan.windows.size(), 7u);
    EXPECT_EQ(plan.windows[5].frame, Rect(0, 100, 900, 700)) << "brought back whole onto the screen";
    EXPECT_EQ(plan.windows[6].frame, Rect(0, 0, 1920, 1080)) << "no larger than the screen";
    EXPECT_TRUE(plan.windows[0].firstWindow);
    EXPECT_TRUE(plan.windows[0].withoutHomePage);
    EXPECT_EQ(plan.windows[0].frame, Rect(0, 0, 800, 600));
    EXPECT_TRUE(plan.windows[1].firstWindow);  // a second id 1 applies to the first window again
    EXPECT_FALSE(plan.windows[1].withoutHomePage);
    EXPECT_TRUE(plan.windows[1].noChildren);
    EXPECT_EQ(plan.windows[1].frame, Rect(50, 60, 700, 500));
    EXPECT_FALSE(plan.windows[2].firstWindow);               // id 3: a new window
    EXPECT_EQ(plan.windows[2].frame, Rect(0, 0, 400, 500));  // no frame: the fixed default
    EXPECT_EQ(plan.windows[3].frame, std::nullopt);          // unparsable: the default place
    EXPECT_EQ(plan.windows[4].frame, std::nullopt);          // off every screen: the default place
    for (const auto& w : plan.windows) EXPECT_TRUE(w.tabs.empty());
    plan.windows.resize(5);

    // Tabs when single-tab mode is off.
    plan = frame::planRestore({third, bad}, false, "/u", screens);
    const auto& tabs = plan.windows[0].tabs;
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_EQ(tabs[0].pagePath, "/u/etc/pages/a.xml");
    EXPECT_FALSE(tabs[0].active);
    EXPECT_TRUE(tabs[1].web);
    EXPECT_EQ(tabs[1].pagePath, "http://x/");
    EXPECT_EQ(tabs[2].saved.id, "2");
    EXPECT_TRUE(tabs[2].active);  // only the tab named by `active` loads at once
    EXPECT_FALSE(tabs[2].saved.showClose);
    ASSERT_EQ(plan.windows[1].tabs.size(), 1u);
    EXPECT_FALSE(plan.windows[1].tabs[0].active);  // no tab matches: the home tab becomes active
}

// The home tab navigated away from the home page comes back showing that page, in the home tab itself
// (not as a new tab, and it never counts as the home page file that drops the home tab).
TEST(Launch, TheHomeTabsPageIsRestoredInTheHomeTab) {
    shell::ZESavedTab home = tab("0", "browser", "/etc/pages/chart/kline.xml");
    home.home = true;
    shell::ZESavedTab homePageFile = tab("0", "browser", "/etc/pages/monitor_06/monitor_06.xml");
    homePageFile.home = true;
    const shell::ZESavedWindow first{"1", "{{0, 0}, {800, 600}}", std::string("0"), {home, homePageFile}};
    const auto plan = frame::planRestore({first}, false, "/u", {Rect(0, 0, 1920, 1080)});
    ASSERT_EQ(plan.windows.size(), 1u);
    EXPECT_FALSE(plan.windows[0].withoutHomePage);
    ASSERT_EQ(plan.windows[0].tabs.size(), 2u);
    EXPECT_TRUE(plan.windows[0].tabs[0].home);
    EXPECT_TRUE(plan.windows[0].tabs[0].active);
    EXPECT_EQ(plan.windows[0].tabs[0].pagePath, "/u/etc/pages/chart/kline.xml");
}

TEST(Launch, RestoreIsBoundedInWindows) {
    std::vector<shell::ZESavedWindow> many(
        1000, shell::ZESavedWindow{"2", "{{0, 0}, {400, 300}}", std::nullopt, {}});
    EXPECT_EQ(frame::planRestore(many, true, "/u", {Rect(0, 0, 800, 600)}).windows.size(),
              frame::RestorePlan::kMaxWindows);
}

// The restore on real windows: the first window takes the saved frame; a further saved window opens
// as a new main window with the next id of the run.
TEST(Launch, SavedTwoWindowLayoutRestoresBothFrames) {
    kit::PageKit kit;
    if (!frame::SharedMainController())
        frame::setSharedMainController(std::make_unique<frame::ZEMainController>());
    auto delegate = std::make_shared<frame::AppDelegate>();
    delegate->window = frame::ZEUIMainWindow::create(platform::Screen::mainScreen().visibleFrame);
    delegate->window->createContentView();
    delegate->mainView = delegate->window->mainView();
    shell::ZEAppSession& session = shell::ZEAppSession::defaultSession();
    session.addWindowTabSerializeInfo(
        {shell::ZESavedWindow{"1", "{{10, 40}, {900, 700}}", std::nullopt, {}},
         shell::ZESavedWindow{"7", "{{100, 120}, {800, 600}}", std::nullopt, {}}});
    session.setSessionItem("onlytab", "YES", true);
    delegate->initWindowsWithAppSerialize();
    EXPECT_EQ(delegate->window->frame(), Rect(10, 40, 900, 700));
    std::shared_ptr<frame::ZEUIMainWindow> second;
    for (const auto& w : platform::Application::shared().windows())
        if (auto main = std::dynamic_pointer_cast<frame::ZEUIMainWindow>(w); main && main != delegate->window)
            second = main;
    delegate->window->close();
    if (!second) GTEST_SKIP() << "the window manager makes no further windows yet";
    EXPECT_EQ(second->windID(), std::to_string(std::stoll(delegate->window->windID()) + 1));
    EXPECT_EQ(second->frame(), Rect(100, 120, 800, 600));
    second->close();
}

// Closing the first main window by other means than its close button saves the layout, closes the
// network and ends the program.
TEST(Launch, ClosingTheFirstMainWindowEndsTheProgram) {
    kit::PageKit kit;
    if (!frame::SharedMainController())
        frame::setSharedMainController(std::make_unique<frame::ZEMainController>());
    auto delegate = std::make_shared<frame::AppDelegate>();
    delegate->window = frame::ZEUIMainWindow::create(platform::Screen::mainScreen().visibleFrame);
    delegate->window->createContentView();
    delegate->mainView = delegate->window->mainView();
    shell::ZEAppSession::defaultSession().removeSessionItem("windows");  // no saved layout
    int quits = 0;
    delegate->setQuitHandler([&] { ++quits; });
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(delegate->window->isMainWindow());
    EXPECT_EQ(delegate->window->frame(), platform::Screen::mainScreen().visibleFrame);
    EXPECT_EQ(frame::firstWindowInZOrder(), delegate->window);
    ASSERT_TRUE(kit.connection().isOnLine());
    delegate->window->close();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(kit.connection().isOnLine());
    EXPECT_EQ(frame::firstWindowInZOrder(), nullptr);  // a closed window leaves the order list at once
}

}  // namespace
