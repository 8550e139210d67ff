// A chart loaded from a page against the loopback data server: the one statement it sends, its panes'
// outputs against the formula interface, the window and cursor after answers and pushes, scrolling
// back, a code change, the extra query of a formula, and answers that must leave a working chart.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "ChartFixture.h"
#include "chart/ChartText.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "chart/ZEChartServices.h"
#include "chart/ZEFormulas.h"
#include "connect/SDBQueryDataPacket.h"
#include "containers/XFormulaEditView.h"
#include "controls/XDevEditView.h"
#include "frame/FrameServices.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/RunLoop.h"
#include "platform/script/ScriptContext.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/TextView.h"
#include "server/market/UserTables.h"
#include "tests/kit/PageKit.h"
#include "widgets/ZEMenu.h"
#include "xbase/XDialog.h"

namespace charttest {
namespace {

using chart::XChartView;

// Three panes: "main" holds two line objects, its own formula list and the superposed MA30, while
// VOL and MACD hold one each. The items of sersqlparam return in the query text: dbName, tbName
// and tbCycle make up md.quote/day, and ZelkCode is the fixed key. Several tests search and
// replace pieces of this text, so a change of wording here must be carried into their search
// strings.
const char* const kPage = R"(<page name="chartpage">
  <chart name="k" sersqlparam="dbName:md;tbCycle:day;tbName:quote;ZelkCode:600000.SH">
    <chartindex name="main" formulas="MA5:MA(MATCH,5);MA10:MA(MATCH,10);STICKLINE(MATCH&gt;=OPEN,HIGH,LOW,1,1),COLORShine;">
      <superpose name="MA30" formulas="MA30:MA(MATCH,30);"/>
    </chartindex>
    <chartindex name="VOL" formulas="VOL:VOLUME;MAV:MA(VOLUME,5);"/>
    <chartindex name="MACD" formulas="DIF:EMA(MATCH,12)-EMA(MATCH,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;"/>
  </chart>
</page>)";

// Builds the exact text the chart sends. Answers on the loopback server are registered and pushed
// under this text, so a difference in spacing or order would leave the chart without its answer.
// Only the row count and the code vary: the tests use 270 for the first load and 420 after a
// request for older rows.
std::string Statement(int rows, const std::string& code = "600000.SH") {
    return "qselect row -1 to -" + std::to_string(rows) + " * from md.quote/day fixed '" + code +
           "' where _date>19000101 latency(50)";
}

// Shared fixture: a test registers its answers first, then opens the page through shownChart,
// since the chart sends its query on loading. From then on the test steps forward by waiting on
// the chart's own state, never by assuming that an answer has already arrived.
class ChartPage : public ::testing::Test {
  protected:
    // Gives null when the page does not open or when widget "k" is not a chart, so callers assert
    // the result before using it. The page is kept in the fixture, and a second call in one test
    // replaces it.
    std::shared_ptr<XChartView> shownChart(const std::string& xml = kPage) {
        page = kit.open(xml, {600, 400});
        if (!page) return nullptr;
        return std::dynamic_pointer_cast<XChartView>(page->getWidgets("k"));
    }
    // The count runs from the creation of the chart and includes pushes, so n is a running total:
    // 1 for the first load, 2 after the first push or second query. Using "at least" keeps the
    // wait from missing its moment when two answers arrive close together.
    bool waitAnswers(const std::shared_ptr<XChartView>& chart, int64_t n) {
        return kit.waitUntil([&] { return chart->answers >= n; });
    }
    // Every line object's outputs equal a run of its formula through the formula interface.
    void expectOutputsMatchInterface(XChartView& chart) {
        // One scale is shared by all the runs, as the panes of a chart share one x-axis. It is
        // declared before the runs, so it outlives the objects that were given its address.
        formula::scaleXData scale{};
        std::vector<std::unique_ptr<ReferenceRun>> runs;
        for (const auto& pane : chart.arrayCharts) {
            for (const auto& object : pane->arrayLineObjects) {
                // True for one object only, the first of the first pane. The order of the loops
                // makes it the first to run, ahead of every object that shares the scale.
                const bool main = pane->chartIndex() == 0 && object->lineObjectIndex == 0;
                auto run = std::make_unique<ReferenceRun>(&chart.sdbData, &scale, *object, main);
                EXPECT_EQ(OutputTypes(object->getOrgData()), OutputTypes(run->data)) << object->name;
                EXPECT_EQ(BaseLines(object->getOrgData()), BaseLines(run->data)) << object->name;
                // Two empty results would compare equal above, so at least one output is demanded.
                // This also means that a chart with a formula that does not compile cannot be
                // checked with this method.
                EXPECT_GT(object->getOrgData().nOutputs, 0) << object->name;
                runs.push_back(std::move(run));
            }
        }
        // The reference runs must arrive at the same item count as the chart, which ties the
        // outputs to the same x-axis and not just to equal values.
        EXPECT_EQ(scale.nTotalItems, chart.scaleX.nTotalItems);
        formula::HHFormulaInterface::releaseScaleX(&scale);
    }

    // Declared before the page because members are destroyed in reverse order: the page goes
    // first, while the kit that opened it still exists.
    kit::PageKit kit;
    std::shared_ptr<page::ZEUIPage> page;
};

TEST_F(ChartPage, LoadsQueriesOnceAndRunsEveryPaneOverTheAnswer) {
    // Registered before the page opens, because the chart queries as it loads. The two numbers are
    // the rows in the answer and the rows the table claims to have, here 270 of 300.
    EXPECT_TRUE(kit.server().setAnswer(Statement(270), DailyBars(270, 300)));
    auto chart = shownChart();
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->arrayCharts.size(), 3u);
    EXPECT_EQ(chart->arrayCharts[0]->name, "main");
    EXPECT_EQ(chart->arrayCharts[0]->arrayLineObjects.size(), 2u);
    ASSERT_TRUE(waitAnswers(chart, 1));
    // The number of rows asked for, not the number received; the next check covers the latter. The
    // two differ when the server has fewer rows than the request.
    EXPECT_EQ(chart->queryItems, 270);
    EXPECT_EQ(chart->sdbData.nTbRows, 270);
    EXPECT_STREQ(chart->sdbData.chFixedKey, "600000.SH");
    // The x-scale spans the 270 rows held, not the table's 300.
    EXPECT_EQ(chart->scaleX.nTotalItems, 270);
    // Rows the server still has beyond those held: 300 - 270 = 30. Later scrolling relies on this
    // count to decide whether another query is worthwhile.
    EXPECT_EQ(chart->olderRows, 30);
    expectOutputsMatchInterface(*chart);
    // A full answer: the window ends with the edge slots after the newest item; the cursor on it.
    EXPECT_EQ(chart->beginIndex, 270 + 5 - 150);
    // Item indexes start at zero, so the newest of 270 items is 269.
    EXPECT_EQ(chart->cursorIndex, 269);
    EXPECT_EQ(chart->nTotalItems, 270);
    kit.render("chart-page.png");
}

TEST_F(ChartPage, PushedBarsRerunFormulasAndMoveTheWindowOnlyByTheFollowRules) {
    ASSERT_TRUE(kit.server().setAnswer(Statement(270), DailyBars(270, 300)));
    auto chart = shownChart();
    ASSERT_TRUE(chart);
    ASSERT_TRUE(waitAnswers(chart, 1));

    // A changed last bar while the window reaches the end: formulas rerun, the window stays at the end.
    ASSERT_EQ(kit.server().pushAnswer(Statement(270), DailyBars(270, 300, 5)), 1u);
    // A push raises the same counter as a reply to a query, so the second answer here is the
    // pushed one.
    ASSERT_TRUE(waitAnswers(chart, 2));
    expectOutputsMatchInterface(*chart);
    // Still 270 + 5 - 150 = 125: the push changed a bar but added none, so following the end gives
    // the same position.
    EXPECT_EQ(chart->beginIndex, 125);
    EXPECT_EQ(chart->cursorIndex, 269);

    // The user looks at older bars (cursor hidden): another push leaves the window where it is.
    chart->beginIndex = 10;
    // With the window starting at 10 and 150 items wide, its end is at 160, well short of the
    // newest bar. The follow rule for a window at the end must therefore not apply.
    chart->cursorIndex = 40;
    ASSERT_EQ(kit.server().pushAnswer(Statement(270), DailyBars(270, 300, 9)), 1u);
    ASSERT_TRUE(waitAnswers(chart, 3));
    expectOutputsMatchInterface(*chart);
    // Had the push been followed, the begin would have jumped back to 125 and the cursor to 269.
    EXPECT_EQ(chart->beginIndex, 10);
    EXPECT_EQ(chart->cursorIndex, 40);
}

TEST_F(ChartPage, ScrollingBackAsksForTheNeedPlus120Rows) {
    ASSERT_TRUE(kit.server().setAnswer(Statement(270), DailyBars(270, 300)));
    // Registered in advance under the larger row count. The table has only 300 rows, so the answer
    // to a request for 420 holds 300.
    ASSERT_TRUE(kit.server().setAnswer(Statement(420), DailyBars(300, 300)));
    auto chart = shownChart();
    ASSERT_TRUE(chart);
    ASSERT_TRUE(waitAnswers(chart, 1));
    // Within the rows held the window moves without a query.
    EXPECT_TRUE(chart->setChartBegin(10, 150));
    EXPECT_EQ(chart->queryItems, 270);
    // At the oldest row held, 30 older rows on the server: 300 rows are needed, more than the 270
    // asked for.
    EXPECT_TRUE(chart->setChartBegin(0, 150));
    // The need is the 270 rows held plus the 30 older ones, 300 in all, and the reserve of 120
    // makes 420. The check comes before any wait, so the new request is decided within
    // setChartBegin itself.
    EXPECT_EQ(chart->queryItems, 420);
    ASSERT_TRUE(waitAnswers(chart, 2));
    EXPECT_EQ(chart->sdbData.nTbRows, 300);
    // 300 rows in the table less 300 held leaves none, which is what stops the next call from
    // asking again.
    EXPECT_EQ(chart->olderRows, 0);
    expectOutputsMatchInterface(*chart);
    // Everything held: no further query.
    EXPECT_TRUE(chart->setChartBegin(0, 100));
    // The begin is 0 again, as in the call that did query, but with no older rows left the request
    // stays at 420.
    EXPECT_EQ(chart->queryItems, 420);
}

TEST_F(ChartPage, ScrollingOrZoomingPastTheHeldBarsAsksForTheOlderRows) {
    ASSERT_TRUE(kit.server().setAnswer(Statement(270), DailyBars(270, 300)));
    ASSERT_TRUE(kit.server().setAnswer(Statement(420), DailyBars(300, 300)));
    const std::function<void(XChartView&)> gestures[] = {
        [](XChartView& c) { c.moveChart(200); },   // dragged or scrolled far back
        [](XChartView& c) { c.zoomChart(-300); },  // zoomed out past the oldest bar held
    };
    // The chart fills the page, so that a drag converts points into items.
    std::string filled = kPage;
    // Inserted just before the closing page tag, so the constraints become a child of the page
    // beside the chart. Zero margins on all sides give the chart the full size of the page.
    filled.insert(filled.rfind("</page>"), R"(<constraints>
    <vfl format="H:|-(0)-[k]-(0)-|" views="k"/>
    <vfl format="V:|-(0)-[k]-(0)-|" views="k"/>
  </constraints>
)");
    // Each gesture gets a newly opened page, so both start from 270 rows asked for and an answer
    // count of zero. Reusing the chart would let the second gesture find all 300 rows already
    // held.
    for (const auto& gesture : gestures) {
        // The distance from the start of the array is the gesture's index, 0 or 1, and appears in
        // the message of a failed check.
        SCOPED_TRACE(&gesture - gestures);
        auto chart = shownChart(filled);
        ASSERT_TRUE(chart);
        ASSERT_TRUE(waitAnswers(chart, 1));
        // Added with OR so that the styles the chart already has are kept.
        chart->styleMasks |= XChartView::kScaleZooming | XChartView::kScaleMoving;
        ASSERT_EQ(chart->queryItems, 270);
        gesture(*chart);
        // Both gestures reach further back than the bars held, and the begin stops at 0 instead of
        // going negative. This and the larger request are checked before the second answer
        // arrives.
        EXPECT_EQ(chart->beginIndex, 0);
        EXPECT_EQ(chart->queryItems, 420);
        ASSERT_TRUE(waitAnswers(chart, 2));
        EXPECT_EQ(chart->sdbData.nTbRows, 300);
    }
}

TEST_F(ChartPage, ACodeChangeReloadsTheNewSecurity) {
    ASSERT_TRUE(kit.server().setAnswer(Statement(270), DailyBars(270, 300)));
    // The second security has a shorter history: 270 rows are asked for and 200 come back, which
    // is its whole table.
    ASSERT_TRUE(kit.server().setAnswer(Statement(270, "000001.SZ"), DailyBars(200, 200, 3, "000001.SZ")));
    auto chart = shownChart();
    ASSERT_TRUE(chart);
    ASSERT_TRUE(waitAnswers(chart, 1));
    chart->setZelkcode(std::string("000001.SZ"));
    EXPECT_EQ(chart->getVarialValue("ZelkCode"), "000001.SZ");
    // Waits for the key carried by the data, not for an answer count, because only the key tells
    // which security the rows held belong to. Until the new answer arrives the variable already
    // names the new code while the data may still be the old.
    ASSERT_TRUE(kit.waitUntil([&] { return std::string(chart->sdbData.chFixedKey) == "000001.SZ"; }));
    EXPECT_EQ(chart->sdbData.nTbRows, 200);
    expectOutputsMatchInterface(*chart);
}

TEST_F(ChartPage, HostileAnswersAndFormulasLeaveAWorkingChart) {
    // A fixed key longer than its field is cut at a character boundary; nothing is written past it.
    std::string longKey(197, 'x');
    // One character of three bytes in UTF-8, bringing the key to 197 + 3 = 200 bytes, the length
    // that the log line is expected to report.
    longKey.append("中");
    ASSERT_TRUE(kit.server().setAnswer(Statement(270), DailyBars(270, 300, 0, longKey)));
    // Takes the 9 and the closing bracket out of one formula of the MACD pane; the search string
    // is 15 characters long. The local name hides the fixture's page member, which shownChart
    // still sets.
    const std::string page =
        std::string(kPage).replace(std::string(kPage).find("DEA:EMA(DIF,9);"), 15, "DEA:EMA(DIF,;");
    auto chart = shownChart(page);
    ASSERT_TRUE(chart);
    ASSERT_TRUE(waitAnswers(chart, 1));
    EXPECT_EQ(std::string(chart->sdbData.chFixedKey), std::string(127, 'x'));
    // Only the pane with the broken formula is left without a compiled object. The next check
    // shows that the first pane, fed by the same answer, still produced output.
    EXPECT_FALSE(chart->arrayCharts[2]->arrayLineObjects[0]->hasCompiledObject());
    EXPECT_GT(chart->arrayCharts[0]->arrayLineObjects[0]->getOrgData().nOutputs, 0);

    // A table that claims two billion rows with 270 held: the formulas take room for the rows held.
    ASSERT_EQ(kit.server().pushAnswer(Statement(270), DailyBars(270, 2000000000)), 1u);
    ASSERT_TRUE(waitAnswers(chart, 2));
    // The held count wins over the claimed one, so the output line below has 270 entries and not
    // two billion.
    EXPECT_EQ(chart->scaleX.nTotalItems, 270);
    EXPECT_EQ(BaseLines(chart->arrayCharts[0]->arrayLineObjects[0]->getOrgData())[0].size(), 270u);

    // An answer without rows: the chart keeps working and takes the next answer.
    ASSERT_EQ(kit.server().pushAnswer(Statement(270), DailyBars(0, 0)), 1u);
    // An answer without rows still counts as an answer, so the wait goes on to 3 and the later
    // recovery to 4.
    ASSERT_TRUE(waitAnswers(chart, 3));
    EXPECT_EQ(chart->sdbData.nTbRows, 0);
    ASSERT_EQ(kit.server().pushAnswer(Statement(270), DailyBars(270, 300)), 1u);
    ASSERT_TRUE(waitAnswers(chart, 4));
    EXPECT_EQ(chart->sdbData.nTbRows, 270);

    // Each left its line in the application log.
    ASSERT_TRUE(platform::AppLog::isRunning());
    // The lines must have reached the files before the loop below reads them.
    platform::AppLog::flush();
    std::string log;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kit.folder)) {
        // A match of rfind at position 0 is a "starts with" test, so every regular file whose name
        // begins with "terminal" is read, at any depth. Other files in the test folder are passed
        // over.
        if (!entry.is_regular_file() || entry.path().filename().string().rfind("terminal", 0) != 0) continue;
        std::ifstream in(entry.path());
        log.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(log.find("fixed key of 200 bytes cut to fit 127 bytes"), std::string::npos);
    EXPECT_NE(log.find("answer without rows"), std::string::npos);
    EXPECT_NE(log.find("formula MACD does not compile"), std::string::npos);
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

TEST_F(ChartPage, AFormulaReadingAnotherSecurityHasItsOwnQueryWhoseAnswerRerunsIt) {
    // The statement as it is sent, which differs from the one written in the formula: the
    // typographic quotes around the code have become plain ones, and latency(500) has been added.
    // The formula needs the other quotes because its statement already stands inside plain quotes.
    const std::string other =
        "qselect row -1 to -100 TIME, MATCH from md.quote/day fixed '000001.SZ' latency(500)";
    ASSERT_TRUE(kit.server().setAnswer(Statement(270), DailyBars(270, 300)));
    ASSERT_TRUE(kit.server().setAnswer(other, DailyBars(100, 100, 4, "000001.SZ")));
    std::string xml = kPage;
    xml.replace(xml.find(R"(<superpose name="MA30" formulas="MA30:MA(MATCH,30);"/>)"), 51,
                R"(<superpose name="MA30" formulas="MA30:MA(MATCH,30);"/>
      <superpose name="SZ" formulas="READSDB:Q:=SDB('qselect row -1 to -100 TIME, MATCH from md.quote/day fixed ‘000001.SZ’'), ScaleX('TIME');SZ:Q.MATCH;"/>)");
    auto chart = shownChart(xml);
    ASSERT_TRUE(chart);
    // Index 0 is the pane's own formula list, 1 is MA30 and 2 is the added SZ.
    auto object = chart->arrayCharts[0]->getLineObjectAtIndex(2);
    ASSERT_TRUE(object);
    ASSERT_EQ(object->getOrgData().nSDBSqlItems, 1);
    auto packet = chart->getQueryWithName("Overlie-2");
    ASSERT_TRUE(packet);
    // The object's own table is watched, because the arrival of the chart's 270 bars says nothing
    // about this second query.
    ASSERT_TRUE(kit.waitUntil([&] { return object->getOrgData().pSDBSql[0].table.nTbRows == 100; }));
    EXPECT_STREQ(object->getOrgData().pSDBSql[0].table.chFixedKey, "000001.SZ");
    EXPECT_TRUE(object->hasCompiledObject());
    // The formula has two statements but one line: the part assigned with := is an intermediate
    // value, and only SZ is drawn.
    EXPECT_EQ(BaseLines(object->getOrgData()).size(), 1u);
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

TEST_F(ChartPage, PageScriptsReachTheFormulaStoreAndAKdjPaneTakesTheStoresFormula) {
    // Written before the page opens, so that the store can supply the formula when the pane is
    // built.
    kit.write(
        "data/users/demo/formulas/KDJ.xml",
        R"(<formula name="KDJ" description="随机指标" type="sub" keywords="KDJ" formula="K:MA(MATCH,3);D:MA(K,3);"/>)");
    ASSERT_TRUE(kit.server().setAnswer(Statement(270), DailyBars(270, 300)));
    std::string xml = kPage;
    // A replacement of zero characters is an insertion: the KDJ pane lands before VOL and becomes
    // pane 1 of four. Its own formula, K:MATCH, differs from the stored one on purpose, so the
    // checks below can tell which of the two was taken.
    xml.replace(xml.find(R"(<chartindex name="VOL")"), 0, R"(<chartindex name="KDJ" formulas="K:MATCH;"/>)");
    auto chart = shownChart(xml);
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->arrayCharts.size(), 4u);
    auto kdj = chart->arrayCharts[1]->getLineObjectAtIndex(0);
    ASSERT_TRUE(kdj);
    // The line object holds the stored text with a line break after each statement, whereas the
    // script call further down gets the text without breaks.
    EXPECT_EQ(kdj->getFormula(), "K:MA(MATCH,3);\r\nD:MA(K,3);\r\n");
    EXPECT_EQ(kdj->getFormulaName(), "随机指标");

    auto* script = page->scriptobj();
    ASSERT_TRUE(script);
    // Asked for in lower case although stored as KDJ: lookup by name ignores case. The same holds
    // for the id user.T.1 below.
    EXPECT_EQ(script->evaluate("cformulas.getFormula('kdj')").stringValue(), "K:MA(MATCH,3);D:MA(K,3);");
    EXPECT_EQ(script->evaluate("cformulas.isFormulaMain('KDJ')").boolValue(), false);
    const std::string id = script->evaluate("cformulas.createUserFormulaID('')").stringValue();
    EXPECT_EQ(id.substr(0, 13), "User.MyIndex.");
    // The prefix "User.MyIndex." has 13 characters and the generated part 12, so an id is 25
    // characters long.
    EXPECT_EQ(id.size(), 13u + 12u);
    EXPECT_TRUE(
        script->evaluate("cformulas.updateFormula('User.t.1', 'MYF', '我的', 'A:MA(MATCH,3);', '', '')")
            .boolValue());
    EXPECT_EQ(script->evaluate("cformulas.getFormula('user.T.1')").stringValue(), "A:MA(MATCH,3);");
    EXPECT_FALSE(
        script->evaluate("cformulas.updateFormula('klineindex.main.MA', 'MA', '', '', '', '')").boolValue());
    // An id with path parts in it is refused.
    EXPECT_FALSE(script->evaluate("cformulas.deleteFormula('User.t/../x')").boolValue());

    // The upload leaves the user's row on the server.
    const std::string user = chart::ZEChartServices::instance()->userInnerId();
    auto rowsOnServer = [&] {
        size_t rows = 0;
        // The tables are read on the server's own loop. The result comes back through a captured
        // local, so the call has to finish before rows is returned.
        kit.server().runInLoop([&] {
            rows = kit.server()
                       .userTables()
                       ->select("userdatadb.user/indexformula2/formula", {user, "t"})
                       .rows.size();
        });
        return rows;
    };
    // The upload runs after the script call has returned, so the server is polled until the row is
    // there.
    EXPECT_TRUE(kit.waitUntil([&] { return rowsOnServer() == 1; }));
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

TEST_F(ChartPage, TheShellOpensTheFormulaEditorDialogAndAnOkStoresTheEditAsAUserFormula) {
    ASSERT_TRUE(kit.server().setAnswer(Statement(270), DailyBars(270, 300)));
    auto chart = shownChart();
    ASSERT_TRUE(chart);
    auto* shell = dynamic_cast<frame::ShellChartServices*>(chart::ZEChartServices::instance());
    ASSERT_TRUE(shell);
    // Filled inside the posted block, because the dialog is gone by the time the test can check
    // the title.
    std::string title;
    // Inside the modal run: the dialog shows the formula; the user edits it and presses OK.
    platform::RunLoop::main().post([&] {
        // This block is posted before the script call that opens the dialog, since that call does
        // not return until the dialog closes; posted later, it would never get its turn. A failed
        // ASSERT in here leaves only the block, not the test.
        auto dialog = std::dynamic_pointer_cast<xbase::XDialog>(shell->formulaEditorWindow());
        ASSERT_TRUE(dialog);
        title = dialog->title();
        auto editor = std::dynamic_pointer_cast<containers::XFormulaEditView>(dialog->dialogContentView()->dialogView());
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->getStringFormula(), "A:MA(MATCH,5);");
        kit::snapshot(*dialog, "formula-editor-dialog.png");
        editor->formulaView()->setString("A:MA(MATCH,7);");
        // The editor's close operation, as after a check that passed.
        dialog->dialogContentView()->doClose();
    });
    auto* script = page->scriptobj();
    ASSERT_TRUE(script);
    // Returns after the posted block has closed the dialog, and gives true because the edit was
    // accepted.
    EXPECT_TRUE(
        script
            ->evaluate("cformulas.doModifyFormula('klineindex.main.MA', 'MA', '均线', 'A:MA(MATCH,5);', "
                       "'', '')")
            .boolValue());
    EXPECT_EQ(title, "指标公式编辑器");
    EXPECT_FALSE(shell->formulaEditorWindow());
    // A built-in formula edited becomes a new user formula.
    bool stored = false;
    // The new id is generated, so the record is looked for by its prefix and its edited text. The
    // count test comes first because at() throws on a missing key.
    for (const auto& [id, record] : chart::ZEFormulas::instance()->dicFormula)
        if (chart::EqualsNoCase(id.substr(0, 13), "User.MyIndex.") && record.count("formula") &&
            record.at("formula") == "A:MA(MATCH,7);")
            stored = true;
    EXPECT_TRUE(stored);

    // Cancel stores nothing.
    const size_t before = chart::ZEFormulas::instance()->dicFormula.size();
    platform::RunLoop::main().post([&] {
        if (auto dialog = std::dynamic_pointer_cast<xbase::XDialog>(shell->formulaEditorWindow()))
            dialog->dialogContentView()->doCancel();
    });
    EXPECT_FALSE(
        script->evaluate("cformulas.doModifyFormula('klineindex.main.MA', 'MA', '均线', 'A:1;', '', '')")
            .boolValue());
    EXPECT_EQ(chart::ZEFormulas::instance()->dicFormula.size(), before);
}

TEST_F(ChartPage, AOneRowQueryOfTheShellHoldsOneProviderPerNameUntilItsAnswer) {
    ASSERT_TRUE(kit.server().setAnswer(Statement(270), DailyBars(270, 300)));
    auto chart = shownChart();
    ASSERT_TRUE(chart);
    auto* shell = dynamic_cast<frame::ShellChartServices*>(chart::ZEChartServices::instance());
    ASSERT_TRUE(shell);
    ASSERT_TRUE(kit.server().setAnswer(
        "qselect row -1 to -3 * from md.quote/day fixed '600000.SH' where _date>19000101 latency(50)",
        DailyBars(3, 3, 2)));
    std::vector<std::optional<std::string>> answers;
    // The formula store's own query of the user's parameter file, asked a second after the store was
    // made, is answered first (without the second's wait a loaded machine saw it arrive later).
    const auto start = std::chrono::steady_clock::now();
    // Both conditions are needed: right after the start the count may be zero simply because the
    // store has not asked yet. Once 1200 ms have passed, zero means that its query has been asked
    // and settled.
    ASSERT_TRUE(kit.waitUntil([&] {
        return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(1200) &&
               shell->pendingQueryCount() == 0;
    }));
    const size_t pending = 0;
    // The second query of the name replaces the first, which is never answered.
    for (int i = 0; i < 2; ++i)
        shell->queryFirstRowText(
            "oneRow",
            "qselect row -1 to -3 * from md.quote/day fixed '600000.SH' where _date>19000101 latency(50)",
            "TIME", [&](const std::optional<std::string>& text) { answers.push_back(text); });
    // Checked before the run loop gets a turn, so neither query can have been answered yet. Two
    // calls under one name add one provider, not two.
    EXPECT_EQ(shell->pendingQueryCount(), pending + 1);
    ASSERT_TRUE(kit.waitUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0]);
    // The provider is already released when the wait sees the answer, so a name does not stay
    // occupied after its query.
    EXPECT_EQ(shell->pendingQueryCount(), pending);
}

// A one-row query that fails (a table the server lacks, a statement that does not parse) is answered with
// nothing and lets its provider go.
TEST_F(ChartPage, AOneRowQueryThatFailsIsAnsweredWithNothingAndLetGo) {
    auto chart = shownChart();
    ASSERT_TRUE(chart);
    auto* shell = dynamic_cast<frame::ShellChartServices*>(chart::ZEChartServices::instance());
    ASSERT_TRUE(shell);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(kit.waitUntil([&] {
        return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(1200) &&
               shell->pendingQueryCount() == 0;
    }));
    std::vector<std::optional<std::string>> answers;
    auto take = [&](const std::optional<std::string>& text) { answers.push_back(text); };
    // The two failing queries carry different names. Under one name the second would replace the
    // first, and only one answer would come.
    shell->queryFirstRowText("noTable", "select TIME from md.nosuch", "TIME", take);
    shell->queryFirstRowText("unparsed", "select TIME from where", "TIME", take);
    ASSERT_TRUE(kit.waitUntil([&] { return answers.size() == 2; }));
    // Tests that the optional holds no value, which is how a failure is told from a row whose text
    // is empty.
    EXPECT_FALSE(answers[0]);
    EXPECT_FALSE(answers[1]);
    EXPECT_EQ(shell->pendingQueryCount(), 0u);
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

// Each menu item starts with the title "x", so a changed title shows who handled it: the chart, or
// the script function upd, which writes "script:" and the item's name. The bindings pass the text
// of two plain views on to properties of the chart, one a query parameter and the other the
// command name.
const char* const kMenuPage = R"(<page name="chartpage">
  <view name="cycle" text="day"/>
  <view name="cmd" text="a"/>
  <chart name="k" sersqlparam="dbName:md;tbCycle:day;tbName:quote;ZelkCode:600000.SH" menuupdateui="upd">
    <menu><items>
      <menuItem title="x" name="zhidingriqi"/>
      <menuItem title="x" name="VOL"/>
      <menuItem title="x" name="ma30" mark="zhutudiejia"/>
      <menuItem title="x" name="shanchuhuaxian"/>
      <menuItem title="x" name="custom"/>
    </items></menu>
    <chartindex name="main" formulas="MA5:MA(MATCH,5);">
      <superpose name="MA30" formulas="MA30:MA(MATCH,30);"/>
    </chartindex>
    <chartindex name="VOL" formulas="VOL:VOLUME;"/>
  </chart>
  <bind>
    <propertybind srcobj="cycle" srcprop="text" destobj="k" destprop="tbCycle"/>
    <propertybind srcobj="cmd" srcprop="text" destobj="k" destprop="cmdname"/>
  </bind>
  <script type="text/javascript">function upd(view, item) { item.setTitle('script:' + item.name()); }</script>
</page>)";

TEST_F(ChartPage, TheContextMenuTakesTheChartsStatesAndOtherItemsGoToThePageScript) {
    ASSERT_TRUE(kit.server().setAnswer(Statement(270), DailyBars(270, 300)));
    auto chart = shownChart(kMenuPage);
    ASSERT_TRUE(chart);
    ASSERT_TRUE(waitAnswers(chart, 1));
    auto menu = chart->menuFromNode(chart->xmlNode());
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->numberOfItems(), 5);
    // The rows follow the order of the items in the page's menu, and the loop below pairs them by
    // index.
    struct Case {
        int state;
        const char* title;
        bool enabled;
    } cases[] = {
        {0, "指定日期: 1970/01/01", true},
        {1, "script:VOL", true},  // index items: on for a pane of that name, then the script
        {1, "script:ma30", true},
        {0, "x", false},  // no drawn lines to delete
        {0, "script:custom", true},
    };
    for (int i = 0; i < 5; ++i) {
        auto item = menu->itemAtIndex(i);
        EXPECT_EQ(item->state(), cases[i].state) << i;
        EXPECT_EQ(item->title(), cases[i].title) << i;
        EXPECT_EQ(item->isEnabled(), cases[i].enabled) << i;
    }
    // Page scripts refresh an item through the chart.
    auto lock = std::make_shared<widgets::ZEMenuItem>();
    // This item belongs to no menu; the chart picks the state to show from the item's name alone.
    lock->name = "rowslock";
    chart->rowsCfgLock = true;
    // Makes the item reachable from script under a global name. The chart needs no such step, as
    // the script finds it by its widget name, k.
    page->scriptobj()->setGlobal("lockItem",
                                 platform::Value(std::static_pointer_cast<platform::Object>(lock)));
    page->scriptobj()->evaluate("k.menuUpdateUI(lockItem)");
    EXPECT_EQ(lock->state(), 1);
    // Page scripts reach the chart's cursor date.
    chart->cursorView = chart->arrayCharts[0];
    // Index 0 is the oldest bar held, so the script must get the date of the first generated bar.
    chart->cursorIndex = 0;
    EXPECT_EQ(page->scriptobj()->evaluate("k.getCursorXDateTime()").stringValue(), "20200101");
}

TEST_F(ChartPage, ABoundPropertyBecomesAParameterItemButTheCommandNameDoesNot) {
    ASSERT_TRUE(kit.server().setAnswer(Statement(270), DailyBars(270, 300)));
    // Differs from the first statement only in the cycle, week for day, which is the one parameter
    // the binding changes.
    const std::string week =
        "qselect row -1 to -270 * from md.quote/week fixed '600000.SH' where _date>19000101 latency(50)";
    ASSERT_TRUE(kit.server().setAnswer(week, DailyBars(100, 100)));
    auto chart = shownChart(kMenuPage);
    ASSERT_TRUE(chart);
    ASSERT_TRUE(waitAnswers(chart, 1));
    auto cycle = page->getWidgets("cycle");
    auto cmd = page->getWidgets("cmd");
    ASSERT_TRUE(cycle && cmd);
    cycle->setValueForKeyPath(platform::Value("week"), "text");
    // The items come back sorted by name in byte order, where capitals precede small letters:
    // ZelkCode, last in the page's text, is now first. The check follows the change directly, so
    // the binding takes effect without a wait.
    EXPECT_EQ(chart->sersqlparam, "ZelkCode:600000.SH;dbName:md;tbCycle:week;tbName:quote");
    EXPECT_EQ(chart->getVarialValue("tbCycle"), "week");
    // The weekly answer has 100 rows and the daily one 270, so the row count shows which of them
    // the chart holds.
    ASSERT_TRUE(kit.waitUntil([&] { return chart->sdbData.nTbRows == 100; }));
    cmd->setValueForKeyPath(platform::Value("b"), "text");
    EXPECT_EQ(chart->sersqlparam, "ZelkCode:600000.SH;dbName:md;tbCycle:week;tbName:quote");
    // The command name is not stored as a variable either, so it can neither enter the statement
    // nor cause a new query.
    EXPECT_EQ(chart->getVarialValue("cmdname"), std::nullopt);
}

}  // namespace
}  // namespace charttest
