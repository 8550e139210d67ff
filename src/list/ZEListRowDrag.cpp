// Dragging the cursor row to another place of the same list. The list does not reorder anything: on
// the drop it tells its delegate the position the row should go before. A sorted or editing list
// refuses, showing why in the drag image.
#include <algorithm>

#include "list/ZEUIListView.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Pasteboard.h"

namespace list {

using platform::Point;
using platform::Rect;

namespace {
constexpr const char* kRowDraggedType = "register_row_dragged_type";
}  // namespace

void ZEUIListView::registerRowDragTypes() {
    registerForDraggedTypes({platform::kPasteboardTypeMultipleTextSelection, kRowDraggedType});
}

// Returns the cursor row's number as the drag text, or nothing when no drag may start. On success
// it also stores the frame that rowDragImage() and the dragging item rely on.
ZEUIListView::Text ZEUIListView::beginRowDrag(const Point& p) {
    if (!candragrow || cursorrow_ < 0) return std::nullopt;
    const int64_t row = rowNumberAtPoint(p);
    // The drag may be started on the cursor row or on a selected row, but what gets dragged is the
    // cursor row in both cases.
    if (row != cursorrow_ && !(dictSelectedData_ && dictSelectedData_->count(row))) return std::nullopt;
    const CellArray cells = cellsWithRow(cursorrow_);
    if (cells.empty() || headerOwner_->getHeaderLeafItems().empty()) return std::nullopt;
    Rect frame = rectList_;
    // The first cell gives the vertical extent; the width is the whole list unless a group layout
    // narrows it below.
    frame.origin.y = cells.front()->bbox().minY();
    frame.size.height = cells.front()->bbox().size.height;
    const int64_t per = std::max<int64_t>(1, groupRows());
    if (type && type->isGroupColumn()) {
        // The group is counted from the first visible row: cursor row 27, first visible row 0 and
        // 10 rows per group give group 2.
        const Rect area = groupAreaAtIndex((cursorrow_ - firstVisibleRow()) / per);
        frame.origin.x = area.minX();
        frame.size.width = area.size.width;
    } else if (type && type->isGroupRow()) {
        const int64_t width = std::max<int64_t>(1, headerOwner_->listWidth);
        // Groups scrolled off to the left are subtracted: with an offset of 640 and a list width
        // of 320, group 2 becomes area 0.
        const Rect area =
            groupAreaAtIndex((cursorrow_ - firstVisibleRow()) / per - headerOwner_->offsetX() / width);
        frame.origin.x = area.minX();
        frame.size.width = area.size.width;
    }
    rowDragFrame_ = frame;
    // Forgets the target of an earlier drag, so a drop without any move reports nothing.
    draggingToRow_ = -1;
    return std::to_string(cursorrow_);
}

bool ZEUIListView::startRowDrag(const platform::Event& e) {
    // A knob drag has priority over a row drag, and a second session is not opened while one is
    // running.
    if (verticalScroller_->isDraggingScrollerKnob || horizontalScroller_->isDraggingScrollerKnob)
        return false;
    if (platform::Application::shared().currentDraggingSession()) return false;
    const Text text = beginRowDrag(convertPointFromView(e.locationInWindow, nullptr));
    if (!text) return false;
    platform::DraggingItem item;
    item.contents[platform::kPasteboardTypeMultipleTextSelection] = *text;
    item.draggingFrame = rowDragFrame_;
    // Must follow beginRowDrag(), since the image takes its size from the frame stored there.
    item.image = rowDragImage();
    beginDraggingSession({std::move(item)}, e,
                         std::dynamic_pointer_cast<platform::DraggingSource>(shared_from_this()));
    return true;
}

// Gives nothing when dragging is allowed. The case with both reasons is tested before the sorted
// one, which would otherwise hide it; the last text covers a refusal in an unsorted list.
ZEUIListView::Text ZEUIListView::rowDragRefusal() const {
    if (allowRowDragging()) return std::nullopt;
    const bool sorted = sorttype && sorttype->sortflag != 0;
    if (sorted && isEditing()) return std::string("处于可编辑或排序状态，不允许行拖拽！");
    if (sorted) return std::string("处于排序状态，不允许行拖拽！");
    return std::string("处于可编辑状态，不允许行拖拽！");
}

std::shared_ptr<platform::Image> ZEUIListView::rowDragImage() {
    // Fractions are cut off, and a minimum of 1 keeps the bitmap from having an empty side.
    const int w = std::max(1, int(rowDragFrame_.size.width)), h = std::max(1, int(rowDragFrame_.size.height));
    platform::Bitmap bitmap(w, h);
    {
        platform::GraphicsContext ctx(bitmap);
        platform::GraphicsContext::Scope scope(ctx);
        const Rect image{{0, 0}, {double(w), double(h)}};
        if (allowRowDragging()) {
            const CellArray cells = cellsWithRow(cursorrow_);
            const auto& leaves = headerOwner_->getHeaderLeafItems();
            const int64_t firstUnlocked = headerOwner_->getLeafLockCols();
            const Rect unlocked = getUnlockColumnDrawArea();
            for (size_t i = 0; i < cells.size() && i < leaves.size(); ++i) {
                const auto& cell = cells[i];
                const Rect saved = cell->bbox();
                // The list's own cells are painted into the image, so each is moved to the image's
                // top for the moment and gets its old box back afterwards. Leaving out the restore
                // would misplace it in the list.
                cell->setBbox(Rect{{double(leaves[i]->x), 0}, saved.size});
                ctx.save();
                // Scrolled columns are clipped to the unlocked area so that they don't paint over
                // the locked ones. With that area starting at 120 and the frame at 20, the clip
                // starts at 100 in the image.
                if (int64_t(i) >= firstUnlocked)
                    ctx.clipToRect(
                        Rect{{unlocked.minX() - rowDragFrame_.minX(), 0}, {unlocked.size.width, double(h)}});
                cell->draw();
                ctx.restore();
                cell->setBbox(saved);
            }
        } else {
            const std::string reason = rowDragRefusal().value_or("");
            ctx.setFillColor(platform::Color::grayColor());
            ctx.fillRect(image);
            platform::TextAttributes attrs;
            if (appearance().font) attrs.font = *appearance().font;
            attrs.foreground = platform::Color::greenColor();
            const platform::AttributedString text(reason, attrs);
            const platform::Size size = text.size();
            text.drawInRect(ctx, Rect{{(double(w) - size.width) / 2, (double(h) - size.height) / 2}, size});
        }
    }
    return platform::Image::fromBitmap(bitmap);
}

// Sets draggingToRow_ to the row the dragged one should go before, or to -1 for no target. A point
// above or below the visible rows keeps the previous target, subject to the limits at the end.
void ZEUIListView::calcDraggingRowAtPoint(const Point& screen) {
    if (dictCells_.empty() || headerOwner_->getHeaderLeafItems().empty()) return;
    const Point p = convertPointFromScreen(screen);
    bool found = false;
    for (size_t i = 0; i < firstColumnCells_.size(); ++i) {
        const Rect box = firstColumnCells_[i]->bbox();
        // Both edges count as inside, so a point on a shared edge belongs to the earlier row,
        // where the search stops.
        if (box.minY() <= p.y && p.y <= box.minY() + box.size.height) {
            // The upper half of a row means before it, the lower half after it. For the cell at
            // index 2, spanning 40 to 60 with first visible row 10, y = 45 gives 12 and y = 55
            // gives 13.
            draggingToRow_ =
                int64_t(i) + firstVisibleRow() + (p.y > box.minY() + box.size.height * 0.5 ? 1 : 0);
            found = true;
            break;
        }
    }
    // A group list adds the offset of the group under the point only to a row found in this pass: a
    // kept target already carries its group.
    const int64_t per = groupRows();
    if (found && type && type->isGroupColumn()) {
        for (int64_t g = 0; g < headerOwner_->groups(); ++g) {
            const Rect area = groupAreaAtIndex(g);
            if (area.minX() <= p.x && p.x < area.maxX()) {
                // The search above yields a row as if in the first group; with 10 rows per group,
                // a point in group 2 turns 13 into 33.
                draggingToRow_ += g * per;
                break;
            }
        }
    } else if (found && type && type->isGroupRow()) {
        const int64_t width = std::max<int64_t>(1, headerOwner_->listWidth);
        for (int64_t g = 0; g < headerOwner_->pageGroups(); ++g) {
            // Here g counts groups from the start of the page, while areas are numbered from the
            // scroll position, hence the subtraction.
            const Rect area = groupAreaAtIndex(g - headerOwner_->offsetX() / width);
            if (area.minX() <= p.x && p.x < area.maxX()) {
                draggingToRow_ += g * per;
                break;
            }
        }
    }
    // A target equal to the row count is valid and means behind the last row.
    if (draggingToRow_ > numberOfRows()) draggingToRow_ = numberOfRows();
    if (draggingToRow_ < -1) draggingToRow_ = -1;
    // Going before itself or before its successor would leave the row where it is: for cursor row
    // 4, targets 4 and 5 both become -1.
    if (draggingToRow_ == cursorrow_ || draggingToRow_ == cursorrow_ + 1) draggingToRow_ = -1;
}

void ZEUIListView::draggingMovedToPoint(const Point& screen) {
    if (!allowRowDragging()) return;
    const int64_t before = draggingToRow_;
    calcDraggingRowAtPoint(screen);
    // Move events come often, so the rows are repainted only when the target has changed.
    if (draggingToRow_ != before) setNeedsDisplayInRect(rectList_);
}

// The result is true even when the delegate was not told, for example without a target. The target
// must still be set here, so this has to run before endRowDrag().
bool ZEUIListView::dropDraggedRow() {
    auto d = delegate();
    if (allowRowDragging() && d && (delegateFlags_ & ZEUIListViewDelegate::kDidMoveToRow) &&
        draggingToRow_ != -1)
        d->moveToRow(*this, draggingToRow_);
    return true;
}

// Dropping the target and repainting removes the insertion line.
void ZEUIListView::endRowDrag() {
    draggingToRow_ = -1;
    setNeedsDisplay(true);
}

void ZEUIListView::drawDraggingRowLine() {
    const int64_t index = draggingToRow_ - firstVisibleRow();
    // No target, or one scrolled out of view, gives an index outside the visible cells, and no
    // line is painted.
    if (index < 0 || index >= int64_t(firstColumnCells_.size())) return;
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    // The system blue.
    if (!draglinecolor) draglinecolor = platform::Color(0, 122 / 255.0, 1);
    double left = rectList_.minX(), right = rectList_.maxX();
    const int64_t per = std::max<int64_t>(1, groupRows());
    if (type && (type->isGroupColumn() || type->isGroupRow())) {
        const int64_t g = type->isGroupColumn() ? index / per : index / per + firstVisibleGroup();
        const Rect area = groupAreaAtIndex(g);
        left = area.minX();
        right = area.maxX();
    }
    const double y = firstColumnCells_[size_t(index)]->bbox().minY();
    ctx->save();
    // The line sits on a row's top edge and its ring reaches 3 above it, so at the first row it
    // would otherwise spill out of the list area.
    ctx->clipToRect(rectList_);
    // The ring of diameter 6 spans left + 2 to left + 8 and the line starts at left + 7, so the
    // two overlap and no gap shows.
    platform::BezierPath path = platform::BezierPath::roundedRect(Rect{{left + 2, y - 3}, {6, 6}}, 3, 3);
    path.moveTo(Point{left + 7, y});
    path.lineTo(Point{right, y});
    ctx->setStrokeColor(*draglinecolor);
    ctx->setLineWidth(2);
    ctx->strokePath(path);
    ctx->restore();
}

// ---- the platform's drag protocol

unsigned ZEUIListView::sourceOperationMaskForDraggingContext(platform::DraggingSession&,
                                                             platform::DraggingContext) {
    return platform::kDragOperationMove;
}

// This source-side callback is what moves the target, since it delivers the screen point;
// draggingUpdated() only answers with the operation.
void ZEUIListView::draggingSessionMovedToPoint(platform::DraggingSession&, const Point& screenPoint) {
    draggingMovedToPoint(screenPoint);
}

unsigned ZEUIListView::draggingEntered(platform::DraggingSession&) {
    return platform::kDragOperationMove;
}

unsigned ZEUIListView::draggingUpdated(platform::DraggingSession&) {
    return platform::kDragOperationMove;
}

bool ZEUIListView::performDragOperation(platform::DraggingSession&) {
    return dropDraggedRow();
}

void ZEUIListView::draggingEnded(platform::DraggingSession&) {
    endRowDrag();
}

}  // namespace list
