// The header's mouse: a press on a column's edge strip resizes it (never below 3 points; a
// proportional pair keeps its sum), a press inside an unlocked column arms a move that advances one
// place per drag step under the column's floating image, a click sorts, a double click on an edge
// fits the column, a right click asks for the menu. And the floating image itself.
#include <algorithm>
#include <cmath>

#include "list/ListPointTests.h"
#include "list/ListShellServices.h"
#include "list/ZEUIListHeaderView.h"
#include "list/ZEUIListView.h"
#include "platform/AppLog.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"

namespace list {

using platform::Point;
using platform::Rect;

HX_CLASS(ZEUIDraggingHeaderView) {
    c.declare({
        property("dataRows", &ZEUIDraggingHeaderView::dataRows),
        property("headerHeight", &ZEUIDraggingHeaderView::headerHeight),
    });
}

// Searches depth first and tests an item's own strip before its children's, so a group wins where
// its edge coincides with that of its last child. The strips are half open: a point on the right
// or bottom limit does not count. A null item, or no hit, gives null.
ZEUIListHeaderView::ItemRef ZEUIListHeaderView::findItemCursorSizeWithParent(const ItemRef& item,
                                                                             const Point& p) {
    if (!item) return nullptr;
    const Rect strip = item->getSeparaotrCursorArea(false);
    if (p.x >= strip.minX() && p.x < strip.maxX() && p.y >= strip.minY() && p.y < strip.maxY()) return item;
    for (const auto& child : item->childHeaderItems)
        if (!child->column->hidden)
            if (auto found = findItemCursorSizeWithParent(child, p)) return found;
    return nullptr;
}

void ZEUIListHeaderView::mouseDown(const platform::Event& e) {
    HXLOG("click:{}", e.clickCount);
    auto list = listbody();
    const Point raw = convertPointFromView(e.locationInWindow, nullptr);
    if (list && list->multilevel && delegate())
        for (const auto& leaf : getHeaderLeafItems())
            if (leaf->ptInExpand(raw)) {
                // A press on the expand mark arms neither a move nor a resize; mouseUp tests the
                // same spot and tells the delegate.
                ZEUIView::mouseDown(e);
                return;
            }
    // The second press of a double click arms nothing; mouseUp reads the click count itself.
    if (e.clickCount != 1 || !list) return;
    selectItem = -1;
    isDragging = false;
    dragFlag = 0;
    // The raw point is kept for measuring drag distances, while p is shifted into the first group
    // for hit tests, because the items hold positions for that group alone.
    ptMouseDown = ptMouseLast = raw;
    const Point p = mappedtoFirstVisibleGroup(raw);
    for (size_t i = 0; i < listHeaderTopItems.size(); ++i) {
        const auto& item = listHeaderTopItems[i];
        if (item->column->hidden) continue;
        const Rect press{{double(item->x), bounds().minY()}, {double(item->width()), bounds().size.height}};
        if (list->adjustcolumn)
            if (auto found = findItemCursorSizeWithParent(item, p)) {
                // The edge of a group resizes the group's last leaf.
                while (!found->childHeaderItems.empty()) {
                    auto next = found->childHeaderItems.back();
                    // Goes down one level per pass to the rightmost visible child. If all children
                    // are hidden the plain last one is kept, so the descent still ends at a leaf.
                    for (auto it = found->childHeaderItems.rbegin(); it != found->childHeaderItems.rend();
                         ++it)
                        if (!(*it)->column->hidden) {
                            next = *it;
                            break;
                        }
                    found = next;
                }
                const auto& leaves = getHeaderLeafItems();
                // For a resize selectItem is an index among the leaves, for a move an index among
                // the top items; dragFlag 1 or 2 says which. Read one without the other and the
                // wrong column is changed. A leaf that is not found gives -1, which mouseDragged
                // ignores.
                selectItem = std::find(leaves.begin(), leaves.end(), found) - leaves.begin();
                if (selectItem >= int64_t(leaves.size())) selectItem = -1;
                dragFlag = 1;
                // The width at the press is kept so that each drag step is computed from the
                // start, and truncation does not add up over many events.
                tempDragSize = found->width();
                HXLOG("准备调整列宽 column:{} name:{}", selectItem, item->column->caption.value_or(""));
                break;
            }
        if (selectItem == -1 && list->candragcolumn && containsInclusive(press, p) &&
            int64_t(i) >= getLeafLockCols()) {
            dragFlag = 2;
            selectItem = int64_t(i);
            HXLOG("准备拖拽列 column:{} name:{}", i, item->column->caption.value_or(""));
            break;
        }
    }
    if (selectItem >= 0) {
        setNeedsDisplay(true);
        list->setNeedsDisplayInRect(list->bodyframe());
    }
}

void ZEUIListHeaderView::mouseDragged(const platform::Event& e) {
    auto list = listbody();
    if (!list || (!list->adjustcolumn && !list->candragcolumn)) {
        ZEUIView::mouseDragged(e);
        return;
    }
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    if (dragFlag == 2) {
        if (selectItem < 0 || selectItem >= int64_t(listHeaderTopItems.size())) return;
        auto item = listHeaderTopItems[size_t(selectItem)];
        // The first drag event with a move armed brings up the image; later events find it visible
        // and just shift it. isDragging also stops mouseUp from taking the release for a sorting
        // click.
        if (!list->draggingHeader() || list->draggingHeader()->isHidden()) {
            list->beginDraggingHeader(item);
            isDragging = true;
        }
        resetCacheData();
        int64_t K = getLeafLockCols();
        // A tree without locked columns still gets a left limit of 1, so no column can be moved
        // left into place 0.
        if (K == 0) K = (list->isTree() || list->isQuoteTree()) ? 1 : 0;
        const int64_t old = selectItem;
        const double left = double(item->x), right = left + double(item->width());
        // A swap needs the pointer past the column's edge and moving that way. Take a column at
        // 100, 40 wide, dragged right to 141 over a neighbour 200 wide: it now lies at 300. At 145
        // the pointer is left of it, and without the direction test the column would jump straight
        // back.
        if (p.x < ptMouseLast.x && p.x < left && selectItem > K) {
            std::swap(listHeaderTopItems[size_t(selectItem)], listHeaderTopItems[size_t(selectItem - 1)]);
            --selectItem;
        } else if (p.x > ptMouseLast.x && p.x > right &&
                   selectItem < int64_t(listHeaderTopItems.size()) - 1) {
            std::swap(listHeaderTopItems[size_t(selectItem)], listHeaderTopItems[size_t(selectItem + 1)]);
            ++selectItem;
        }
        // The swap changes the order of the leaves, so the cached leaf list, name map and indexes
        // must go before the list lays itself out from them.
        if (selectItem != old) {
            resetCacheData();
            list->draggingHeaderToColumn(selectItem, old);
        }
        if (p.x != ptMouseLast.x)
            if (const auto& image = list->draggingHeader()) {
                Rect f = image->frame();
                f.origin.x += p.x - ptMouseLast.x;
                image->setFrame(f);
                image->setNeedsDisplay(true);
            }
    } else if (dragFlag == 1) {
        const auto& leaves = getHeaderLeafItems();
        if (selectItem < 0 || selectItem >= int64_t(leaves.size())) return;
        auto leaf = leaves[size_t(selectItem)];
        isDragging = true;
        // Marks that widths were changed by hand; reviseColumnInitWidth does nothing without it,
        // and the new widths would not be saved.
        colwidthChanged = true;
        const bool shared = list->proportionwidth || (list->type && list->type->isGroupColumn());
        if (!shared) {
            // Pressed at 200 on a column 80 wide, a pointer at 150 gives 30; at 110 the result is
            // -10 and the width becomes 3.
            int64_t w = int64_t(std::trunc(p.x + double(tempDragSize) - ptMouseDown.x));
            if (w <= 2) w = 3;
            leaf->column->width = w;
        } else if (selectItem + 1 < int64_t(leaves.size())) {
            auto next = leaves[size_t(selectItem + 1)];
            // The neighbour's starting width is taken once per gesture, with 0 meaning not taken
            // yet; mouseUp sets it back to 0. Taking it on each event would apply the distance
            // from the press again and again.
            if (tempDragSize2 == 0) tempDragSize2 = next->width();
            const int64_t d = int64_t(std::trunc(p.x - ptMouseDown.x));
            // With widths 80 and 60, a shift of 56 gives 136 and 4; a shift of 57 would leave 3
            // and is ignored, so both keep their last widths. The sum stays 140.
            if (d != 0 && tempDragSize + d >= 4 && tempDragSize2 - d >= 4) {
                leaf->column->width = tempDragSize + d;
                next->column->width = tempDragSize + tempDragSize2 - leaf->column->width;
                // Shared layouts compute widths from initWidth, so without this the next layout
                // would undo the drag. Every leaf is updated because the shares count against the
                // total of them all.
                for (const auto& l : leaves) l->column->initWidth = l->column->width;
            }
        }
        reCalColumnWidth();
    }
    ptMouseLast = p;
    list->flashLayout();
}

void ZEUIListHeaderView::mouseUp(const platform::Event& e) {
    HXLOG("click:{}", e.clickCount);
    auto list = listbody();
    if (!list) return;
    if (dragFlag != 0) list->endDraggingHeader();
    tempDragSize = tempDragSize2 = 0;
    const Point raw = convertPointFromView(e.locationInWindow, nullptr);
    auto d = delegate();
    if (list->multilevel && d)
        for (const auto& leaf : getHeaderLeafItems())
            if (leaf->ptInExpand(raw)) {
                d->clickExpandHeaderColumn(leaf->column, leaf->column->expand);
                return;
            }
    // A press that armed a move but never moved still counts as a click here. A resize does not,
    // even if the pointer stayed still.
    if (e.clickCount == 1 && dragFlag != 1 && !isDragging && d) {
        const Point p = mappedtoFirstVisibleGroup(raw);
        for (const auto& leaf : getHeaderLeafItems()) {
            const Rect r{{double(leaf->x), double(leaf->y)}, {double(leaf->width()), double(leaf->height)}};
            if (!(p.x >= r.minX() && p.x <= r.maxX() && p.y >= r.minY() && p.y < r.maxY())) continue;
            // With adjustcolumn off the edge strip arms no resize, so it is tested again here: a
            // click on it does not sort in that case either. The first leaf containing the point
            // settles the search.
            const Rect strip = leaf->getSeparaotrCursorArea(false);
            if (!(p.x >= strip.minX() && p.x < strip.maxX() && p.y >= strip.minY() && p.y < strip.maxY())) {
                d->clickHeaderColumn(leaf->column, raw);
                // Must follow the delegate's call, which may change the list's sort field and
                // direction; the marks are read from those.
                refreshLeafItemSortStatus();
                ListShellServices::current().userActionOf(*this, "点击表头列:" + leaf->column->caption.value_or(""));
            }
            break;
        }
    } else if (e.clickCount > 1 && list->adjustcolumn) {
        const auto& leaves = getHeaderLeafItems();
        for (size_t i = 0; i < leaves.size(); ++i) {
            const Rect strip = leaves[i]->getSeparaotrCursorArea(false);
            if (!(raw.x >= strip.minX() && raw.x < strip.maxX() && raw.y >= strip.minY() &&
                  raw.y < strip.maxY()))
                continue;
            if (list->proportionwidth && int64_t(i) == int64_t(listHeaderTopItems.size()) - 1) continue;
            const int64_t w = list->fitcolumnWidthWithFieldName(leaves[i]->column->nameText());
            // A result of 0 or less leaves the column as it is. Otherwise the wider of the two
            // wins: 52 from the list and 64 from the header's fit area give 64.
            if (w > 0) {
                const int64_t fit = int64_t(leaves[i]->getFitArea().width);
                leaves[i]->column->width = fit > w ? fit : w;
                flashLayout();
                list->flashLayout();
            }
            break;
        }
    }
    selectItem = -1;
    isDragging = false;
    dragFlag = 0;
    setNeedsDisplay(true);
    list->setNeedsDisplayInRect(list->bodyframe());
}

// The delegate is asked even when the point lies beyond the columns; it then receives a null
// column. On a border shared by two columns the left one is taken.
void ZEUIListHeaderView::rightMouseUp(const platform::Event& e) {
    auto d = delegate();
    if (!d) return;
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    std::shared_ptr<ZEColumn> column;
    for (const auto& item : listHeaderTopItems)
        if (!item->column->hidden && p.x >= double(item->x) && p.x <= double(item->x + item->width())) {
            column = item->column;
            break;
        }
    d->contextMenuHeaderColumn(column, p);
}

// No value means that no cursor rectangle is set at all. During a resize the shape stays fixed,
// even when the pointer runs off the narrow strip.
std::optional<platform::Cursor> ZEUIListHeaderView::cursorAtPoint(const Point& raw) {
    auto list = listbody();
    if (!list || !list->adjustcolumn || listWidth == 0) return std::nullopt;
    if (dragFlag == 1) return platform::Cursor::kResizeLeftRight;
    const Point p = mappedtoFirstVisibleGroup(raw);
    for (size_t i = 0; i < listHeaderTopItems.size(); ++i) {
        const auto& item = listHeaderTopItems[i];
        if (item->column->hidden || !findItemCursorSizeWithParent(item, p)) continue;
        // The last column of a proportional or group-column list has no edge to drag.
        const bool last = i + 1 == listHeaderTopItems.size();
        if (last && (list->proportionwidth || (list->type && list->type->isGroupColumn()))) break;
        return platform::Cursor::kResizeLeftRight;
    }
    return platform::Cursor::kArrow;
}

void ZEUIListHeaderView::resetCursorRects() {
    discardCursorRects();
    auto w = window();
    const Point p = w ? convertPointFromView(w->mouseLocationOutsideOfEventStream(), nullptr) : ptMouseLast;
    // One rectangle covers the whole header with the cursor for the present pointer position,
    // which is why mouseMoved and mouseExited have to rebuild it.
    if (auto cursor = cursorAtPoint(p)) addCursorRect(bounds(), *cursor);
    ZEUIView::resetCursorRects();
}

void ZEUIListHeaderView::mouseMoved(const platform::Event& e) {
    ZEUIView::mouseMoved(e);
    resetCursorRects();
}

void ZEUIListHeaderView::mouseExited(const platform::Event& e) {
    ZEUIView::mouseExited(e);
    resetCursorRects();
}

// ---- the floating image

ZEUIDraggingHeaderView::ZEUIDraggingHeaderView() {
    // The alpha of 0.4 lets the columns underneath show through. drawRect dereferences backcolor
    // directly, so it has to hold a value.
    appearance().backcolor = platform::Color(1, 1, 1, 0.4);
}

void ZEUIDraggingHeaderView::drawRect(const Rect& dirty) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const Rect b = bounds();
    ctx->setFillColor(*appearance().backcolor);
    ctx->fillRect(b.intersection(dirty));
    const double w = appearance().borderwidth;
    // The item is held weakly: once it is gone the header band stays blank, while the cells below
    // are still drawn.
    if (auto item = headerItem.lock()) {
        ctx->save();
        ctx->clipToRect(dirty.intersection(Rect{b.origin, {b.size.width, double(headerHeight)}}));
        item->draw(-item->x, true, true, false);
        ctx->restore();
    }
    ctx->save();
    ctx->clipToRect(dirty.intersection(Rect{{b.minX(), b.minY() + double(headerHeight) + w},
                                            {b.size.width, b.size.height - double(headerHeight) - 2 * w}}));
    for (int64_t i = 0; i < dataRows && i < int64_t(columnCells.size()); ++i) {
        const auto& cell = columnCells[size_t(i)];
        // These cells are also the list's own. The box is moved to the image's left edge for this
        // one draw and put back afterwards, or the list would go on using the shifted position.
        const Rect saved = cell->bbox();
        Rect moved = saved;
        moved.origin.x = 0;
        cell->setBbox(moved);
        cell->draw();
        cell->setBbox(saved);
    }
    ctx->restore();
    if (appearance().bordercolor && w > 0) {
        ctx->setStrokeColor(*appearance().bordercolor);
        ctx->setLineWidth(w);
        // Inset by half the line width, because a stroke is centred on its path: at width 2 the
        // path runs 1 inside and the line fills 0 to 2.
        ctx->strokeRect(Rect{{b.minX() + w / 2, b.minY() + w / 2}, {b.size.width - w, b.size.height - w}});
    }
}

// ---- the list's side of a column move

std::shared_ptr<ZEUIDraggingHeaderView> ZEUIListView::beginDraggingHeader(
    const std::shared_ptr<ZEListHeaderItem>& item) {
    // The image view is created on the first move and then reused. For a group it shows the cells
    // of the first leaf alone, though its frame is as wide as the whole group.
    if (!item) return nullptr;
    if (!draggingHeader_) {
        draggingHeader_ = std::make_shared<ZEUIDraggingHeaderView>();
        addSubview(draggingHeader_);
    }
    auto header = headerOwner_;
    auto& image = *draggingHeader_;
    image.appearance().forecolor = header->appearance().forecolor;
    image.appearance().bordercolor = platform::Color::grayColor();
    image.appearance().borderwidth = std::max(1.0, appearance().borderwidth);
    image.headerHeight = int64_t(header->frame().size.height);
    image.headerItem = item;
    image.columnCells.clear();
    std::vector<std::shared_ptr<ZEListHeaderItem>> leaves;
    item->getLeafItem(leaves);
    if (!leaves.empty())
        if (auto it = dictCells_.find(leaves.front()->column->nameRef()); it != dictCells_.end())
            image.columnCells = it->second;
    // With 100 rows and row 20 at the top this gives 80; drawRect also stops at the number of
    // cells there are.
    image.dataRows = numberOfRows() - firstVisibleRow();
    image.setFrame(Rect{{double(item->x), header->frame().minY()},
                        {double(item->width()), header->frame().size.height + rectList_.size.height}});
    image.setHidden(false);
    image.setNeedsDisplay(true);
    return draggingHeader_;
}

// The image is hidden, not removed; being hidden is what makes mouseDragged set it up afresh for
// the next move.
void ZEUIListView::endDraggingHeader() {
    if (draggingHeader_) draggingHeader_->setHidden(true);
    setNeedsDisplay(true);
}

void ZEUIListView::draggingHeaderToColumn(int64_t to, int64_t from) {
    (void)to, (void)from;
    // The cells belong to their columns: a new place is a new layout and placement.
    const bool saved = notRequest_;
    // Held during the layout because a moved column needs no new data. The former value is put
    // back instead of false, so a caller that had already stopped requests keeps them stopped.
    notRequest_ = true;
    flashLayout();
    notRequest_ = saved;
    getQueryFieldNames();
}

}  // namespace list
