// Layout and drawing of the data list: describe strip, header, rows, cells, tree marks, change
// highlights, mini charts, pictures and the scrollers.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cells/CellSupport.h"
#include "cells/ZEThumbnailCell.h"
#include "connect/ZHFCTableBasePacket.h"
#include "platform/AppLog.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageDecoding.h"
#include "xbase/XScroller.h"
#include "xbase/XShellServices.h"
#include "xviews/XListHeaderView.h"
#include "xviews/XListView.h"

namespace xviews {

using platform::Color;
using platform::Point;
using platform::Rect;

namespace {

// The result keeps the sign of a, which suits offsetY, zero or negative in a scrolled list: -45
// with rows of 20 gives -5, the amount the first row is cut off at the top. A row height of 0
// gives 0 instead of a division by zero.
int64_t fmod64(int64_t a, int64_t b) {
    return b == 0 ? 0 : a % b;
}

// Decides two things in drawListCell: these types are aligned left and take the text colour, while
// others are aligned right and take the number colour.
bool isTextType(int64_t type) {
    return type == kTypeText || type == kTypeCodeText || type == kTypeRaw;
}

}  // namespace

// Uses the low 32 bits, with alpha in the top byte. A negative alpha keeps the colour's own;
// otherwise the top byte is replaced, so 0xFF102030 with alpha 0x88 becomes 0x88102030.
platform::Color XListView::color(int64_t value, int alpha) const {
    uint64_t v = static_cast<uint64_t>(value) & 0xFFFFFFFFu;
    if (alpha >= 0) v = (v & 0x00FFFFFFu) | (static_cast<uint64_t>(alpha) << 24);
    return cells::colorFromInt(v);
}

// With a top inset the strip above the list is left out of the redraw, since the rows don't reach
// into it. The height is held at zero for a view shorter than its inset.
void XListView::redraw() {
    if (listTopInset <= 0) return setNeedsDisplay(true);
    const Rect b = bounds();
    setNeedsDisplayInRect(Rect(b.x(), b.y() + listTopInset, b.width(), std::max(0.0, b.height() - listTopInset)));
}

void XListView::setListColorScheme(int64_t scheme) {
    ListColorSchemeDefaults(scheme, &listColor);
    SDBColorSchemeDefaults(scheme, &sdbColor);
    redraw();
}

// Runs on each draw while useSystemColorScheme is set, so colours put into listColor or sdbColor
// by hand, or by setListColorScheme, last only until the next draw.
void XListView::takeApplicationColors() {
    listColor = applicationListColor();
    const ZEUIColor_SDB& app = applicationSDBColor();
    // How changes are shown and the style mask belong to this list, not to the colour scheme, so
    // they are carried over the copy.
    const int64_t mode = sdbColor.changeColorMode, style = sdbColor.styleMask;
    sdbColor = app;
    sdbColor.changeColorMode = mode;
    sdbColor.styleMask = style;
}

// Whole rows that fit one column group in multi-column mode: a list 205 high with rows of 20 gives
// 10. It is at least 1, because callers divide by it.
int64_t XListView::rowsPerGroup() const {
    return rowHeight_ > 0 ? std::max<int64_t>(1, static_cast<int64_t>(rectList_.height() / rowHeight_)) : 1;
}

void XListView::setFrame(const Rect& frame) {
    XView::setFrame(frame);
    // No shared_ptr owns the view while its constructor or destructor runs. The frame is then just
    // stored and the layout waits for a later call.
    if (weak_from_this().expired()) return;
    // Comes before the layout, which uses headerView_ without a check.
    ensureParts();
    reflashListView();
}

// The height is not stored itself but as the space beyond the font size: 20 with a font of 12
// gives a lineSpace of 8. A later change of font size therefore changes the row height too.
void XListView::setRowHeight(double height) {
    lineSpace = static_cast<int64_t>(height - listPointFontSize);
    reflashListView();
}

// Lays the view out from top to bottom: border, top inset, describe strip, header, then the rows
// in what is left. Each part starts where the one above ends, so the order of the steps matters.
// Needed after a change of size, font, options or packet; it may also start a query.
void XListView::reflashListView() {
    Rect b = bounds();
    listY_ = 0;
    if (listOption(kDrawListBorder)) {
        // Room for the one-point frame that drawListFromColume draws around the bounds.
        b = Rect(b.x() + 1, b.y() + 1, b.width() - 2, b.height() - 2);
        listY_ = 1;
    }
    if (listTopInset > 0) {
        b = Rect(b.x(), b.y() + listTopInset, b.width(), std::max(0.0, b.height() - listTopInset));
        listY_ += static_cast<int64_t>(listTopInset);
    }
    // The strip takes height only if the packet really carries describe data. With a header font
    // of 12 it is 4 * 12 + 8 = 56 high; otherwise it is 0 high and the header moves up into its
    // place.
    int32_t descripts = 0;
    const bool describe = listOption(kDescribeData) && tablePacket_ &&
                          tablePacket_->getTbDescriptDataPointer(&descripts) && descripts > 0;
    rectDescribe_ =
        Rect(b.x(), static_cast<double>(listY_), b.width(), describe ? 4 * headerPointFontSize + 8 : 0);
    // With a header font of 12: 20 for a plain header, 44 with describe data, and 58 if the table
    // is a column table as well. Unlike the strip, this follows the option alone, whether or not
    // describe data has come.
    double headerHeight;
    if (listOption(kHidenHeader))
        headerHeight = 0;
    else if (listOption(kDescribeData))
        headerHeight = 3 * headerPointFontSize + 8 +
                       (tablePacket_ && tablePacket_->isColumeTable() ? headerPointFontSize + 2 : 0);
    else
        headerHeight = headerPointFontSize + 8;
    rectHeader_ = Rect(b.x(), rectDescribe_.maxY(), b.width(), headerHeight);
    headerView_->setFrame(rectHeader_);
    headerView_->setHidden(listOption(kHidenHeader));
    // Cut down to whole points, so that row positions can be worked out in integers. drawRect
    // works it out again the same way and must stay in step with this.
    rowHeight_ = static_cast<int64_t>(lineSpace + listPointFontSize);
    rectList_ = Rect(b.x(), rectHeader_.maxY(), b.width(), std::max(0.0, b.maxY() - rectHeader_.maxY()));
    // Rows that fit completely; a row cut off at the bottom does not count.
    const int64_t n = rowHeight_ > 0 ? static_cast<int64_t>(std::floor(rectList_.height() / rowHeight_)) : 0;
    headerView_->calcHeaderCellPosition();
    // In multi-column mode the groups stand side by side and rows are not scrolled by parts, so a
    // page is whole rows times groups: 10 rows in 3 groups make 30.
    if (isMultiColumnMode()) {
        pageRows_ = pageVisableRows_ = n * std::max<int64_t>(1, headerView_->multiColumns);
    } else {
        pageVisableRows_ = n;
        // Up to two more rows may show in part, one at each end. With a height of 205 and rows of
        // 20, ten fit; scrolled so that 19 points of the first row are hidden, 224 points must be
        // covered, which takes 12 rows. The max keeps fmod from dividing by zero.
        pageRows_ =
            n + (std::fmod(rectList_.height(), static_cast<double>(std::max<int64_t>(1, rowHeight_))) != 0
                     ? 2
                     : 0);
    }
    // A list that has grown may show more rows than the packet holds. If the table has more, they
    // are asked for; without a main query packet there is nothing to ask with.
    if (tablePacket_ && tablePacket_->tbRows < pageRows_ &&
        tablePacket_->tbTotalRows > tablePacket_->tbRows && getMainQueryPacket())
        querySQL();
    headerView_->setNeedsDisplay(true);
    redraw();
}

// offsetY is the scroll position in points, zero at the top and negative below it: -45 with rows
// of 20 gives row 2. An offset that gives a negative row is put back to 0, so the call can change
// offsetY as well as read it.
int64_t XListView::calcFirstRowInVisableRect() {
    const int64_t f = rowHeight_ > 0 ? -offsetY / rowHeight_ : 0;
    if (f < 0) {
        offsetY = 0;
        return 0;
    }
    return f;
}

// Governs both the cursor's background and its text colour, so the two cannot disagree. With
// kCursorAlways the cursor row stays marked when the list has lost the focus.
bool XListView::isFocusedForCursor() const {
    return isFocus() || listOption(kCursorAlways);
}

// Gives the place of a row's tree mark in list coordinates, as high as the row, and fills those
// out parameters that are not null. A row that is not a tree node gives level -1 and an empty
// rect, so callers should test the level. Levels count from 1 and each one indents by 0.8 of the
// font size: with a font of 10, level 3 starts 16 points in.
platform::Rect XListView::getTreeNodeTriangleAtRow(int64_t row, int64_t* level, int64_t* subItems,
                                                   int64_t* expand) {
    int64_t l = -1, s = 0, e = 0;
    if (tablePacket_) l = tablePacket_->getTreeNodeLevel(&s, &e, row);
    if (level) *level = l;
    if (subItems) *subItems = s;
    if (expand) *expand = e;
    if (l < 0) return Rect();
    const double side = 0.8 * listPointFontSize;
    // The mark follows the first column when it is scrolled sideways. Group rows span the list, so
    // in a grouped list it stays at the left edge.
    double x = rectList_.x();
    if (!useGroupList)
        if (auto p = headerView_->getHeaderPacketAtIndex(0)) x = static_cast<double>(p->x);
    const int64_t slot = row - firstRow;
    // With firstRow 2, offsetY -45 and rows of 20, row 3 is at 1 * 20 - 5 = 15 below the top of
    // the list, the same sum drawListLineAtRow uses for its slot.
    const double y = static_cast<double>(slot * rowHeight_ + fmod64(offsetY, rowHeight_)) + rectList_.y();
    return Rect(x + static_cast<double>(l - 1) * side, y, side, static_cast<double>(rowHeight_));
}

// Brings the state up to date before it paints: row height, colours, scroll offsets, then
// firstRow, which the row drawing relies on. A packet or size that changed since the last draw is
// thus corrected here, which may move the list or start a query.
void XListView::drawRect(const Rect& dirtyRect) {
    XView::drawRect(dirtyRect);
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    rowHeight_ = static_cast<int64_t>(lineSpace + listPointFontSize);
    if (useSystemColorScheme) takeApplicationColors();
    // Keeps the last column from being scrolled too far in, with 16 points to spare. With columns
    // 500 wide in a list of 300 the limit is 216, so an offsetX of -250 becomes -216. The header
    // cells must then be placed again, since the rows take their x from them.
    if (headerView_->offsetX != 0 &&
        -headerView_->offsetX > headerView_->listWidth - rectList_.width() + 16) {
        headerView_->offsetX = -static_cast<int64_t>(headerView_->listWidth - rectList_.width() + 16);
        headerView_->calcHeaderCellPosition();
    }
    // The table may have become shorter than the scroll position. With 100 rows, 10 to a page and
    // firstRow 95, the list goes back to row 90 and offsetY to -1800 for rows of 20. A table
    // shorter than a page goes back to row 0. If that lies before the block the packet holds, the
    // rows are queried again.
    if (offsetY != 0 && tablePacket_ && firstRow > tablePacket_->tbTotalRows - pageVisableRows_) {
        firstRow = std::max<int64_t>(0, tablePacket_->tbTotalRows - pageVisableRows_);
        offsetY = -firstRow * rowHeight_;
        if (firstRow < tablePacket_->firstRow && getMainQueryPacket()) querySQL();
    }
    // Set before any row is read: drawListLineAtRow chooses its row mapping by bReverseOrder, and
    // the packet has to agree with it.
    if (tablePacket_) tablePacket_->setToReverseOrder(bReverseOrder);
    // offsetY has the last word: firstRow is derived from it again once both have been corrected.
    firstRow = calcFirstRowInVisableRect();
    ctx->save();
    ctx->setFillColor(color(listColor.listBackground1));
    ctx->fillRect(rectList_);
    drawListFromColume(0, headerView_->getTbFieldCount() - 1, rectList_, false);
    // The mark for the target of a row drag; -1 means there is none.
    if (movingRow_ != -1) {
        double y, x = rectList_.x(), w = rectList_.width();
        if (isMultiColumnMode()) {
            // Here the line lies at the top of the target row's slot. With 10 rows to a group, a
            // row 13 after firstRow is in group 1, three rows down.
            const int64_t k = rowsPerGroup(), slot = movingRow_ - firstRow;
            const int64_t g = slot >= 0 ? slot / k : 0;
            y = rectList_.y() + static_cast<double>(fmod64(slot, k) * rowHeight_);
            x += headerView_->listWidth * static_cast<double>(g);
            w = headerView_->listWidth;
        } else {
            // Here the line lies one point above the bottom edge of the target row. With firstRow
            // 2, offsetY -45 and rows of 20, target row 4 covers 35 to 55 and the line is at 54.
            y = rectList_.y() +
                static_cast<double>(fmod64(offsetY, rowHeight_) + rowHeight_ * (movingRow_ - firstRow + 1)) -
                1;
        }
        ctx->setStrokeColor(color(listColor.rowMovingLineColor));
        // A square of 6 with corner radii of 3 is a circle, centred on the line that starts from
        // it.
        platform::BezierPath circle = platform::BezierPath::roundedRect(Rect(x + 1, y - 3, 6, 6), 3, 3);
        circle.setLineWidth(2);
        ctx->strokePath(circle);
        ctx->setLineWidth(2);
        ctx->strokeLine(Point{x + 6, y}, Point{x + w, y});
    }
    ctx->restore();
    if (listOption(kDescribeData)) drawDescribeData();
    // Comes last, so that the scroller knobs lie over the rows.
    drawScroller();
}

// Paints the picture of a column that is being dragged: its header on top, its rows below. Passing
// true for dragging makes the column start at x 0 instead of at its place in the list, and makes
// the rows translucent.
void XListView::drawDraggingColume(int64_t column, const Rect& rect) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const double hh = rectHeader_.height();
    headerView_->drawHeaderFromColume(column, column, Rect(0, 0, rect.width(), hh), true);
    drawListFromColume(column, column, Rect(0, hh, rect.width(), rect.height() - hh), true);
    ctx->setStrokeColor(color(listColor.listBorderColor));
    ctx->frameRect(rect);
}

// Paints in layers whose order matters: rows, split lines, group dividers, group rows, and the
// border last. Group rows span the columns, so they come after the vertical lines to cover them.
// The font set and measured here is what drawListCell uses, so cells must be drawn through this
// method.
void XListView::drawListFromColume(int64_t from, int64_t to, const Rect& rect, bool dragging) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    fontAttributes_.font = platform::Font::fontWithName(listFontName, listPointFontSize);
    fontAttributes_.paragraph.lineBreakMode = platform::LineBreakMode::kTruncatingTail;
    // One sample stands for the height of a text line in all cells, which saves measuring each
    // text; drawListCell uses it to centre the text.
    sizeOfFont_ = platform::AttributedString("字体", fontAttributes_).size();
    const bool multi = isMultiColumnMode();
    const int64_t groups = multi ? std::max<int64_t>(1, headerView_->multiColumns) : 1;
    const double listWidth = headerView_->listWidth;
    for (int64_t r = firstRow; r < firstRow + pageRows_; ++r) {
        if (useGroupList && tablePacket_) {
            int64_t s = 0, e = kNodeLeaf;
            // Left for the later pass, which draws group rows over the split lines. A row that is
            // no tree node, or is a leaf, is drawn now.
            if (tablePacket_->getTreeNodeLevel(&s, &e, r) >= 0 && e != kNodeLeaf) continue;
        }
        drawListLineAtRow(r, from, to, rect, dragging, false);
    }
    if (listOption(kDrawHSplit)) {
        ctx->setStrokeColor(color(listColor.horiSplitColor));
        ctx->setLineWidth(1);
        const int64_t k = multi ? rowsPerGroup() : pageRows_;
        for (int64_t g = 0; g < groups; ++g) {
            const double gx = rect.x() + (multi ? listWidth * static_cast<double>(g) : 0);
            const double gw = multi ? listWidth : rect.width();
            for (int64_t i = 0; i < k; ++i) {
                // Half a point up puts a one-point line on one row of pixels instead of blurring
                // it over two. With rows of 20 and offsetY -5, the first line is at 14.5, just
                // inside the row that ends at 15.
                const double y = rect.y() + static_cast<double>(rowHeight_ * (i + 1)) +
                                 (multi ? 0 : static_cast<double>(fmod64(offsetY, rowHeight_))) - 0.5;
                ctx->strokeLine(Point{gx, y}, Point{gx + gw, y});
            }
        }
    }
    // Right edge of the locked columns. They stay in place while the others scroll beneath them,
    // so it is found from their widths, not from scrolled positions.
    double frozenRight = rect.x();
    for (int64_t i = 0; i < lockColumn && i < headerView_->getTbFieldCount(); ++i)
        frozenRight += headerView_->getHeaderPacketAtIndex(i)->width;
    if (listOption(kDrawVSplit)) {
        ctx->setStrokeColor(color(listColor.vertSplitColor));
        for (int64_t g = 0; g < groups; ++g)
            for (int64_t c = from; c <= to; ++c) {
                auto p = headerView_->getHeaderPacketAtIndex(c);
                if (!p) continue;
                const double x = (dragging ? 0 : static_cast<double>(p->x)) + p->width +
                                 (multi ? listWidth * static_cast<double>(g) : 0) - 0.5;
                // The line of a scrolled column that has slid under the locked ones would
                // otherwise show through them.
                if (!dragging && lockColumn > 0 && c >= lockColumn && x < frozenRight) continue;
                ctx->strokeLine(Point{x, rect.y()}, Point{x, rect.maxY()});
            }
    }
    if (listOption(kDrawLockSplit) && lockColumn > 0 && lockColumn < headerView_->getTbFieldCount()) {
        ctx->setStrokeColor(color(listColor.lockColumnSplitColor));
        ctx->strokeLine(Point{frozenRight - 0.5, rect.y()}, Point{frozenRight - 0.5, rect.maxY()});
    }
    if (multi) {
        ctx->setStrokeColor(color(listColor.lockColumnSplitColor));
        for (int64_t g = 1; g <= groups; ++g) {
            const double x = rectList_.x() + listWidth * static_cast<double>(g) - 0.5;
            ctx->strokeLine(Point{x, rectList_.y()}, Point{x, rectList_.maxY()});
        }
    }
    if (useGroupList && tablePacket_)
        for (int64_t r = firstRow; r < firstRow + pageRows_ + 1; ++r) {
            int64_t s = 0, e = kNodeLeaf;
            if (tablePacket_->getTreeNodeLevel(&s, &e, r) >= 0 && e != kNodeLeaf)
                drawListLineAtRow(r, 0, 0, rect, dragging, true);
        }
    if (listOption(kDrawListBorder) && !dragging) {
        ctx->setStrokeColor(color(listColor.listBorderColor));
        ctx->frameRect(bounds());
    }
}

// Draws one row: its background, its cells from right to left, then the over- and underline. Rows
// outside the block the packet holds get only their background, so the list looks filled while
// data is on its way. group means one wide cell in place of the columns.
void XListView::drawListLineAtRow(int64_t row, int64_t from, int64_t to, const Rect& rect, bool dragging,
                                  bool group) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    const bool multi = isMultiColumnMode();
    const double listWidth = headerView_->listWidth;
    double shift = 0;
    Rect slot;
    if (multi) {
        const int64_t k = rowsPerGroup();
        // With 10 rows to a group, the row 23 after firstRow is in group 2, three rows down.
        // rowsPerGroup is at least 1, so the division is sound.
        const int64_t g = (row - firstRow) / k;
        shift = listWidth * static_cast<double>(g);
        slot = Rect(rect.x() + shift, rect.y() + static_cast<double>(fmod64(row - firstRow, k) * rowHeight_),
                    listWidth, static_cast<double>(rowHeight_));
    } else {
        slot =
            Rect(rect.x(),
                 rect.y() + static_cast<double>((row - firstRow) * rowHeight_ + fmod64(offsetY, rowHeight_)),
                 rect.width(), static_cast<double>(rowHeight_));
    }
    const bool hasRows = tablePacket_ && tablePacket_->tbTotalRows > 0;
    const bool isCursor = row == cursorRow && hasRows && isFocusedForCursor();
    Color background;
    // The order of the cases is the order of precedence: cursor, group row, selected row, stripe,
    // plain. A selected row under the cursor is thus painted as the cursor.
    if (isCursor) {
        int alpha = -1;
        // The cursor is paler while rows are being moved, so that the target line stands out, and
        // slightly paler when other rows are selected but not this one, which shows that the
        // selection lies elsewhere.
        if (movingRow_ != -1)
            alpha = 0x88;
        else if (!multiSelected_.empty() && !isRowSelected(row))
            alpha = 0xAA;
        background = color(listColor.cursorBackground, alpha);
    } else if (group) {
        background = color(applicationListColor().groupBackground);
    } else if (isRowSelected(row)) {
        background = color(listColor.multiBackground, movingRow_ != -1 ? 0x88 : -1);
    } else if (listOption(kAlternatingBackground) && (row & 1) && hasRows && row < tablePacket_->tbTotalRows) {
        // Only rows of the table alternate: stripes under the last row would look like empty rows.
        background = color(listColor.listBackground2);
    } else {
        background = color(listColor.listBackground1);
    }
    if (dragging) background = background.withAlpha(0x88 / 255.0);
    // In this style the cursor is an outline in its own colour on the plain background, not a
    // filled bar.
    const bool framedCursor = isCursor && (listStyleMask & kDrawCursorForeground);
    if (framedCursor) {
        ctx->setFillColor(color(listColor.listBackground1));
        ctx->fillRect(slot);
        ctx->setStrokeColor(background);
        ctx->frameRect(slot);
    } else {
        ctx->setFillColor(background);
        ctx->fillRect(slot);
    }
    if (!tablePacket_) return;
    const int64_t held = tablePacket_->tbRows;
    // The packet holds a block of the table and counts its firstRow from 1. With firstRow 101,
    // table row 100, counted from 0, is local row 0. In reverse order the packet does the mapping
    // itself.
    const int64_t local = bReverseOrder ? tablePacket_->localRow(row) : row - (tablePacket_->firstRow - 1);
    if (local < 0 || local >= held) return;
    double frozenRight = rect.x();
    for (int64_t i = 0; i < lockColumn && i < headerView_->getTbFieldCount(); ++i)
        frozenRight += headerView_->getHeaderPacketAtIndex(i)->width;
    // A frozen cell is filled again to cover what a scrolled cell drew beneath it. Before any is drawn in
    // the row, an opaque fill of the row's colour inside the row only repeats the row's fill (cells are
    // drawn right to left, each within its rect); a translucent one would darken it.
    bool scrolledDrawn = framedCursor || background.alpha() < 1;
    // Going from right to left draws the locked columns, which have the lowest indexes, last and
    // so on top of whatever scrolled beneath them.
    for (int64_t c = group ? 0 : to; c >= from; --c) {
        auto p = headerView_->getHeaderPacketAtIndex(c);
        if (!p) continue;
        // The dragged column leaves a gap in the list, while drawDraggingColume, which passes
        // dragging, still draws it.
        if (!dragging && c == draggingColumn_) continue;
        const double x = (dragging ? 0 : static_cast<double>(p->x)) + (multi ? shift : 0);
        // Columns scrolled out of the list, or wholly hidden behind the locked ones, are skipped
        // before their data is fetched.
        if (!dragging && (x >= rect.maxX() || x + p->width <= rect.x())) continue;
        if (!dragging && c >= lockColumn && lockColumn > 0 && x + p->width <= frozenRight) continue;
        // One point narrower than the column, which leaves room for the vertical split line.
        Rect cellRect(x, slot.y(), p->width - 1, static_cast<double>(rowHeight_));
        if (group) cellRect = Rect(x, slot.y(), slot.maxX() - x, static_cast<double>(rowHeight_));
        const Rect frozen(x, slot.y(), p->width, static_cast<double>(rowHeight_));
        // A single-column row's fill spans the list: past its right end lie the border, drawn later,
        // and the view's clip.
        const bool inRow = multi ? slot.contains(frozen) : x >= slot.x();
        if (c >= lockColumn) {
            scrolledDrawn = true;
        } else if (scrolledDrawn || !inRow) {
            ctx->setFillColor(background);
            ctx->fillRect(frozen);
        }
        // c is the place in the header, p->column the field read from the table. The tree mark
        // goes with place 0, whatever field stands there.
        drawListCell(row, p->column, cellRect, p->flags, p->type & 0xFFFF, c == 0, dragging, group);
    }
    // Bit 1 asks for a line above the row and bit 2 for one below; 3 gives both. They are drawn
    // after the cells, whose fills would cover them.
    const int64_t lines = tablePacket_->getRowlineFlags(row);
    if (lines & 1) {
        ctx->setStrokeColor(color(listColor.overlineColor));
        ctx->strokeLine(Point{slot.x(), slot.y() + 0.5}, Point{slot.maxX(), slot.y() + 0.5});
    }
    if (lines & 2) {
        ctx->setStrokeColor(color(listColor.underlineColor));
        ctx->strokeLine(Point{slot.x(), slot.maxY() - 1.5}, Point{slot.maxX(), slot.maxY() - 1.5});
    }
}

// Draws one cell on a background already filled: tree mark, then the special contents that end the
// call early, then change highlight, arrow and text. Flags come from two sides: flags says what
// the column may show, dataFlags what this value asks for. In dataFlags the low two bits choose
// the colour and the next two the arrow, so 0x9 is the up colour with a down arrow.
void XListView::drawListCell(int64_t row, int64_t column, const Rect& rect, int64_t flags, int64_t type,
                             bool treeNode, bool dragging, bool group) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!tablePacket_ || tablePacket_->localRow(row) < 0) return;
    const int64_t field = group ? 0 : column;
    std::string text = tablePacket_->getDataStringAtRow(row, field, nullptr).value_or("");
    const int64_t dataFlags = tablePacket_->getDataFlagsAtRow(row, field);
    // Replaces the type passed in: the table's own type of the field decides, with its upper bits
    // cut off.
    type = tablePacket_->getDataTypeAtColumn(field) & 0xFFFF;
    Rect textRect = rect;
    // Left out of the dragged picture, because the mark's position is in list coordinates and that
    // picture starts at 0.
    if (treeNode && listDataType != 0 && !dragging) {
        int64_t level = 0, subItems = 0, expand = 0;
        const Rect tri = getTreeNodeTriangleAtRow(row, &level, &subItems, &expand);
        if (level >= 0) {
            const double side = 0.8 * listPointFontSize;
            const Rect square(tri.x(), rect.y() + (rect.height() - side) / 2, side, side);
            // A node with children gets a triangle. One without gets a thin grey bar as high as
            // the row, which joins up with the rows above and below, but not at level 1, where
            // there is no parent to join.
            if (subItems > 0) {
                drawTriangle(expand, square);
            } else if (level > 1) {
                ctx->setFillColor(Color::grayColor());
                const double w = 0.2 * listPointFontSize;
                ctx->fillRect(Rect(square.midX() - w / 2, rect.y(), w, rect.height()));
            }
            // The text starts after the mark; in a column narrower than the indent its width is
            // held at zero.
            const double start = square.maxX() + 1;
            textRect = Rect(start, rect.y(), std::max(0.0, rect.maxX() - start), rect.height());
        }
    }
    // Both arrow bits set is not a direction but stands for a value without access: a box in
    // noAccessColor replaces the text. With a row height of 20 and a lineSpace of 8 its side is 20
    // - 7 = 13.
    if ((dataFlags & 0xC) == 0xC) {
        const double side = rect.height() - (static_cast<double>(lineSpace) / 2 + 3);
        if (side > 0)
            cells::DrawMinusBoxGlyph(static_cast<uint64_t>(sdbColor.noAccessColor), rect.midX() - side / 2,
                                     rect.y() + static_cast<double>(lineSpace) / 2, side, side);
        return;
    }
    // Both colour bits set leaves the cell empty.
    if ((dataFlags & 0x3) == 0x3) return;
    if (type == kTypePicture) {
        drawPicture(row, field, rect);
        return;
    }
    if (type == kTypeThumbnail) {
        drawThumbnail(row, field, rect);
        return;
    }
    // The first matching case sets the colour, but later steps can override it: the up or down
    // colour below replaces even the cursor's, and change mode 1 replaces that in turn.
    const bool cursor = row == cursorRow && isFocusedForCursor();
    int64_t fg;
    if (cursor)
        fg = group ? listColor.groupCursorForeground : listColor.cursorForeground;
    else if (group)
        fg = listColor.groupForeground;
    else if (isTextType(type))
        fg = isRowSelected(row) ? listColor.multiForeground : sdbColor.textForeground;
    else
        fg = sdbColor.numberForeground;
    if (flags & 0x2) {
        if ((dataFlags & 0x3) == 2) fg = sdbColor.downForeground;
        if ((dataFlags & 0x3) == 1) fg = sdbColor.upForeground;
    }
    if (type == kTypeCodeText && bShowHiddenFields)
        if (auto code = tablePacket_->getCCodeTypeStringAtRow(row, field)) text += "[" + *code + "]";
    if (const uint8_t* counters = tablePacket_->getTimerChangeCounter(); counters && type != kTypeRaw) {
        const int64_t local = tablePacket_->localRow(row);
        // The counters lie row after row in one array: with 10 fields, local row 2 and field 3 are
        // at 23. The next line reads it only when the row is held and the field exists, so an
        // index made from a negative row is never used.
        const size_t at = static_cast<size_t>(local * tablePacket_->tbFields + field);
        const int counter = local >= 0 && field < tablePacket_->tbFields ? counters[at] : 0;
        if (counter > 0) {
            // The higher the counter, the stronger the highlight: faint for 1 and 2, medium from 3
            // to 5, full above that.
            const int alpha = counter < 3 ? 0x22 : counter <= 5 ? 0x77 : 0xFF;
            const Color changed = color(sdbColor.textChangedColor, alpha);
            const Rect box(rect.x() + 1, rect.y() + 1, rect.width() - 2, rect.height() - 2);
            if (sdbColor.changeColorMode == 3) {
                ctx->setFillColor(changed);  // a frame is drawn in the fill colour
                ctx->frameRect(box);
            } else if (sdbColor.changeColorMode == 2) {
                ctx->setFillColor(changed);
                ctx->fillRect(box);
            } else if (sdbColor.changeColorMode == 1) {
                // This mode colours the text itself and ignores the strength worked out above.
                fg = sdbColor.textChangedColor;
            }
        }
    }
    const double top =
        listOption(kTextAtTop) ? rect.y() + 2 : rect.y() + (rect.height() - sizeOfFont_.height) / 2;
    Rect box(textRect.x() + 2, top, textRect.width() - 4, sizeOfFont_.height);
    // Room for the arrow is kept even when the value has none, so that the numbers in the column
    // stay aligned. In a row of 20 that takes 12 points, for an arrow 8 wide.
    if (flags & 0x1) {
        box = Rect(box.x(), box.y(), std::max(0.0, box.width() - (rect.height() / 2 + 2)), box.height());
        const double w = rect.height() / 2 - 2, h = rect.height() - static_cast<double>(lineSpace + 1);
        const double ay = top + static_cast<double>(lineSpace) / 2 - 1;
        const int64_t dir = (dataFlags >> 2) & 0x3;
        if (w > 0 && h > 0) {
            if (dir == 2)
                cells::DrawDownArrowGlyph(static_cast<uint64_t>(sdbColor.downForeground), box.maxX() + 1, ay,
                                          w, h);
            if (dir == 1)
                cells::DrawUpArrowGlyph(static_cast<uint64_t>(sdbColor.upForeground), box.maxX() + 1, ay, w,
                                        h);
        }
    }
    // The delegate can take over the text by returning true. By then the background, tree mark,
    // highlight and arrow have been drawn, and it gets the box that is left.
    if (delegateOwnerCell && delegateOwnerCell->drawOwnerCell(row, field, box, flags, type, text)) return;
    // A copy, since fontAttributes_ is shared by the cells and this one's colour and alignment
    // must not carry over.
    platform::TextAttributes attrs = fontAttributes_;
    attrs.foreground = color(fg);
    attrs.paragraph.alignment =
        isTextType(type) ? platform::TextAlignment::kLeft : platform::TextAlignment::kRight;
    platform::AttributedString(text, attrs).drawInRect(*ctx, box);
}

// Points right for a closed node and down for any other state, two points inside the given square.
void XListView::drawTriangle(int64_t expand, const Rect& r) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    const Rect in(r.x() + 2, r.y() + 2, r.width() - 4, r.height() - 4);
    platform::BezierPath path;
    if (expand != kNodeClosed) {
        path.moveTo(Point{in.x(), in.y()});
        path.lineTo(Point{in.maxX(), in.y()});
        path.lineTo(Point{in.midX(), in.maxY()});
    } else {
        path.moveTo(Point{in.x(), in.y()});
        path.lineTo(Point{in.maxX(), in.midY()});
        path.lineTo(Point{in.x(), in.maxY()});
    }
    path.close();
    ctx->setFillColor(Color::grayColor());
    ctx->fillPath(path);
}

void XListView::drawPicture(int64_t row, int64_t column, const Rect& rect) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    auto bytes = tablePacket_->getPictureDataAtRow(row, column);
    if (!bytes || bytes->empty()) return;
    // Decoded off the main thread (a refusal logged once): drawn once it has arrived.
    std::weak_ptr<platform::View> self = sharedView();
    // The callback holds the view weakly, because the list may be gone when the picture arrives.
    // Until then there is no image and the cell stays empty; the redraw it asks for comes back
    // through here.
    auto image = platform::pictureFromBytes(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                                            [self] {
                                                if (auto v = self.lock()) v->setNeedsDisplay(true);
                                            })
                     .image;
    if (!image || image->size().width <= 0 || image->size().height <= 0) return;
    platform::Size size = image->size();
    // Shrinks to fit but never enlarges, and keeps the proportions. A picture of 200 by 100 in a
    // cell of 50 by 40 gets the ratio 0.25 and is drawn 50 by 25 in the middle.
    const double ratio = std::min({1.0, rect.width() / size.width, rect.height() / size.height});
    size = platform::Size{size.width * ratio, size.height * ratio};
    const Rect dest(rect.midX() - size.width / 2, rect.midY() - size.height / 2, size.width, size.height);
    ctx->drawImage(*image, dest, Rect(0, 0, image->size().width, image->size().height));
}

// Draws a small chart from the values packed in a cell: it checks the header data, limits the
// count to what the cell can hold, turns the values into doubles and then draws by graphic. On
// each path the frame comes last, so a cell without usable data shows an empty frame.
void XListView::drawThumbnail(int64_t row, int64_t column, const Rect& rect) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    int64_t count = 0, slots = 0, type = 0, graphic = 0;
    const uint8_t* data = tablePacket_->getThumbnailDataAtRow(row, column, &count, &slots, &type, &graphic);
    const connection::DBTableField* f = tablePacket_->getTbFieldAtIndex(column);
    const int size = static_cast<int>(cells::ZEThumbnailCell::valueSize(type));
    const int64_t klass = type & 0xFFF0;
    auto frame = [&] {
        ctx->setLineWidth(1);
        ctx->setStrokeColor(color(listColor.horiSplitColor));
        ctx->strokeLine(Point{rect.x(), rect.y() + 0.5}, Point{rect.maxX(), rect.y() + 0.5});
        ctx->strokeLine(Point{rect.x(), rect.maxY() - 0.5}, Point{rect.maxX(), rect.maxY() - 0.5});
        ctx->setStrokeColor(color(listColor.vertSplitColor));
        ctx->strokeLine(Point{rect.x() + 0.5, rect.y()}, Point{rect.x() + 0.5, rect.maxY()});
        ctx->strokeLine(Point{rect.maxX() - 0.5, rect.y()}, Point{rect.maxX() - 0.5, rect.maxY()});
    };
    // A value size of 0 would be a division by zero further down, so it is turned away here along
    // with missing data.
    if (!data || !f || count <= 0 || size == 0 || (klass != 0x10 && klass != 0x20 && klass != 0x40)) {
        frame();
        return;
    }
    // The bytes the cell holds after its 3-byte head bound every read.
    int64_t available = std::max<int64_t>(0, f->width - 3);
    const uint8_t* values = data;
    int64_t segCount = 0;
    // This kind starts with a table: one byte for the number of segments, then two bytes for each,
    // its advance and its number of points. Three segments take 7 bytes, and the values start
    // after them.
    if (graphic == 4) {
        segCount = available > 0 ? data[0] : 0;
        const int64_t table = 1 + 2 * segCount;
        if (table > available) {
            HXLOG("mini chart of row {} not drawn: its segment table runs past the cell", row);
            frame();
            return;
        }
        values = data + table;
        available -= table;
    }
    // The count comes with the data and is not taken at its word: with 100 bytes available and
    // values of 4 bytes, at most 25 are read.
    count = std::min<int64_t>(count, available / size);
    if (count <= 0) {
        frame();
        return;
    }
    std::vector<double> v(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
        v[static_cast<size_t>(i)] = cells::ZEThumbnailCell::valueAt(values + i * size, type);
    const Rect box(rect.x() + 2, rect.y() + 2, rect.width() - 4, rect.height() - 4);
    // The width is shared out over the slots, not over the values present, so a series still being
    // filled leaves the right side free. 50 slots in 100 points are 2 points each.
    const double step = box.width() / static_cast<double>(std::max<int64_t>(1, slots));
    const auto [mnIt, mxIt] = std::minmax_element(v.begin(), v.end());
    const double mn = *mnIt, mx = *mxIt;
    ctx->setLineWidth(1);
    // Stands for a series whose values are equal, where scaling by the range would divide by zero.
    auto redLine = [&](int64_t n) {
        ctx->setStrokeColor(Color::redColor());
        ctx->strokeLine(Point{box.x(), box.midY()},
                        Point{box.x() + static_cast<double>(n) * step, box.midY()});
    };
    // Draws a line around a reference: the first value sets the middle height and is not plotted
    // itself. The larger distance from it fills half the height, so the scale is the same both
    // ways. With reference 10, high 14 and low 8, the high reaches the top and the low goes
    // halfway down the lower half.
    auto referenceLine = [&](size_t begin, double x0, int64_t firstIndexOffset) {
        const double ref = v[begin];
        double lo = mn, hi = mx;
        if (begin != 0) {
            const auto [a, b] = std::minmax_element(v.begin() + static_cast<long>(begin), v.end());
            lo = *a;
            hi = *b;
        }
        if (hi == lo) {
            redLine(static_cast<int64_t>(v.size() - begin));
            return;
        }
        const double range = std::max(hi - ref, ref - lo);
        auto yOf = [&](double value) {
            return range > 0 ? box.midY() - (value - ref) / range * box.height() / 2 : box.midY();
        };
        for (size_t i = begin + 2; i < v.size(); ++i) {
            const double x1 =
                x0 + static_cast<double>(static_cast<int64_t>(i - begin) - 1 + firstIndexOffset) * step;
            const double x2 = x1 + step;
            // Each piece takes its colour from its end point, so the line changes colour where it
            // crosses the reference.
            ctx->setStrokeColor(color(v[i] >= ref ? sdbColor.upForeground : sdbColor.downForeground));
            ctx->strokeLine(Point{x1, yOf(v[i - 1])}, Point{x2, yOf(v[i])});
        }
    };
    switch (graphic) {
        case 0:
            if (mx == mn)
                redLine(count);
            else
                referenceLine(0, box.x(), 1);
            break;
        case 3:
            if (mx == mn)
                redLine(count);
            else
                referenceLine(0, box.x(), 0);
            break;
        case 1:
            if (mx == mn) {
                redLine(count);
                break;
            }
            ctx->setFillColor(color(sdbColor.upForeground));
            // The first value counts towards the range but gets no bar, so value i stands in slot
            // i - 1. The lowest value has a bar of no height; a bar is at least one point wide.
            for (int64_t i = 1; i < count; ++i) {
                const double y = box.maxY() - (v[static_cast<size_t>(i)] - mn) / (mx - mn) * box.height();
                ctx->fillRect(Rect(box.x() + static_cast<double>(i - 1) * step, y, std::max(1.0, step - 1),
                                   box.maxY() - y));
            }
            break;
        case 2: {
            double sum = 0;
            for (double x : v) sum += x;
            const double d = box.height() - 2;
            const Rect disc(box.midX() - d / 2, box.midY() - d / 2, d, d);
            // Without a positive sum there are no shares to work out, so an empty ring is drawn.
            if (sum <= 0) {
                ctx->setStrokeColor(Color::redColor());
                ctx->strokePath(platform::BezierPath::oval(disc));
                break;
            }
            double angle = -90;
            for (int64_t i = 0; i < count; ++i) {
                // Each slice begins where the last one ended: the values 1 and 3 take 90 and 270
                // degrees.
                const double sweep = v[static_cast<size_t>(i)] / sum * 360;
                platform::BezierPath slice;
                slice.moveTo(Point{disc.midX(), disc.midY()});
                slice.arc(Point{disc.midX(), disc.midY()}, d / 2, angle, angle + sweep);
                slice.close();
                // The first half of the slices uses palette entries 0 to 3, the second half 4 to
                // 7. Six slices take 0, 1, 2, 7, 4, 5.
                const int entry = static_cast<int>(i % 4) + (i < count / 2 ? 0 : 4);
                ctx->setFillColor(cells::colorFromInt(kPiePalette[entry]));
                ctx->fillPath(slice);
                angle += sweep;
            }
            break;
        }
        case 4: {
            int64_t index = 0;
            double x = box.x();
            // Draws the segments except the last, each scaled to its own low and high, so a quiet
            // one still uses the full height. A segment that claims more points than are left ends
            // the loop, and the remaining values are drawn as the last one.
            for (int64_t s = 0; s + 1 < segCount; ++s) {
                const int64_t advance = data[1 + 2 * s], points = data[2 + 2 * s];
                if (points < 2) continue;
                if (index + points > count) break;
                double lo = v[static_cast<size_t>(index)], hi = lo;
                for (int64_t i = index; i < index + points; ++i) {
                    lo = std::min(lo, v[static_cast<size_t>(i)]);
                    hi = std::max(hi, v[static_cast<size_t>(i)]);
                }
                ctx->setStrokeColor(color(sdbColor.holdForeground));
                for (int64_t i = index + 1; i < index + points; ++i) {
                    auto yOf = [&](double value) {
                        return hi == lo ? box.midY() : box.maxY() - (value - lo) / (hi - lo) * box.height();
                    };
                    const double x1 = x + static_cast<double>(i - index - 1) * step;
                    ctx->strokeLine(Point{x1, yOf(v[static_cast<size_t>(i - 1)])},
                                    Point{x1 + step, yOf(v[static_cast<size_t>(i)])});
                }
                index += points;
                // The next segment starts after the slots this one was given, not after its
                // points: advance 10 with 8 points leaves a gap.
                x += static_cast<double>(advance) * step;
            }
            // The values left over form the last segment. It alone is coloured up or down, against
            // its own first value, but that value does not fix the middle height as in
            // referenceLine: the scale runs from low to high.
            if (index < count) {
                double lo = v[static_cast<size_t>(index)], hi = lo;
                for (int64_t i = index; i < count; ++i) {
                    lo = std::min(lo, v[static_cast<size_t>(i)]);
                    hi = std::max(hi, v[static_cast<size_t>(i)]);
                }
                if (hi == lo) {
                    ctx->setStrokeColor(Color::redColor());
                    ctx->strokeLine(Point{x, box.midY()},
                                    Point{x + static_cast<double>(count - index) * step, box.midY()});
                } else {
                    const double ref = v[static_cast<size_t>(index)];
                    for (int64_t i = index + 1; i < count; ++i) {
                        auto yOf = [&](double value) {
                            return box.maxY() - (value - lo) / (hi - lo) * box.height();
                        };
                        const double x1 = x + static_cast<double>(i - index - 1) * step;
                        ctx->setStrokeColor(color(v[static_cast<size_t>(i)] >= ref
                                                      ? sdbColor.upForeground
                                                      : sdbColor.downForeground));
                        ctx->strokeLine(Point{x1, yOf(v[static_cast<size_t>(i - 1)])},
                                        Point{x1 + step, yOf(v[static_cast<size_t>(i)])});
                    }
                }
            }
            break;
        }
        default:
            break;
    }
    frame();
}

// Works out the scrollers on each draw, from the full number of rows in the table and not just
// those held.
void XListView::drawScroller() {
    const int64_t total = tablePacket_ ? tablePacket_->tbTotalRows : 0;
    const double rowsHeight = static_cast<double>(total * rowHeight_);
    rectVerticalScroller_ = Rect();
    rectHorizontalScroller_ = Rect();
    const Rect bottom(rectList_.x(), rectList_.maxY() - 13, rectList_.width(), 14);
    // Here rows run on from group to group sideways, so the horizontal knob follows offsetY and
    // the rows' height, and there is no vertical one.
    if (isMultiColumnMode()) {
        if (total > 0 && listOption(kHorizontalScroller)) {
            rectHorizontalScroller_ = bottom;
            horizontalScroller_->setFrame(bottom);
            horizontalScroller_->setKnobProportion(rowsHeight, static_cast<double>(offsetY));
            horizontalScroller_->drawKnob();
        }
    } else {
        if (listOption(kVerticalScroller) && rowsHeight > rectList_.height()) {
            rectVerticalScroller_ = Rect(rectList_.maxX() - 13, rectList_.y() + 1, 14, rectList_.height());
            verticalScroller_->setFrame(rectVerticalScroller_);
            verticalScroller_->setKnobProportion(rowsHeight, static_cast<double>(offsetY));
            verticalScroller_->drawKnob();
        }
        if (listOption(kHorizontalScroller) && headerView_->listWidth > rectList_.width()) {
            rectHorizontalScroller_ = bottom;
            horizontalScroller_->setFrame(bottom);
            horizontalScroller_->setKnobProportion(headerView_->listWidth,
                                                   static_cast<double>(headerView_->offsetX));
            horizontalScroller_->drawKnob();
        }
    }
    // A scroller not needed in this draw gets an empty frame, so it does not keep the place it had
    // before.
    if (rectVerticalScroller_.isEmpty()) verticalScroller_->setFrame(Rect());
    if (rectHorizontalScroller_.isEmpty()) horizontalScroller_->setFrame(Rect());
}

}  // namespace xviews
