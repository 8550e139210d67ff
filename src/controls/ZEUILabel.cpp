/*
 * Draws one line of page text by way of a text cell that the label owns. The label keeps the title
 * and paddings for reading back and copies each change into the cell, while colours, font and
 * alignment come from the view's appearance. A change that affects the text layout sets the cell's
 * needcalc, a new frame gives it a new box, and drawRect paints the cell over the view's own
 * drawing.
 */
#include "controls/ZEUILabel.h"

#include "cells/CellSupport.h"
#include "page/ZEUIPage.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEWStyleSheet.h"

namespace controls {

using platform::Rect;

HX_CLASS(ZEUILabel) {
    c.declare({
        property(
            "title", [](ZEUILabel& l) { return l.title(); },
            [](ZEUILabel& l, std::optional<std::string> t) { l.setTitle(std::move(t)); }),
        property(
            "paddingleft", [](ZEUILabel& l) { return int64_t(l.paddingleft); },
            [](ZEUILabel& l, int64_t v) { l.setPadding("paddingleft", uint8_t(v)); }),
        property(
            "paddingright", [](ZEUILabel& l) { return int64_t(l.paddingright); },
            [](ZEUILabel& l, int64_t v) { l.setPadding("paddingright", uint8_t(v)); }),
        property(
            "paddingtop", [](ZEUILabel& l) { return int64_t(l.paddingtop); },
            [](ZEUILabel& l, int64_t v) { l.setPadding("paddingtop", uint8_t(v)); }),
        property(
            "paddingbottom", [](ZEUILabel& l) { return int64_t(l.paddingbottom); },
            [](ZEUILabel& l, int64_t v) { l.setPadding("paddingbottom", uint8_t(v)); }),
        method("viewDidSetFrameStyle", &ZEUILabel::viewDidSetFrameStyle),
    });
}

// These alignments hold until the appearance reports a change of its own; an alignment then found
// unset becomes 0, not 1.
ZEUILabel::ZEUILabel() : cell_(std::make_shared<cells::ZETextCell>()) {
    setTagname(std::string("label"));
    cell_->horalign = 1;
    cell_->veralign = 1;
}

// A missing title is drawn as empty text but still reads back as missing. A hidden label takes the
// text without asking for a redraw.
void ZEUILabel::setTitle(std::optional<std::string> title) {
    title_ = std::move(title);
    cell_->setStrText(title_.value_or(""));
    if (!isHidden()) setNeedsDisplay(true);
}

// Label and cell must hold the same value, since pages read the label's and drawing uses the
// cell's. An unknown side changes no padding.
void ZEUILabel::setPadding(std::string_view side, uint8_t value) {
    if (side == "paddingleft")
        paddingleft = cell_->paddingleft = value;
    else if (side == "paddingright")
        paddingright = cell_->paddingright = value;
    else if (side == "paddingtop")
        paddingtop = cell_->paddingtop = value;
    else if (side == "paddingbottom")
        paddingbottom = cell_->paddingbottom = value;
    cell_->needcalc = true;
    setNeedsDisplay(true);
}

namespace {

// A colour the page leaves unset keeps the cell's own: black text on no background (an unset colour
// read as an integer is transparent, which hid every title without a forecolor).
constexpr uint64_t kDefaultFore = 0xFF000000, kDefaultBack = 0;

uint64_t colorOr(const std::optional<platform::Color>& c, uint64_t fallback) {
    return c ? cells::colorToInt(c) : fallback;
}

}  // namespace

// Gives the cell its colours even when no colour change is ever reported, so the defaults apply to
// a label without styles.
void ZEUILabel::onInitialize() {
    cell_->backcolor = colorOr(appearance().backcolor, kDefaultBack);
    cell_->forecolor = colorOr(appearance().forecolor, kDefaultFore);
}

// The base class handles the key first; the cell then copies the value from the appearance. Keys
// the cell does not use return early and leave its layout valid.
void ZEUILabel::propertyDidChange(std::string_view key) {
    ZEUIView::propertyDidChange(key);
    const auto& a = appearance();
    if (key == "backcolor")
        cell_->backcolor = colorOr(a.backcolor, kDefaultBack);
    else if (key == "forecolor")
        cell_->forecolor = colorOr(a.forecolor, kDefaultFore);
    else if (key == "fontsize")
        cell_->setFontsize(a.fontsize);
    else if (key == "bold")
        cell_->bold = a.bold;
    else if (key == "horalign")
        cell_->horalign = a.horalign ? a.horalign->align : 0;
    else if (key == "veralign")
        cell_->veralign = a.veralign ? a.veralign->align : 0;
    else
        return;
    cell_->needcalc = true;
}

void ZEUILabel::setFrame(const Rect& frame) {
    // Layout passes set unchanged frames often; only a real change re-lays and redraws the text.
    const bool same = frame == this->frame();
    // The comparison above has to come before this call, which replaces the old frame.
    ZEUIView::setFrame(frame);
    if (!same) flashLayout();
}

void ZEUILabel::flashLayout() {
    // The cell draws in the label's own coordinates, hence bounds and not frame.
    cell_->setBbox(bounds());
    setNeedsDisplay(true);
}

void ZEUILabel::drawRect(const Rect& dirtyRect) {
    ZEUIView::drawRect(dirtyRect);
    cell_->draw();
}

void ZEUILabel::viewDidSetFrameStyle() {
    const platform::Value tag = cell_->attachedValue("tagname");
    const std::string cellTag = tag.isString() ? tag.stringValue() : "";
    auto host = std::dynamic_pointer_cast<page::ZEUIPage>(page());
    auto sheet = host ? host->wstylesheet : nullptr;
    if (!cellTag.empty() && sheet) {
        // The tag path is applied first and the alias second. A label named "price" whose cell has
        // the tag "text" looks up "label.text" and then "price.text".
        sheet->setWSSForObjectWithStrTagPath(cell_.get(), tagname().value_or("") + "." + cellTag);
        if (name()) sheet->setWSSForObjectWithAlias(cell_.get(), *name() + "." + cellTag);
        // Needs both lookups done. Without a cell tag, a page or a style sheet the block is
        // skipped and only the view's own styling below runs.
        cell_->applyStyle(sheet);
    }
    ZEUIView::viewDidSetFrameStyle();
}

}  // namespace controls
