// Keyboard, mouse, wheel, cursor moves and the header drag of the data list.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "connect/ZHFCTableBasePacket.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "xbase/XScroller.h"
#include "xviews/XListHeaderView.h"
#include "xviews/XListView.h"

namespace xviews {

using platform::Point;
using platform::Rect;

namespace {
constexpr uint32_t kShift = platform::kModifierShift;
constexpr uint32_t kCommand = platform::kModifierCommand;
}  // namespace

// ---- the common move

bool XListView::requestIfNotHeld(int64_t first) {
    // The packet holds tbRows records from firstRow, which counts from 1, while first counts from
    // 0. With firstRow 101, tbRows 200 and pageRows_ 20, the held rows are 100 to 299: first 99 or
    // 281 sends a query, 100 to 280 does not. A packet that already holds all its rows is not
    // queried again.
    if (!tablePacket_ || tablePacket_->tbRows >= tablePacket_->tbTotalRows) return false;
    if (first < tablePacket_->firstRow - 1 ||
        pageRows_ + first >= tablePacket_->firstRow + tablePacket_->tbRows) {
        querySQL();
        return true;
    }
    return false;
}

// The keyboard moves end here. Both arguments are zero-based rows and are not clamped, so the
// caller has to bring them into range first.
void XListView::setListVisablePosition(int64_t first, int64_t cursor) {
    // offsetY is the scroll distance with a minus sign: row 5 at height 20 gives -100. Setting it
    // from a whole row also removes any partly scrolled row the wheel left behind.
    offsetY = -first * rowHeight_;
    bool requested = false;
    if (first != firstRow) {
        firstRow = first;
        requested = requestIfNotHeld(first);
    }
    if (cursor != cursorRow) {
        cursorRow = cursor;
        // Shift toggles just the row the cursor arrives on; rows jumped over keep their state.
        // modifierFlags comes from the last keyDown or mouseDown, not from the caller.
        if (modifierFlags & kShift) setSelected(cursor, !isRowSelected(cursor));
        doAction_SelectedRowChanged();
    }
    // The redraw is left out when rows were requested while on line. Off line the view is drawn at
    // once with what it has.
    if (!requested || !isOnLine()) redraw();
}

// Scrolls as little as possible to show the row. With firstRow 10 and a page of 5, row 20 gives
// first 16, so it becomes the bottom row. An empty list clamps to row 0.
void XListView::doAction_GoToRow(int64_t row) {
    const int64_t total = tablePacket_ ? tablePacket_->tbTotalRows : 0;
    const int64_t page = pageVisableRows_;
    const int64_t cursor = std::clamp<int64_t>(row, 0, std::max<int64_t>(0, total - 1));
    int64_t first = firstRow;
    if (cursor < firstRow)
        first = cursor;
    else if (cursor > firstRow + page - 1)
        first = std::max<int64_t>(0, cursor - page + 1);
    setListVisablePosition(first, cursor);
}

void XListView::doAction_GotoFirstRow() {
    offsetY = 0;
    setListVisablePosition(0, 0);
}

void XListView::doAction_GotoEndRow() {
    // Set before setListVisablePosition, because that call may run querySQL, and after keyDown has
    // cleared the flag.
    isQueryLast = true;
    offsetY = 0;
    if (!tablePacket_) return;
    const int64_t total = tablePacket_->tbTotalRows;
    setListVisablePosition(std::max<int64_t>(0, total - pageVisableRows_), std::max<int64_t>(0, total - 1));
}

void XListView::doAction_GotoNextRow() {
    const int64_t total = tablePacket_ ? tablePacket_->tbTotalRows : 0;
    const int64_t page = pageVisableRows_;
    // With no rows total - 1 is -1, and the outer max brings the cursor back to 0. On the last row
    // the cursor stays where it is.
    const int64_t cursor = std::max<int64_t>(0, std::min(cursorRow + 1, total - 1));
    int64_t first = firstRow;
    if (cursor > firstRow + page - 1)
        first = cursor - page + 1;
    else if (cursor < firstRow)
        first = cursor;
    if (cursor == total - 1) isQueryLast = true;
    setListVisablePosition(first, cursor);
}

void XListView::doAction_GotoPreviousRow() {
    const int64_t page = pageVisableRows_;
    const int64_t cursor = cursorRow > 0 ? cursorRow - 1 : 0;
    int64_t first = firstRow;
    // The three cases are: the cursor leaves the window at its top, it was already above the
    // window, or it was far below. In the last case, with cursor 50 and a page of 10, first
    // becomes 40 and the new cursor 49 is the bottom row.
    if (cursorRow >= firstRow && cursor < firstRow)
        first = cursor;
    else if (cursorRow < firstRow)
        first = cursor;
    else if (cursorRow > firstRow + page)
        first = std::max<int64_t>(0, cursorRow - page);
    setListVisablePosition(first, cursor);
}

void XListView::doAction_GotoNextPage() {
    const int64_t total = tablePacket_ ? tablePacket_->tbTotalRows : 0;
    const int64_t page = pageVisableRows_;
    // A full page is taken while another one still fits. With 100 rows, a page of 20 and pageRows_
    // 21, firstRow 40 moves to 60, but from 60 the last branch shows rows 80 to 99 with the cursor
    // on 99.
    if (firstRow + pageRows_ < total && firstRow + 2 * page < total - 1) {
        setListVisablePosition(firstRow + page, firstRow + page);
    } else if (firstRow + pageRows_ >= total && firstRow + page < total - 1) {
        setListVisablePosition(firstRow, cursorRow);
    } else {
        isQueryLast = true;
        setListVisablePosition(std::max<int64_t>(0, total - page), std::max<int64_t>(0, total - 1));
    }
}

void XListView::doAction_GotoPreviousPage() {
    // The cursor goes to the new top row, not to the same place within the page. Near the start
    // the step is shortened: firstRow 5 with a page of 20 gives 0.
    const int64_t first = firstRow > 0 ? std::max<int64_t>(0, firstRow - pageVisableRows_) : 0;
    setListVisablePosition(first, first);
}

void XListView::doAction_MoveColumnToRight() {
    // offsetX is zero or negative when the columns are scrolled. The limit is tested before the
    // step: with listWidth 500 and a view 300 wide, steps go on while the shift is below 216 and
    // end at 224.
    if (-headerView_->offsetX < headerView_->listWidth - rectList_.width() + 16) headerView_->offsetX -= 16;
    headerView_->calcHeaderCellPosition();
    headerView_->setNeedsDisplay(true);
    redraw();
}

void XListView::doAction_MoveColumnToLeft() {
    // The min keeps the last step from passing the left edge: -10 + 16 would be 6 and becomes 0.
    if (headerView_->offsetX < 0) headerView_->offsetX = std::min<int64_t>(0, headerView_->offsetX + 16);
    headerView_->calcHeaderCellPosition();
    headerView_->setNeedsDisplay(true);
    redraw();
}

// ---- keys

void XListView::keyDown(const platform::Event& e) {
    // Kept in the member because setListVisablePosition reads Shift from there, after this event
    // is out of reach.
    modifierFlags = e.modifierFlags;
    const bool shift = (e.modifierFlags & kShift) != 0;
    const uint16_t key = e.keyCode;
    // Page Up, Page Down and the left and right arrows are not in this test, so they leave a
    // multiple selection as it is.
    if ((key == platform::kVK_Home || key == platform::kVK_End || key == platform::kVK_DownArrow ||
         key == platform::kVK_UpArrow) &&
        !shift)
        clearAllMultiSelectedRows();
    // Has to come before the switch: End, Down and Page Down set the flag again when they reach
    // the last row.
    isQueryLast = false;
    int64_t subItems = 0, expand = 0;
    switch (key) {
        case platform::kVK_Return:
        case platform::kVK_ANSI_KeypadEnter:
            doAction_Enter();
            return;
        case platform::kVK_ANSI_KeypadPlus:
            if (e.modifierFlags & kCommand)
                enlargeFont(true);
            else
                XView::keyDown(e);
            return;
        case platform::kVK_ANSI_KeypadMinus:
            if (e.modifierFlags & kCommand)
                enlargeFont(false);
            else
                XView::keyDown(e);
            return;
        case platform::kVK_Home:
            doAction_GotoFirstRow();
            return;
        case platform::kVK_PageUp:
            doAction_GotoPreviousPage();
            return;
        case platform::kVK_End:
            doAction_GotoEndRow();
            return;
        case platform::kVK_PageDown:
            doAction_GotoNextPage();
            return;
        case platform::kVK_DownArrow:
            doAction_GotoNextRow();
            return;
        case platform::kVK_UpArrow:
            doAction_GotoPreviousRow();
            return;
        case platform::kVK_LeftArrow: {
            // With several column groups side by side, left and right move the cursor by one whole
            // group, that is rowsPerGroup() rows. GoToRow clamps the result.
            if (isMultiColumnMode()) {
                doAction_GoToRow(cursorRow - rowsPerGroup());
                break;
            }
            // Without a packet level is -1 and expand stays 0, so the branch below that uses
            // tablePacket_ for the parent is not reached.
            const int64_t level =
                tablePacket_ ? tablePacket_->getTreeNodeLevel(&subItems, &expand, cursorRow) : -1;
            // A flat list scrolls its columns. In a tree a leaf first scrolls back to the left
            // edge; after that the key walks the tree, closing an open node or going to the
            // parent.
            if (listDataType == 0 || (expand == kNodeLeaf && headerView_->offsetX != 0)) {
                doAction_MoveColumnToLeft();
            } else if (level > 0) {
                if (expand == kNodeOpen && subItems > 0) {
                    collapseTreeNode(cursorRow);
                } else {
                    const int64_t parent = tablePacket_->getTreeNodeParentRow(cursorRow);
                    // The window moves up if the parent lies above it and otherwise stays.
                    if (parent >= 0) setListVisablePosition(std::min(firstRow, parent), parent);
                }
            }
            headerView_->setNeedsDisplay(true);
            return;
        }
        case platform::kVK_RightArrow: {
            if (isMultiColumnMode()) {
                doAction_GoToRow(cursorRow + rowsPerGroup());
                break;
            }
            if (listDataType != 0) {
                if (tablePacket_) tablePacket_->getTreeNodeLevel(&subItems, &expand, cursorRow);
                // A closed node with children opens and a leaf scrolls the columns. An open node
                // does neither.
                if (expand == kNodeClosed && subItems > 0)
                    expandTreeNode(cursorRow);
                else if (expand == kNodeLeaf)
                    doAction_MoveColumnToRight();
            } else {
                doAction_MoveColumnToRight();
            }
            headerView_->setNeedsDisplay(true);
            return;
        }
        default:
            XView::keyDown(e);
            return;
    }
}

void XListView::enlargeFont(bool bigger) {
    if (bigger) {
        // The limit is tested on the list font alone, and the header font follows in equal steps
        // of 0.5, so the difference between the two sizes is kept. At the limit nothing is laid
        // out again.
        if (listPointFontSize >= kMaxFontSize) return;
        listPointFontSize += 0.5;
        headerPointFontSize += 0.5;
    } else {
        if (listPointFontSize <= kMinFontSize) return;
        listPointFontSize -= 0.5;
        headerPointFontSize -= 0.5;
    }
    headerView_->enlargeFont(bigger);
    reflashListView();
}

// ---- mouse

int64_t XListView::getCursorLineAtPoint(const Point& p) const {
    // Guards the divisions below. The result is not checked against the row count, so callers
    // compare it with the total themselves.
    if (rowHeight_ <= 0) return 0;
    if (!isMultiColumnMode())
        return static_cast<int64_t>((p.y - static_cast<double>(offsetY) - rectList_.y()) /
                                    static_cast<double>(rowHeight_));
    // The groups start on whole rows, so the partly scrolled remainder is taken off the offset: at
    // height 20, -110 % 20 is -10 and the offset used is -100.
    const int64_t base =
        static_cast<int64_t>((p.y - static_cast<double>(offsetY - offsetY % rowHeight_) - rectList_.y()) /
                             static_cast<double>(rowHeight_));
    const double w = headerView_->listWidth;
    // Each group is listWidth wide. With a width of 200 and 10 rows per group, a point 250 to the
    // right of the list's edge is in group 1 and gets base + 10. A point outside the groups gets
    // base.
    for (int64_t g = 0; g < std::max<int64_t>(1, headerView_->multiColumns); ++g) {
        const Rect group(rectList_.x() + w * static_cast<double>(g), rectList_.y(), w, rectList_.height());
        if (group.contains(p)) return base + g * rowsPerGroup();
    }
    return base;
}

void XListView::mouseDown(const platform::Event& e) {
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    if (!rectVerticalScroller_.isEmpty() && rectVerticalScroller_.contains(p)) {
        isQueryLast = false;
        verticalScroller_->mouseDownAtPoint(p);
        return;
    }
    if (!rectHorizontalScroller_.isEmpty() && rectHorizontalScroller_.contains(p)) {
        horizontalScroller_->mouseDownAtPoint(p);
        return;
    }
    if (listOption(kDescribeData) && rectDescribe_.contains(p)) {
        popoverDescriptDataAtPoint(p);
        return;
    }
    if (!rectList_.contains(p)) return;
    const int64_t r = getCursorLineAtPoint(p);
    // The first click of the pair has already moved the cursor, so the double click needs no row
    // of its own.
    if (e.clickCount >= 2) {
        doAction_DoubleClick();
        return;
    }
    modifierFlags = e.modifierFlags;
    bool changed = false;
    const int64_t total = tablePacket_ ? tablePacket_->tbTotalRows : 0;
    // A click on the cursor row changes nothing unless Command is held, which must still be able
    // to toggle that row.
    if ((r != cursorRow || (modifierFlags & kCommand)) && r >= 0 && r < total) {
        if (listOption(kMultiSelected)) {
            if (modifierFlags & kShift) {
                // The range runs from the old cursor to the clicked row in either direction:
                // cursor 7 and a click on 3 select 3 to 7. cursorRow must therefore not change
                // until after this loop.
                for (int64_t x = std::min(cursorRow, r); x <= std::max(cursorRow, r); ++x)
                    setSelected(x, true);
            } else if (modifierFlags & kCommand) {
                setSelected(r, !isRowSelected(r));
            } else {
                multiSelected_.clear();
            }
        }
        cursorRow = r;
        changed = true;
    }
    if (listDataType != 0 && tablePacket_) {
        int64_t level = 0, subItems = 0, expand = 0;
        const Rect tri = getTreeNodeTriangleAtRow(r, &level, &subItems, &expand);
        const double side = 0.8 * listPointFontSize;
        // The sensitive area is narrowed to 0.8 of the font size; a 10 point font gives 8.
        if (subItems > 0 && Rect(tri.x(), tri.y(), side, tri.height()).contains(p)) {
            toggleTreeNode(r);
            // The cursor has moved by now, but a click that opens or closes a node does not run
            // doAction_SelectedRowChanged.
            changed = false;
        }
    }
    if (changed) doAction_SelectedRowChanged();
    redraw();
}

void XListView::mouseUp(const platform::Event& e) {
    (void)e;
    // movingRow_ is -1 while no drop row is marked, so an ordinary click ends here without a move.
    if (movingRow_ != -1) {
        performMoveToPoint();
        redraw();
    }
    verticalScroller_->isDraggingScrollerKnob = false;
    horizontalScroller_->isDraggingScrollerKnob = false;
}

void XListView::mouseMoved(const platform::Event& e) {
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    verticalScroller_->setMouseOn(!rectVerticalScroller_.isEmpty() && rectVerticalScroller_.contains(p));
    horizontalScroller_->setMouseOn(!rectHorizontalScroller_.isEmpty() &&
                                    rectHorizontalScroller_.contains(p));
    if (!bounds().contains(p) && target_MouseMovedOut_ && !action_MouseMovedOut_.empty()) {
        const platform::Value self(shared_from_this());
        // The span points at the local self, which lives just for the length of this call. The
        // view itself is the one argument.
        target_MouseMovedOut_->performSelector(action_MouseMovedOut_,
                                               std::span<const platform::Value>(&self, 1));
    }
}

void XListView::mouseExited(const platform::Event& e) {
    (void)e;
    verticalScroller_->setMouseOn(false);
    horizontalScroller_->setMouseOn(false);
    redraw();
}

void XListView::mouseDragged(const platform::Event& e) {
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    // The knob flags decide, not the pointer position, so a drag goes on when the pointer slips
    // off the scroller. mouseUp clears both flags.
    if (verticalScroller_->isDraggingScrollerKnob) {
        verticalScroller_->mouseDraggedAtPoint(p);
    } else if (horizontalScroller_->isDraggingScrollerKnob) {
        horizontalScroller_->mouseDraggedAtPoint(p);
        headerView_->setNeedsDisplay(true);
    }
}

void XListView::rightMouseDown(const platform::Event& e) {
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    if (!rectList_.contains(p)) return;
    auto menu = createContextMenu();
    // createContextMenu gives null when no update belongs in the menu, and then the copy item is
    // not offered either.
    if (!menu) return;
    auto copy = std::make_shared<platform::MenuItem>("复制", "copyTextToPasteboard");
    copy->setTarget(shared_from_this());
    menu->addItem(copy);
    platform::Menu::popUpContextMenu(menu, e, std::static_pointer_cast<platform::View>(shared_from_this()));
}

// ---- wheel

void XListView::scrollWheel(const platform::Event& e) {
    double dy = e.hasPreciseScrollingDeltas ? e.scrollingDeltaY : e.deltaY;
    double dx = e.hasPreciseScrollingDeltas ? e.scrollingDeltaX : e.deltaX;
    // scrollDirect_ is the locked axis: 0 vertical, 1 horizontal, -1 none yet. A pause longer than
    // kAxisLockSeconds or a momentum event frees it. If both deltas are set on a free event,
    // vertical wins.
    if (e.timestamp - scrollTimestamp_ > kAxisLockSeconds || e.momentumPhase != platform::kEventPhaseNone)
        scrollDirect_ = -1;
    scrollTimestamp_ = e.timestamp;
    if (scrollDirect_ == 0)
        dx = 0;
    else if (scrollDirect_ == 1)
        dy = 0;
    else if (dy != 0)
        scrollDirect_ = 0;
    else if (dx != 0)
        scrollDirect_ = 1;
    const int64_t total = tablePacket_ ? tablePacket_->tbTotalRows : 0;
    const double rowsHeight = static_cast<double>(total * rowHeight_);
    const int64_t previous = offsetY;
    if (isMultiColumnMode()) {
        if (total <= 0 || rowsHeight <= verticalScroller_->frame().height()) return;
        // Groups have no sideways scroll of their own, so movement on either axis moves the rows.
        offsetY += static_cast<int64_t>(dy != 0 ? dy : dx);
    } else {
        // A wheel without precise deltas reports small steps, so they are multiplied by ten: a
        // delta of 2 moves 20.
        const double v = dy * (e.hasPreciseScrollingDeltas ? 1 : 10);
        if (v == 0) {
            if (headerView_->listWidth > rectList_.width()) {
                headerView_->offsetX += static_cast<int64_t>(dx);
                headerView_->calcHeaderCellPosition();
                headerView_->setNeedsDisplay(true);
                redraw();
            }
            return;
        }
        if (total <= 0 || rowsHeight <= verticalScroller_->frame().height()) return;
        offsetY += static_cast<int64_t>(v);
    }
    scrollToOffsetYFromOffsetY(previous);
}

// Takes an offsetY that is already changed, together with its former value, and brings it back
// into range. The wheel and the scroller knob both come through here.
void XListView::scrollToOffsetYFromOffsetY(int64_t previous) {
    isQueryLast = false;
    int64_t f = calcFirstRowInVisableRect();
    const int64_t total = tablePacket_ ? tablePacket_->tbTotalRows : 0;
    if (offsetY <= 0 && total < f + pageRows_) {
        // With 100 rows and pageRows_ 21, f is 80. The offset is snapped to it just for movement
        // towards the end; going back up keeps its own offset, so the list can leave the end.
        f = std::max<int64_t>(0, total + 1 - pageRows_);
        if (offsetY < previous) {
            offsetY = -f * rowHeight_;
            isQueryLast = true;
            f = calcFirstRowInVisableRect();
        }
    } else if (offsetY > 0) {
        offsetY = 0;
        f = calcFirstRowInVisableRect();
    }
    const bool cut = rowHeight_ > 0 && offsetY % rowHeight_ != 0;
    const bool wasCut = rowHeight_ > 0 && previous % rowHeight_ != 0;
    // A first row that has just become partly hidden uncovers one more row at the bottom, so the
    // held rows are checked then even if the first row is the same.
    if (f != firstRow || (cut && !wasCut)) {
        firstRow = f;
        if (tablePacket_ && tablePacket_->tbRows < tablePacket_->tbTotalRows) {
            // A cut first row needs one held row more. With rows 1 to 100 held and pageRows_ 20,
            // the query starts at f 81 when aligned and at f 80 when cut.
            const int64_t heldEnd = tablePacket_->firstRow + tablePacket_->tbRows - (cut ? 1 : 0);
            if (f < tablePacket_->firstRow - 1 || pageRows_ + f >= heldEnd) {
                querySQL();
                return;
            }
        }
    }
    redraw();
}

void XListView::scrollKnob(xbase::XScroller* scroller, double position) {
    // In multi-column mode the horizontal scroller moves the rows, not the header. position is
    // used directly as the new offset, so it has the same sign as offsetY.
    if (scroller == verticalScroller_.get() ||
        (scroller == horizontalScroller_.get() && isMultiColumnMode())) {
        const int64_t previous = offsetY;
        offsetY = static_cast<int64_t>(position);
        scrollToOffsetYFromOffsetY(previous);
    } else if (scroller == horizontalScroller_.get()) {
        headerView_->offsetX = static_cast<int64_t>(position);
        headerView_->calcHeaderCellPosition();
        headerView_->setNeedsDisplay(true);
        redraw();
    }
}

// ---- header drag

std::shared_ptr<platform::View> XListView::beginDraggingHeader(int64_t column, const Rect& rect) {
    // Created on the first drag and then reused; endDraggingHeader hides it and does not remove
    // it.
    if (!dragHeaderView_) {
        dragHeaderView_ = std::make_shared<XListDragHeaderView>();
        addSubview(dragHeaderView_);
    }
    dragHeaderView_->draggingColume = column;
    dragHeaderView_->setFrame(
        Rect(rect.x(), rectHeader_.y(), rect.width(), rectHeader_.height() + rectList_.height()));
    dragHeaderView_->setHidden(false);
    dragHeaderView_->setNeedsDisplay(true);
    draggingColumn_ = column;
    headerView_->calcHeaderCellPosition();
    redraw();
    return dragHeaderView_;
}

void XListView::endDraggingHeader() {
    if (dragHeaderView_) dragHeaderView_->setHidden(true);
    // -1 means that no column is being dragged. It is set before the header cells are worked out
    // again.
    draggingColumn_ = -1;
    headerView_->calcHeaderCellPosition();
    reflashListView();
}

}  // namespace xviews
