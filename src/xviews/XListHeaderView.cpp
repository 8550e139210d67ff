/*
 * Keeps the column header of a list as an ordered vector of packets, each tying a field name to a
 * table column and a width. Tables rebuild the packets through setTbData(), the mouse changes
 * widths and order, and the column dialog replaces the whole vector. calcHeaderCellPosition()
 * turns widths, scroll offset and locked columns into the x positions that drawing and hit-testing
 * read, so it has to run after each such change. A press stores the packet and its rectangle,
 * dragging works on them, and endMouseDown() clears them.
 */
#include "xviews/XListHeaderView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cells/CellSupport.h"
#include "connect/ZHFCTableBasePacket.h"
#include "platform/AppLog.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "xbase/XDialog.h"
#include "xviews/XListView.h"
#include "xviews/XSelectView.h"

namespace xviews {

using platform::Point;
using platform::Rect;

HX_CLASS(XListHeaderPacket) {}
HX_CLASS(XListDragHeaderView) {}
HX_CLASS(XListHeaderView) {
    c.declare({
        method("doSetHeader", [](XListHeaderView& v) { v.doSetHeader(); }),
        method("doSetOrder:", [](XListHeaderView&, platform::Value) {}),
    });
}

namespace {
constexpr int32_t kHiddenField = 0x20000;
constexpr int32_t kGroupField = 0x800000;
}  // namespace

XListHeaderView::XListHeaderView() = default;

XListView* XListHeaderView::list() const {
    // Gives null when the superview is missing or is not a list, so callers test the result or use
    // defaults such as font size 14.
    return dynamic_cast<XListView*>(superview().get());
}

bool XListHeaderView::insetMode() const {
    XListView* l = list();
    return l && (l->listStyleMask & XListView::kDrawListBorder);
}

bool XListHeaderView::repeatedMode() const {
    XListView* l = list();
    return l && l->isMultiColumnMode();
}

// Matches packets to fields by position and returns true when the shown columns changed. A packet
// whose name still fits keeps its width and only refreshes its column index. Going from fields A,
// B, C to A, C keeps packet 0, turns packet 1 into C with a default width and drops packet 2. An
// order made by dragging gives way to the table's order in the same way.
bool XListHeaderView::setTbData(const std::shared_ptr<connection::ZHFCTableBasePacket>& table) {
    // Stored before the checks, so a table without a field update still becomes the one names are
    // read from. The header does not keep it alive: later uses lock the pointer and cope with
    // null.
    tablePacket_ = table;
    if (!table || table->tbFieldUpdate == 0 || !table->pTbField()) return false;
    XListView* l = list();
    const bool showHidden = l && l->bShowHiddenFields;
    const int64_t dataType = l ? l->listDataType : 0;
    const double fontSize = l ? l->listPointFontSize : 14;
    bool changed = false;
    size_t i = 0;
    for (int64_t j = 0; j < table->tbFields; ++j) {
        const connection::DBTableField& f = table->pTbField()[j];
        // The first hidden field ends the scan, so visible fields have to come before hidden ones
        // to get a header cell.
        if ((f.type & kHiddenField) && !showHidden) break;
        // A skipped field does not advance i, so the packets stay dense while column keeps the
        // field's real index in the table.
        if (dataType == 4 && !(f.type & kGroupField)) continue;
        const std::string name(f.name, strnlen(f.name, sizeof f.name));
        if (i == arrayHeaderPacket_.size())
            arrayHeaderPacket_.push_back(std::make_shared<XListHeaderPacket>());
        auto& p = arrayHeaderPacket_[i];
        if (p->fieldName != name) {
            p->fieldName = name;
            p->type = f.type;
            p->flags = f.format;
            p->column = j;
            p->width = static_cast<double>(table->getFieldDisplayWidthAtColumn(j, fontSize));
            // The extra width is added only when the packet is refilled; a kept packet already
            // contains it.
            if (i == 0 && dataType != 0) p->width += kTreeColumnExtra;
            changed = true;
        } else {
            p->column = j;
        }
        ++i;
    }
    if (arrayHeaderPacket_.size() > i) {
        arrayHeaderPacket_.resize(i);
        changed = true;
    }
    calcHeaderCellPosition();
    setNeedsDisplay(true);
    return changed;
}

int64_t XListHeaderView::calcHeaderCellWidth() {
    XListView* l = list();
    if (!l || !l->isAutoHeaderWidth || arrayHeaderPacket_.empty()) return 0;
    double sum = 0;
    for (const auto& p : arrayHeaderPacket_) sum += p->width;
    if (sum <= 0) return 0;
    // Scales the widths to fill the view exactly: 100, 200 and 100 in a view 800 wide get factor 2
    // and become 200, 400 and 200. A second run finds factor 1 and changes nothing, apart from
    // rounding.
    const double factor = bounds().width() / sum;
    double total = 0;
    for (const auto& p : arrayHeaderPacket_) {
        p->width *= factor;
        total += p->width;
    }
    return static_cast<int64_t>(total);
}

// Lays the cells out from left to right, adding the scroll offset once, at the first unlocked
// column. Widths 100, 80 and 60 with one locked column and offsetX -30 give x positions 0, 70 and
// 150 without the inset, and a listWidth of 240. The offset is never positive, so columns only
// scroll to the left.
double XListHeaderView::calcHeaderCellPosition() {
    calcHeaderCellWidth();
    if (offsetX > 0) offsetX = 0;
    listWidth = 0;
    double x = insetMode() ? 1 : 0;
    XListView* l = list();
    const int64_t lock = l ? l->lockColumn : 0;
    auto table = tablePacket_.lock();
    for (size_t i = 0; i < arrayHeaderPacket_.size(); ++i) {
        if (static_cast<int64_t>(i) == lock) x += static_cast<double>(offsetX);
        auto& p = arrayHeaderPacket_[i];
        // Packets can outnumber the fields of a table that came without a field update; such
        // columns get no new position and add no width.
        if (table && p->column < table->tbFields) {
            p->x = static_cast<int64_t>(x);
            x += p->width;
            listWidth += p->width;
        }
    }
    multiColumns = 1;
    if (repeatedMode() && listWidth > 0)
        multiColumns = std::max<int64_t>(1, static_cast<int64_t>((bounds().width() + listWidth) / listWidth));
    return listWidth;
}

std::shared_ptr<XListHeaderPacket> XListHeaderView::getHeaderPacketAtIndex(int64_t index) const {
    if (index < 0 || index >= getTbFieldCount()) return nullptr;
    return arrayHeaderPacket_[static_cast<size_t>(index)];
}

int64_t XListHeaderView::getColumnAtIndex(int64_t index) const {
    auto p = getHeaderPacketAtIndex(index);
    return p ? p->column : -1;
}

void XListHeaderView::enlargeFont(bool bigger) {
    XListView* l = list();
    if (!l) return;
    const double s = l->listPointFontSize;
    // Expects listPointFontSize to have been changed by its half-point step already. After growing
    // from 14 to 14.5 the factor is 14.5 / 14; after shrinking to 13.5 it is 13.5 / 14. The x
    // positions stay old until calcHeaderCellPosition() runs.
    const double factor = bigger ? s / (s - 0.5) : s / (s + 0.5);
    for (auto& p : arrayHeaderPacket_) p->width *= factor;
}

// Returns the right edge of the last locked column, or 0 when no column is locked or the lock
// would cover them all. These range checks are what make the packet lookup below non-null.
int64_t XListHeaderView::frozenEdge(bool forDrawing) const {
    XListView* l = list();
    if (!l || l->lockColumn <= 0 || l->lockColumn >= getTbFieldCount()) return 0;
    if (forDrawing && repeatedMode()) return 0;
    auto p = getHeaderPacketAtIndex(l->lockColumn - 1);
    return static_cast<int64_t>(static_cast<double>(p->x) + p->width);
}

void XListHeaderView::drawRect(const Rect& dirtyRect) {
    platform::View::drawRect(dirtyRect);
    // Once the view is wide enough for all columns, a leftover scroll offset would keep them
    // shifted to the left, so it is reset before painting.
    if (offsetX != 0 && bounds().width() >= listWidth) {
        offsetX = 0;
        calcHeaderCellPosition();
    }
    drawHeaderFromColume(0, getTbFieldCount() - 1, bounds(), false);
}

// Paints the cells from one index to another into R. With dragging set, the cell is drawn at x 0
// whatever its position, the header background is not filled, and the selected colour becomes
// translucent.
void XListHeaderView::drawHeaderFromColume(int64_t from, int64_t to, const Rect& R, bool dragging) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    XListView* l = list();
    if (!ctx || !l) return;
    const XListViewColor& c = l->listColor;
    auto colorOf = [](int64_t v) { return cells::colorFromInt(static_cast<uint64_t>(v) & 0xFFFFFFFFu); };
    if (!dragging) {
        ctx->setFillColor(colorOf(c.headerBackground));
        ctx->fillRect(R);
    }
    platform::BezierPath separators, blocks;
    auto table = tablePacket_.lock();
    const bool inset = insetMode();
    if (table) {
        platform::TextAttributes attrs;
        attrs.font = platform::Font::fontWithName(l->headerFontName, l->headerPointFontSize);
        attrs.foreground = colorOf(c.headerForeground);
        const int64_t align = l->headerStyleMask & 0xF00;
        attrs.paragraph.alignment = align == 0x100 ? platform::TextAlignment::kRight
                                    : align == 0   ? platform::TextAlignment::kLeft
                                                   : platform::TextAlignment::kCenter;
        attrs.paragraph.lineBreakMode = platform::LineBreakMode::kTruncatingTail;
        // One sample string sets the text height, so all titles share the same vertical position
        // whatever characters they contain.
        const double h = platform::AttributedString("字体", attrs).size().height;
        const double top = R.y() + (R.height() - h) / 2;
        const double F = dragging ? 0 : static_cast<double>(frozenEdge(true));
        // Blocks and columns are painted from right to left, so locked columns, which have the
        // lowest indexes, come last within their block and cover cells that scrolled beneath them.
        for (int64_t k = std::max<int64_t>(1, multiColumns); k >= 1; --k) {
            const double O = static_cast<double>(k - 1) * listWidth;
            for (int64_t i = to; i >= from; --i) {
                auto p = getHeaderPacketAtIndex(i);
                if (!p) continue;
                auto name = table->getFieldNameAtColumn(p->column, 0);
                if (!name || name->empty()) continue;
                std::string title = *name;
                // A second name that differs is added in brackets: "price" with "Last" becomes
                // "price(Last)".
                if (auto shown = table->getFieldNameAtColumn(p->column, 1 << 20); shown && *shown != *name)
                    title = *name + "(" + *shown + ")";
                Rect C(static_cast<double>(p->x) + O, top, p->width, h);
                if (dragging) C = Rect(0, top, p->width, h);
                // A locked cell first wipes its area, since scrolled titles may already be painted
                // there. A scrolled cell that ends left of the frozen edge is skipped: with the
                // edge at 100, a cell from 20 to 90 is not drawn.
                if (i < l->lockColumn) {
                    ctx->setFillColor(colorOf(c.headerBackground));
                    ctx->fillRect(Rect(C.x(), R.y(), C.width(), R.height()));
                } else if (F > C.maxX()) {
                    continue;
                }
                platform::TextAttributes a = attrs;
                if (i == selectedIndex_) {
                    // During a move the column's slot stays empty in the header, because the
                    // floating view shows the cell instead.
                    if (!dragging && draggingFlags_) continue;
                    int64_t bg = c.moveHeaderItemBackground;
                    if (dragging) bg = (bg & 0x00FFFFFF) | 0xAA000000;
                    ctx->setFillColor(colorOf(bg));
                    ctx->fillRect(Rect(C.x(), R.y(), C.width(), R.height()));
                    a.foreground = colorOf(c.moveHeaderItemForeground);
                }
                platform::AttributedString(title, a).drawInRect(
                    *ctx, Rect(C.x() + 2 - (inset ? 1 : 0), C.y(), C.width() - 4, h));
                const double sx = static_cast<double>(p->x) + p->width + O - (inset ? 1 : 0) - 0.5;
                // With repeated blocks, the line after the last column goes into its own path, so
                // that it can be stroked in the split colour and mark where a block ends.
                if (i == to && multiColumns >= 2) {
                    blocks.moveTo(Point{sx, 1});
                    blocks.lineTo(Point{sx, frame().size.height - 1});
                } else {
                    separators.moveTo(Point{sx, 2});
                    separators.lineTo(Point{sx, frame().size.height - 2});
                }
            }
        }
    }
    // The half-unit offsets keep the one-unit lines fully inside R instead of straddling its
    // edges.
    separators.moveTo(Point{R.x(), R.y() + 0.5});
    separators.lineTo(Point{R.maxX(), R.y() + 0.5});
    separators.moveTo(Point{R.x(), R.maxY() - 0.5});
    separators.lineTo(Point{R.maxX(), R.maxY() - 0.5});
    separators.setLineWidth(1);
    ctx->setStrokeColor(colorOf(c.headerBorderColor));
    ctx->strokePath(separators);
    if (multiColumns >= 2) {
        blocks.setLineWidth(1);
        ctx->setStrokeColor(colorOf(c.lockColumnSplitColor));
        ctx->strokePath(blocks);
    }
}

platform::Point XListHeaderView::localPoint(const platform::Event& e) const {
    return convertPointFromView(e.locationInWindow, nullptr);
}

// Decides between resizing and moving. A set headerCellMoved_ with selectedIndex_ -1 means resize;
// with an index it means move. Cells are tested in ascending order, so locked columns win over
// scrolled ones lying beneath them.
void XListHeaderView::mouseDown(const platform::Event& e) {
    const Point p = localPoint(e);
    XListView* l = list();
    const int64_t lock = l ? l->lockColumn : 0;
    const int64_t dataType = l ? l->listDataType : 0;
    const Rect b = bounds();
    for (size_t i = 0; i < arrayHeaderPacket_.size(); ++i) {
        auto& pk = arrayHeaderPacket_[i];
        const double x = static_cast<double>(pk->x), right = x + pk->width;
        // The grip reaches from 2 units before the right edge to 1 unit after it and is tested
        // before the cell body. A cell from 100 to 180 resizes at 178 to 181, even where the next
        // cell has already begun.
        if (right - 2 <= p.x && p.x <= right + 1) {
            headerCellMoved_ = pk;
            rectDown_ = Rect(x, b.y(), pk->width, b.height());
            selectedIndex_ = -1;
            draggingFlags_ = 0;
            break;
        }
        if (p.x >= x && p.x <= right && p.y >= b.y() && p.y <= b.maxY()) {
            const int64_t idx = static_cast<int64_t>(i);
            // Locked columns cannot be moved, nor can the first column when the list has a
            // non-zero data type.
            if (idx >= lock && (idx > 0 || dataType == 0)) {
                headerCellMoved_ = pk;
                rectDown_ = Rect(x, b.y(), pk->width, b.height());
                selectedIndex_ = idx;
                setNeedsDisplay(true);
            }
            break;
        }
    }
    ptDown_ = ptPre_ = p;
}

void XListHeaderView::reCalcRectDown() {
    calcHeaderCellPosition();
    if (auto p = getHeaderPacketAtIndex(selectedIndex_))
        rectDown_ = Rect(static_cast<double>(p->x), bounds().y(), p->width, bounds().height());
}

// Moves the selected packet by the given step; the caller makes sure that the target index exists.
// The local shared pointer keeps the packet alive between erase and insert.
void XListHeaderView::moveSelected(int64_t by) {
    const auto packet = arrayHeaderPacket_[static_cast<size_t>(selectedIndex_)];
    arrayHeaderPacket_.erase(arrayHeaderPacket_.begin() + selectedIndex_);
    selectedIndex_ += by;
    arrayHeaderPacket_.insert(arrayHeaderPacket_.begin() + selectedIndex_, packet);
    const double oldX = rectDown_.x();
    reCalcRectDown();
    // The grab point shifts as far as the rectangle does, so the floating view stays put under the
    // pointer. If the cell goes from 200 to 100, a grab point of 230 becomes 130 and the distance
    // of 30 remains.
    ptDown_.x += rectDown_.x() - oldX;
    if (XListView* l = list()) draggingView_ = l->beginDraggingHeader(selectedIndex_, rectDown_);
}

void XListHeaderView::mouseDragged(const platform::Event& e) {
    if (!headerCellMoved_) return;
    const Point p = localPoint(e);
    XListView* l = list();
    if (selectedIndex_ == -1) {
        headerCellMoved_->width = std::max(kMinWidth, p.x - rectDown_.x());
    } else if (!draggingFlags_) {
        // Small movements do not start a move, so a plain click leaves the order alone.
        if (std::fabs(p.x - ptDown_.x) > kMoveThreshold) {
            if (l) draggingView_ = l->beginDraggingHeader(selectedIndex_, rectDown_);
            draggingFlags_ = 1;
        }
        ptPre_ = p;
    } else {
        const int64_t lock = l ? l->lockColumn : 0;
        const int64_t dataType = l ? l->listDataType : 0;
        bool ended = false;
        // The direction test prevents flicker. When a cell 40 wide passes a neighbour 200 wide,
        // its rectangle jumps from 0 to 200 while the pointer is still near 41; without the test,
        // the next event to the right would move it straight back.
        if (p.x < ptPre_.x && p.x < rectDown_.x()) {
            if (selectedIndex_ > lock) {
                // With a non-zero data type, column 1 may not move left either, as that would push
                // column 0 from its place.
                if (!(dataType != 0 && selectedIndex_ < 2)) moveSelected(-1);
            } else {
                ended = true;
            }
        } else if (p.x > ptPre_.x && p.x > rectDown_.maxX()) {
            if (selectedIndex_ < getTbFieldCount() - 1)
                moveSelected(1);
            else
                ended = true;
        }
        if (draggingView_) {
            Rect f = draggingView_->frame();
            draggingView_->setFrame(Rect(p.x - ptDown_.x + rectDown_.x(), f.y(), f.width(), f.height()));
        }
        ptPre_ = p;
        // At either end of the movable range only the floating view has followed the pointer; no
        // order or width changed, so the layout is not redone.
        if (ended) return;
    }
    calcHeaderCellPosition();
    setNeedsDisplay(true);
    // The list is redrawn along with the header so that its columns follow the new widths and
    // order.
    if (l) l->setNeedsDisplay(true);
}

void XListHeaderView::mouseUp(const platform::Event& e) {
    (void)e;
    endMouseDown();
}

void XListHeaderView::endMouseDown() {
    // The flag is saved before it is cleared below, because the list has to be told only if a move
    // was running or it still reports a dragged column.
    const bool wasDragging = draggingFlags_ != 0;
    headerCellMoved_.reset();
    selectedIndex_ = -1;
    draggingFlags_ = 0;
    if (XListView* l = list(); l && (wasDragging || l->draggingColumn() != -1)) l->endDraggingHeader();
    draggingView_.reset();
    setNeedsDisplay(true);
}

std::vector<std::string> XListHeaderView::menuTitles() {
    return {"设置表头"};
}

void XListHeaderView::rightMouseUp(const platform::Event& e) {
    XListView* l = list();
    if (!l || !l->canSelectHeader) return;
    // Reuses the press handling to mark the column under the pointer for the menu; endMouseDown()
    // removes the mark again.
    mouseDown(e);
    // The order and delete items did nothing, so only the column choice is offered.
    auto menu = std::make_shared<platform::Menu>("SetHeader");
    auto item = std::make_shared<platform::MenuItem>(menuTitles()[0], "doSetHeader");
    item->setTarget(shared_from_this());
    item->setTag(0);
    menu->addItem(item);
    platform::Menu::popUpContextMenu(menu, e, std::static_pointer_cast<platform::View>(shared_from_this()));
    endMouseDown();
}

// Builds a local table with one szName row per header column, in header order. Records are 128
// zeroed bytes and at most 127 are copied, so longer names are cut and a terminating zero always
// remains.
std::shared_ptr<connection::ZHFCTableBasePacket> XListHeaderView::columnNameTable() const {
    connection::DBTableField f{};
    std::strncpy(f.name, "szName", sizeof f.name - 1);
    f.type = 0x10052;
    f.width = 128;
    std::vector<uint8_t> records(arrayHeaderPacket_.size() * 128, 0);
    for (size_t i = 0; i < arrayHeaderPacket_.size(); ++i) {
        const std::string& name = arrayHeaderPacket_[i]->fieldName;
        std::memcpy(records.data() + i * 128, name.data(), std::min<size_t>(name.size(), 127));
    }
    auto table = std::make_shared<connection::ZHFCTableBasePacket>();
    table->setLocalTable({f}, 128, std::move(records));
    return table;
}

// Rebuilds the header in the order of the given names. With columns A and B, the names C, A give a
// new packet for C at its default width and the old packet for A with the width the user set,
// while B disappears. Names the table does not know are skipped.
void XListHeaderView::applyChosenColumns(const std::vector<std::string>& names) {
    auto table = tablePacket_.lock();
    if (!table || !table->pTbField()) return;
    XListView* l = list();
    std::vector<std::shared_ptr<XListHeaderPacket>> next;
    for (const std::string& name : names) {
        std::shared_ptr<XListHeaderPacket> packet;
        for (const auto& p : arrayHeaderPacket_)
            if (p->fieldName == name) packet = p;
        if (!packet) {
            const int64_t j = table->getColumnAtField(name.c_str());
            if (j < 0) continue;
            const connection::DBTableField& f = table->pTbField()[j];
            packet = std::make_shared<XListHeaderPacket>();
            packet->fieldName = std::string(f.name, strnlen(f.name, sizeof f.name));
            packet->type = f.type;
            packet->flags = f.format;
            packet->column = j;
            packet->width =
                static_cast<double>(table->getFieldDisplayWidthAtColumn(j, l ? l->listPointFontSize : 14));
        }
        next.push_back(packet);
    }
    // The old vector is replaced only after the loop, since each lookup above still searches it.
    arrayHeaderPacket_ = std::move(next);
    calcHeaderCellPosition();
    setNeedsDisplay(true);
    if (l) l->reflashListView();
}

std::shared_ptr<XSelectView> XListHeaderView::columnChooser() const {
    auto chooser = std::make_shared<XSelectView>();
    // The present columns are handed over as the selection, so the user starts from the current
    // header and not from an empty one.
    chooser->setSelectedListDataPacket(columnNameTable());
    chooser->sourceList()->initSql();
    XListView* l = list();
    chooser->setSourceSDB("SHOW HIERARCHY szShowName, szName FROM " +
                          (l && l->getFieldsSQL() ? *l->getFieldsSQL() : std::string()));
    return chooser;
}

void XListHeaderView::takeChosenColumns(XSelectView& chooser) {
    auto chosen = chooser.getSelectedListDataPacket();
    std::vector<std::string> names;
    const int64_t column = chosen ? chosen->getColumnAtField("szName") : -1;
    // The chosen rows are read from top to bottom, which makes their order the new column order; a
    // row without a string is passed over.
    for (int64_t r = 0; chosen && column >= 0 && r < chosen->tbRows; ++r)
        if (auto name = chosen->getDataStringAtRow(r, column, static_cast<const char*>(nullptr)))
            names.push_back(*name);
    applyChosenColumns(names);
}

void XListHeaderView::doSetHeader() {
    auto chooser = columnChooser();
    auto dialog = xbase::XDialog::initWithTitle("表头设置", chooser, Rect(-1, -1, 640, 420),
                                                xbase::XDialogContentView::kCancelOk);
    // The press state is cleared before the dialog runs, so no column stays marked or half dragged
    // behind it.
    endMouseDown();
    const int result = xbase::RunDialogOnce(dialog);
    if (result != 0) {
        HXLOG("ok");
        // The choice is applied, not dropped: the chosen columns in their order become the header.
        takeChosenColumns(*chooser);
    }
    // The chooser is destroyed after both outcomes, and only once its selection has been read.
    chooser->destroy();
}

void XListDragHeaderView::drawRect(const Rect& dirtyRect) {
    platform::View::drawRect(dirtyRect);
    // The floating cell paints nothing itself: the list draws the column into these bounds, and
    // without a list as superview the view stays empty.
    if (auto* l = dynamic_cast<XListView*>(superview().get()))
        l->drawDraggingColume(draggingColume, bounds());
}

}  // namespace xviews
