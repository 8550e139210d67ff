// The command items as tables, and in a live main window: function keys open their pages, Ctrl with
// minus, equals and the brackets steps and stores the zoom step and row space, the About dialog and the
// window sizes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "browser/ZEDialogMgr.h"
#include "browser/ZEFileManager.h"
#include "browser/ZEUIBrowser.h"
#include "containers/ZEUIDialog.h"
#include "controls/ZEUILabel.h"
#include "dock/ZEUIDockTabView.h"
#include "dock/ZEUIDockView.h"
#include "frame/AppDelegate.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEItemCommand.h"
#include "frame/ZEMainController.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "page/ZEUIPage.h"
#include "platform/Version.h"
#include "platform/RunLoop.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/script/ScriptContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Window.h"
#include "shell/ZEAppSession.h"
#include "tests/frame/ShellWindowTest.h"
#include "tests/kit/PageKit.h"
#include "xbase/MainFrameColor.h"

namespace fs = std::filesystem;

namespace frame {
namespace {

// Each row sets up one case that Lookups checks: an empty alias, an upper-case ITEM with no url or
// chinese text, id 3 twice, id 0 as the answer for unknown shortcuts, an empty id, and an alias on
// a command without a name. Changing a row changes what its check proves.
constexpr const char* kCommands = R"(<root>
  <group>
    <command id="1" chinese="行情" name="f5" url="q.xml"><alias value="ctrl+5"/><alias value=""/></command>
    <ITEM id="2" name="K9"/>
    <command id="3" chinese="一" url="one.xml"/>
    <command id="3" chinese="二" url="two.xml"/>
    <command id="0" url="zero.xml"/>
    <command id="" name="F8" url="none.xml"/>
    <command id="4" url="noname.xml"><alias value="X4"/></command>
  </group>
</root>)";

TEST(CommandItems, Lookups) {
    frame::ZEItemCommand commands;
    commands.loadfromtext(kCommands);
    // The text holds "f5" and "ctrl+5" in lower case, yet every spelling here finds id 1, so the
    // look-up ignores case for names and aliases alike. getShortCut gives the name back in upper
    // case, "F5".
    for (const char* key : {"F5", "f5", "CTRL+5", "Ctrl+5"})
        EXPECT_EQ(commands.getIDByShortcut(std::string(key)), 1) << key;
    EXPECT_EQ(commands.geturl(1), "q.xml");
    EXPECT_EQ(commands.getCnName(1), "行情");
    EXPECT_EQ(commands.getShortCut(1), "F5");
    // Known by its shortcut only.
    EXPECT_EQ(commands.getIDByShortcut(std::string("k9")), 2);
    EXPECT_EQ(commands.getShortCut(2), "K9");
    EXPECT_EQ(commands.geturl(2), "");
    EXPECT_EQ(commands.getCnName(2), "");
    // Unknown shortcuts give id 0, whose item answers.
    EXPECT_EQ(commands.getIDByShortcut(std::string("F12")), 0);
    EXPECT_EQ(commands.getIDByShortcut(std::nullopt), 0);
    // The url look-up goes through the id: F12 is unknown, which gives id 0, and id 0 has a row of
    // its own here, so its url comes back instead of an empty text.
    EXPECT_EQ(commands.getUrlByShortcut(std::string("F12")), "zero.xml");
    EXPECT_EQ(commands.geturl(3), "two.xml") << "the later item wins";
    EXPECT_EQ(commands.getIDByShortcut(std::string("F8")), 0) << "no id, no item";
    EXPECT_EQ(commands.getIDByShortcut(std::string("X4")), 0) << "aliases need a name";
    // The command without a name is still stored under its id; only its alias X4 was left out. Id
    // 99 has no row at all.
    EXPECT_TRUE(commands.isurlexist(4));
    EXPECT_FALSE(commands.isurlexist(99));
}

TEST(CommandItems, TheIndexPageOpensCommandsById) {
    const fs::path dir = fs::path(testing::TempDir()) / "w68_itemcommand";
    fs::create_directories(dir);
    const fs::path commands = dir / "itemcommand.xml", index = dir / "indexwss.xml";
    std::ofstream(commands)
        << R"(<r><command id="11" name="行情"/><command id="12" name="资讯"/><item id="13" name="研报"/></r>)";
    // The stream is a temporary, so it is closed and its text written out at the end of the
    // statement, before rewriteIndexPage opens the file.
    std::ofstream(index) << R"x(<page><table><tr>)x"
                            R"x(<td celltype="multicol" click="old()">title;行情:quote;资讯:news</td>)x"
                            R"x(<TD celltype="multicol" click="old()">title;研报:r</TD>)x"
                            R"x(<td celltype="single" click="old()">title;行情:quote</td>)x"
                            R"x(<td celltype="multicol" click="old()">行情:quote</td>)x"
                            R"x(</tr></table></page>)x";
    // The index page is changed in place: the same path is read here and loaded again below to see
    // the new click attributes.
    ASSERT_TRUE(frame::ZEItemCommand::rewriteIndexPage(commands.string(), index.string()));
    auto doc = platform::XMLDocument::load(index);
    ASSERT_TRUE(doc);
    const auto cells = doc->root().children("table")[0].children("tr")[0].children();
    // The first cell lists 行情 (id 11) and then 资讯 (id 12) and gets 12, the id of the later entry.
    // The other three keep their click: the second is an upper-case TD whose title only an item
    // element names, the third is not multicol, and the fourth has no "title;" in front.
    const std::string expected[] = {"onitemclick(12)", "old()", "old()", "old()"};
    ASSERT_EQ(cells.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(cells[i].attribute("click"), expected[i]) << i;

    // A page that does not parse stays as it was.
    std::ofstream(index, std::ios::trunc) << "<page><td celltype=\"multicol\">title;行情:q";
    // The text breaks off inside the cell, so parsing fails. The call must report false and must
    // not have written to the file, which is why the raw characters are compared below rather than
    // a parsed document.
    EXPECT_FALSE(frame::ZEItemCommand::rewriteIndexPage(commands.string(), index.string()));
    std::ifstream in(index);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "<page><td celltype=\"multicol\">title;行情:q");
}

// The fixture for all the tests below. The later blocks reopen the same unnamed namespace of this
// source file, so they see this class without declaring it again.
class ShellCommands : public ShellWindowTest {
  protected:
    // Hands the event straight to the main view's keyDown, past the application's event dispatch.
    // The new window test at the end needs that dispatch and therefore uses sendEvent instead.
    void key(uint16_t code, uint32_t modifiers = 0) {
        first->mainView()->keyDown(platform::Event::key(platform::EventType::kKeyDown, code, modifiers));
    }
    // Looks up the active browser and its page anew at each poll, since a command may replace
    // either while the test waits. A missing browser or page counts as not there yet, and the
    // result is false once the wait runs out.
    bool activeShows(const std::string& name) {
        return kit.waitUntil([&] {
            auto host =
                std::dynamic_pointer_cast<browser::ZEUIBrowser>(frame::ZECommonFunction::activeBrowser());
            auto page = host ? host->curPage() : nullptr;
            return page && page->name() == name;
        });
    }
    // The content size of the modal window `open` runs, looked at and closed from inside its run.
    static std::optional<platform::Size> modalSizeOf(const std::function<void()>& open) {
        std::optional<platform::Size> shown;
        // Posted before open() is called, because open() does not return while its modal window
        // runs; the block is then run by the loop inside that modal run. Closing the window there
        // is what lets open() return. Without a modal window the result stays empty, which equals
        // no size.
        platform::RunLoop::main().post([&] {
            auto modal = platform::Application::shared().modalWindow();
            if (!modal) return;
            shown = modal->contentView()->frame().size;
            modal->close();
        });
        open();
        return shown;
    }
};

TEST_F(ShellCommands, FunctionKeysOpenTheirCommandItems) {
    // The cases run in order in the same window. The tab count stays 1 throughout, so each key
    // replaces the page of the current tab instead of adding a tab, and the last case comes back
    // to the page the window started with.
    struct Case {
        uint16_t key;
        const char* page;
        size_t tabs;
    } const cases[] = {
        {platform::kVK_F5, "securitypage", 1},
        {platform::kVK_ANSI_Grave, "quotelist", 1},
        {platform::kVK_F6, "monitor_06", 1},
    };
    // The start page has to be up before the first key is sent, otherwise its late arrival could
    // be taken for the effect of a key or replace the page that key opened.
    ASSERT_TRUE(activeShows("monitor_06"));
    // The command item's url still carries its placeholders in braces; the look-up by shortcut
    // does not fill them in.
    ASSERT_EQ(frame::ZEItemCommand::getInstance()->getUrlByShortcut(std::string("F5")),
              "etc/pages/f5/securitypage.xml?zelkcode={zelkcode}&zelktype={zelktype}&pagetype=1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        key(c.key);
        EXPECT_TRUE(activeShows(c.page));
        EXPECT_EQ(strip().tabNumber(), c.tabs);
    }
    key(platform::kVK_F9);  // no command item: nothing
    EXPECT_EQ(strip().tabNumber(), 1u);
    // F7 shows its command item's page as a 930 x 570 dialog, not as a tab; closed from inside its run.
    EXPECT_EQ(modalSizeOf([&] { key(platform::kVK_F7); }), platform::Size(930, 570));
    EXPECT_EQ(strip().tabNumber(), 1u);
}

TEST_F(ShellCommands, ZoomAndRowSpaceStepAndStopAtTheirBounds) {
    shell::ZEAppSession& session = shell::ZEAppSession::defaultSession();
    // Both items are stored session settings, so they are reset first; the counts below start from
    // a known step and not from what was stored earlier.
    session.setSessionItem("zoomstep", "", false);
    session.setSessionItem("rowspace", "", false);
    // The platform's command modifier stands for the Ctrl key here.
    const uint32_t ctrl = platform::kModifierCommand;
    key(platform::kVK_ANSI_Minus, ctrl);
    EXPECT_EQ(session.getSessionItem("zoomstep"), "-1");
    // With the press above this makes eleven steps down, which would reach -11. The step stops at
    // -7, since -8 would mean 13 - 8 = 5 points.
    for (int i = 0; i < 10; ++i) key(platform::kVK_ANSI_Minus, ctrl);
    EXPECT_EQ(session.getSessionItem("zoomstep"), "-7") << "13 - 7 = 6 points";
    key(platform::kVK_ANSI_Equal, ctrl);
    // One press up leaves the bound at once: the presses refused at -7 were not counted up
    // anywhere.
    EXPECT_EQ(session.getSessionItem("zoomstep"), "-6");
    // Starts one step short of the upper bound, so the first press is taken (286 to 287) and the
    // second is refused (13 + 288 = 301 points).
    session.setSessionItem("zoomstep", "286", false);
    key(platform::kVK_ANSI_Equal, ctrl);
    key(platform::kVK_ANSI_Equal, ctrl);
    EXPECT_EQ(session.getSessionItem("zoomstep"), "287") << "13 + 287 = 300 points";

    session.setSessionItem("rowspace", "75", false);
    // Goes 75, 76, 77 and then stays: 77 + 22.1 = 99.1 still fits under 100, while 78 would give
    // 100.1. The last two presses change nothing.
    for (int i = 0; i < 4; ++i) key(platform::kVK_ANSI_RightBracket, ctrl);
    EXPECT_EQ(session.getSessionItem("rowspace"), "77") << "78 + 22.1 is above 100";
    session.setSessionItem("rowspace", "-16", false);
    // Goes from -16 to -17, where -17 + 22.1 = 5.1 is still allowed, and stays there, as -18 would
    // give 4.1.
    for (int i = 0; i < 4; ++i) key(platform::kVK_ANSI_LeftBracket, ctrl);
    EXPECT_EQ(session.getSessionItem("rowspace"), "-17") << "-18 + 22.1 is below 5";
    // Without Ctrl the keys are no zoom keys.
    key(platform::kVK_ANSI_Minus);
    // 287 is what the zoom part above left behind. It also shows that the bracket keys changed the
    // row space alone.
    EXPECT_EQ(session.getSessionItem("zoomstep"), "287");
}

TEST_F(ShellCommands, AboutDialogAndWindowSizes) {
    // Read while it shows, once its page has loaded: its labels name the version the build names and
    // the checkout it came from.
    std::map<std::string, std::string> titles;
    std::optional<platform::Size> shown;
    // Counts the timer's runs with the dialog up but its version label still empty. After 500 of
    // them the dialog is closed anyway, so a page that never loads ends in failed checks and not
    // in a modal run without end.
    int ticks = 0;
    // Set up before doSystemAbout, which blocks in the dialog's modal run. The common run loop
    // modes let the timer fire inside that run as well, where it reads the labels and closes the
    // dialog.
    auto reader = platform::RunLoop::main().addTimer(10, true, [&](platform::Timer& timer) {
        auto modal = platform::Application::shared().modalWindow();
        if (!modal) return;
        // A std::function and not a plain lambda, because the walk calls itself for the subviews
        // and needs a name it can capture.
        std::function<void(const platform::View&)> walk = [&](const platform::View& view) {
            if (auto* label = dynamic_cast<const controls::ZEUILabel*>(&view))
                titles[label->name().value_or("")] = label->title().value_or("");
            for (const auto& sub : view.subviews()) walk(*sub);
        };
        walk(*modal->contentView());
        if (titles["version"].empty() && ++ticks < 500) return;
        shown = modal->contentView()->frame().size;
        // The timer repeats, so it is stopped before the close; otherwise it could fire again for
        // a dialog already dealt with.
        timer.invalidate();
        modal->close();
    }, platform::kCommonRunLoopModes);
    auto dialog = std::dynamic_pointer_cast<containers::ZEUIDialog>(AppDelegate::doSystemAbout());
    // Stops the timer also when no dialog ever came up. Its block refers to titles, shown and
    // ticks on this stack frame, so it must not outlive the test.
    reader->invalidate();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(shown, platform::Size(450, 270));
    EXPECT_EQ(titles["version"], std::string("版本 ") + platform::version());
    if (*platform::buildDescription()) {
        // rfind with position 0 tests for a prefix: the label must begin with the build
        // description and an opening bracket, and what follows the bracket is left open. A build
        // without a description skips the check.
        EXPECT_EQ(titles["build"].rfind(std::string("构建 ") + platform::buildDescription() + "（", 0), 0u)
            << titles["build"];
    }

    EXPECT_TRUE(AppDelegate::doSetWindowSize(8815));
    EXPECT_EQ(first->frame().size, platform::Size(1440, 900));
    // An unknown size command answers false and leaves the window at the 1440 x 900 that 8815 gave
    // it.
    EXPECT_FALSE(AppDelegate::doSetWindowSize(8814));
    EXPECT_EQ(first->frame().size, platform::Size(1440, 900));
}

}  // namespace
}  // namespace frame

namespace frame {
namespace {

// The settings as a page script reads and writes them through cwindow.
TEST_F(ShellCommands, SettingsThroughCwindow) {
    platform::ScriptContext& js = *frame::ZECommonFunction::getInstance().scriptObject();
    shell::ZEAppSession& session = shell::ZEAppSession::defaultSession();
    // Removed so that the first case sees the mode answered when nothing is stored, "auto".
    session.removeSessionItem("tabManageMode");
    session.setSessionItem("risefallcolortype", "", false);
    // The cases share one session and run in order, so some build on those before. Tab modes are
    // stored normalised: 'AUTO' becomes "auto" and 'tabs' becomes "manual". Color scheme 12 is
    // kept as it is, 107 is stored as 7, and 205 leaves that 7 in place, so its row has to follow
    // the 107 row.
    struct Case {
        const char* script;
        const char* answer;
        const char* item;  // the stored item, and its text
        const char* stored;
    } const cases[] = {
        {"cwindow.getTabManageMode()", "auto", nullptr, nullptr},
        {"cwindow.setTabManageMode('AUTO'); cwindow.getTabManageMode()", "auto", "tabManageMode", "auto"},
        {"cwindow.setTabManageMode('tabs'); cwindow.getTabManageMode()", "manual", "tabManageMode", "manual"},
        {"cwindow.getRiseFallColorType()", "0", nullptr, nullptr},
        {"cwindow.setZoomstep(3); cwindow.getZoomstep()", "3", "zoomstep", "3"},
        {"cwindow.setOpenLastTabsOnStart(true); cwindow.getOpenLastTabsOnStart() ? 'yes' : 'no'", "yes",
         "openLastTabsOnStart", "true"},
        {"cwindow.setCloseButtonOnLeft(false); cwindow.getCloseButtonOnLeft() ? 'yes' : 'no'", "no",
         "bCloseButtonOnLeft", "false"},
        {"cwindow.switchTimeZone('Asia/Shanghai'); 1", "1", "timeZone", "Asia/Shanghai"},
        {"cwindow.switchColorScheme(12); cwindow.getCurrentColorScheme()", "12", "ColorScheme", "12"},
        {"cwindow.switchColorScheme(107); cwindow.getCurrentColorScheme()", "7", "ColorScheme", "7"},
        {"cwindow.switchColorScheme(205); cwindow.getCurrentColorScheme()", "7", "ColorScheme", "7"},
        {"cwindow.switchColorScheme(0); cwindow.getCurrentColorScheme()", "0", "ColorScheme", "0"},
        {"!cwindow.isSingleTabMode() && cwindow.isAppstoreVersion() ? 'yes' : 'no'", "yes", nullptr, nullptr},
        {"cwindow.getItemCommand().geturl(10008)", "etc/pages/f5/quote.xml", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The answer is the value of the script's last expression, which is why the setters are
        // followed by their getter and the yes/no settings are turned into text by the script
        // itself.
        EXPECT_EQ(js.evaluate(c.script).stringValue(), c.answer);
        // Cases that only ask for a setting name no stored item, and the session is not looked at
        // for them.
        if (c.item) {
            EXPECT_EQ(session.getSessionItem(c.item), c.stored);
        }
    }
    // The window commands act on the active main window.
    const size_t tabs = strip().tabNumber();
    js.evaluate("cwindow.newTab()");
    EXPECT_EQ(strip().tabNumber(), tabs + 1);
    js.evaluate("cwindow.closeTab()");
    EXPECT_EQ(strip().tabNumber(), tabs);
}

}  // namespace
}  // namespace frame

namespace frame {
namespace {

// The layout the exit task writes.
TEST_F(ShellCommands, TheExitTaskWritesTheWindowLayout) {
    ASSERT_TRUE(activeShows("monitor_06"));
    auto view = first->mainView();
    // Together with the home tab at index 0 this gives tabs 1 to 3, the indexes that the cases
    // below pin and activate.
    for (int i = 0; i < 3; ++i) view->doNewTabView();
    ASSERT_EQ(strip().tabNumber(), 4u);
    // The height is read from the window and cut to an int, because std::to_string on a double
    // would add six decimals that the layout text does not have.
    const std::string frameText =
        "{{100, 100}, {1000, " + std::to_string(static_cast<int>(first->frame().height())) + "}}";
    // An unpinned tab is written only when the last tabs are kept, and the home tab in none of the
    // cases. The active id follows the written tabs: tab 3 active but not written gives "0". With
    // onlytab no tabs are written, yet the active id stays "2".
    struct Case {
        const char* what;
        std::vector<int> pinned;
        int64_t active;
        bool onlyTab, openLast;
        std::vector<std::string> ids;
        std::string act;
    } const cases[] = {
        {"pinned tabs, one active", {1, 2}, 2, false, false, {"1", "2"}, "2"},
        {"nothing pinned, the active tab not written", {}, 3, false, false, {}, "0"},
        {"every tab with the last tabs kept", {}, 3, false, true, {"1", "2", "3"}, "3"},
        {"onlytab: no tabs", {1, 2}, 2, true, false, {}, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at 1 to leave the home tab alone, and sets the lock of each tab to true or false,
        // so that no pin from the case before remains.
        for (size_t i = 1; i < 4; ++i) {
            auto t = strip().getDockViewInfoByTabIndex(static_cast<int64_t>(i));
            t->isDockLocked =
                std::find(c.pinned.begin(), c.pinned.end(), static_cast<int>(i)) != c.pinned.end();
        }
        strip().setActIndex(c.active);
        const auto layout = frame::ZECommonFunction::windowsLayout("", c.onlyTab, c.openLast);
        ASSERT_EQ(layout.size(), 1u);
        EXPECT_EQ(layout[0].id, first->windID());
        EXPECT_EQ(layout[0].frame, frameText);
        EXPECT_EQ(layout[0].active, c.act);
        std::vector<std::string> ids;
        for (const auto& t : layout[0].tabs) ids.push_back(t.id);
        EXPECT_EQ(ids, c.ids);
    }

    // Written into appsession.xml.
    shell::ZEAppSession::defaultSession().setSessionItem("onlytab", "YES", false);
    // Takes no arguments: the exit task works from the session settings, so onlytab has to be
    // stored before the call.
    frame::ZECommonFunction::doTaskWhenExitApp();
    auto path = browser::ZEFileManager::defaultZeFileManager().manageZEFilePath("appSessionPath");
    ASSERT_TRUE(path);
    auto doc = platform::XMLDocument::load(*path);
    ASSERT_TRUE(doc);
    const auto windows = doc->root().children("windows");
    ASSERT_EQ(windows.size(), 1u);
    const auto saved = windows[0].children("window");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].attribute("id"), first->windID());
    EXPECT_EQ(saved[0].attribute("frame"), frameText);
    EXPECT_TRUE(saved[0].hasAttribute("active"));
    // Tabs 1 and 2 are still pinned from the last case above, so without the onlytab setting there
    // would be tabs to write here.
    EXPECT_TRUE(saved[0].children("tab").empty()) << "onlytab";
}

}  // namespace
}  // namespace frame

namespace frame {
namespace {

// The settings dialogs, the statistics pages, the query log and feedback pages from the window's menu.
TEST_F(ShellCommands, MenuCommandsOpenTheirPages) {
    // An empty value, passed as the single argument a menu action takes for its sender.
    const platform::Value sender;
    // The settings page as an 850 x 665 dialog on its view; looked at from inside its modal run.
    struct Dialog {
        const char* action;
        const char* view;
    } const dialogs[] = {{"doSystemSettings:", "onChangeView('sys')"},
                         {"doRainbowSettings:", "onChangeView('rainbow')"}};
    for (const Dialog& c : dialogs) {
        SCOPED_TRACE(c.action);
        std::string path;
        std::optional<platform::Size> size;
        // Has to be posted before the action is performed, since performSelector returns only
        // after the dialog is closed, and this block is what closes it.
        platform::RunLoop::main().post([&] {
            auto modal = platform::Application::shared().modalWindow();
            auto list = browser::ZEDialogMgr::defaultCenter()->dialogs();
            if (!modal || !list) return;
            // The modal window does not know its page, so the dialog owning that panel is searched
            // among the open ones to get the page path.
            for (const auto& d : *list)
                if (d->panel() == modal) path = d->pagePath();
            size = modal->contentView()->frame().size;
            modal->close();
        });
        first->performSelector(c.action, std::span<const platform::Value>(&sender, 1));
        EXPECT_EQ(size, platform::Size(850, 665));
        EXPECT_NE(path.find("etc/pages/library/systemSettings.xml"), std::string::npos) << path;
        // The settings page is the same for both actions; only the script carried in the page path
        // picks the view.
        EXPECT_NE(path.find(c.view), std::string::npos) << path;
    }

    // Pages in a new tab or in the current tab.
    struct Page {
        const char* action;
        bool onlyTab;
        const char* file;
        int newTabs, newWindows;
    } const pages[] = {
        {"doUserStatistics:", false, "etc/pages/other/userstat.xml", 1, 0},
        {"doUserActionStatistics:", false, "etc/pages/other/useractionstat.xml", 1, 0},
        {"doQueryLogView:", false, "etc/pages/other/query_log.xml", 0, 0},
        {"doUserFeedbackView:", false, "etc/pages/other/feedback/feedback_mgr.xml", 0, 0},
    };
    // Tabs opened by one page stay open for the next, so the counts are taken afresh in each
    // round. The two statistics pages add a tab each, while the query log and feedback pages leave
    // the number of tabs as it was.
    for (const Page& c : pages) {
        SCOPED_TRACE(std::string(c.action) + (c.onlyTab ? " onlytab" : ""));
        set("onlytab", c.onlyTab ? "YES" : "NO");
        first->makeKeyAndOrderFront();
        const size_t tabs = strip().tabNumber(), windows = mgr().allMainWindow().size();
        first->performSelector(c.action, std::span<const platform::Value>(&sender, 1));
        EXPECT_EQ(mgr().allMainWindow().size(), windows + c.newWindows);
        if (!c.newWindows) {
            EXPECT_EQ(strip().tabNumber(), tabs + c.newTabs);
        }
        EXPECT_TRUE(frame::ZECommonFunction::curBrowser()) << "a page host shows " << c.file;
    }
    set("onlytab", "NO");
}

}  // namespace
}  // namespace frame

namespace frame {
namespace {

// 文件 -> 新建窗口 and its key (Ctrl+N, Command in the platform's terms) open a new main window with
// the default layout, registered and in the window order, in front of the first.
TEST_F(ShellCommands, NewWindowFromTheMenuAndItsKey) {
    auto item = first->menu()->itemWithTitle("文件")->submenu()->itemWithTitle("新建窗口");
    ASSERT_TRUE(item);
    const platform::Event ctrlN =
        platform::Event::key(platform::EventType::kKeyDown, platform::kVK_ANSI_N, platform::kModifierCommand, "n");
    // The same command by two routes: the menu item performed directly, and the key sent through
    // the application. The event is copied to set its window, since the shared one is const.
    const std::function<void()> ways[] = {
        [&] { item->perform(); },
        [&] { platform::Application::shared().sendEvent([&] {
                  platform::Event e = ctrlN;
                  e.window = first;
                  return e;
              }()); },
    };
    for (const auto& way : ways) {
        // Makes the first window key in each round, so that the key window found afterwards can
        // only be another one if the command opened it.
        first->makeKeyAndOrderFront();
        const size_t windows = mgr().allMainWindow().size(), ordered = windowOrderList().size();
        way();
        ASSERT_EQ(mgr().allMainWindow().size(), windows + 1) << "no new main window";
        EXPECT_EQ(windowOrderList().size(), ordered + 1);
        auto made = std::dynamic_pointer_cast<ZEUIMainWindow>(platform::Application::shared().keyWindow());
        ASSERT_TRUE(made && made != first) << "the new window is not key";
        // The window order list runs from back to front, so the newest window stands last.
        EXPECT_EQ(windowOrderList().back(), made);
        auto view = made->mainView();
        ASSERT_TRUE(view);
        EXPECT_TRUE(view->findHomePageViewInfo()) << "the default layout has the home tab";
        // Closed again so that the second route starts with the first window alone, as the first
        // one did.
        made->close();
    }
}

}  // namespace
}  // namespace frame
