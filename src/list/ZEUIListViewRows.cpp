// Row arithmetic (counts, visible rows, groups, scrolling to a row), the cursor row with its key and
// cached values, and the multi-selection.
#include <algorithm>
#include <cmath>

#include "data/ZEDataProvider.h"
#include "data/ZEDataValue.h"
#include "list/ZEUIListView.h"
#include "platform/Text.h"
#include "platform/ui/Window.h"

namespace list {

using platform::Value;

// ---- heights

int64_t ZEUIListView::bufferedHeight(int64_t row) const {
    // Rows the buffer does not reach count at the default height.
    if (row >= 0 && row < int64_t(rowheightBuffer_.size())) return rowheightBuffer_[size_t(row)];
    return rowheight();
}

// Height of the first rows taken together. With buffered heights 20, 30, 20 and a default of 20,
// five rows give 70 + 2 * 20 = 110. A zero or negative count gives 0.
int64_t ZEUIListView::bufferedSum(int64_t rows) const {
    const int64_t measured = std::min<int64_t>(rows, int64_t(rowheightBuffer_.size()));
    int64_t sum = 0;
    for (int64_t r = 0; r < measured; ++r) sum += rowheightBuffer_[size_t(r)];
    // The rest at the default height, counted, not walked.
    return sum + std::max<int64_t>(0, rows - measured) * rowheight();
}

// ---- scrolling

std::pair<double, double> ZEUIListView::getScrollerRange() const {
    // Both results say how far the content can move, not how large it is: offsets lie between
    // minus the range and 0, and content smaller than the body gives 0.
    const int64_t rh = rowheight();
    const int64_t rows = numberOfRows();
    double content;
    if (type && type->isGroupColumn()) {
        // A band of groups side by side holds groupRows() rows per group, and a started band
        // counts in full. With 25 rows, 10 per group and 2 groups, per is 20, so two bands of 10
        // rows make the height.
        const int64_t per = std::max<int64_t>(1, groupRows() * std::max<int64_t>(1, headerOwner_->groups()));
        content = double((rows + per - 1) / per * groupRows() * rh);
    } else if (autorowheight && !rowheightBuffer_.empty()) {
        content = double(bufferedSum(rows));
    } else {
        content = double(rows * rh);
    }
    // Blank space after the last row, cut to whole pixels: 1.5 lines at a row height of 21 add 31.
    content += double(int64_t(std::max(0.0, endspacelines) * double(rh)));
    const double vertical = std::max(0.0, content - rectList_.size.height);
    double horizontal;
    if (type && type->isGroupRow()) {
        horizontal =
            std::max(0.0, double(headerOwner_->groups() * headerOwner_->listWidth) - rectList_.size.width);
    } else if (proportionwidth) {
        horizontal = 0;
    } else {
        // One row height of spare room is left after the last column.
        horizontal = std::max(0.0, double(headerOwner_->listWidth + rh) - rectList_.size.width);
    }
    return {horizontal, vertical};
}

void ZEUIListView::resetScroller() {
    const auto [h, v] = getScrollerRange();
    // The scrollers get body size plus range as the total length. For content shorter than the
    // body this equals the body size, so the total is not smaller than what is shown.
    verticalScroller_->setKnobProportion(rectList_.size.height + v, offsetY_);
    verticalScroller_->setFrame(
        platform::Rect{{rectList_.maxX() - xbase::XScroller::kRestingSize, rectList_.minY()},
                       {xbase::XScroller::kRestingSize, rectList_.size.height}});
    horizontalScroller_->setKnobProportion(rectList_.size.width + h, double(headerOwner_->offsetX()));
    horizontalScroller_->setFrame(
        platform::Rect{{rectList_.minX(), rectList_.maxY() - xbase::XScroller::kRestingSize},
                       {rectList_.size.width, xbase::XScroller::kRestingSize}});
}

// The quiet counterpart of didScrollKnob: it sets offset and knob, but calls no delegate, places
// or fills no cells and starts no request, so the caller has to do that. Any scroller other than
// the horizontal one is taken as the vertical one.
void ZEUIListView::applyScroll(xbase::XScroller* scroller, double pos) {
    const auto [h, v] = getScrollerRange();
    if (scroller == horizontalScroller_.get()) {
        pos = std::clamp(pos, -h, 0.0);
        horizontalScroller_->setKnobPosition(pos);
        if (int64_t(pos) != headerOwner_->offsetX()) headerOwner_->setOffsetX(int64_t(pos));
    } else {
        pos = std::clamp(pos, -v, 0.0);
        verticalScroller_->setKnobPosition(pos);
        offsetY_ = pos;
    }
}

// Compares the first row and slot count of the last fill with the present ones. After a successful
// rotateFilledCells both agree, so no full updateData follows.
void ZEUIListView::refillIfMoved() {
    if (isFirstData_ || dictCells_.empty()) return;
    if (firstVisibleRow() != filledFirst_ || int64_t(firstColumnCells_.size()) != filledSlots_) updateData();
}

// Reuses filled cells on a short vertical scroll by turning each column's slots and filling just
// those that come into view. With 10 slots and the first row going from 5 to 7, the arrays turn by
// 2 and slots 8 and 9 take rows 15 and 16. It returns false, with nothing changed, when slots and
// rows don't map one to one or no old slot stays in view; refillIfMoved then does the work.
bool ZEUIListView::rotateFilledCells() {
    const int64_t slots = int64_t(firstColumnCells_.size());
    if (isFirstData_ || dictCells_.empty() || slots == 0 || slots != filledSlots_ || transposed ||
        autorowheight || (type && type->isGroup()) || filledFirst_ == INT64_MIN)
        return false;
    const int64_t first = firstVisibleRow();
    const int64_t delta = first - filledFirst_;
    if (delta == 0 || delta >= slots || -delta >= slots) return false;
    const auto& columns = headerOwner_->getHeaderLeafColumns();
    // All arrays are collected and their sizes checked before the first one turns, so a mismatch
    // can't leave some columns shifted against others.
    std::vector<std::pair<const ZEColumn*, CellArray*>> arrays;
    arrays.reserve(columns.size());
    for (const auto& column : columns) {
        auto it = dictCells_.find(column->nameText());
        if (it == dictCells_.end()) continue;
        if (int64_t(it->second.size()) != slots) return false;
        arrays.emplace_back(column.get(), &it->second);
    }
    auto turn = [&](CellArray& a) {
        if (delta > 0)
            std::rotate(a.begin(), a.begin() + delta, a.end());
        else
            std::rotate(a.begin(), a.end() + delta, a.end());
    };
    for (auto& [column, array] : arrays) turn(*array);
    // The first column's slots must turn along with the rest, as row positions are read from them.
    // The cells still carry their old boxes, so resetCellPosition has to follow.
    turn(firstColumnCells_);
    filledFirst_ = first;
    // The slots coming into view take their rows' values, flash counters included.
    const int64_t from = delta > 0 ? slots - delta : 0, to = delta > 0 ? slots : -delta;
    const int64_t rows = numberOfRows();
    const bool wasScrolling = scrolling_;
    // didScrollKnob leaves scrolling_ raised after a scroll; it is lowered for this fill and then
    // put back.
    scrolling_ = false;
    for (auto& [column, array] : arrays)
        for (int64_t k = from; k < to; ++k) {
            const int64_t row = first + k;
            auto& cell = *(*array)[size_t(k)];
            // A reused cell still holds the row that left the view, so it is cleared when there is
            // no row or no value for it.
            if (row >= rows || !setCellValue(cell, *column, row)) cell.clearData();
        }
    scrolling_ = wasScrolling;
    return true;
}

// The vertical scroller's frame is included because its knob moves together with the rows.
void ZEUIListView::setBodyNeedsDisplay() {
    platform::Rect area = rectList_;
    if (verticalScroller_ && !verticalScroller_->hidden) area = area.united(verticalScroller_->frame());
    setNeedsDisplayInRect(area);
}

// Moves the content to pos and brings all that depends on it up to date: delegate, knob, cells,
// subscription, data request. The first row and group are noted before the move and compared after
// it, so most steps depend on the order here. A null scroller moves nothing but still places the
// cells and refills them if needed.
void ZEUIListView::didScrollKnob(xbase::XScroller* scroller, double pos) {
    auto header = headerOwner_;
    const int64_t oldGroup = firstVisibleGroup();
    const int64_t oldFirst = transposed ? header->getFirstVisibleUnlockLeafitem() : firstVisibleRow();
    const auto [hRange, vRange] = getScrollerRange();
    auto d = delegate();
    const bool vertical = scroller && scroller == verticalScroller_.get();
    const bool horizontal = scroller && scroller == horizontalScroller_.get();
    if (vertical) {
        if (pos == offsetY_ || numberOfRows() == 0) return;
        offsetY_ = pos;
        if (type && type->isGroupColumn()) {
            const int64_t rh = std::max<int64_t>(1, rowheight());
            // Group columns scroll by whole rows, cut towards 0: at a row height of 20, -50
            // becomes -40.
            offsetY_ = double(int64_t(offsetY_) / rh * rh);
        }
        if (offsetY_ > 0) offsetY_ = 0;
        if (offsetY_ < -vRange) offsetY_ = -vRange;
        // The last argument tells the axis, true for vertical. With a range of 0 both ends
        // coincide; the begin call then wins if the delegate takes it, otherwise the end call is
        // made.
        if (offsetY_ == 0 && d && (delegateFlags_ & ZEUIListViewDelegate::kDidScrollToBegin))
            d->scrollVerticalToBegin(*this, true);
        else if (vRange + offsetY_ == 0 && d && (delegateFlags_ & ZEUIListViewDelegate::kDidScrollToEnd))
            d->scrollVerticalToEnd(*this, true);
        verticalScroller_->setKnobPosition(offsetY_);
    } else if (horizontal) {
        if (pos == double(header->offsetX())) return;
        pos = std::max(pos, -hRange);
        header->setOffsetX(int64_t(pos));
        // The offset is read back from the header, so the end tests and the knob use the
        // whole-number value it really holds.
        const double x = double(header->offsetX());
        if (x == 0 && d && (delegateFlags_ & ZEUIListViewDelegate::kDidScrollToBegin))
            d->scrollVerticalToBegin(*this, false);
        else if (hRange + x == 0 && d && (delegateFlags_ & ZEUIListViewDelegate::kDidScrollToEnd))
            d->scrollVerticalToEnd(*this, false);
        horizontalScroller_->setKnobPosition(x);
    }
    bool changed;
    if (transposed) {
        changed = header->getFirstVisibleUnlockLeafitem() != oldFirst;
    } else {
        changed =
            (type && type->isGroupRow()) ? firstVisibleGroup() != oldGroup : firstVisibleRow() != oldFirst;
        // With automatic heights the number of rows on a page can change while the first row
        // stays, and that too calls for data. A stored page of 0 means none has been noted yet.
        const int64_t page = pageDataRows();
        if (prepageRows_ == 0) prepageRows_ = page;
        if (!changed && autorowheight && prepageRows_ != page) {
            prepageRows_ = page;
            changed = true;
        }
    }
    if (!changed) {
        // The set of fields to query can differ though the first row is the same, which also needs
        // a request. An empty list on either side doesn't count as a difference.
        const std::string before = fieldNames_;
        const std::string now = getQueryFieldNames();
        changed = !before.empty() && !now.empty() && before != now;
    }
    // This must come before resetCellPosition, which places the cells in their new slots, and
    // before refillIfMoved, which would otherwise refill every cell.
    if (vertical) rotateFilledCells();
    resetCellPosition(true);
    // The rows held show at once; an answer asked for below refills what it brings.
    refillIfMoved();
    // Live data is subscribed to just while the view rests where new rows arrive: at the end for
    // push, at the top for the other modes that aren't normal.
    if (displaymode && !displaymode->isNormal()) {
        isSubscribeData_ = false;
        if (displaymode->isPush())
            isSubscribeData_ = isEndScrollVertical();
        else
            isSubscribeData_ = offsetY_ == 0;
    }
    if (vertical) setBodyNeedsDisplay();
    if (changed) startRequest();
    if (d && scroller && (delegateFlags_ & ZEUIListViewDelegate::kDidScroll))
        d->withScrollerBar(*this, *scroller);
    if (horizontal) setNeedsDisplay(true);
    for (auto& [name, control] : dictUnitaryWidgets_)
        if (control && !control->isHidden()) control->setHidden(true);
    scrolling_ = true;
}

void ZEUIListView::didPreviousPage(xbase::XScroller* scroller) {
    if (scroller == horizontalScroller_.get()) {
        auto header = headerOwner_;
        const int64_t cut = header->getleafCutItem();
        const auto& leaves = header->getHeaderLeafItems();
        // Offsets are zero or negative, so adding the cut column's width moves the view back by
        // one column.
        if (cut >= 0 && cut < int64_t(leaves.size()))
            didScrollKnob(scroller, double(header->offsetX() + leaves[size_t(cut)]->width()));
        return;
    }
    setCursorcolumn(0);
    const int64_t page = pageDataRows();
    const int64_t first = firstVisibleRow();
    int64_t target;
    // With a page of 10, a first row of 8 goes to the top, while 30 goes to 22 in a normal list
    // and 21 otherwise, so some rows stay in view as an overlap.
    if (first - page < -1) {
        target = 0;
        if (displaymode && displaymode->isReversePush()) isSubscribeData_ = true;
    } else {
        target = first - page + 1 + ((!type || type->isNormal()) ? 1 : 0);
    }
    target = std::max<int64_t>(0, target);
    // At the top with the cursor on the first page nothing will move, so the key stays. Otherwise
    // key and target are set before the scroll, because setFirstVisibleRow may start a request.
    if (!(offsetY_ == 0 && cursorrow_ < page)) {
        rowkey_.reset();
        willGotoRow = target;
    }
    setFirstVisibleRow(target);
}

void ZEUIListView::didNextPage(xbase::XScroller* scroller) {
    if (scroller == horizontalScroller_.get()) {
        auto header = headerOwner_;
        const auto& leaves = header->getHeaderLeafItems();
        const int64_t next = header->cutItem + 1;
        if (next >= 0 && next < int64_t(leaves.size()))
            didScrollKnob(scroller, double(header->offsetX() - leaves[size_t(next)]->width()));
        return;
    }
    setCursorcolumn(0);
    const int64_t page = pageDataRows();
    const int64_t rows = numberOfRows();
    const int64_t last = lastVisibleRow();
    int64_t target;
    // Fewer rows remain than a page needs. With 100 rows, a page of 10 and 95 last in view, the
    // target is 91, or 92 when the body height is no multiple of the row height;
    // setFirstVisibleRow limits it further.
    if (last + page - 1 > rows) {
        if (displaymode && displaymode->isPush()) isSubscribeData_ = true;
        const int64_t rh = std::max<int64_t>(1, rowheight());
        target = rows - page + 1 + (int64_t(rectList_.size.height) % rh != 0 ? 1 : 0);
        // A cursor beyond the target is already on the last page, so position and key stay as they
        // are.
        if (cursorrow_ > target) return;
    } else {
        // The row before the last visible one becomes the first, which keeps an overlap between
        // pages.
        target = last - 1;
    }
    target = std::max<int64_t>(0, target);
    rowkey_.reset();
    willGotoRow = target;
    setFirstVisibleRow(target);
}

// ---- rows

int64_t ZEUIListView::numberOfRows() const {
    // Turned on its side, each list row is one of the columns as they were.
    if (transposed && transSaved_) return std::max<int64_t>(0, int64_t(transRowheaderData_.size()) - 1);
    if (!dataSource) return 0;
    auto provider = dataProvider();
    // With a query count set, the records held are all the rows there are. Otherwise the total
    // counts, of which the data source may hold just a stretch starting at firstrow.
    if (provider && provider->queryCount != 0) return int64_t(dataSource->recordCount());
    return dataSource->totalrows;
}

int64_t ZEUIListView::numberOfColumns() const {
    return int64_t(headerOwner_->getHeaderLeafItems().size());
}

int64_t ZEUIListView::pageDataRows() const {
    const int64_t n = int64_t(firstColumnCells_.size());
    if (n <= 0) return n;
    // Counts the slots that begin above the body's lower edge, so a row cut off there still
    // counts: rows of 20 in a body of 110 give 6. The answer depends on the cells' last placement.
    for (int64_t i = n - 1; i >= 0; --i)
        if (rectList_.maxY() > firstColumnCells_[size_t(i)]->bbox().minY()) return i + 1;
    return n;
}

int64_t ZEUIListView::groupRows() const {
    if (!type || !type->isGroup()) return 1;
    // Whole rows that fit in the body, at least 1 so that callers can divide by it: a height of
    // 110 with rows of 20 gives 5.
    return std::max<int64_t>(1, int64_t(rectList_.size.height) / rowheight());
}

int64_t ZEUIListView::firstVisibleGroup() const {
    if (type && type->isGroupRow()) {
        const int64_t lw = headerOwner_->listWidth;
        return lw > 0 ? -headerOwner_->offsetX() / lw : 0;
    }
    if (type && type->isGroupColumn()) {
        const int64_t first = const_cast<ZEUIListView*>(this)->firstVisibleRow();
        const int64_t per = groupRows();
        // Rounded up, so a partly scrolled group is passed over: first row 7 with 5 rows per group
        // gives group 2.
        return first / per + (first % per ? 1 : 0);
    }
    return 0;
}

// Derives the row from the scroll offset. It isn't const, because a position above the top also
// resets offsetY_.
int64_t ZEUIListView::firstVisibleRow() {
    const int64_t lw = headerOwner_->listWidth;
    // A list width of 0 gives row 0 and keeps the division below from dividing by zero.
    if (lw == 0) return 0;
    int64_t r;
    if (type && type->isGroupRow()) {
        r = (-headerOwner_->offsetX() / lw) * groupRows();
    } else {
        r = int64_t(-offsetY_ / double(rowheight()));
        // Walks the measured heights until their sum passes the offset. With heights 20, 30, 20,
        // an offset of -20 gives row 1, as row 0 has just left, and -35 gives row 1 too, now cut.
        // Beyond the buffer the estimate at the default height stands.
        if (autorowheight && !(type && type->isGroupColumn()) && !rowheightBuffer_.empty()) {
            int64_t sum = 0;
            for (size_t i = 0; i < rowheightBuffer_.size(); ++i) {
                sum += rowheightBuffer_[i];
                const double v = double(sum) + offsetY_;
                if (v == 0) {
                    r = int64_t(i) + 1;
                    break;
                }
                if (v > 0) {
                    r = int64_t(i);
                    break;
                }
            }
        }
    }
    if (r < 0) {
        r = 0;
        offsetY_ = 0;
    }
    const int64_t rows = numberOfRows();
    if (rows > 0 && r >= rows) r = rows - 1;
    return r;
}

void ZEUIListView::setFirstVisibleRow(int64_t row) {
    if (type && type->isGroupRow()) {
        // The view moves to the start of the row's group: row 12 with 5 rows per group scrolls by
        // two list widths.
        didScrollKnob(horizontalScroller_.get(), -double((row / groupRows()) * headerOwner_->listWidth));
        return;
    }
    const int64_t n = numberOfRows();
    int64_t r = std::max<int64_t>(0, row);
    const int64_t page = pageDataRows();
    // Near the end the page is kept filled: with 100 rows and a page of 10, row 95 becomes 91. Row
    // 0 is exempt, or a list of exactly one page would start at row 1.
    if (r != 0 && r >= n - page) r = n - page + 1;
    r = std::max<int64_t>(0, r);
    double target;
    if (autorowheight && !(type && type->isGroupColumn()) && !rowheightBuffer_.empty())
        target = -double(bufferedSum(r));
    else
        target = -double(r * rowheight());
    didScrollKnob(verticalScroller_.get(), target);
}

int64_t ZEUIListView::lastVisibleRow() {
    const CellArray* cells = &firstColumnCells_;
    // Without locked columns the first column may be scrolled out sideways, and its boxes would
    // then miss the body, so the first column in view is measured instead.
    if ((!type || type->isNormal()) && lockcolumns() == 0) {
        const int64_t idx = headerOwner_->getFirstVisibleUnlockLeafitem();
        const auto& leaves = headerOwner_->getHeaderLeafItems();
        if (idx >= 0 && idx < int64_t(leaves.size())) {
            auto it = dictCells_.find(leaves[size_t(idx)]->column->nameText());
            if (it != dictCells_.end()) cells = &it->second;
        }
    }
    int64_t found = -1;
    for (int64_t i = int64_t(cells->size()) - 1; i >= 0; --i)
        if ((*cells)[size_t(i)]->bbox().intersects(rectList_)) {
            found = i;
            break;
        }
    // No slot lies in the body, so there is no last row; an empty list gives -1 as well.
    if (found < 0) return -1;
    int64_t r = found + firstVisibleRow();
    const int64_t rows = numberOfRows();
    if (r >= rows) r = rows - 1;
    return r;
}

// Scrolls so that the row's lower edge meets the body's. Row 29 at a height of 20 in a body of 200
// gives -600 + 200 = -400, showing rows 20 to 29. For rows near the top the result is positive,
// and didScrollKnob brings it to 0.
void ZEUIListView::setLastVisibleRow(int64_t row) {
    const int64_t rows = numberOfRows();
    const int64_t r = rows <= 0 ? -1 : std::clamp<int64_t>(row, 0, rows - 1);
    const int64_t rh = rowheight();
    if (type && type->isGroupRow()) {
        // The right edge of the row's group is aligned with the body's: row 12 with 5 per group, a
        // list width of 300 and a body of 400 gives 3 * 300 - 400 = 500.
        const int64_t x = (r / groupRows() + 1) * headerOwner_->listWidth - int64_t(rectList_.size.width);
        didScrollKnob(horizontalScroller_.get(), x < 0 ? 0 : -double(x));
        return;
    }
    if (type && type->isGroupColumn()) {
        didScrollKnob(verticalScroller_.get(), double(rh * (headerOwner_->groups() * groupRows() - r)));
        return;
    }
    double d;
    if (autorowheight && !rowheightBuffer_.empty())
        d = r < 0 ? 0 : -double(bufferedSum(r + 1));
    else
        d = -double((r + 1) * rh);
    didScrollKnob(verticalScroller_.get(), double(int64_t(d + rectList_.size.height)));
}

double ZEUIListView::firstRowCutProportion() const {
    if (autorowheight) return 0;
    const double rh = double(rowheight());
    // Signed share of the row zoomFirstRow_ that is scrolled out: for row 5, a height of 20 and a
    // knob position of -110 it is (100 - 110) / 20 = -0.5.
    return (rh * double(zoomFirstRow_) + verticalScroller_->knobPos()) / rh;
}

void ZEUIListView::scrollToBegin() {
    if (type && type->isGroupRow()) {
        if (headerOwner_->offsetX() != 0) setFirstVisibleRow(0);
    } else if (offsetY_ != 0) {
        setFirstVisibleRow(0);
    }
}

void ZEUIListView::scrollToEnd() {
    const auto [h, v] = getScrollerRange();
    if (type && type->isGroupRow()) {
        if (double(headerOwner_->offsetX()) != -h) didScrollKnob(horizontalScroller_.get(), -h);
    } else if (offsetY_ != -v || notRequest_) {
        // Inside a relayout the caller places and fills once afterwards.
        if (notRequest_)
            applyScroll(verticalScroller_.get(), -v);
        else
            didScrollKnob(verticalScroller_.get(), -v);
    }
}

// ---- cursor

void ZEUIListView::needsDisplayAtRow(int64_t row) {
    const int64_t slot = row - firstVisibleRow();
    if (slot < 0 || slot >= int64_t(firstColumnCells_.size())) return;
    // The box covers one cell of the first column, so it is widened to the whole body.
    platform::Rect r = firstColumnCells_[size_t(slot)]->bbox();
    r.origin.x = rectList_.minX();
    r.size.width = rectList_.size.width;
    setNeedsDisplayInRect(r);
}

// A negative row becomes 0 and one past the end the last row, so removing the cursor takes
// cancelCursorRow. In an empty list row 0 becomes -1.
void ZEUIListView::setCursorrow(int64_t row) {
    const int64_t n = numberOfRows();
    const int64_t next = row < 0 ? 0 : (row < n ? row : n - 1);
    const int64_t old = cursorrow_;
    cursorrow_ = next;
    if (dataSource) {
        // The cache comes first, because it moves the data source's current index, from which
        // rowkey() is then read.
        refreshCursorRowCache();
        setRowkey(dataSource->rowkey());
    } else {
        const auto& leaves = headerOwner_->getHeaderLeafItems();
        for (size_t c = 0; c < leaves.size(); ++c) {
            if (!isVisibleHeaderitemIndex(int64_t(c))) continue;
            if (auto text =
                    std::dynamic_pointer_cast<cells::ZETextCell>(getCellAtColumn(int64_t(c), cursorrow_)))
                cursorrowdata_.setObject(Value(text->strText), leaves[c]->column->nameText());
        }
        // Values under hidden columns' names are dropped, so none from an earlier row remains.
        if (const auto& cols = headerOwner_->columns())
            for (const auto& col : *cols)
                if (col->hidden) cursorrowdata_.removeObjectForKey(col->nameText());
    }
    if (next >= firstVisibleRow() && next <= lastVisibleRow()) {
        needsDisplayAtRow(old);
        needsDisplayAtRow(next);
    }
    // Runs last, so the script finds the new row, key and values. It also runs when the row is the
    // same as before.
    if (cursorrowscript && !cursorrowscript->empty()) executeScript(*cursorrowscript);
}

void ZEUIListView::refreshCursorRowCache() {
    if (!dataSource) return;
    int64_t a = cursorrow_;
    // In reverse push the list shows the records in opposite order: of 100 rows, row 0 is record
    // 99.
    if (displaymode && displaymode->isReversePush()) a = numberOfRows() - 1 - a;
    dataSource->setCurrentIndex(a);
    for (const auto& [field, value] : dataSource->selection())
        cursorrowdata_.setObject(data::ZEDataValue::orginStringWithCellData(value), field);
}

void ZEUIListView::cancelCursorRow() {
    if (cursorrow_ < 0) return;
    for (const std::string& key : cursorrowdata_.allKeys())
        cursorrowdata_.setObject(Value(std::string()), key);
    rowkey_.reset();
    const int64_t old = cursorrow_;
    cursorrow_ = -1;
    cursorcolumn_ = -1;
    cursorrowdata_ = platform::Dictionary();
    needsDisplayAtRow(old);
}

void ZEUIListView::setCursorcolumn(int64_t c) {
    const int64_t count = numberOfColumns();
    int64_t v = c < 0 ? 0 : c;
    // Without columns, column 0 becomes -1.
    if (c >= 0 && v >= count) v = count - 1;
    cursorcolumn_ = v;
}

// Stores the key and moves the cursor to the row that carries it. A null or empty key, or one that
// isn't found, leaves the cursor where it is. Nothing is scrolled or repainted here.
void ZEUIListView::setRowkey(const Text& key) {
    if (key && rowkey_ && *key == *rowkey_) return;
    rowkey_ = key;
    if (!key || key->empty() || !dataSource) return;
    // Find the key's row among the held rows, from the first visible row on, then from the top.
    const int64_t first = dataSource->firstrow;
    const int64_t held = int64_t(dataSource->recordCount());
    // The start must lie within the held rows, and the maximum with 1 keeps the clamp bounds in
    // order when none are held. With firstrow 40, 50 rows held and row 60 first in view, the
    // passes cover 60 to 89, then 40 to 89.
    const int64_t start =
        std::clamp<int64_t>(firstVisibleRow(), first, first + std::max<int64_t>(held, 1) - 1);
    for (int64_t pass = 0; pass < 2; ++pass)
        for (int64_t r = pass ? first : start; r < first + held; ++r)
            if (dataSource->getFieldStringValueWithName("fieldprimarykey", r) == *key) {
                if (r != cursorrow_) {
                    cursorrow_ = std::min(r, numberOfRows() - 1);
                    refreshCursorRowCache();
                }
                return;
            }
}

std::string ZEUIListView::cursorrowDataForField(const std::string& name) const {
    // A missing field and an empty value both give an empty string.
    const Value* v = cursorrowdata_.find(platform::asciiLowercase(name));
    return v ? v->stringValue() : std::string();
}

bool ZEUIListView::isShowCursor() const {
    if (killfocusshowcursor) return true;
    auto w = window();
    return w && w->firstResponder().get() == this;
}

ZEUIListView::OptColor ZEUIListView::cursorrowBackcolor() const {
    auto w = window();
    const bool first = w && w->firstResponder().get() == this;
    // The second colour needs all three: the cursor stays shown without focus, the colour is set,
    // and the list isn't first responder.
    if (killfocusshowcursor && cursorrowbkcolor2 && !first) return cursorrowbkcolor2;
    return cursorrowbkcolor;
}

// ---- selection

platform::Dictionary ZEUIListView::rowdata(int64_t row) const {
    platform::Dictionary out;
    if (!dataSource) return out;
    for (const auto& [field, value] : dataSource->getFieldValueAtIndex(row))
        out.setObject(data::ZEDataValue::orginStringWithCellData(value), field);
    return out;
}

void ZEUIListView::selectRow(int64_t row, bool selected) {
    if (!dictSelectedData_) dictSelectedData_.emplace();
    // The row's values are copied at this moment, so they stay available when the data source no
    // longer holds the row.
    if (selected)
        (*dictSelectedData_)[row] = rowdata(row);
    else
        dictSelectedData_->erase(row);
}

std::optional<std::vector<int64_t>> ZEUIListView::selectedRows() const {
    // Rows kept from a multi-selection are ignored while multiselect is off; the cursor row then
    // stands in.
    if (multiselect && dictSelectedData_ && !dictSelectedData_->empty()) {
        std::vector<int64_t> rows;
        for (const auto& [r, data] : *dictSelectedData_) rows.push_back(r);
        return rows;
    }
    if (cursorrow_ >= 0) return std::vector<int64_t>{cursorrow_};
    return std::nullopt;
}

std::string ZEUIListView::selectedRowsToString() const {
    std::string out;
    if (auto rows = selectedRows())
        for (int64_t r : *rows) out += (out.empty() ? "" : ";") + std::to_string(r);
    return out;
}

// The result has two shapes: a dictionary of values per row for a multi-selection, otherwise the
// row key as a single string.
std::optional<std::vector<Value>> ZEUIListView::selectedValues() const {
    if (multiselect && dictSelectedData_ && !dictSelectedData_->empty()) {
        std::vector<Value> out;
        for (const auto& [r, data] : *dictSelectedData_) out.push_back(Value(data));
        return out;
    }
    if (rowkey_ && !rowkey_->empty()) return std::vector<Value>{Value(*rowkey_)};
    return std::nullopt;
}

std::vector<std::string> ZEUIListView::selectedDataForField(const std::string& name) const {
    const std::string field = platform::asciiLowercase(name);
    std::vector<std::string> out;
    bool cursorSelected = false;
    if (dictSelectedData_)
        for (const auto& [r, data] : *dictSelectedData_) {
            if (r == cursorrow_) cursorSelected = true;
            // Selected rows without the field add nothing, so positions in the result need not
            // match the selection. The cursor row's value comes last if that row isn't selected.
            if (const Value* v = data.find(field)) out.push_back(v->stringValue());
        }
    if (!cursorSelected) out.push_back(cursorrowDataForField(field));
    return out;
}

std::vector<int64_t> ZEUIListView::selectedRowNumber() const {
    std::vector<int64_t> out;
    if (dictSelectedData_)
        for (const auto& [r, data] : *dictSelectedData_) out.push_back(r);
    // The cursor row is added unless already selected; without a cursor this adds -1, which sorts
    // first.
    if (std::find(out.begin(), out.end(), cursorrow_) == out.end()) out.push_back(cursorrow_);
    std::sort(out.begin(), out.end());
    return out;
}

void ZEUIListView::cancelSelectedRows() {
    cancelCursorRow();
    if (dictSelectedData_) dictSelectedData_->clear();
}

// Saves the selection as primary keys, which still identify the records when row numbers change.
// Rows without a key are left out, and the list stays unset if no key is found. The selection
// itself isn't touched.
void ZEUIListView::resetSelectedRows() {
    willSelectedRowKeys_.reset();
    if (!dictSelectedData_ || dictSelectedData_->empty() || !dataSource) return;
    std::vector<std::string> keys;
    for (const auto& [r, data] : *dictSelectedData_) {
        std::string key = dataSource->getFieldStringValueWithName("fieldprimarykey", r);
        if (!key.empty()) keys.push_back(std::move(key));
    }
    if (!keys.empty()) willSelectedRowKeys_ = std::move(keys);
}

void ZEUIListView::setCurrentpath(const Text& path) {
    if (path == currentpath) return;
    currentpath = path;
    if (path && std::find(sdbExpand_.begin(), sdbExpand_.end(), *path) == sdbExpand_.end())
        sdbExpand_.push_back(*path);
    if (beginRow_ != kNotComputed && endRow_ != kNotComputed) {
        // The range moves to the top with its length kept, so the end must be computed before the
        // start is zeroed: 40 to 60 becomes 0 to 20.
        endRow_ = endRow_ - beginRow_;
        beginRow_ = 0;
    }
    isLocateRow_ = true;
    locateRowPath_ = path;
    activeRow_ = -1;
    // Collapsed entries that the path begins with are removed, so its parents open. Walking
    // backwards keeps the remaining indices valid while erasing.
    for (size_t i = sdbCollapse_.size(); i-- > 0;)
        if (path && path->rfind(sdbCollapse_[i], 0) == 0)
            sdbCollapse_.erase(sdbCollapse_.begin() + std::ptrdiff_t(i));
    if (!notRequest_) startRequest();
}

bool ZEUIListView::allowRowDragging() const {
    // Under an active sort the order comes from the sort, so a dragged row would have no place of
    // its own.
    return candragrow && (!sorttype || sorttype->sortflag == 0) && !isEditing();
}

}  // namespace list
