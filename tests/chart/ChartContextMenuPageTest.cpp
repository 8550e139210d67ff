// The context menu of the shipped K-line pages (the library's and the one F5 shows): the ten tool
// groups with every kind of the kind table in table order, then the tool-box, show/hide, lock, delete
// and overlay rows; each of the 53 kinds chosen from it and placed with the mouse as a user places
// it, one press, drag and release per anchor, ends as a placed line of that kind on the bars pressed.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ChartFixture.h"
#include "chart/ToolLineKinds.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartToolLine.h"
#include "chart/XChartView.h"
#include "chart/ZEKeyValueMapFile.h"
#include "page/ZEUIPage.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "tests/kit/PageKit.h"
#include "widgets/ZEMenu.h"

namespace charttest {
namespace {

using chart::XChartView;
using platform::Event;
using platform::EventType;
using platform::Point;

std::string pageText(const std::string& file) {
    std::ifstream in(std::string(HX_SOURCE_DIR) + "/pages/etc/pages/" + file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ChartContextMenuPage : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        chart::ZEKeyValueMapFile::get().reset();
        ASSERT_TRUE(kit.server().setAnswer(DailyBarsStatement(270), DailyBars(270, 300)));
        page = kit.open(pageText(GetParam()), {1000, 640}, std::string("pages/") + GetParam());
        ASSERT_TRUE(page);
        chart = std::dynamic_pointer_cast<XChartView>(page->getWidgets("k"));
        ASSERT_TRUE(chart);
        ASSERT_TRUE(kit.waitUntil([&] { return chart->answers >= 1 && chart->dataLinesReady; }));
        (void)kit.pixel(0, 0);
    }
    void TearDown() override { chart::ZEKeyValueMapFile::get().reset(); }

    std::shared_ptr<chart::XChartLineObject> main() const { return chart->arrayCharts[0]->getLineObjectAtIndex(0); }
    Point at(int64_t bar, double height) const {
        const auto& f = chart->arrayCharts[0]->frame;
        return {main()->getScaleXFromIndex(bar), f.origin.y + f.size.height * height};
    }
    void send(EventType type, Point p) {
        const Event e = Event::mouse(type, chart->convertPointToView(p, nullptr));
        if (type == EventType::kLeftMouseDown) chart->mouseDown(e);
        else if (type == EventType::kLeftMouseDragged) chart->mouseDragged(e);
        else if (type == EventType::kMouseMoved) chart->mouseMoved(e);
        else if (type == EventType::kRightMouseDown) chart->rightMouseDown(e);
        else chart->mouseUp(e);
    }

    kit::PageKit kit;
    std::shared_ptr<page::ZEUIPage> page;
    std::shared_ptr<XChartView> chart;
};

TEST_P(ChartContextMenuPage, OffersEveryToolGroupAndTheToolRows) {
    auto menu = chart->contextMenuAtPoint(at(chart->beginIndex + 10, 0.5));
    ASSERT_TRUE(menu);
    std::vector<std::string> groups;
    for (const auto& kind : chart::ToolLineKindTable())
        if (groups.empty() || groups.back() != kind.group) groups.push_back(kind.group);
    ASSERT_EQ(groups.size(), 10u);
    std::vector<std::string> expected = groups;
    for (const char* row : {"-", "画线工具箱", "隐藏/显示画线", "锁定/解锁画线", "删除画线", "-", "叠加设置"})
        expected.push_back(row);
    std::vector<std::string> titles;
    for (const auto& item : menu->items()) titles.push_back(item->isSeparatorItem() ? "-" : item->title());
    EXPECT_EQ(titles, expected);
    // Each group's submenu: the group's kinds by name, in table order.
    for (size_t g = 0; g < groups.size(); ++g) {
        auto sub = menu->itemAtIndex(long(g))->submenu();
        ASSERT_TRUE(sub) << groups[g];
        std::vector<std::string> names, offered;
        for (const auto& kind : chart::ToolLineKindTable())
            if (kind.group == groups[g]) names.push_back(kind.name);
        for (const auto& item : sub->items()) offered.push_back(item->title());
        EXPECT_EQ(offered, names) << groups[g];
    }
}

TEST_P(ChartContextMenuPage, EveryKindIsChosenFromTheMenuAndPlacedWithTheMouse) {
    const int64_t b = chart->beginIndex;
    size_t placed = 0;
    for (const auto& kind : chart::ToolLineKindTable()) {
        SCOPED_TRACE(kind.name);
        // Chosen as a user chooses it: the menu of a right click, the group, the kind.
        auto menu = chart->contextMenuAtPoint(at(b + 10, 0.5));
        ASSERT_TRUE(menu);
        auto group = menu->itemWithTitle(kind.group);
        ASSERT_TRUE(group && group->submenu());
        auto sub = group->submenu();
        const long index = sub->indexOfItem(sub->itemWithTitle(kind.name).get());
        ASSERT_GE(index, 0);
        sub->performActionForItemAtIndex(index);
        ASSERT_EQ(chart->nPrepareDrawToolLineType, kind.id);

        // One anchor a press: the first press places anchors 0 and 1, each drag and release moves the
        // held one and takes the next; a press elsewhere ends the placing.
        std::vector<Point> points;
        for (int k = 0; k < kind.anchors; ++k) points.push_back(at(b + 20 + 12 * k, 0.25 + 0.06 * k));
        send(EventType::kLeftMouseDown, points[0]);
        for (size_t k = 1; k < points.size(); ++k) {
            send(EventType::kLeftMouseDragged, points[k]);
            send(EventType::kLeftMouseUp, points[k]);
            if (k + 1 < points.size()) send(EventType::kLeftMouseDown, points[k]);
        }
        if (points.size() == 1) send(EventType::kLeftMouseUp, points[0]);
        send(EventType::kLeftMouseDown, at(b + 190, 0.05));
        send(EventType::kLeftMouseUp, at(b + 190, 0.05));

        ASSERT_EQ(main()->arrayToolLines.size(), 1u);
        auto line = main()->arrayToolLines[0];
        EXPECT_EQ(line->getToolLineId(), kind.id);
        EXPECT_FALSE(line->isNew());
        EXPECT_EQ(chart->nPrepareDrawToolLineType, 0);
        for (size_t k = 0; k < points.size(); ++k)
            EXPECT_EQ(line->getToolLineData().pos[k].iDateTime,
                      main()->toolDateTimeFromIndex(main()->getIndexFromScaleX(points[k].x)))
                << "anchor " << k;
        placed += !line->isNew();
        chart->doDeleteToolLine(line);
        ASSERT_TRUE(main()->arrayToolLines.empty());
    }
    EXPECT_EQ(placed, 53u);
}

// Clicks place a pattern's anchors one by one, the next following the mouse; a right press ends the
// pattern there, with the anchors placed so far, and the line is saved with the chart's drawings.
TEST_P(ChartContextMenuPage, ClicksPlaceAPatternAndARightPressEndsIt) {
    const int64_t b = chart->beginIndex;
    chart->doDrawToolLineByType(186);
    const Point clicked[] = {at(b + 20, 0.3), at(b + 30, 0.6), at(b + 40, 0.4)}, right = at(b + 50, 0.7);
    for (const Point p : clicked) {
        send(EventType::kMouseMoved, p);
        send(EventType::kLeftMouseDown, p);
        send(EventType::kLeftMouseUp, p);
    }
    send(EventType::kMouseMoved, {(clicked[2].x + right.x) / 2, right.y});
    send(EventType::kMouseMoved, right);
    ASSERT_EQ(main()->arrayToolLines.size(), 1u);
    auto line = main()->arrayToolLines[0];
    EXPECT_TRUE(line->isNew());
    send(EventType::kRightMouseDown, right);
    EXPECT_FALSE(line->isNew());
    const auto& r = line->getToolLineData();
    int k = 0;
    for (const Point p : {clicked[0], clicked[1], clicked[2], right}) {
        EXPECT_EQ(r.pos[k].iDateTime, main()->toolDateTimeFromIndex(main()->getIndexFromScaleX(p.x))) << "anchor " << k;
        ++k;
    }
    for (; k < 9; ++k) EXPECT_EQ(r.pos[k].iDateTime, -1) << "anchor " << k;
    EXPECT_FALSE(main()->toolLinesChanged()) << "the ended pattern is saved";
}

INSTANTIATE_TEST_SUITE_P(ShippedKlinePages, ChartContextMenuPage, ::testing::Values("chart/kline.xml", "f5/kline.xml"),
                         [](const auto& info) { return std::string(info.param[0] == 'c' ? "Library" : "SecurityPage"); });

}  // namespace
}  // namespace charttest
