// The library's chart pages against the data server: volume bars in the rise and fall colours, the
// minute chart centred on the previous close, prices with their decimals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "chart/ChartScale.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "chart/XChartViewColor.h"
#include "formula/HHMarkOutput.h"
#include "formula/originalData.h"
#include "market/MarketStore.h"
#include "page/ZEUIPage.h"
#include "tests/kit/PageKit.h"

namespace charttest {
namespace {

struct Shown {
    std::shared_ptr<page::ZEUIPage> page;
    std::shared_ptr<chart::XChartView> chart;
};

Shown showChart(kit::PageKit& kit, const char* file, const char* name) {
    Shown s;
    s.page = kit.loadFile(std::string(HX_SOURCE_DIR "/pages/etc/pages/") + file);
    if (!s.page) return s;
    kit.show(s.page, {1200, 800});
    s.chart = std::dynamic_pointer_cast<chart::XChartView>(s.page->getWidgets(name));
    if (s.chart) kit.waitUntil([&] { return s.chart->answers >= 1; });
    return s;
}

// Pixels near a colour (each channel within 40) inside a pane.
int countColour(kit::PageKit& kit, const platform::Rect& r, uint32_t colour) {
    auto near = [&](uint32_t p) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((p >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) > 40) return false;
        return true;
    };
    int n = 0;
    for (int y = int(r.minY()) + 1; y < int(r.maxY()) - 1; y += 2)
        for (int x = int(r.minX()) + 1; x < int(r.maxX()) - 1; ++x) n += near(kit.pixel(x, y));
    return n;
}

TEST(ChartLibraryPages, VolumeBarsTakeTheRiseAndFallColours) {
    for (const char* file : {"f5/kline.xml", "f5/minute.xml"}) {
        SCOPED_TRACE(file);
        kit::PageKit kit;
        Shown s = showChart(kit, file, file == std::string("f5/kline.xml") ? "k" : "m");
        ASSERT_TRUE(s.chart);
        ASSERT_GE(s.chart->arrayCharts.size(), 2u);
        kit.render(std::string("chart-library-") + (file[3] == 'k' ? "kline" : "minute") + ".png");
        auto volume = s.chart->arrayCharts[1];
        const platform::Rect pane = s.chart->convertRectToView(volume->frame, nullptr);
        const chart::XChartViewColor& c = *volume->getLineObjectAtIndex(0)->colors();
        auto rgb = [](int64_t abgr) {  // the pixel probe's order: red in the low byte
            return uint32_t(abgr) & 0xFFFFFF;
        };
        EXPECT_GT(countColour(kit, pane, rgb(c.colorUp)), 20) << "no rising bars";
        EXPECT_GT(countColour(kit, pane, rgb(c.colorDown)), 20) << "no falling bars";
    }
}

// The minute chart is live: a pushed quote moves its last minute's price, drawn where the new price
// lies, and the axis stays centred on the previous close with the same percent above and below.
TEST(ChartLibraryPages, TheMinuteChartFollowsThePushedQuote) {
    kit::PageKit kit;
    Shown s = showChart(kit, "f5/minute.xml", "m");
    ASSERT_TRUE(s.chart);
    ASSERT_FALSE(s.chart->arrayCharts.empty());
    auto main = s.chart->arrayCharts[0]->getLineObjectAtIndex(0);
    ASSERT_TRUE(main);
    dataserver::MarketStore& market = *kit.server().market();
    const int security = market.find("600000.SH");
    ASSERT_GE(security, 0);
    auto price = [&]() -> const formula::BaseLineDefine* {
        const formula::originalData& d = main->getOrgData();
        for (int r = 0; r < d.nOutputs; ++r)
            if (d.pOutputs[r].nType == formula::kOutputBaseLine && d.pOutputs[r].Data.BaseLine.nLine == 0)
                return &d.pOutputs[r].Data.BaseLine;
        return nullptr;
    };
    // The session's last traded minute: the minutes after it are slots still empty.
    auto lastTraded = [&]() -> int {
        const formula::BaseLineDefine* p = price();
        int at = p ? p->nEnd : -1;
        while (at >= 0 && p->pValues[at] == chart::kInvalidValue) --at;
        return at;
    };
    auto lastPrice = [&] {
        const int at = lastTraded();
        return at >= 0 ? price()->pValues[at] : 0.0;
    };
    ASSERT_TRUE(price());
    EXPECT_EQ(price()->nEnd, 239) << "the axis holds the whole session, 09:31 to 15:00";
    EXPECT_LT(lastTraded(), 239);
    const dataserver::Quote first = market.quote(static_cast<size_t>(security));
    EXPECT_DOUBLE_EQ(lastPrice(), first.match);
    // Centred on the previous close: a percent up lies as far above the centre as a percent down below.
    EXPECT_NEAR(main->getCoordinateMidValue(), first.preclose, 1e-6);
    const double mid = main->getScaleYFromValue(first.preclose);
    EXPECT_NEAR(main->getScaleYFromValue(first.preclose * 1.01) - mid,
                mid - main->getScaleYFromValue(first.preclose * 0.99), 1.0);
    kit.render("chart-minute-live-before.png");

    const double before = lastPrice();
    for (int push = 0; push < 60 && lastPrice() == before; ++push)
        ASSERT_TRUE(kit.waitForPushes(1, [&] { return uint64_t(s.chart->answers); })) << "no push reached the chart";
    ASSERT_NE(lastPrice(), before) << "sixty pushes left the last minute's price as it was";
    EXPECT_DOUBLE_EQ(lastPrice(), market.quote(static_cast<size_t>(security)).match);
    kit.render("chart-minute-live-after.png");
    // The line ends at the new price: a coloured pixel there, on the white page.
    const platform::Point end = s.chart->convertPointToView(
        {main->getScaleXFromIndex(lastTraded()), main->getScaleYFromValue(lastPrice())}, nullptr);
    bool drawn = false;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -3; dx <= 0; ++dx) {
            const uint32_t px = kit.pixel(int(end.x) + dx, int(end.y) + dy);
            drawn = drawn || ((px & 0xFF) > 150 && ((px >> 8) & 0xFF) < 120);  // the price line's red
        }
    EXPECT_TRUE(drawn) << "no price line at the new last price (" << end.x << ", " << end.y << ")";
}

}  // namespace
}  // namespace charttest
