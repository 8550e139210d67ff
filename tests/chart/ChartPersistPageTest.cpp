// The K-line page against the loopback data server: the page style sheet's chart colours, the chart
// state across a page reload through the saved-view-state service, and index changes whose formulas
// come from the server's formula library first.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ChartFixture.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "chart/XChartViewColor.h"
#include "page/ZEUIPage.h"
#include "platform/script/ScriptContext.h"
#include "tests/kit/PageKit.h"

namespace charttest {
namespace {

using chart::XChartView;

// Builds the page text the tests open. The style argument lands inside the style element after the
// page's own entry, so a test adds a chart entry there; left empty, the chart keeps its scheme's
// colours. The panes are main, VOL and MACD in this order, and the tests index arrayCharts by it.
std::string KlinePage(const std::string& style = "") {
    return R"(<page name="kline"><style><page><backcolor>#FFFFFF</backcolor></page>)" + style +
           R"(</style>
    <chart name="k" isSerialize="true" sersqlparam="dbName:md;tbCycle:day;tbName:quote;ZelkCode:600000.SH">
        <chartindex name="main" formulas="DRAWKLINE(OPEN,HIGH,LOW,MATCH);MA5:MA(MATCH,5);MA10:MA(MATCH,10);MA30:MA(MATCH,30);"/>
        <chartindex name="VOL" formulas="VOL:VOLUME,VOLSTICK;MAV:MA(VOLUME,5);"/>
        <chartindex name="MACD" formulas="DIF:EMA(MATCH,12)-EMA(MATCH,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;"/>
    </chart>
    <constraints>
        <vfl format="H:|-(0)-[k]-(0)-|" views="k"/>
        <vfl format="V:|-(0)-[k]-(0)-|" views="k"/>
    </constraints>
</page>)";
}

// Holds the kit and the open page for one test. The server's bars are registered before a page
// opens, because the chart asks for them as soon as it is shown.
class ChartPersistPage : public ::testing::Test {
  protected:
    // The colour scheme is global to the process, so it is put back to 0 here in case an earlier
    // test left another one.
    void SetUp() override {
        chart::SetChartColorScheme(0);
        ASSERT_TRUE(kit.server().setAnswer(DailyBarsStatement(270), DailyBars(270, 300)));
    }
    // Opens the page and waits for the chart's first answer. The result is null when the page does
    // not load, when k is not a chart, or when no answer comes, so callers assert on it before
    // use. The page stays in the fixture, where the tests reach its script object or close it.
    std::shared_ptr<XChartView> open(const std::string& xml) {
        page = kit.open(xml, {900, 600}, "pages/kline.xml");
        if (!page) return nullptr;
        auto chart = std::dynamic_pointer_cast<XChartView>(page->getWidgets("k"));
        if (chart && !kit.waitUntil([&] { return chart->answers >= 1; })) return nullptr;
        return chart;
    }
    kit::PageKit kit;
    std::shared_ptr<page::ZEUIPage> page;
};

TEST_F(ChartPersistPage, TheStyleSheetsChartEntrySetsTheColoursAndTheChartRedraws) {
    // Line colour 0 is not in the style below, so it has to come out equal to this default.
    const uint32_t before = static_cast<uint32_t>(chart::DefaultChartViewColor().lineColor[0]);
    auto chart = open(KlinePage("<chart><graphBackground>#203040</graphBackground><lineColor3>#FF0000</lineColor3>"
                                "<pointScaleXFontSize>13</pointScaleXFontSize></chart>"));
    ASSERT_TRUE(chart);
    const chart::XChartViewColor& c = chart->xChartViewColor;
    // Chart colours keep red in the low byte and alpha in the high one, so #203040 is stored as
    // 0xFF403020. The style's lineColor3 counts from one and fills lineColor[2].
    EXPECT_EQ(c.graphBackground, 0xFF403020);
    EXPECT_EQ(c.lineColor[2], 0xFF0000FF);
    EXPECT_EQ(static_cast<uint32_t>(c.lineColor[0]), before);
    EXPECT_EQ(c.pointScaleXFontSize, 13);
    kit.render("chart-styled.png");
    // The graph of the VOL pane, away from its bars' tops, shows the style's background.
    const platform::Rect& r = chart->arrayCharts[1]->frame;
    // Samples 55 points in a row three units above the pane's bottom edge. More than 20 must
    // match, which leaves room for bars and grid lines crossing the row.
    int dark = 0;
    for (double x = r.origin.x + 5; x < r.origin.x + 60; x += 1) {
        // The pane's frame is in chart coordinates while the kit reads pixels in window
        // coordinates.
        const platform::Point w = chart->convertPointToView({x, r.origin.y + r.size.height - 3}, nullptr);
        const uint32_t px = kit.pixel(int(w.x), int(std::floor(w.y)));
        dark += (px & 0xFFFFFF) == 0x403020;
    }
    EXPECT_GT(dark, 20);
}

TEST_F(ChartPersistPage, TheChartStateSurvivesAPageReload) {
    auto chart = open(KlinePage());
    ASSERT_TRUE(chart);
    // Three changes to carry over: KDJ takes the last pane's place, index -1 appends a second line
    // object to the main pane, and a style bit is modified. The bit is read back afterwards, so
    // the test does not depend on which way it went.
    chart->onIndexChange(std::string("KDJ"), std::string("K:MA(MATCH,3);"), std::string());
    chart->arrayCharts[0]->setFormula(std::string("M:MATCH;"), std::string(), -1, std::string("MEXTRA"), false);
    chart->modifyStyle(0x01000000);
    const bool grid = chart->styleMasks & 0x01000000;
    kit.close(page);
    chart.reset();

    // The page text is the same as before and still names MACD, so finding KDJ and MEXTRA shows
    // that they came from the saved state.
    chart = open(KlinePage());
    ASSERT_TRUE(chart);
    std::vector<std::string> names;
    for (const auto& pane : chart->arrayCharts) names.push_back(pane->name);
    EXPECT_EQ(names, (std::vector<std::string>{"main", "VOL", "KDJ"}));
    ASSERT_EQ(chart->arrayCharts[0]->arrayLineObjects.size(), 2u);
    EXPECT_EQ(chart->arrayCharts[0]->arrayLineObjects[1]->name, "MEXTRA");
    EXPECT_EQ(bool(chart->styleMasks & 0x01000000), grid);
}

TEST_F(ChartPersistPage, IndexChangesFetchTheirFormulasFromTheServerFirst) {
    kit.write("data/users/demo/formulas/OV.A.xml",
              R"(<formula name="OV" description="叠加" type="main" formula="OV:MA(MATCH,20);"/>)");
    kit.write("data/users/demo/formulas/SUB.B.xml",
              R"(<formula name="SUB" description="副图" type="sub" formula="S:MA(VOLUME,10);"/>)");
    kit.write("data/users/demo/formulas/SUB.C.xml", R"(<formula name="SUBC" type="sub" formula="C:MATCH;"/>)");
    auto chart = open(KlinePage());
    ASSERT_TRUE(chart);
    auto* script = page->scriptobj();
    ASSERT_TRUE(script);
    // Pane 1 is VOL. The formulas arrive later from the server, so the checks wait for the panes
    // to change instead of reading them right after the script.
    script->evaluate("k.replaceFormulas(1, 'SUB.B'); k.overlyingMainIndex('OV.A');"
                     "k.addSubIndex('SUB.C', 'globalThis.subAdded = 1;');");
    ASSERT_TRUE(kit.waitUntil([&] {
        return chart->arrayCharts[1]->name == "SUB.B" && chart->arrayCharts[0]->arrayLineObjects.size() == 2;
    })) << chart->arrayCharts[1]->name << " " << chart->arrayCharts[0]->arrayLineObjects.size();
    // The stored formula text comes back with a line end added.
    EXPECT_EQ(chart->arrayCharts[1]->arrayLineObjects[0]->getFormula(), "S:MA(VOLUME,10);\r\n");
    EXPECT_EQ(chart->arrayCharts[0]->arrayLineObjects[1]->getFormulaID(), "OV.A");
    EXPECT_TRUE(kit.waitUntil([&] { return script->evaluate("globalThis.subAdded === 1").boolValue(); }));
    // The script ran; its formula is not applied.
    EXPECT_EQ(chart->arrayCharts.size(), 3u);
    // The same id again takes the overlay off.
    script->evaluate("k.overlyingOrCancelMainIndex('ov.a');");
    // Checked without waiting: the overlay is gone when the call returns, and ov.a matches OV.A in
    // spite of its case.
    EXPECT_EQ(chart->arrayCharts[0]->arrayLineObjects.size(), 1u);
}

}  // namespace
}  // namespace charttest
