// The library's chart pages against the data server: volume bars in the rise and fall colours, the
// minute chart centred on the previous close, prices with their decimals.
#include <gtest/gtest.h>

#include <cstdlib>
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

}  // namespace
}  // namespace charttest
