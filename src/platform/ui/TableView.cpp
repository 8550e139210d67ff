/*
 * Draws a table of uniform rows under a header that stays at the top of the visible part, and
 * turns mouse events into selection, column moves, resizes and actions. Row contents are not
 * stored: the virtual questions are asked again while drawing and hit-testing. drawRect paints the
 * dirty rows through drawRow and drawPosition, then the floating group row and the header over
 * them. mouseDown records what was pressed, mouseDragged resizes, and mouseUp moves or selects a
 * column or sends the row action. The frame depends on the row count, so call sizeToFit when that
 * count changes.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"

namespace platform {

HX_CLASS(TableView) {
    c.declare({
        property("rowHeight", &TableView::rowHeight),
        property("headerHeight", &TableView::headerHeight),
        property("allowsMultipleSelection", &TableView::allowsMultipleSelection),
        property("usesAlternatingRowBackgroundColors", &TableView::usesAlternatingRowBackgroundColors),
        property("floatsGroupRows", &TableView::floatsGroupRows),
        method("numberOfRows", &TableView::numberOfRows),
        method("isGroupRow:", &TableView::isGroupRow),
        method("shouldSelectRow:", &TableView::shouldSelectRow),
        method("shouldReorderColumn:toColumn:", &TableView::shouldReorderColumn),
    });
}

namespace {

const Color kGroupBand = Color::fromRGB255(226, 230, 236);
const Color kSelected = Color::fromRGB255(90, 129, 210);
const Color kAlternate = Color::fromRGB255(245, 245, 245);

}  // namespace

void TableView::addTableColumn(TableColumn column) {
    if (!column.headerCell) column.headerCell = std::make_shared<TableHeaderCell>(column.title);
    columns_.push_back(std::move(column));
    sizeToFit();
}

void TableView::addTableColumn(const std::string& identifier, const std::string& title, double width) {
    addTableColumn(TableColumn{identifier, title, width, nullptr});
}

bool TableView::moveColumn(int64_t column, int64_t toColumn) {
    const auto n = static_cast<int64_t>(columns_.size());
    if (column < 0 || toColumn < 0 || column >= n || toColumn >= n || column == toColumn) return false;
    if (!allowsColumnReordering || !shouldReorderColumn(column, toColumn)) return false;
    // toColumn is the index after the move: with columns A B C D, moving 0 to 2 gives B C A D.
    // Taking the column out before inserting it makes this hold in both directions.
    TableColumn moved = columns_[static_cast<size_t>(column)];
    columns_.erase(columns_.begin() + column);
    columns_.insert(columns_.begin() + toColumn, std::move(moved));
    // Selected columns stay selected where they now stand.
    std::set<int64_t> selected;
    // Columns between the two places shift by one to close the gap. In a move from 0 to 2, a
    // selection of 1 and 2 becomes 0 and 1. The results go into a new set because a set's keys
    // cannot be changed in place.
    for (int64_t c : columnSelection_) {
        if (c == column) c = toColumn;
        else if (column < toColumn && c > column && c <= toColumn) --c;
        else if (column > toColumn && c >= toColumn && c < column) ++c;
        selected.insert(c);
    }
    columnSelection_ = std::move(selected);
    setNeedsDisplay(true);
    return true;
}

void TableView::sizeToFit() {
    double width = 0;
    for (const auto& c : columns_) width += c.width;
    // Three columns 100 wide and 10 rows, with the default heights of 22, give 300 by 242. A
    // negative row count is treated as 0.
    setFrameSize({width, headerHeight + static_cast<double>(std::max<int64_t>(0, numberOfRows())) * rowHeight});
}

// ---- selection and geometry

void TableView::selectRow(int64_t row, bool extend) {
    // The range is tested first, so shouldSelectRow is asked only about existing rows. A refused
    // row leaves the selection as it was, even without extend.
    if (row < 0 || row >= numberOfRows() || !shouldSelectRow(row)) return;
    if (!extend || !allowsMultipleSelection) selection_.clear();
    selection_.insert(row);
    columnSelection_.clear();
    setNeedsDisplay(true);
}

void TableView::selectColumn(int64_t column, bool extend) {
    if (!allowsColumnSelection || column < 0 || column >= static_cast<int64_t>(columns_.size())) return;
    if (!extend || !allowsMultipleSelection) columnSelection_.clear();
    columnSelection_.insert(column);
    selection_.clear();
    setNeedsDisplay(true);
}

Rect TableView::rectOfRow(int64_t row) const {
    return Rect(0, headerHeight + static_cast<double>(row) * rowHeight, bounds().width(), rowHeight);
}

// An index past the last column gives a rect of no width where the columns end, a negative one a
// rect of no width at 0.
Rect TableView::rectOfColumn(int64_t column) const {
    double x = 0;
    for (int64_t i = 0; i < column && i < static_cast<int64_t>(columns_.size()); ++i)
        x += columns_[static_cast<size_t>(i)].width;
    const double w = column >= 0 && column < static_cast<int64_t>(columns_.size())
                         ? columns_[static_cast<size_t>(column)].width
                         : 0;
    return Rect(x, 0, w, bounds().height());
}

// The result includes the strip the header covers, so callers add headerHeight to find where the
// rows begin. The whole bounds stand in when the visible rect is empty.
Rect TableView::visibleRows() const {
    const Rect v = visibleRect();
    return v.isEmpty() ? bounds() : v;
}

int64_t TableView::floatingGroupRow() const {
    if (!floatsGroupRows || rowHeight <= 0) return -1;
    const Rect v = visibleRows();
    const double top = v.y() + headerHeight;
    // This is the row at the header's lower edge. Scrolled by 50 with heights of 22 it is 2: that
    // row starts at 66, while the header ends at 72. Until one full row has scrolled away it is 0
    // and nothing floats.
    const auto first = static_cast<int64_t>(std::floor((top - headerHeight) / rowHeight));
    if (first <= 0) return -1;
    // The nearest group row at or above the first visible row.
    int64_t group = std::min(first, numberOfRows() - 1);
    while (group >= 0 && !isGroupRow(group)) --group;
    // The group's own row still shows in place: nothing floats over it.
    return group < 0 || rectOfRow(group).y() >= top ? -1 : group;
}

int64_t TableView::rowAtPoint(const Point& p) const {
    if (rowHeight <= 0) return -1;
    const Rect v = visibleRows();
    // The floating row is tested first because it covers the ordinary row at that height.
    if (const int64_t floating = floatingGroupRow();
        floating >= 0 && p.y >= v.y() + headerHeight && p.y < v.y() + headerHeight + rowHeight)
        return floating;
    if (p.y < headerHeight || p.y < v.y() + headerHeight) return -1;
    const auto row = static_cast<int64_t>(std::floor((p.y - headerHeight) / rowHeight));
    return row >= 0 && row < numberOfRows() ? row : -1;
}

int64_t TableView::columnAtPoint(const Point& p) const {
    double x = 0;
    for (size_t i = 0; i < columns_.size(); ++i) {
        // A point on a shared edge belongs to the column on its right.
        if (p.x >= x && p.x < x + columns_[i].width) return static_cast<int64_t>(i);
        x += columns_[i].width;
    }
    return -1;
}

// ---- drawing

void TableView::drawPosition(const TableColumn* column, int64_t row, const Rect& r, bool selected) {
    auto* ctx = GraphicsContext::current();
    if (!ctx) return;
    if (auto view = viewForColumn(column, row)) {
        view->setFrame(Rect(0, 0, r.width(), r.height()));
        // The view draws itself into the position, as it would as a subview at that place.
        ctx->save();
        ctx->translate(r.x(), r.y());
        ctx->clipToRect(view->bounds());
        view->drawRect(view->bounds());
        ctx->restore();
        return;
    }
    // A cell supplied here is drawn as it comes, without being given the value. The table's own
    // cell is shared by positions, so it is filled again before each draw. A group row has no
    // column and takes its value from the first one.
    std::shared_ptr<Cell> c = dataCellForColumn(column, row);
    std::string value;
    if (!c) {
        const TableColumn* valueColumn = column ? column : (columns_.empty() ? nullptr : &columns_.front());
        value = valueColumn ? objectValue(*valueColumn, row) : std::string();
        // The table's own cell shows the position's value.
        c = cell;
        if (c) c->setStringValue(value);
    }
    ctx->save();
    ctx->clipToRect(r);
    if (c) {
        c->drawWithFrame(r, *this);
    } else if (!value.empty()) {
        Cell text(value);
        text.font = Font("Helvetica Neue", 14);
        if (selected) text.textColor = Color::whiteColor();
        text.drawWithFrame(r, *this);
    }
    ctx->restore();
}

void TableView::drawRow(int64_t row, const Rect& r, bool floating) {
    auto* ctx = GraphicsContext::current();
    if (!ctx) return;
    if (isGroupRow(row)) {
        // A group row is one band across the table.
        ctx->setFillColor(kGroupBand);
        ctx->fillRect(r);
        if (floating) {
            ctx->setFillColor(Color::fromRGB255(180, 186, 196));
            ctx->fillRect(Rect(r.x(), r.maxY() - 1, r.width(), 1));
        }
        drawPosition(nullptr, row, r, false);
        // A group row gets no selection colour, no columns and no horizontal grid line.
        return;
    }
    const bool selected = selection_.contains(row);
    // Selection wins over striping, and striping over backgroundColor: with striping on, even rows
    // are white and odd ones kAlternate.
    ctx->setFillColor(selected ? kSelected
                               : (usesAlternatingRowBackgroundColors && row % 2 ? kAlternate
                                  : usesAlternatingRowBackgroundColors         ? Color::whiteColor()
                                                                               : backgroundColor));
    ctx->fillRect(r);
    for (size_t i = 0; i < columns_.size(); ++i) {
        const Rect col = rectOfColumn(static_cast<int64_t>(i));
        const Rect at(col.x(), r.y(), col.width(), r.height());
        const bool columnSelected = columnSelection_.contains(static_cast<int64_t>(i));
        if (columnSelected) {
            ctx->setFillColor(kSelected);
            ctx->fillRect(at);
        }
        drawPosition(&columns_[i], row, at, selected || columnSelected);
    }
    if (gridStyleMask & 2) {
        ctx->setFillColor(gridColor);
        ctx->fillRect(Rect(r.x(), r.maxY() - 1, r.width(), 1));
    }
}

void TableView::drawHeader(const Rect& header) {
    auto* ctx = GraphicsContext::current();
    if (!ctx) return;
    ctx->setFillColor(Color::fromRGB255(236, 236, 236));
    ctx->fillRect(header);
    // Header cells draw in the header's own coordinates, as in a header view of their own.
    ctx->save();
    // Moving down by header.y() lets the cells' frames start at y 0 while they land at the top of
    // the visible part.
    ctx->translate(0, header.y());
    for (size_t i = 0; i < columns_.size(); ++i) {
        const Rect col = rectOfColumn(static_cast<int64_t>(i));
        const Rect frame(col.x(), 0, col.width(), headerHeight);
        ctx->save();
        ctx->clipToRect(frame);
        if (columns_[i].headerCell) columns_[i].headerCell->drawWithFrame(frame, *this);
        ctx->restore();
    }
    ctx->restore();
}

void TableView::drawRect(const Rect& dirty) {
    auto* ctx = GraphicsContext::current();
    if (!ctx || rowHeight <= 0) return;
    const Rect v = visibleRows();
    // With heights of 22 and a dirty span from 50 to 100, first is 1 and last is 4 - 1 = 3. The
    // ceil minus 1 leaves out a row that starts exactly at the lower edge.
    const auto first =
        std::max<int64_t>(0, static_cast<int64_t>(std::floor((dirty.y() - headerHeight) / rowHeight)));
    const auto last = std::min<int64_t>(
        numberOfRows() - 1, static_cast<int64_t>(std::ceil((dirty.maxY() - headerHeight) / rowHeight)) - 1);
    for (int64_t row = first; row <= last; ++row) drawRow(row, rectOfRow(row), false);
    // Vertical lines come after the rows, whose backgrounds would cover them.
    if (gridStyleMask & 1) {
        ctx->setFillColor(gridColor);
        for (size_t i = 0; i < columns_.size(); ++i) {
            const Rect col = rectOfColumn(static_cast<int64_t>(i));
            ctx->fillRect(Rect(col.maxX() - 1, dirty.y(), 1, dirty.height()));
        }
    }
    // The group of the first visible rows floats at their top; the header floats above it.
    if (const int64_t floating = floatingGroupRow(); floating >= 0)
        drawRow(floating, Rect(0, v.y() + headerHeight, bounds().width(), rowHeight), true);
    drawHeader(Rect(0, v.y(), bounds().width(), headerHeight));
}

// ---- events

void TableView::mouseDown(const Event& e) {
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    pressedAt_ = p;
    pressedColumn_ = -1;
    pressedRow_ = -1;
    resizingColumn_ = -1;
    if (p.y < visibleRows().y() + headerHeight) {
        pressedColumn_ = columnAtPoint(p);
        // A press within 3 of a right edge resizes that column, even from the next one: with two
        // columns 100 wide, x = 102 lies in column 1 but resizes column 0.
        for (size_t i = 0; allowsColumnResizing && i < columns_.size(); ++i)
            if (std::abs(p.x - rectOfColumn(static_cast<int64_t>(i)).maxX()) <= 3)
                resizingColumn_ = static_cast<int64_t>(i);
        return;
    }
    pressedRow_ = rowAtPoint(p);
    clickedRow_ = pressedRow_;
    clickedColumn_ = pressedRow_ >= 0 ? columnAtPoint(p) : -1;
    const bool extend = e.hasModifier(kModifierCommand) || e.hasModifier(kModifierShift);
    if (pressedRow_ < 0 && allowsEmptySelection && !extend) {
        if (!selection_.empty()) setNeedsDisplay(true);
        selection_.clear();
        return;
    }
    // Shift and Command both add just this row, not a range. selectRow ignores an index of -1.
    selectRow(pressedRow_, extend);
}

void TableView::mouseDragged(const Event& e) {
    if (resizingColumn_ < 0 || resizingColumn_ >= static_cast<int64_t>(columns_.size())) return;
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    auto& column = columns_[static_cast<size_t>(resizingColumn_)];
    // A column starting at 100 becomes 80 wide with the pointer at 180, and 10 wide at 105. Its
    // left edge depends only on the columns before it, so it stays put during the drag.
    column.width = std::max(kMinColumnWidth, p.x - rectOfColumn(resizingColumn_).x());
    sizeToFit();
    setNeedsDisplay(true);
}

void TableView::mouseUp(const Event& e) {
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    // A press on an edge usually sets pressedColumn_ too, so the test of resizingColumn_ keeps a
    // resize from also moving or selecting. Inside this block target is a column index that hides
    // the member used further down.
    if (pressedColumn_ >= 0 && resizingColumn_ < 0) {
        const int64_t target = columnAtPoint(p);
        if (target >= 0 && target != pressedColumn_) moveColumn(pressedColumn_, target);
        else if (target == pressedColumn_)
            selectColumn(target, e.hasModifier(kModifierCommand) || e.hasModifier(kModifierShift));
    }
    const bool rowClick = pressedRow_ >= 0;
    pressedColumn_ = -1;
    pressedRow_ = -1;
    resizingColumn_ = -1;
    if (!rowClick) return;
    // In a double-click the first release sends action and the second doubleAction, or action
    // again when no doubleAction is set.
    const std::string& selector = e.clickCount >= 2 && !doubleAction.empty() ? doubleAction : action;
    if (!selector.empty()) Application::shared().sendAction(selector, target.lock(), shared_from_this());
}

}  // namespace platform
