// The drawing of the list body in its fixed order: row backgrounds (flash, cursor, selection, hover,
// stripes, locked and row-header areas), the cells column by column clipped to the locked and the
// scrolling areas, grid, group and divider lines, and the list's own scroll knobs.
#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "cells/CellSupport.h"
#include "cells/ZETextCell.h"
#include "list/ZEUIListView.h"
#include "page/ZEUIPage.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"

namespace list {

using platform::Color;
using platform::Point;
using platform::Rect;

namespace {

// Paints the list body back to front: row backgrounds, cells, grid and divider lines, then the
// scroll knobs. drawRect sets the outer clip and calls the passes in that order, so a later pass
// covers an earlier one. Rows take their height and vertical place from the boxes of already laid
// out cells, with the first visible row as the offset from cell index to row number. Locked and
// scrolling columns share one walk over the leaf columns, which swaps the clip when it reaches the
// first unlocked leaf. The passes share the current graphics context, so each save needs its
// restore on early exits too.
double trunc0(double v) {
    return std::trunc(v);
}

// The cell colour as the cells hold it: red in the low byte, alpha in the high one; 0 for none.
uint64_t cellColor(const std::optional<Color>& c) {
    // No colour and fully transparent black both come out as 0, so a cell cannot tell them apart.
    // Opaque red gives 255 in the low byte and 255 in the high one, 0xFF0000FF; a component of 0.5
    // is cut from 127.5 to 127.
    if (!c) return 0;
    auto byte = [](double v) { return uint64_t(std::clamp(v, 0.0, 1.0) * 255.0); };
    return byte(c->red()) | byte(c->green()) << 8 | byte(c->blue()) << 16 | byte(c->alpha()) << 24;
}

// A plain text cell without borders, picture or a flash border, whose text and flag boxes lie in its box,
// draws nothing outside it (its text clips itself to its text box): it needs no clip of its own. Any
// other cell is clipped to its box. The boxes are laid out first, as the cell's draw would.
bool drawsWithinBox(cells::ZEBaseCell& cell) {
    // The exact type is compared, so a subclass of the text cell, which may draw more, is clipped
    // like any other cell.
    if (typeid(cell) != typeid(cells::ZETextCell)) return false;
    auto& t = static_cast<cells::ZETextCell&>(cell);
    if ((t.borderFlag & 15) != 0 || t.bgimage || !t.isPermission()) return false;
    // This changes the cell: the layout is done here and the flag cleared. Without it the boxes
    // tested below could be stale.
    if (t.needcalc) {
        t.calcItemBox();
        t.needcalc = false;
    }
    if (t.timerChangeCounter > 0 && t.remindMode == 1) return false;
    const Rect box = t.bbox();
    // Testing the unraised box would let a text that starts at the very top of its cell pass,
    // although it is drawn 1.5 above it.
    Rect text = t.textrect;
    // As the cell draws its text: raised by 1.5 from 7 points up.
    if (t.fontsize() >= 7) text.origin.y -= 1.5;
    auto inside = [&](const Rect& r) { return r.isEmpty() || box.contains(r); };
    return inside(text) && (t.flagPos == 0 || inside(t.markBox()));
}

}  // namespace

// One unit wider than the locked columns, so that a line on their right edge still falls inside
// the clip. With a lockWidth of 100 this area spans 101 while the scrolling one starts at 100, an
// overlap of one unit.
Rect ZEUIListView::getLockColumnDrawArea() const {
    return Rect{rectList_.origin, {double(headerOwner_->lockWidth + 1), rectList_.size.height}};
}

// Without locked leaf columns this is the whole list area; otherwise the locked width is taken off
// the left and the right edge stays where it was.
Rect ZEUIListView::getUnlockColumnDrawArea() const {
    Rect r = rectList_;
    if (headerOwner_->getLeafLockCols() > 0) {
        r.origin.x += double(headerOwner_->lockWidth);
        r.size.width -= double(headerOwner_->lockWidth);
    }
    return r;
}

// Null when the list sits on no ZEUIPage, so callers must cope with a missing sheet. The list
// itself has to be owned by a shared_ptr, or shared_from_this throws.
std::shared_ptr<widgets::ZEWStyleSheet> ZEUIListView::pageStyleSheet() const {
    auto self = std::const_pointer_cast<ZEUIListView>(
        std::static_pointer_cast<const ZEUIListView>(shared_from_this()));
    auto host = std::dynamic_pointer_cast<page::ZEUIPage>(self->page());
    return host ? host->wstylesheet : nullptr;
}

// Gives the background box of one row, or an empty box for a row out of view or without a laid out
// cell; the fill in drawRowBackground skips empty boxes, so callers need not test the row first.
// lastRight is the right edge of the last column and matters in the ungrouped layout alone.
Rect ZEUIListView::rowArea(int64_t row, double lastRight) {
    const int64_t first = firstVisibleRow();
    if (row < first || row > lastVisibleRow() || row >= numberOfRows() ||
        row - first >= int64_t(firstColumnCells_.size()))
        return {};
    const Rect box = firstColumnCells_[size_t(row - first)]->bbox();
    if (type && type->isGroupColumn()) {
        Rect r = box;
        // Rows run on from one group to the next: with 20 rows a group and row 0 first, row 45
        // lies in group 45 / 20 = 2 and takes that group's width. The max keeps a group size of 0
        // from dividing by zero.
        r.size.width = groupAreaAtIndex((row - first) / std::max<int64_t>(1, groupRows())).size.width;
        return r;
    }
    if (type && type->isGroupRow()) {
        Rect r = box;
        r.size.width = double(headerOwner_->listWidth);
        return r;
    }
    Rect r{{rectList_.minX(), box.minY()}, {rectList_.size.width, box.size.height}};
    // With drawblank off the background ends at the last column: a list from 0 to 500 whose
    // columns end at 420 gets rows 420 wide.
    if (!drawblank && rectList_.maxX() > lastRight) r.size.width = lastRight - rectList_.minX();
    return r;
}

// The context is checked here for the whole chain; drawCells and drawScroller use it unchecked, so
// they must be reached through this method. A dirty area that misses the list also ends the
// drawing before the scroll knobs.
void ZEUIListView::drawRect(const Rect& dirty) {
    if (!isVisible()) return;
    ZEUIView::drawRect(dirty);
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const Rect B = dirty.intersection(rectList_);
    if (B.isEmpty()) return;
    ctx->save();
    ctx->clipToRect(B);
    drawRowBackground(B);
    drawCells(dirty);
    ctx->restore();
    // drawGridLine narrows the clip without a save of its own and has several early returns; this
    // pair is what undoes that clip before the knobs are drawn.
    ctx->save();
    drawGridLine(dirty);
    if (draggingToRow_ != -1 && allowRowDragging()) drawDraggingRowLine();
    ctx->restore();
    if (allowscroll) drawScroller(dirty);
}

// Two separate roads: a grouped layout paints whole stripes first and then the cursor and selected
// rows over them, while an ungrouped one picks a single main colour for each row.
void ZEUIListView::drawRowBackground(const Rect& B) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    auto header = headerOwner_;
    const auto& leaves = header->getHeaderLeafItems();
    const int64_t first = firstVisibleRow();
    const int64_t rows = numberOfRows();
    if (!ctx || dictCells_.empty() || first < 0 || rows <= 0 || leaves.empty()) return;
    const double lastRight = double(leaves.back()->x + leaves.back()->width());
    const bool showCursor = isShowCursor();
    const OptColor cursorColor = cursorrowBackcolor();
    const auto sheet = pageStyleSheet();
    const bool rowFlash = remindarea == 1;
    auto fill = [&](const Rect& r, const Color& c) {
        if (r.isEmpty()) return;
        ctx->setFillColor(c);
        ctx->fillRect(r);
    };
    const bool group = type && type->isGroup();
    if (group) {
        const int64_t groups = header->groups();
        // A layout without groups or of no width has nothing to divide.
        if (groups <= 0 || header->listWidth <= 0) return;
        if (groupbackcolor2) {
            const int64_t n = type->isGroupColumn() ? groups : header->pageGroups();
            for (int64_t i = 0; i < n; ++i) {
                // With group rows the index counts from the first visible group, so a stripe stays
                // with its group while scrolling: if group 3 is the first in view, i = 0 gives g =
                // 3, which is odd and filled.
                const int64_t g = type->isGroupColumn() ? i : i + firstVisibleGroup();
                if (g % 2 == 1) fill(groupAreaAtIndex(g), *groupbackcolor2);
            }
        }
        if (oddevenBackcolor_ && backcolor2_)
            for (int64_t i = 1; i < std::min<int64_t>(int64_t(firstColumnCells_.size()), groupRows());
                 i += 2) {
                const Rect box = firstColumnCells_[size_t(i)]->bbox();
                fill({{rectList_.minX(), box.minY()}, {rectList_.size.width, box.size.height}}, *backcolor2_);
            }
        if (showCursor && cursorColor) {
            // Remembers that the cursor row was met in the selection, so it is not filled twice,
            // which would darken a translucent colour. A cursor row outside the selection is
            // filled after the loop.
            bool cursorDone = false;
            if (multiselect && dictSelectedData_)
                for (const auto& [s, data] : *dictSelectedData_) {
                    if (s == cursorrow_) {
                        cursorDone = true;
                        fill(rowArea(s, lastRight), *cursorColor);
                    } else if (multirowbkcolor) {
                        fill(rowArea(s, lastRight), *multirowbkcolor);
                    }
                }
            if (!cursorDone) fill(rowArea(cursorrow_, lastRight), *cursorColor);
        }
        return;
    }
    // Rows take their place from the first column's cells, or from the first one in view.
    const CellArray* templ = &firstColumnCells_;
    // Once the list's left edge has passed the first column's right edge, the first visible
    // unlocked column supplies the row boxes and the flash counters instead.
    if (!firstColumnCells_.empty() && rectList_.minX() > firstColumnCells_.front()->bbox().maxX()) {
        const int64_t k = header->getFirstVisibleUnlockLeafitem();
        if (k < 0 || k >= int64_t(leaves.size())) return;
        auto it = dictCells_.find(leaves[size_t(k)]->column->nameRef());
        if (it == dictCells_.end()) return;
        templ = &it->second;
    }
    const int64_t last = lastVisibleRow();
    for (size_t i = 0; i < templ->size(); ++i) {
        // Transposed cells are indexed by the row itself, the others from the first visible row:
        // with first = 10, cell 3 stands for row 13. Rows past the data end the loop, while rows
        // out of view are merely skipped.
        const int64_t r = transposed ? int64_t(i) : first + int64_t(i);
        if (r >= rows) break;
        if (r < first || r > last) continue;
        const auto& cell = (*templ)[i];
        const Rect box = cell->bbox();
        if (box.minY() > B.maxY() || box.maxY() <= B.minY()) continue;
        Rect row{{rectList_.minX(), box.minY()}, {rectList_.size.width, box.size.height}};
        if (!drawblank && rectList_.maxX() > lastRight) row.size.width = lastRight - rectList_.minX();
        // The first match wins: flash, cursor, multiple selection, hover, odd-row stripe. A flash
        // that yields no colour lets the next candidate through.
        std::optional<Color> color;
        // Set for cursor and selection colours alone. It keeps the lock and row-header fills below
        // from covering the highlight; flash, hover and stripe colours do get covered there.
        bool highlighted = false;
        if (rowFlash && cell->timerChangeCounter > 0)
            color = cells::ZECommonFunction::getFlashBkgrndColor(cell->timerChangeCounter, sheet.get(), "");
        if (!color && r == cursorrow_ && showCursor && cursorColor) {
            color = cursorColor;
            highlighted = true;
        }
        if (!color && r != cursorrow_ && multiselect && dictSelectedData_ && dictSelectedData_->count(r) &&
            showCursor && multirowbkcolor) {
            color = multirowbkcolor;
            highlighted = true;
        }
        if (!color && sliderowMode && sliderowMode->isBackground() && slidecolor && r == slideRow_)
            color = slidecolor;
        if (!color && oddevenBackcolor_ && r % 2 == 1 && backcolor2_) color = backcolor2_;
        // Leaves the last unit of the row free for the grid line: a 20 high row is filled to 19.
        if (highlighted && gridlinerow && gridlinecolor) row.size.height -= 1;
        if (color) fill(row, *color);
        if (!highlighted) {
            if (lockbackcolor)
                fill({{rectList_.minX(), box.minY()}, {double(header->lockWidth), box.size.height}},
                     *lockbackcolor);
            // Comes after the lock fill because both start at the left edge, so the row-header
            // colour ends up on top where they overlap.
            if (headercolumns != 0 && rowheaderbackcolor)
                fill({{rectList_.minX(), box.minY()}, {double(header->rowheaderWidth()), box.size.height}},
                     *rowheaderbackcolor);
        }
    }
}

// Walks the leaf columns left to right, the locked ones first, and draws those cells whose box
// meets both the dirty area and the current column area. Cell colours are changed just for the
// draw call.
void ZEUIListView::drawCells(const Rect& D) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    auto header = headerOwner_;
    const auto& leaves = header->getHeaderLeafItems();
    const int64_t L = header->getLeafLockCols();
    const int64_t first = firstVisibleRow();
    // While editing, one row past the data is admitted, so a cell laid out there is drawn too.
    const int64_t rows = numberOfRows() + (isEditing() ? 1 : 0);
    const bool groupRow = type && type->isGroupRow();
    const bool showCursor = isShowCursor();
    Rect A = L > 0 ? getLockColumnDrawArea() : rectList_;
    Rect clip = D.intersection(A);
    ctx->save();
    ctx->clipToRect(clip);
    for (size_t k = 0; k < leaves.size(); ++k) {
        // A further clip can only shrink the current one, so the locked clip must be restored away
        // before the scrolling one is set. If the new clip is empty, the loop ends with the first
        // save still open, and the restore after the loop closes it.
        if (int64_t(k) == L && L > 0) {
            A = getUnlockColumnDrawArea();
            clip = D.intersection(A);
            if (clip.isEmpty()) break;
            ctx->restore();
            ctx->save();
            ctx->clipToRect(clip);
        } else if (clip.isEmpty()) {
            // Skips instead of stopping: the dirty area may miss the locked columns and still
            // touch the scrolling ones.
            continue;
        }
        const auto& leaf = leaves[k];
        if (header->isDragging && header->dragFlag == 2 && header->selectItem == int64_t(k)) continue;
        const double x = double(leaf->x), right = x + double(leaf->width());
        // In a group-row layout the leaf's own x does not decide visibility; there the test of
        // each cell's box against the clip does the work.
        if (!groupRow && (right < A.minX() || x > A.maxX())) continue;
        auto it = dictCells_.find(leaf->column->nameRef());
        if (it == dictCells_.end()) continue;
        const bool locked = int64_t(k) < L;
        for (size_t i = 0; i < it->second.size(); ++i) {
            const auto& cell = it->second[i];
            if (!cell->dataReady) {
                // With automatic row height a cell without data is left out whatever its type;
                // otherwise text cells, subclasses included, are drawn even before their data is
                // ready.
                if (autorowheight) continue;
                if (!std::dynamic_pointer_cast<cells::ZETextCell>(cell)) continue;
            }
            const int64_t r = transposed ? int64_t(i) : first + int64_t(i);
            if (r < first || r >= rows) continue;
            const Rect R = cell->bbox().intersection(clip);
            if (R.isEmpty()) continue;
            // The cell outlives this pass, so its own colour is kept and put back after drawing;
            // otherwise a row would keep the cursor colour once the cursor has left.
            const uint64_t savedFore = cell->forecolor;
            if (r == slideRow_ && sliderowMode && !sliderowMode->isNone() && slidecolor && cursorrowfrcolor)
                cell->forecolor = cellColor(cursorrowfrcolor);
            else if (r == cursorrow_ && showCursor && cursorrowfrcolor)
                cell->forecolor = cellColor(cursorrowfrcolor);
            // Comes last on purpose of order: in a locked column this colour replaces the cursor
            // or hover text colour set just above.
            if (locked && lockforecolor) cell->forecolor = cellColor(lockforecolor);
            if (drawsWithinBox(*cell)) {
                cell->draw();
            } else {
                ctx->save();
                ctx->clipToRect(R);
                cell->draw();
                ctx->restore();
            }
            cell->forecolor = savedFore;
        }
    }
    ctx->restore();
}

// Draws row lines first, then column lines under the locked and scrolling clips, then the lock
// divider and the hover line. A grouped layout has its own branch and returns before all of these.
void ZEUIListView::drawGridLine(const Rect& D) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    auto header = headerOwner_;
    const auto& leaves = header->getHeaderLeafItems();
    const int64_t rows = numberOfRows();
    if (!ctx || rows <= 0 || leaves.empty() || firstColumnCells_.empty()) return;
    const int64_t F = firstVisibleRow();
    const double top = trunc0(rectList_.minY());
    const double bottomEdge = trunc0(rectList_.maxY());
    const bool group = type && type->isGroup();
    ctx->clipToRect(D);
    auto line = [&](Point a, Point b, const Color& c) {
        ctx->setStrokeColor(c);
        ctx->setLineWidth(1);
        ctx->strokeLine(a, b);
    };
    if (group) {
        const int64_t groups = header->groups();
        if (groups <= 0 || header->listWidth <= 0) return;
        if (gridlinecolor && gridlinerow) {
            const double left = trunc0(rectList_.minX());
            double right = left + trunc0(rectList_.size.width);
            if (type->isGroupRow()) {
                const Rect lastGroup = groupAreaAtIndex(groups - 1);
                // Ends the row lines at the last group when it stops short of the list's right
                // edge, so they do not run into blank space.
                if (!lastGroup.isEmpty() && lastGroup.maxX() < right) right = trunc0(lastGroup.maxX());
            }
            for (int64_t i = 0; i < std::min<int64_t>(groupRows(), int64_t(firstColumnCells_.size())); ++i) {
                const double y = trunc0(firstColumnCells_[size_t(i)]->bbox().maxY());
                line({left, y}, {right, y}, *gridlinecolor);
            }
        }
        if (grouplinecolor) {
            const int64_t n = type->isGroupColumn() ? groups : header->pageGroups();
            // Lines stand between groups, none after the last: three groups give two lines.
            for (int64_t g = 0; g + 1 < n; ++g) {
                const Rect area = groupAreaAtIndex(type->isGroupRow() ? firstVisibleGroup() + g : g);
                if (area.isEmpty()) continue;
                line({area.maxX(), top}, {area.maxX(), bottomEdge}, *grouplinecolor);
            }
        }
        return;
    }
    const int64_t last = lastVisibleRow();
    const double lastRight = double(leaves.back()->x + leaves.back()->width());
    const double x0 = double(leaves.front()->x);
    if ((headercolumns != 0 && rowheaderlinecolor) || (gridlinerow && gridlinecolor)) {
        for (size_t i = 0; i < firstColumnCells_.size(); ++i) {
            const int64_t r = transposed ? int64_t(i) : F + int64_t(i);
            if (r < F || r > last) continue;
            const double y = trunc0(firstColumnCells_[i]->bbox().maxY());
            double start = x0;
            // The row-header part is drawn apart so it can have its own colour, with the grid
            // colour as fallback. With x0 = 0, a header width of 60 and columns ending at 400, the
            // line splits into 0 to 60 and 60 to 400.
            if (headercolumns != 0 && (rowheaderlinecolor || gridlinecolor)) {
                line({x0, y}, {x0 + double(header->rowheaderWidth()), y},
                     rowheaderlinecolor ? *rowheaderlinecolor : *gridlinecolor);
                start = x0 + double(header->rowheaderWidth());
            }
            if (gridlinerow && gridlinecolor) line({start, y}, {lastRight, y}, *gridlinecolor);
        }
    }
    const int64_t L = header->getLeafLockCols();
    Rect clip = L > 0 ? D.intersection(getLockColumnDrawArea()) : D;
    ctx->save();
    ctx->clipToRect(clip);
    double bottom = rectList_.maxY();
    // When the last data row is laid out, column lines stop at its lower edge instead of the
    // list's. With rows = 12, F = 10 and 5 cells, idx is 1, so the second cell gives the bottom.
    if (F + int64_t(firstColumnCells_.size()) >= rows) {
        const int64_t idx = rows - F - 1;
        if (idx >= 0 && idx < int64_t(firstColumnCells_.size()))
            bottom = firstColumnCells_[size_t(idx)]->bbox().maxY();
    }
    bottom = trunc0(bottom);
    const int64_t lastLeaf = header->getLastVisibleLeafitem();
    const int64_t firstUnlocked = header->getFirstVisibleUnlockLeafitem();
    for (int64_t k = 0; k < int64_t(leaves.size()); ++k) {
        // Leaf L passes even when scrolled out of view, because the clip is switched on reaching
        // it. With L = 2 and firstUnlocked = 5, leaves 3 and 4 are skipped but 2 is not.
        if (k > lastLeaf || (L < k && k < firstUnlocked)) continue;
        if (k == L && L > 0) {
            clip = D.intersection(getUnlockColumnDrawArea());
            if (clip.isEmpty()) break;
            ctx->restore();
            ctx->save();
            ctx->clipToRect(clip);
        }
        std::optional<Color> color;
        if (k < int64_t(headercolumns)) {
            if (!rowheaderlinecolor) continue;
            color = rowheaderlinecolor;
        } else {
            // May stop the loop, as the columns from here on all depend on the same grid settings;
            // a row-header column without a colour merely skips itself, since later columns can
            // still have lines.
            if (!gridlinecolor || !gridlinecolumn) break;
            color = gridlinecolor;
        }
        double x = double(leaves[size_t(k)]->x + leaves[size_t(k)]->width());
        if (k + 1 == int64_t(leaves.size())) {
            if (proportionwidth) continue;
            x += 1;
        }
        line({x, top}, {x, bottom}, *color);
    }
    // lockcolumns counts from one, so 2 takes leaves[1]; the test keeps the index in range. This
    // line runs to the list's bottom edge, past the last row.
    if (lockdividerlinecolor && header->lockcolumns != 0 && header->lockcolumns <= leaves.size()) {
        const auto& item = leaves[size_t(header->lockcolumns - 1)];
        const double x = double(item->x + item->width());
        line({x, top}, {x, bottomEdge}, *lockdividerlinecolor);
    }
    ctx->restore();
    // Drawn after the restore, so the column clips are gone and the line can cross locked and
    // scrolling columns alike. The range test keeps slideRow_ - F a valid cell index.
    if (sliderowMode && sliderowMode->isLine() && slidecolor && slideRow_ >= F &&
        slideRow_ < F + int64_t(firstColumnCells_.size())) {
        const double y = firstColumnCells_[size_t(slideRow_ - F)]->bbox().maxY();
        line({trunc0(rectList_.minX()), y}, {trunc0(rectList_.maxX()), y}, *slidecolor);
    }
}

// Draws whichever knobs exist and are not hidden, each clipped to its own frame within the dirty
// area.
void ZEUIListView::drawScroller(const Rect& D) {
    // Auto-hidden knobs show only while the mouse is over the list or a scroll goes on.
    if (autohidescroll && !mouseIn_ && !scrolling_) return;
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    for (xbase::XScroller* s : {horizontalScroller_.get(), verticalScroller_.get()}) {
        if (!s || s->hidden) continue;
        const Rect clip = s->frame().intersection(D);
        if (clip.isEmpty()) continue;
        ctx->save();
        ctx->clipToRect(clip);
        s->drawKnob();
        ctx->restore();
    }
}

}  // namespace list
