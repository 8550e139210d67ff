#include "controls/ZEUITableView.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "platform/AppLog.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/Class.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Application.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Pasteboard.h"

namespace controls {

using platform::Color;
using platform::Point;
using platform::Rect;

HX_CLASS(ZEUITableView) {
    c.property("rowHeight", &ZEUITableView::rowHeight);
    c.property("allowsMultipleSelection", &ZEUITableView::allowsMultipleSelection);
    c.method("numberOfRows", &ZEUITableView::numberOfRows);
    c.method("isGroupRow:", &ZEUITableView::isGroupRow);
    c.method("shouldSelectRow:", &ZEUITableView::shouldSelectRow);
    c.method("shouldReorderColumn:toColumn:", &ZEUITableView::shouldReorderColumn);
    c.method("pasteboardWriterForRow:", &ZEUITableView::pasteboardWriterForRow);
    c.method("pasteboardPropertyListForType:", &ZEUITableView::pasteboardPropertyListForType);
}

namespace {

constexpr const char* kCellViewClass = "ZEUIWorkToolBoxCellView";
const Color kGroupBand = Color::fromRGB255(226, 230, 236);
const Color kSelected = Color::fromRGB255(90, 129, 210);

platform::Font cellFont() {
    return platform::Font("Helvetica Neue", 14);
}

}  // namespace

ZEUITableView::ZEUITableView() {
    registerForDraggedTypes({platform::kPasteboardTypeString});
}

void ZEUITableView::addTableColumn(const std::string& identifier, const std::string& title, double width) {
    columns_.push_back({identifier, title, width});
    sizeToFit();
}

bool ZEUITableView::moveColumn(int64_t column, int64_t toColumn) {
    const auto n = static_cast<int64_t>(columns_.size());
    if (column < 0 || toColumn < 0 || column >= n || toColumn >= n || column == toColumn) return false;
    if (!shouldReorderColumn(column, toColumn)) return false;
    Column moved = columns_[static_cast<size_t>(column)];
    columns_.erase(columns_.begin() + column);
    columns_.insert(columns_.begin() + toColumn, std::move(moved));
    setNeedsDisplay(true);
    return true;
}

void ZEUITableView::sizeToFit() {
    double width = 0;
    for (const auto& c : columns_) width += c.width;
    setFrameSize({width, headerHeight + static_cast<double>(numberOfRows()) * rowHeight});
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
    auto view = platform::Class::createNamed(kCellViewClass);
    if (!view) return nullptr;
    const platform::Value text[] = {platform::Value(viewText(column, row))};
    view->performSelector("setText:", text);
    if (isGroupRow(row)) {
        const platform::Value yes[] = {platform::Value(true)};
        view->performSelector("setIsGroupRow:", yes);
    }
    return view;
}

// ---- selection and geometry

void ZEUITableView::selectRow(int64_t row, bool extend) {
    if (row < 0 || row >= numberOfRows() || !shouldSelectRow(row)) return;
    if (!extend || !allowsMultipleSelection) selection_.clear();
    selection_.insert(row);
    setNeedsDisplay(true);
}

Rect ZEUITableView::rectOfRow(int64_t row) const {
    return Rect(0, headerHeight + static_cast<double>(row) * rowHeight, bounds().width(), rowHeight);
}

Rect ZEUITableView::visibleRows() const {
    const Rect v = visibleRect();
    return v.isEmpty() ? bounds() : v;
}

int64_t ZEUITableView::floatingGroupRow() const {
    const Rect v = visibleRows();
    const double top = v.y() + headerHeight;
    const auto first = static_cast<int64_t>(std::floor((top - headerHeight) / rowHeight));
    if (first <= 0) return -1;
    const int64_t group = std::min(first, numberOfRows() - 1) / 5 * 5;
    // The group's own row still shows in place: nothing floats over it.
    return rectOfRow(group).y() >= top ? -1 : group;
}

int64_t ZEUITableView::rowAtPoint(const Point& p) const {
    const Rect v = visibleRows();
    if (const int64_t floating = floatingGroupRow();
        floating >= 0 && p.y >= v.y() + headerHeight && p.y < v.y() + headerHeight + rowHeight)
        return floating;
    if (p.y < headerHeight || p.y < v.y() + headerHeight) return -1;
    const auto row = static_cast<int64_t>(std::floor((p.y - headerHeight) / rowHeight));
    return row >= 0 && row < numberOfRows() ? row : -1;
}

double ZEUITableView::columnX(int64_t column) const {
    double x = 0;
    for (int64_t i = 0; i < column && i < static_cast<int64_t>(columns_.size()); ++i)
        x += columns_[static_cast<size_t>(i)].width;
    return x;
}

int64_t ZEUITableView::columnAtPoint(const Point& p) const {
    double x = 0;
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (p.x >= x && p.x < x + columns_[i].width) return static_cast<int64_t>(i);
        x += columns_[i].width;
    }
    return -1;
}

// ---- drawing

void ZEUITableView::drawCellText(const std::string& text, const Rect& rect, bool selected) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx || text.empty()) return;
    platform::TextAttributes attrs;
    attrs.font = cellFont();
    attrs.foreground = selected ? Color::whiteColor() : Color::blackColor();
    attrs.paragraph.alignment = platform::TextAlignment::kLeft;
    attrs.paragraph.lineBreakMode = platform::LineBreakMode::kTruncatingTail;
    platform::AttributedString s(text, attrs);
    const double h = s.size().height;
    s.drawInRect(*ctx, Rect(rect.x() + 4, rect.y() + (rect.height() - h) / 2, rect.width() - 8, h));
}

bool ZEUITableView::drawCellViews(int64_t row, const Rect& r) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx || !platform::Class::named(kCellViewClass)) return false;
    // A group row is one view across the table; other rows one view per column.
    const size_t count = isGroupRow(row) ? std::min<size_t>(1, columns_.size()) : columns_.size();
    for (size_t i = 0; i < count; ++i) {
        auto view = std::dynamic_pointer_cast<platform::View>(makeCellView(columns_[i], row));
        if (!view) return false;
        const Rect cell = isGroupRow(row)
                              ? r
                              : Rect(columnX(static_cast<int64_t>(i)), r.y(), columns_[i].width, r.height());
        view->setFrame(Rect(0, 0, cell.width(), cell.height()));
        // The view draws itself into the cell, as it would as a subview at that place.
        ctx->save();
        ctx->translate(cell.x(), cell.y());
        ctx->clipToRect(view->bounds());
        view->drawRect(view->bounds());
        ctx->restore();
    }
    return true;
}

void ZEUITableView::drawRow(int64_t row, const Rect& r, bool floating) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    if (drawCellViews(row, r)) return;
    if (isGroupRow(row)) {
        // A group row is one band across the table with its text.
        ctx->setFillColor(kGroupBand);
        ctx->fillRect(r);
        if (floating) {
            ctx->setFillColor(Color::fromRGB255(180, 186, 196));
            ctx->fillRect(Rect(r.x(), r.maxY() - 1, r.width(), 1));
        }
        drawCellText(viewText(columns_.empty() ? Column{} : columns_.front(), row), r, false);
        return;
    }
    const bool selected = selection_.contains(row);
    ctx->setFillColor(selected ? kSelected
                               : (row % 2 ? Color::fromRGB255(245, 245, 245) : Color::whiteColor()));
    ctx->fillRect(r);
    for (size_t i = 0; i < columns_.size(); ++i) {
        const Rect cell(columnX(static_cast<int64_t>(i)), r.y(), columns_[i].width, r.height());
        drawCellText(viewText(columns_[i], row), cell, selected);
    }
}

void ZEUITableView::drawRect(const Rect& dirty) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const Rect v = visibleRows();
    const auto first =
        std::max<int64_t>(0, static_cast<int64_t>(std::floor((dirty.y() - headerHeight) / rowHeight)));
    const auto last = std::min<int64_t>(
        numberOfRows() - 1, static_cast<int64_t>(std::ceil((dirty.maxY() - headerHeight) / rowHeight)) - 1);
    for (int64_t row = first; row <= last; ++row) drawRow(row, rectOfRow(row), false);
    // The group of the first visible rows floats at their top; the header floats above it.
    if (const int64_t floating = floatingGroupRow(); floating >= 0)
        drawRow(floating, Rect(0, v.y() + headerHeight, bounds().width(), rowHeight), true);
    const Rect header(0, v.y(), bounds().width(), headerHeight);
    ctx->setFillColor(Color::fromRGB255(236, 236, 236));
    ctx->fillRect(header);
    ctx->setFillColor(Color::fromRGB255(200, 200, 200));
    ctx->fillRect(Rect(0, header.maxY() - 1, header.width(), 1));
    for (size_t i = 0; i < columns_.size(); ++i) {
        const double x = columnX(static_cast<int64_t>(i));
        ctx->setFillColor(Color::fromRGB255(200, 200, 200));
        ctx->fillRect(Rect(x + columns_[i].width - 1, header.y() + 3, 1, headerHeight - 6));
        drawCellText(columns_[i].title, Rect(x, header.y(), columns_[i].width, headerHeight), false);
    }
}

// ---- events

void ZEUITableView::mouseDown(const platform::Event& e) {
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    pressedAt_ = p;
    dragging_ = false;
    pressedColumn_ = -1;
    pressedRow_ = -1;
    if (p.y < visibleRows().y() + headerHeight) {
        pressedColumn_ = columnAtPoint(p);
        return;
    }
    pressedRow_ = rowAtPoint(p);
    const bool extend = e.hasModifier(platform::kModifierCommand) || e.hasModifier(platform::kModifierShift);
    selectRow(pressedRow_, extend);
}

void ZEUITableView::mouseDragged(const platform::Event& e) {
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    if (pressedRow_ < 0 || dragging_ || std::hypot(p.x - pressedAt_.x, p.y - pressedAt_.y) < 4) return;
    if (platform::Application::shared().currentDraggingSession()) return;
    dragging_ = true;
    std::set<int64_t> rows = selection_;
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
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    if (pressedColumn_ >= 0) {
        const int64_t target = columnAtPoint(p);
        if (target >= 0 && target != pressedColumn_) moveColumn(pressedColumn_, target);
    }
    pressedColumn_ = -1;
    pressedRow_ = -1;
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
