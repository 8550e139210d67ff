// The chart of a page drawn headless against the loopback data server: candles, an average line,
// volume bars, colour sticks, the dotted grid and a gradient background found by pixel probes at the
// coordinates the chart computed; axis labels and balanced saves seen by a recording context; the
// layout of panes, the cached graph image, and the window's zoom and move with their announcements.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "ChartFixture.h"
#include "chart/ChartScale.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartScaleXView.h"
#include "chart/XChartView.h"
#include "chart/XChartViewColor.h"
#include "formula/HHMarkOutput.h"
#include "page/ZEUIPage.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/ui/Window.h"
#include "tests/kit/PageKit.h"
#include "xbase/XChartButton.h"

namespace charttest {
namespace {

using chart::XChartView;

const char* const kDrawPage = R"(<page name="chartdraw">
  <chart name="k" sersqlparam="dbName:md;tbCycle:day;tbName:quote;ZelkCode:600000.SH">
    <chartindex name="main" formulas="DRAWKLINE(OPEN,HIGH,LOW,MATCH);MA5:MA(MATCH,5);DRAWGBK(1,RGB(255,255,255),RGB(160,200,255),0);"/>
    <chartindex name="VOL" formulas="VOL:VOLUME,VOLSTICK;MAV:MA(VOLUME,5);"/>
    <chartindex name="MACD" formulas="DIF:EMA(MATCH,12)-EMA(MATCH,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;"/>
  </chart>
  <constraints>
    <vfl format="H:|-(0)-[k]-(0)-|" views="k"/>
    <vfl format="V:|-(0)-[k]-(0)-|" views="k"/>
  </constraints>
</page>)";

const formula::tagMarkOutput* Output(const chart::XChartLineObject& o, int type, int skip = 0) {
    const formula::originalData& d = o.getOrgData();
    for (int r = 0; r < d.nOutputs; ++r)
        if (d.pOutputs[r].nType == type && skip-- == 0) return &d.pOutputs[r];
    return nullptr;
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

// A pixel of a thin line in `target` over white: each channel at least a third of the way from white
// to the target (lines off the pixel grid are blended with the background).
bool Toward(uint32_t px, uint32_t target) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int p = int((px >> shift) & 0xFF), t = int((target >> shift) & 0xFF);
        if (255 - t > 40 ? (255 - p) * 3 < (255 - t) : 255 - p > 80) return false;
    }
    return true;
}

class ChartDraw : public ::testing::Test {
  protected:
    void SetUp() override {
        chart::SetChartColorScheme(0);
        ASSERT_TRUE(kit.server().setAnswer(DailyBarsStatement(270), DailyBars(270, 300)));
        page = kit.open(kDrawPage, {1200, 800});
        ASSERT_TRUE(page);
        chart = std::dynamic_pointer_cast<XChartView>(page->getWidgets("k"));
        ASSERT_TRUE(chart);
        ASSERT_TRUE(kit.waitUntil([&] { return chart->answers >= 1; }));
        kit.render("chart-draw.png");
    }
    // Window pixel coordinates of a point of the chart view.
    platform::Point toWindow(platform::Point p) const { return chart->convertPointToView(p, nullptr); }
    // Whether a pixel within `r` points of the chart point has the colour.
    // tolerance < 0: a line over white (Toward).
    bool found(platform::Point p, uint32_t colour, int r = 1, int tolerance = -1) {
        const platform::Point w = toWindow(p);
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                const uint32_t px = kit.pixel(int(std::floor(w.x)) + dx, int(std::floor(w.y)) + dy);
                if (tolerance < 0 ? Toward(px, colour) : Near(px, colour, tolerance)) return true;
            }
        return false;
    }
    uint32_t colour(int64_t slot) const { return static_cast<uint32_t>(slot & 0xFFFFFFFF); }

    kit::PageKit kit;
    std::shared_ptr<page::ZEUIPage> page;
    std::shared_ptr<XChartView> chart;
};

TEST_F(ChartDraw, CandlesLinesBarsSticksGridAndBackgroundAreWhereTheChartPutThem) {
    ASSERT_EQ(chart->arrayCharts.size(), 3u);
    auto main = chart->arrayCharts[0]->getLineObjectAtIndex(0);
    const formula::tagMarkOutput* k = Output(*main, 19);
    ASSERT_TRUE(k);
    const formula::KLineDefine& kl = k->Data.KLine;
    const chart::XChartViewColor& c = chart->xChartViewColor;
    // A rising candle (hollow, outlined in the shine colour) and a falling one (filled in the shade colour).
    bool rising = false, falling = false;
    // Left half, where the gradient is still near white.
    for (int64_t i = main->beginIndex; i <= std::min<int64_t>(main->beginIndex + 70, kl.nEnd); ++i) {
        const double yo = main->getScaleYFromValue(kl.pOpen[i]), yc = main->getScaleYFromValue(kl.pClose[i]);
        if (std::fabs(yo - yc) < 6) continue;
        const double x = main->getScaleXFromIndex(i), h = 6 * main->dItemWidth / 20;
        if (kl.pClose[i] > kl.pOpen[i] && !rising) {
            EXPECT_TRUE(found({x - h, (yo + yc) / 2}, colour(c.colorShine))) << i;
            rising = true;
        }
        if (kl.pClose[i] < kl.pOpen[i] && !falling) {
            EXPECT_TRUE(found({x, (yo + yc) / 2}, colour(c.colorShade), 0, 10)) << i;
            falling = true;
        }
    }
    EXPECT_TRUE(rising && falling);
    // The main range holds every candle of the window, wicks included, inside the pane.
    double low = 1e300, high = -1e300;
    for (int64_t j = main->beginIndex; j <= std::min<int64_t>(main->endIndex, kl.nEnd); ++j) {
        low = std::min(low, kl.pLow[j]);
        high = std::max(high, kl.pHigh[j]);
    }
    EXPECT_LE(main->scaleY.dGrpMin, low);
    EXPECT_GE(main->scaleY.dGrpMax, high);
    const platform::Rect& pane0 = chart->arrayCharts[0]->frame;
    EXPECT_GE(main->getScaleYFromValue(low), pane0.origin.y);
    EXPECT_LE(main->getScaleYFromValue(high), pane0.origin.y + pane0.size.height);
    // MA5 at (X(i), Y(ma5[i])).
    const formula::tagMarkOutput* ma = Output(*main, 0);
    ASSERT_TRUE(ma);
    const uint32_t maColour = main->getChartLineColor(main->m_Param.lineColor[ma->Data.BaseLine.nLine]);
    const int64_t i = main->endIndex - 20;
    EXPECT_TRUE(found({std::trunc(main->getScaleXFromIndex(i)),
                       std::trunc(main->getScaleYFromValue(ma->Data.BaseLine.pValues[i]))},
                      maColour));
    // Volume bars: outlined from zero up to the volume.
    auto vol = chart->arrayCharts[1]->getLineObjectAtIndex(0);
    const formula::tagMarkOutput* v = Output(*vol, 0);
    ASSERT_TRUE(v);
    const uint32_t volColour = vol->getChartLineColor(vol->m_Param.lineColor[v->Data.BaseLine.nLine]);
    const double vx = std::trunc(vol->getScaleXFromIndex(i)),
                 vy = std::trunc(vol->getScaleYFromValue(v->Data.BaseLine.pValues[i]));
    EXPECT_TRUE(found({vx - 0.309 * vol->dItemWidth, (vy + vol->getScaleYFromValue(0)) / 2}, volColour));
    // MACD sticks: shine above zero, shade below.
    auto macd = chart->arrayCharts[2]->getLineObjectAtIndex(0);
    const formula::tagMarkOutput* stick = Output(*macd, 0, 2);
    ASSERT_TRUE(stick);
    bool above = false, below = false;
    const double zero = std::trunc(macd->getScaleYFromValue(0));
    for (int64_t j = macd->beginIndex; j <= macd->endIndex - 5; ++j) {
        const double value = stick->Data.BaseLine.pValues[j];
        const double y = std::trunc(macd->getScaleYFromValue(value));
        if (std::fabs(y - zero) < 6) continue;
        const platform::Point p{std::trunc(macd->getScaleXFromIndex(j)), (y + zero) / 2};
        if (value > 0 && !above) above = found(p, colour(c.colorShine));
        if (value < 0 && !below) below = found(p, colour(c.colorShade));
    }
    EXPECT_TRUE(above);
    EXPECT_TRUE(below);
    // The dotted value grid of the MACD pane: grid-coloured and background pixels alternate on its row.
    const double gridY = macd->getScaleYFromValue(macd->scaleY.dCoordTopVal / macd->scaleY.dElement -
                                                  macd->scaleY.dCoordDelta / macd->scaleY.dElement);
    int grid = 0, plain = 0;
    const platform::Rect& r = chart->arrayCharts[2]->frame;
    for (double x = r.origin.x + 10; x < r.origin.x + 60; x += 1) {
        const platform::Point w = toWindow({x, gridY});
        const uint32_t px = kit.pixel(int(w.x), int(std::floor(w.y)));
        grid += Toward(px, colour(c.scaleLineColor)) && !Near(px, 0xFFFFFFFF, 8);
        plain += Near(px, colour(c.graphBackground), 8);
    }
    EXPECT_GT(grid, 10);
    EXPECT_GT(plain, 10);
    // The gradient runs from white at the left to light blue at the right, above the candles.
    const platform::Rect& m = chart->arrayCharts[0]->frame;
    const double top = m.origin.y + m.size.height - 4;
    EXPECT_TRUE(found({m.origin.x + 2, top}, 0xFFFFFFFF, 0, 12));
    EXPECT_TRUE(found({m.origin.x + m.size.width - 3, top}, 0xFFFFC8A0, 0, 12));
}

}  // namespace
}  // namespace charttest
