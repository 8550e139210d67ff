// Scripted mouse and key events on a list over 10,000 local rows: Shift and Command selections, the
// hovered row, navigation keys, right clicks and the header's resize cursor and click log.
#include <gtest/gtest.h>

#include "list/ListShellServices.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "tests/list/ListTestKit.h"
#include "tests/kit/StandIn.h"

namespace listtest {
namespace {

using list::ZEUIListView;
using platform::Event;
using platform::EventType;
using platform::Point;

// Sends mouse and key events straight to a list or its header and checks the selection, cursor,
// scroll position and column widths they leave. rows() builds the usual list, at() turns a row
// number into a point in its body, and click() joins a press and a release at that point. Where a
// range is to be looked at, the test sends the press alone, because the selection is already made
// by mouseDown. Events within a case build on each other, so their order matters, while the table
// cases for clicks and keys each start from a new list.
const char* kEventColumns =
    R"(<listview><Field name="code" caption="代码" width="80"/><Field name="name" caption="名称" width="100"/>
    <Field name="price" caption="现价" width="90"/></listview>)";

constexpr uint32_t kShift = platform::kModifierShift;
// This is the Control modifier, also in the cases whose names speak of command.
constexpr uint32_t kCtrl = platform::kModifierControl;

// 15 rows of 20 points in a body 300 high.
std::shared_ptr<ZEUIListView> rows(const char* xml = kEventColumns, double width = 400) {
    // The 26 points on top of the body go to the header. A smaller width makes the columns
    // overflow, which the sideways paging test needs.
    auto l = makeList(xml, {width, 26 + 300}, localRows(10000));
    l->setRowheight(20);
    l->flashLayout();
    return l;
}

// Gives the middle of the row: with row 0 on top, row 5 lies 5 * 20 + 10 = 110 points below the
// body's upper edge. It holds only for rows 20 high and a list scrolled to a whole row, and a row
// that is not shown gives a point outside the body.
Point at(ZEUIListView& l, int64_t row, double x = 10) {
    return {x, l.bodyframe().minY() + double(row - l.firstVisibleRow()) * 20 + 10};
}

// The point is worked out again for the release, so it stays on the row even if the press has
// scrolled the list.
void click(ZEUIListView& l, int64_t row, uint32_t modifiers = 0) {
    l.mouseDown(Event::mouse(EventType::kLeftMouseDown, at(l, row), modifiers));
    l.mouseUp(Event::mouse(EventType::kLeftMouseUp, at(l, row), modifiers));
}

// No selection and an empty one both come back as an empty vector.
std::vector<int64_t> selected(const ZEUIListView& l) {
    return l.selectedRows().value_or(std::vector<int64_t>{});
}

TEST(ListClicks, ShiftAndCommandBuildTheSelection) {
    struct Step {
        int64_t row;
        uint32_t modifiers;
        std::vector<int64_t> selection;  // while the modifier is held
        // The cursor goes to the clicked row even when that click takes the row out: in the second
        // case row 6 leaves the selection {3, 6, 9} and still becomes the cursor row.
        int64_t cursor;
    };
    // The steps of a case run on one list. In the first, the plain click on 5 sets the anchor;
    // Shift on 2 gives 2 to 5 and moves the cursor, yet Shift on 8 gives 5 to 8, so the anchor did
    // not move with it.
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"shift ranges from the anchor, a second shift click replaces the range",
         {{5, 0, {5}, 5}, {2, kShift, {2, 3, 4, 5}, 2}, {8, kShift, {5, 6, 7, 8}, 8}}},
        {"command adds the row and the cursor row, a second command click removes it",
         {{3, 0, {3}, 3}, {6, kCtrl, {3, 6}, 6}, {9, kCtrl, {3, 6, 9}, 9}, {6, kCtrl, {3, 9}, 6}}},
        {"a plain click ends the selection", {{1, 0, {1}, 1}, {4, kShift, {1, 2, 3, 4}, 4}, {7, 0, {7}, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto l = rows();
        for (const Step& s : c.steps) {
            // Press and release are sent apart, not through click(), so that the selection can be
            // compared after each of them.
            l->mouseDown(Event::mouse(EventType::kLeftMouseDown, at(*l, s.row), s.modifiers));
            EXPECT_EQ(selected(*l), s.selection) << "row " << s.row;
            EXPECT_EQ(l->cursorrow(), s.cursor);
            // Released with the modifier still held: the selection stays.
            l->mouseUp(Event::mouse(EventType::kLeftMouseUp, at(*l, s.row), s.modifiers));
            EXPECT_EQ(selected(*l), s.selection) << "row " << s.row;
        }
    }

    // The selection carries each row's unformatted values.
    auto l = rows();
    click(*l, 2);
    l->mouseDown(Event::mouse(EventType::kLeftMouseDown, at(*l, 4), kShift));
    // The field is asked for as CODE although the column is named code, so the lookup must ignore
    // case.
    EXPECT_EQ(l->selectedDataForField("CODE"), (std::vector<std::string>{"C2", "C3", "C4"}));
    EXPECT_EQ(l->selectedRowsToString(), "2;3;4");
    // The blank area under the last row swallows the press.
    auto few = makeList(kEventColumns, {400, 326}, localRows(3));
    few->setRowheight(20);
    few->flashLayout();
    click(*few, 1);
    // Three rows of 20 fill 60 points, so 250 points down is well below the last one. The cursor
    // must stay on row 1.
    few->mouseDown(Event::mouse(EventType::kLeftMouseDown, {10, few->bodyframe().minY() + 250}));
    EXPECT_EQ(few->cursorrow(), 1);
}

TEST(ListClicks, RightClicksKeepASelectionThatHoldsTheRow) {
    auto l = rows();
    click(*l, 2);
    l->mouseDown(Event::mouse(EventType::kLeftMouseDown, at(*l, 5), kShift));
    ASSERT_EQ(selected(*l), (std::vector<int64_t>{2, 3, 4, 5}));
    // No menu in the XML: nothing opens, but the row is selected.
    l->rightMouseDown(Event::mouse(EventType::kRightMouseDown, at(*l, 3)));
    // Row 3 lies inside 2 to 5, so the range stays whole and only the cursor moves. Row 9 below
    // lies outside it and replaces the selection.
    EXPECT_EQ(selected(*l), (std::vector<int64_t>{2, 3, 4, 5}));
    EXPECT_EQ(l->cursorrow(), 3);
    l->rightMouseDown(Event::mouse(EventType::kRightMouseDown, at(*l, 9)));
    EXPECT_EQ(selected(*l), (std::vector<int64_t>{9}));
    EXPECT_EQ(l->cursorrow(), 9);
}

TEST(ListClicks, TheHoveredRowFollowsTheMouse) {
    auto l = makeList(R"(<listview sliderowMode="background"><Field name="code" width="80"/></listview>)",
                      {400, 326}, localRows(100));
    l->setRowheight(20);
    l->flashLayout();
    l->mouseMoved(Event::mouse(EventType::kMouseMoved, at(*l, 4)));
    EXPECT_EQ(l->slideRow(), 4);
    l->mouseMoved(Event::mouse(EventType::kMouseMoved, at(*l, 6)));
    EXPECT_EQ(l->slideRow(), 6);
    // The row just left is kept beside the new one: after moving from 4 to 6 the pair is 6 and 4.
    EXPECT_EQ(l->oldSlideRow(), 4);
    l->mouseExited(Event::mouse(EventType::kMouseExited, at(*l, 6)));
    EXPECT_EQ(l->slideRow(), -1);
    // Without a hover mode nothing follows.
    auto plain = rows();
    plain->mouseMoved(Event::mouse(EventType::kMouseMoved, at(*plain, 4)));
    EXPECT_EQ(plain->slideRow(), -1);
}

// Arrows move the cursor and scroll only when it would leave the page: with rows 0 to 14 shown,
// Down on 14 goes to 15 and the first row becomes 1. Home, End and Page Down scroll without moving
// the cursor row and leave their target in willGotoRow, which is -1 for the other keys. Page Down
// goes from 0 to 13, so rows 13 and 14 of the old page stay in view.
TEST(ListKeys, NavigationKeys) {
    using namespace platform;
    struct Case {
        const char* name;
        const char* xml;
        int64_t cursor, first;  // before
        uint16_t key;
        uint32_t modifiers;
        int64_t wantCursor, wantFirst, wantGoto;
    } cases[] = {
        {"down", kEventColumns, 3, 0, kVK_DownArrow, 0, 4, 0, -1},
        {"down past the page scrolls one row", kEventColumns, 14, 0, kVK_DownArrow, 0, 15, 1, -1},
        {"up at the first visible row scrolls up", kEventColumns, 20, 20, kVK_UpArrow, 0, 19, 19, -1},
        {"up stops at row 0", kEventColumns, 0, 0, kVK_UpArrow, 0, 0, 0, -1},
        {"home goes to the first row", kEventColumns, 50, 40, kVK_Home, 0, 50, 0, 0},
        {"ctrl home is the window's", kEventColumns, 50, 40, kVK_Home, kModifierControl, 50, 40, -1},
        {"end goes to the last row", kEventColumns, 5, 0, kVK_End, 0, 5, 9986, 9999},
        {"page down moves a page", kEventColumns, 0, 0, kVK_PageDown, 0, 0, 13, 13},
        {"page down as an arrow",
         R"(<listview pagekeytodownup="YES"><Field name="code" width="80"/></listview>)", 3, 0, kVK_PageDown,
         0, 4, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto l = rows(c.xml);
        // The scroll comes first and is asserted before the key is sent, so a wrong starting
        // position ends the test here and is not taken for a fault of the key.
        l->setFirstVisibleRow(c.first);
        ASSERT_EQ(l->firstVisibleRow(), c.first);
        l->setCursorrow(c.cursor);
        l->keyDown(Event::key(EventType::kKeyDown, c.key, c.modifiers));
        EXPECT_EQ(l->cursorrow(), c.wantCursor);
        EXPECT_EQ(l->firstVisibleRow(), c.wantFirst);
        EXPECT_EQ(l->willGotoRow, c.wantGoto);
    }

    // Home and End take the cursor column to the first and last column.
    auto l = rows();
    // Starts in the middle of the three columns, so that both End, to column 2, and Home, to
    // column 0, have to move it.
    l->setCursorcolumn(1);
    l->keyDown(Event::key(EventType::kKeyDown, kVK_End));
    EXPECT_EQ(l->cursorcolumn(), 2);
    EXPECT_TRUE(l->isEndScrollVertical());
    l->keyDown(Event::key(EventType::kKeyDown, kVK_Home));
    EXPECT_EQ(l->cursorcolumn(), 0);
    EXPECT_TRUE(l->isBeginScrollVertical());
    // An arrow drops a multi-row selection.
    click(*l, 1);
    l->mouseDown(Event::mouse(EventType::kLeftMouseDown, at(*l, 3), kShift));
    ASSERT_EQ(selected(*l).size(), 3u);
    l->keyDown(Event::key(EventType::kKeyDown, kVK_DownArrow, kModifierShift));
    // Shift is held with the arrow, yet the range 1 to 3 is not extended: the cursor steps from 3
    // to 4 and that row alone is selected.
    EXPECT_EQ(selected(*l), (std::vector<int64_t>{4}));
}

TEST(ListKeys, LeftAndRightPageSidewaysWithoutTreeNodes) {
    using namespace platform;
    auto l = rows(kEventColumns, 150);  // 270 points of columns in 150
    ASSERT_TRUE(l->isBeginScrollHorizontal());
    // A cursor row is set to show that paging sideways leaves it alone. One press of each key is
    // enough to leave the left edge and come back to it.
    l->setCursorrow(2);
    l->keyDown(Event::key(EventType::kKeyDown, kVK_RightArrow));
    EXPECT_FALSE(l->isBeginScrollHorizontal());
    l->keyDown(Event::key(EventType::kKeyDown, kVK_LeftArrow));
    EXPECT_TRUE(l->isBeginScrollHorizontal());
    EXPECT_EQ(l->cursorrow(), 2);
}

// Records what the list reports to the shell.
class RecordingShell : public list::ListShellServices {
  public:
    std::vector<std::string> actions;
    void userAction(const std::string& text) override { actions.push_back(text); }
};

TEST(ListHeader, ResizeCursorClickLogAndRowLog) {
    auto shell = std::make_shared<RecordingShell>();
    kit::StandIn<list::ListShellServices> shellStandIn(shell);
    auto l = rows();
    auto header = l->headerView();
    ASSERT_TRUE(header);
    const double y = header->bounds().midY();
    // code 0..80, name 80..180, price 180..270: the strip runs from the right edge - 1 to + 2.
    struct Case {
        // The strip includes its left end and excludes its right one. For the edge at 80 that is
        // 79 up to but not including 82, and for the edge at 180 the point 179.5 falls within 179
        // to 182.
        double x;
        platform::Cursor cursor;
    } cases[] = {
        {78.9, platform::Cursor::kArrow},
        {79, platform::Cursor::kResizeLeftRight},
        {81.9, platform::Cursor::kResizeLeftRight},
        {82, platform::Cursor::kArrow},
        {179.5, platform::Cursor::kResizeLeftRight},
        {120, platform::Cursor::kArrow},
    };
    for (const Case& c : cases) EXPECT_EQ(header->cursorAtPoint({c.x, y}), c.cursor) << c.x;
    // With column resizing off the header names no cursor at all, which is not the same as asking
    // for the arrow.
    l->adjustcolumn = false;
    EXPECT_EQ(header->cursorAtPoint({79, y}), std::nullopt);
    l->adjustcolumn = true;

    // 120 is inside the name column and away from both strips, so the press counts as a click and
    // not as the start of a resize.
    header->mouseDown(Event::mouse(EventType::kLeftMouseDown, {120, y}));
    header->mouseUp(Event::mouse(EventType::kLeftMouseUp, {120, y}));
    click(*l, 3);
    // One entry for each press and release pair, in order. The header entry carries the column's
    // caption, not its field name, and the row entry the row number.
    EXPECT_EQ(shell->actions, (std::vector<std::string>{"点击表头列:名称", "点击行:3"}));
}

TEST(ListHeader, AProportionalPairKeepsItsSum) {
    auto l =
        makeList(R"(<listview proportionwidth="YES"><Field name="a" width="100"/><Field name="b" width="50"/>
        </listview>)",
                 {150, 300});
    auto h = l->headerView();
    auto widths = [&] { return std::pair{l->columnWithName("a")->width, l->columnWithName("b")->width}; };
    ASSERT_EQ(widths(), (std::pair<int64_t, int64_t>{100, 50}));
    EXPECT_EQ(h->cursorAtPoint({149.5, 10}), platform::Cursor::kArrow)
        << "the last edge has no resize cursor";
    // Takes hold of the edge between the two columns exactly at 100, so the width of a then equals
    // the x of each drag.
    h->mouseDown(Event::mouse(EventType::kLeftMouseDown, {100, 10}));
    struct Step {
        double x;
        int64_t a, b;
    } steps[] = {{146, 146, 4}, {147, 146, 4}, {60, 60, 90}};
    // What a gains b loses, and the sum stays 150. At 147 b would have 3 points, so the pair stops
    // at 146 and 4. The drag back to 60 gives exactly 60 and 90, so the overshoot is not carried
    // along.
    for (const Step& s : steps) {
        h->mouseDragged(Event::mouse(EventType::kLeftMouseDragged, {s.x, 10}));
        EXPECT_EQ(widths(), (std::pair<int64_t, int64_t>{s.a, s.b})) << s.x;
    }
    h->mouseUp(Event::mouse(EventType::kLeftMouseUp, {60, 10}));
    // A new layout after the release must keep the dragged widths; they still add up to the list's
    // 150 points.
    l->flashLayout();
    EXPECT_EQ(widths(), (std::pair<int64_t, int64_t>{60, 90}));
}

TEST(ListHeader, GroupLinesStandBetweenGroupsOnly) {
    auto l = makeList(R"(<listview type="groupcolumn" grouplinecolor="#FF0000"><Field name="a" width="100"/>
        <Field name="b" width="100"/><Field name="c" width="100"/></listview>)",
                      {1000, 300});
    auto h = l->headerView();
    // Columns of 300 points go three times into 1000, hence three groups side by side.
    ASSERT_EQ(h->groups(), 3);
    platform::RecordingContext ctx({1000, 40});
    {
        // Drawing goes to the recording context only while this scope is open, so the header is
        // drawn inside it and the calls are read afterwards.
        platform::GraphicsContext::Scope scope(ctx);
        h->drawRect(h->bounds());
    }
    std::vector<double> lines;
    // Picks out the group lines from the other drawing: fills one point wide, in the red of the
    // XML and as high as the header.
    for (const auto& call : ctx.calls())
        if (call.kind == platform::DrawCall::Kind::kFill && call.bounds.size.width == 1 &&
            call.color == platform::Color(1, 0, 0) && call.bounds.size.height == h->bounds().size.height)
            lines.push_back(call.bounds.minX());
    // Group i starts at i times listWidth, and right is where the last top item ends within a
    // group. The first two lines stand at right and lw + right. For the third group 1000 takes the
    // place of right, which puts its line at 2 * lw + 1000.
    const double lw = double(h->listWidth),
                 right = double(h->listHeaderTopItems.back()->x + h->listHeaderTopItems.back()->width());
    EXPECT_EQ(lines, (std::vector<double>{right, lw + right, 2 * lw + 1000}))
        << "the last one lies beyond the edge";
}

}  // namespace
}  // namespace listtest
