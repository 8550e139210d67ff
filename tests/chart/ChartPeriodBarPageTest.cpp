// The shipped K-line pages as a user drives them: the title line names the security, its code and the
// period; the period bar over the chart (the cycle menu's dataset) asks for another cycle and redraws;
// the indicator bar under it puts another stored formula into the lowest pane; the cross-hair's
// price tags sit on both value axes, readable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "chart/XChartViewColor.h"
#include "connect/SDBQueryDataPacket.h"
#include "formula/HHMarkOutput.h"
#include "controls/ZEUILayerForButton.h"
#include "data/ZESDBManager.h"
#include "frame/WebServices.h"
#include "page/ZEUIPage.h"
#include "tests/kit/PageKit.h"
#include "toolbars/ZEUINewToolBarView.h"

namespace charttest {
namespace {

// The server holds the shipped page library: the indicator bar's formulas come from it.
kit::PageKitOptions withLibrary() {
    kit::PageKitOptions options;
    options.pageLibrary = kit::shippedPages();
    return options;
}

struct PeriodPage {
    kit::PageKit kit{withLibrary()};
    std::shared_ptr<page::ZEUIPage> page;
    std::shared_ptr<chart::XChartView> chart;

    // The page shown with the cycle menu registered from the user's folder, as the start-up does.
    explicit PeriodPage(const char* file, const char* chartName = "k") {
        if (!frame::services::initKlineMoreCircleDataSet()) return;
        page = kit.loadFile(std::string(HX_SOURCE_DIR "/pages/etc/pages/") + file);
        if (!page) return;
        kit.show(page, {1000, 700});
        chart = std::dynamic_pointer_cast<chart::XChartView>(page->getWidgets(chartName));
        if (chart) kit.waitUntil([&] { return chart->answers >= 1 && chart->nTotalItems > 0; });
    }
    std::shared_ptr<toolbars::ZEUINewToolBarView> bar(const char* name) {
        return std::dynamic_pointer_cast<toolbars::ZEUINewToolBarView>(page->getWidgets(name));
    }
    // Clicks the bar's button of that label where it is drawn; false when there is none.
    bool clickLabel(const char* barName, const std::string& label) {
        auto tb = bar(barName);
        if (!tb) return false;
        for (const auto& b : tb->normaleButtons()) {
            if (b->label().value_or("") != label) continue;
            // Buttons are layers of the bar's button parent, in the bar's own coordinates.
            const platform::Rect parent = tb->normalButtonParent()->frame(), r = b->frame();
            kit.click(tb->convertPointToView({parent.minX() + r.midX(), parent.minY() + r.midY()}, nullptr));
            return true;
        }
        return false;
    }
};

TEST(ChartPeriodBar, TitleNamesTheSecurityTheCodeAndThePeriod) {
    {
        PeriodPage k("f5/kline.xml");
        ASSERT_TRUE(k.chart) << "no K-line chart (or no cycle menu in the user's folder)";
        // A name from the answer, the code, the period's label from the cycle menu.
        EXPECT_TRUE(std::regex_match(k.chart->titleCaption(), std::regex(R"(\S+ 600000\.SH 日线)")))
            << k.chart->titleCaption();
        k.kit.render("chart-period-title-kline.png");
    }
    {
        // The dark scheme the terminal starts in.
        chart::SetChartColorScheme(12);
        PeriodPage k("f5/kline.xml");
        ASSERT_TRUE(k.chart);
        k.kit.render("chart-period-title-kline-dark.png");
        // Each title value takes the theme colour its formula names, never the background's black.
        auto main = k.chart->arrayCharts[0]->getLineObjectAtIndex(0);
        ASSERT_TRUE(main);
        const formula::originalData& d = main->getOrgData();
        const uint32_t background = uint32_t(k.chart->xChartViewColor.titleBackground) & 0xFFFFFF;
        int titles = 0;
        for (int r = 0; r < d.nOutputs; ++r) {
            if (d.pOutputs[r].nType != 23) continue;
            ++titles;
            EXPECT_NE(main->getChartLineColor(int64_t(d.pOutputs[r].Data.Title.crColor)) & 0xFFFFFF, background)
                << "title " << r << " drawn in the background's colour";
        }
        EXPECT_EQ(titles, 7);
        chart::SetChartColorScheme(0);
    }
    PeriodPage m("f5/minute.xml", "m");
    ASSERT_TRUE(m.chart);
    EXPECT_TRUE(std::regex_match(m.chart->titleCaption(), std::regex(R"(\S+ 600000\.SH 分时)")))
        << m.chart->titleCaption();
    m.kit.render("chart-period-title-minute.png");
}

// Both shipped K-line pages: the security page's and the one the quick command opens.
class ChartPeriodBars : public ::testing::TestWithParam<const char*> {};

TEST_P(ChartPeriodBars, ThePeriodBarAsksForTheCycleAndRedraws) {
    PeriodPage k(GetParam());
    ASSERT_TRUE(k.chart);
    auto cycles = k.bar("cycles");
    ASSERT_TRUE(cycles);
    std::vector<std::string> labels;
    for (const auto& b : cycles->normaleButtons()) labels.push_back(b->label().value_or(""));
    EXPECT_EQ(labels, (std::vector<std::string>{"1分钟", "5分钟", "15分钟", "30分钟", "60分钟", "日线", "周线",
                                                "月线"}));
    EXPECT_EQ(cycles->currentdata(), "day") << "the bar shows the chart's period";
    const int64_t days = k.chart->nTotalItems;

    struct Case {
        const char* label;
        const char* cycle;
    } cases[] = {{"周线", "week"}, {"月线", "month"}, {"5分钟", "min5"}, {"日线", "day"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int64_t answers = k.chart->answers;
        ASSERT_TRUE(k.clickLabel("cycles", c.label));
        EXPECT_EQ(k.chart->getVarialValue("tbCycle"), c.cycle);
        EXPECT_EQ(k.chart->cmdname, c.cycle);
        ASSERT_TRUE(k.kit.waitUntil([&] { return k.chart->answers > answers && k.chart->nTotalItems > 0; }))
            << "no answer for the new cycle: " << k.chart->getMainQueryPacket()->stringQuery().value_or("");
        EXPECT_TRUE(k.chart->titleCaption().ends_with(std::string(" ") + c.label)) << k.chart->titleCaption();
        if (std::string(c.cycle) == "week") {
            EXPECT_LT(k.chart->nTotalItems, days) << "weeks are fewer than days";
            EXPECT_GT(k.chart->nTotalItems, days / 7 - 2);
            k.kit.render(std::string("chart-period-week-") + (GetParam()[0] == 'f' ? "f5" : "kx") + ".png");
        }
    }
    EXPECT_EQ(k.chart->nTotalItems, days) << "back on the day cycle";
}

TEST_P(ChartPeriodBars, TheIndicatorBarSwitchesTheLowestPane) {
    PeriodPage k(GetParam());
    ASSERT_TRUE(k.chart);
    ASSERT_EQ(k.chart->arrayCharts.size(), 3u);
    struct Case {
        const char* name;
        const char* line;  // a line only that indicator's formula draws
    } cases[] = {{"KDJ", "RSV"}, {"RSI", "RSI6"}, {"WR", "WR10"}, {"VOL", "VOLUME"}, {"MACD", "DIF"}};
    for (const auto& [name, line] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(k.clickLabel("indexes", name));
        ASSERT_TRUE(k.kit.waitUntil([&] { return k.chart->arrayCharts.back()->name == name; }))
            << "the lowest pane is still " << k.chart->arrayCharts.back()->name;
        EXPECT_EQ(k.chart->arrayCharts.size(), 3u);
        auto object = k.chart->arrayCharts.back()->getLineObjectAtIndex(0);
        ASSERT_TRUE(object);
        EXPECT_NE(object->getFormula().find(line), std::string::npos) << object->getFormula();
        EXPECT_GT(object->getOrgData().nOutputs, 0) << "the formula ran";
        if (std::string(name) == "KDJ")
            k.kit.render(std::string("chart-indicator-kdj-") + (GetParam()[0] == 'f' ? "f5" : "kx") + ".png");
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, ChartPeriodBars, ::testing::Values("f5/kline.xml", "chart/kline.xml"));

// Pixels near a colour (each channel within 24) in a rectangle of window coordinates.
int countNear(kit::PageKit& kit, const platform::Rect& r, uint32_t colour) {
    int n = 0;
    for (int y = int(r.minY()) + 1; y < int(r.maxY()); ++y)
        for (int x = int(r.minX()) + 1; x < int(r.maxX()); ++x) {
            const uint32_t p = kit.pixel(x, y);
            bool near = true;
            for (int shift = 0; shift < 24; shift += 8)
                near &= std::abs(int((p >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) <= 24;
            n += near;
        }
    return n;
}

TEST(ChartPeriodBar, CrossHairPriceTagsSitOnBothAxesReadable) {
    PeriodPage k("f5/kline.xml");
    ASSERT_TRUE(k.chart);
    auto& c = *k.chart;
    c.setChartCursorIndex(c.nTotalItems - 20, 1);
    ASSERT_TRUE(c.needShowCursor());
    k.kit.render("chart-period-cross-hair.png");
    c.getCursorPoint();
    ASSERT_FALSE(c.stringScaleYRightCursor.empty());
    // The tag's text is the price at the cursor with its decimals.
    EXPECT_TRUE(std::regex_match(c.stringScaleYRightCursor, std::regex(R"(\d+\.\d\d)"))) << c.stringScaleYRightCursor;
    const chart::XChartViewColor& colours = c.xChartViewColor;
    const uint32_t back = uint32_t(colours.cursorBackground) & 0xFFFFFF,
                   fore = uint32_t(colours.cursorForeground) & 0xFFFFFF;
    ASSERT_NE(back, fore) << "the tag's text would not show on its box";
    const platform::Rect g = c.rectGraph;
    for (bool right : {false, true}) {
        SCOPED_TRACE(right ? "right axis" : "left axis");
        const double x = right ? g.maxX() + 2 : g.minX() - double(c.leftScaleWidth) + 2;
        const double w = double(right ? c.rightScaleWidth : c.leftScaleWidth) - 4;
        const platform::Rect tag = c.convertRectToView({x, c.ptCursor.y - 6, w, 12}, nullptr);
        EXPECT_GT(countNear(k.kit, tag, back), int(w * 3)) << "no tag box";
        EXPECT_GT(countNear(k.kit, tag, fore), 6) << "no text on the tag";
    }
}

}  // namespace
}  // namespace charttest
