// A chart made in code: its defaults, pane rules, window and cursor, style from formulas; and the
// formula store's cases without a server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "ChartFixture.h"
#include "chart/BuiltinFormulas.h"
#include "chart/ChartText.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "chart/ZEChartServices.h"
#include "chart/ZEFormulas.h"
#include "tests/formula/RunFixture.h"
#include "tests/kit/StandIn.h"

namespace charttest {
namespace {

using chart::XChartView;

// Checks charts built in code and the formula store behind them, with no page and no data server.
// The chart tests put a table of made bars straight into the view and call runFormula or
// applyAnswer themselves, in place of an arriving answer. The store tests run on a temporary
// folder and a fake set of services, which must be installed before the store is reset, since the
// next call for the instance reads the folder. The fake also records uploads, deletions and
// queries, so refused requests can be told from accepted ones. The final test needs a process of
// its own because it is about the order in which statics end.
TEST(ChartModel, AChartMadeInCodeHasTheDefaultsAndThreeBuiltInPanes) {
    auto view = CodeChart();
    EXPECT_EQ(view->chartItems, 150);
    EXPECT_EQ(view->minChartItems, 10);
    EXPECT_EQ(view->edgeItems, 5);
    EXPECT_EQ(view->leftScaleWidth, 55);
    EXPECT_EQ(view->bottomScaleHeight, 21);
    EXPECT_EQ(view->styleMasks, 0x733EC005);
    EXPECT_EQ(view->styleLineMasks, 2056);
    EXPECT_FALSE(view->isFlipped());
    EXPECT_STREQ(view->xChartViewColor.chTitleFontName, "Helvetica Neue");
    ASSERT_EQ(view->arrayCharts.size(), 3u);
    EXPECT_EQ(view->getChartNumber(), 3);
    EXPECT_EQ(view->arrayCharts[2]->name, "MACD");
    // Both sides are in normalised form, because a pane gives back its formula normalised, not as
    // it was typed. The built-in is found here by a lower-case name.
    EXPECT_EQ(view->getFormulaAtLineViewIndex(2),
              chart::NormaliseFormula(chart::BuiltinFormula("macd"), true));
    // Variable names are matched by case, so the lower-case spelling on the next line finds
    // nothing.
    EXPECT_EQ(view->getVarialValue("ZelkCode"), "600000.SH");
    EXPECT_EQ(view->getVarialValue("zelkcode"), std::nullopt);
    // Indexes outside the three panes are answered with an empty string, no value or a null
    // pointer, depending on the call.
    EXPECT_EQ(view->getFormulaAtLineViewIndex(-1), "");
    EXPECT_EQ(view->getFormulaNameAtLineViewIndex(3), std::nullopt);
    EXPECT_EQ(view->lineViewAtIndex(3), nullptr);
    EXPECT_FALSE(chart::BuiltinFormula("BOLL"));
}

TEST(ChartModel, PaneRules) {
    auto view = CodeChart();
    auto pane = view->arrayCharts[1];
    // Index -1 appends, so the pane now holds its volume line at 0 and A at 1. That is why the
    // first append in the table answers 2.
    pane->setFormula(std::string("A:CLOSE;"), std::string(), -1, std::string("A"), false);
    struct Case {
        int64_t index;
        int64_t answered;
        size_t count;
    } appends[] = {{-1, 2, 3}, {7, 3, 4}, {-3, 4, 5}, {0, 0, 5}};
    // Negative indexes and ones past the end append and answer the new position; index 0 exists
    // and is answered as it is. Starting from two line objects, the three appends make five.
    for (const auto& c : appends)
        EXPECT_EQ(pane->setFormula(std::string(), std::string(), c.index, std::string("X"), false),
                  c.answered)
            << c.index;
    EXPECT_EQ(pane->arrayLineObjects.size(), 5u);
    // An empty formula at 0 renames the line object and keeps its formula.
    EXPECT_EQ(pane->getLineObjectAtIndex(0)->name, "X");
    EXPECT_EQ(pane->getLineObjectAtIndex(0)->getFormula(),
              chart::NormaliseFormula(chart::BuiltinFormula("VOL"), true));
    EXPECT_EQ(pane->setStatFormula(std::string("S"), 9), 9);
    // Five objects have indexes 0 to 4, so 5 is refused and 4 is the last one that can go.
    EXPECT_FALSE(pane->removeLineObjectAtIndex(5));
    EXPECT_TRUE(pane->removeLineObjectAtIndex(4));

    // The main pane keeps its main series; another pane's goes and the next becomes main.
    auto mainSeries = view->arrayCharts[0]->getLineObjectAtIndex(0);
    EXPECT_FALSE(view->arrayCharts[0]->deleteObjectLine(mainSeries));
    // Fetched before the deletion, to show that this same object moves up to index 0.
    auto second = pane->getLineObjectAtIndex(1);
    EXPECT_TRUE(pane->deleteObjectLine(pane->getLineObjectAtIndex(0)));
    EXPECT_EQ(pane->getLineObjectAtIndex(0), second);
    // The object lives in the main pane, and a pane deletes none but its own.
    EXPECT_FALSE(pane->deleteObjectLine(mainSeries));

    // The pane count is clamped to 1 at the low end and 10 at the high end: 0 becomes 1, and 12
    // becomes 10.
    view->setChartNumber(0);
    EXPECT_EQ(view->getChartNumber(), 1);
    view->setChartNumber(12);
    EXPECT_EQ(view->getChartNumber(), 10);
}

TEST(ChartModel, StyleFromTheMainFormula) {
    auto view = CodeChart();
    const int64_t before = view->styleMasks;
    view->setFormula(std::string("A:CLOSE;"), std::string(), 0, false);
    formula_test::ChartTable table(formula_test::MakeBars(40));
    // Takes the place of a server answer, so the formula can run at once.
    view->sdbData = table.table;
    EXPECT_EQ(view->runFormula(), 0);
    // The formula has no style instruction, so running it must leave the mask as it was.
    EXPECT_EQ(view->styleMasks, before);
    EXPECT_EQ(view->checkChartStyleChange(), 0);
    int64_t flag = 0;
    // Value 0 clears the bit and is answered with 1; value 2 is answered with 0. The flag is
    // passed by address, hence its reset between the two calls.
    EXPECT_EQ(view->setStyleMask(XChartView::kScaleRight, 0, &flag), 1);
    EXPECT_EQ(view->styleMasks & XChartView::kScaleRight, 0);
    flag = 0;
    EXPECT_EQ(view->setStyleMask(XChartView::kScaleRight, 2, &flag), 0);
    // Modifying a style toggles it, so the second call brings the title back.
    view->modifyStyle(XChartView::kDisplayDataTitle);
    EXPECT_FALSE(view->titleVisible);
    view->modifyStyle(XChartView::kDisplayDataTitle);
    EXPECT_TRUE(view->titleVisible);
    view->setTitleBoxFormula(std::string("T"));
    EXPECT_TRUE(view->hasTitleBox());
    view->setTitleBoxFormula(std::nullopt);
    EXPECT_FALSE(view->hasTitleBox());
}

TEST(ChartModel, WindowAndCursor) {
    auto view = CodeChart();
    view->setFormula(std::string("A:CLOSE;"), std::string(), 0, false);
    formula_test::ChartTable table(formula_test::MakeBars(600));
    view->sdbData = table.table;
    view->applyAnswer(1);
    EXPECT_EQ(view->nTotalItems, 600);
    // The window holds 150 slots, 5 of them left empty after the last bar: 600 + 5 - 150 = 455.
    // The cursor starts on the last bar, 599.
    EXPECT_EQ(view->beginIndex, 600 + 5 - 150);
    EXPECT_EQ(view->cursorIndex, 599);
    view->beginIndex = 100;
    // Asking for the window already shown counts as no change.
    EXPECT_FALSE(view->setChartBegin(100, 150));
    view->setChartCursorIndex(500, -1);
    // Bar 500 lies right of the window 100 to 249, which moves just far enough to make it the last
    // slot: 500 - 150 + 1 = 351.
    EXPECT_EQ(view->beginIndex, 351);
    view->setChartCursorIndex(500, 1);
    EXPECT_EQ(view->cursorIndex, 500);
    // Intraday: no zooming or moving, the whole x-scale.
    view->setchartType(1);
    EXPECT_EQ(view->styleMasks & XChartView::kScaleZooming, 0);
    EXPECT_EQ(view->beginIndex, 0);
    EXPECT_EQ(view->chartItems, view->scaleX.nEnd + 1);
}

class FormulaStore : public ::testing::Test {
  protected:
    // The process id keeps parallel runs apart, and the folder is emptied first in case an earlier
    // run left files. The fake goes in before the reset, so that the next store is built on it.
    void SetUp() override {
        services.folder =
            (std::filesystem::temp_directory_path() / ("hx-formulas-" + std::to_string(::getpid()))).string();
        std::filesystem::remove_all(services.folder);
        std::filesystem::create_directories(services.folder + "/formulas");
        servicesStandIn.emplace(&services);
        chart::ZEFormulas::resetInstance();
    }
    // Reverse of the set-up: the store ends while the services it was built on are still in place,
    // and the folder goes last.
    void TearDown() override {
        chart::ZEFormulas::resetInstance();
        servicesStandIn.reset();
        std::filesystem::remove_all(services.folder);
    }
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before a store reads it.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(services.folder + "/formulas/" + name) << text;
    }
    FakeServices services;
    std::optional<kit::StandIn<chart::ZEChartServices>> servicesStandIn;
};

TEST_F(FormulaStore, Cases) {
    write("KLINEINDEX.SUB1.KDJ.xml",
          R"(<formula name="KDJ" Type="sub" keywords="KDJ 随机" formula="K:1;"/>)");
    write("IndexType.XML", R"(<formula name="no"/>)");
    write("broken.xml", "<formula");
    auto store = chart::ZEFormulas::instance();
    // Three files lie in the folder but one formula is loaded: the index type list is passed over
    // despite being well-formed, and the broken file is skipped without spoiling the rest.
    EXPECT_EQ(store->dicFormula.size(), 1u);
    // Ids are looked up without regard to case, while the stored id keeps the file's spelling.
    EXPECT_EQ(store->getFormula("klineindex.sub1.kdj"), "K:1;");
    EXPECT_EQ(store->getFormula("KLINEINDEX.SUB1.KDJ", "id"), "KLINEINDEX.SUB1.KDJ");
    EXPECT_EQ(store->getFormula("KLINEINDEX.SUB1.KDJ", "type"), "sub");

    // The type numbers overlap: a day chart's sub index belongs to both 3 and 6, a minute sub
    // index to 6 but not to 3. An id without dots belongs to no family tried here.
    struct Family {
        const char* id;
        int64_t type;
        bool yes;
    } families[] = {{"KLINEINDEX.SUB1.KDJ", 3, true},        {"KLINEINDEX.SUB1.KDJ", 6, true},
                    {"KLINEINDEX.SUB1.KDJ", 1, false},       {"minuteindex.minutesub.VOL", 6, true},
                    {"minuteindex.minutesub.VOL", 3, false}, {"klineindex.main.MA", 2, true},
                    {"klineindex.main.MA", 7, false},        {"nodot", 1, false}};
    for (const auto& f : families)
        EXPECT_EQ(chart::ZEFormulas::isFormulaAsType(f.id, f.type), f.yes) << f.id << f.type;

    // The first row takes its type from the formulatype head, lower-cased to main; the last has no
    // such head and becomes sub. The prefix is accepted as User and as user.
    struct Update {
        const char* id;
        const char* name;
        const char* formula;
        bool stored;
        const char* type;
    } updates[] = {
        {"User.abc.123", "A", "formulatype:MAIN;A:1;", true, "main"},
        {"User.x.1.2", "B", "", false, ""},
        {"klineindex.main.MA", "MA", "", false, ""},
        {"User.t.1", "", "", false, ""},
        {"User.a/..\\b.1", "C", "", false, ""},
        {"user.t.9", "D", "A:1;", true, "sub"},
    };
    for (const auto& u : updates) {
        EXPECT_EQ(store->updateFormula(std::string(u.id), std::string(u.name), std::string("d"),
                                       std::string(u.formula), std::string(), std::string()),
                  u.stored)
            << u.id;
        if (u.stored) {
            EXPECT_EQ(store->getFormula(u.id, "type"), u.type) << u.id;
        }
    }
    // Refused updates must not reach the services, so just the two stored ids appear, in the order
    // they were stored.
    EXPECT_EQ(services.uploads, (std::vector<std::string>{"User.abc.123", "user.t.9"}));
    // The index type is the middle part of the id, abc in User.abc.123.
    EXPECT_EQ(store->getFormula("USER.ABC.123", "indextype"), "abc");
    EXPECT_TRUE(
        store->updateServerFormulas("User.t.1", std::string("名"), std::string("A:1;"), std::string()));
    // The name read back is the last part of the id, 1, and not the name passed in.
    EXPECT_EQ(store->getFormula("User.t.1", "name"), "1");
    EXPECT_EQ(store->getFormula("User.t.1", "sql"), chart::ZEFormulas::kDefaultPreviewSql);
    EXPECT_FALSE(store->updateServerFormulas("abc", std::string("x"), std::string(), std::string()));
    // Ids with path separators or a line break are refused, and the list of deletions below shows
    // that neither got as far as the services.
    EXPECT_FALSE(store->deleteFormula("User.t.1/../../x"));
    EXPECT_FALSE(store->deleteFormula("a\nb"));
    EXPECT_TRUE(store->deleteFormula("User.t.1"));
    EXPECT_EQ(services.deletes, (std::vector<std::string>{"User.t.1"}));
    // An empty index type becomes MyIndex. The 13 characters compared are the fixed prefix, and
    // what follows it is left open.
    EXPECT_EQ(chart::ZEFormulas::createUserFormulaID(std::string("")).substr(0, 13), "User.MyIndex.");
}

TEST_F(FormulaStore, AnEmptyFolderIsReadOncePerLoginAndOnlyAParsingParameterFileReplacesTheLocalOne) {
    auto store = chart::ZEFormulas::instance();
    EXPECT_TRUE(store->dicFormula.empty());
    ASSERT_EQ(services.queries.size(), 1u);
    EXPECT_EQ(services.queries[0],
              "select * from userdb.user/serialize fixed '7' where filename='formulaparams.xml'");
    // The folder is still empty, yet asking again under the same login sends no second query.
    chart::ZEFormulas::instance();
    chart::ZEFormulas::instance();
    EXPECT_EQ(services.queries.size(), 1u);

    const std::string local = services.folder + "/serialize/formulaparams.xml";
    std::filesystem::create_directories(services.folder + "/serialize");
    std::ofstream(local) << "<params old=\"1\"/>";
    // Plays the server's answer with a cut-off document. It doesn't parse, so the local file must
    // survive as it was.
    services.pendingParams(std::string("<params"));
    std::ifstream in(local);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "<params old=\"1\"/>");

    // A new login serial makes the store ask again, and this time the answer parses and replaces
    // the file.
    services.login = 2;
    chart::ZEFormulas::instance();
    ASSERT_EQ(services.queries.size(), 2u);
    services.pendingParams(std::string("<params new=\"1\"/>"));
    std::ifstream again(local);
    std::string replaced((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(replaced, "<params new=\"1\"/>");
}

TEST_F(FormulaStore, AFetchRunsItsCallbackOnceTheFileIsThere) {
    write("MA.xml", R"(<formula name="MA" formula="M:MA(C,5);"/>)");
    auto store = chart::ZEFormulas::instance();
    // The store has already read MA.xml from the folder. Emptying it proves that the formula found
    // afterwards came in through the fetch.
    store->dicFormula.clear();
    std::string got;
    store->getFormulaFromServer("MA", [&](const std::string& id) { got = id; });
    EXPECT_EQ(got, "MA");
    EXPECT_EQ(store->getFormula("ma"), "M:MA(C,5);");
}

TEST_F(FormulaStore, TwoRequestsForOneFileBothGetTheirCallback) {
    write("MA.xml", R"(<formula name="MA" formula="M:MA(C,5);"/>)");
    auto store = chart::ZEFormulas::instance();
    // Holding the downloads back leaves the first request still open when the second arrives.
    services.deferDownloads = true;
    std::vector<std::string> got;
    store->getFormulaFromServer("MA", [&](const std::string& id) { got.push_back("first " + id); });
    store->getFormulaFromServer("ma", [&](const std::string& id) { got.push_back("second " + id); });
    // How many downloads the store starts for the two requests is left open; what counts is that
    // both callbacks run, each with the id as its caller spelled it.
    ASSERT_FALSE(services.downloads.empty());
    // Walks the live list, so a download that started another while running would invalidate the
    // loop.
    for (auto& download : services.downloads) download();
    EXPECT_EQ(got, (std::vector<std::string>{"first MA", "second ma"}));
}

// A start-up kept in a static is made before the store's first use and ends after it at exit; its
// reset of the store must not release the store again (a sanitized build sees the double release).
TEST(FormulaStoreAtExit, AResetFromAStaticMadeBeforeTheStoreIsSafe) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: the store not yet used
    // std::exit runs the destructors of statics, which is the moment under test. A crash there
    // would end the child with something other than exit code 0.
    EXPECT_EXIT(
        {
            static struct ShutDown {
                ~ShutDown() { chart::ZEFormulas::resetInstance(); }
            } shutDown;
            chart::ZEFormulas::scriptInstance();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace charttest
