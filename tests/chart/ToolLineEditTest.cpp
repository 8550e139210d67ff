// A tool line on a plain grid (bar i at x = 10 i + 5, value v at y = 10 v, bar i stamped 1000 + i):
// placing by press, drag and release, anchor and body hits, moves, locks, hiding, the menu, the
// geometry of lines and shapes, and the hit tests of every kind drawn here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "chart/XChartToolLine.h"
#include "ToolLineTestGrid.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"

namespace chart {
namespace {

using platform::Point;
using platform::Rect;

using testing::GridCoords;
using testing::At;
using testing::Placed;
const Rect kChart = testing::kGridChart;

// How a hand places a new line's anchors: a drag per anchor (press, drag, release, press again),
// a drag for the first two and a click for each further one, or a click for every anchor. The chart
// forwards the mouse's moves to a line being placed as drags.
enum class Gesture { kDrags, kDragThenClicks, kClicks };

struct Hand {
    XChartToolLine& t;
    Point at;
    void move(Point p) {
        // In two steps, as the pointer passes the way between.
        t.mouseDraggedAtPoint({(at.x + p.x) / 2, (at.y + p.y) / 2}, kChart, kChart);
        t.mouseDraggedAtPoint(at = p, kChart, kChart);
    }
    void press() { t.mouseDownAtPoint(at); }
    void release() { t.mouseUpAtPoint(at); }
};

TEST(ToolLineEditTest, DragsClicksOrBothPlaceEveryAnchorOfTheKind) {
    struct Case {
        int32_t kind;
        Gesture gesture;
    };
    const Case cases[] = {
        {161, Gesture::kClicks},  {11, Gesture::kDrags},  {11, Gesture::kClicks},          {52, Gesture::kDrags},
        {52, Gesture::kDragThenClicks}, {52, Gesture::kClicks}, {186, Gesture::kDragThenClicks},
        {186, Gesture::kClicks},  {186, Gesture::kDrags},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " gesture " << int(c.gesture));
        auto g = std::make_shared<GridCoords>();
        auto t = XChartToolLine::initWithId(c.kind, g, 0, "");
        ASSERT_TRUE(t);
        const int n = t->anchorCount();
        std::vector<Point> points;
        for (int k = 0; k < n; ++k) points.push_back(At(2 + 3 * k, 10 + 3 * (k % 2) + 0.5 * k));
        Hand hand{*t, points[0]};
        t->beginPlacing(points[0]);
        if (c.gesture == Gesture::kClicks) {
            hand.release();
            for (int k = 1; k < n; ++k) {
                hand.move(points[size_t(k)]);
                hand.press();
                hand.release();
            }
            // The last click's release ends the placing.
            EXPECT_FALSE(t->isNew());
        } else {
            for (int k = 1; k < n; ++k) {
                hand.move(points[size_t(k)]);
                if (k > 1 && c.gesture == Gesture::kDragThenClicks) hand.press();
                hand.release();
                if (k + 1 < n && c.gesture == Gesture::kDrags) hand.press();
            }
            if (n == 1) hand.release();
            // The next press ends the placing (a line of one anchor ends at its release).
            EXPECT_EQ(t->isNew(), n > 1);
            hand.at = At(60, 30);
            hand.press();
            hand.release();
            EXPECT_FALSE(t->isNew());
        }
        const auto& r = t->getToolLineData();
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(r.pos[k].iDateTime, 1002 + 3 * k) << "anchor " << k;
            EXPECT_DOUBLE_EQ(r.pos[k].dPos, points[size_t(k)].y / 10) << "anchor " << k;
            // No anchor is pinned to a base line by the placing (the ninth anchor's copy wrote here).
            EXPECT_EQ(r.szFixedName[k][0], 0) << "anchor " << k;
        }
    }
}

TEST(ToolLineEditTest, AnchorsHitOnTheirEightPointSquareBeforeTheBody) {
    auto g = std::make_shared<GridCoords>();
    auto t = Placed(g, 13, {{2, 10}, {6, 14}});  // (25, 100) to (65, 140)
    struct Case {
        Point p;
        bool hit;
        int64_t dot;
    };
    const Case cases[] = {
        {{29, 104}, true, 0},     {{21, 96}, true, 0},  {{29.01, 104}, true, 100},  // edge, edge, body
        {{61, 136}, true, 1},                                                        // anchor 1 on the body
        {{45, 120}, true, 100},   {{45, 123}, true, 100}, {{45, 123.5}, false, -1},
        {{20.9, 100}, false, -1}, {{75, 150}, false, -1},  // the segment does not extend
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t->hitTestAtPoint(c.p, kChart, kChart), c.hit) << c.p.x << "," << c.p.y;
        EXPECT_EQ(t->getAdjustDot(), c.dot) << c.p.x << "," << c.p.y;
    }
}

TEST(ToolLineEditTest, MovingTheWholeLineLeftPinsAnchorsAtBarZero) {
    auto g = std::make_shared<GridCoords>();
    auto t = Placed(g, 13, {{2, 10}, {6, 14}});
    ASSERT_TRUE(t->hitTestAtPoint({45, 120}, kChart, kChart));
    ASSERT_EQ(t->getAdjustDot(), 100);
    t->mouseDraggedAtPoint({45 - 30, 130}, kChart, kChart);  // 3 bars left, 1.0 up
    EXPECT_EQ(t->getToolLineData().pos[0].iDateTime, 1000);
    EXPECT_EQ(t->getToolLineData().pos[1].iDateTime, 1003);
    EXPECT_DOUBLE_EQ(t->getToolLineData().pos[1].dPos, 15);
    t->mouseDraggedAtPoint({45 - 100, 120}, kChart, kChart);  // 10 bars left of the press
    EXPECT_EQ(t->getToolLineData().pos[0].iDateTime, 1000);
    EXPECT_EQ(t->getToolLineData().pos[1].iDateTime, 1000);
    t->mouseUpAtPoint({0, 0});
}

TEST(ToolLineEditTest, LockedLinesStayAndRefuseDeleteHiddenLinesAreNeitherDrawnNorHit) {
    auto g = std::make_shared<GridCoords>();
    auto t = Placed(g, 13, {{2, 10}, {6, 14}});
    t->lock(true);
    ASSERT_TRUE(t->hitTestAtPoint({25, 100}, kChart, kChart));
    t->mouseDraggedAtPoint({105, 100}, kChart, kChart);
    EXPECT_EQ(t->getToolLineData().pos[0].iDateTime, 1002);
    auto menu = t->createContextMenu();
    EXPECT_EQ(menu->itemAtIndex(0)->title(), "解锁“线段”");
    EXPECT_EQ(menu->itemWithTag(1)->title(), "删除");
    EXPECT_TRUE(menu->itemWithTag(1)->action().empty());
    t->doToolLine(1);
    EXPECT_EQ(g->deletes, 0);
    t->lock(false);
    t->doToolLine(1);
    EXPECT_EQ(g->deletes, 1);

    t->hidden(true);
    EXPECT_EQ(t->drawToolLine(false, 0, {45, 120}, kChart, kChart), -1);
    EXPECT_FALSE(t->hitTestAtPoint({25, 100}, kChart, kChart));
    EXPECT_EQ(t->getAdjustDot(), -1);
    EXPECT_TRUE(t->toggleHide() == false);
}

TEST(ToolLineEditTest, OneBarOneValueDrawsNothingButTheHandles) {
    auto g = std::make_shared<GridCoords>();
    auto t = Placed(g, 11, {{4, 10}, {4, 10}});
    EXPECT_EQ(t->drawToolLine(false, 0, At(4, 10), kChart, kChart), -1);
}

TEST(ToolLineEditTest, MenuPinsAnAnchorToABaseLineAndChecksIt) {
    auto g = std::make_shared<GridCoords>();
    g->baseLines = {"LONGBASELINE", "MA5"};
    auto t = Placed(g, 11, {{2, 10}, {6, 14}});
    ASSERT_TRUE(t->hitTestAtPoint({25, 100}, kChart, kChart));
    ASSERT_EQ(t->getAdjustDot(), 0);
    auto menu = t->createContextMenu();
    std::vector<std::string> titles;
    for (const auto& item : menu->items()) titles.push_back(item->isSeparatorItem() ? "-" : item->title());
    EXPECT_EQ(titles, (std::vector<std::string>{"锁定“直线”", "删除", "-", "可定位到任意值", "定位到“LONGBASELINE”",
                                                "定位到“MA5”", "-", "属性"}));
    EXPECT_EQ(menu->itemWithTag(100)->state(), 1);
    t->doToolLine(101);
    t->doToolLine(102);
    EXPECT_EQ(std::string(t->getToolLineData().szFixedName[0], 32), "MA5" + std::string(29, '\0'));
    menu = t->createContextMenu();
    EXPECT_EQ(menu->itemWithTag(102)->state(), 1);
    EXPECT_EQ(menu->itemWithTag(100)->state(), 0);
    t->doToolLine(100);
    EXPECT_EQ(t->getToolLineData().szFixedName[0][0], 0);
}

TEST(ToolLineGeometryTest, LineValuesExtensionsAndSegmentHits) {
    EXPECT_DOUBLE_EQ(XChartToolLine::getCrossData(10, 5, 20, 7, 15, 0, 0), 6);
    EXPECT_DOUBLE_EQ(XChartToolLine::getCrossData(10, 5, 20, 7, 30, 1, 0), 9);
    EXPECT_DOUBLE_EQ(XChartToolLine::getCrossData(10, 5, 10, 7, 30, 1, 0), 5);
    EXPECT_DOUBLE_EQ(XChartToolLine::getCrossData(10, 0, 20, 7, 15, 0, 1), 0);

    auto g = std::make_shared<GridCoords>();
    auto t = Placed(g, 11, {{10, 5}, {20, 7}});
    struct Ext {
        int64_t iA, iB;
        int32_t flags;
        int sx, ex;
        int64_t wantA, wantB;
    };
    const Ext exts[] = {
        {10, 20, 0x4, 1, 1, 10, 140}, {10, 20, 0x4, 1, 0, 10, 300},  {20, 10, 0x1, 0, 1, 300, 10},
        {20, 10, 0x4, 1, 0, 20, 0},   {10, 20, 0x1, 1, 1, 0, 20},     // 120 bars back stops at 0
    };
    for (const Ext& e : exts) {
        int64_t a = e.iA, b = e.iB;
        double va = 5, vb = 7;
        t->getBeeLinePointData(a, va, b, vb, e.flags, e.sx, e.ex, 120, 120);
        EXPECT_EQ(a, e.wantA);
        EXPECT_EQ(b, e.wantB);
    }
    int64_t a = 4, b = 4;
    double va = 5, vb = 7;
    t->getBeeLinePointData(a, va, b, vb, 0x5, 1, 1, 120, 120);
    EXPECT_EQ(std::make_pair(va, vb), std::make_pair(0.0, 200.0));

    EXPECT_TRUE(XChartToolLine::HitTestToolLineSegment(12, 50, 10, 0, 10, 100));
    EXPECT_FALSE(XChartToolLine::HitTestToolLineSegment(12.5, 50, 10, 0, 10, 100));
    EXPECT_TRUE(XChartToolLine::HitTestToolLineSegment(50, 53, 0, 0, 100, 100));
    EXPECT_FALSE(XChartToolLine::HitTestToolLineSegment(50, 53.5, 0, 0, 100, 100));
    EXPECT_EQ(XChartToolLine::getStringOfData(1234.5678, 3), "1234.568");
    EXPECT_EQ(XChartToolLine::getStringOfData(1234.5678, 7), "1234.57");
}

TEST(ToolLineGeometryTest, RectanglesDrawnRightToLeftAreHittable) {
    const Rect backwards{65, 140, -40, -40};  // from (65, 140) to (25, 100)
    EXPECT_EQ(XChartToolLine::drawRectangle(false, backwards, {25, 120}, 0, 0, 1, 0), 1);
    EXPECT_EQ(XChartToolLine::drawRectangle(false, backwards, {45, 141}, 0, 0, 1, 0), 1);
    EXPECT_EQ(XChartToolLine::drawRectangle(false, backwards, {45, 120}, 0, 0, 1, 0), 0);
    EXPECT_EQ(XChartToolLine::drawRoundRectangle(false, backwards, 5, {65, 110}, 0, 0, 1, 0), 1);
}

TEST(ToolLineKindsHitTest, EachKindAnswersOnItsFigureAndNotBesideIt) {
    auto g = std::make_shared<GridCoords>();
    struct Case {
        int32_t kind;
        std::vector<std::pair<int64_t, double>> anchors;
        Point on, off;
    };
    const Case cases[] = {
        {11, {{2, 10}, {6, 14}}, At(0, 8), At(0, 12)},        // extends before the start
        {12, {{2, 10}, {6, 14}}, At(9, 17), At(0, 8)},        // ray: after the end only
        {13, {{2, 10}, {6, 14}}, At(4, 12), At(9, 17)},       // segment
        {14, {{2, 10}, {6, 14}}, At(100, 14), At(4, 10)},     // horizontal at anchor 1's value
        {15, {{2, 10}, {6, 14}}, At(6, 150), At(2, 10)},      // vertical at anchor 1's bar
        {121, {{4, 10}, {8, 14}}, At(6, 12), {80, 110}},      // the guide's diagonal
        {122, {{4, 10}, {8, 14}}, At(4, 12), {80, 110}},
        {123, {{2, 10}, {6, 14}}, {25, 120}, {45, 110}},
        {124, {{2, 10}, {6, 14}}, {65, 110}, {45, 110}},
        {125, {{6, 14}, {2, 10}}, {25, 120}, {45, 110}},       // drawn right to left
        {127, {{2, 10}, {6, 14}, {6, 10}}, {65, 120}, {40, 103}},
        {128, {{10, 100}, {20, 110}, {25, 105}}, At(20, 100), At(20, 105)},  // the fourth corner's edge
        {180, {{2, 10}, {4, 14}, {6, 10}}, At(5, 12), At(5, 14)},
        {186, {{1, 1}, {2, 2}, {3, 1}, {4, 2}, {5, 1}, {6, 2}, {7, 1}, {8, 2}, {9, 1}}, {80, 15}, {80, 19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto t = Placed(g, c.kind, c.anchors);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->drawToolLine(false, 0, c.on, kChart, kChart), 1);
        EXPECT_EQ(t->getAdjustDot(), 100);
        EXPECT_EQ(t->drawToolLine(false, 0, c.off, kChart, kChart), 0);
        EXPECT_EQ(t->getAdjustDot(), -1);
    }
}

}  // namespace
}  // namespace chart
