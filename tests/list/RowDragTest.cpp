// Dragging the cursor row: targets by the point's row half, the refusal of sorted and editing lists,
// the delegate told on the drop, and group lists' targets kept within the rows.
#include <gtest/gtest.h>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "tests/list/ListTestKit.h"

namespace listtest {
namespace {

using list::ZEUIListView;
using platform::Point;

// Keeps each row it is told of, in order, so a test can check the value passed and, from an
// unchanged list, that a drop told nothing.
class MoveDelegate : public list::ZEUIListViewDelegate {
  public:
    bool respondsTo(Method m) const override { return m == kDidMoveToRow; }
    void moveToRow(ZEUIListView&, int64_t row) override { moved.push_back(row); }
    std::vector<int64_t> moved;
};

const char* kDraggable =
    R"(<listview candragrow="YES"><Field name="code" width="80"/><Field name="name" width="100"/></listview>)";

// Rows 20 high under a 26-point header: row r spans y = 26 + 20 r to 46 + 20 r.
std::shared_ptr<ZEUIListView> tenRows(const char* xml = kDraggable, platform::Size size = {400, 300}) {
    // Ten rows end at y = 26 + 10 * 20 = 226, inside the default height of 300, so nothing scrolls
    // and a row's index equals its visible index. Row 3 becomes the cursor row, which the drags
    // here carry.
    auto l = makeList(xml, size, localRows(10));
    l->setRowheight(20);
    l->flashLayout();
    l->setCursorrow(3);
    return l;
}

// Takes a list row, but cells are looked up by visible index, hence the subtraction. The result is
// in screen coordinates, which draggingMovedToPoint takes, while beginRowDrag is given the list's
// own. Row 6 at 0.75 gives y = 146 + 15 = 161 before conversion.
Point inRow(ZEUIListView& l, int64_t row, double fraction) {
    const auto box = l.getCellAtColumn(0, row - l.firstVisibleRow())->bbox();
    return l.convertPointToScreen(Point{box.minX() + 5, box.minY() + box.size.height * fraction});
}

TEST(ListRowDrag, TargetsFollowTheHalfOfTheRowUnderThePoint) {
    struct Case {
        int64_t row;
        double fraction;
        int64_t want;
    };
    // A target is an insertion index: the upper half of row r gives r and the lower half r + 1, so
    // row 9 at 0.75 gives 10, the row count. Indexes 3 and 4 would leave dragged row 3 where it
    // is, so the four cases that lead to them expect -1.
    const Case cases[] = {{6, 0.75, 7},  {6, 0.25, 6}, {3, 0.25, -1}, {4, 0.25, -1},
                          {3, 0.75, -1}, {0, 0.25, 0}, {9, 0.75, 10}, {2, 0.75, -1}};
    auto l = tenRows();
    ASSERT_TRUE(l->beginRowDrag(l->getCellAtColumn(0, 3)->bbox().origin + platform::Point{2, 2}));
    for (const Case& c : cases) {
        l->draggingMovedToPoint(inRow(*l, c.row, c.fraction));
        EXPECT_EQ(l->draggingToRow(), c.want) << c.row << " " << c.fraction;
    }
    // Below every row the target stays what it was, and never passes the row count.
    l->draggingMovedToPoint(inRow(*l, 9, 0.9));
    l->draggingMovedToPoint(l->convertPointToScreen(Point{10, 290}));
    EXPECT_EQ(l->draggingToRow(), 10);

    auto d = std::make_shared<MoveDelegate>();
    l->setDelegate(d);
    l->draggingMovedToPoint(inRow(*l, 6, 0.75));
    EXPECT_TRUE(l->dropDraggedRow());
    l->endRowDrag();
    // The delegate gets the insertion index as it stands, 7, not lowered by one for the row that
    // leaves position 3.
    EXPECT_EQ(d->moved, std::vector<int64_t>{7});
    EXPECT_EQ(l->draggingToRow(), -1);
    // A drop with no target (from another source) tells nothing.
    EXPECT_TRUE(l->dropDraggedRow());
    EXPECT_EQ(d->moved.size(), 1u);
}

TEST(ListRowDrag, ADragStartsOnTheCursorOrASelectedRowAndCarriesTheCursorRow) {
    auto l = tenRows();
    const auto at = [&](int64_t row) { return l->getCellAtColumn(0, row)->bbox().origin + Point{2, 2}; };
    EXPECT_EQ(l->beginRowDrag(at(3)).value_or(""), "3");
    EXPECT_FALSE(l->beginRowDrag(at(5)));
    l->selectRow(5, true);
    // Row 5 may start the drag once selected, yet the text is still the cursor row's number.
    EXPECT_EQ(l->beginRowDrag(at(5)).value_or(""), "3");
    EXPECT_EQ(l->rowDragFrame().minY(), l->getCellAtColumn(0, 3)->bbox().minY());
    EXPECT_EQ(l->rowDragFrame().size.width, l->bodyframe().size.width);
    auto off = tenRows(R"(<listview><Field name="code" width="80"/></listview>)");
    // The point is measured on the first list; both have the same header and row height, so it
    // falls on row 3 here too.
    EXPECT_FALSE(off->beginRowDrag(at(3)));
}

TEST(ListRowDrag, SortedOrEditingListsRefuseWithTheReason) {
    struct Case {
        bool sorted, editing;
        const char* reason;
    };
    const Case cases[] = {{true, false, "处于排序状态，不允许行拖拽！"},
                          {false, true, "处于可编辑状态，不允许行拖拽！"},
                          {true, true, "处于可编辑或排序状态，不允许行拖拽！"}};
    for (const Case& c : cases) {
        auto l = tenRows();
        auto d = std::make_shared<MoveDelegate>();
        l->setDelegate(d);
        l->sorttype->sortflag = c.sorted ? 1 : 0;
        // The editing cases set both allowedit and an insertRow of 0; -1 stands for no such row.
        l->allowedit = c.editing;
        l->insertRow = c.editing ? 0 : -1;
        // A refused drag still begins. The refusal shows in the reason, the image, a target that
        // stays -1 and a silent delegate.
        ASSERT_TRUE(l->beginRowDrag(l->getCellAtColumn(0, 3)->bbox().origin + Point{2, 2}));
        EXPECT_EQ(l->rowDragRefusal().value_or(""), c.reason);
        auto image = l->rowDragImage();
        ASSERT_TRUE(image);
        // Gray under the reason.
        platform::Bitmap shot(int(image->size().width), int(image->size().height));
        {
            platform::GraphicsContext ctx(shot);
            const platform::Rect all{{0, 0}, image->size()};
            ctx.drawImage(*image, all, all);
        }
        EXPECT_EQ(shot.pixel(1, 1), platform::Color::grayColor().toInt());
        std::filesystem::create_directories(HX_TEST_OUTPUT_DIR);
        // One case alone writes the picture, so later cases don't overwrite it.
        if (c.sorted && !c.editing)
            shot.writePNG(std::filesystem::path(HX_TEST_OUTPUT_DIR) / "list-row-drag-refused.png");
        l->draggingMovedToPoint(inRow(*l, 6, 0.75));
        EXPECT_EQ(l->draggingToRow(), -1);
        l->dropDraggedRow();
        EXPECT_TRUE(d->moved.empty());
    }
    EXPECT_FALSE(tenRows()->rowDragRefusal());
}

TEST(ListRowDrag, GroupListTargetsStayWithinTheRows) {
    for (const char* type : {"groupcolumn", "grouprow"}) {
        const std::string xml =
            std::string(R"(<listview candragrow="YES" type=")") + type +
            R"("><Field name="code" width="60"/><Field name="name" width="60"/></listview>)";
        auto l = makeList(xml, {500, 160}, localRows(23));
        l->setCursorrow(3);
        ASSERT_TRUE(l->beginRowDrag(l->getCellAtColumn(0, 3)->bbox().origin + Point{2, 2})) << type;
        // The sweep runs past all four edges of the 500 by 160 list, x from -20 to 524 and y from
        // -10 to 193, so points off the rows are tried too.
        for (double x = -20; x < 540; x += 17)
            for (double y = -10; y < 200; y += 7) {
                l->draggingMovedToPoint(l->convertPointToScreen(Point{x, y}));
                const int64_t t = l->draggingToRow();
                // The row count itself is a valid target, meaning after the last row; -1 means
                // none.
                EXPECT_TRUE(t == -1 || (t >= 0 && t <= l->numberOfRows()))
                    << type << " " << x << "," << y << ": " << t;
            }
    }
}

}  // namespace
}  // namespace listtest
