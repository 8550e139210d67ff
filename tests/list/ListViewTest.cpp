// The list's properties and rules, its cells over a local 10,000-row data source: slots, placement,
// hit tests, cursor, keys, selection, visible rows, relayout, query fields and embedded controls.
#include <gtest/gtest.h>

#include <climits>

#include "cells/ZELinkCell.h"
#include "page/ZERegisterWidgets.h"
#include "platform/object/ClassBuilder.h"
#include "tests/list/ListTestKit.h"
#include "widgets/PropertySetting.h"

namespace listtest {

// An edit as the list sees one: a widget with an entered text that takes the list as its delegate.
class FakeEdit : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)
    std::string editContent;
    std::weak_ptr<platform::Object> editDelegate;  // weak, as a real edit's: the list holds the edit
};

// The declared names are how the widget is reached from outside its C++ type: the text as a
// property and the delegate through a setter with this selector. Renaming either one here cuts the
// list off from the edit.
HX_CLASS(FakeEdit) {
    c.declare({
        property("editContent", &FakeEdit::editContent),
        method("setEditDelegate:",
               [](FakeEdit& e, std::shared_ptr<platform::Object> d) { e.editDelegate = d; }),
    });
}

namespace {

// The constant exists only to run the registration while statics are initialised, so that the
// element "fakeedit" in a test's XML can be turned into this class.
[[maybe_unused]] const bool kFakeEditAlias =
    page::ZERegisterWidgets::getInstance().registerWidgetsClass("fakeedit", "FakeEdit");

using list::ZEUIListView;
using platform::Value;

// The columns end at 80, 180 and 270 points. In a list 400 wide this leaves a strip on the right
// that belongs to no column.
const char* kTenThousandColumns =
    R"(<listview><Field name="code" caption="代码" width="80"/><Field name="name" caption="名称" width="100"/>
    <Field name="price" caption="现价" width="90"/></listview>)";

// A body 95 points high (header 26): rows of 20 give 4 + 1 + 1 slots.
std::shared_ptr<ZEUIListView> tenThousand(double bodyHeight = 95, const char* xml = kTenThousandColumns) {
    // The 26 points on top are the header, so the caller chooses the height of the body itself.
    auto l = makeList(xml, {400, 26 + bodyHeight}, localRows(10000));
    l->setRowheight(20);
    // The kit laid the list out with another row height, so it needs a second layout before the
    // slots match rows of 20.
    l->flashLayout();
    return l;
}

TEST(ListProperties, ANewList) {
    ZEUIListView l;
    // The spellings remindmode and remindMode are two properties, one read as a number and the
    // other as a word.
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"rowheight", "23"},    {"fontsize", "14"},           {"headerfontsize", "14"},
        {"cursorrow", "-1"},    {"multiselect", "YES"},       {"remindmode", "1"},
        {"remindarea", "0"},    {"formatDecimalDigits", "2"}, {"datamodel", "default_datamodel"},
        {"allowzoom", "YES"},   {"drawblank", "YES"},         {"remindMode", "border"},
        {"endspacelines", "1"}, {"leveliconsize", "12"},      {"levelcolwidth", "100"},
        {"insertRow", "-1"},    {"rowlinespace", "3"},        {"rowlinetype", "dot"},
        {"allowsort", "NO"},    {"adjustcolumn", "YES"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(widgets::getPropertyValueForName(l, c.name).stringValue(), c.text) << c.name;
    EXPECT_EQ(l.beginQueryRow(), INT64_MIN);
    EXPECT_TRUE(l.oddevenBackcolor());
    EXPECT_TRUE(l.cursorrowbkcolor && *l.cursorrowbkcolor == *l.multirowbkcolor);
}

TEST(ListProperties, TextsSetTheirValues) {
    // The last text is what must be read back. It differs from the one set where letter case is
    // folded ("PUSH" to "push") or a number is raised to its lowest value: -3 decimal digits
    // become 0 and a row height of 0 becomes 1.
    struct Case {
        const char* name;
        const char* text;
        const char* back;
    } cases[] = {
        {"remindMode", "BORDER", "0"},      {"remindMode", "bkgrnd", "2"},
        {"remindArea", "row", "1"},         {"displaymode", "PUSH", "push"},
        {"type", "grouprow", "grouprow"},   {"sliderowMode", "Line", "line"},
        {"formatDecimalDigits", "-3", "0"}, {"rowheight", "0", "1"},
        {"sorttype", "desc", "desc"},       {"lockcolumns", "2", "2"},
        {"headerfontsize", "12", "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.text);
        // Each case starts with a new list, so a value set by one cannot show up in the next.
        ZEUIListView l;
        widgets::setPropertyValue(l, Value(c.text), c.name);
        // These two are set as words but checked through the numeric property of the same name in
        // lower case: "bkgrnd" reads back as 2 and "row" as 1.
        const std::string read = std::string(c.name) == "remindMode"   ? "remindmode"
                                 : std::string(c.name) == "remindArea" ? "remindarea"
                                                                       : c.name;
        EXPECT_EQ(widgets::getPropertyValueForName(l, read).stringValue(), c.back);
    }
}

TEST(ListProperties, RowHeightAndZoom) {
    ZEUIListView l;
    l.setRowheight(30);
    EXPECT_EQ(l.defaultRowHeight(), 30);
    l.setRowheight(23);
    l.setZoomstep(2);
    // Two steps raise the font from 14 to 16 and the row from 23 to 26. Both are worked out on
    // reading, from base values that stay as they were.
    EXPECT_EQ(l.rowheight(), 26);
    EXPECT_EQ(l.fontsize(), 16);
    // Turning zoom off does not clear the step; the getters just stop applying it and give the
    // base values again.
    l.allowzoom = false;
    EXPECT_EQ(l.rowheight(), 23);
    EXPECT_EQ(l.fontsize(), 14);
}

TEST(ListProperties, AlternatingRowsCompareTheTwoBackgrounds) {
    const auto red = platform::Color(1, 0, 0), blue = platform::Color(0, 0, 1);
    auto l = std::make_shared<ZEUIListView>();
    l->setBackcolor(red);
    EXPECT_FALSE(l->oddevenBackcolor()) << "a backcolor against the default second colour";
    l->setBackcolor2(red);
    // Two set but equal colours do not alternate. It takes two that differ, as the blue below
    // shows.
    EXPECT_FALSE(l->oddevenBackcolor());
    l->setBackcolor2(blue);
    EXPECT_TRUE(l->oddevenBackcolor());
}

TEST(ListCells, SlotsFollowTheBodyHeight) {
    // A column gets one slot for each full row, one for a row cut off at the bottom, and one
    // spare. For 95 points that is 4 + 1 + 1 = 6; 100 points hold exactly five rows, so 5 + 1 = 6;
    // 60 points give 3 + 1 = 4.
    for (auto [body, slots] : {std::pair<double, size_t>{95, 6}, {100, 6}, {60, 4}}) {
        auto l = tenThousand(body);
        EXPECT_EQ(l->firstColumnCells().size(), slots) << body;
        for (const auto& [name, cells] : l->dictCells()) EXPECT_EQ(cells.size(), slots) << name;
    }
    auto l = tenThousand(95);
    // Holding the cell keeps its address from being used again, so the comparison after the resize
    // really shows the same cell.
    auto keep = l->firstColumnCells()[0];
    l->setFrame({{0, 0}, {400, 26 + 40}});
    EXPECT_EQ(l->firstColumnCells().size(), 3u);
    EXPECT_EQ(l->firstColumnCells()[0], keep) << "cells are reused, never remade";
}

TEST(ListCells, PlacementAndHitTestsFollowTheOffset) {
    auto l = tenThousand();
    // Offsets are zero or negative and grow downwards in size. At -45 with rows of 20, two rows
    // are fully gone and 5 points of row 2 are cut off, so the first cell starts 5 points above
    // the body.
    l->didScrollKnob(l->verticalScroller().get(), -45);
    EXPECT_EQ(l->offsetY(), -45);
    EXPECT_EQ(l->firstVisibleRow(), 2);
    const double top = l->bodyframe().minY();
    EXPECT_EQ(l->firstColumnCells()[0]->bbox(), (platform::Rect{{0, top - 5}, {80, 20}}));
    // The price column starts at 80 + 100 = 180. Slot 1 lies one row below the first, at -5 + 20 =
    // 15.
    EXPECT_EQ(l->dictCells().at("price")[1]->bbox(), (platform::Rect{{180, top + 15}, {90, 20}}));
    // The row is the distance from the body's top plus 45, divided by 20: 16 + 45 = 61 gives row
    // 3, and 94 + 45 = 139 gives row 6. Past the last column only the column is -1, while a point
    // in the header has neither row nor column.
    struct Case {
        double x, y;
        int64_t row, col;
    } cases[] = {{10, top + 1, 2, 0},
                 {100, top + 16, 3, 1},
                 {200, top + 94, 6, 2},
                 {399, top + 50, 4, -1},
                 {10, top - 3, -1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(l->rowNumberAtPoint({c.x, c.y}), c.row) << c.x << "," << c.y;
        EXPECT_EQ(l->colNumberAtPoint({c.x, c.y}), c.col) << c.x << "," << c.y;
    }
    int64_t row = -1, col = -1;
    auto cell = l->findCellAt({100, top + 16}, &row, &col);
    ASSERT_TRUE(cell);
    // A cell is led back to its data row, not to its slot: slot 1 shows row 3 at this offset.
    EXPECT_EQ(l->rowWithCell(cell.get()), 3);
    EXPECT_EQ(l->columnWithCell(cell.get())->nameText(), "name");
    EXPECT_EQ(static_cast<cells::ZETextCell&>(*cell).strText, "N3");
}

TEST(ListRows, CursorKeysAndSelection) {
    auto l = tenThousand();
    // The cursor is held within the rows: -1 goes to 0 and 20000 to the last row, 9999. The row
    // key follows, because it is read from the key field of the cursor row.
    struct Case {
        int64_t set, want;
    } cases[] = {{-1, 0}, {25, 25}, {20000, 9999}, {5, 5}};
    for (const Case& c : cases) {
        l->setCursorrow(c.set);
        EXPECT_EQ(l->cursorrow(), c.want);
        EXPECT_EQ(l->rowkey().value_or(""), "K" + std::to_string(c.want));
    }
    // Field names are matched without regard to case, and an unknown one gives an empty text.
    EXPECT_EQ(l->cursorrowDataForField("Code"), "C5");
    EXPECT_EQ(l->cursorrowDataForField("nothing"), "");
    // Works the other way round from the checks above: the key is looked up and the cursor moves
    // to its row.
    l->setRowkey(std::string("K7"));
    EXPECT_EQ(l->cursorrow(), 7);

    l->setCursorrow(4);
    l->selectRow(7, true);
    l->selectRow(2, true);
    // The rows come back sorted, although 7 was picked before 2.
    EXPECT_EQ(*l->selectedRows(), (std::vector<int64_t>{2, 7}));
    // The cursor row counts as selected here and is sorted in among the others. In the field
    // values below it comes last instead, so the two lists must not be paired up by index.
    EXPECT_EQ(l->selectedRowNumber(), (std::vector<int64_t>{2, 4, 7}));
    EXPECT_EQ(l->selectedRowsToString(), "2;7");
    EXPECT_EQ(l->selectedDataForField("CODE"), (std::vector<std::string>{"C2", "C7", "C4"}));
    // The selection is kept as row keys, which still name the same records when row numbers
    // change.
    l->resetSelectedRows();
    EXPECT_EQ(*l->willSelectedRowKeys(), (std::vector<std::string>{"K2", "K7"}));
    l->multiselect = false;
    // Without multiple selection the picked rows no longer count and the cursor row alone is the
    // answer.
    EXPECT_EQ(*l->selectedRows(), (std::vector<int64_t>{4}));
    l->cancelSelectedRows();
    EXPECT_FALSE(l->selectedRows());
    EXPECT_EQ(l->selectedRowsToString(), "");
    // With nothing selected this list is not empty but holds a single -1, so callers must check
    // the value and not the size.
    EXPECT_EQ(l->selectedRowNumber(), (std::vector<int64_t>{-1}));

    auto empty = makeList(kTenThousandColumns, {400, 200}, localRows(0));
    empty->setCursorrow(3);
    // With no rows there is nothing to hold the cursor to, so it stays at -1 whatever is asked
    // for.
    EXPECT_EQ(empty->cursorrow(), -1);
    EXPECT_EQ(empty->lastVisibleRow(), -1);
}

TEST(ListRows, FirstAndLastVisibleRowSetters) {
    auto page = tenThousand(400);  // 20 rows a page
    EXPECT_EQ(page->pageDataRows(), 20);
    // The page shows 20 rows. Making 100 the last row puts 100 - 19 = 81 first; row 4 would give
    // -15 and stops at 0; 20000 is cut to 9999, which gives 9980. Going by the first row can reach
    // 9981, one further, because a list has one blank line after its end by default.
    struct Case {
        bool first;
        int64_t row;
        int64_t firstAfter;
    } cases[] = {{true, 9995, 9981}, {true, 0, 0},     {true, 500, 500},
                 {false, 4, 0},      {false, 100, 81}, {false, 20000, 9980}};
    for (const Case& c : cases) {
        if (c.first)
            page->setFirstVisibleRow(c.row);
        else
            page->setLastVisibleRow(c.row);
        EXPECT_EQ(page->firstVisibleRow(), c.firstAfter) << (c.first ? "first " : "last ") << c.row;
    }
    page->setLastVisibleRow(100);
    EXPECT_EQ(page->lastVisibleRow(), 100);
}

TEST(ListRows, BufferedHeightsRefineTheFirstRow) {
    auto l = tenThousand();
    l->autorowheight = true;
    // The buffer holds real heights for rows 0 to 2, so row 1 covers 10 to 30 points. An offset of
    // -25 is still in row 1, and -30 is exactly the start of row 2. At -200 the three rows take 60
    // and seven rows of 20 the rest, which gives row 10.
    l->setRowHeightBuffer({10, 20, 30});
    for (auto [offset, first] : {std::pair<double, int64_t>{-30, 2}, {-25, 1}, {-200, 10}}) {
        l->didScrollKnob(l->verticalScroller().get(), offset);
        EXPECT_EQ(l->firstVisibleRow(), first) << offset;
    }
}

TEST(ListRows, GroupColumnsFoldRowsIntoGroups) {
    auto l = makeList(R"(<listview type="groupcolumn"><Field name="code" width="100"/></listview>)",
                      {1000, 26 + 205}, localRows(10000));
    l->setRowheight(20);
    l->flashLayout();
    // The body of 205 points has room for ten full rows of 20; the 5 points left over do not start
    // another one.
    EXPECT_EQ(l->groupRows(), 10);
    l->setFirstVisibleRow(25);
    // A group takes ten rows, so row 25 lies halfway through group 2, and the view starts at the
    // next one.
    EXPECT_EQ(l->firstVisibleGroup(), 3);
    const auto& cells = l->firstColumnCells();
    ASSERT_EQ(cells.size(), size_t(10 * l->headerView()->groups()));
    EXPECT_EQ(cells.back()->bbox().maxX(), 1000)
        << "the last column of the last group reaches the right edge";
}

TEST(ListLayout, ARelayoutKeepsTheScrollFraction) {
    auto l = tenThousand(400);
    const double range = l->getScrollerRange().second;
    l->didScrollKnob(l->verticalScroller().get(), -range / 2);
    l->setFrame({{0, 0}, {400, 26 + 200}});
    // Half of the old range must be half of the new one, although the range itself has changed
    // with the height. The offset is negative and the range positive, hence -0.5.
    EXPECT_NEAR(l->offsetY() / l->getScrollerRange().second, -0.5, 0.001);
    // The end is a case of its own: after a resize the list must still be exactly at its end and
    // show the last row.
    l->scrollToEnd();
    l->setFrame({{0, 0}, {400, 26 + 300}});
    EXPECT_TRUE(l->isEndScrollVertical()) << "a list at its end stays there";
    EXPECT_EQ(l->lastVisibleRow(), 9999);
}

TEST(ListLayout, HiddenHeaderAndHorizontalTakeBack) {
    auto l = makeList(
        R"(<listview hideheader="YES"><Field name="code" width="300"/><Field name="name" width="300"/></listview>)",
        {400, 200}, localRows(10));
    EXPECT_EQ(l->headerframe().size.height, 0);
    EXPECT_EQ(l->bodyframe(), (platform::Rect{{0, 0}, {400, 200}}));
    l->didScrollKnob(l->horizontalScroller().get(), -1000);
    // The request of -1000 is cut to the range, which is the 600 points of columns plus 23, less
    // the width of 400: -223.
    EXPECT_EQ(l->headerView()->offsetX(), -(600 + 23 - 400));
    // At 700 points the whole 623 fits, so there is nothing left to scroll.
    l->setFrame({{0, 0}, {700, 200}});
    EXPECT_EQ(l->headerView()->offsetX(), 0) << "widened: the columns come back, never past 0";
}

TEST(ListColumns, QueryFieldsNameEachFieldOnce) {
    // "Code" is the same field as "code" and is asked for once. Fields come from the mappings and
    // not from the column names, so a and b do not appear, and a hidden column still adds its
    // field. Without columns everything is asked for.
    struct Case {
        const char* xml;
        const char* fields;
    } cases[] = {
        {R"(<listview><Field name="a" width="50"><PropMaps><PropMap prop="data" field="code"/></PropMaps></Field>
            <Field name="b" width="50"><PropMaps><PropMap prop="data" field="Code"/><PropMap prop="x" field="name"/></PropMaps></Field>
            <Field name="h" hidden="YES"><PropMaps><PropMap prop="data" field="secret"/></PropMaps></Field></listview>)",
         "code,name,secret"},
        {"<listview/>", "*"},
    };
    for (const Case& c : cases) {
        auto l = makeList(c.xml, {400, 200}, localRows(10));
        EXPECT_EQ(l->getQueryFieldNames(), c.fields);
    }
    auto withCode =
        makeList(R"(<listview><Field name="zelkcode" width="60"/></listview>)", {400, 200}, localRows(1));
    EXPECT_TRUE(withCode->columnWithName("fieldzelktype")) << "a code field brings the hidden type column";
    EXPECT_EQ(withCode->getQueryFieldNames(), "zelkcode,type");
    withCode->removeColumnWithName("SERIALID");
    // Removing the serial column also clears the lowest bit of the attach flags.
    EXPECT_EQ(withCode->attachFieldFlag() & 1, 0u);
}

TEST(ListColumns, UnknownCellKindsDrawAsText) {
    auto l = makeList(R"(<listview><Field name="code" type="nosuchkind" width="50"/></listview>)", {300, 100},
                      localRows(5));
    // Without a cell the loop below would pass and check nothing.
    ASSERT_FALSE(l->firstColumnCells().empty());
    for (const auto& cell : l->firstColumnCells()) EXPECT_TRUE(cell && cell->isKindOfClass("ZETextCell"));
}

TEST(ListControls, AnEmbeddedEditWritesBack) {
    auto l =
        makeList(R"(<listview><Field name="code" width="60"/><Field name="name" type="widgets" width="80">
        <PropMaps><PropMap prop="data" field="name"/><PropMap prop="widgets"><fakeedit name="ed"/></PropMap></PropMaps>
        </Field></listview>)",
                 {400, 26 + 95}, localRows(10000));
    l->setRowheight(20);
    l->flashLayout();
    // The list is not scrolled, so slot 3 is data row 3, the row the edited text must end up in.
    const auto& cells = l->dictCells().at("name");
    auto cell = std::dynamic_pointer_cast<cells::ZEControlCell>(cells[3]);
    ASSERT_TRUE(cell && cell->control());
    auto edit = std::dynamic_pointer_cast<FakeEdit>(cell->control());
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->editDelegate.lock().get(), l.get()) << "the list is the edit's delegate";
    // The list finds the cell from the control alone, and from the cell it can tell which row and
    // field to write to.
    EXPECT_EQ(l->findCellWithControl(*edit), cells[3]);
    edit->editContent = "新名称";
    // Ending the edit stores the entered text in the data source, not just in the cell, and hides
    // the control.
    l->editDidEndEditing(*edit);
    EXPECT_EQ(l->dataSource->getFieldStringValueWithName("name", 3), "新名称");
    EXPECT_TRUE(edit->isHidden());

    // Row 5 is the sixth and lowest slot, only partly or not at all inside the 95 point body, so
    // the move to row 6 has to scroll.
    l->setCursorrow(5);
    auto last = std::dynamic_pointer_cast<FakeEdit>(
        std::dynamic_pointer_cast<cells::ZEControlCell>(cells[5])->control());
    last->editContent = "下一行";
    // This key does two things in turn: the text is stored in row 5 and then the cursor goes to
    // row 6. Had the cursor moved first, the text could land in the wrong row.
    l->editKeyDown(*last, 125);
    EXPECT_EQ(l->dataSource->getFieldStringValueWithName("name", 5), "下一行");
    EXPECT_EQ(l->cursorrow(), 6);
    EXPECT_EQ(l->lastVisibleRow(), 6) << "scrolled so that the new cursor row is the last visible one";
}

}  // namespace
}  // namespace listtest
