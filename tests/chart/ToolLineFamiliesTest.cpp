// The drawing families of the tool lines on a plain grid (see ToolLineTestGrid.h): where each kind's
// lines, levels and labels fall, checked through a recording context, and its hit tests.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include "ToolLineTestGrid.h"
#include "chart/XChartToolLine.h"
#include "platform/graphics/RecordingContext.h"

namespace chart {
namespace {

using platform::DrawCall;
using platform::Point;
using platform::Rect;
using testing::At;
using testing::GridCoords;
using testing::Placed;
const Rect kFamiliesChart = testing::kGridChart;

struct Drawn {
    std::vector<DrawCall> strokes, fills;
    std::vector<std::string> texts;
    std::vector<DrawCall> textCalls;
};

// What a tool line draws; stroke bounds are those of the path itself (line width left out).
Drawn Draw(XChartToolLine& t, Rect chart = kFamiliesChart, Rect ext = kFamiliesChart) {
    platform::RecordingContext ctx({3000, 3000});
    platform::GraphicsContext::Scope scope(ctx);
    t.drawToolLine(true, 0, {-2, -2}, chart, ext);
    Drawn d{ctx.calls(DrawCall::Kind::kStroke), ctx.calls(DrawCall::Kind::kFill), ctx.texts(),
            ctx.calls(DrawCall::Kind::kText)};
    for (DrawCall& c : d.strokes)
        if (c.path) c.bounds = c.path->bounds();
    return d;
}

// Bars of the vertical strokes, in drawing order.
std::vector<int64_t> VerticalBars(const Drawn& d) {
    std::vector<int64_t> out;
    for (const DrawCall& c : d.strokes)
        if (c.bounds.size.width < 0.01 && c.bounds.size.height > 0.01)
            out.push_back(std::llround((c.bounds.origin.x - 5) / 10));
    return out;
}

// Values of the horizontal strokes (y / 10), rounded to 1/1000.
std::vector<double> HorizontalValues(const Drawn& d, bool log = false) {
    std::vector<double> out;
    for (const DrawCall& c : d.strokes)
        if (c.bounds.size.height < 0.01 && c.bounds.size.width > 0.01) {
            const double y = c.bounds.origin.y;
            out.push_back(std::round((log ? std::exp(y / 100) : y / 10) * 1000) / 1000);
        }
    return out;
}

std::vector<double> V(std::initializer_list<double> v) { return v; }

TEST(ToolLineCyclesTest, CycleBarsAndLabels) {
    auto g = std::make_shared<GridCoords>();
    struct Case {
        int32_t kind;
        int64_t a, b;
        std::vector<int64_t> bars;  // the first lines drawn, anchors included
        size_t count;               // all vertical lines
        std::vector<std::string> firstTexts;
    };
    const Case cases[] = {
        {41, 100, 110, {100, 110, 110, 120, 130, 150, 180, 230, 310, 440}, 2 + 17, {"0", "10", "20", "30", "50"}},
        {41, 100, 90, {100, 90, 90, 80, 70, 50, 20}, 7, {"0", "-10", "-20", "-30", "-50", "-80"}},
        {42, 100, 110, {100, 110, 120, 130, 140}, 2 + 16, {"0", "10", "20", "30"}},
        {42, 250, 260, {250, 260, 270, 280, 290}, 5, {"0", "10", "20", "30", "40"}},  // the view ends at bar 299
        {42, 100, 90, {100, 90, 80, 70}, 2 + 9, {"0", "-10", "-20"}},                   // and begins at bar 0
        {43, 100, 110, {100, 110, 120, 130, 140, 150, 160, 170, 180}, 2 + 7, {"0", "10", "20"}},
        {44, 0, 30, {0, 30, 30, 42, 51, 66, 84, 107, 135, 172, 219, 279}, 12, {"0", "30", "30", "42", "51", "66"}},
        {46, 0, 100, {0, 100, 19, 38, 50, 61, 80, 119, 138, 150, 161, 180}, 12,
         {"0", "100", "0.191", "19", "0.382", "38"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kind << " " << c.a << "->" << c.b);
        auto t = Placed(g, c.kind, {{c.a, 50}, {c.b, 60}});
        ASSERT_TRUE(t);
        const Drawn d = Draw(*t);
        const auto bars = VerticalBars(d);
        EXPECT_EQ(bars.size(), c.count);
        EXPECT_EQ(std::vector<int64_t>(bars.begin(), bars.begin() + std::min(bars.size(), c.bars.size())), c.bars);
        EXPECT_EQ(std::vector<std::string>(d.texts.begin(), d.texts.begin() + std::min(d.texts.size(), c.firstTexts.size())),
                  c.firstTexts);
        // Saved cycle tools carry 0x40 and never 0x10.
        EXPECT_EQ(t->getToolLineData().iFlags & 0x50, 0x40);
    }
}

TEST(ToolLineCyclesTest, FibonacciStopsAtTheBarLimitAndLinesHitBetweenMiss) {
    auto g = std::make_shared<GridCoords>();
    auto t = Placed(g, 41, {{100, 50}, {110, 60}});
    const auto bars = VerticalBars(Draw(*t));
    ASSERT_FALSE(bars.empty());
    EXPECT_LE(bars.back(), 32767);
    EXPECT_GT(100 + (bars.back() - 100) * 1.618 + 10, 32767);  // the next one would pass it
    EXPECT_EQ(t->drawToolLine(false, 0, At(150, 20), kFamiliesChart, kFamiliesChart), 1);
    EXPECT_EQ(t->getAdjustDot(), 100);
    EXPECT_EQ(t->drawToolLine(false, 0, {10.0 * 140 + 5, 200}, kFamiliesChart, kFamiliesChart), 0);
}

TEST(ToolLineParallelsTest, PitchforkMedianStockBoxAndGrid) {
    auto g = std::make_shared<GridCoords>();
    // Pitchfork (100, 10), (110, 12), (90, 11): the median is horizontal at 11 from bar 90 to the end.
    auto fork = Placed(g, 54, {{100, 10}, {110, 12}, {90, 11}});
    fork->getToolLineData().iFlags &= ~0x1;  // extended after the end only
    const Drawn d = Draw(*fork);
    ASSERT_GE(d.strokes.size(), 4u);
    const Rect median = d.strokes[1].bounds;
    EXPECT_DOUBLE_EQ(median.origin.y, 110);
    EXPECT_DOUBLE_EQ(median.size.height, 0);
    EXPECT_DOUBLE_EQ(median.origin.x, At(90, 0).x);
    EXPECT_DOUBLE_EQ(median.origin.x + median.size.width, At(300, 0).x);
    // The tines start at anchors 0 and 1, parallel to the median.
    EXPECT_DOUBLE_EQ(d.strokes[2].bounds.origin.x, At(100, 0).x);
    EXPECT_DOUBLE_EQ(d.strokes[2].bounds.origin.y, 100);
    EXPECT_DOUBLE_EQ(d.strokes[3].bounds.origin.y, 120);
    EXPECT_EQ(fork->drawToolLine(false, 0, At(200, 11), kFamiliesChart, kFamiliesChart), 1);
    EXPECT_EQ(fork->drawToolLine(false, 0, At(200, 11.5), kFamiliesChart, kFamiliesChart), 0);
    // Level 0.5 shown: parallels through the quarter and three-quarter points of the base.
    fork->getToolLineData().params[1].lineSet.cShow = 1;
    const Drawn withLevel = Draw(*fork);
    ASSERT_EQ(withLevel.strokes.size(), 6u);
    EXPECT_DOUBLE_EQ(withLevel.strokes[4].bounds.origin.x, At(102, 0).x);
    EXPECT_DOUBLE_EQ(withLevel.strokes[4].bounds.origin.y, 105);
    EXPECT_DOUBLE_EQ(withLevel.strokes[5].bounds.origin.x, At(107, 0).x);
    EXPECT_DOUBLE_EQ(withLevel.strokes[5].bounds.origin.y, 115);

    // Stock box (100, 10), (110, 12), (110, 15): V = 12, height 3, 32 parallels through bar 110 at 12 + 3i.
    auto box = Placed(g, 52, {{100, 10}, {110, 12}, {110, 15}});
    box->getToolLineData().iFlags &= ~0x5;  // unextended, so each parallel's ends show its value
    const Drawn b = Draw(*box);
    ASSERT_EQ(b.strokes.size(), 1u + 32u);
    std::set<double> at110;
    for (size_t i = 1; i < b.strokes.size(); ++i) {
        const Rect r = b.strokes[i].bounds;  // rising lines: the right end is the top
        at110.insert(std::round((r.origin.y + r.size.height) / 10 * 1000) / 1000);
    }
    std::set<double> want;
    for (int i = -16; i <= 16; ++i)
        if (i) want.insert(12 + 3 * i);
    EXPECT_EQ(at110, want);

    // Gann grid from bar 100 to 110: the first family crosses anchor 1's value at bars 110 + 20 i.
    auto grid = Placed(g, 53, {{100, 10}, {110, 12}});
    grid->getToolLineData().iFlags &= ~0x5;
    const Drawn gd = Draw(*grid);
    ASSERT_EQ(gd.strokes.size(), 1u + 32u + 33u);
    std::vector<double> crossings;
    for (int i = 1; i <= 32; ++i) {
        const Rect r = gd.strokes[size_t(i)].bounds;  // rising by 0.2 a bar from its lower left
        crossings.push_back(std::round((r.origin.x - 5) / 10 + (120 - r.origin.y) / 2));
    }
    std::vector<double> want110;
    for (int k = -16; k <= 16; ++k)
        if (k) want110.push_back(110 + 20 * k);
    EXPECT_EQ(crossings, want110);
    // Equal bars draw the main line only.
    auto flat = Placed(g, 53, {{100, 10}, {100, 12}});
    EXPECT_EQ(Draw(*flat).strokes.size(), 1u);
}

TEST(ToolLineParallelsTest, ChannelLevelOnALogAxisAndUnplacedThirdAnchor) {
    auto g = std::make_shared<GridCoords>();
    g->logScale = true;
    auto ch = Placed(g, 51, {{100, 10}, {110, 10}, {110, 40}});
    ch->getToolLineData().iFlags &= ~0x5;
    ch->getToolLineData().params[0].lineSet.cShow = 1;  // ratio 0.5
    const Drawn d = Draw(*ch);
    ASSERT_EQ(d.strokes.size(), 3u);
    EXPECT_NEAR(std::exp(d.strokes[2].bounds.origin.y / 100), 20, 1e-9);
    EXPECT_NEAR(std::exp(d.strokes[1].bounds.origin.y / 100), 40, 1e-9);

    g->logScale = false;
    auto open = Placed(g, 51, {{100, 10}, {110, 12}});
    open->getToolLineData().pos[2].iDateTime = -1;
    EXPECT_EQ(Draw(*open).strokes.size(), 1u);
    EXPECT_EQ(open->drawToolLine(false, 0, At(105, 20), kFamiliesChart, kFamiliesChart), 0);
}

TEST(ToolLineLevelsTest, LevelValuesByKindAndAxis) {
    auto g = std::make_shared<GridCoords>();
    struct Case {
        int32_t kind;
        bool log;
        std::vector<std::pair<int64_t, double>> anchors;
        std::vector<double> values;
    };
    const Case cases[] = {
        {61, false, {{100, 10}, {120, 20}}, V({10, 11.91, 13.82, 15, 16.18, 18.09, 20})},
        {61, true, {{100, 10}, {120, 20}}, V({10, 11.416, 13.031, 14.142, 15.347, 17.52, 20})},  // 10 x 2^r
        {62, false, {{100, 10}, {120, 12}}, V({-6, -4, -2, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24})},
        {63, false, {{100, 10}, {120, 20}},
         V({0.039, 0.078, 0.156, 0.313, 0.625, 1.25, 2.5, 5, 10, 20, 40, 80, 160, 320, 640, 1280})},
        {63, false, {{100, 0}, {120, 20}}, V({0, 20})},
        // m = -1.18: 15 + 10 r + 1.18 for the seven shown levels (the seventh has ratio 0)
        {65, false, {{100, 10}, {110, 20}, {120, 15}}, V({20, 22.36, 26.18, 32.36, 42.36, 58.54, 16.18})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kind << (c.log ? " log" : ""));
        g->logScale = c.log;
        auto t = Placed(g, c.kind, c.anchors);
        ASSERT_TRUE(t);
        t->getToolLineData().iFlags &= ~0x20000000;  // no locate line
        auto d = Draw(*t);
        EXPECT_EQ(HorizontalValues(d, c.log), c.values);  // the wave's swings are sloped, not counted
    }
}

TEST(ToolLineLevelsTest, GoldenSectionSpansTheViewLabelsAndHits) {
    auto g = std::make_shared<GridCoords>();
    auto t = Placed(g, 61, {{100, 10}, {120, 20}});
    t->getToolLineData().line.cStartExType = t->getToolLineData().line.cEndExType = 0;  // to the view's edges
    const Drawn d = Draw(*t);  // default flags: both extensions, values shown, locate line
    ASSERT_FALSE(d.strokes.empty());
    const Rect level = d.strokes.back().bounds;
    EXPECT_DOUBLE_EQ(level.origin.x, 0);
    EXPECT_DOUBLE_EQ(level.size.width, 3000);
    EXPECT_NE(std::find(d.texts.begin(), d.texts.end(), "16.180"), d.texts.end());
    // A value label stands left of the right edge with its lower edge on its line.
    for (const DrawCall& c : d.textCalls)
        if (c.text == "15.000") {
            EXPECT_NEAR(c.bounds.origin.y, 150, 0.5);
            EXPECT_NEAR(c.bounds.origin.x + c.bounds.size.width, 3000 - 8, 1.5);
        }
    EXPECT_EQ(t->drawToolLine(false, 0, {1500, 161.8 + 1}, kFamiliesChart, kFamiliesChart), 1);
    EXPECT_EQ(t->drawToolLine(false, 0, {1500, 161.8 + 1.5}, kFamiliesChart, kFamiliesChart), 0);
    // Without extensions the levels stop at the anchors' bars.
    t->getToolLineData().iFlags &= ~0x5;
    EXPECT_EQ(t->drawToolLine(false, 0, {At(110, 0).x, 150}, kFamiliesChart, kFamiliesChart), 1);
    EXPECT_EQ(t->drawToolLine(false, 0, {At(130, 0).x, 150}, kFamiliesChart, kFamiliesChart), 0);
    // Wave lines without anchor 2, or with it left of anchor 1, draw only the swings.
    auto wave = Placed(g, 65, {{100, 10}, {110, 20}, {105, 15}});
    EXPECT_EQ(Draw(*wave).strokes.size(), 2u);
}

TEST(ToolLineAnglesTest, FanAndSpeedLineEnds) {
    auto g = std::make_shared<GridCoords>();
    auto ends = [&](int32_t kind, std::vector<std::pair<int64_t, double>> a) {
        auto t = Placed(g, kind, a);
        t->getToolLineData().iFlags &= ~0x60000004;  // J = idx1, no box
        std::vector<std::pair<int64_t, double>> out;
        for (const DrawCall& c : Draw(*t).strokes) {
            const Rect r = c.bounds;
            const bool rising = a[1].second > a[0].second;
            out.emplace_back(std::llround((r.origin.x + r.size.width - 5) / 10),
                             std::round((rising ? r.origin.y + r.size.height : r.origin.y) * 100) / 1000);
        }
        return out;
    };
    auto fan = ends(31, {{100, 10}, {110, 12}});
    ASSERT_EQ(fan.size(), 1u + 8u);
    EXPECT_EQ(fan[4], std::make_pair(int64_t(110), 14.056));  // 63.75 degrees
    auto falling = ends(31, {{100, 12}, {110, 10}});
    EXPECT_EQ(falling[4], std::make_pair(int64_t(110), 7.944));
    auto speed = ends(36, {{100, 10}, {110, 16}});
    ASSERT_EQ(speed.size(), 4u);
    EXPECT_EQ(speed[1].second, 13.708);
    EXPECT_EQ(speed[2].second, 12.292);
    EXPECT_EQ(speed[3].second, 11.146);

    // With the end extension and no end type, on 500 bars, fan lines aim at bar 510 (the line to the
    // edge of the data then ends at bar 500) keeping their slopes.
    g->bars = 500;
    auto t = Placed(g, 31, {{100, 10}, {110, 12}});
    t->getToolLineData().line.cEndExType = 0;
    const Drawn d = Draw(*t);
    const Rect r = d.strokes[4].bounds;
    EXPECT_DOUBLE_EQ(r.origin.x + r.size.width, At(500, 0).x);
    EXPECT_NEAR(r.size.height / 10 / 400, std::tan(63.75 / 180 * 3.1415926) * 0.2, 1e-9);
    // Anchor 1 left of anchor 0: the anchor segment only.
    auto back = Placed(g, 31, {{110, 10}, {100, 12}});
    back->getToolLineData().iFlags &= ~0x4;
    EXPECT_EQ(Draw(*back).strokes.size(), 1u);
    EXPECT_EQ(back->getToolLineData().iFlags & 0x1, 0);
}

TEST(ToolLineAnglesTest, FanLabelsStackDownFromAnchorOne) {
    auto g = std::make_shared<GridCoords>();
    auto t = Placed(g, 31, {{100, 10}, {110, 12}});
    t->getToolLineData().iFlags &= ~0x20;
    const Drawn d = Draw(*t);
    ASSERT_EQ(d.texts.size(), 4u);
    EXPECT_EQ(d.texts[0], "10");
    EXPECT_EQ(d.texts[1], "+20.00%");
    EXPECT_EQ(d.texts[2], "+2.000");
    EXPECT_EQ(d.texts[3].rfind("0.200 /D,", 0), 0u);
    EXPECT_GT(d.textCalls[0].bounds.origin.y, d.textCalls[1].bounds.origin.y);
    EXPECT_GT(d.textCalls[1].bounds.origin.y, d.textCalls[2].bounds.origin.y);
    EXPECT_DOUBLE_EQ(d.textCalls[3].bounds.origin.y, 100 - 14);
    t->getToolLineData().iFlags |= 0x20;
    EXPECT_EQ(Draw(*t).texts[0], "周期:10");
}

// A straight close series 10 + 0.5 i with highs 1 above and lows 1 below, one high 3 above at bar 40
// and one low 2 below at bar 35.
void ChannelSeries(GridCoords& g, const char* high = "最高价", const char* low = "最低价") {
    g.first.clear();
    for (int i = 0; i < 100; ++i) g.first.push_back(10 + 0.5 * i);
    std::vector<double> h = g.first, l = g.first;
    for (double& v : h) v += 1;
    for (double& v : l) v -= 1;
    h[40] += 2;
    l[35] -= 1;
    g.named[high] = h;
    g.named[low] = l;
}

// The sloped strokes as (value at the left bar, value at the right bar), left to right rising.
std::vector<std::pair<double, double>> Sloped(const Drawn& d) {
    std::vector<std::pair<double, double>> out;
    for (const DrawCall& c : d.strokes)
        if (c.bounds.size.width > 0.01 && c.bounds.size.height > 0.01)
            out.emplace_back(c.bounds.origin.y / 10, (c.bounds.origin.y + c.bounds.size.height) / 10);
    return out;
}

TEST(ToolLineChannelsTest, RegressionChannelTouchesOneHighAndOneLow) {
    for (const char* names : {"cn", "en"}) {
        SCOPED_TRACE(names);
        auto g = std::make_shared<GridCoords>();
        if (std::string(names) == "cn")
            ChannelSeries(*g);
        else
            ChannelSeries(*g, "HIGH", "LOW");
        auto t = Placed(g, 141, {{30, 0}, {50, 0}});  // the values come from the regression
        t->getToolLineData().iFlags &= ~0x5;
        const Drawn d = Draw(*t);
        EXPECT_NEAR(t->getToolLineData().pos[0].dPos, 25, 1e-9);
        EXPECT_NEAR(t->getToolLineData().pos[1].dPos, 35, 1e-9);
        const auto lines = Sloped(d);
        ASSERT_EQ(lines.size(), 3u);  // regression, upper, lower
        for (size_t k = 1; k <= 2; ++k) {
            const bool upper = k == 1;
            const auto& series = g->named[upper ? (names[0] == 'c' ? "最高价" : "HIGH") : (names[0] == 'c' ? "最低价" : "LOW")];
            double closest = 1e9;
            for (int i = 30; i <= 50; ++i) {
                const double line = lines[k].first + (lines[k].second - lines[k].first) * (i - 30) / 20.0;
                const double gap = upper ? line - series[size_t(i)] : series[size_t(i)] - line;
                EXPECT_GE(gap, -1e-9) << i;  // no bar beyond the channel line
                closest = std::min(closest, gap);
            }
            EXPECT_NEAR(closest, 0, 1e-9);  // one bar on it
        }
        EXPECT_NEAR(lines[1].second, 35 + 3, 1e-9);
        EXPECT_NEAR(lines[2].second, 35 - 2, 1e-9);
    }
}

TEST(ToolLineChannelsTest, TrendChannelsDivisionsAndShortRanges) {
    auto g = std::make_shared<GridCoords>();
    ChannelSeries(*g);
    auto up = Placed(g, 145, {{30, 25}, {50, 35}});
    up->getToolLineData().iFlags &= ~0x5;
    auto lines = Sloped(Draw(*up));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[1].second, 38, 1e-9);
    // A division of 0.5 is the midline between the extremes at anchor 1's bar.
    up->getToolLineData().params[4].lineSet.cShow = 1;
    ASSERT_DOUBLE_EQ(up->getToolLineData().params[4].dValue, 0.5);
    lines = Sloped(Draw(*up));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NEAR(lines[2].second, 35.5, 1e-9);
    auto down = Placed(g, 146, {{30, 25}, {50, 35}});
    down->getToolLineData().iFlags &= ~0x5;
    lines = Sloped(Draw(*down));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[1].second, 33, 1e-9);
    // Two bars apart: no parallel; hit on the line, not beside it.
    auto near = Placed(g, 145, {{30, 25}, {32, 26}});
    near->getToolLineData().iFlags &= ~0x5;
    EXPECT_EQ(Sloped(Draw(*near)).size(), 1u);
    EXPECT_EQ(up->drawToolLine(false, 0, At(40, 33), kFamiliesChart, kFamiliesChart), 1);   // the upper line at bar 40
    EXPECT_EQ(up->drawToolLine(false, 0, At(40, 36), kFamiliesChart, kFamiliesChart), 0);
    // No series at all: no channel.
    auto bare = std::make_shared<GridCoords>();
    auto none = Placed(bare, 141, {{30, 25}, {50, 35}});
    none->getToolLineData().iFlags &= ~0x5;
    EXPECT_EQ(Sloped(Draw(*none)).size(), 1u);
}

// Bars 0..199 with close 10 + 0.01 i, high close + 1, low close - 1.
void RulerSeries(GridCoords& g) {
    g.first.clear();
    for (int i = 0; i < 200; ++i) g.first.push_back(10 + 0.01 * i);
    std::vector<double> h = g.first, l = g.first;
    for (double& v : h) v += 1;
    for (double& v : l) v -= 1;
    g.named["最高价"] = h;
    g.named["最低价"] = l;
}

TEST(ToolLineMeasureTest, RulerTextsLevelsAndTimeSpans) {
    auto g = std::make_shared<GridCoords>();
    RulerSeries(*g);
    auto amp = Placed(g, 81, {{100, 10}, {120, 12.5}});
    Drawn d = Draw(*amp);
    EXPECT_EQ(d.texts, (std::vector<std::string>{"2.500", "25.00%"}));
    for (auto& lv : amp->getToolLineData().params) lv.lineSet.cShow = 1;
    d = Draw(*amp);
    const auto levels = HorizontalValues(d);
    EXPECT_EQ(std::vector<double>(levels.begin() + 2, levels.begin() + 7),
              V({10.478, 10.955, 11.25, 11.545, 12.023}));  // 10.4775 ... 12.0225, rounded
    EXPECT_EQ(d.texts[2], "0.477");  // 0.4775 in binary lies just below the half
    EXPECT_EQ(d.texts[3], "4.77%");

    // Time ruler over bars 100 to 120 at 15, above both highs: the arrows end at the highs.
    auto time = Placed(g, 82, {{100, 15}, {120, 15}});
    d = Draw(*time);
    EXPECT_EQ(VerticalBars(d), (std::vector<int64_t>{100, 120}));
    EXPECT_NEAR(d.strokes[0].bounds.origin.y / 10, 12.0 + 0.6, 1e-9);  // high of bar 100, 6 points short
    EXPECT_EQ(d.texts, (std::vector<std::string>{"  20"}));
    EXPECT_EQ(time->drawToolLine(false, 0, At(110, 14.4), kFamiliesChart, kFamiliesChart), 1);  // the span sits 6 points low
    EXPECT_EQ(time->drawToolLine(false, 0, At(110, 17), kFamiliesChart, kFamiliesChart), 0);

    // Time mirror on bars 50 and 60: a third vertical at bar 40.
    auto mirror = Placed(g, 85, {{50, 15}, {60, 15}});
    EXPECT_EQ(VerticalBars(Draw(*mirror)), (std::vector<int64_t>{50, 60, 40}));
    // Mirrored before the first bar, and a chart without series: the verticals end at the ruler's own value.
    for (bool series : {true, false}) {
        auto g2 = std::make_shared<GridCoords>();
        if (series) RulerSeries(*g2);
        auto early = Placed(g2, 85, {{5, 15}, {15, 15}});
        d = Draw(*early);
        ASSERT_GE(d.strokes.size(), 3u);
        EXPECT_NEAR(d.strokes[2].bounds.origin.y / 10, 15 - 0.6, 1e-9) << series;  // bar -5: 6 points only
        EXPECT_LE(d.strokes[2].bounds.size.height, 0.6 * 10 + 1e-9);
    }
}

TEST(ToolLineMeasureTest, RangeStatisticsAndBoxes) {
    auto g = std::make_shared<GridCoords>();
    g->first = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 10, 11, 12, 11, 12, 12};
    g->named["最高价"] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 10.5, 11.5, 12.5, 11.5, 12.5, 13};
    g->named["最低价"] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9.5, 10.5, 11.5, 10.5, 11.5, 12};
    g->bars = 16;
    auto stats = Placed(g, 84, {{10, 1}, {14, 2}});
    const Drawn d = Draw(*stats);
    EXPECT_EQ(d.texts, (std::vector<std::string>{"5", "涨33.33%", "振31.58%", "升跌3.00"}));
    EXPECT_DOUBLE_EQ(stats->getToolLineData().pos[0].dPos, 9.5);
    EXPECT_DOUBLE_EQ(stats->getToolLineData().pos[1].dPos, 12.5);
    EXPECT_EQ(stats->drawToolLine(false, 0, At(12, 12.5), kFamiliesChart, kFamiliesChart), 1);
    EXPECT_EQ(stats->drawToolLine(false, 0, At(12, 11), kFamiliesChart, kFamiliesChart), 0);
    // A range saved far past the last bar walks only the bars the chart holds: the last bar stands for
    // the rest (this once walked every one of the 2^39 bars).
    auto rec = *NewToolLineRecord(84, 0);
    rec.pos[0] = {1010, 10, 1};
    rec.pos[1] = {5, int64_t(1) << 39, 2};
    const auto bytes = WriteToolLineRecord(rec, "");
    auto far = XChartToolLine::initWithSaveData(bytes.data(), bytes.size(), g);
    ASSERT_TRUE(far);
    EXPECT_FALSE(Draw(*far).texts.empty());
    EXPECT_DOUBLE_EQ(far->getToolLineData().pos[0].dPos, 9.5);
    EXPECT_DOUBLE_EQ(far->getToolLineData().pos[1].dPos, 13);
    // Without the series nothing is drawn.
    g->named.clear();
    EXPECT_TRUE(Draw(*stats).strokes.empty());

    auto g2 = std::make_shared<GridCoords>();
    auto box = Placed(g2, 83, {{10, 10}, {20, 12}});
    EXPECT_EQ(Draw(*box).texts, (std::vector<std::string>{"10", "2.000", "20.00%"}));
    EXPECT_EQ(box->drawToolLine(false, 0, At(20, 11), kFamiliesChart, kFamiliesChart), 1);
    EXPECT_EQ(box->drawToolLine(false, 0, At(15, 11), kFamiliesChart, kFamiliesChart), 0);
}

TEST(ToolLineMeasureTest, ProjectionsAndEllipses) {
    auto g = std::make_shared<GridCoords>();
    auto proj = Placed(g, 88, {{100, 10}, {110, 12}});
    proj->getToolLineData().iFlags &= ~0x80;
    const Drawn d = Draw(*proj);
    // The end point's drop to val0 and run back to bar 100, then the levels' (0.382 at bar 103).
    EXPECT_EQ(VerticalBars(d)[0], 110);
    EXPECT_EQ(VerticalBars(d)[1], 103);
    EXPECT_EQ(proj->drawToolLine(false, 0, At(103, 10.5), kFamiliesChart, kFamiliesChart), 1);
    EXPECT_EQ(proj->drawToolLine(false, 0, At(103, 14), kFamiliesChart, kFamiliesChart), 0);

    // An ellipse level of ratio 1 passes near anchor 1 and is centred on anchor 0.
    auto ell = Placed(g, 89, {{100, 10}, {110, 12}});
    for (auto& lv : ell->getToolLineData().params) lv.lineSet.cShow = 0;
    ell->getToolLineData().params[0].dValue = 1;
    ell->getToolLineData().params[0].lineSet.cShow = 1;
    const Drawn e = Draw(*ell);
    ASSERT_EQ(e.strokes.size(), 3u);
    const Rect r = e.strokes[2].bounds;
    EXPECT_NEAR(r.origin.x + r.size.width / 2, At(100, 0).x, 1e-9);
    EXPECT_NEAR(r.origin.y + r.size.height / 2, 100, 1e-9);
    // Through (110, 12) give or take the 4.69 enlargement: (dx/a)^2 + (dy/b)^2 near 1.
    const double a = r.size.width / 2, b = r.size.height / 2, dx = 100, dy = 20;
    EXPECT_NEAR(dx * dx / (a * a) + dy * dy / (b * b), 1, 0.35);
}

TEST(ToolLineMarksTest, ArrowBoxesAndTextMarks) {
    auto g = std::make_shared<GridCoords>();
    g->xOffset = 0;  // bar 10 at x = 100
    auto up = Placed(g, 161, {{10, 5}});
    up->getToolLineData().lineSet.cWidth = 24;
    EXPECT_EQ(up->drawToolLine(false, 0, {100, 40}, kFamiliesChart, kFamiliesChart), 1);
    EXPECT_EQ(up->getAdjustDot(), 100);
    EXPECT_EQ(up->drawToolLine(false, 0, {100, 60}, kFamiliesChart, kFamiliesChart), 0);
    const Drawn arrow = Draw(*up);
    ASSERT_FALSE(arrow.fills.empty());
    const Rect box = arrow.fills[0].bounds;
    EXPECT_GE(box.origin.x, 91 - 1e-9);
    EXPECT_LE(box.origin.x + box.size.width, 91 + 18 + 1e-9);
    EXPECT_GE(box.origin.y, 26 - 1e-9);
    EXPECT_LE(box.origin.y + box.size.height, 26 + 24 + 1e-9);
    // A down arrow stands above its point; a small size is raised to 12.
    auto down = Placed(g, 162, {{10, 5}});
    down->getToolLineData().lineSet.cWidth = 3;
    EXPECT_EQ(down->drawToolLine(false, 0, {100, 60}, kFamiliesChart, kFamiliesChart), 1);
    EXPECT_EQ(down->getToolLineData().lineSet.cWidth, 12);

    struct TextCase {
        int32_t kind;
        int64_t stamp;  // anchor 0's date-time; 0 keeps the grid's
        std::string text;
    };
    const int64_t day = 1614902400000;  // 2021-03-05 00:00 UTC
    const TextCase cases[] = {
        {168, day, "2021/03/05"},
        {168, day + (14 * 60 + 30) * 60000, "2021/03/05 2:30"},
        {169, 0, "12.346"},  // one decimal more than the chart's two
        {166, 0, "右键菜单修改文字"},
        {163, 0, "1"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.kind);
        auto t = Placed(g, c.kind, {{10, 12.3456}, {20, 15}});
        if (c.stamp) t->getToolLineData().pos[0].iDateTime = c.stamp;
        const Drawn d = Draw(*t);
        ASSERT_EQ(d.texts, (std::vector<std::string>{c.text}));
        // The box sits at anchor 1, away from anchor 0 (left and below): left edge at x1, bottom at y1.
        ASSERT_FALSE(d.fills.empty());
        const Rect b = d.fills.back().bounds;
        EXPECT_DOUBLE_EQ(b.origin.x, 200);
        EXPECT_DOUBLE_EQ(b.origin.y, 150);
        if (c.kind == 163) {
            EXPECT_DOUBLE_EQ(b.size.width, b.size.height);  // a narrow badge is a circle
        }
        EXPECT_EQ(t->drawToolLine(false, 0, {b.origin.x + 2, b.origin.y + 2}, kFamiliesChart, kFamiliesChart), 1);
        EXPECT_EQ(t->drawToolLine(false, 0, {b.origin.x + b.size.width + 3, b.origin.y + b.size.height + 3}, kFamiliesChart, kFamiliesChart), 0);
    }
    // A missing text draws nothing, not even the leader.
    auto bare = Placed(g, 166, {{10, 12}, {20, 15}});
    bare->getToolLineData().mark.text.reset();
    const Drawn nothing = Draw(*bare);
    EXPECT_TRUE(nothing.strokes.empty());
    EXPECT_TRUE(nothing.texts.empty());
}

TEST(ToolLineMarksTest, ReferenceLineTagSide) {
    auto g = std::make_shared<GridCoords>();
    auto ref = Placed(g, 170, {{10, 12}});
    const Rect chart{0, 0, 1000, 500};
    struct Case {
        Rect ext;
        bool inside;
    };
    for (const Case& c : {Case{{0, 0, 1000, 500}, true}, Case{{0, 0, 1100, 500}, false}}) {
        const Drawn d = Draw(*ref, chart, c.ext);
        ASSERT_EQ(d.texts, (std::vector<std::string>{"12.000"}));
        ASSERT_FALSE(d.fills.empty());
        const Rect tag = d.fills.back().bounds;
        if (c.inside)
            EXPECT_DOUBLE_EQ(tag.origin.x + tag.size.width, 1000);
        else
            EXPECT_DOUBLE_EQ(tag.origin.x, 1000);
        EXPECT_DOUBLE_EQ(tag.origin.y + tag.size.height / 2, 120);  // the tip on the line
        EXPECT_EQ(ref->drawToolLine(false, 0, {500, 121}, chart, c.ext), 1);
        EXPECT_EQ(ref->drawToolLine(false, 0, {tag.origin.x + 6, 120 + tag.size.height / 2 - 1}, chart, c.ext), 1);
        EXPECT_EQ(ref->drawToolLine(false, 0, {500, 124}, chart, c.ext), 0);
    }
}

TEST(ToolLineLogAxisTest, LevelsAndFansFollowTheLogarithms) {
    auto g = std::make_shared<GridCoords>();
    g->logScale = true;
    auto logValue = [](double y) { return std::round(std::exp(y / 100) * 1000) / 1000; };
    // A 45-degree fan line from 10 to 40 ends on anchor 1; the ruler's 0.5 level is the geometric mean.
    auto fan = Placed(g, 31, {{100, 10}, {110, 40}});
    auto& f = fan->getToolLineData();
    f.iFlags &= ~0x60000004;
    for (auto& lv : f.params) lv.lineSet.cShow = 0;
    f.params[0].dValue = 45;
    f.params[0].lineSet.cShow = 1;
    Drawn d = Draw(*fan);
    ASSERT_EQ(d.strokes.size(), 2u);
    EXPECT_NEAR(std::exp((d.strokes[1].bounds.origin.y + d.strokes[1].bounds.size.height) / 100), 40, 1e-5);

    auto ruler = Placed(g, 81, {{100, 10}, {120, 40}});
    auto& r = ruler->getToolLineData();
    r.iFlags &= ~0x20000000;
    r.params[2].lineSet.cShow = 1;  // 0.5
    d = Draw(*ruler);
    std::vector<double> levels;
    for (const DrawCall& c : d.strokes)
        if (c.bounds.size.height < 0.01 && c.bounds.size.width > 0.01) levels.push_back(logValue(c.bounds.origin.y));
    EXPECT_EQ(levels, V({10, 40, 20}));

    // Speed lines stay linear fractions of the rise on either axis: 0.5 ends half way in value, and
    // extended it runs on straight on the screen (120 bars on: 10 x 2^13).
    auto speed = Placed(g, 36, {{100, 10}, {110, 30}});
    auto& sp = speed->getToolLineData();
    for (auto& lv : sp.params) lv.lineSet.cShow = 0;
    sp.params[0].dValue = 0.5;
    sp.params[0].lineSet.cShow = 1;
    d = Draw(*speed);
    ASSERT_EQ(d.strokes.size(), 2u);
    EXPECT_NEAR(std::exp((d.strokes[1].bounds.origin.y + d.strokes[1].bounds.size.height) / 100), 10 * std::pow(2, 13), 1e-3);
    sp.iFlags &= ~0x4;
    d = Draw(*speed);
    EXPECT_EQ(logValue(d.strokes[1].bounds.origin.y + d.strokes[1].bounds.size.height), 20);

    // The parallelogram's fourth corner keeps the ratio of the first side: (10, 100), (20, 110), (25, 105)
    // give (15, 105 x 100 / 110).
    auto quad = Placed(g, 128, {{10, 100}, {20, 110}, {25, 105}});
    d = Draw(*quad);
    ASSERT_FALSE(d.strokes.empty());
    ASSERT_TRUE(d.strokes[0].path);
    const Point corner = d.strokes[0].path->elements()[3].p[0];
    EXPECT_NEAR(corner.x, At(15, 0).x, 1e-9);
    EXPECT_NEAR(std::exp(corner.y / 100), 105 * 100 / 110.0, 1e-9);
}

}  // namespace
}  // namespace chart

namespace chart {
namespace {

// Measuring tools placed by press, drag and release, then re-measured by dragging anchor 1 or the whole
// tool: the texts follow where the anchors land.
TEST(ToolLineMeasureTest, DragsMeasureWhereTheAnchorsLand) {
    auto g = std::make_shared<testing::GridCoords>();
    g->first = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 10, 11, 12, 11, 12, 12, 12, 12};
    g->named["最高价"] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 10.5, 11.5, 12.5, 11.5, 12.5, 13, 13, 13};
    g->named["最低价"] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9.5, 10.5, 11.5, 10.5, 11.5, 12, 12, 12};
    g->bars = 18;
    using Texts = std::vector<std::string>;
    struct Case {
        int32_t kind;
        Texts placed, anchorDragged;
    } cases[] = {
        {81, {"3.000", "25.00%"}, {"4.000", "33.33%"}},
        {82, {"   4"}, {"   2"}},
        {83, {"4", "3.000", "25.00%"}, {"2", "4.000", "33.33%"}},
        {84, {"5", "涨33.33%", "振31.58%", "升跌3.00"}, {"3", "涨33.33%", "振31.58%", "升跌3.00"}},
        {85, {"   4"}, {"   2"}},
        {86, {"3.000", "25.00%"}, {"4.000", "33.33%"}},
    };
    for (const Case& c : cases) {
        auto t = XChartToolLine::initWithId(c.kind, g, 0, "600000.SH");
        ASSERT_TRUE(t);
        const Point P = testing::At(10, 12), Q = testing::At(14, 15);
        t->setPoint(P, 0);
        t->setPoint(P, 1);
        t->setOperateDot(1);
        t->mouseDraggedAtPoint(testing::At(12, 13), kFamiliesChart, kFamiliesChart);
        t->mouseDraggedAtPoint(Q, kFamiliesChart, kFamiliesChart);
        t->mouseUpAtPoint(Q);
        t->mouseDownAtPoint(testing::At(100, 100));
        EXPECT_EQ(Draw(*t).texts, c.placed) << c.kind;
        const auto& r = t->getToolLineData();
        ASSERT_TRUE(t->hitTestAtPoint(testing::At(14, r.pos[1].dPos), kFamiliesChart, kFamiliesChart)) << c.kind;
        ASSERT_EQ(t->getAdjustDot(), 1) << c.kind;
        t->mouseDraggedAtPoint(testing::At(12, 16), kFamiliesChart, kFamiliesChart);
        t->mouseUpAtPoint(testing::At(12, 16));
        EXPECT_EQ(Draw(*t).texts, c.anchorDragged) << c.kind;
        EXPECT_EQ(r.pos[1].iDateTime, 1012) << c.kind;
    }
    // The statistics box moved one bar right by its body: bars 11 to 15.
    auto stats = testing::Placed(g, 84, {{10, 1}, {14, 2}});
    Draw(*stats);
    ASSERT_TRUE(stats->hitTestAtPoint(testing::At(12, 12.5), kFamiliesChart, kFamiliesChart));
    ASSERT_EQ(stats->getAdjustDot(), 100);
    stats->mouseDraggedAtPoint(testing::At(13, 12.5), kFamiliesChart, kFamiliesChart);
    stats->mouseUpAtPoint(testing::At(13, 12.5));
    EXPECT_EQ(Draw(*stats).texts, (Texts{"5", "涨20.00%", "振23.81%", "升跌2.00"}));
    EXPECT_EQ(stats->getToolLineData().pos[0].iDateTime, 1011);
    EXPECT_EQ(stats->getToolLineData().pos[1].iDateTime, 1015);
}

}  // namespace
}  // namespace chart
