// The platform table: where a position's drawing comes from (the delegate's view, its cell, the
// table's cell, the value's text), the row backgrounds and grid, and the switches on selection,
// reordering and floating group rows.
#include <gtest/gtest.h>

#include <map>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "ui/UiTestSupport.h"

namespace platform {
namespace {

// Fills its frame in one colour and keeps the last value it was given.
class SwatchCell : public Cell {
  public:
    explicit SwatchCell(Color c) : colour(c) {}
    // Paints a 6 by 6 square set 2 points in from the frame's corner and leaves the rest alone, so
    // a test can probe the swatch at offset 4 and the row background further out.
    void drawWithFrame(const Rect& frame, View&) override {
        GraphicsContext::current()->setFillColor(colour);
        GraphicsContext::current()->fillRect(Rect(frame.x() + 2, frame.y() + 2, 6, 6));
        // Appended on every draw, so the list shows which positions this cell served and in what
        // order.
        values.push_back(stringValue());
    }
    Color colour;
    std::vector<std::string> values;
};

// Draws at the same offset as SwatchCell but in red, so one probe per position tells a view from a
// cell.
class SwatchView : public View {
  public:
    void drawRect(const Rect&) override {
        GraphicsContext::current()->setFillColor(Color::redColor());
        GraphicsContext::current()->fillRect(Rect(2, 2, 6, 6));
    }
};

// Four rows of two columns; row 2 is a group row. Column "v" has views, column "c" cells on odd rows.
class Grid : public TableView {
  public:
    // Two columns of 40 points make the 80 that draw() uses as its bitmap width.
    Grid() {
        addTableColumn("v", "V", 40);
        addTableColumn("c", "C", 40);
    }
    int64_t numberOfRows() const override { return 4; }
    std::string objectValue(const TableColumn& c, int64_t row) const override {
        // The value names its position, such as "c0" for column "c" in row 0, so a recorded value
        // shows where it was drawn.
        return c.identifier + std::to_string(row);
    }
    // The column may be null, hence the check before its identifier is read. Null is returned for
    // column "c", which sends the table on to the cells.
    std::shared_ptr<View> viewForColumn(const TableColumn* c, int64_t) const override {
        return c && c->identifier == "v" ? std::make_shared<SwatchView>() : nullptr;
    }
    // Rows 1 and 3 of column "c" share the one delegateCell; for row 0 the null result leaves the
    // table's own cell to draw.
    std::shared_ptr<Cell> dataCellForColumn(const TableColumn* c, int64_t row) const override {
        return c && c->identifier == "c" && row % 2 ? delegateCell : nullptr;
    }
    bool isGroupRow(int64_t row) const override { return row == 2; }
    std::shared_ptr<SwatchCell> delegateCell = std::make_shared<SwatchCell>(Color::blueColor());
};

// Forces the alpha byte to full, so that a colour compares equal to an opaque bitmap pixel.
uint32_t rgb(const Color& c) {
    return c.toInt() | 0xFF000000u;
}

// Renders the table without a window. Callers run sizeToFit() first, because the bitmap takes its
// height from the table's frame. The black fill makes any spot the table leaves unpainted differ
// from the expected colours.
std::unique_ptr<Bitmap> draw(Grid& grid) {
    auto bmp = std::make_unique<Bitmap>(80, static_cast<int>(grid.frame().height()));
    bmp->fill(Color::blackColor());
    GraphicsContext ctx(*bmp);
    grid.displayRectIgnoringOpacity(grid.bounds(), ctx);
    return bmp;
}

TEST(TableViewTest, APositionDrawsTheDelegatesViewElseItsCellElseTheTablesCell) {
    auto grid = std::make_shared<Grid>();
    grid->rowHeight = 20;
    grid->sizeToFit();
    auto own = std::make_shared<SwatchCell>(Color::greenColor());
    grid->cell = own;
    const auto bmp = draw(*grid);
    // The rows begin below a header of 22 points. Column 1, row 3 is probed at x = 40 + 4 = 44 and
    // y = 22 + 60 + 4 = 86, inside the swatch.
    const auto at = [&](int column, int row) { return bmp->pixel(column * 40 + 4, 22 + row * 20 + 4); };
    const struct {
        int column, row;
        Color expected;
    } cases[] = {
        {0, 0, Color::redColor()},  {0, 1, Color::redColor()},   {1, 1, Color::blueColor()},
        {1, 0, Color::greenColor()}, {1, 3, Color::blueColor()}, {0, 2, Color::greenColor()},
    };
    // Position (0, 2) is the group row: although column "v" has views, the table's green cell
    // draws it.
    for (const auto& c : cases) EXPECT_EQ(at(c.column, c.row), rgb(c.expected)) << c.column << "," << c.row;
    // The table's cell was given each position's value; a group row shows the first column's.
    EXPECT_EQ(own->values, (std::vector<std::string>{"c0", "v2"}));
}

TEST(TableViewTest, RowsShowTheBackgroundAlternatingColoursSelectionAndGrid) {
    const Color green = Color::greenColor();
    const struct {
        bool alternating;
        unsigned grid;
        int64_t selected;
        uint32_t row0, row1, gridPixel;
    } cases[] = {
        {false, 0, -1, rgb(green), rgb(green), rgb(green)},
        {true, 0, -1, 0xFFFFFFFFu, 0xFFF5F5F5u, 0xFFFFFFFFu},
        {true, 1, 1, 0xFFFFFFFFu, rgb(Color::fromRGB255(90, 129, 210)), rgb(TableView::kGridColor)},
    };
    // The probes at x = 30 and 15 points into a row miss the swatch, which ends at 8, so they read
    // the row's background. In the last case the selection colour wins over the alternating one in
    // row 1.
    for (const auto& c : cases) {
        auto grid = std::make_shared<Grid>();
        grid->rowHeight = 20;
        grid->sizeToFit();
        grid->backgroundColor = green;
        grid->usesAlternatingRowBackgroundColors = c.alternating;
        grid->gridStyleMask = c.grid;
        // A selection of -1 leaves both probed rows unselected, as their expected colours show.
        grid->selectRow(c.selected, false);
        const auto bmp = draw(*grid);
        EXPECT_EQ(bmp->pixel(30, 22 + 15), c.row0) << c.alternating;
        EXPECT_EQ(bmp->pixel(30, 42 + 15), c.row1) << c.alternating;
        // x = 39 is the last pixel of the first column, where the vertical grid line is drawn when
        // the mask asks for it; otherwise the row's background shows there.
        EXPECT_EQ(bmp->pixel(39, 22 + 15), c.gridPixel) << c.grid;
    }
}

TEST(TableViewTest, SwitchesRefuseWhatTheyTurnOff) {
    auto grid = std::make_shared<Grid>();
    grid->rowHeight = 20;
    grid->sizeToFit();
    grid->selectRow(1, false);
    // The second argument asks to extend the selection. While multiple selection is off, row 3
    // replaces row 1 instead of joining it.
    grid->selectRow(3, true);
    EXPECT_EQ(grid->selectedRowIndexes(), (std::set<int64_t>{3}));  // single selection
    grid->allowsMultipleSelection = true;
    grid->selectRow(1, true);
    EXPECT_EQ(grid->selectedRowIndexes(), (std::set<int64_t>{1, 3}));
    grid->allowsColumnReordering = false;
    EXPECT_FALSE(grid->moveColumn(0, 1));
    grid->allowsColumnReordering = true;
    EXPECT_TRUE(grid->moveColumn(0, 1));
    EXPECT_EQ(grid->tableColumns().front().identifier, "c");
    // Columns are numbered by their present position, so after the move index 1 is "v". Its rect
    // runs the table's full height, header included.
    EXPECT_EQ(grid->rectOfColumn(1), (Rect{40, 0, 40, grid->bounds().height()}));
    EXPECT_EQ(grid->columnAtPoint({45, 30}), 1);
    // 45 points below the header is row 45 / 20 = 2, while a point in the header itself gives -1.
    EXPECT_EQ(grid->rowAtPoint({10, 22 + 45}), 2);
    EXPECT_EQ(grid->rowAtPoint({10, 10}), -1);
}


// Counts the actions a table sends it.
class ClickTarget : public Object {
    HX_OBJECT(Object)
    std::vector<std::string> got;
};

HX_CLASS_NAMED(ClickTarget, "TableViewTestClickTarget") {
    // These names must match the strings set as the table's action and doubleAction below, since
    // the table knows its target's methods by name.
    c.declare({
        method("rowClicked:", [](ClickTarget& t, std::shared_ptr<Object>) { t.got.push_back("click"); }),
        method("rowDoubleClicked:",
               [](ClickTarget& t, std::shared_ptr<Object>) { t.got.push_back("double"); }),
    });
}

class TableViewWindowTest : public testing::HeadlessTest {};

TEST_F(TableViewWindowTest, AHeaderEdgeResizesItsColumnAndClicksSendTheActions) {
    auto window = makeWindow();
    auto grid = std::make_shared<Grid>();
    grid->rowHeight = 20;
    window->contentView()->addSubview(grid);
    // With the table at the content view's origin, the window points used below are also points in
    // the table.
    grid->setFrameOrigin({0, 0});
    grid->sizeToFit();
    auto target = std::make_shared<ClickTarget>();
    grid->target = target;
    grid->action = "rowClicked:";
    grid->doubleAction = "rowDoubleClicked:";

    // From the first column's right edge: a resize, down to the least width; from inside it: a move.
    const struct {
        Point from, to;
        std::vector<double> widths;
    } drags[] = {{{39, 10}, {70, 10}, {70, 40}}, {{69, 10}, {-50, 10}, {10, 40}}, {{5, 10}, {30, 10}, {40, 10}}};
    // Each drag starts from the widths the last one left. A resize puts the edge at the pointer,
    // so 39 to 70 gives a width of 70, not 40 + 31. Dragging to -50 stops at the least width, 10.
    // The last drag starts at 5, inside the narrowed column, and so swaps the two columns with
    // their widths.
    for (const auto& d : drags) {
        backend->mouseDown(*window, d.from);
        backend->mouseDragged(*window, d.to);
        backend->mouseUp(*window, d.to);
        std::vector<double> widths;
        for (const auto& c : grid->tableColumns()) widths.push_back(c.width);
        EXPECT_EQ(widths, d.widths) << d.from.x;
    }
    EXPECT_EQ(grid->tableColumns()[0].identifier, "c");
    // The table's own width follows its columns, 40 + 10.
    EXPECT_EQ(grid->frame().width(), 50);
    backend->click(*window, {5, 10});
    EXPECT_TRUE(target->got.empty()) << "a header click is no row click";

    backend->click(*window, {20, 22 + 25});
    // The final 2 is the click count. The point is 65 below the header, in row 3, and x = 45 lies
    // in the second column, which now spans 40 to 50. The double click sends its own action
    // without a further "click".
    backend->click(*window, {45, 22 + 65}, 0, 2);
    EXPECT_EQ(target->got, (std::vector<std::string>{"click", "double"}));
    EXPECT_EQ(grid->clickedRow(), 3);
    EXPECT_EQ(grid->clickedColumn(), 1);
    // A click below the rows empties the selection.
    grid->setFrameSize({50, 200});
    // The rows end at 22 + 4 * 20 = 102. The frame was made 200 high so that this click at 117
    // still lands on the table.
    backend->click(*window, {20, 22 + 95});
    EXPECT_TRUE(grid->selectedRowIndexes().empty());
    EXPECT_EQ(grid->clickedRow(), -1);
}

TEST_F(TableViewWindowTest, AHeaderClickSelectsItsColumnWhenAllowedAndTheSelectionFollowsAMove) {
    auto window = makeWindow();
    auto grid = std::make_shared<Grid>();
    grid->rowHeight = 20;
    grid->addTableColumn("w", "W", 40);
    window->contentView()->addSubview(grid);
    grid->setFrameOrigin({0, 0});
    backend->click(*window, {20, 10});
    EXPECT_TRUE(grid->selectedColumnIndexes().empty()) << "column selection is off by default";
    grid->allowsColumnSelection = true;
    // Gives the column click a row selection to clear: selecting a column empties the selected
    // rows, and the row click at the end does the reverse.
    grid->selectRow(1, false);
    backend->click(*window, {60, 10});
    EXPECT_EQ(grid->selectedColumnIndexes(), (std::set<int64_t>{1}));
    EXPECT_TRUE(grid->selectedRowIndexes().empty());
    const struct {
        int64_t from, to, selectedAfter;
    } moves[] = {{1, 2, 2}, {0, 2, 1}, {2, 0, 2}, {0, 1, 2}};
    // The moves build on each other, and the selection stays with column "c" rather than with an
    // index. From v c w the order becomes v w c, then w c v, v w c and w v c, which puts "c" at 2,
    // 1, 2 and 2.
    for (const auto& m : moves) {
        ASSERT_TRUE(grid->moveColumn(m.from, m.to));
        EXPECT_EQ(grid->selectedColumnIndexes(), (std::set<int64_t>{m.selectedAfter})) << m.from << "->" << m.to;
    }
    EXPECT_EQ(grid->tableColumns()[2].identifier, "c");
    // The selected column's cells show selected.
    window->display();
    // x = 115 is 35 points into the third column, which spans 80 to 120, so it misses the swatch.
    // Row 0 is not selected itself, so the colour comes from the column.
    EXPECT_EQ(window->backingBitmap().pixel(115, 22 + 15) | 0xFF000000u, rgb(Color::fromRGB255(90, 129, 210)));
    backend->click(*window, {20, 22 + 25});
    EXPECT_TRUE(grid->selectedColumnIndexes().empty());
    EXPECT_EQ(grid->selectedRowIndexes(), (std::set<int64_t>{1}));
}

}  // namespace
}  // namespace platform
