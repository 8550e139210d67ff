/*
 * Shows the design library as a column of rows and starts drags from them. Loading pairs each
 * library entry with its image, clears the selection and sizes the view to the sum of the row
 * heights. Drawing, hit testing and the drag frame add up the same row heights, so they agree on
 * where a row lies. A press selects a row, dragging it sends its title, and createObjectWithPoint
 * builds the object from the current selection, so the selection must still stand when the drop
 * arrives. The scroll view owns the table and installs it on its first setFrame.
 */
#include "designer/ZEUIDesignObjectTableView.h"

#include <cmath>

#include "designer/DesignDrawing.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "platform/ui/Pasteboard.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace designer {

HX_CLASS(ZEUIDesignObjectTableView) {
    // getSelectedObject goes through a lambda because it returns a ZEUIDesignObject pointer, which
    // is upcast here to the object type used by dynamic calls.
    c.declare({
        method("getSelectedObject",
               [](const ZEUIDesignObjectTableView& t) {
                   return std::static_pointer_cast<platform::Object>(t.getSelectedObject());
               }),
        method("windowDidLoad", &ZEUIDesignObjectTableView::windowDidLoad),
    });
}

HX_CLASS(ZEUIDesignObjectScrollTableView) {}

namespace {
constexpr const char* kFilenamesTypeDesignObjectTableView = "NSFilenamesPboardType";
}

ZEUIDesignObjectTableView::ZEUIDesignObjectTableView() {
    windowDidLoad();
}

// Can be called again: the rows are replaced as a whole and the selection is dropped, because an
// old index could point at a different entry.
void ZEUIDesignObjectTableView::windowDidLoad() {
    std::vector<Row> rows;
    for (const auto& entry : designLibraryEntries()) rows.push_back({entry, designImage(entry->imageName)});
    designObjects_ = std::move(rows);
    selected_ = -1;
    // Runs after the new rows are in place, since numberOfRows and heightOfRow read them. One
    // header and three entries give 18 + 3 * 36 = 126.
    double height = 0;
    for (int64_t i = 0; i < numberOfRows(); ++i) height += heightOfRow(i);
    setFrameSize({kWidth, height});
    setNeedsDisplay(true);
}

// An index out of range counts as no header, so heightOfRow answers 36 for it.
bool ZEUIDesignObjectTableView::isGroupRow(int64_t row) const {
    return row >= 0 && row < numberOfRows() && designObjects_[row].entry->isGroupHeader();
}

double ZEUIDesignObjectTableView::heightOfRow(int64_t row) const {
    return isGroupRow(row) ? kGroupRowHeight : kRowHeight;
}

// Adds up the rows above. With a header in row 0, row 2 starts at 18 + 36 = 54.
platform::Rect ZEUIDesignObjectTableView::rectOfRow(int64_t row) const {
    double y = 0;
    for (int64_t i = 0; i < row && i < numberOfRows(); ++i) y += heightOfRow(i);
    return {0, y, bounds().width(), heightOfRow(row)};
}

// Each row owns its upper edge but not its lower one, so with a header first y = 18 falls in row
// 1. The x position is not tested.
int64_t ZEUIDesignObjectTableView::rowAtPoint(const platform::Point& p) const {
    double y = 0;
    for (int64_t i = 0; i < numberOfRows(); ++i) {
        const double h = heightOfRow(i);
        if (p.y >= y && p.y < y + h) return i;
        y += h;
    }
    return -1;
}

// A refused row leaves the earlier selection alone; a row that is already selected still returns
// true.
bool ZEUIDesignObjectTableView::selectRow(int64_t row) {
    // Group headers are not selectable.
    if (row < 0 || row >= numberOfRows() || isGroupRow(row)) return false;
    if (selected_ != row) {
        selected_ = row;
        setNeedsDisplay(true);
    }
    return true;
}

std::shared_ptr<ZEUIDesignObject> ZEUIDesignObjectTableView::getSelectedObject() const {
    return selected_ >= 0 && selected_ < numberOfRows() ? designObjects_[selected_].entry : nullptr;
}

// Selecting the row here makes getSelectedObject return the same entry whose title is being
// dragged.
std::optional<std::string> ZEUIDesignObjectTableView::pasteboardWriterForRow(int64_t row) {
    if (row < 0 || row >= numberOfRows() || !designObjects_[row].entry->canDrag()) return std::nullopt;
    selectRow(row);
    return designObjects_[row].entry->title;
}

std::shared_ptr<xbase::ZEUIDesignObjectPacket> ZEUIDesignObjectTableView::createObjectWithPoint(
    const platform::Point& p, const std::shared_ptr<platform::View>& view, int64_t order) {
    return CreateDesignObjectFromLibraryEntry(getSelectedObject(), view, view.get(), order, p);
}

void ZEUIDesignObjectTableView::drawRect(const platform::Rect& dirty) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    ctx->save();
    ctx->setFillColor(platform::Color::blackColor());
    ctx->fillRect(dirty);
    double y = 0;
    for (int64_t i = 0; i < numberOfRows(); ++i) {
        const double h = heightOfRow(i);
        const platform::Rect b{0, y, bounds().width(), h};
        // y moves on before the skip below, or the rows after a skipped one would be drawn too
        // high.
        y += h;
        if (b.y() > dirty.y() + dirty.height() || b.y() + b.height() < dirty.y()) continue;
        const Row& row = designObjects_[i];
        platform::Rect text;
        if (row.entry->isGroupHeader()) {
            ctx->setFillColor(platform::Color(177 / 255.0, 177 / 255.0, 177 / 255.0));
            ctx->fillRect(b);
            text = b.offsetBy(2, 0);
        } else {
            // Alternating backgrounds; the selection in the source-list blue.
            ctx->setFillColor(i == selected_  ? platform::Color::fromRGB255(180, 205, 245)
                              : i % 2 == 0 ? platform::Color::whiteColor()
                                           : platform::Color::fromRGB255(244, 245, 245));
            ctx->fillRect(b);
            // Leaves room for a square icon: in a 36 high row the text starts at 52 and the icon
            // sits at 52 - 8 - 36 = 8.
            text = {b.x() + b.height() + 16, b.y(), b.width() - 8, b.height()};
        }
        // Vertically centred, as a table cell's text sits.
        const platform::AttributedString title(row.entry->title, designText(14, row.entry->canDrag() || row.entry->isGroupHeader()
                                                                                   ? platform::Color::blackColor()
                                                                                   : platform::Color::grayColor()));
        const double th = title.size().height;
        // The floor keeps the offset whole: a 17 high title in a 36 high row sits 9 down, not 9.5.
        title.drawInRect(*ctx, {text.x(), text.y() + std::floor((text.height() - th) / 2), text.width(), th});
        if (row.image)
            row.image->drawInRect(*ctx, {text.x() - 8 - b.height(), b.y(), b.height(), b.height()});
    }
    ctx->restore();
}

void ZEUIDesignObjectTableView::mouseDown(const platform::Event& e) {
    pressed_ = rowAtPoint(convertPointFromView(e.locationInWindow, nullptr));
    dragging_ = false;
    selectRow(pressed_);
}

void ZEUIDesignObjectTableView::mouseDragged(const platform::Event& e) {
    // One press starts at most one session; the flag is cleared by the next mouseDown.
    if (dragging_ || pressed_ < 0) return;
    auto title = pasteboardWriterForRow(pressed_);
    if (!title) return;
    dragging_ = true;
    platform::DraggingItem item;
    item.contents[platform::kPasteboardTypeString] = *title;
    item.draggingFrame = rectOfRow(pressed_);
    // The session takes a DraggingSource, so the shared pointer is cross-cast from the view side
    // of the class while sharing its ownership.
    beginDraggingSession({item}, e, std::dynamic_pointer_cast<platform::DraggingSource>(shared_from_this()));
}

unsigned ZEUIDesignObjectTableView::sourceOperationMaskForDraggingContext(platform::DraggingSession&,
                                                                          platform::DraggingContext context) {
    // The title means something just to this application's canvas, so other applications are
    // offered no operation.
    return context == platform::DraggingContext::kWithinApplication ? platform::kDragOperationEvery
                                                                    : platform::kDragOperationNone;
}

ZEUIDesignObjectScrollTableView::ZEUIDesignObjectScrollTableView()
    : table_(std::make_shared<ZEUIDesignObjectTableView>()) {
    table_->registerForDraggedTypes({kFilenamesTypeDesignObjectTableView});
}

void ZEUIDesignObjectScrollTableView::setFrame(const platform::Rect& frame) {
    // The parts of a scroll view are made once it is shared, which the dock machinery does first.
    if (!documentView()) {
        setHasVerticalScroller(true);
        setAutohidesScrollers(true);
        setDocumentView(table_);
    }
    platform::ScrollView::setFrame(frame);
    // The table is at least 240 wide and keeps the height windowDidLoad gave it: a 200 wide frame
    // gives 240, a 400 wide one 400.
    table_->setFrameSize({std::max(frame.width(), ZEUIDesignObjectTableView::kWidth), table_->frame().height()});
}

}  // namespace designer
