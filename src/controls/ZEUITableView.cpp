#include "controls/ZEUITableView.h"

#include <cmath>

#include <fmt/format.h>

#include "platform/AppLog.h"
#include "platform/object/Class.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Pasteboard.h"

namespace controls {

using platform::Point;
using platform::Rect;

HX_CLASS(ZEUITableView) {
    c.method("pasteboardWriterForRow:", &ZEUITableView::pasteboardWriterForRow);
    c.method("pasteboardPropertyListForType:", &ZEUITableView::pasteboardPropertyListForType);
}

namespace {

constexpr const char* kDataCellClass = "ZEUIWorkToolBoxCell";

}  // namespace

ZEUITableView::ZEUITableView() {
    allowsMultipleSelection = true;
    usesAlternatingRowBackgroundColors = true;
    registerForDraggedTypes({platform::kPasteboardTypeString});
}

// ---- data-source answers

std::string ZEUITableView::objectValue(const Column& column, int64_t row) const {
    if (isGroupRow(row)) return {};
    if (column.identifier == "order") return fmt::format("{}", row + 1);
    return fmt::format("test-{},{}", column.title, row + 1);
}

std::string ZEUITableView::viewText(const Column& column, int64_t row) const {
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
    dropRow_ = proposedRow;
    dropOperation_ = proposedOperation;
    return platform::kDragOperationCopy;
}

const std::vector<std::string>& ZEUITableView::writableTypesForPasteboard() const {
    static const std::vector<std::string> none;
    HXLOG("writable{}", "()");
    return none;
}

std::string ZEUITableView::pasteboardPropertyListForType(const std::string& type) const {
    HXLOG("type = {}", type);
    return type;
}

std::shared_ptr<platform::Object> ZEUITableView::makeCellView(const Column& column, int64_t row) const {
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
    if (pressedRow_ < 0 || dragging_ || std::hypot(p.x - pressedAt_.x, p.y - pressedAt_.y) < 4) return;
    if (platform::Application::shared().currentDraggingSession()) return;
    dragging_ = true;
    std::set<int64_t> rows = selectedRowIndexes();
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
    return row >= 0 ? row : numberOfRows();
}

unsigned ZEUITableView::draggingEntered(platform::DraggingSession& session) {
    return validateDrop(proposedRow(session),
                        session.draggingSourceOperationMask() & platform::kDragOperationCopy
                            ? platform::kDragOperationCopy
                            : platform::kDragOperationGeneric);
}

unsigned ZEUITableView::draggingUpdated(platform::DraggingSession& session) {
    return draggingEntered(session);
}

bool ZEUITableView::performDragOperation(platform::DraggingSession& session) {
    return acceptDrop(proposedRow(session), session.currentOperation());
}

}  // namespace controls
