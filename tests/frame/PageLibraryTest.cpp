// The page library the menus and the web bridge name: every page opens from the shipped library and
// shows its data; a page the library does not hold opens as a page naming it; the settings dialog's
// controls write the settings they show, and the stored values come back; Help's update check says
// what it can.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "browser/ZEUIBrowser.h"
#include "browser/ZEUpdate.h"
#include "containers/ZEUIDialog.h"
#include "controls/ZEUIButton.h"
#include "data/ZEDataSet.h"
#include "data/ZESDBManager.h"
#include "frame/AppDelegate.h"
#include "frame/ZECommonFunction.h"
#include "list/ZEUIListView.h"
#include "page/ZEUIPage.h"
#include "platform/RunLoop.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/script/ScriptContext.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "shell/ZEAppSession.h"
#include "shell/ZELoginConfig.h"
#include "tests/frame/ShellWindowTest.h"
#include "tests/kit/LogCapture.h"
#include "tests/platform/support/TestHttpServer.h"

namespace fs = std::filesystem;

namespace frame {
namespace {

// Fixture for pages reached in three ways: through navigate into a browser of the main window,
// through a modal dialog, or loaded directly into a window of their own. activePage, inModal and
// showSettings each cover one of them. The tests then act through press and read results back
// through selected, item or the page's script object.
class PageLibrary : public ShellWindowTest {
  protected:
    static void render(platform::Window& w, const std::string& name) {
        kit::snapshot(w, "page-library/" + name);
    }
    // Gives null when no browser is active, when the active one is not a ZEUIBrowser, or when it
    // has no page yet. Waiting code therefore tests the pointer before it reads the name.
    static std::shared_ptr<page::ZEUIPage> activePage() {
        auto host = std::dynamic_pointer_cast<browser::ZEUIBrowser>(frame::ZECommonFunction::activeBrowser());
        return host ? host->curPage() : nullptr;
    }
    // The page shown by the first page host found under the view.
    static std::shared_ptr<page::ZEUIPage> hostedPageUnder(platform::View& view) {
        // Depth-first search. A host that has no page yet does not end it: the search goes on into
        // its subviews and siblings, and the final null tells inModal to look again on the next
        // tick.
        if (auto* host = dynamic_cast<browser::ZEUIBrowser*>(&view))
            if (auto page = host->curPage()) return page;
        for (const auto& sub : view.subviews())
            if (auto page = hostedPageUnder(*sub)) return page;
        return nullptr;
    }
    // Runs `open`, which shows a modal dialog; `look` sees the dialog's page from inside the modal run,
    // then the dialog is closed.
    static void inModal(const std::function<void()>& open,
                        const std::function<void(platform::Window&, page::ZEUIPage*)>& look) {
        // Looks every 20 ms, once the dialog's page is there, for at most 5 seconds.
        bool looked = false;
        // Counts the ticks on which a dialog is up but has no page; ticks before the dialog
        // appears are not counted. At 20 ms each, the 250th such tick comes after about 5 seconds.
        int ticks = 0;
        // The timer has to exist before open() is called, because open() does not return while the
        // dialog runs. The common modes let it fire inside the modal loop as well.
        auto timer = platform::RunLoop::main().addTimer(
            20, true,
            [&](platform::Timer& t) {
                auto modal = platform::Application::shared().modalWindow();
                if (!modal) return;
                auto page = hostedPageUnder(*modal->contentView());
                // For ticks 1 to 249 without a page this returns and waits. On the 250th it falls
                // through and look receives a null page, so look must check the pointer before
                // using it.
                if (!page && ++ticks < 250) return;
                look(*modal, page.get());
                // A failed ASSERT inside look returns from look alone, so control still gets here:
                // the dialog is closed and open() can return even when the checks fail.
                looked = true;
                t.invalidate();
                modal->close();
            },
            platform::kCommonRunLoopModes);
        open();
        // Needed when open() returns without a dialog having come up. The repeating timer would
        // otherwise go on firing with references to locals of this function that are gone.
        timer->invalidate();
        EXPECT_TRUE(looked) << "no modal dialog came up";
    }
    // Presses by a real click at the middle of the button, so hit testing and the enabled state
    // count. A button at x 100 with width 40 is clicked at x 120. A failed ASSERT leaves press but
    // not the calling test, which carries on with its next line.
    void press(page::ZEUIPage& page, const char* name) {
        auto button = page.getWidgets(name);
        ASSERT_TRUE(button) << name;
        ASSERT_FALSE(button->isHidden()) << name;
        const platform::Rect r = button->convertRectToView(button->bounds(), nullptr);
        kit.click({r.x() + r.width() / 2, r.y() + r.height() / 2});
    }
    // Asks through the page's script object, so the answer is the state that the page's own
    // scripts see.
    static bool selected(page::ZEUIPage& page, const char* name) {
        return page.scriptobj()->evaluate(std::string(name) + ".selected()").boolValue();
    }
    // The settings page in a window of the dialog's size, which is key as the dialog would be.
    std::shared_ptr<page::ZEUIPage> showSettings(const std::string& file) {
        auto page = kit.loadFile(file);
        if (!page) return nullptr;
        kit.show(page, {850, 665});
        return page;
    }
    // An absent setting and one stored as an empty string both read as "", so this helper cannot
    // tell them apart.
    static std::string item(const char* name) {
        return shell::ZEAppSession::defaultSession().getSessionItem(name).value_or("");
    }
};

// Opens each page in a new tab by its library path and waits for the name the page gives itself.
// Where the table names a list, rows must arrive too; the entries with nullptr are checked for
// opening only.
TEST_F(PageLibrary, EveryPageTheMenusAndTheWebBridgeNameOpensWithItsData) {
    struct Case {
        const char* url;
        const char* page;
        const char* list;  // a list that must show rows, or none
    } const cases[] = {
        {"etc/pages/other/userstat.xml", "userstat", "sessions"},
        {"etc/pages/other/useractionstat.xml", "useractionstat", nullptr},
        {"etc/pages/other/query_log.xml", "query_log", nullptr},
        {"etc/pages/other/feedback/feedback_mgr.xml", "feedback_mgr", nullptr},
        {"etc/pages/monitor_0/monitor_0.xml", "monitor_0", "rise"},
        {"etc/pages/monitor_1/monitor_1.xml", "monitor_1", "quotes"},
        {"etc/pages/monitor_2/monitor_2.xml", "monitor_2", "quotes"},
        {"etc/pages/monitor_3/monitor_3.xml", "monitor_3", "quotes"},
        {"etc/pages/monitor_6/monitor_6.xml", "monitor_6", "quotes"},
        {"etc/pages/monitor_7/monitor_7.xml", "monitor_7", "sectors"},
        {"etc/pages/monitor_60/monitor_60.xml", "monitor_60", "quotes"},
        {"etc/pages/smo/report_smo.xml", "report_smo", "report"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        frame::ZECommonFunction::getInstance().navigate(std::string(c.url) + "?targetbrowser=newtab");
        // Until the new page is in place the active page may still be the one from the previous
        // round, so the wait compares names and does not settle for any page.
        ASSERT_TRUE(kit.waitUntil([&] {
            auto page = activePage();
            return page && page->name() == c.page;
        })) << "shown: " << (activePage() ? activePage()->name().value_or("") : "nothing");
        auto page = activePage();
        if (c.list) {
            auto list = std::dynamic_pointer_cast<list::ZEUIListView>(page->getWidgets(c.list));
            ASSERT_TRUE(list) << c.list;
            EXPECT_TRUE(kit.waitUntil([&] { return list->numberOfRows() > 0; })) << c.list << " stays empty";
        }
        render(*first, std::string(c.page) + ".png");
    }
    // The user's own facts on the statistics page.
    frame::ZECommonFunction::getInstance().navigate(std::string("etc/pages/other/userstat.xml"));
    // The loop ended on report_smo, so this wait cannot be met by the userstat tab opened in the
    // first round.
    ASSERT_TRUE(kit.waitUntil([&] { return activePage() && activePage()->name() == "userstat"; }));
    EXPECT_EQ(activePage()->scriptobj()->evaluate("account.title()").stringValue(), "账号：demo");
}

TEST_F(PageLibrary, APageTheLibraryDoesNotHoldOpensAsAPageNamingIt) {
    kit::LogCapture log("hx-missing-page");
    frame::ZECommonFunction::getInstance().navigate(
        std::string("etc/pages/other/nosuchpage.xml?targetbrowser=newtab"));
    ASSERT_TRUE(kit.waitUntil([&] { return activePage() && activePage()->name() == "missingpage"; }));
    auto page = activePage();
    const std::string shown = page->scriptobj()->evaluate("missingfile.title()").stringValue();
    // The title may carry text before the path, so only its end is compared. The path must end at
    // .xml, without the targetbrowser query that was part of the request.
    EXPECT_TRUE(shown.ends_with("etc/pages/other/nosuchpage.xml")) << shown;
    // Counted before the dialog below asks for a second missing page.
    EXPECT_EQ(log.lines("is not in the page library").size(), 1u);
    render(*first, "missing-page.png");

    // The same tab then shows a page that is there, and the missing page is let go.
    std::weak_ptr<page::ZEUIPage> missing = page;
    // The local shared pointer has to go first: while it is held, the weak pointer below could not
    // expire whatever the browser does.
    page.reset();
    frame::ZECommonFunction::getInstance().navigate(std::string("etc/pages/monitor_1/monitor_1.xml"));
    ASSERT_TRUE(kit.waitUntil([&] { return activePage() && activePage()->name() == "monitor_1"; }));
    EXPECT_TRUE(kit.waitUntil([&] { return missing.expired(); })) << "the missing page stays alive";

    // A dialog of a missing page shows the same page rather than an empty dialog.
    inModal(
        [] {
            frame::ZECommonFunction::getInstance().navigate(std::string(
                "etc/pages/library/nosuchdialog.xml?targetbrowser=dialog&frame={{0,0},{500,300}}"));
        },
        [](platform::Window& modal, page::ZEUIPage* shownPage) {
            ASSERT_TRUE(shownPage);
            EXPECT_EQ(shownPage->name(), "missingpage");
            render(modal, "missing-page-dialog.png");
        });
}

// Both menu items open the same page, systemSettings, and differ in the view shown. The widget one
// row expects visible is the one the other row expects hidden, so opening the wrong view fails in
// either case.
TEST_F(PageLibrary, TheSettingsMenuItemsOpenTheDialogOnTheirView) {
    struct Case {
        void (ZEUIMainWindow::*open)();
        const char* shown;
        const char* hidden;
        const char* png;
    } const cases[] = {
        {&ZEUIMainWindow::doSystemSettings, "showTabs", "curCommands", "settings-sys.png"},
        {&ZEUIMainWindow::doRainbowSettings, "curCommands", "showTabs", "settings-rainbow.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.png);
        inModal([&] { ((*first).*c.open)(); },
                [&](platform::Window& modal, page::ZEUIPage* page) {
                    ASSERT_TRUE(page);
                    ASSERT_EQ(page->name(), "systemSettings");
                    EXPECT_EQ(modal.contentView()->frame().size, platform::Size(850, 665));
                    auto shown = page->getWidgets(c.shown), hidden = page->getWidgets(c.hidden);
                    ASSERT_TRUE(shown && hidden);
                    EXPECT_FALSE(shown->isHidden());
                    EXPECT_TRUE(hidden->isHidden());
                    render(modal, c.png);
                });
    }
}

TEST_F(PageLibrary, TheSettingsControlsWriteTheirSettingsAndShowThemAgain) {
    // The account logged in last, with a saved password and both switches on.
    shell::ZELoginConfig& config = shell::ZELoginConfig::defaultLoginConfig();
    auto account = std::make_shared<shell::ZEUserLoginItem>();
    account->userName = "demo";
    account->password = "demo";
    ASSERT_TRUE(config.addUser(account));
    config.getLastLoginInfo()->userName = "demo";
    // Removed, not set to a value, so the page starts from its own defaults for these four
    // settings.
    for (const char* name : {"onlytab", "openLastTabsOnStart", "zoomstep", "rowspace"})
        shell::ZEAppSession::defaultSession().removeSessionItem(name);
    set("ColorScheme", "0");
    const std::string file = (fs::path(HX_SOURCE_DIR) / "pages/etc/pages/library/systemSettings.xml").string();

    auto settings = showSettings(file);
    ASSERT_TRUE(settings);
    EXPECT_TRUE(selected(*settings, "showTabs"));
    EXPECT_TRUE(selected(*settings, "schemeWhite"));
    EXPECT_TRUE(selected(*settings, "autoLogin"));

    // The button is the inverse of its setting: with onlytab absent it shows as selected, and
    // pressing it off stores YES. That is why the fresh load further down expects it unselected.
    press(*settings, "showTabs");
    EXPECT_EQ(item("onlytab"), "YES");
    press(*settings, "openLastTabs");
    EXPECT_EQ(item("openLastTabsOnStart"), "true");
    press(*settings, "schemeBlack");
    EXPECT_EQ(item("ColorScheme"), "12");
    EXPECT_EQ(frame::ZECommonFunction::getInstance().getCurrentColorScheme(), 12);
    // zoomstep starts absent and counts as 0, so two presses give 1 and then 2. One press of
    // rowLess takes rowspace from 0 to -1, so negative steps must be storable.
    press(*settings, "zoomIn");
    press(*settings, "zoomIn");
    EXPECT_EQ(item("zoomstep"), "2");
    press(*settings, "rowLess");
    EXPECT_EQ(item("rowspace"), "-1");
    // Forgetting the password drops it and turns auto-login off.
    press(*settings, "savePassword");
    // These checks read the object handed to addUser, so they hold only if the configuration keeps
    // and changes that same shared account and not a copy.
    EXPECT_FALSE(account->isSavePassword);
    EXPECT_FALSE(account->isAutoLogin);
    EXPECT_FALSE(account->password && !account->password->empty());
    EXPECT_TRUE(config.lastError().empty()) << config.lastError();
    kit.render("page-library/settings-changed.png");

    // Stored in the session file: changed meanwhile, read back from it.
    const fs::path saved = kit.folder / "settings-appsession.xml";
    shell::ZEAppSession& session = shell::ZEAppSession::defaultSession();
    session.serializeSessionInfo(saved.string());
    // Blanking the four values first means that what is read afterwards can only have come from
    // the saved file.
    for (const char* name : {"onlytab", "openLastTabsOnStart", "zoomstep", "rowspace"}) set(name, "");
    session.unserializeSessionInfo(saved.string());
    EXPECT_EQ(item("onlytab"), "YES");
    EXPECT_EQ(item("openLastTabsOnStart"), "true");
    EXPECT_EQ(item("zoomstep"), "2");
    EXPECT_EQ(item("rowspace"), "-1");

    // A fresh load of the dialog shows what was stored.
    kit.close(settings);
    settings = showSettings(file);
    ASSERT_TRUE(settings);
    EXPECT_FALSE(selected(*settings, "showTabs"));
    EXPECT_TRUE(selected(*settings, "openLastTabs"));
    EXPECT_TRUE(selected(*settings, "schemeBlack"));
    EXPECT_FALSE(selected(*settings, "schemeWhite"));
    EXPECT_FALSE(selected(*settings, "savePassword"));
    EXPECT_FALSE(selected(*settings, "autoLogin"));
    EXPECT_EQ(settings->scriptobj()->evaluate("zoomValue.title()").stringValue(), "2");
    EXPECT_EQ(settings->scriptobj()->evaluate("rowValue.title()").stringValue(), "-1");
    // Turning them on again is the login dialog's: here they are off and cannot be pressed on.
    auto* autoLoginBox = dynamic_cast<controls::ZEUIButton*>(settings->getWidgets("autoLogin").get());
    ASSERT_TRUE(autoLoginBox);
    EXPECT_FALSE(autoLoginBox->isEnabled());
    // press also asserts that the button is visible, so the box must be disabled but still shown.
    // The script call after it goes round the control and must be refused as well.
    press(*settings, "autoLogin");
    settings->scriptobj()->evaluate("setAutoLogin(true); setSavePassword(true)");
    EXPECT_FALSE(account->isAutoLogin);
    EXPECT_FALSE(account->isSavePassword);
    kit.close(settings);
}

TEST_F(PageLibrary, TheQuickCommandViewEditsTheBarsCommands) {
    AppDelegate::initRainBowDataSet();
    auto current = data::ZESDBManager::getSDBManager()->dataSetForKey("rainbow_cur_ds");
    auto all = data::ZESDBManager::getSDBManager()->dataSetForKey("rainbow_full_ds");
    ASSERT_TRUE(current && all) << "the quick-command datasets are registered at start";
    const std::string file = (fs::path(HX_SOURCE_DIR) / "pages/etc/pages/library/systemSettings.xml").string();
    auto settings = showSettings(file);
    ASSERT_TRUE(settings);
    // Switches to the quick-command view first, since press fails on a hidden button.
    settings->scriptobj()->evaluate("onChangeView('rainbow')");
    auto curList = std::dynamic_pointer_cast<list::ZEUIListView>(settings->getWidgets("curCommands"));
    auto allList = std::dynamic_pointer_cast<list::ZEUIListView>(settings->getWidgets("allCommands"));
    ASSERT_TRUE(curList && allList);
    // Reads the titles from the shared data set, not from the list widget, so it stays usable
    // after the page is closed and loaded again.
    const auto titles = [&] {
        std::vector<std::string> names;
        for (int64_t row = 0; row < static_cast<int64_t>(current->recordCount()); ++row)
            names.push_back(current->valueForName("title", row).stringValue());
        return names;
    };

    press(*settings, "cmdDefault");
    const std::vector<std::string> defaults = titles();
    ASSERT_GE(defaults.size(), 2u);
    EXPECT_EQ(curList->numberOfRows(), static_cast<int64_t>(defaults.size()));
    // Delete the first, move the new first down, then add a catalogue command that is not on the bar.
    curList->setCursorrow(0);
    press(*settings, "cmdDel");
    EXPECT_EQ(titles().size(), defaults.size() - 1);
    curList->setCursorrow(0);
    press(*settings, "cmdDown");
    // With defaults A, B, C: deleting A leaves B, C, and moving B down gives C, B, so the default
    // at index 1 is again at index 1.
    EXPECT_EQ(titles()[1], defaults[1]);
    // Stays -1 if no catalogue row has the deleted command's title; with several matches the last
    // one is taken.
    int64_t catalogueRow = -1;
    for (int64_t row = 0; row < static_cast<int64_t>(all->recordCount()); ++row)
        if (all->valueForName("title", row).stringValue() == defaults[0]) catalogueRow = row;
    ASSERT_GE(catalogueRow, 0);
    allList->setCursorrow(catalogueRow);
    press(*settings, "cmdAdd");
    press(*settings, "cmdAdd");  // once only
    // Continuing the example, the first press appends A to give C, B, A. The second must change
    // nothing, so the count is back at three with A at the end.
    EXPECT_EQ(titles().size(), defaults.size());
    EXPECT_EQ(titles().back(), defaults[0]);
    kit.render("page-library/settings-quick-commands.png");

    // A fresh load lists the same commands.
    const std::vector<std::string> edited = titles();
    kit.close(settings);
    settings = showSettings(file);
    ASSERT_TRUE(settings);
    curList = std::dynamic_pointer_cast<list::ZEUIListView>(settings->getWidgets("curCommands"));
    ASSERT_TRUE(curList);
    EXPECT_EQ(curList->numberOfRows(), static_cast<int64_t>(edited.size()));
    EXPECT_EQ(titles(), edited);
    press(*settings, "tabRainbow");
    press(*settings, "cmdDefault");
    // The edited order C, B, A survived the reload, so this shows that the default button restores
    // the order as well as the set of commands.
    EXPECT_EQ(titles(), defaults);
    kit.close(settings);
}

TEST_F(PageLibrary, CheckForUpdateSaysWhatItFound) {
    std::vector<std::string> told;
    // The responder stands in for the user: it records each alert's text and answers with the
    // first button. It holds a reference to told, so it must be taken out before the test returns.
    platform::Alert::setHeadlessResponder([&](platform::Alert& alert) {
        told.push_back(alert.messageText());
        return platform::kAlertFirstButtonReturn;
    });
    auto update = browser::ZEUpdate::defaultUpdate();
    // The update object is shared, so its feed address is kept here and put back at the end.
    const std::string feed = update->feedUrl();
    // The default build has no feed: the menu item and the page script both say so.
    update->setFeedUrl("");
    first->performSelector("doCheckUpdate:");
    frame::ZECommonFunction::getInstance().scriptObject()->evaluate("cwindow.doCheckUpdate()");
    // Compared without waiting: with no feed set, each of the two calls must have shown its alert
    // by the time it returns.
    EXPECT_EQ(told, (std::vector<std::string>{browser::ZEUpdate::kNoFeedMessage,
                                              browser::ZEUpdate::kNoFeedMessage}));

    // A configured feed is asked: the running version is the newest, then the feed cannot be reached.
    TestHttpServer server;
    // The feed offers exactly the running version, which must count as up to date and not as
    // something newer.
    server.serve("/feed", "application/json",
                 R"({"results":[{"version":")" + update->runningVersion() + R"(","releaseNotes":"n"}]})");
    update->setFeedUrl(server.url("/feed"));
    // The wait below ends as soon as told is non-empty, so a message left from the earlier step
    // would satisfy it at once.
    told.clear();
    first->performSelector("doCheckUpdate:");
    EXPECT_TRUE(kit.waitUntil([&] { return !told.empty(); }, 10000)) << "no answer from the feed";
    EXPECT_EQ(told, std::vector<std::string>{browser::ZEUpdate::kUpToDateMessage});
    // The server was given only /feed, so this address yields no usable answer and the check must
    // report failure.
    update->setFeedUrl(server.url("/missing"));
    told.clear();
    first->performSelector("doCheckUpdate:");
    EXPECT_TRUE(kit.waitUntil([&] { return !told.empty(); }, 10000)) << "no answer from the feed";
    EXPECT_EQ(told, std::vector<std::string>{browser::ZEUpdate::kCheckFailedMessage});

    update->setFeedUrl(feed);
    platform::Alert::setHeadlessResponder(nullptr);
}

}  // namespace
}  // namespace frame
