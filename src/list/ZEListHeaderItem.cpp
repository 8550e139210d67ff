/*
 * Measures, styles and paints one header cell and, through recursion, the cells below it.
 * applyStyle() walks the tree to cache the text attributes, and draw() walks it again to paint
 * background, icons, caption and border lines, parents before children. draw() also leaves behind
 * the rectangle of the expand icon, which ptInExpand() tests later, so a hit test answers for the
 * last painted position. Header and style sheet are held weakly and locked on use; without a
 * header or a current graphics context nothing is painted.
 */
#include "list/ZEListHeaderItem.h"

#include <fmt/format.h>

#include "cells/ZEDrawer.h"
#include "cells/ZEStyleCell.h"
#include "list/ZEUIListHeaderView.h"
#include "list/ZEUIListView.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEWStyleSheet.h"

namespace list {

using platform::Color;
using platform::Rect;
using platform::Size;

HX_CLASS(ZEListHeaderItem) {
    c.declare({
        property("alignCenter", &ZEListHeaderItem::alignCenter),
        property("sorttype", &ZEListHeaderItem::sorttype),
        property("showed", &ZEListHeaderItem::showed),
        property("x", &ZEListHeaderItem::x),
        property("y", &ZEListHeaderItem::y),
        property("height", &ZEListHeaderItem::height),
        property("paddingleft", &ZEListHeaderItem::paddingleft),
        property("paddingtop", &ZEListHeaderItem::paddingtop),
        property("paddingright", &ZEListHeaderItem::paddingright),
        property("paddingbottom", &ZEListHeaderItem::paddingbottom),
    });
}

ZEListHeaderItem::ZEListHeaderItem(const std::shared_ptr<ZEColumn>& c,
                                   const std::shared_ptr<ZEUIListHeaderView>& header)
    : column(c), headerView_(header) {}

std::string ZEListHeaderItem::description() const {
    return fmt::format("{{x = {}; column = {}; }}", x, column ? column->nameText() : std::string("(null)"));
}

namespace {
// Measuring in getFitArea() and painting in draw() both take the font from here, so they agree on
// the text size.
platform::Font headerFont(const ZEUIListHeaderView& h) {
    const auto& font = h.appearance().font;
    return font ? font->withSize(h.fontsize()) : platform::Font::systemFont(h.fontsize());
}
}  // namespace

// Even without a header this leaves fontAttr_ filled, with default attributes, which lets the
// callers dereference it right after the call.
void ZEListHeaderItem::buildAttributes() {
    auto h = headerView();
    platform::TextAttributes a;
    if (h) {
        a.font = headerFont(*h);
        a.foreground = h->appearance().forecolor.value_or(Color::blackColor());
        const int64_t bold = h->appearance().bold;
        // A bold value of 1 gives a stroke width of -5, while a larger one is used directly: 3
        // gives -3. Zero or less keeps the default.
        if (bold > 0) a.strokeWidth = bold == 1 ? -5 : -double(bold);
    }
    fontAttr_ = a;
}

// The attributes are built from the header first, because a column style then overwrites parts of
// them in place. Calling buildAttributes() again on its own would lose the column's colour.
void ZEListHeaderItem::applyStyle(const std::shared_ptr<widgets::ZEWStyleSheet>& sheet) {
    wss = sheet;
    buildAttributes();
    if (column && column->style) {
        // A temporary cell works out the column's style against the sheet. Only its colour and
        // alignment are kept, and the alignment goes to the shared column, so other holders of
        // that column see it too.
        cells::ZEStyleCell cell;
        cell.applyStyle(sheet);
        cell.setStyle(column->style);
        fontAttr_->foreground = Color::fromInt(uint32_t(cell.forecolor));
        // A styled column has this fixed stroke width whatever the header's bold value gave
        // before.
        fontAttr_->strokeWidth = -5;
        column->align = std::make_shared<widgets::ZETextAlignType>(cell.horalign);
    }
    for (const auto& child : childHeaderItems) child->applyStyle(sheet);
}

Size ZEListHeaderItem::getFitArea() const {
    Size text;
    if (column && column->caption) {
        auto h = headerView();
        platform::TextAttributes a;
        if (h) a.font = headerFont(*h);
        text = platform::AttributedString(*column->caption, a).size();
    }
    // With the default paddings a caption 50 wide needs 6 + 6 + 10 + 50 = 72. Children are not
    // counted here.
    return Size{double(paddingleft + paddingright + 10) + text.width,
                double(paddingtop + paddingbottom) + text.height};
}

Rect ZEListHeaderItem::getSeparaotrCursorArea(bool forDrawing) const {
    const double w = double(width());
    // The mouse gets a wider target than the painted line: with x = 100 and a width of 80 it spans
    // 179 to 182, while the line covers 179 to 180.
    if (!forDrawing) return Rect{{double(x) + w - 1, double(y)}, {3, double(height)}};
    const double top = y == 0 ? double(y) + 3 : double(y);
    // A leaf in the top row keeps a gap of 3 at both ends: with height 20 the line runs from 3 to
    // 17. A lower leaf starts at its own top and stops 3 short of its bottom. An item with
    // children keeps the full height, so its line has no gap at the bottom.
    const double h = hasChildren() ? double(height) : (y <= 0 ? double(height - 6) : double(height - 3));
    return Rect{{double(x) + w - 1, top}, {1, h}};
}

// The offset shifts everything horizontally and is passed on unchanged to the children, whose x is
// not relative to their parent. Returning early also skips the children.
void ZEListHeaderItem::draw(int64_t offset, bool darkBack, bool drawText, bool separator) {
    auto h = headerView();
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!h || !ctx || !column) return;
    auto list = h->listbody();
    const double w = double(width());
    const Rect R{{double(offset + x), double(y)}, {w, double(height)}};
    if (darkBack) {
        ctx->save();
        ctx->setFillColor(h->draggingbkcolor.withAlpha(0.3));
        ctx->fillRect(R);
        // The state is restored before the outline is stroked, so the translucent fill colour
        // stays limited to the fill.
        ctx->restore();
        ctx->strokeRect(R);
    } else if (h->appearance().backcolor) {
        ctx->setFillColor(*h->appearance().backcolor);
        ctx->fillRect(R);
    }
    auto sheet = wss.lock();
    // Cleared on each draw, so that an item whose column no longer has sub-items stops reacting to
    // clicks at the old icon place.
    rectLevel_ = Rect();
    if (list && list->multilevel && column->subItems != 0) {
        const int64_t s = list->leveliconsize;
        // The icon is centred on the full height and then moved down by the top padding: height
        // 20, icon 12 and padding 1 give a top of 1 + 4 = 5.
        rectLevel_ = Rect{{R.minX() + double(paddingleft), R.minY() + double(paddingtop + (height - s) / 2)},
                          {double(s), double(s)}};
    }
    if (!rectLevel_.isEmpty()) {
        // With an expand value other than 0 or 1 no icon is painted, but its place stays reserved
        // and clickable.
        if (column->expand == 1) cells::ZEDrawer::drawIcon(rectLevel_, "treenode_subtract", sheet.get());
        if (column->expand == 0) cells::ZEDrawer::drawIcon(rectLevel_, "treenode_add", sheet.get());
    }
    if (sorttype != 0) {
        // The mark is 8 wide and ends 4 before the right edge, or 5 when a separator is painted
        // there: in a width of 100 it covers 88 to 96, or 87 to 95.
        const double left = R.minX() + w - 12 - (separator ? 1 : 0);
        const Rect mark{{left, R.minY() + double(height - 6) * 0.5}, {8, 6}};
        cells::ZEDrawer::drawIcon(mark, sorttype == -1 ? "sortup" : "sortdown", sheet.get());
    }
    // Painting may come before any applyStyle() call, and the caption code below needs the
    // attributes.
    if (!fontAttr_) buildAttributes();
    double captionLeft = R.minX() + double(paddingleft);
    double captionWidth = w - double(paddingleft + paddingright) - (sorttype != 0 ? 8 : 0);
    if (!rectLevel_.isEmpty()) {
        // The left padding is used twice, before and after the icon. With width 100, paddings of 6
        // and an icon of 12 the caption starts at 24 and is 70 wide, or 62 beside a sort mark.
        captionLeft += double(paddingleft) + rectLevel_.size.width;
        captionWidth -= double(paddingleft) + rectLevel_.size.width;
    }
    if (drawText && column->caption) {
        const double inner = double(height - paddingtop - paddingbottom);
        // The font is read anew on each draw, so a changed font size shows at once; colour and
        // stroke width stay as cached.
        fontAttr_->font = headerFont(*h);
        const int8_t a = column->alignCode();
        using platform::TextAlignment;
        fontAttr_->paragraph.alignment = alignCenter ? TextAlignment::kCenter
                                         : a == 2    ? TextAlignment::kRight
                                         : a == 1    ? TextAlignment::kCenter
                                                     : TextAlignment::kLeft;
        const double th = h->getTextArea(*column->caption).height;
        // Centres the text between the paddings: height 20, paddings of 1 and text 12 high give 1
        // + (18 - 12) / 2 = 4, which becomes 2.5 for font sizes from 7 up.
        Rect box{{captionLeft, R.minY() + double(paddingtop) + (inner - th) * 0.5}, {captionWidth, th}};
        if (h->fontsize() >= 7) box.origin.y -= 1.5;
        platform::AttributedString(*column->caption, *fontAttr_).drawInRect(*ctx, box);
    }
    const Color border = h->appearance().bordercolor.value_or(Color::grayColor());
    if (!darkBack && separator) {
        Rect strip = getSeparaotrCursorArea(true);
        // The strip comes back in unscrolled coordinates, unlike R, so the offset has to be added
        // here.
        strip.origin.x += double(offset);
        ctx->setFillColor(border);
        ctx->fillRect(strip);
    }
    // Items below the top row paint the line that divides them from the row above. The colour is
    // set again because the separator step may have been skipped.
    if (y > 0) {
        ctx->setFillColor(darkBack ? border.withAlpha(0.3) : border);
        ctx->fillRect(Rect{{R.minX(), double(y)}, {w, 1}});
    }
    const bool proportion = list && list->proportionwidth;
    for (const auto& child : childHeaderItems) {
        if (!child->column || child->column->hidden) continue;
        // With proportional widths the last leaf column gets no separator at its right edge.
        const bool sep = proportion ? !h->isLastColumnLeaf(child) : true;
        child->draw(offset, darkBack, drawText, sep);
    }
}

// Appends the visible leaves depth first, in child order, without clearing the vector. The item
// must be owned by a shared_ptr for shared_from_this() to work.
void ZEListHeaderItem::getLeafItem(std::vector<std::shared_ptr<ZEListHeaderItem>>& out) {
    if (childHeaderItems.empty()) {
        if (column && !column->hidden)
            out.push_back(std::static_pointer_cast<ZEListHeaderItem>(shared_from_this()));
        return;
    }
    for (const auto& child : childHeaderItems) child->getLeafItem(out);
}

// The point must be in the coordinates draw() used, scroll offset included.
bool ZEListHeaderItem::ptInExpand(const platform::Point& p) const {
    return rectLevel_.contains(p);
}

}  // namespace list
