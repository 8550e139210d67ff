// Journey (e): the security page's charts at the real window. F5 switches the minute chart and the
// K-line both ways; on the K-line the period bar switches to weeks and back, the indicator bar puts
// KDJ into the lowest pane, Up and Down zoom, Alt+Left pans, the wheel zooms, and the cross-hair
// follows the arrow keys.
#include <gtest/gtest.h>

#include "chart/XChartLineView.h"
#include "chart/XChartScaleXView.h"
#include "chart/XChartView.h"
#include "controls/ZEUILayerForButton.h"
#include "frame/AppDelegate.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEUIMainWindow.h"
#include "tests/kit/DesktopKit.h"
#include "tests/kit/desktop/DesktopScreens.h"
#include "toolbars/ZEUINewToolBarView.h"

namespace desktoptest {
namespace {

using kit::desktop::Rect;
using kit::desktop::Shot;

// The middle of a bar's button of that label on the screen; empty when the bar has none.
Rect barButtonOnScreen(const std::string& bar, const std::string& label) {
    auto tb = std::dynamic_pointer_cast<toolbars::ZEUINewToolBarView>(activeWidget(bar));
    if (!tb) return {};
    for (const auto& b : tb->normaleButtons()) {
        if (b->label().value_or("") != label) continue;
        // Buttons are layers of the bar's button parent, in the bar's own coordinates.
        const Rect parent = tb->normalButtonParent()->frame(), r = b->frame();
        return onScreen(*tb, {parent.minX() + r.minX(), parent.minY() + r.minY(), r.size.width, r.size.height});
    }
    return {};
}

class DesktopChart : public InProcessJourney {
  protected:
    DesktopChart() : InProcessJourney("chart") {}
};

TEST_F(DesktopChart, F5SwitchesKeysAndWheelZoomPanAndMoveTheCrossHair) {
    auto& x = desktop.input();
    auto& journey = desktop.journey();

    desktop.run([&] {
        std::shared_ptr<chart::XChartView> minute = openSecurityMinuteChart(desktop, window);
        ASSERT_TRUE(minute);
        Rect area = desktop.onMain([&] { return onScreen(*minute, minute->bounds()); });
        x.click({area.midX(), area.midY()});
        // The time axis spans the whole session, 09:31 to 15:00, whatever minute the market is at: its
        // items run to the close and its last half-hour label lies past the traded minutes.
        struct Axis {
            int64_t items = 0, lastMinute = 0, lastLabelled = -1;
        };
        Axis axis;
        EXPECT_TRUE(desktop.waitUntil("the session's axis", [&] {
            axis = {};
            if (!minute->scaleXView) return false;
            const auto& x = *minute->scaleXView;
            axis.items = x.chartItems;
            axis.lastMinute = x.getDateTimeFromIndex(239) / 1000 % 86400 / 60;
            for (int32_t d = 0; d < x.nScaleDots; ++d)
                axis.lastLabelled = std::max<int64_t>(axis.lastLabelled, x.nScaleDotIndex[d] & 0xFFFFFF);
            return axis.items == 240 && axis.lastMinute == 15 * 60 && axis.lastLabelled >= 200;
        })) << axis.items << " items, the last at minute " << axis.lastMinute << ", labels to item "
            << axis.lastLabelled;
        journey.snap("minute");

        // F5 on the minute chart shows the K-line.
        x.key("F5");
        std::shared_ptr<chart::XChartView> kline;
        ASSERT_TRUE(desktop.waitUntil("the K-line after F5", [&] { return bool(kline = chartNamed("k")); }, 20000))
            << desktop.onMain(activePageUrl);
        area = desktop.onMain([&] { return onScreen(*kline, kline->bounds()); });
        const Shot klineShot = journey.snap("kline");

        // The period bar: weeks, then days again; the title line names the period.
        int64_t answers = desktop.onMain([&] { return kline->answers; });
        Rect week = desktop.onMain([] { return barButtonOnScreen("cycles", "周线"); });
        ASSERT_GT(week.size.width, 0) << "no 周线 in the period bar";
        x.click({week.midX(), week.midY()});
        EXPECT_TRUE(desktop.waitUntil("the weekly bars", [&] {
            return kline->getVarialValue("tbCycle") == "week" && kline->answers > answers && kline->nTotalItems > 0;
        }));
        EXPECT_TRUE(desktop.onMain([&] { return kline->titleCaption().ends_with("周线"); }));
        journey.snap("week");
        answers = desktop.onMain([&] { return kline->answers; });
        Rect day = desktop.onMain([] { return barButtonOnScreen("cycles", "日线"); });
        x.click({day.midX(), day.midY()});
        EXPECT_TRUE(desktop.waitUntil("the daily bars again", [&] {
            return kline->getVarialValue("tbCycle") == "day" && kline->answers > answers && kline->nTotalItems > 0;
        }));

        // The indicator bar: KDJ in the lowest pane.
        Rect kdj = desktop.onMain([] { return barButtonOnScreen("indexes", "KDJ"); });
        ASSERT_GT(kdj.size.width, 0) << "no KDJ in the indicator bar";
        x.click({kdj.midX(), kdj.midY()});
        EXPECT_TRUE(desktop.waitUntil("KDJ in the lowest pane",
                                      [&] { return kline->arrayCharts.back()->name == "KDJ"; }));
        journey.snap("kdj");
        // Back to the chart: the keys below go to it, not to the bar clicked last.
        x.click({area.midX(), area.midY()});

        // Up zooms in (fewer bars), Down zooms out (more).
        const int64_t items = desktop.onMain([&] { return kline->chartItems; });
        x.key("Up");
        EXPECT_TRUE(desktop.waitUntil("zoomed in by Up", [&] { return kline->chartItems < items; }))
            << desktop.onMain([&] { return kline->chartItems; });
        journey.snap("zoomed-in");
        const int64_t zoomedIn = desktop.onMain([&] { return kline->chartItems; });
        x.key("Down");
        EXPECT_TRUE(desktop.waitUntil("zoomed out by Down", [&] { return kline->chartItems > zoomedIn; }));

        // Alt+Left pans ten bars to the past.
        const int64_t begin = desktop.onMain([&] { return kline->beginIndex; });
        x.key("Left", {"Alt_L"});
        EXPECT_TRUE(desktop.waitUntil("panned by Alt+Left", [&] { return kline->beginIndex < begin; }))
            << begin << " -> " << desktop.onMain([&] { return kline->beginIndex; });
        journey.snap("panned");

        // The wheel zooms.
        const int64_t beforeWheel = desktop.onMain([&] { return kline->chartItems; });
        x.wheel({area.midX(), area.midY()}, 3);
        EXPECT_TRUE(desktop.waitUntil("zoomed by the wheel", [&] { return kline->chartItems != beforeWheel; }));
        journey.snap("wheel");

        // The arrows show the cross-hair and move it bar by bar.
        x.key("Left");
        ASSERT_TRUE(desktop.waitUntil("the cross-hair shown", [&] { return kline->bShowCursor; }));
        const int64_t at = desktop.onMain([&] { return kline->cursorIndex; });
        const Shot crossed = journey.snap("cross-hair");
        {
            // Where the lines cross: their inner segments in the cursor colour, no light box over them.
            const Rect mark = desktop.onMain([&] {
                return onScreen(*kline, {kline->ptCursor.x - 12, kline->ptCursor.y - 12, 24, 24});
            });
            ASSERT_GT(mark.size.width, 0);
            size_t light = 0, line = 0;
            for (int y = int(mark.minY()); y < int(mark.maxY()); ++y)
                for (int x = int(mark.minX()); x < int(mark.maxX()); ++x) {
                    const uint32_t p = crossed.at(x, y);
                    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
                    light += r > 200 && g > 200 && b > 200;
                    line += r > 90 && g < 60 && b < 60;
                }
            EXPECT_LT(light, 8u) << "a light box where the cross-hair's lines cross";
            EXPECT_GE(line, 30u) << "the cross-hair's lines do not meet at the cursor";
        }
        x.key("Left");
        x.key("Left");
        EXPECT_TRUE(desktop.waitUntil("the cross-hair two bars left", [&] { return kline->cursorIndex == at - 2; }))
            << at << " -> " << desktop.onMain([&] { return kline->cursorIndex; });
        x.key("Right");
        EXPECT_TRUE(desktop.waitUntil("the cross-hair one bar right", [&] { return kline->cursorIndex == at - 1; }));
        EXPECT_TRUE(journey.waitForChange("the cross-hair moved on screen", crossed, area, 20));
        journey.snap("cross-hair-moved");
        x.key("Escape");
        EXPECT_TRUE(desktop.waitUntil("the cross-hair hidden by Escape", [&] { return !kline->bShowCursor; }));

        // F5 again shows the minute chart.
        x.key("F5");
        EXPECT_TRUE(desktop.waitUntil("the minute chart after F5", [&] { return bool(chartNamed("m")); }, 20000))
            << desktop.onMain(activePageUrl);
        EXPECT_TRUE(journey.waitForChange("the minute chart drawn", klineShot, area, 2000));
        journey.snap("minute-again");
        // Widgets go on the main thread.
        desktop.onMain([&] {
            minute.reset();
            kline.reset();
        });
    });
}

}  // namespace
}  // namespace desktoptest
