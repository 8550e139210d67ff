// The list's data road without a server: the row window of each display mode and scroll, the sort
// cycle of header clicks, empty and error answers, partial answers that refill only the named cells,
// the cursor found again by row key among the held rows, and group layouts without groups.
#include <gtest/gtest.h>

#include "cells/ZETextCell.h"
#include "data/ZEDataProvider.h"
#include "tests/list/ListTestKit.h"

namespace listtest {
namespace {

using list::ZEUIListView;
using platform::Value;

// Builds lists in memory and checks which rows they ask for, how they sort and what their cells
// show once an answer arrives. Except for one bare list, they come from the XML template below,
// with a case's attributes put into its %s slot. An answer is played by hand: the test sets up or
// changes the source, then calls dataCallback with a state, where a null list of changed cells
// stands for a whole answer. Tests that read cell texts give a complete answer first. spyList adds
// a record of the scripts an answer runs, so a test can clear it before the answer it judges.
const char* kColumns =
    R"(<listview hideheader="YES" %s><Field name="code" caption="代码" width="80"/>
    <Field name="name" caption="名称" width="100"/><Field name="price" caption="现价" width="90"/></listview>)";

std::string listXml(const std::string& attrs) {
    std::string xml = kColumns;
    // The two characters of %s give way to the attributes, or to nothing when attrs is empty. A
    // template without the slot would make find return npos and replace throw.
    xml.replace(xml.find("%s"), 2, attrs);
    return xml;
}

// Rows of 20 in a body of 370 points: 20 row slots per column.
std::shared_ptr<ZEUIListView> twentySlots(const std::string& attrs, std::shared_ptr<data::ZEDataSource> ds) {
    // With the header hidden the whole 370 points are body. 370 / 20 is 18.5, so 19 rows can be
    // seen in part or whole, and the 20 slots include one more.
    auto l = makeList(listXml(attrs), {400, 370}, ds);
    l->setRowheight(20);
    l->flashLayout();
    // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns void.
    EXPECT_EQ(l->firstColumnCells().size(), 20u);
    return l;
}

// Finds the cell by column name and list row, not by slot. "(none)" means there is no text cell
// there, which keeps it apart from the empty text of a cell that exists but has been emptied.
std::string textAt(ZEUIListView& l, const char* column, int64_t row) {
    auto cell = std::dynamic_pointer_cast<cells::ZETextCell>(
        l.getCellAtColumn(l.headerView()->indexWithColumn(l.columnWithName(column)), row));
    return cell ? cell->strText : "(none)";
}

// With 20 slots the normal window reaches 20 rows before the first visible row, cut off at 0, and
// 40 past it: row 50 gives 50 - 20 = 30 and 50 + 40 = 90. The push cases expect -1 as begin and
// the same reach as a negative end: -(0 + 40) = -40, and -(10 + 40) = -50 when scrolled to row 10.
TEST(ListWindow, WindowsOfEachModeAndScroll) {
    struct Case {
        const char* name;
        const char* attrs;
        bool withRows;
        int64_t scrollTo;  // -1: no scroll
        bool dragging;
        // The end is exclusive: 100 to 120 covers the 20 slots from row 100 to row 119.
        int64_t begin, end;
    } cases[] = {
        {"first request", "", true, -1, false, 0, 40},
        {"scrolled to row 50", "", true, 50, false, 30, 90},
        {"push before its first answer", R"(displaymode="push")", false, -1, false, -1, -40},
        {"reverse push away from the live end", R"(displaymode="reversepush")", true, 10, false, -1, -50},
        {"knob drag: exactly the visible rows", "", true, 100, true, 100, 120},
        {"after the drag the window widens again", "", true, 200, false, 180, 240},
    };
    for (const Case& c : cases) {
        auto l = twentySlots(c.attrs, c.withRows ? localRows(10000) : nullptr);
        // The drag flag goes in before the scroll and the request, so that the window is worked
        // out with it. Without it row 100 would give 80 to 140 by the normal rule.
        l->setKnobDragging(c.dragging);
        if (c.scrollTo >= 0) l->setFirstVisibleRow(c.scrollTo);
        l->startRequest();
        EXPECT_EQ(l->beginQueryRow(), c.begin) << c.name;
        EXPECT_EQ(l->endQueryRow(), c.end) << c.name;
    }
}

TEST(ListWindow, NoSizeOrHeldBackMeansNoRequest) {
    auto l = std::make_shared<ZEUIListView>();
    EXPECT_FALSE(l->startRequest()) << "zero-sized";
    // A refused request leaves the window at its sentinel, and setSqlParameter below returns false
    // for a list in that same state.
    EXPECT_EQ(l->beginQueryRow(), ZEUIListView::kNotComputed);
    auto provider = std::make_shared<data::ZEDataProvider>();
    EXPECT_FALSE(l->setSqlParameter(*provider)) << "no window yet: the provider sends nothing";
}

// The offset falls as the list scrolls down, which is why 5 is subtracted. Five of a row's 20
// points do not bring up a new first row, so the query window must stay as it was.
TEST(ListWindow, AKnobMoveThatKeepsTheFirstRowOnlyRedraws) {
    auto l = twentySlots("", localRows(10000));
    l->setFirstVisibleRow(50);
    const int64_t begin = l->beginQueryRow();
    // Five points down: row 50 is still the first one.
    l->didScrollKnob(l->verticalScroller().get(), l->offsetY() - 5);
    EXPECT_EQ(l->firstVisibleRow(), 50);
    EXPECT_EQ(l->beginQueryRow(), begin);
    // The same position again does nothing at all.
    const double at = l->offsetY();
    l->didScrollKnob(l->verticalScroller().get(), at);
    EXPECT_EQ(l->offsetY(), at);
}

// Scrolling by fewer rows than are shown moves the filled cells with their rows (the same cell
// objects) and fills only the rows coming into view; longer jumps fill every slot anew. Either way each
// slot shows its row, and rows past the end show nothing.
TEST(ListWindow, ScrolledCellsMoveWithTheirRows) {
    auto ds = localRows(120);
    auto l = twentySlots("", ds);
    // Fills the slots before the scrolling starts, so that there are filled cells to move.
    l->dataCallback(*ds, nullptr, data::kZEUpdateStateComplete);
    l->setFirstVisibleRow(50);
    // From row 50 the first visible row goes to 51, 50, 55, 36, 55, 75, 68, 28 and 88. A move of
    // 19 is the longest that still shares a row with the 20 slots before it, and 20 is the
    // shortest that shares none.
    const int64_t steps[] = {1, -1, 5, -19, 19, 20, -7, -40, 60};
    for (int64_t step : steps) {
        const int64_t from = l->firstVisibleRow();
        // A copy, since the slots are rearranged by the scroll and the old order is needed for the
        // comparison.
        const auto before = l->firstColumnCells();
        l->didScrollKnob(l->verticalScroller().get(), l->offsetY() - double(step * l->rowheight()));
        // The distance is measured from the list and not taken from the step, so the slot
        // arithmetic below rests on where the list really went.
        const int64_t first = l->firstVisibleRow();
        const int64_t moved = first - from;
        ASSERT_NE(moved, 0) << step;
        const auto& now = l->firstColumnCells();
        for (int64_t k = 0; k < int64_t(now.size()); ++k) {
            const int64_t row = first + k;
            EXPECT_EQ(textAt(*l, "code", row), row < 120 ? "C" + std::to_string(row) : "") << step << " slot " << k;
            EXPECT_EQ(textAt(*l, "name", row), row < 120 ? "N" + std::to_string(row) : "") << step << " slot " << k;
            // The slot this row had before the scroll. After a move of 5, slot 0 must hold the
            // cell from slot 5, while slots 15 to 19 point at 20 to 24, outside the old slots, and
            // so are not compared. After a move of -7 the same goes for slots 0 to 6.
            const int64_t was = k + moved;
            if (std::abs(moved) < int64_t(now.size()) && was >= 0 && was < int64_t(before.size())) {
                EXPECT_EQ(now[size_t(k)], before[size_t(was)]) << step << ": row " << row << " kept its cell";
            }
            // Every slot lies where its row is drawn.
            if (k > 0) {
                EXPECT_EQ(now[size_t(k)]->bbox().minY(), now[size_t(k - 1)]->bbox().maxY()) << step;
            }
        }
    }
}

// The flag is 1 for descending, -1 for ascending and 0 for no order. A third click goes back to 1,
// or to 0 under threesort, where the field name stays although the order clause is empty. A click
// on another column starts again at descending.
TEST(ListSort, HeaderClicksCycleTheOrder) {
    struct Case {
        const char* name;
        const char* attrs;
        std::vector<const char*> clicks;
        const char* field;
        int8_t flag;
        const char* orderby;
    } cases[] = {
        {"one click", R"(allowsort="YES")", {"price"}, "price", 1, "order by price desc"},
        {"two clicks", R"(allowsort="YES")", {"price", "price"}, "price", -1, "order by price asc"},
        {"three, without threesort",
         R"(allowsort="YES")",
         {"price", "price", "price"},
         "price",
         1,
         "order by price desc"},
        {"three, with threesort",
         R"(allowsort="YES" threesort="YES")",
         {"price", "price", "price"},
         "price",
         0,
         ""},
        {"another column sorts descending",
         R"(allowsort="YES")",
         {"price", "price", "name"},
         "name",
         1,
         "order by name desc"},
        {"no sorting allowed", "", {"price"}, "", 0, ""},
    };
    for (const Case& c : cases) {
        auto l = twentySlots(c.attrs, localRows(100));
        // The column is handed over directly, so the clicks work although the template hides the
        // header.
        for (const char* col : c.clicks) l->clickHeaderColumn(l->columnWithName(col), {1, 1});
        // value_or lets an unset field and an empty one both pass as "", which the case without
        // sorting relies on.
        EXPECT_EQ(l->sortfield.value_or(""), c.field) << c.name;
        EXPECT_EQ(l->sorttype->sortflag, c.flag) << c.name;
        EXPECT_EQ(l->orderby.value_or(""), c.orderby) << c.name;
    }
}

// A list that records the scripts it runs.
class ScriptSpy : public ZEUIListView {
  public:
    std::vector<std::string> scripts;
    // The base method is not called, so scripts are noted but not run, and names such as err()
    // need no definition.
    void executeScript(const std::string& s) override { scripts.push_back(s); }
};

std::shared_ptr<ScriptSpy> spyList(std::shared_ptr<data::ZEDataSource> ds) {
    // The list is given a node of the parsed document, so the documents are held for the rest of
    // the run and not dropped when this function returns.
    static std::vector<platform::XMLDocument> keep;
    // The x delimiter is needed because err()" contains the two characters that would end a plain
    // raw string.
    keep.push_back(parse(listXml(R"x(ondataerror="err()" ondatasuccess="ok()")x")));
    auto l = std::make_shared<ScriptSpy>();
    l->setXmlNode(keep.back().root());
    // Puts the root's attributes on the list by name, which is how the two data scripts reach it.
    for (const auto& [attr, value] : keep.back().root().attributes()) l->setValue(Value(value), attr);
    l->setDataSource(ds);
    ds->setCallback(l);
    l->onInitialize();
    l->setFrame(platform::Rect{{0, 0}, {400, 370}});
    l->setRowheight(20);
    l->flashLayout();
    return l;
}

TEST(ListAnswers, EmptyAndErrorAnswersClearTheList) {
    struct Case {
        const char* name;
        uint8_t state;
        bool emptySource;
        bool errorScript;
    } cases[] = {
        {"error", data::kZEUpdateStateError, false, true},
        {"cleared", data::kZEUpdateStateCleared, false, true},
        {"no rows", data::kZEUpdateStateChanged, true, true},
        {"no rows served again from the cache", 8, true, false},
    };
    for (const Case& c : cases) {
        auto ds = localRows(100);
        auto l = spyList(ds);
        l->dataCallback(*ds, nullptr, data::kZEUpdateStateComplete);
        // Scroll and cursor are moved off their starting places, so that the return to offset 0
        // and cursor -1 can be seen.
        l->setFirstVisibleRow(30);
        l->setCursorrow(35);
        ASSERT_EQ(textAt(*l, "code", 30), "C30") << c.name;
        if (c.emptySource) {
            ds->clearDatas();
            ds->totalrows = 0;
        }
        // Drops what the first, good answer recorded, so only the script of the tested state is
        // compared.
        l->scripts.clear();
        l->dataCallback(*ds, nullptr, c.state);
        EXPECT_EQ(l->offsetY(), 0) << c.name;
        EXPECT_EQ(l->scripts, c.errorScript ? std::vector<std::string>{"err()"} : std::vector<std::string>{})
            << c.name;
        // Here the source still holds its 100 rows, so an empty text at row 0 shows that the state
        // alone emptied the cells.
        if (!c.emptySource) {
            EXPECT_EQ(textAt(*l, "code", 0), "") << c.name << ": the cells are emptied";
            EXPECT_EQ(l->cursorrow(), -1) << c.name;
        }
    }
}

TEST(ListAnswers, APartialAnswerRefillsOnlyTheNamedCells) {
    for (const char* area : {"cell", "row"}) {
        auto ds = localRows(100);
        auto l = spyList(ds);
        l->setRemindArea(area);
        l->dataCallback(*ds, nullptr, data::kZEUpdateStateComplete);
        // Three values change in the source but only the price of row 2 is named in the answer.
        // The cells that still show old texts tell which ones were not read again.
        ds->setFieldValue(Value(std::string("P2")), "price", 2);
        ds->setFieldValue(Value(std::string("NEW2")), "name", 2);
        ds->setFieldValue(Value(std::string("NEW3")), "name", 3);
        l->scripts.clear();
        const std::vector<data::ZECellIndex> changed{data::ZECellIndex::cellIndexWithRow(2, "price")};
        l->dataCallback(*ds, &changed, data::kZEUpdateStateChanged);
        EXPECT_EQ(textAt(*l, "price", 2), "P2") << area;
        // The row remind area refreshes the whole row of a change, the cell area only the cell.
        EXPECT_EQ(textAt(*l, "name", 2), std::string(area) == "row" ? "NEW2" : "N2") << area;
        EXPECT_EQ(textAt(*l, "name", 3), "N3") << area << ": a row not named is not refilled";
        EXPECT_EQ(l->scripts, std::vector<std::string>{"ok()"}) << area;
    }
}

TEST(ListAnswers, TheCursorFindsItsRecordAmongTheHeldRowsOnly) {
    auto ds = localRows(100);
    auto l = spyList(ds);
    l->dataCallback(*ds, nullptr, data::kZEUpdateStateComplete);
    l->setCursorrow(5);
    ASSERT_EQ(l->rowkey().value_or(""), "K5");
    // The rows move: K5 is now at row 7.
    ds->moveRecordToIndex(7, 5);
    // Setting the cursor to row 5 stored the key K5. This whole answer makes the list look that
    // key up again, and the cursor follows the record to row 7.
    l->dataCallback(*ds, nullptr, data::kZEUpdateStateChanged);
    EXPECT_EQ(l->cursorrow(), 7);
    // The data source holds rows 50 to 59 of a result of 100: a key among them is found at its row,
    // a key outside them is not looked for past the held rows.
    auto window = std::make_shared<data::ZEDataSource>();
    for (const char* f : {"code", "name", "price", "fieldprimarykey"}) window->appendFieldWithName(f);
    for (int64_t r = 50; r < 60; ++r)
        window->appendRecordWithData({Value("C" + std::to_string(r)), Value("N" + std::to_string(r)),
                                      Value(double(r)), Value("K" + std::to_string(r))});
    // Held records are counted from here: K57 is the eighth record held, index 7, so its list row
    // is 50 + 7 = 57.
    window->firstrow = 50;
    // With 100 rows in the result, K99 could belong to it, yet only rows 50 to 59 can be searched.
    window->totalrows = 100;
    auto w = spyList(window);
    w->dataCallback(*window, nullptr, data::kZEUpdateStateComplete);
    w->setRowkey(std::string("K57"));
    EXPECT_TRUE(w->resetCursorrowByRowkey());
    EXPECT_EQ(w->cursorrow(), 57);
    w->setRowkey(std::string("K99"));
    EXPECT_FALSE(w->resetCursorrowByRowkey());
    EXPECT_EQ(w->cursorrow(), 57) << "a record not held leaves the cursor where it is";
}

TEST(ListGroups, NoGroupsOrNoWidthGiveNoArea) {
    for (const char* kind : {"groupcolumn", "grouprow"}) {
        auto l = makeList(listXml(std::string("type=\"") + kind + "\""), {400, 370}, localRows(100));
        // A width of zero leaves even the first group, index 0, without an area; index -1 lies
        // before any group.
        l->headerView()->listWidth = 0;
        EXPECT_TRUE(l->groupAreaAtIndex(0).isEmpty()) << kind;
        EXPECT_TRUE(l->groupAreaAtIndex(-1).isEmpty()) << kind;
    }
}

}  // namespace
}  // namespace listtest
