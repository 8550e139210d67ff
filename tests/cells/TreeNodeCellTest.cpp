// The tree node cell: indents by level, expand marks by style, three-state check boxes, navigation
// style, hit tests and estimates.
#include <gtest/gtest.h>

#include "cells/ZETreeNodeCell.h"
#include "tests/cells/CellTestKit.h"
#include "widgets/PropertySetting.h"

namespace cells {
namespace {

using platform::Rect;
using platform::Value;
using testing::fixtureSheet;
using testing::hex;
using testing::Recording;

std::shared_ptr<ZETreeNodeCell> node(int64_t level, uint8_t expand, int64_t children, uint8_t paddingleft) {
    auto cell = std::make_shared<ZETreeNodeCell>();
    cell->level = level;
    cell->expand = expand;
    cell->childrenCount = children;
    cell->paddingleft = paddingleft;
    cell->setStrText("节点");
    cell->setBbox({0, 0, 200, 20});
    return cell;
}

TEST(TreeNodeCellTest, ExpandBoxIsIndentedByLevel) {
    const uint8_t p = 3;
    const double innerX = p;  // the text cell's inner box starts after paddingleft
    const struct {
        int64_t level;
        uint8_t expand;
        bool dataIndent;
        double expandX;
    } cases[] = {
        {0, 0, false, innerX + 2 * p - (18 + p)},  // level 0 moves one step left
        {1, 0, false, innerX + 2 * p},
        {2, 1, false, innerX + 2 * p + (18 + p)},
        {3, 1, false, innerX + 2 * p + 2 * (18 + p)},
        {3, 2, false, innerX + 2 * p},  // not a node: no indent
        {3, 3, false, innerX + 2 * p},  // caption row
        {3, 3, true, innerX + 2 * p + 2 * (18 + p)},
    };
    for (const auto& c : cases) {
        auto cell = node(c.level, c.expand, 1, p);
        cell->dataIndent = c.dataIndent;
        cell->calcItemBox();
        EXPECT_EQ(cell->expandBox().x(), c.expandX) << c.level << "/" << int(c.expand);
        EXPECT_EQ(cell->expandBox().width(), 12);
        // The text starts after the expand box, its gap and one more box.
        if (c.expand != 3) {
            EXPECT_EQ(cell->textrect.x(), c.expandX + 6 + 12 + p);
        }
    }
}

TEST(TreeNodeCellTest, DrawsExpandMarksByStyleAndCheckBoxesByState) {
    auto sheet = fixtureSheet();
    const struct {
        const char* mode;
        uint8_t expand;
        int64_t children;
        uint8_t checkState;
        size_t strokes, fills;  // what the fixture's icons draw
        const char* mark;       // the fore colour of the expand mark's alias in the fixture
    } cases[] = {
        {"normal", 0, 2, 0, 1, 1, "#112233"},      // "treenode_collapse": frame filled, sign stroked
        {"normal", 1, 2, 0, 1, 1, "#112234"},      // "treenode_expand"
        {"plussign", 0, 2, 0, 1, 0, "#112235"},    // "treenode_add"
        {"plussign", 1, 2, 0, 1, 0, "#112236"},    // "treenode_subtract"
        {"navigation", 0, 2, 0, 0, 1, "#112237"},  // "treenode_naviadd": a filled arrow
        {"navigation", 1, 2, 0, 0, 1, "#112238"},  // "treenode_navisubtract"
        {"normal", 0, 0, 0, 0, 0, nullptr},        // no children: no mark
        {"normal", 2, 2, 2, 2, 1, nullptr},        // no mark; the ticked box: box and tick, box filled
        {"normal", 2, 2, 1, 1, 1, nullptr},        // the empty box
        {"normal", 2, 2, 3, 1, 2, nullptr},        // the partly checked box: box and block filled
    };
    for (const auto& c : cases) {
        Recording rec;
        auto cell = node(2, c.expand, c.children, 0);
        widgets::setPropertyValue(*cell, Value(c.mode), "shownmode");
        cell->checkState = c.checkState;
        cell->applyStyle(sheet);
        cell->calcItemBox();
        cell->draw();
        EXPECT_EQ(rec.ctx.texts(), std::vector<std::string>{"节点"}) << c.mode;
        EXPECT_EQ(rec.strokes().size(), c.strokes)
            << c.mode << " " << int(c.expand) << " " << int(c.checkState);
        EXPECT_EQ(rec.fills().size(), c.fills) << c.mode << " " << int(c.expand) << " " << int(c.checkState);
        if (c.mark) {
            const auto glyph = c.strokes ? rec.strokes().front() : rec.fills().front();
            EXPECT_EQ(glyph.color, hex(c.mark)) << c.mode << " " << int(c.expand);
        }
    }
}

TEST(TreeNodeCellTest, CheckBoxHitTestsAndNavigationStyle) {
    auto cell = node(1, 0, 3, 0);
    cell->checkState = 1;
    cell->calcItemBox();
    const Rect check = cell->checkBox();
    EXPECT_EQ(check, Rect(12 + 6, 4, 12, 12));  // after the expand box and its gap
    EXPECT_TRUE(cell->ptInCheck({check.x(), check.y()}));
    EXPECT_FALSE(cell->ptInCheck({check.maxX(), check.y()}));
    EXPECT_TRUE(cell->ptInExpand({cell->expandBox().midX(), 10}));
    EXPECT_TRUE(cell->ptInText({cell->textrect.x() + 1, 10}));
    cell->clearData();
    EXPECT_EQ(cell->checkState, 1);
    // A row without the field: no value for a number stores 0; for a text it is simply not set.
    cell->parentRow = 7;
    cell->childrenCount = 4;
    cell->code = "600000";
    widgets::setPropertyValue(*cell, Value(), "parentRow");
    widgets::setPropertyValue(*cell, Value(), "childrenCount");
    EXPECT_EQ(cell->parentRow, 0);
    EXPECT_EQ(cell->childrenCount, 0);
    auto plain = node(1, 0, 3, 0);
    plain->clearData();
    EXPECT_EQ(plain->checkState, 0);

    auto normal = node(1, 0, 3, 0);
    normal->calcItemBox();
    auto navi = node(1, 0, 3, 0);
    widgets::setPropertyValue(*navi, Value("navigation"), "shownmode");
    navi->calcItemBox();
    EXPECT_EQ(navi->expandBox().x(), navi->itemBox().maxX() - 14);
    EXPECT_EQ(navi->iconBox().x(), normal->expandBox().x() + 1);
    EXPECT_EQ(navi->textrect.x(), normal->textrect.x() + 14 - 12);
    ASSERT_TRUE(navi->getCursorRect());
    EXPECT_EQ(navi->getCursorRect()->front(), navi->bbox());
    EXPECT_FALSE(normal->getCursorRect());
}

TEST(TreeNodeCellTest, StyleIndentAndEstimates) {
    auto sheet = fixtureSheet();
    auto cell = node(1, 0, 0, 0);
    cell->setStyle(std::string("{'ind':2}"));
    cell->applyStyle(sheet);
    EXPECT_EQ(cell->textIndent, 28);
    EXPECT_GE(cell->estimateWidth(500, 20), 500);
    EXPECT_GT(cell->estimateWidth(0, 20), cell->textrect.x());
    auto caption = node(1, 3, 0, 0);
    caption->setCaption(std::string("a caption long enough to wrap over several lines in a narrow cell box"));
    caption->setBbox({0, 0, 60, 20});
    caption->estimateTextHeight();
    EXPECT_EQ(caption->paddingtop, 12);
}

}  // namespace
}  // namespace cells
