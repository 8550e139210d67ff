// How the shown chart lands on pixels: candle wicks and sticks are one column of full colour, the panes'
// borders one column or row of full colour shared by neighbours, and the
// indicator lines, drawn by the thin-line rasteriser, stay within a few levels of Cairo's stroke of the
// same paths and touch no pixel away from the lines. Writes the chart as PNG to the test output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chart/ChartScale.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "chart/XChartViewColor.h"
#include "formula/HHMarkOutput.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/graphics/ThinLines.h"
#include "tests/formula/RunFixture.h"

namespace {

using formula::KLineDefine;
using formula::originalData;
using formula::tagMarkOutput;
using platform::BezierPath;

constexpr int kWidth = 1600, kHeight = 1000;

using Panes = std::vector<std::pair<const char*, const char*>>;

// The bench's shown chart: 150 of 2,500 daily bars with K-lines and indicator panes.
const Panes kShown = {
    {"MA", "DRAWKLINE(OPEN,HIGH,LOW,CLOSE);MA5:MA(CLOSE,5);MA10:MA(CLOSE,10);MA30:MA(CLOSE,30);"},
    {"VOL", "V:VOL,VOLSTICK;MAV5:MA(VOL,5);MAV10:MA(VOL,10);"},
    {"MACD", "DIF:EMA(CLOSE,12)-EMA(CLOSE,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;"},
    {"KDJ", "RSV:=(CLOSE-LLV(LOW,9))/(HHV(HIGH,9)-LLV(LOW,9))*100;K:SMA(RSV,3,1);D:SMA(K,3,1);J:3*K-2*D;"},
};

struct ShownChart {
    formula_test::ChartTable table{formula_test::MakeBars(2500)};
    std::shared_ptr<chart::XChartView> view = std::make_shared<chart::XChartView>();
    platform::Bitmap bitmap{kWidth, kHeight};

    explicit ShownChart(const Panes& panes = kShown) {
        chart::SetChartColorScheme(0);
        view->xChartViewColor = chart::DefaultChartViewColor();
        view->sdbData = table.table;
        for (const auto& [name, formula] : panes) {
            auto pane = view->newPane(static_cast<int64_t>(view->arrayCharts.size()));
            pane->name = name;
            pane->setFormula(std::string(formula), std::string(), 0, std::string(name), false);
            view->arrayCharts.push_back(pane);
        }
        view->setChartNumber(static_cast<int64_t>(view->arrayCharts.size()));
        view->setFrame({0, 0, kWidth, kHeight});
        view->applyAnswer(1);
        view->edgeItems = 0;
        platform::GraphicsContext ctx(bitmap);
        draw(ctx);  // lays out, runs the formulas
        view->setChartBegin(2500 - 150, 150);
    }
    void draw(platform::GraphicsContext& ctx) {
        platform::GraphicsContext::Scope scope(ctx);
        ctx.save();
        ctx.translate(0, kHeight);
        ctx.scale(1, -1);
        view->drawRect(view->bounds());
        ctx.restore();
    }
    void draw() {
        platform::GraphicsContext ctx(bitmap);
        draw(ctx);
    }
    // The pixel under a chart point (y up).
    uint32_t at(double x, double y) const {
        return bitmap.pixel(int(std::floor(x)), kHeight - 1 - int(std::floor(y))) & 0xFFFFFF;
    }
};

// Whether the path has a segment that is neither vertical nor horizontal: an indicator line.
bool Slanted(const BezierPath& path) {
    const auto& e = path.elements();
    for (size_t i = 1; i < e.size(); ++i)
        if (e[i].op == BezierPath::Op::kLine && e[i].p[0].x != e[i - 1].p[0].x &&
            e[i].p[0].y != e[i - 1].p[0].y)
            return true;
    return false;
}

// Strokes the recorded call alone on white, as the chart made it.
void Replay(platform::Bitmap& out, const platform::DrawCall& call) {
    platform::GraphicsContext ctx(out);
    ctx.setFillColor(platform::Color::whiteColor());
    ctx.fillRect({0, 0, double(out.width()), double(out.height())});
    ctx.clipToRect(call.clip);
    ctx.setTransform(call.transform);
    ctx.setStrokeColor(call.color);
    ctx.strokePath(*call.path);
}

int ChannelDifference(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return most;
}

TEST(ChartPixels, IndicatorLinesStayWithinAFewLevelsOfCairoAndOnTheLine) {
    ShownChart c;
    platform::RecordingContext rec({kWidth, kHeight});
    c.draw(rec);
    // Cairo samples fifteen sub-rows of a pixel where the rasteriser takes the exact area: each of the
    // line's two edges may be off by one sub-row (255 / 15 = 17 levels), plus rounding.
    constexpr int kBound = 2 * 17 + 2;
    int lines = 0;
    platform::Bitmap cairo(kWidth, kHeight), thin(kWidth, kHeight);
    for (const auto& call : rec.calls(platform::DrawCall::Kind::kStroke)) {
        if (!call.path || !Slanted(*call.path)) continue;
        ++lines;
        Replay(cairo, call);
        {
            platform::ThinLinesScope scope;
            Replay(thin, call);
        }
        int painted = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t want = cairo.pixel(x, y), got = thin.pixel(x, y);
                painted += (got & 0xFFFFFF) != 0xFFFFFF;
                const int difference = ChannelDifference(want, got);
                ASSERT_LE(difference, kBound) << "line " << lines << " at " << x << "," << y;
                if (difference == 0) continue;
                // A pixel that differs touches one Cairo painted.
                bool near = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < kWidth && ny < kHeight &&
                            (cairo.pixel(nx, ny) & 0xFFFFFF) != 0xFFFFFF)
                            near = true;
                    }
                ASSERT_TRUE(near) << "line " << lines << " paints " << x << "," << y << " away from the line";
            }
        EXPECT_GT(painted, 1000) << "line " << lines;
    }
    EXPECT_GE(lines, 10);  // MA5/10/30, MAV5/10, DIF, DEA, K, D, J
}

// What the rasteriser cannot draw goes to Cairo whole: the same pixels as without the scope.
TEST(ChartPixels, StrokesTheRasteriserLeavesAreCairos) {
    auto zigzag = [] {
        BezierPath p;
        p.moveTo({10, 50});
        for (int i = 1; i < 20; ++i) p.lineTo({10.0 + i * 7.3, i % 2 ? 20.0 : 80.0});
        return p;
    };
    struct Case {
        const char* name;
        BezierPath path;
        platform::Color color;
    };
    BezierPath dashed = zigzag();
    dashed.setLineDash({4, 2}, 0);
    BezierPath sharp;  // a turn past the mitre limit: Cairo bevels it
    sharp.moveTo({20, 20});
    sharp.lineTo({120, 24});
    sharp.lineTo({20, 28});
    BezierPath curved = zigzag();
    curved.curveTo({180, 10}, {170, 90}, {190, 60});
    BezierPath round = zigzag();
    round.setLineJoin(platform::LineJoin::kRound);
    BezierPath wide;  // far past any thin line: the rasteriser's ints would overflow
    wide.moveTo({10, 50});
    wide.lineTo({190, 50});
    wide.setLineWidth(1e12);
    const Case cases[] = {
        {"dashed", dashed, platform::Color::redColor()},
        {"bevelled", sharp, platform::Color::redColor()},
        {"curved", curved, platform::Color::redColor()},
        {"round joins", round, platform::Color::redColor()},
        {"translucent", zigzag(), platform::Color(1, 0, 0, 0.5)},
        {"wide pen", wide, platform::Color::redColor()},
    };
    for (const Case& k : cases) {
        platform::Bitmap plain(200, 100), scoped(200, 100);
        for (int pass = 0; pass < 2; ++pass) {
            platform::Bitmap& out = pass ? scoped : plain;
            platform::GraphicsContext ctx(out);
            ctx.setFillColor(platform::Color::whiteColor());
            ctx.fillRect({0, 0, 200, 100});
            ctx.setStrokeColor(k.color);
            std::unique_ptr<platform::ThinLinesScope> scope;
            if (pass) scope = std::make_unique<platform::ThinLinesScope>();
            ctx.strokePath(k.path);
        }
        int differing = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) differing += plain.pixel(x, y) != scoped.pixel(x, y);
        EXPECT_EQ(differing, 0) << k.name;
    }
}

TEST(ChartPixels, CandleWicksAndSticksAreOneColumnOfFullColour) {
    {
        ShownChart shown;
        shown.draw();
        std::filesystem::create_directories(HX_TEST_OUTPUT_DIR);
        ASSERT_TRUE(shown.bitmap.writePNG(std::filesystem::path(HX_TEST_OUTPUT_DIR) / "chart-shown.png"));
    }
    // Candles and colour sticks alone, so that no line crosses them.
    ShownChart c({{"K", "DRAWKLINE(OPEN,HIGH,LOW,CLOSE);"}, {"STICK", "S:CLOSE-MA(CLOSE,10),COLORSTICK;"}});
    c.draw();
    const auto& colors = c.view->xChartViewColor;
    const uint32_t shine = uint32_t(colors.colorShine) & 0xFFFFFF,
                   shade = uint32_t(colors.colorShade) & 0xFFFFFF;
    // The middle pixel of a vertical run at x from y0 to y1 is of full colour; the columns either side
    // are not.
    int runs = 0;
    auto expectColumn = [&](double x, double y0, double y1, int64_t bar) {
        if (std::fabs(y1 - y0) < 3) return;
        const double y = std::floor((y0 + y1) / 2) + 0.5;
        const uint32_t middle = c.at(x, y);
        EXPECT_TRUE(middle == shine || middle == shade) << "bar " << bar << " pixel " << std::hex << middle;
        EXPECT_NE(c.at(x - 1, y), middle) << "bar " << bar;
        EXPECT_NE(c.at(x + 1, y), middle) << "bar " << bar;
        ++runs;
    };
    for (int pane = 0; pane < 2; ++pane) {
        auto lo = c.view->arrayCharts[size_t(pane)]->getLineObjectAtIndex(0);
        const originalData& d = lo->getOrgData();
        for (int r = 0; r < d.nOutputs; ++r) {
            const tagMarkOutput& out = d.pOutputs[r];
            for (int64_t i = lo->beginIndex; i <= lo->endIndex; ++i) {
                const double x = lo->getScaleXFromIndex(i);
                if (out.nType == 19) {  // the upper wick
                    const KLineDefine& k = out.Data.KLine;
                    expectColumn(x, lo->getScaleYFromValue(std::max(k.pOpen[i], k.pClose[i])),
                                 lo->getScaleYFromValue(k.pHigh[i]), i);
                } else if (out.nType == 0) {  // the stick from zero
                    const double v = out.Data.BaseLine.pValues[i];
                    if (v != 0 && std::isfinite(v))
                        expectColumn(std::trunc(x), std::trunc(lo->getScaleYFromValue(0.0)),
                                     std::trunc(lo->getScaleYFromValue(v)), i);
                }
            }
        }
    }
    EXPECT_GT(runs, 100);
}

TEST(ChartPixels, PaneBordersAreOneLineOfFullColourSharedByNeighbours) {
    ShownChart c;
    c.draw();
    const uint32_t border = chart::DeviceColor(c.view->xChartViewColor.graphBorderColor).toInt() & 0xFFFFFF;
    const auto& panes = c.view->arrayCharts;
    for (size_t i = 0; i < panes.size(); ++i) {
        const platform::Rect f = panes[i]->frame;
        SCOPED_TRACE("pane " + std::to_string(i));
        // The left edge: the pane's first column, whole, and not the column beside it.
        int full = 0, rows = 0;
        for (double y = f.minY() + 2.5; y < f.maxY() - 2; y += 1, ++rows) full += c.at(f.minX() + 0.5, y) == border;
        EXPECT_EQ(full, rows);
        const double y = (f.minY() + f.maxY()) / 2;
        EXPECT_NE(c.at(f.minX() - 0.5, y), border);
        EXPECT_NE(c.at(f.minX() + 1.5, y), border);
        // The top edge lies on the row above the pane, the next pane's first: one row, not two.
        const double x = f.minX() + f.width() * 0.75;
        EXPECT_EQ(c.at(x, f.maxY() + 0.5), border);
        EXPECT_NE(c.at(x, f.maxY() - 0.5), border);
        EXPECT_NE(c.at(x, f.maxY() + 1.5), border);
    }
}

}  // namespace
