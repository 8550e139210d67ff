// The data list over tables built in the test, in a headless window: colours, layout, keys, mouse,
// wheel, selection, local rows, the header and the update menu.
#include <gtest/gtest.h>

#include <filesystem>

#include "../platform/ui/UiTestSupport.h"
#include "ListFixtures.h"
#include "connect/SDBUpdateDataPacket.h"
#include "platform/ui/Button.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Pasteboard.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xviews/XListHeaderView.h"
#include "xviews/XListView.h"
#include "xviews/XSelectView.h"

namespace xviewstest {
namespace {

using platform::Rect;
using xviews::XListView;

constexpr uint32_t kShift = platform::kModifierShift;
constexpr uint32_t kCommand = platform::kModifierCommand;

// Fixture for one list alone in a headless window. A test calls shown() before anything else,
// because key() and rowPoint() use window and list without checking for null. Events go through
// the backend and the window rather than straight to the list's handlers, so focus and hit testing
// take part too.
class ListLocal : public platform::testing::HeadlessTest {
  protected:
    // 424 points high: a 1-point border, a 22-point header and a 400-point row area.
    std::shared_ptr<XListView> shown(std::shared_ptr<connection::ZHFCTableBasePacket> table,
                                     Rect frame = Rect(0, 0, 400, 424)) {
        // The window takes just the size of the frame, with its own origin at 0,0. The frames
        // passed here start at 0,0 as well, so list coordinates and window coordinates agree,
        // which rowPoint() relies on.
        window = makeWindow(Rect(0, 0, frame.width(), frame.height()));
        list = std::make_shared<XListView>();
        list->setFrame(frame);
        window->contentView()->addSubview(list);
        list->setTbDataPacket(table);
        // Key events go to the window's first responder, so without this step key() would not
        // reach the list.
        window->makeFirstResponder(list);
        return list;
    }
    void key(uint16_t code, uint32_t modifiers = 0) { backend->keyDown(*window, code, modifiers); }
    // The middle of a row's slot, in window coordinates.
    platform::Point rowPoint(int64_t row) {
        // Needs the default row height of 22 and a list at the window's origin and wider than 200
        // points. With row 2, firstRow 0 and the rows starting at y 23 (border 1 plus header 22),
        // y is 23 + 44 + 11 = 78. A row scrolled out of view gives a point outside the row area.
        return {200, list->rectList().y() + 22.0 * static_cast<double>(row - list->firstRow) + 11};
    }
    std::shared_ptr<platform::Window> window;
    // Stays null in SelectView, which builds its own window and view, so shown() and rowPoint()
    // belong to the tests of a single list.
    std::shared_ptr<XListView> list;
};

// The scheme numbers fall into two groups here: 0 and 10 give one set of colours, 1 and 12 the
// other.
TEST(ListColors, SchemesFillTheTablesExactly) {
    struct Case {
        int64_t scheme;
        // As 64-bit integers the ARGB values stay positive: 0xFFCCCCCC is 4291611852, where a
        // signed 32-bit type would make it negative and spoil the comparison.
        int64_t cursorBackground, rowMovingLineColor, groupBackground, downForeground, noAccessColor;
    };
    const Case cases[] = {{0, 0xFFCCCCCC, 0xFFFF3333, 0xFFE6E6E6, 0xFF00A000, 0xFFAAAAAA},
                          {10, 0xFFCCCCCC, 0xFFFF3333, 0xFFE6E6E6, 0xFF00A000, 0xFFAAAAAA},
                          {1, 0xFF880000, 0xFF00FFFF, 0xFF333333, 0xFF00E000, 0xFF333333},
                          {12, 0xFF880000, 0xFF00FFFF, 0xFF333333, 0xFF00E000, 0xFF333333}};
    for (const Case& c : cases) {
        // Zeroed first, so that an entry the scheme function leaves out reads 0 and fails, instead
        // of passing on leftover memory.
        xviews::XListViewColor list{};
        xviews::ZEUIColor_SDB data{};
        data.changeColorMode = 2;
        xviews::ListColorSchemeDefaults(c.scheme, &list);
        xviews::SDBColorSchemeDefaults(c.scheme, &data);
        EXPECT_EQ(list.cursorBackground, c.cursorBackground) << c.scheme;
        EXPECT_EQ(list.rowMovingLineColor, c.rowMovingLineColor) << c.scheme;
        EXPECT_EQ(list.groupBackground, c.groupBackground) << c.scheme;
        EXPECT_EQ(data.downForeground, c.downForeground) << c.scheme;
        EXPECT_EQ(data.noAccessColor, c.noAccessColor) << c.scheme;
        EXPECT_EQ(data.changeColorMode, 2) << "the owner's entries stay";
    }
}

// The row area of 400 points holds 400 / 22 = 18 whole rows with 4 points over. Those 4 points
// show a cut 19th row, and one more is counted, hence 20 drawn rows against 18 visible ones.
TEST_F(ListLocal, LayoutOfRowsAndPages) {
    shown(quotes(50));
    EXPECT_EQ(list->rowHeight(), 22);
    EXPECT_EQ(list->rectList().height(), 400);
    EXPECT_EQ(list->pageVisableRows(), 18);
    EXPECT_EQ(list->pageRows(), 20) << "a cut row and one more are drawn";
    // Border 2, header 22 and 396 points of rows: 396 / 22 is exactly 18, so no cut row is left
    // and both counts agree.
    list->setFrame(Rect(0, 0, 400, 2 + 22 + 396));
    EXPECT_EQ(list->pageVisableRows(), 18);
    EXPECT_EQ(list->pageRows(), 18) << "a whole number of rows";
    // The height is kept by way of lineSpace: asking for 30 stores 16, which leaves 14 points for
    // the rest of the row.
    list->setRowHeight(30);
    EXPECT_EQ(list->lineSpace, 16);
    EXPECT_EQ(list->rowHeight(), 30);
}

// With 1000 rows and 18 whole rows on a page, the last possible first row is 1000 - 18 = 982. The
// expected values follow from these two numbers.
TEST_F(ListLocal, CursorKeys) {
    shown(quotes(1000));
    struct Case {
        const char* what;
        int64_t first, cursor;
        uint16_t key;
        int64_t wantFirst, wantCursor;
        bool last;
    };
    // Page down from 970 would reach 988, so the first row is held at 982 and the cursor goes to
    // row 999. Page up from 40 gives 40 - 18 = 22, and the cursor takes that first row rather than
    // 45 - 18 = 27. Down from row 17 leaves the page 0 to 17, so the page moves by one to 1 to 18.
    const Case cases[] = {
        {"page down", 0, 0, platform::kVK_PageDown, 18, 18, false},
        {"page down near the end", 970, 970, platform::kVK_PageDown, 982, 999, true},
        {"page up", 40, 45, platform::kVK_PageUp, 22, 22, false},
        {"down inside the page", 0, 3, platform::kVK_DownArrow, 0, 4, false},
        {"down off the page", 0, 17, platform::kVK_DownArrow, 1, 18, false},
        {"down on the last row", 982, 999, platform::kVK_DownArrow, 982, 999, true},
        {"up on row 0", 0, 0, platform::kVK_UpArrow, 0, 0, false},
        {"up above the page", 10, 10, platform::kVK_UpArrow, 9, 9, false},
        {"home", 300, 310, platform::kVK_Home, 0, 0, false},
        {"end", 0, 0, platform::kVK_End, 982, 999, true},
    };
    for (const Case& c : cases) {
        list->firstRow = c.first;
        list->cursorRow = c.cursor;
        // firstRow and the pixel offset describe the same scroll position and have to agree before
        // the key arrives: first row 40 means an offset of -880. Both are written directly, so
        // nothing else brings them into line.
        list->offsetY = -c.first * 22;
        key(c.key);
        EXPECT_EQ(list->firstRow, c.wantFirst) << c.what;
        EXPECT_EQ(list->cursorRow, c.wantCursor) << c.what;
        // isQueryLast is not reset between the cases. The page up after the case that set it
        // therefore shows that the key clears the flag as well as setting it.
        EXPECT_EQ(list->isQueryLast, c.last) << c.what;
    }
}

TEST_F(ListLocal, FontKeysStopAtTheirLimitsAndNeedCommand) {
    shown(quotes(5));
    struct Case {
        double from;
        uint16_t key;
        uint32_t modifiers;
        double want;
    };
    // A step is half a point and the sizes stay within 9 to 48: 47.5 goes to 48 and stops there,
    // 9.5 goes to 9 and stops there. Halves are exact in a double, so comparing for equality is
    // sound. The last two cases press the same keys without command and change nothing.
    const Case cases[] = {{14, platform::kVK_ANSI_KeypadPlus, kCommand, 14.5},
                          {47.5, platform::kVK_ANSI_KeypadPlus, kCommand, 48},
                          {48, platform::kVK_ANSI_KeypadPlus, kCommand, 48},
                          {9.5, platform::kVK_ANSI_KeypadMinus, kCommand, 9},
                          {9, platform::kVK_ANSI_KeypadMinus, kCommand, 9},
                          {14, platform::kVK_ANSI_KeypadPlus, 0, 14},
                          {14, platform::kVK_ANSI_KeypadMinus, 0, 14}};
    for (const Case& c : cases) {
        // The list and the header have separate sizes. Both start from the same value, so one
        // expected number checks that the key changes them together.
        list->listPointFontSize = list->headerPointFontSize = c.from;
        key(c.key, c.modifiers);
        EXPECT_EQ(list->listPointFontSize, c.want) << c.from << " key " << c.key;
        EXPECT_EQ(list->headerPointFontSize, c.want);
    }
}

TEST_F(ListLocal, WheelNotchesPreciseDeltasAndTheAxisLock) {
    // 100 points wide: the three columns are wider, so the header can scroll sideways.
    shown(quotes(100), Rect(0, 0, 100, 424));
    // The scroll events build on each other: this notch moves the offset to -10, and the precise
    // delta after it adds one more point for -11.
    backend->scroll(*window, {50, 100}, 0, -1, false);
    EXPECT_EQ(list->offsetY, -10) << "a wheel notch is 10 points";
    backend->scroll(*window, {50, 100}, 0, -1, true);
    EXPECT_EQ(list->offsetY, -11) << "a precise delta is one point";
    // The vertical events just before have locked the axis, so a purely sideways delta is dropped
    // although the header has room to scroll.
    backend->scroll(*window, {50, 100}, -30, 0, true);
    EXPECT_EQ(list->headerView()->offsetX, 0) << "locked to the vertical axis";
    clock->advance(400);
    backend->scroll(*window, {50, 100}, -30, 0, true);
    EXPECT_EQ(list->headerView()->offsetX, 0) << "still within 0.5 s of the last event";
    // The clock counts milliseconds. 600 is past the half second even when counted from the
    // sideways event just dropped, so the result does not depend on whether dropped events prolong
    // the lock.
    clock->advance(600);
    backend->scroll(*window, {50, 100}, -30, 0, true);
    EXPECT_EQ(list->headerView()->offsetX, -30) << "the lock ends after 0.5 s of rest";
}

TEST_F(ListLocal, ClicksWithShiftAndCommandSelect) {
    shown(quotes(30));
    // Multiple selection is an option of the list; without it the selection is just the cursor
    // row, as the end of this test shows.
    list->listStyleMask |= XListView::kMultiSelected;
    backend->click(*window, rowPoint(2));
    EXPECT_EQ(list->cursorRow, 2);
    // The cursor row left by the plain click is the anchor: shift on row 5 marks the whole range
    // from 2 to 5, both ends included.
    backend->click(*window, rowPoint(5), kShift);
    EXPECT_EQ(list->getSelectedRows(), (std::vector<int64_t>{2, 3, 4, 5}));
    backend->click(*window, rowPoint(3), kCommand);
    EXPECT_EQ(list->getSelectedRows(), (std::vector<int64_t>{2, 4, 5}));
    backend->click(*window, rowPoint(3), kCommand);
    EXPECT_EQ(list->getSelectedRows(), (std::vector<int64_t>{2, 3, 4, 5}))
        << "command on the cursor row toggles it";
    backend->click(*window, rowPoint(7));
    EXPECT_EQ(list->getSelectedRows(), (std::vector<int64_t>{7}))
        << "a plain click clears; the cursor row stands";
    EXPECT_EQ(list->getSelectedCount(), 1);
    // The cursor stands on row 7 after the plain click, so this press reaches row 8 and the next
    // one, without shift, reaches row 9.
    key(platform::kVK_DownArrow, kShift);
    EXPECT_TRUE(list->isRowSelected(8)) << "shift-down toggles the row it reaches";
    key(platform::kVK_DownArrow);
    EXPECT_FALSE(list->hasMultiSelection()) << "down without shift clears";
    // Without the option the selection is the cursor row alone.
    list->listStyleMask &= ~XListView::kMultiSelected;
    EXPECT_EQ(list->getSelectedRows(), (std::vector<int64_t>{9}));
}

TEST_F(ListLocal, GettersByFieldNameAndKey) {
    TableBuilder b({{"CODE", kKeyText, 16}, {"NAME", kText, 16}});
    for (const char* code : {"A1", "B2", "c3"}) b.row().text(0, code).text(1, std::string("n-") + code);
    shown(b.build());
    list->cursorRow = 1;
    // The two getters treat the name differently. The string getter finds the field NAME from
    // "name", while the pointer getter needs the exact spelling and returns null otherwise.
    EXPECT_EQ(list->getCursorRowDataStringAtFieldName("name"), "n-B2") << "upper-cased before comparing";
    EXPECT_FALSE(list->getCursorRowDataPointerAtFieldName("name")) << "compared unchanged";
    EXPECT_TRUE(list->getCursorRowDataPointerAtFieldName("NAME"));
    // The table has columns 0 and 1, so column 2 is the first one out of range and gives null.
    EXPECT_FALSE(list->getCursorRowPointerAtColumn(2));
    EXPECT_EQ(list->getKeyFieldName(), "CODE");
    // The key is passed as a bare pointer without a length. The buffer is therefore as wide as the
    // 16-byte key field, and the initialiser fills the rest with zeros.
    char key[16] = "C3";
    list->setCursorToKey(reinterpret_cast<const uint8_t*>(key));
    EXPECT_EQ(list->cursorRow, 2) << "text keys ignore case";
    char none[16] = "ZZ";
    // Puts the cursor above the visible rows, so that the scroll into view can be seen even though
    // the search fails.
    list->firstRow = 2;
    list->cursorRow = 0;
    list->setCursorToKey(reinterpret_cast<const uint8_t*>(none));
    EXPECT_EQ(list->cursorRow, 0) << "no such key leaves the cursor";
    EXPECT_EQ(list->firstRow, 0) << "and still scrolls it into view";
}

TEST_F(ListLocal, CopyPutsTheTableOnThePasteboard) {
    shown(quotes(3));
    list->copyTextToPasteboard();
    const std::string text = platform::Pasteboard::general().stringForType().value_or("");
    // The copy holds the field names as well as the cells, and nothing has to be selected for it:
    // the last of the three rows is found too.
    EXPECT_NE(text.find("code"), std::string::npos) << text;
    EXPECT_NE(text.find("C0002"), std::string::npos) << text;
    EXPECT_NE(text.find("name 1"), std::string::npos) << text;
}

// Ctrl+C copies the selected rows, each as its cells in the columns shown with tabs between them.
TEST_F(ListLocal, CtrlCCopiesTheSelectedRowsAsTheirCells) {
    shown(quotes(10));
    list->listStyleMask |= XListView::kMultiSelected;
    backend->click(*window, rowPoint(2));
    key(platform::kVK_ANSI_C, kCommand);
    // Builds the expected line from the header, because the packet at a position says which table
    // column is shown there. A missing value counts as empty text.
    const auto row = [&](int64_t r) {
        std::string line;
        for (int64_t c = 0; c < list->headerView()->getTbFieldCount(); ++c)
            line += (c ? "\t" : "") + list->getDataStringAtRow(r, list->headerView()->getHeaderPacketAtIndex(c)->column).value_or("");
        return line;
    };
    const std::string text = platform::Pasteboard::general().stringForType().value_or("");
    EXPECT_EQ(text, row(2));
    // The comparison above would also pass if both sides were empty, so this looks for the actual
    // code followed by a tab.
    EXPECT_NE(text.find("C0002\t"), std::string::npos) << text;
    backend->click(*window, rowPoint(4), kShift);
    key(platform::kVK_ANSI_C, kCommand);
    // Line breaks stand between the rows but not after the last one. Shift from the cursor row 2
    // to row 4 selects the three rows.
    EXPECT_EQ(platform::Pasteboard::general().stringForType(), row(2) + "\n" + row(3) + "\n" + row(4));
}

// ---- local rows

std::vector<std::string> codes(XListView& list) {
    // Reads column 0 of the rows the table holds. A list without a table gives an empty result,
    // and a cell without a value shows as "?", so it still counts as a row.
    std::vector<std::string> out;
    auto t = list.getTablePacket();
    for (int64_t r = 0; t && r < t->tbRows; ++r)
        out.push_back(t->getDataStringAtRow(r, int64_t{0}, static_cast<const char*>(nullptr)).value_or("?"));
    return out;
}

TEST_F(ListLocal, AddingRowsByKey) {
    auto source = quotes(6);
    // Has no rows and serves for its field list only. CODE differs in case from the source's name,
    // and extra has no counterpart there, which tests both sides of the matching by name.
    TableBuilder empty({{"CODE", kKeyText, 16}, {"price", 66, 8}, {"extra", kText, 8}});
    shown(nullptr);
    list->setListHeader(empty.fields().data(), 3);
    const int64_t some[] = {1, 3};
    list->addListKeyDataFrom(*source, some, 2);
    list->addListKeyDataFrom(*source, some, 2);
    EXPECT_EQ(codes(*list), (std::vector<std::string>{"C0001", "C0003"}))
        << "once, by key, names matched in any case";
    // Row 1 of the list is C0003, row 3 of the source. Its price landing in column 1 shows that
    // values are placed by field name and not by column position.
    EXPECT_EQ(list->getTablePacket()->getDataAtRow(1, 1), 3.5);
    EXPECT_EQ(list->getTablePacket()
                  ->getDataStringAtRow(0, int64_t{2}, static_cast<const char*>(nullptr))
                  .value_or("x"),
              "")
        << "no source field";
    // C0003 is already in the list and is skipped; C0000 is added at the end, so the list keeps
    // the order of adding, not the order of the source.
    const int64_t more[] = {3, 0};
    list->addListKeyDataFrom(*source, more, 2);
    EXPECT_EQ(codes(*list), (std::vector<std::string>{"C0001", "C0003", "C0000"}));
    list->addListKeyDataFrom(*source, nullptr, 0);
    EXPECT_EQ(codes(*list).size(), 6u) << "without rows: all of the source replaces the list";
    const int64_t tooMany[] = {0, 1, 2, 3, 4, 5, 6};
    // Emptied first, so that the check afterwards shows the whole request was refused: 7 rows
    // asked of a source of 6 add none, not the first 6.
    list->deleteAllRows();
    list->addListKeyDataFrom(*source, tooMany, 7);
    EXPECT_TRUE(codes(*list).empty()) << "more rows asked for than the source holds";

    // Selecting by key marks the own rows of the source's keys.
    list->addListKeyDataFrom(*source, nullptr, 0);
    list->listStyleMask |= XListView::kMultiSelected;
    // Given out of order, while the selection comes back ascending as 1 and 4. The list was just
    // filled with the whole source, so a key has the same row number on both sides.
    const int64_t pick[] = {4, 1};
    list->setMultiSelectedFlags(*source, pick, 2);
    EXPECT_EQ(list->getSelectedRows(), (std::vector<int64_t>{1, 4}));
}

TEST_F(ListLocal, DeletingAndMovingLocalRows) {
    shown(quotes(10));
    list->listStyleMask |= XListView::kMultiSelected;
    // Both ends of the range are included, so passing the same row twice marks that one row.
    for (int64_t r : {2, 3, 7}) list->addMultiSelectedRowsFrom(r, r);
    list->deleteSelectedRows();
    EXPECT_EQ(codes(*list),
              (std::vector<std::string>{"C0000", "C0001", "C0004", "C0005", "C0006", "C0008", "C0009"}));
    EXPECT_EQ(list->getSelectedCount(), 0);

    // The sign of direction gives the way, positive for up and negative for down; 1 moves by one
    // place and 2 goes all the way to the end.
    struct Case {
        const char* what;
        std::vector<int64_t> selected;
        int64_t direction;
        std::vector<std::string> want;
    };
    const std::vector<std::string> start{"C0000", "C0001", "C0002", "C0003", "C0004", "C0005"};
    // In the block case rows 2, 3 and 5 are selected: C0001 drops below the pair C0002, C0003, and
    // C0004 drops below C0005. If one selected row already touches the edge, the whole move is
    // refused, so the selected rows keep their distances.
    const Case cases[] = {
        {"up with row 0 selected moves nothing", {0, 3}, 1, start},
        {"up one place keeps blocks", {2, 3, 5}, 1, {"C0000", "C0002", "C0003", "C0001", "C0005", "C0004"}},
        {"down with the last row selected moves nothing", {1, 5}, -1, start},
        {"down one place", {0, 2}, -1, {"C0001", "C0000", "C0003", "C0002", "C0004", "C0005"}},
        {"to the top in order", {2, 4, 5}, 2, {"C0002", "C0004", "C0005", "C0000", "C0001", "C0003"}},
        {"to the bottom in order", {0, 1, 3}, -2, {"C0002", "C0004", "C0005", "C0000", "C0001", "C0003"}},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh table in the original order, and the marks are cleared
        // separately so that none carry over from the case before.
        list->setTbDataPacket(quotes(6));
        list->clearAllMultiSelectedRows();
        for (int64_t r : c.selected) list->addMultiSelectedRowsFrom(r, r);
        list->moveSelectedRows(c.direction);
        EXPECT_EQ(codes(*list), c.want) << c.what;
    }
    // Without a multi-selection the cursor row moves and the cursor follows it.
    list->setTbDataPacket(quotes(6));
    list->clearAllMultiSelectedRows();
    list->cursorRow = 3;
    list->moveSelectedRows(1);
    EXPECT_EQ(codes(*list)[2], "C0003");
    EXPECT_EQ(list->cursorRow, 2);
}

// ---- header

TEST_F(ListLocal, HeaderKeepsWidthsAcrossAnswersAndStopsAtHiddenFields) {
    shown(quotes(3));
    auto* header = list->headerView();
    ASSERT_EQ(header->getTbFieldCount(), 3);
    // Written straight into the header packet, as a user's resize would leave it; the next table
    // then has to keep it for the field of the same name.
    header->getHeaderPacketAtIndex(1)->width = 77;
    list->setTbDataPacket(quotes(4));
    EXPECT_EQ(header->getHeaderPacketAtIndex(1)->width, 77) << "same name keeps the user's width";
    TableBuilder renamed({{"code", kKeyText, 16}, {"other", kText, 24}, {"price", 66, 8}});
    renamed.row();
    list->setTbDataPacket(renamed.build());
    EXPECT_NE(header->getHeaderPacketAtIndex(1)->width, 77) << "a new name gets a fresh width";
    TableBuilder hidden({{"code", kKeyText, 16}, {"secret", kText | 0x20000, 8}, {"price", 66, 8}});
    hidden.row();
    list->setTbDataPacket(hidden.build());
    // The header stops at the hidden field, so price is not shown either, although it is not
    // hidden itself.
    EXPECT_EQ(header->getTbFieldCount(), 1) << "the hidden field and all after it";
    // The flag alone does not rebuild the header; setting the table again afterwards does.
    list->bShowHiddenFields = true;
    list->setTbDataPacket(hidden.build());
    EXPECT_EQ(header->getTbFieldCount(), 3);
    EXPECT_FALSE(header->getHeaderPacketAtIndex(-1));

    // Repeated mode: as many header copies as fit.
    list->setFrame(Rect(0, 0, 1002, 424));
    list->listStyleMask =
        (list->listStyleMask & ~XListView::kMultifidColumnsMask) | XListView::kMultifidColumns;
    double widths[] = {100, 100, 100};
    for (int i = 0; i < 3; ++i) header->getHeaderPacketAtIndex(i)->width = widths[i];
    // Widths written directly into the packets do not update the positions or the total width, so
    // they are worked out again before being read.
    header->calcHeaderCellPosition();
    EXPECT_EQ(header->listWidth, 300);
    // Of the 1002 points 1000 remain inside the border. Three copies of 300 leave 100 points over,
    // and the count of 4 includes the cut copy that fills them.
    EXPECT_EQ(header->multiColumns, 4);
}

TEST_F(ListLocal, HeaderResizeAndMoveByMouse) {
    shown(quotes(3));
    auto* header = list->headerView();
    // Equal widths put the column borders at 100, 200 and 300 points from the header's left edge,
    // which the mouse positions below are based on.
    for (int i = 0; i < 3; ++i) header->getHeaderPacketAtIndex(i)->width = 100;
    header->calcHeaderCellPosition();
    const double hx = 1, hy = 1 + 11;  // the header's origin in the window, and its middle
    // Resizing the first column below 2 points leaves 2.
    backend->mouseDown(*window, {hx + 100, hy});
    backend->mouseDragged(*window, {hx - 50, hy});
    backend->mouseUp(*window, {hx - 50, hy});
    EXPECT_EQ(header->getHeaderPacketAtIndex(0)->width, 2);
    // Restores the borders at 100 and 200, so that the presses below hit the middle of a column.
    header->getHeaderPacketAtIndex(0)->width = 100;
    header->calcHeaderCellPosition();

    // Moving: 8 points start nothing, 9 points start the drag; past the neighbour the column moves.
    backend->mouseDown(*window, {hx + 150, hy});
    EXPECT_EQ(header->selectedIndex(), 1);
    backend->mouseDragged(*window, {hx + 158, hy});
    EXPECT_EQ(header->draggingFlags(), 0);
    backend->mouseDragged(*window, {hx + 159, hy});
    EXPECT_EQ(header->draggingFlags(), 1);
    EXPECT_EQ(list->draggingColumn(), 1);
    // Passes the border at 200 into the price column, so name and price change places on release.
    backend->mouseDragged(*window, {hx + 210, hy});
    backend->mouseUp(*window, {hx + 210, hy});
    EXPECT_EQ(header->getHeaderPacketAtIndex(1)->fieldName, "price");
    EXPECT_EQ(header->getHeaderPacketAtIndex(2)->fieldName, "name");
    EXPECT_EQ(list->draggingColumn(), -1);
    // The last column cannot go further right.
    backend->mouseDown(*window, {hx + 250, hy});
    // The first move of 10 points exceeds the threshold and starts the drag; the second goes past
    // the right end, where there is no neighbour to change places with.
    backend->mouseDragged(*window, {hx + 260, hy});
    backend->mouseDragged(*window, {hx + 390, hy});
    backend->mouseUp(*window, {hx + 390, hy});
    EXPECT_EQ(header->getHeaderPacketAtIndex(2)->fieldName, "name");
}

TEST_F(ListLocal, ColumnChoiceAppliesChosenColumnsInOrder) {
    shown(quotes(3));
    auto* header = list->headerView();
    auto names = header->columnNameTable();
    ASSERT_EQ(names->tbRows, 3);
    EXPECT_EQ(names->getDataStringAtRow(1, int64_t{0}, static_cast<const char*>(nullptr)).value_or(""),
              "name");
    // The header takes over exactly this choice: name is left out and disappears, and nosuch
    // matches no column and is ignored.
    header->applyChosenColumns({"price", "code", "nosuch"});
    ASSERT_EQ(header->getTbFieldCount(), 2);
    EXPECT_EQ(header->getHeaderPacketAtIndex(0)->fieldName, "price");
    EXPECT_EQ(header->getHeaderPacketAtIndex(1)->x,
              static_cast<int64_t>(1 + header->getHeaderPacketAtIndex(0)->width));
    EXPECT_EQ(XListView::kMaxFontSize, 48);
    EXPECT_EQ(xviews::XListHeaderView::menuTitles(), (std::vector<std::string>{"设置表头"}))
        << "the order and delete items did nothing and are not offered";
}

TEST_F(ListLocal, TheColumnChoiceOfTheDialogBecomesTheHeader) {
    shown(quotes(3));
    auto* header = list->headerView();
    auto chooser = header->columnChooser();
    // A bare pointer into the chooser, which the shared pointer above keeps alive for the rest of
    // the test.
    auto* chosen = chooser->selectedList();
    ASSERT_EQ(codes(*chosen), (std::vector<std::string>{"code", "name", "price"})) << "the current columns";
    // With no multi-selection, moving and deleting act on the cursor row. Code goes to the bottom,
    // giving name, price, code; deleting row 1 then removes price and leaves name, code.
    chosen->cursorRow = 0;
    chosen->moveSelectedRows(-2);
    chosen->cursorRow = 1;
    chosen->deleteSelectedRows();
    header->takeChosenColumns(*chooser);
    ASSERT_EQ(header->getTbFieldCount(), 2);
    EXPECT_EQ(header->getHeaderPacketAtIndex(0)->fieldName, "name");
    EXPECT_EQ(header->getHeaderPacketAtIndex(1)->fieldName, "code");
}

// ---- select view

class SelectView : public ListLocal {
  protected:
    // Replaces the single list by a select view 600 points wide. Its left list gets the six quotes
    // and its right list starts without a table; both allow multiple selection, which the buttons
    // work on.
    void SetUp() override {
        ListLocal::SetUp();
        xviews::ListColorSchemeDefaults(10, nullptr);
        xviews::SDBColorSchemeDefaults(10, nullptr);
        window = makeWindow(Rect(0, 0, 600, 300));
        view = std::make_shared<xviews::XSelectView>();
        window->contentView()->addSubview(view);
        view->setFrame(Rect(0, 0, 600, 300));
        source = quotes(6);
        view->sourceList()->setTbDataPacket(source);
        view->sourceList()->listStyleMask |= XListView::kMultiSelected;
        view->selectedList()->listStyleMask |= XListView::kMultiSelected;
    }
    void press(const char* title) { view->button(title)->performClick(); }
    std::shared_ptr<xviews::XSelectView> view;
    std::shared_ptr<connection::ZHFCTableBasePacket> source;
};

TEST_F(SelectView, ButtonsMoveItemsAcrossAndReorderThem) {
    auto* left = view->sourceList();
    auto* right = view->selectedList();
    left->addMultiSelectedRowsFrom(1, 1);
    left->addMultiSelectedRowsFrom(3, 3);
    left->cursorRow = 3;
    // Pressed twice on purpose: rows are added by key, so the second press must not duplicate
    // C0001 and C0003.
    press(">");
    press(">");
    EXPECT_EQ(codes(*right), (std::vector<std::string>{"C0001", "C0003"})) << "one row per item";
    EXPECT_EQ(right->getSelectedRows(), (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(right->cursorRow, 1) << "the source's cursor key";
    press(">>");
    EXPECT_EQ(codes(*right).size(), 6u) << "all rows replace the chosen ones";
    right->clearAllMultiSelectedRows();
    right->addMultiSelectedRowsFrom(4, 4);
    right->addMultiSelectedRowsFrom(5, 5);
    press("⏫");
    EXPECT_EQ(codes(*right),
              (std::vector<std::string>{"C0004", "C0005", "C0000", "C0001", "C0002", "C0003"}));
    left->clearAllMultiSelectedRows();
    // The rows were not marked again after the move to the top. That C0004 and C0005 are removed
    // shows that the marks travelled with the rows from 4 and 5 to 0 and 1.
    press("<");
    EXPECT_EQ(codes(*right), (std::vector<std::string>{"C0000", "C0001", "C0002", "C0003"}));
    EXPECT_EQ(left->getSelectedRows(), (std::vector<int64_t>{4, 5})) << "the same keys marked on the left";
    press("<<");
    EXPECT_TRUE(codes(*right).empty());
}

TEST_F(SelectView, DoubleClickAndEnterMoveToTheOtherSide) {
    auto* left = view->sourceList();
    auto* right = view->selectedList();
    const platform::Point inLeft =
        left->convertPointToView({40, left->rectList().y() + 22 * 2 + 11}, nullptr);
    backend->click(*window, inLeft);
    // The arguments after the point are the modifiers and the click count. A double click arrives
    // as a single click followed by one with count 2.
    backend->click(*window, inLeft, 0, 2);
    EXPECT_EQ(codes(*right), (std::vector<std::string>{"C0002"})) << "a double click on the left chooses";
    window->makeFirstResponder(std::static_pointer_cast<platform::View>(left->shared_from_this()));
    // A marked row would be chosen in place of the cursor row, so the marks are removed before the
    // cursor is set to row 4.
    left->clearAllMultiSelectedRows();
    left->cursorRow = 4;
    backend->keyDown(*window, platform::kVK_Return);
    EXPECT_EQ(codes(*right), (std::vector<std::string>{"C0002", "C0004"})) << "Enter on the left chooses";
    window->makeFirstResponder(std::static_pointer_cast<platform::View>(right->shared_from_this()));
    right->clearAllMultiSelectedRows();
    right->cursorRow = 0;
    backend->keyDown(*window, platform::kVK_ANSI_KeypadEnter);
    EXPECT_EQ(codes(*right), (std::vector<std::string>{"C0004"})) << "Enter on the right gives back";
    window->display();
    const auto out = std::filesystem::path(HX_TEST_OUTPUT_DIR) / "xselect.png";
    std::filesystem::create_directories(out.parent_path());
    ASSERT_TRUE(platform::HeadlessBackend::snapshot(*window, out));
}

// ---- update menu and uploads

TEST_F(ListLocal, UpdateMenuListsOnlyMenuRecordsInOrder) {
    shown(quotes(3));
    EXPECT_FALSE(list->createContextMenu()) << "no update records, no menu";
    auto* records = list->getSDBUpdateXActions();
    ASSERT_TRUE(records);
    // The records differ in name, menu flag and operation; the flag alone decides whether a record
    // shows up in the menu.
    auto add = [&](const char* name, bool menu, int64_t operation) {
        auto r = std::make_shared<xbase::XActionSDBUpdatePacket>();
        r->actionName = name;
        r->isMenu = menu;
        r->operation = operation;
        r->sdbSentence = "update userdb.user/mylist set Overline(34|1)=Overline";
        records->push_back(r);
    };
    add("标记", true, 0);
    add("复制到", false, 1);
    add("移动", true, 2);
    auto menu = list->createContextMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), "rightMenu");
    ASSERT_EQ(menu->numberOfItems(), 2);
    EXPECT_EQ(menu->itemAtIndex(0)->title(), "标记");
    EXPECT_EQ(menu->itemAtIndex(1)->title(), "移动");
    // The tag is the position among the menu entries. The record itself has index 2 in the list,
    // because the one before it is not a menu record.
    EXPECT_EQ(menu->itemAtIndex(1)->tag(), 1);
}

TEST_F(ListLocal, RowLineBitsFollowTheStatement) {
    TableBuilder b({{"code", kKeyText, 16}, {"_rowlineflag", 34, 1}});
    b.row().text(0, "A").value<uint8_t>(1, 0);
    b.row().text(0, "B").value<uint8_t>(1, 3);
    auto table = b.build();
    // mask holds the line bits the statement touches, and bits their new values: 1 for the
    // overline, 2 for the underline. Naming a line toggles it, so row 0 with flag 0 gets the bit
    // set and row 1 with flag 3 gets it cleared. A statement on another field gives 0 for both.
    struct Case {
        const char* set;
        int64_t row, mask, bits;
    };
    const Case cases[] = {
        {"Overline(34|1)=Overline", 0, 1, 1},
        {"Overline(34|1)=Overline", 1, 1, 0},
        {"Underline(34|1)=Underline", 0, 2, 2},
        {"Overline(34|1)=Overline, Underline(34|1)=Underline", 0, 3, 3},
        {"Overline(34|1)=Overline, Underline(34|1)=Underline", 1, 3, 0},
        {"code(82|16)=code", 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto upload = connection::SDBUpdateDataPacket::initUpdateTable(
            std::string("update userdb.user/mylist fixed '1' set ") + c.set);
        ASSERT_TRUE(upload);
        // Starts from -1, which no case expects, so a result that was not written shows up even
        // where 0 is wanted.
        int64_t mask = -1, bits = -1;
        XListView::rowlineBits(*upload, table.get(), c.row, &mask, &bits);
        EXPECT_EQ(mask, c.mask) << c.set << " row " << c.row;
        EXPECT_EQ(bits, c.bits) << c.set << " row " << c.row;
    }
}

TEST_F(ListLocal, ADropFromOutsideTheXViewsMovesNothingAndClearsTheMark) {
    shown(quotes(10));
    auto move = std::make_shared<xbase::XActionSDBUpdatePacket>();
    move->operation = 2;
    move->sdbSentence = "update userdb.user/mylist set code(82|16)=code";
    // Gives the list a move statement it could send, so that the empty uploads below come from the
    // foreign source and not from a lack of statements.
    list->getSDBUpdateXActions()->push_back(move);
    list->setMovingRow(4);
    // The source is a plain object and not an X-view, so the drop has no rows to take; it still
    // has to reset the moving row.
    list->dropFromSource(std::make_shared<platform::Object>(), {0, 0});
    EXPECT_EQ(list->movingRow(), -1);
    EXPECT_TRUE(list->uploads.empty());
    // A release afterwards runs no move either.
    backend->click(*window, rowPoint(2));
    EXPECT_TRUE(list->uploads.empty());
}

}  // namespace
}  // namespace xviewstest

namespace xviewstest {
namespace {

// Scripts and the designer reach the header's field query through the X-view base.
TEST_F(ListLocal, TheFieldQueryIsReadThroughTheBaseView) {
    // Needs no window or table, so the list is built directly instead of through shown().
    list = std::make_shared<XListView>();
    list->setFieldsSQL(std::string("md.quote"));
    // The call goes through a reference to the base class, so it passes only if the list's own
    // value can be reached from there.
    xbase::XView& base = *list;
    EXPECT_EQ(base.getFieldsSQL(), "md.quote");
}

}  // namespace
}  // namespace xviewstest
