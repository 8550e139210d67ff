// Automatic row heights: the shown rows are measured from their cells, kept per row, stacked, and
// measured again when the columns change width.
#include <gtest/gtest.h>

#include <algorithm>

#include "list/ZEUIListView.h"
#include "tests/list/ListTestKit.h"

namespace list {
namespace {

using listtest::makeList;

constexpr const char* kLong = "这一行的文字很长，要在窄的列里折成好几行才能放得下全部的内容，所以它的行更高";

// `rows` rows of one text field; the rows named in `longRows` carry a text that wraps.
std::shared_ptr<data::ZEDataSource> texts(int64_t rows, const std::vector<int64_t>& longRows) {
    auto ds = std::make_shared<data::ZEDataSource>();
    ds->appendFieldWithName("name");
    for (int64_t r = 0; r < rows; ++r) {
        const bool isLong = std::find(longRows.begin(), longRows.end(), r) != longRows.end();
        ds->appendRecordWithData({platform::Value(isLong ? std::string(kLong) : "N" + std::to_string(r))});
    }
    ds->totalrows = rows;
    return ds;
}

std::shared_ptr<ZEUIListView> autoList(double width, std::shared_ptr<data::ZEDataSource> ds) {
    auto l = makeList(
        R"(<listview autorowheight="YES" proportionwidth="YES" rowheight="20"><Field name="name" width="100"/></listview>)",
        {width, 26 + 200}, std::move(ds));
    return l;
}

TEST(ListRowHeights, ShownRowsAreMeasuredAndStacked) {
    auto l = autoList(120, texts(100, {1}));
    const auto& heights = l->rowHeightBuffer();
    ASSERT_EQ(heights.size(), 100u);
    // A short row takes the default height plus one (so a measured row differs from an unmeasured one).
    EXPECT_EQ(heights[0], 21);
    EXPECT_EQ(heights[2], 21);
    EXPECT_GT(heights[1], 2 * 21) << "the long text wraps";
    EXPECT_EQ(heights[99], 20) << "a row never shown is not measured";
    // Cells stand one below the other at their rows' heights.
    const auto& cells = l->firstColumnCells();
    for (size_t k = 0; k + 1 < 4; ++k) {
        EXPECT_EQ(cells[k]->bbox().height(), heights[k]) << k;
        EXPECT_EQ(cells[k + 1]->bbox().minY(), cells[k]->bbox().maxY()) << k;
    }
    // The scroll range counts the buffered heights (and the one blank line at the end).
    int64_t sum = 0;
    for (int16_t h : heights) sum += h;
    EXPECT_EQ(l->getScrollerRange().second, double(sum) + 20 * l->endspacelines - l->bodyframe().height());
}

TEST(ListRowHeights, AWiderColumnMeasuresAgain) {
    auto l = autoList(120, texts(10, {0}));
    const int16_t narrow = l->rowHeightBuffer()[0];
    l->setFrame(platform::Rect{{0, 0}, {1200, 26 + 200}});
    l->flashLayout();
    const int16_t wide = l->rowHeightBuffer()[0];
    EXPECT_LT(wide, narrow);
    EXPECT_EQ(wide, 21) << "one line fits";
    EXPECT_EQ(l->firstColumnCells()[0]->bbox().height(), wide);
}

TEST(ListRowHeights, ScrolledRowsAreMeasuredWhenShown) {
    auto l = autoList(120, texts(100, {60}));
    EXPECT_EQ(l->rowHeightBuffer()[60], 20);
    l->setFirstVisibleRow(58);
    EXPECT_GT(l->rowHeightBuffer()[60], 2 * 21);
    EXPECT_EQ(l->rowHeightBuffer()[58], 21);
}

// A server's answer holds 3 rows and claims ten million (the most a claim is taken as): the heights
// buffer stays bounded, the scroll range still counts every claimed row, and turned on its side the
// list makes a column per held row, not per claimed one.
TEST(ListRowHeights, AClaimedRowCountSizesNoBufferAndNoColumns) {
    auto ds = texts(3, {1});
    ds->totalrows = 10'000'000;
    auto l = autoList(120, ds);
    EXPECT_LE(l->rowHeightBuffer().size(), size_t{1} << 20);
    EXPECT_GT(l->rowHeightBuffer()[1], 2 * 21) << "held rows are measured";
    EXPECT_GE(l->getScrollerRange().second, 20.0 * 9'999'000);
    l->transposeLayout(true);
    EXPECT_EQ(l->numberOfColumns(), 1 + 3);
}

}  // namespace
}  // namespace list
