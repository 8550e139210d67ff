// Formula texts, icons, last-value flags, title lines and graphic plug-ins on a chart page against
// the loopback data server: the records the formulas write, and the pixels where the chart put them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ChartFixture.h"
#include "chart/ChartScale.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "chart/XChartViewColor.h"
#include "formula/HHMarkOutput.h"
#include "page/ZEUIPage.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/kit/PageKit.h"

namespace charttest {
namespace {

using chart::XChartView;

const char* const kMarksPage = R"(<page name="chartmarks">
  <chart name="k" sersqlparam="dbName:md;tbCycle:day;tbName:quote;ZelkCode:600000.SH">
    <chartindex name="main" formulas="DRAWKLINE(OPEN,HIGH,LOW,MATCH);DRAWICON(MATCH=HHV(MATCH,300),HIGH,-1);DRAWNUMBER(MATCH=HHV(MATCH,300),LOW,3.14159,2);DRAWLASTFLAG(MATCH,'现价',0,COLORWHITE,COLORRED);"/>
    <chartindex name="MACD" formulas="formulaName:MACD;INPUT:SHORT(12,2,200,2,'长周期'), LONG(26,2,200,2,'短周期'), MID(9,2,200,2,'移动平均周期');DIF:EMA(MATCH,SHORT)-EMA(MATCH,LONG), precis4, color1;DEA:EMA(DIF,MID), precis4, color2;MACD:(DIF-DEA)*2,COLORSTICK, precis4, color3;"/>
    <chartindex name="PIE" formulas="pie(MATCH=HHV(MATCH,300),MATCH,OPEN,HIGH,LOW),PieSize(0.8,Fit);"/>
  </chart>
  <constraints>
    <vfl format="H:|-(0)-[k]-(0)-|" views="k"/>
    <vfl format="V:|-(0)-[k]-(0)-|" views="k"/>
  </constraints>
</page>)";

const formula::tagMarkOutput* MarkOutputOf(const chart::XChartLineObject& o, int type) {
    const formula::originalData& d = o.getOrgData();
    for (int r = 0; r < d.nOutputs; ++r)
        if (d.pOutputs[r].nType == type) return &d.pOutputs[r];
    return nullptr;
}

TEST(ChartMarksPage, IconsNumbersFlagsTitlesAndAPieDrawWhereTheRecordsSay) {
    chart::SetChartColorScheme(0);
    kit::PageKit kit;
    ASSERT_TRUE(kit.server().setAnswer(DailyBarsStatement(270), DailyBars(270, 300)));
    auto page = kit.open(kMarksPage, {1200, 800});
    ASSERT_TRUE(page);
    auto chart = std::dynamic_pointer_cast<XChartView>(page->getWidgets("k"));
    ASSERT_TRUE(chart);
    ASSERT_TRUE(kit.waitUntil([&] { return chart->answers >= 1; }));
    kit.render("chart-marks.png");
    ASSERT_EQ(chart->arrayCharts.size(), 3u);
    auto main = chart->arrayCharts[0]->getLineObjectAtIndex(0);
    const formula::tagMarkOutput* icon = MarkOutputOf(*main, 12);
    ASSERT_TRUE(icon);
    ASSERT_GE(icon->Data.Icon.nCount, 1);
    // The first icon in the shown window (the answer holds bars before it).
    int first = 0;
    while (first < icon->Data.Icon.nCount && icon->Data.Icon.pItems[first].nIndex < main->beginIndex) ++first;
    ASSERT_LT(first, icon->Data.Icon.nCount);
    const formula::tagMarkIcon& m = icon->Data.Icon.pItems[first];
    // The red up arrow's apex column, inside its 8 x 8 box above the high.
    const platform::Point at{main->getScaleXFromIndex(m.nIndex) + 4, main->getScaleYFromValue(m.dPrice) + 2};
    const platform::Point w = chart->convertPointToView(at, nullptr);
    bool red = false;
    for (int dy = -1; dy <= 1; ++dy) {
        const uint32_t px = kit.pixel(int(w.x), int(std::floor(w.y)) + dy);
        red |= (px & 0xFF) > 200 && ((px >> 8) & 0xFF) < 80 && ((px >> 16) & 0xFF) < 80;
    }
    EXPECT_TRUE(red) << "icon at " << w.x << "," << w.y;
    EXPECT_TRUE(MarkOutputOf(*main, 14));
    EXPECT_TRUE(MarkOutputOf(*main, 11));
    // The MACD pane's title lists the indicator with its parameters.
    auto macd = chart->arrayCharts[1]->getLineObjectAtIndex(0);
    EXPECT_GT(macd->rectTitle.size.width, 40);
    {
        platform::RecordingContext ctx({1200, 800});
        platform::GraphicsContext::Scope scope(ctx);
        macd->drawLineValueAtIndex(100, chart->arrayCharts[1]->frame);
        const auto texts = ctx.texts();
        ASSERT_GE(texts.size(), 3u);
        EXPECT_EQ(texts[0], "MACD(12,26,9)");
        EXPECT_EQ(texts[1].rfind("DIF", 0), 0u) << texts[1];
        EXPECT_EQ(texts[2].rfind("DEA", 0), 0u) << texts[2];
    }
    // The lower-case pie call reaches the Pie plug-in, whose record type is its id.
    auto pie = chart->arrayCharts[2]->getLineObjectAtIndex(0);
    EXPECT_TRUE(MarkOutputOf(*pie, 56));
}

}  // namespace
}  // namespace charttest
