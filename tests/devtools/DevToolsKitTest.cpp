// The developer views against the loopback data server: the query workbench runs statements and fills
// its editor from the grammar list and the examples; the query log viewer drives the connection's log.
#include <gtest/gtest.h>

#include <array>

#include "connect/SDBQueryDataPacket.h"
#include "connect/SDBQueryEngine.h"
#include "connect/ZHFCConnectStatus.h"
#include "connect/ZHFCTableBasePacket.h"
#include "controls/XDevEditView.h"
#include "devtools/QueryLayerViews.h"
#include "devtools/ZEUIQueryPanView.h"
#include "page/ZEUIPage.h"
#include "platform/RunLoop.h"
#include "platform/Text.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "tests/kit/PageKit.h"
#include "xbase/XDialog.h"
#include "xbase/XShellServices.h"
#include "xviews/XListView.h"
#include "tests/kit/StandIn.h"

namespace devtools {
namespace {

using platform::Event;
using platform::EventType;

// Fills the engine and table by hand, so no server is needed. The raw times are divided by 1000:
// 1500 gives 1.50ms, and the second figure is the difference of the two counters, 3250 - 1000 =
// 2250, shown as 2.25ms.
TEST(QueryInfo, TimingsWithTwoDecimalsAndTheTablesExtent) {
    auto engine = connection::SDBQueryEngine::initWithName("e", "e");
    engine->queryElapsedTime = 1500;
    engine->performanceCount1 = 1000;
    engine->performanceCount2 = 3250;
    engine->queryEngingTransferSize = 4096;
    connection::ZHFCTableBasePacket table;
    table.tbTotalRows = 120;
    table.firstRow = 0;
    table.endRow = 49;
    table.tbTotalCols = 8;
    table.firstCol = 0;
    table.endCol = 7;
    EXPECT_EQ(QueryInfoText(*engine, table),
              "耗时1.50ms/2.25ms, 大小:4096, 总记录:120, (0-49行); 总列数:8, (0-7列), 总样式列数:0");
    // An error text replaces the whole line, even though the timings and extents are still set.
    table.errorInfo = "no table nowhere";
    EXPECT_EQ(QueryInfoText(*engine, table), "no table nowhere");
}

// Puts a query workbench into the window of an opened page, at the full 800 by 600. Members are
// destroyed in reverse order, so the kit, declared first, outlives the page and the bench.
class Workbench : public ::testing::Test {
  protected:
    void SetUp() override {
        page = kit.open(R"XML(<page name="bench"/>)XML", {800, 600});
        ASSERT_TRUE(page);
        bench = ZEUIQueryPanView::create();
        kit.window()->contentView()->addSubview(bench);
        bench->setFrame({0, 0, 800, 600});
    }
    // Hands the key straight to the bench, so the tests need not give it the focus first.
    void f5() { bench->keyDown(Event::key(EventType::kKeyDown, platform::kVK_F5, 0, {})); }
    std::string info() const { return bench->queryInfoView->stringValue(); }
    // Gives -1 while there is no main query or no table yet, which keeps "no answer" apart from an
    // answer with 0 rows.
    int64_t rows() const {
        auto t = bench->xListView->getMainQueryPacket() ? bench->xListView->getMainQueryPacket()->getTablePacket() : nullptr;
        return t ? t->tbTotalRows : -1;
    }

    kit::PageKit kit;
    std::shared_ptr<page::ZEUIPage> page;
    std::shared_ptr<ZEUIQueryPanView> bench;
};

// Runs four statements in the same bench, one after another. Answers arrive later than the key
// press, so each of the first three waits for a text that the previous run cannot have left
// behind.
TEST_F(Workbench, F5RunsTheStatementAndShowsTimingsOrTheServersError) {
    bench->setQuerySql("select zelkcode,name from md.quote");
    f5();
    // rfind with position 0 tests whether the line starts with the timings' prefix.
    ASSERT_TRUE(kit.waitUntil([&] { return rows() > 0 && info().rfind("耗时", 0) == 0; })) << info();
    EXPECT_NE(info().find("总记录:" + std::to_string(rows())), std::string::npos) << info();
    EXPECT_TRUE(bench->xListView->getDataStringAtRow(0, 0).has_value());

    bench->setQuerySql("select * from ds.datastore");  // a second run shows the latest statement's answer
    f5();
    // The comma after the 7 makes the count exact; a total of 70 would not match.
    ASSERT_TRUE(kit.waitUntil([&] { return info().find("总记录:7,") != std::string::npos; })) << info();

    bench->setQuerySql("select code from nowhere.quote");
    f5();
    // An error line is recognised as text without the timings' prefix. The test for non-empty
    // keeps a merely cleared line from ending the wait.
    ASSERT_TRUE(kit.waitUntil([&] { return !info().empty() && info().rfind("耗时", 0) != 0; })) << info();

    bench->setQuerySql("");
    f5();
    auto query = bench->xListView->getQueryWithIndex(0);
    ASSERT_TRUE(query);
    // The fallback "?" tells a missing statement from one that is present but empty.
    EXPECT_EQ(query->getStringSQL().value_or("?"), "") << "an empty editor commits an empty statement";
}

// Runs the grammar dialog; `choose` acts on its view inside the modal run and returns the end code.
std::string runGrammar(kit::PageKit& kit, ZEUIQueryPanView& bench, std::function<int(ZSQLGrammarView&)> choose) {
    // Posted before the dialog opens, because doZSQLGrammar blocks in its modal run. The task then
    // runs inside that loop, acts on the view and ends it.
    platform::RunLoop::main().post([&kit, choose] {
        auto dialog = std::dynamic_pointer_cast<xbase::XDialog>(platform::Application::shared().modalWindow());
        auto grammar = dialog ? std::dynamic_pointer_cast<ZSQLGrammarView>(dialog->dialogContentView()->dialogView())
                              : nullptr;
        // Stays 0, the code the tests use for Cancel, if the dialog or its view is not found. The
        // modal run is still stopped, so the test cannot hang there.
        int code = 0;
        if (grammar) {
            // The list fills from the server, so the row the tests pick has to arrive before
            // `choose` acts on it.
            kit.waitUntil([&] { return grammar->zsqlList->getDataStringAtRow(2, 3).has_value(); });
            code = choose(*grammar);
        }
        platform::Application::shared().stopModalWithCode(code);
    });
    bench.doZSQLGrammar();
    return bench.getQuerySql();
}

// Confirms without a row, cancels with a row, then confirms with the same row. The editor must
// keep its text through the first two, so all three runs share one starting text.
TEST_F(Workbench, TheGrammarListFillsTheEditorOnlyWhenConfirmedWithARow) {
    bench->setQuerySql("kept");
    EXPECT_EQ(runGrammar(kit, *bench, [](ZSQLGrammarView&) { return 1; }), "kept") << "OK before any row";
    std::string chosen, remark;
    EXPECT_EQ(runGrammar(kit, *bench,
                         [&](ZSQLGrammarView& g) {
                             g.zsqlList->doAction_GoToRow(2);
                             chosen = g.zsqlList->getDataStringAtRow(2, 3).value_or("");
                             remark = g.remarkText->string();
                             return 0;
                         }),
              "kept")
        << "Cancel";
    EXPECT_FALSE(chosen.empty());
    // Picking a row also fills the remark text, where the statement follows a colon and a line
    // break.
    EXPECT_NE(remark.find(":\n" + chosen), std::string::npos) << remark;
    // Picks row 2 again, so the statement noted during the cancelled run is the one expected now.
    EXPECT_EQ(runGrammar(kit, *bench,
                         [](ZSQLGrammarView& g) {
                             g.zsqlList->doAction_GoToRow(2);
                             return 1;
                         }),
              chosen);
}

TEST_F(Workbench, F1FillsTheEditorFromTheExamplesSqlField) {
    bench->setQuerySql("kept");
    std::string offered;
    // Answers the alert in the user's place: waits for the examples in its accessory list, picks
    // the first and notes its "sql" field. 1000 is the answer after which the editor must hold
    // that statement; a missing list or another title answers 1001.
    platform::Alert::setHeadlessResponder([&](platform::Alert& alert) {
        auto list = std::dynamic_pointer_cast<xviews::XListView>(alert.accessoryView());
        if (!list) return 1001;
        kit.waitUntil([&] { return list->getDataStringAtRow(0, 3).has_value(); });
        list->doAction_GoToRow(0);
        offered = list->getCursorRowDataStringAtFieldName("sql").value_or("");
        return alert.messageText() == "应用商店" ? 1000 : 1001;
    });
    bench->keyDown(Event::key(EventType::kKeyDown, platform::kVK_F1, 0, {}));
    // The responder captures locals by reference, so it is removed before the test can return,
    // including through the ASSERT below.
    platform::Alert::setHeadlessResponder(nullptr);
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(bench->getQuerySql(), offered);
}

// The shell's shared timer as the log viewer uses it, recorded.
class RecordingShell : public xbase::XShellServices {
  public:
    std::vector<std::string> calls;
    // Records selector and interval as one string, such as "add loadQueryLog 1000", and starts no
    // timer; the test calls the refresh itself.
    void addObjectCallback(const std::shared_ptr<platform::Object>&, const std::string& selector, int64_t ms) override {
        calls.push_back("add " + selector + " " + std::to_string(ms));
    }
    void removeObject(const platform::Object*) override { calls.push_back("remove"); }
    void showPopoverWithView(const std::shared_ptr<platform::View>&, const std::shared_ptr<platform::View>&, Edge,
                             double, double, const platform::Rect&) override {}
    void closeSharedPopover() override {}
    int64_t colorScheme() const override { return 0; }
};

// Takes one viewer through a whole session with the connection's log: start, refresh, automatic
// refresh, stop, restart, clear and open. Titles, enabled buttons and the recorded timer calls are
// checked along the way.
TEST(QueryLogViewer, StartRefreshAutoRefreshStopClearAndOpen) {
    kit::PageKit kit;
    RecordingShell shell;
    // Declared after the shell it points to, so it is destroyed first and never outlasts it.
    kit::StandIn<xbase::XShellServices> shellStandIn(&shell);
    auto* manager = connection::ZHFCConnectStatus::instance();
    ASSERT_TRUE(manager);
    // The manager is a shared instance. A log still running from elsewhere would make the viewer
    // start with the wrong titles.
    if (manager->isLogStarted()) manager->closeLog();
    {
        auto view = QueryLogView::create();
        std::vector<std::string> opened;
        // Records the path instead of launching an editor, and reports success.
        view->opener = [&](const std::string& path) {
            opened.push_back(path);
            return true;
        };
        EXPECT_EQ(view->btnStartStop->title(), "启动日志");
        EXPECT_FALSE(view->btnClear->isEnabled());
        EXPECT_EQ(view->btnAutoRefresh->title(), "开启自动刷新");

        view->doStartOrStop();
        ASSERT_TRUE(manager->isLogStarted());
        EXPECT_EQ(view->btnStartStop->title(), "停止日志");
        EXPECT_TRUE(view->btnClear->isEnabled() && view->btnRefresh->isEnabled() && view->btnAutoRefresh->isEnabled());
        manager->writeStringLog("select code from md.quote\n");
        // The bytes 0xff and 0xfe never occur in UTF-8, so the viewer has to turn them into
        // something valid before showing the text.
        manager->writeStringLog("bad \xff\xfe bytes\n");
        view->loadQueryLog();
        const std::string text = view->textViewObject.getText();
        EXPECT_NE(text.find("select code from md.quote"), std::string::npos) << text;
        EXPECT_TRUE(platform::isValidUtf8(text));

        // Forgets earlier calls, so the comparison below can demand exactly one entry.
        shell.calls.clear();
        view->autoQueryLog();
        EXPECT_EQ(view->btnAutoRefresh->title(), "停止自动刷新");
        EXPECT_EQ(shell.calls, (std::vector<std::string>{"add loadQueryLog 1000"}));
        view->doStartOrStop();  // stopping the log turns the refresh off
        EXPECT_FALSE(manager->isLogStarted());
        EXPECT_FALSE(view->bAutoRefresh);
        EXPECT_EQ(view->btnAutoRefresh->title(), "开启自动刷新");
        EXPECT_EQ(shell.calls.back(), "remove");

        view->doStartOrStop();
        view->doClear();
        EXPECT_EQ(view->textViewObject.getText(), "");
        view->doOpenWithTextEdit();
        EXPECT_EQ(opened, std::vector<std::string>{manager->getLogFileName()});
        EXPECT_EQ(view->btnOpenWithTextEdit->title(), "用TextEdit打开");
        manager->closeLog();
        // Cleared while the view still exists: the end of this scope releases it, and the single
        // "remove" expected afterwards can then only come from its going away.
        shell.calls.clear();
    }
    EXPECT_EQ(shell.calls, std::vector<std::string>{"remove"}) << "a viewer that goes away leaves the timer";
}

}  // namespace
}  // namespace devtools
