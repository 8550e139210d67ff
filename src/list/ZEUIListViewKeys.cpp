// Navigation keys of the list: Home and End, the page keys, arrows that move the cursor row or page
// sideways, Left and Right that collapse and expand tree nodes, Return that activates a tree node.
#include "list/ZEUIListView.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"

namespace list {

namespace {

// Turns key presses into cursor moves, scrolling and tree actions. keyDown sorts out window
// shortcuts, lets keyDownCommand act, and then sends the event to the listeners if it was handled
// or to the base view if not. keyDownCommand moves in a fixed order: remap page keys, drop a
// multiple selection, act on the key, then offer it to the delegate. The arrow test relies on the
// four arrow codes lying next to each other, from Left to Up.
bool isArrow(uint16_t key) {
    return key >= platform::kVK_LeftArrow && key <= platform::kVK_UpArrow;
}

}  // namespace

void ZEUIListView::keyDown(const platform::Event& e) {
    using namespace platform;
    const uint16_t k = e.keyCode;
    // Command (Ctrl here) with a navigation key belongs to the window's key equivalents.
    if (e.hasModifier(kModifierCommand | kModifierControl) &&
        (k == kVK_Home || k == kVK_PageUp || k == kVK_End || k == kVK_PageDown || isArrow(k))) {
        ZEUIView::keyDown(e);
        return;
    }
    if (keyDownCommand(k, convertPointFromView(e.locationInWindow, nullptr)))
        executeEventForListener(e);
    else
        ZEUIView::keyDown(e);
}

// Returns whether the key was used up, which decides where keyDown sends the event. For Home and
// End a delegate that is asked about the row also sets this result; p is handed on to it.
bool ZEUIListView::keyDownCommand(uint16_t key, const platform::Point& p) {
    using namespace platform;
    bool handled = false;
    // Must come before everything else: a remapped page key then drops the multiple selection,
    // moves the cursor by one row and reaches the delegate as an arrow.
    if (pagekeytodownup) {
        if (key == kVK_PageUp) key = kVK_UpArrow;
        if (key == kVK_PageDown) key = kVK_DownArrow;
    }
    if (isArrow(key) && multiselect && dictSelectedData_ && !dictSelectedData_->empty())
        dropMultiSelection(true);
    auto d = delegate();
    const bool askSelect = d && (delegateFlags_ & ZEUIListViewDelegate::kDidShouldSelectRow);
    const bool groupRow = type && type->isGroupRow();
    auto treeNodeAtCursor = [&] {
        // Null when the cell in column 0 at the cursor row is missing or is no tree cell, which is
        // how the cases below tell a tree from a plain list.
        return std::dynamic_pointer_cast<cells::ZETreeNodeCell>(getCellAtColumn(0, cursorrow_));
    };
    switch (key) {
        case kVK_Home: {
            if (displaymode && displaymode->isReversePush()) isSubscribeData_ = true;
            bool go = true;
            if (askSelect)
                go = d->shouldSelectRow(*this, &handled, 0, p);
            else
                handled = true;
            // A refusal by the delegate stops the move of the cursor row, but the list still
            // scrolls to the beginning.
            if (go) {
                willGotoRow = 0;
                rowkey_.reset();
                setCursorcolumn(0);
            }
            scrollToBegin();
            break;
        }
        case kVK_End: {
            // Set before the delegate is asked, so the cursor column moves to the end even if the
            // row is refused.
            setCursorcolumn(numberOfColumns() - 1);
            if (displaymode && displaymode->isPush()) isSubscribeData_ = true;
            const int64_t last = numberOfRows() - 1;
            bool go = true;
            if (askSelect)
                go = d->shouldSelectRow(*this, &handled, last, p);
            else
                handled = true;
            if (go) {
                rowkey_.reset();
                willGotoRow = last;
            }
            scrollToEnd();
            break;
        }
        case kVK_PageUp:
            // Groups laid out as rows page sideways, hence the horizontal scroller.
            didPreviousPage(groupRow ? horizontalScroller_.get() : verticalScroller_.get());
            handled = true;
            break;
        case kVK_PageDown:
            didNextPage(groupRow ? horizontalScroller_.get() : verticalScroller_.get());
            handled = true;
            break;
        case kVK_LeftArrow:
        case kVK_RightArrow: {
            const bool left = key == kVK_LeftArrow;
            if (auto node = treeNodeAtCursor()) {
                // Left collapses an open node, Right opens a closed one; anything else is left alone.
                if (node->isTreeNode() && node->childrenCount > 0 && (node->expand == 1) == left) {
                    changeExpandStatus(node.get());
                    handled = true;
                }
            } else {
                if (left)
                    didPreviousPage(horizontalScroller_.get());
                else
                    didNextPage(horizontalScroller_.get());
                handled = true;
            }
            break;
        }
        case kVK_DownArrow:
        case kVK_UpArrow: {
            const bool down = key == kVK_DownArrow;
            setCursorrow(cursorrow_ + (down ? 1 : -1));
            const int64_t first = firstVisibleRow();
            const int64_t last = lastVisibleRow();
            // Both edges were read before scrolling. With rows 10 to 20 in view, Up from 10 gives
            // 9 and makes 9 the first row; Up from 11 lands on 10 and also takes this branch,
            // while Down enters it just when the cursor lies above the view.
            if (down ? cursorrow_ < first : cursorrow_ <= first) {
                setFirstVisibleRow(cursorrow_);
                // When no page request results, the row above the old view is remembered in
                // willGotoRow as well.
                if (!down && !cacheRequestPage() && cursorrow_ < first) willGotoRow = cursorrow_;
            } else if (cursorrow_ >= last) {
                setLastVisibleRow(cursorrow_);
            }
            if (askSelect) {
                // The cursor has already moved, so the delegate's answer has no effect here; the
                // call merely tells it the new row.
                bool ignored = false;
                d->shouldSelectRow(*this, &ignored, cursorrow_, p);
            }
            handled = true;
            break;
        }
        case kVK_Return:
        case kVK_ANSI_KeypadEnter:
            if (auto node = treeNodeAtCursor(); node && node->isTreeNode()) {
                selectedNode(node.get(), cursorrow_);
                // A node without children is selected but the key stays unhandled, so the event
                // can go on to the base view.
                if (node->childrenCount > 0) {
                    changeExpandStatus(node.get());
                    handled = true;
                }
            }
            break;
        default:
            break;
    }
    // Called after the list has acted, and it can turn the result to handled but not back.
    if (d && (delegateFlags_ & ZEUIListViewDelegate::kDidKeyDown) && d->keyDown(*this, key)) handled = true;
    // In a list of one column, moving up or down also selects the tree node under the cursor,
    // provided the row is in view and dblclickactive is off. The row range is read anew because
    // the key may have scrolled the list.
    if ((key == kVK_DownArrow || key == kVK_UpArrow) && dictCells_.size() == 1 &&
        cursorrow_ >= firstVisibleRow() && cursorrow_ <= lastVisibleRow())
        if (auto node = treeNodeAtCursor(); node && node->isTreeNode() && !dblclickactive)
            selectedNode(node.get(), cursorrow_);
    return handled;
}

}  // namespace list
