/*
 * Serves sample texts for a table and adds expansion tips and row dragging to the platform table's
 * mouse handling. Cell views, data cells and tips take their words from the same text methods, so
 * a tip repeats what its position shows. Pointer moves look up a tip and pass it to the installed
 * chart tip hook, with shownTip_ remembering what is open. A drag starts from the press recorded
 * in pressedRow_ and pressedAt_, and dragging_ stops it from starting twice or ending as a click.
 * On the receiving side the proposed row and operation are recorded, and the answer is copy.
 */
#include "controls/ZEUITableView.h"

#include <cmath>

#include <fmt/format.h>

#include "chart/ChartTipHook.h"
#include "platform/AppLog.h"
#include "platform/graphics/AttributedString.h"
#include "platform/object/Class.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Pasteboard.h"

namespace controls {

using platform::Point;
using platform::Rect;

HX_CLASS(ZEUITableView) {
    c.declare({
        method("pasteboardWriterForRow:", &ZEUITableView::pasteboardWriterForRow),
        method("pasteboardPropertyListForType:", &ZEUITableView::pasteboardPropertyListForType),
    });
}

namespace {

constexpr const char* kDataCellClass = "ZEUIWorkToolBoxCell";
// Where the designer's cell view starts its text: after a 30-point icon area, or 2 points in from the
// left on a group row.
constexpr double kTipIconArea = 30, kTipGroupIndent = 2;

// Measures the text on its own, with no width limit, in one fixed font. The tip decision rests on
// this width, so a cell drawing in another font or size would get tips too early or too late.
double tableTipTextWidth(const std::string& text) {
    platform::TextAttributes attrs;
    attrs.font = platform::Font("Helvetica Neue", 14);
    return platform::AttributedString(text, attrs).size().width;
}

}  // namespace

ZEUITableView::ZEUITableView() {
    allowsMultipleSelection = true;
    usesAlternatingRowBackgroundColors = true;
    // The same type that mouseDragged puts into its items, so rows dragged from this table match
    // what it registers for.
    registerForDraggedTypes({platform::kPasteboardTypeString});
}

// ---- data-source answers

std::string ZEUITableView::objectValue(const Column& column, int64_t row) const {
    if (isGroupRow(row)) return {};
    if (column.identifier == "order") return fmt::format("{}", row + 1);
    return fmt::format("test-{},{}", column.title, row + 1);
}

std::string ZEUITableView::viewText(const Column& column, int64_t row) const {
    // Groups are numbered from 1 by whole division: row 0 is group 1, and row 10 gives 10 / 5 + 1
    // = 3. The column plays no part, so a group row reads the same whichever column is passed.
    if (isGroupRow(row)) return fmt::format("第{}分组，这一行是浮动的，站View Base下有效", row / 5 + 1);
    if (column.identifier == "order") return fmt::format("{}", row + 1);
    return fmt::format("test-{},{}", column.title, row + 1);
}

std::optional<std::string> ZEUITableView::dataCellText(const Column& column, int64_t) const {
    if (column.identifier == "order") return std::string("cell base");
    return std::nullopt;
}

std::string ZEUITableView::pasteboardWriterForRow(int64_t row) const {
    return fmt::format("test-{}", row + 1);
}

unsigned ZEUITableView::validateDrop(int64_t proposedRow, unsigned proposedOperation) {
    // Both values are kept for dropRow() and dropOperation(); the proposed operation does not
    // change the answer.
    dropRow_ = proposedRow;
    dropOperation_ = proposedOperation;
    return platform::kDragOperationCopy;
}

const std::vector<std::string>& ZEUITableView::writableTypesForPasteboard() const {
    // Static because the method returns a reference, which must outlive the call.
    static const std::vector<std::string> none;
    HXLOG("writable{}", "()");
    return none;
}

std::string ZEUITableView::pasteboardPropertyListForType(const std::string& type) const {
    HXLOG("type = {}", type);
    return type;
}

std::shared_ptr<platform::Object> ZEUITableView::makeCellView(const Column& column, int64_t row) const {
    // The class is looked up by name and driven through selectors, so this code needs no header of
    // the designer's cell. An unregistered name ends in a null result that callers must accept.
    auto view = platform::Class::createNamed(cellViewClass);
    if (!view) return nullptr;
    const platform::Value text[] = {platform::Value(viewText(column, row))};
    view->performSelector("setText:", text);
    if (isGroupRow(row)) {
        const platform::Value yes[] = {platform::Value(true)};
        view->performSelector("setIsGroupRow:", yes);
    }
    return view;
}

std::shared_ptr<platform::View> ZEUITableView::viewForColumn(const Column* column, int64_t row) const {
    // A group row is one view across the table, made as for the first column.
    const Column none;
    // A null column falls back to the first one, or to the blank column when the table has none.
    // That blank must be a named local, since the reference is still used after this statement.
    const Column& at = column ? *column : (tableColumns().empty() ? none : tableColumns().front());
    return std::dynamic_pointer_cast<platform::View>(makeCellView(at, row));
}

std::shared_ptr<platform::Cell> ZEUITableView::dataCellForColumn(const Column* column, int64_t row) const {
    const auto text = column ? dataCellText(*column, row) : std::nullopt;
    if (!text) return nullptr;
    auto cell = std::dynamic_pointer_cast<platform::Cell>(platform::Class::createNamed(kDataCellClass));
    if (!cell) return nullptr;
    const platform::Value value[] = {platform::Value(*text)};
    cell->performSelector("setTxt:", value);
    return cell;
}

// ---- expansion tool tips

std::optional<ZEUITableView::ExpansionTip> ZEUITableView::expansionToolTipAt(const Point& p) const {
    // Points outside the rows, or outside the columns on an ordinary row, have no tip. Otherwise
    // the text and the width left for it are worked out first and compared at the end.
    const int64_t row = rowAtPoint(p);
    if (row < 0 || row >= numberOfRows()) return std::nullopt;
    const Rect line = rectOfRow(row);
    std::string text;
    Rect cell;
    double room = 0;
    if (isGroupRow(row)) {
        // One view across the table, its text from the first column.
        if (tableColumns().empty()) return std::nullopt;
        text = viewText(tableColumns().front(), row);
        cell = line;
        room = cell.width() - kTipGroupIndent;
    } else {
        const int64_t column = columnAtPoint(p);
        if (column < 0 || column >= static_cast<int64_t>(tableColumns().size())) return std::nullopt;
        const Column& c = tableColumns()[static_cast<size_t>(column)];
        const Rect span = rectOfColumn(column);
        // The position is where the column's horizontal span crosses the row's vertical one.
        cell = Rect(span.x(), line.y(), span.width(), line.height());
        // The cell view draws the position when its class is there, else the data cell or the value.
        if (platform::Class::named(cellViewClass)) {
            text = viewText(c, row);
            room = cell.width() - kTipIconArea;
        } else {
            text = dataCellText(c, row).value_or(objectValue(c, row));
            room = cell.width();
        }
    }
    if (text.empty() || tableTipTextWidth(text) <= room) return std::nullopt;
    return ExpansionTip{text, cell};
}

void ZEUITableView::updateTrackingAreas() {
    platform::TableView::updateTrackingAreas();
    // shared_from_this() below throws when no shared pointer owns the table, as during
    // construction, so that case leaves before it.
    if (!allowsExpansionToolTips || weak_from_this().expired()) return;
    // The previous area goes first, or repeated updates would pile up areas that report the same
    // moves.
    if (tipArea_) removeTrackingArea(tipArea_);
    using TA = platform::TrackingArea;
    tipArea_ = std::make_shared<TA>(bounds(),
                                    TA::kMouseEnteredAndExited | TA::kMouseMoved | TA::kActiveAlways | TA::kInVisibleRect,
                                    std::static_pointer_cast<platform::Responder>(shared_from_this()));
    addTrackingArea(tipArea_);
}

void ZEUITableView::mouseMoved(const platform::Event& e) {
    platform::TableView::mouseMoved(e);
    if (!allowsExpansionToolTips) return;
    auto tip = expansionToolTipAt(convertPointFromView(e.locationInWindow, nullptr));
    if (!tip) {
        closeExpansionTip();
        return;
    }
    // Moves within one position produce an equal tip, and returning here avoids showing it again
    // on each event. The rect is compared too, because two positions can hold the same words.
    if (shownTip_ && shownTip_->rect == tip->rect && shownTip_->text == tip->text) return;
    const auto& hook = chart::ChartTipHook::installed();
    if (!hook.show) return;
    hook.show(chart::ChartTipHook::kText, std::static_pointer_cast<platform::View>(shared_from_this()), tip->text, 0,
              0, tip->rect);
    // Moved only after show has read the text and rect. With no show hook this is not reached, so
    // no tip is recorded as open.
    shownTip_ = std::move(tip);
}

void ZEUITableView::mouseExited(const platform::Event& e) {
    platform::TableView::mouseExited(e);
    closeExpansionTip();
}

void ZEUITableView::closeExpansionTip() {
    // Makes closing repeatable: mouseMoved calls this for each move over a position without a tip,
    // and the hook is called only if one was open.
    if (!shownTip_) return;
    shownTip_.reset();
    if (const auto& hook = chart::ChartTipHook::installed(); hook.close) hook.close();
}

// ---- events

void ZEUITableView::mouseDown(const platform::Event& e) {
    dragging_ = false;
    platform::TableView::mouseDown(e);
}

void ZEUITableView::mouseDragged(const platform::Event& e) {
    if (pressedRow_ < 0) {
        platform::TableView::mouseDragged(e);
        return;
    }
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    // A press turns into a drag once the pointer is 4 points away in a straight line. An offset of
    // (3, 2) is about 3.6 and does nothing, while (3, 3) is about 4.2 and starts it. Once
    // dragging_ is set, later moves stop here.
    if (pressedRow_ < 0 || dragging_ || std::hypot(p.x - pressedAt_.x, p.y - pressedAt_.y) < 4) return;
    if (platform::Application::shared().currentDraggingSession()) return;
    dragging_ = true;
    std::set<int64_t> rows = selectedRowIndexes();
    // Falls back to the pressed row, so the session has at least one item even with nothing
    // selected.
    if (rows.empty()) rows.insert(pressedRow_);
    if (!writeRows(rows)) return;
    std::vector<platform::DraggingItem> items;
    for (int64_t row : rows) {
        platform::DraggingItem item;
        item.contents[platform::kPasteboardTypeString] = pasteboardWriterForRow(row);
        item.draggingFrame = rectOfRow(row);
        items.push_back(std::move(item));
    }
    beginDraggingSession(std::move(items), e,
                         std::dynamic_pointer_cast<platform::DraggingSource>(shared_from_this()));
}

void ZEUITableView::mouseUp(const platform::Event& e) {
    // A press that became a drag is no click.
    if (dragging_) pressedRow_ = -1;
    platform::TableView::mouseUp(e);
    // Cleared after the base call, since the check at the top needs to know whether this press
    // became a drag.
    dragging_ = false;
}

unsigned ZEUITableView::sourceOperationMaskForDraggingContext(platform::DraggingSession&,
                                                              platform::DraggingContext) {
    // Every operation, inside the application and out of it.
    return platform::kDragOperationEvery;
}

int64_t ZEUITableView::proposedRow(platform::DraggingSession& session) const {
    const Point p = convertPointFromView(session.draggingLocation(), nullptr);
    const int64_t row = rowAtPoint(p);
    // A point on no row proposes the position after the last one, here 100, rather than a negative
    // index.
    return row >= 0 ? row : numberOfRows();
}

unsigned ZEUITableView::draggingEntered(platform::DraggingSession& session) {
    return validateDrop(proposedRow(session),
                        session.draggingSourceOperationMask() & platform::kDragOperationCopy
                            ? platform::kDragOperationCopy
                            : platform::kDragOperationGeneric);
}

unsigned ZEUITableView::draggingUpdated(platform::DraggingSession& session) {
    // Validating again on each update keeps dropRow_ in step with the pointer.
    return draggingEntered(session);
}

bool ZEUITableView::performDragOperation(platform::DraggingSession& session) {
    // The row is worked out afresh from the session's final location, not taken from dropRow_.
    return acceptDrop(proposedRow(session), session.currentOperation());
}

}  // namespace controls
