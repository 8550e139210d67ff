// Every drawing-tool kind, one table: it draws, it is hit on its first drawn line and missed beside
// it, it comes back the same from its record and from a drawing file, and it redraws at the same bars
// after zooming, scrolling and a cycle change and back.
#include <gtest/gtest.h>

#include <unistd.h>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "ToolLineTestGrid.h"
#include "chart/ZEKeyValueMapFile.h"
#include "chart/XChartToolLine.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/graphics/RecordingContext.h"

namespace chart {
namespace {

using platform::DrawCall;
using platform::Point;
using platform::Rect;
using testing::GridCoords;
using testing::Placed;
const Rect kAllKindsChart = testing::kGridChart;

// Everything a draw leaves, as text: each call's kind, colour, points or box, and text.
struct Drawing {
    std::string signature;
    std::vector<DrawCall> calls;
};

Drawing DrawAllKinds(XChartToolLine& t) {
    platform::RecordingContext ctx({3000, 3000});
    platform::GraphicsContext::Scope scope(ctx);
    t.drawToolLine(true, 0, {-2, -2}, kAllKindsChart, kAllKindsChart);
    Drawing d{"", ctx.calls()};
    char buf[96];
    for (const DrawCall& c : d.calls) {
        std::snprintf(buf, sizeof buf, "%d %08x|", int(c.kind), c.color.toInt());
        d.signature += buf;
        if (c.path) {
            for (const auto& e : c.path->elements()) {
                std::snprintf(buf, sizeof buf, "%.3f,%.3f ", e.p[0].x, e.p[0].y);
                d.signature += buf;
            }
        } else {
            std::snprintf(buf, sizeof buf, "%.3f,%.3f %s", c.bounds.origin.x, c.bounds.origin.y, c.text.c_str());
            d.signature += buf;
        }
        d.signature += "\n";
    }
    return d;
}

// A point on the first stroked segment (or in the first fill), and one 7 points beside it.
std::pair<Point, Point> OnAndBeside(const Drawing& d) {
    for (const DrawCall& c : d.calls) {
        if (c.kind != DrawCall::Kind::kStroke || !c.path || c.path->elements().size() < 2) continue;
        const Point a = c.path->elements()[0].p[0], b = c.path->elements()[1].p[0];
        const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
        const Point on{(a.x + b.x) / 2, (a.y + b.y) / 2};
        return {on, {on.x - 7 * dy / len, on.y + 7 * dx / len}};
    }
    for (const DrawCall& c : d.calls)
        if (c.kind == DrawCall::Kind::kFill) {
            const Rect r = c.bounds;
            return {{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2},
                    {r.origin.x + r.size.width / 2, r.origin.y + r.size.height + 7}};
        }
    return {};
}

std::vector<std::pair<int64_t, double>> AnchorsFor(const ToolLineKind& k) {
    if (k.id >= 180) {
        std::vector<std::pair<int64_t, double>> a;
        for (int i = 0; i < k.anchors; ++i) a.emplace_back(100 + 6 * i, i % 2 ? 60 : 50);
        return a;
    }
    if (k.anchors == 1) return {{100, 50}};
    if (k.anchors == 3) return {{100, 50}, {120, 60}, {130, 55}};
    return {{100, 50}, {120, 60}};
}

// Close 50 + 0.05 i with highs 1 above and lows 1 below.
void Series(GridCoords& g) {
    g.first.clear();
    for (int64_t i = 0; i < g.bars; ++i) g.first.push_back(50 + 0.05 * double(i));
    std::vector<double> h = g.first, l = g.first;
    for (double& v : h) v += 1;
    for (double& v : l) v -= 1;
    h[110] += 2;
    l[105] -= 2;
    g.named["最高价"] = h;
    g.named["最低价"] = l;
}

TEST(ToolLineAllKindsTest, DrawHitRoundTripAndFollowTheChart) {
    auto g = std::make_shared<GridCoords>();
    Series(*g);
    std::vector<std::shared_ptr<XChartToolLine>> lines;
    std::vector<Drawing> first;
    std::vector<std::vector<int64_t>> bars;  // each line's anchor bars after its first draw
    for (const ToolLineKind& k : ToolLineKindTable()) {
        SCOPED_TRACE(k.id);
        auto t = Placed(g, k.id, AnchorsFor(k));
        ASSERT_TRUE(t);
        const Drawing d = DrawAllKinds(*t);
        EXPECT_FALSE(d.calls.empty());
        const Drawing again = DrawAllKinds(*t);  // drawing settles the flags it owns; a second draw is the same
        EXPECT_EQ(again.signature, d.signature);
        auto [on, beside] = OnAndBeside(d);
        EXPECT_EQ(t->drawToolLine(false, 0, on, kAllKindsChart, kAllKindsChart), 1) << on.x << "," << on.y;
        EXPECT_EQ(t->getAdjustDot(), 100);
        EXPECT_EQ(t->drawToolLine(false, 0, beside, kAllKindsChart, kAllKindsChart), 0) << beside.x << "," << beside.y;
        EXPECT_EQ(t->getAdjustDot(), -1);

        // Back from the record: the same bytes and the same drawing.
        const auto bytes = t->getSaveData();
        auto back = XChartToolLine::initWithSaveData(bytes.data(), bytes.size(), g);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->getSaveData(), bytes);
        EXPECT_EQ(DrawAllKinds(*back).signature, again.signature);
        lines.push_back(t);
        first.push_back(again);
        std::vector<int64_t> at;
        for (int a = 0; a < t->anchorCount(); ++a) at.push_back(t->anchorIndex(a));
        bars.push_back(at);
    }
    ASSERT_EQ(lines.size(), 53u);

    // All of them through one drawing file.
    std::vector<std::vector<uint8_t>> records;
    for (auto& t : lines) records.push_back(t->getSaveData());
    const auto stream = WriteToolLineStream(records);
    const auto file = std::filesystem::temp_directory_path() / ("hx-all-kinds-" + std::to_string(::getpid()) + ".dat");
    {
        const auto bytes = ZEKeyValueMapFile::encode({{"main", stream}});
        std::ofstream(file, std::ios::binary) << std::string(bytes.begin(), bytes.end());
    }
    const std::string saved = platform::readWholeFile(file.string()).value_or("");
    std::filesystem::remove(file);
    const auto map = ZEKeyValueMapFile::decode(reinterpret_cast<const uint8_t*>(saved.data()), saved.size());
    ASSERT_EQ(map.count("main"), 1u);
    const auto& loaded = map.at("main");
    const auto entries = ReadToolLineStream(loaded.data(), loaded.size());
    ASSERT_EQ(entries.size(), 53u);
    for (size_t i = 0; i < entries.size(); ++i) {
        auto t = XChartToolLine::initWithSaveData(entries[i].data, entries[i].size, g);
        ASSERT_TRUE(t);
        EXPECT_EQ(DrawAllKinds(*t).signature, first[i].signature) << lines[i]->getToolLineId();
    }

    // Zoom, scroll and a cycle whose bars carry other stamps: the anchors keep their bars; back, the
    // drawing is the same.
    struct Change {
        const char* name;
        void (*apply)(GridCoords&);
    };
    const Change changes[] = {
        {"zoom", [](GridCoords& c) { c.barWidth = 4; }},
        {"scroll", [](GridCoords& c) { c.xOffset = -400; }},
        {"cycle", [](GridCoords& c) { c.stampBase = 90000; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const GridCoords saved = *g;
        change.apply(*g);
        for (size_t i = 0; i < lines.size(); ++i) {
            DrawAllKinds(*lines[i]);
            for (int a = 0; a < lines[i]->anchorCount(); ++a)
                EXPECT_EQ(lines[i]->anchorIndex(a), bars[i][size_t(a)]) << lines[i]->getToolLineId() << " anchor " << a;
        }
        *g = saved;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(DrawAllKinds(*lines[i]).signature, first[i].signature) << lines[i]->getToolLineId();
    }
}

TEST(ToolLineAllKindsTest, BarsNoChartHoldsDrawNothing) {
    auto g = std::make_shared<GridCoords>();
    Series(*g);
    for (const ToolLineKind& k : ToolLineKindTable()) {
        SCOPED_TRACE(k.id);
        auto record = NewToolLineRecord(k.id, 0);
        ASSERT_TRUE(record);
        for (int64_t far : {INT64_MIN, INT64_MAX, int64_t(1) << 41}) {
            for (int a = 0; a < k.anchors; ++a) record->pos[a] = {7, a == k.anchors - 1 ? far : 10 + a, 50.0 + a};
            const auto bytes = WriteToolLineRecord(*record, "");
            auto t = XChartToolLine::initWithSaveData(bytes.data(), bytes.size(), g);
            ASSERT_TRUE(t);
            EXPECT_TRUE(DrawAllKinds(*t).calls.empty());
            EXPECT_EQ(t->drawToolLine(false, 0, {100, 500}, kAllKindsChart, kAllKindsChart), -1);  // like a degenerate line
        }
    }
}

}  // namespace
}  // namespace chart
