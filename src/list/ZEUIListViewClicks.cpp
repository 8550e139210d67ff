// The left button on the list body: the cursor row, Shift and Command selections, tree expanders and
// node activation, check boxes, hyperlinks and the scripts they run; the hovered row; focus and the
// hand cursor over link cells.
#include <algorithm>

#include "cells/ZECheckCell.h"
#include "cells/ZELinkCell.h"
#include "data/ZEDataProvider.h"
#include "list/ListPointTests.h"
#include "list/ListShellServices.h"
#include "list/ZEUIListView.h"
#include "platform/AppLog.h"
#include "platform/RunLoop.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Window.h"

namespace list {

using platform::Point;
using platform::Rect;

namespace {

// A text as a script string literal: quotes, backslashes and line ends escaped, so a value can never
// end the literal and run code of its own.
std::string literal(const std::string& text) {
    return platform::jsonText(platform::Json(text));
}

// A mode that was never set counts as none.
bool sliding(const std::shared_ptr<ZESlideModeType>& mode) {
    return mode && !mode->isNone();
}

}  // namespace

// Row numbers are copied out before clearing, because they are still needed to ask for each row's
// redraw. With redrawRows false the whole body is redrawn by a single request.
void ZEUIListView::dropMultiSelection(bool redrawRows) {
    if (!dictSelectedData_ || dictSelectedData_->empty()) return;
    std::vector<int64_t> rows;
    for (const auto& [r, data] : *dictSelectedData_) rows.push_back(r);
    dictSelectedData_->clear();
    if (redrawRows)
        for (int64_t r : rows) needsDisplayAtRow(r);
    else
        setNeedsDisplayInRect(rectList_);
}

// Scroll bars are asked first and end the press there. In the body the order is delegate,
// selection, cursor, then tree node and embedded control. The base class sees the press only if
// nothing on the way marked it handled.
void ZEUIListView::mouseDown(const platform::Event& e) {
    const int64_t rows = numberOfRows();
    bool handled = false;
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    // mouseUp compares this point with the place of release to decide whether the two make a click
    // on one cell.
    ptMouseDown_ = p;
    if (!verticalScroller_->hidden && containsInclusive(verticalScroller_->frame(), p)) {
        verticalScroller_->mouseDownAtPoint(p);
        // getScrollerRange() returns the horizontal range first and the vertical one second, so
        // each bar starts its drag with its own half.
        knobDrag_.begin(getScrollerRange().second);
        return;
    }
    if (!horizontalScroller_->hidden && containsInclusive(horizontalScroller_->frame(), p)) {
        horizontalScroller_->mouseDownAtPoint(p);
        knobDrag_.begin(getScrollerRange().first);
        return;
    }
    if (rows <= 0) {
        ZEUIView::mouseDown(e);
        return;
    }
    if (containsInclusive(rectList_, p)) {
        int64_t row = -1, col = -1;
        CellRef cell = findCellAt(p, &row, &col);
        // The blank area under the last row swallows the press.
        if (!cell && row < 0) return;
        bool select = true;
        auto d = delegate();
        // The delegate can refuse the press and can also mark it handled; these are separate
        // answers. The first press asks shouldSelectRow and a repeated one shouldDoubleRow, each
        // only if its flag is set. Without a delegate the row is selected.
        if (d && e.clickCount < 2 && (delegateFlags_ & ZEUIListViewDelegate::kDidShouldSelectRow))
            select = d->shouldSelectRow(*this, &handled, row, p);
        else if (d && e.clickCount >= 2 && (delegateFlags_ & ZEUIListViewDelegate::kDidShouldDoubleRow))
            select = d->shouldDoubleRow(*this, &handled, row, p);
        if (select) {
            if (multiselect) {
                if (!dictSelectedData_) dictSelectedData_.emplace();
                auto& selected = *dictSelectedData_;
                if (e.hasModifier(platform::kModifierShift)) {
                    // The first Shift press fixes the cursor row as the anchor, and later ones
                    // keep it although the cursor moves. From row 5, Shift on 9 selects 5 to 9,
                    // and Shift on 2 then selects 2 to 5. A release without Shift or Command ends
                    // this.
                    if (!firstShiftMouseDown_) {
                        firstShiftMouseDown_ = true;
                        shiftMouseDownRow_ = std::max<int64_t>(0, cursorrow_);
                    }
                    // The range is rebuilt from nothing each time, so it can shrink as well as
                    // grow. Rows whose rowdata is empty are left out.
                    selected.clear();
                    for (int64_t r = std::min(shiftMouseDownRow_, row),
                                 last = std::max(shiftMouseDownRow_, row);
                         r <= last; ++r)
                        if (platform::Dictionary data = rowdata(r); !data.empty())
                            selected[r] = std::move(data);
                } else if (commandHeld(e)) {
                    // Command switches a single row in or out. When a row is added, the cursor row
                    // joins too, so a row chosen by a plain press before is not lost from the
                    // selection.
                    if (selected.count(row)) {
                        selected.erase(row);
                    } else {
                        if (platform::Dictionary data = rowdata(row); !data.empty())
                            selected[row] = std::move(data);
                        if (cursorrow_ >= 0 && !selected.count(cursorrow_))
                            if (platform::Dictionary data = rowdata(cursorrow_); !data.empty())
                                selected[cursorrow_] = std::move(data);
                    }
                } else if (!selected.empty() && !selected.count(row)) {
                    // A plain press outside the selection drops it at once. On a row that is
                    // already selected it stays for now, and the release without a modifier drops
                    // it in mouseUp.
                    selected.clear();
                }
                setNeedsDisplayInRect(rectList_);
            }
            // The cursor moves only now, since the Shift and Command branches above still need the
            // old cursorrow_.
            setCursorcolumn(col);
            setCursorrow(row);
            auto node = std::dynamic_pointer_cast<cells::ZETreeNodeCell>(cell);
            if (node && !node->disable && node->isTreeNode()) {
                const bool children = node->childrenCount > 0;
                // On a double press dblclickactive decides whether the node is activated, and a
                // node with children also opens or closes. On a single press a childless node is
                // activated unless dblclickactive is set, while a parent reacts only on its
                // expander.
                if (e.clickCount >= 2) {
                    if (dblclickactive) {
                        selectedNode(node.get(), row);
                        handled = true;
                    }
                    if (children) {
                        changeExpandStatus(node.get());
                        handled = true;
                    }
                } else {
                    if (!dblclickactive && !children) {
                        selectedNode(node.get(), row);
                        handled = true;
                    }
                    if (children && node->ptInExpand(p)) {
                        changeExpandStatus(node.get());
                        handled = true;
                    }
                }
            }
            // The shared control is shown after the cursor has moved, because findCellWithControl
            // takes the cursor row as the row being edited.
            if (auto control = std::dynamic_pointer_cast<cells::ZEControlCell>(cell);
                control && control->sharedWidgets)
                control->show(true);
            ListShellServices::current().userActionOf(*this, "点击行:" + std::to_string(cursorrow_));
        }
    }
    if (!handled) ZEUIView::mouseDown(e);
}

// Ends a selection gesture and a knob drag first, then looks for a click. Check boxes and links
// act here and not in mouseDown, so moving off the cell before letting go cancels them.
void ZEUIListView::mouseUp(const platform::Event& e) {
    // A multiple selection outlives the release only while Shift or Command is held. The Shift
    // anchor is given up at the same moment, so the next range starts from the new cursor row.
    if (!e.hasModifier(platform::kModifierShift) && !commandHeld(e)) {
        firstShiftMouseDown_ = false;
        if (dictSelectedData_ && !dictSelectedData_->empty()) dropMultiSelection(false);
    }
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    // The dragged bar gets the final position while its flag is still set; the flags are cleared
    // only after this loop.
    for (xbase::XScroller* s : {verticalScroller_.get(), horizontalScroller_.get()})
        if (s->isDraggingScrollerKnob) {
            s->mouseDraggedAtPoint(p);
            break;
        }
    verticalScroller_->isDraggingScrollerKnob = horizontalScroller_->isDraggingScrollerKnob = false;
    if (timerScrollKnob_) {
        timerScrollKnob_->invalidate();
        timerScrollKnob_.reset();
    }
    knobDrag_.end();

    int64_t row = -1, col = -1;
    CellRef cell = findCellAt(p, &row, &col);
    const auto& leaves = headerOwner_->getHeaderLeafItems();
    // A release outside the columns is not a click at all.
    if (col < 0 || col >= int64_t(leaves.size()) || !leaves[size_t(col)]->column) return;
    int64_t downRow = -1, downCol = -1;
    CellRef downCell = cell ? findCellAt(ptMouseDown_, &downRow, &downCol) : nullptr;
    // Press and release must hit the same cell object. Row and column are then taken from the
    // press point.
    if (cell && cell == downCell) {
        row = downRow;
        col = downCol;
        if (col >= 0 && col < int64_t(leaves.size()) && leaves[size_t(col)]->column) {
            const ColumnRef column = leaves[size_t(col)]->column;
            auto d = delegate();
            if (d && (delegateFlags_ & ZEUIListViewDelegate::kDidClickCell))
                d->clickCell(*this, *cell, row, ptMouseDown_);
            bool toggled = false;
            uint8_t state = 0;
            std::string text;
            auto node = std::dynamic_pointer_cast<cells::ZETreeNodeCell>(cell);
            if (auto check = std::dynamic_pointer_cast<cells::ZECheckCell>(cell);
                check && check->pointInCheckBox(p)) {
                // Only states 1 and 2 change places. A cell in any other state keeps it, yet that
                // state is still passed on to setCheckValueWithColumn below.
                if (check->checkState == 2 || check->checkState == 1)
                    check->checkState = check->checkState == 2 ? 1 : 2;
                state = check->checkState;
                text = check->strText;
                toggled = true;
            } else if (treecheck && node && !node->disable && node->ptInCheck(p)) {
                // The new state of a tree node is worked out by toggleTreeCheckAtRow; the cell
                // then takes the result, so it does not wait for the next updateData.
                state = toggleTreeCheckAtRow(row, node.get());
                node->checkState = state;
                text = node->strText;
                toggled = true;
            }
            if (toggled) {
                setCheckValueWithColumn(column, row, text, state);
                // A check tree redraws the whole body. Otherwise the part of the cell inside the
                // body is enough, and a cell lying outside it asks for nothing.
                if (treecheck)
                    setNeedsDisplayInRect(rectList_);
                else if (Rect r = cell->bbox().intersection(rectList_); !r.isEmpty())
                    setNeedsDisplayInRect(r);
            }
            // Both points have to lie in the click area, so a press beside the link text that
            // slides onto it does not run the script.
            if (cell->hyperlink != 0 && cell->pointInClickArea(ptMouseDown_) && cell->pointInClickArea(p)) {
                if (auto link = std::dynamic_pointer_cast<cells::ZELinkCell>(cell);
                    link && cell->click && !cell->click->empty()) {
                    // Used links are remembered per column by the row's key and not by its number,
                    // so the mark stays with the record when rows move.
                    auto& used = dictUsedLinkRow_[column->nameText()];
                    std::string key;
                    if (auto provider = dataProvider())
                        key = provider->getPrimaryKeyValueAtRow(datarowByListrow(row)).value_or("");
                    // Rows without a provider's key (local rows) use their own, so no two rows share "".
                    if (key.empty() && dataSource)
                        key =
                            dataSource->getFieldStringValueWithName("fieldprimarykey", datarowByListrow(row));
                    // insert reports true only for a key not seen before, so the cell is redrawn
                    // on its first use and not on later clicks.
                    if (used.insert(key).second) setNeedsDisplayInRect(cell->bbox());
                    link->used = true;
                }
                if (cell->click && !cell->click->empty()) executeScript(linkScript(*cell, *column, row, col));
            }
        }
    }
    ptMouseDown_ = Point{};
    ZEUIView::mouseUp(e);
}

// Puts the link's details in front of the column's click script as script variables, so the script
// can read table, field, linktype, link, icontype and title. Without a table name or a field
// mapped to "data" the click text is returned as it is.
std::string ZEUIListView::linkScript(const cells::ZEBaseCell& cell, const ZEColumn& column, int64_t row,
                                     int64_t col) const {
    (void)col;
    const std::string click = cell.click.value_or("");
    const Text table = getSqlTableName();
    const std::string* field = column.propMaps.find("data");
    if (!table || !field || field->empty()) return click;
    std::string link = dataSource ? dataSource->getFieldStringValueWithName(*field + "@link", row) : "";
    // Each line end becomes a break tag of four characters, and the step of 4 resumes the search
    // right behind it. For a line end at position 2 the next search starts at 6.
    for (size_t at = 0; (at = link.find('\n', at)) != std::string::npos; at += 4) link.replace(at, 1, "<br>");
    std::string title;
    if (auto* text = dynamic_cast<const cells::ZETextCell*>(&cell)) title = text->strText;
    return "var table=" + literal(*table) + ", field=" + literal(*field) +
           ", linktype=" + std::to_string(int64_t(cell.hyperlink)) + ", link=" + literal(link) +
           ", icontype=" + std::to_string(int64_t(cell.icontype)) + ", title=" + literal(title) + ";" + click;
}

void ZEUIListView::mouseMoved(const platform::Event& e) {
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    verticalScroller_->setMouseOn(verticalScroller_->frame().contains(p));
    horizontalScroller_->setMouseOn(horizontalScroller_->frame().contains(p));
    if (sliding(sliderowMode)) {
        // Redraws are requested only when the pointer enters another row, and then for the row
        // left and the row entered. Off the rows slideRow_ is -1.
        oldSlideRow_ = slideRow_;
        slideRow_ = rowNumberAtPoint(p);
        if (oldSlideRow_ != slideRow_) {
            needsDisplayAtRow(oldSlideRow_);
            needsDisplayAtRow(slideRow_);
        }
    }
    // Zooming lasts while Command is held; the first move without it ends the zoom and forgets the
    // position it was anchored to. Until then rebuildCells keeps giving the existing text cells
    // the changed font size.
    if (isZooming && !commandHeld(e)) {
        isZooming = false;
        zoomOffsetY_ = 0;
        zoomFirstRow_ = 0;
    }
    ZEUIView::mouseMoved(e);
}

void ZEUIListView::mouseExited(const platform::Event& e) {
    ZEUIView::mouseExited(e);
    mouseIn_ = false;
    refreshScrollbarStatus();
    if (!verticalScroller_->isDraggingScrollerKnob)
        verticalScroller_->setMouseOn(false);
    else if (!horizontalScroller_->isDraggingScrollerKnob)
        horizontalScroller_->setMouseOn(false);
    if (sliding(sliderowMode)) {
        oldSlideRow_ = slideRow_;
        // The pointer is on no row now, so the row that was lit is redrawn without its highlight.
        slideRow_ = -1;
        needsDisplayAtRow(oldSlideRow_);
    }
}

// Old rectangles are discarded before new ones are added, those just set by the base class
// included. They follow the cells' current places, so they are out of date once cells move.
void ZEUIListView::resetCursorRects() {
    ZEUIView::resetCursorRects();
    discardCursorRects();
    // Lists without clickable cells stop here and are spared the walk over all columns and slots.
    if (!haveClickCell_) return;
    for (const auto& leaf : headerOwner_->getHeaderLeafItems()) {
        if (!leaf->column || !leaf->column->isclick) continue;
        auto it = dictCells_.find(leaf->column->nameText());
        if (it == dictCells_.end()) continue;
        for (const auto& cell : it->second)
            if (cell && !cell->disable && cell->hyperlink != 0)
                if (auto rects = cell->getCursorRect())
                    for (const Rect& r : *rects) addCursorRect(r, platform::Cursor::kPointingHand);
    }
}

// The flag is up only while the redraws are requested, so code they call can tell that focus is
// leaving. The base class's answer is not used: the list always gives focus up.
bool ZEUIListView::resignFirstResponder() {
    ZEUIView::resignFirstResponder();
    focusResigning_ = true;
    needsDisplayAtRow(cursorrow_);
    setNeedsDisplay(true);
    focusResigning_ = false;
    return true;
}

bool ZEUIListView::isBeginScrollHorizontal() const {
    return headerOwner_->offsetX() == 0;
}

bool ZEUIListView::isEndScrollHorizontal() const {
    // The offset runs from 0 down to minus the scroll range, so the sum nears 0 at the right end.
    // A difference below one unit counts as the end: for a range of 240.4 an offset of -240 gives
    // 0.4 and qualifies, while -239 gives 1.4 and does not.
    const double v = double(headerOwner_->offsetX()) + getScrollerRange().first;
    return v > -1 && v < 1;
}

// Makes a node the active one: it records row, caption and path and runs the list's script.
// mouseDown decides whether a press counts as an activation; this method does not look at the
// click count.
void ZEUIListView::selectedNode(const cells::ZETreeNodeCell* cell, int64_t row) {
    if (!cell) return;
    const Text& dbclick = script(widgets::ZEScript::dbclick);
    const Text& clickScript = script(widgets::ZEScript::click);
    // The double-click script is taken only if dblclickactive is set and the script has text. In
    // all other cases the click script runs, provided it is not empty.
    auto runAction = [&] {
        if (dblclickactive && dbclick && !dbclick->empty())
            executeScript(*dbclick);
        else if (clickScript && !clickScript->empty())
            executeScript(*clickScript);
    };
    // Activating the active row again only repeats the script; path, caption and drawing stay as
    // they are.
    if (row == activeRow_) {
        runAction();
        return;
    }
    const int64_t old = activeRow_;
    activeRow_ = row;
    currentcaption = cell->strText;
    // Lists backed by a data set identify a node by its full path, others by the shorter path of
    // the cell.
    const Text path = dataSource && dataSource->dataSet() ? cell->fullpath : cell->path;
    // With no script at all, setting the path through its setter is the whole action.
    if (!dbclick && !clickScript) {
        setCurrentpath(path);
    } else {
        if (cell->compositionNumber > 0)
            setCurrentpath(path);
        else
            currentpath = path;
        // If the source has a "compositionnum" field, nodes with a count of 0 only have their path
        // stored and run nothing. Sources without that field run the script for each node.
        if (!dataSource || !dataSource->getFieldWithName("compositionnum") || cell->compositionNumber > 0)
            runAction();
    }
    needsDisplayAtRow(old);
    needsDisplayAtRow(row);
    setNeedsDisplayInRect(rectList_);
}

}  // namespace list
