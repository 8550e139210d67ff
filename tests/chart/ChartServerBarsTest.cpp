// The library's K-line page against the data server's own day bars, with no answer made up by the
// test: the bars' "time" is a time axis, the shown bars spread over the chart's width in time order, and
// the chart draws before any colour scheme was applied (a single page outside the shell).
#include <gtest/gtest.h>

#include <string>

#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "chart/XChartViewColor.h"
#include "formula/originalData.h"
#include "page/ZEUIPage.h"
#include "tests/kit/PageKit.h"

namespace charttest {
namespace {

TEST(ChartServerBars, TheLibraryKLinePageDrawsTheServersBarsAlongATimeAxis) {
    kit::PageKit kit;
    auto page = kit.loadFile(HX_SOURCE_DIR "/pages/etc/pages/chart/kline.xml");
    ASSERT_TRUE(page);
    kit.show(page, {1200, 800});
    auto chart = std::dynamic_pointer_cast<chart::XChartView>(page->getWidgets("k"));
    ASSERT_TRUE(chart);
    ASSERT_TRUE(kit.waitUntil([&] { return chart->answers >= 1; }));
    kit.render("chart-server-bars.png");
    ASSERT_FALSE(chart->arrayCharts.empty());
    auto main = chart->arrayCharts[0]->getLineObjectAtIndex(0);
    ASSERT_TRUE(main);
    const formula::scaleXData* x = main->getOrgData().pScaleX;
    ASSERT_TRUE(x);
    EXPECT_EQ(x->nScaleType, 2);
    ASSERT_TRUE(x->piData);
    // Day bars: each later than the one before (a collapsed axis repeats one value).
    for (int i = 1; i <= x->nEnd && i < x->nSize; ++i)
        ASSERT_LT(x->piData[i - 1] & 0xFFFFFFFFFFFF, x->piData[i] & 0xFFFFFFFFFFFF) << i;
    ASSERT_GT(main->endIndex, main->beginIndex + 20);
    const double left = main->getScaleXFromIndex(main->beginIndex);
    const double right = main->getScaleXFromIndex(main->endIndex);
    EXPECT_GT(right - left, chart->bounds().size.width / 2);
    // Candles, lines, sticks and axes, not a white page.
    int drawn = 0;
    for (int y = 0; y < 800; y += 4)
        for (int x = 0; x < 1200; x += 4) drawn += (kit.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(drawn, 2000);
}

}  // namespace
}  // namespace charttest
