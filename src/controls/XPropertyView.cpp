/*
 * Lays out and draws a page of groups, lines and cells, and turns mouse and key input into a
 * selected line and column. Return, a digit or a click on the selected cell runs doActionByString,
 * which opens the editor, well or menu for the cell's type; fonts and dates branch off earlier, in
 * mouseUp. The answer comes back through methods such as doEditText, doSetColor or changeFont,
 * which work on the remembered cell and report through changed. A press and its release share
 * ptDown, mouseDownCell and adjustedMutiLine, so mouseDown has to run before mouseDragged and
 * mouseUp. The scroll host at the end owns the grid and has it fit its frame whenever the host is
 * resized.
 */
#include "controls/XPropertyView.h"

#include <algorithm>
#include <cmath>

#include "controls/ZEUIEdit.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Event.h"
#include "platform/ui/FontManager.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Window.h"
#include "xbase/XPickerView.h"
#include "xbase/XShellServices.h"
#include "xbase/ZEUIColorWell.h"
#include "xbase/ZEUILineWells.h"

namespace controls {

using platform::Color;
using platform::Event;
using platform::Point;
using platform::Rect;

namespace {

// Matched against event.keyCode in keyDown, so these stand for keys and not for characters. Digits
// and the decimal point are recognised by character there instead.
constexpr uint16_t kHome = 115, kPageUp = 116, kEnd = 119, kPageDown = 121, kLeft = 123, kRight = 124,
                   kDown = 125, kUp = 126, kReturn = 36, kSpace = 49, kEnter = 76;

// All four edges count as inside: with x 10 and width 20, a point at x 30 is still a hit. mouseUp
// uses this to accept a release on the cell's border.
bool containsWithEdges(const Rect& r, const Point& p) {
    return p.x >= r.x() && p.x <= r.x() + r.width() && p.y >= r.y() && p.y <= r.y() + r.height();
}

void styleEditor(ZEUIEdit& edit, double size) {
    edit.editable = true;
    edit.bezelStyle = 1;
    auto& look = edit.appearance();
    look.setFontWithName(std::string("Courier"), size);
    look.forecolor = Color::blackColor();
    look.backcolor = Color::whiteColor();
    look.bordered = true;
    look.bordercolor = Color::fromInt(XPropertyColors().editOutline);
}

}  // namespace

// The names here must match, colon included, the strings given to setAction in build and
// popoverDatePicker. The forms with a colon receive a value that is ignored, because each method
// reads its well directly.
HX_CLASS(XPropertyView) {
    c.declare({
        method("doSetColor:", [](XPropertyView& v, platform::Value) { v.doSetColor(); }),
        method("doSetLineStyle:", [](XPropertyView& v, platform::Value) { v.doSetLineStyle(); }),
        method("doSetLineWidth:", [](XPropertyView& v, platform::Value) { v.doSetLineWidth(); }),
        method("doDateTimeChange", [](XPropertyView& v) { v.doDateTimeChange(); }),
        method("goFirstLine", [](XPropertyView& v) { v.goFirstLine(); }),
        method("goEndLine", [](XPropertyView& v) { v.goEndLine(); }),
    });
}

HX_CLASS(XPropertyScrollView) {}

XPropertyView::XPropertyView() = default;

// build calls shared_from_this, which needs a shared_ptr that already owns the object. That is why
// the set-up happens here and not in the constructor.
std::shared_ptr<XPropertyView> XPropertyView::create() {
    auto view = std::make_shared<XPropertyView>();
    view->build();
    return view;
}

void XPropertyView::build() {
    auto self = std::static_pointer_cast<XPropertyView>(shared_from_this());
    editText = std::make_shared<ZEUIEdit>();
    styleEditor(*editText, 12);
    editText->setEditDelegate(self);
    editSpirit = std::make_shared<ZEUIEdit>();
    editSpirit->type = "spirit";
    editSpirit->valueWraps = true;
    editSpirit->spiritHeight = 250;
    editSpirit->spiritWidth = 300;
    styleEditor(*editSpirit, pointFontSize);
    editSpirit->sql = "select stroke,name from rd.elf/code search '{search}'";
    editSpirit->setEditDelegate(self);
    colorWell = std::make_shared<xbase::ZEUIColorWell>();
    colorWell->setTarget(self);
    colorWell->setAction("doSetColor:");
    lineStyleWell = std::make_shared<xbase::ZEUILineStyleWell>();
    lineStyleWell->setAction("doSetLineStyle:", self);
    lineWidthWell = std::make_shared<xbase::ZEUILineWidthWell>();
    lineWidthWell->setAction("doSetLineWidth:", self);
    // Everything is added once and hidden; later code only moves, shows and hides these same
    // views, so no editor is made for a single cell.
    for (const std::shared_ptr<platform::View>& v :
         std::initializer_list<std::shared_ptr<platform::View>>{editText, editSpirit, colorWell, lineStyleWell,
                                                                lineWidthWell}) {
        v->setHidden(true);
        addSubview(v);
    }
    editText->onInitialize();
    editSpirit->onInitialize();
}

// Made afresh on each call, so a new pointFontSize counts at once. calcRect and drawRect both use
// it, which keeps measured and drawn text in the same font.
platform::TextAttributes XPropertyView::gridAttributes() const {
    platform::TextAttributes a;
    a.font = platform::Font::fontWithName("Courier", pointFontSize);
    a.paragraph.alignment = platform::TextAlignment::kLeft;
    return a;
}

std::shared_ptr<XProperty_Page> XPropertyView::createPageWithId(const std::string& id) const {
    return std::make_shared<XProperty_Page>(id);
}

bool XPropertyView::removePage() {
    propertyPage.reset();
    return true;
}

// False means that there was no page or the page did not remove the group, and then nothing is
// laid out again. After a removal the remaining groups have to be stacked anew before the redraw.
bool XPropertyView::removeGroup(const XProperty_Group* group) {
    if (!propertyPage || !propertyPage->removeGroup(group)) return false;
    calcRect(bounds());
    setNeedsDisplay(true);
    return true;
}

bool XPropertyView::removeLine(const XProperty_Line* line) {
    if (!propertyPage || !propertyPage->removeLine(line)) return false;
    calcRect(bounds());
    setNeedsDisplay(true);
    return true;
}

// The editors change at once, but the grid picks up the size only at its next calcRect and
// drawRect, and this method starts neither.
void XPropertyView::setFontSize(double size) {
    pointFontSize = size;
    for (const auto& edit : {editText, editSpirit})
        if (edit) edit->appearance().setFontWithName(std::string("Courier"), size);
}

// Stacks the groups from r.y() downwards and hands each one the width that the group before it
// returned. Groups of height 100 and 60 starting at y 0 are placed at 0 and 100, and rectPage
// becomes 160 high. The width never falls below 240, so a rectangle 200 wide is laid out as 240;
// an empty page gives height 0.
Rect XPropertyView::calcRect(const Rect& r) {
    const auto attrs = gridAttributes();
    const double width = std::max(r.width(), 240.0);
    double y = r.y(), w = width, widest = width, height = 0;
    if (propertyPage)
        for (const auto& group : propertyPage->arrayGroup()) {
            const Rect g = group->calcPosInRect(Rect(r.x(), y, w, r.height()), attrs);
            y += g.height();
            height += g.height();
            w = g.width();
            widest = std::max(widest, g.width());
        }
    rectPage = Rect(r.x(), r.y(), widest, height);
    return rectPage;
}

// Works only when the view sits inside a clip view that sits inside a ScrollView; otherwise it
// returns without laying out.
void XPropertyView::setDocumentViewRect() {
    auto clip = superview();
    auto scroll = clip ? std::dynamic_pointer_cast<platform::ScrollView>(clip->superview()) : nullptr;
    if (!scroll) return;
    const Rect b = scroll->bounds();
    calcRect(b);
    Rect frame;
    // Content that is too tall is laid out a second time, 16 narrower, to leave room for the
    // vertical scroller. With bounds of 300 by 200 and content 260 high, the second pass gets
    // width 284, and if the height stays the same the frame is 276 high. Content that fits gets a
    // frame as high as the bounds, so the grid's background fills the whole area.
    if (rectPage.height() > b.height()) {
        calcRect(Rect(b.x(), b.y(), rectPage.width() - 16, b.height()));
        scroll->setHasVerticalScroller(true);
        frame = Rect(rectPage.origin, {rectPage.width(), rectPage.height() + 16});
    } else {
        scroll->setHasVerticalScroller(false);
        frame = Rect(rectPage.origin, {rectPage.width(), b.height()});
    }
    setFrame(frame);
    scroll->setHasHorizontalScroller(frame.width() < 240);
}

void XPropertyView::setPropertyChangedAction(Changed changed, const std::shared_ptr<void>& target) {
    doChanged_ = std::move(changed);
    targetChanged_ = target;
}

// Both the callback and the target must be set, so passing a null target to
// setPropertyChangedAction silences the grid.
void XPropertyView::changed(XProperty_Line& line, XProperty_Cell& cell) {
    if (doChanged_ && targetChanged_) doChanged_(line, cell);
}

std::shared_ptr<XProperty_Line> XPropertyView::getLineAtPoint(const Point& p, int* column) const {
    // Set before any search, so the caller reads -1 when there is no page or no line under the
    // point.
    if (column) *column = -1;
    if (!propertyPage) return nullptr;
    for (const auto& group : propertyPage->arrayGroup())
        if (auto line = group->getLineAtPoint(p)) {
            if (column) *column = line->getCellAtPoint(p);
            return line;
        }
    return nullptr;
}

// Null when no line is selected, so callers test the result before they use the cell.
std::shared_ptr<XProperty_Cell> XPropertyView::selectedCell() const {
    return selectedLine ? selectedLine->getCell(static_cast<int>(selectedColumn)) : nullptr;
}

Rect XPropertyView::selectedCellRect() const {
    return selectedLine ? selectedLine->getCellRect(static_cast<int>(selectedColumn)) : Rect();
}

// ---- moving the selection

void XPropertyView::goFirstLine() {
    if (!propertyPage || propertyPage->arrayGroup().empty()) return;
    // Only the line changes; selectedColumn is kept, so the selection stays in the same column
    // where it can.
    selectedLine = propertyPage->arrayGroup().front()->getFirstLine();
    setNeedsDisplay(true);
}

void XPropertyView::goEndLine() {
    if (!propertyPage || propertyPage->arrayGroup().empty()) return;
    selectedLine = propertyPage->arrayGroup().back()->getEndLine();
    setNeedsDisplay(true);
}

// Finds the group that holds the selected line, then steps within it or on to the first line of
// the next group. On the last line of the last group the selection stays where it is.
void XPropertyView::goNextLine() {
    if (!propertyPage || !selectedLine) return;
    const auto& groups = propertyPage->arrayGroup();
    for (size_t g = 0; g < groups.size(); ++g) {
        if (!groups[g]->getLineIndex(selectedLine.get())) continue;
        if (groups[g]->getEndLine() != selectedLine)
            selectedLine = groups[g]->getNextLine(selectedLine);
        else if (g + 1 < groups.size())
            selectedLine = groups[g + 1]->getFirstLine();
        setNeedsDisplay(true);
        return;
    }
}

// The mirror of goNextLine: from a group's first line it goes to the end line of the group above,
// and on the very first line it stays put.
void XPropertyView::goUpLine() {
    if (!propertyPage || !selectedLine) return;
    const auto& groups = propertyPage->arrayGroup();
    for (size_t g = 0; g < groups.size(); ++g) {
        if (!groups[g]->getLineIndex(selectedLine.get())) continue;
        if (groups[g]->getFirstLine() != selectedLine)
            selectedLine = groups[g]->getPrevLine(selectedLine);
        else if (g > 0)
            selectedLine = groups[g - 1]->getEndLine();
        setNeedsDisplay(true);
        return;
    }
}

// The line itself works out the new column, since it knows its own cells; the view only stores the
// answer.
void XPropertyView::goLeft() {
    if (!selectedLine) return;
    selectedColumn = selectedLine->goLeft(static_cast<int>(selectedColumn));
    setNeedsDisplay(true);
}

void XPropertyView::goRight() {
    if (!selectedLine) return;
    selectedColumn = selectedLine->goRight(static_cast<int>(selectedColumn));
    setNeedsDisplay(true);
}

// ---- acting on the selected cell

void XPropertyView::focusOn() {
    if (auto w = window()) w->selectNextKeyView();
}

// Sits 2 in from the cell's corner and is twice as wide as it is high. In a cell 20 high the well
// measures 32 by 16, whatever the cell's width.
void XPropertyView::placeWell(platform::View& well, const Rect& r) {
    well.setFrame(Rect(r.x() + 2, r.y() + 2, 2 * (r.height() - 4), r.height() - 4));
    well.setHidden(false);
}

// Without text this is a click, Return, Space or Enter; with text it is a typed character that
// takes the place of the cell's content in the editor. The order of the tests matters: check and
// radio cells switch at once, then come text cells, and typed text is turned away before the
// branches that open wells and menus.
void XPropertyView::doActionByString(const std::optional<std::string>& text) {
    auto cell = selectedCell();
    if (!cell) return;
    const int64_t type = cell->cellType();
    const Rect r = selectedCellRect();
    if (cell->isCheck() || cell->isRadio()) {
        selectedLine->doChangedValue(static_cast<int>(selectedColumn));
        changed(*selectedLine, *cell);
        setNeedsDisplay(true);
    } else if (cell->canEditText()) {
        if (cell->isPlain()) return;
        editText->setEditContent(text ? text : cell->getCellText());
        // Type 26 gets the search box over the whole cell. Other text cells get the plain box,
        // drawn in by 1 on the left and right.
        if (type == 26) {
            editSpirit->setEditContent(cell->getCellText());
            editSpirit->setFrame(r);
            editSpirit->setHidden(false);
        } else {
            editText->setFrame(Rect(r.x() + 1, r.y(), r.width() - 2, r.height()));
            editText->setHidden(false);
        }
        focusOn();
        // The keys go to the inner text field: the edit box itself takes no typing.
        (type == 26 ? editSpirit : editText)->focusTextField();
    } else if (text || cell->isPlain()) {
        // Typed characters and plain cells open nothing else.
        return;
    } else if (type == 40) {
        if (!cell->pData) return;
        // Only the low 32 bits of the word are the colour. The mask keeps the upper half, which
        // doSetColor maintains, out of the well.
        colorWell->setColor(static_cast<int64_t>(*static_cast<uint64_t*>(cell->pData) & 0xFFFFFFFFu));
        placeWell(*colorWell, r);
        colorWell->popoverColorWithAnimates(0);
    } else if (type == 41 || type == 43) {
        if (!cell->pData) return;
        // Type 41 points to a 64-bit integer and type 43 to a single signed byte. The cast must
        // follow the type, or the read would run past the caller's one-byte variable. Types 42 and
        // 44 differ in the same way below.
        lineStyleWell->setLineStyle(type == 41 ? static_cast<int32_t>(*static_cast<int64_t*>(cell->pData))
                                               : *static_cast<int8_t*>(cell->pData));
        placeWell(*lineStyleWell, r);
        lineStyleWell->popover();
    } else if (type == 42 || type == 44) {
        if (!cell->pData) return;
        lineWidthWell->setLineWidth(type == 42 ? static_cast<double>(static_cast<int32_t>(*static_cast<int64_t*>(cell->pData)))
                                               : static_cast<double>(*static_cast<int8_t*>(cell->pData)));
        placeWell(*lineWidthWell, r);
        lineWidthWell->popover();
    } else if (type >= 61 && type <= 63) {
        popupCombo(cell);
    } else if (type >= 70 && type <= 72) {
        cell->doActionAtLine(*selectedLine);
    }
}

// Each choice in the cell's title ends with a semicolon. "Low;High;" gives Low with tag 100 and
// High with tag 101, while text after the last semicolon makes no item.
void XPropertyView::popupCombo(const std::shared_ptr<XProperty_Cell>& cell) {
    if (!cell || !selectedLine) return;
    comboMenu_ = std::make_shared<platform::Menu>("Object");
    auto self = std::static_pointer_cast<XPropertyView>(shared_from_this());
    long tag = 100;
    const std::string& title = cell->title;
    for (size_t from = 0, end; (end = title.find(';', from)) != std::string::npos; from = end + 1) {
        auto item = comboMenu_->addItemWithTitle(title.substr(from, end - from));
        item->setTag(tag++);
        item->setTarget(self);
        // The handler lives in a menu that the view keeps in comboMenu_, so a shared pointer here
        // would form a cycle and neither would be freed. The item is captured as a raw pointer for
        // the same reason: it would otherwise own itself.
        std::weak_ptr<XPropertyView> weak = self;
        auto* raw = item.get();
        item->setHandler([weak, raw](platform::MenuItem&) {
            if (auto v = weak.lock()) v->doComboSelect(*raw);
        });
    }
    const Rect r = selectedCellRect();
    // Places the menu at the lower left corner of the cell, one line height below its top.
    const Point at{r.x(), r.y() + selectedLine->rectLine.height()};
    if (popUpMenu)
        popUpMenu(comboMenu_, at);
    else
        comboMenu_->popUpMenuPositioningItem(nullptr, at, self);
}

void XPropertyView::doComboSelect(const platform::MenuItem& item) {
    auto cell = selectedCell();
    if (!cell) return;
    const int64_t type = cell->cellType();
    // Type 61 stores the position of the choice and not its text: the third item has tag 102 and
    // is written as 2 into a 32-bit integer. The offset must stay equal to the first tag in
    // popupCombo.
    if (type == 61) {
        if (cell->pData) *static_cast<int32_t*>(cell->pData) = static_cast<int32_t>(item.tag() - 100);
    } else if (type == 62 || type == 63) {
        // The chosen text goes into the bound text, and the caller hears of it.
        cell->setCellEditText(item.title());
        changed(*selectedLine, *cell);
    }
    setNeedsDisplay(true);
}

// Commits whichever editor suits the selected cell's type, then closes the plain box and gives the
// keyboard back to the grid. The closing steps run even if the line has no cell in the selected
// column.
void XPropertyView::doEditText() {
    if (!selectedLine) return;
    if (auto cell = selectedCell()) {
        bool didChange = false;
        if (cell->cellType() == 26) {
            const std::string code = editSpirit->findListSelectCode().value_or("");
            const std::string name = editSpirit->dataExtras.value_or("");
            if (cell->getCellText().value_or("") != code) {
                // Name "Alpha" with code "100" is stored as "Alpha(100)"; with no name the bare
                // code is stored.
                std::string text = name.empty() ? code : name + "(" + code + ")";
                // A mutable text object is altered in place, so others that share it see the new
                // text. A fixed one is left as it was, and this cell gets a new mutable object of
                // its own.
                if (cell->objectData && cell->objectData->isMutable)
                    cell->objectData->text = std::move(text);
                else
                    cell->objectData = std::make_shared<XPropertyText>(XPropertyText{std::move(text), true});
                didChange = true;
            }
        } else {
            didChange = cell->setCellEditText(editText->editContent().value_or(""));
        }
        // Runs on every commit, changed or not, and before the callback, so the callback sees the
        // state after the cell's own action.
        cell->doActionAtLine(*selectedLine);
        if (didChange) changed(*selectedLine, *cell);
    }
    editText->setHidden(true);
    focusOn();
    // Must follow focusOn, which moves the focus along the window's key views. Making the grid
    // first responder last lets the arrow keys go on moving the selection.
    if (auto w = window()) w->makeFirstResponder(std::static_pointer_cast<XPropertyView>(shared_from_this()));
    setNeedsDisplay(true);
}

void XPropertyView::doSetColor() {
    auto cell = selectedCell();
    if (cell && cell->pData && cell->cellType() == 40) {
        uint64_t& word = *static_cast<uint64_t*>(cell->pData);
        // The mask drops any sign bits from widening a negative colour value, which would
        // otherwise spill into the upper half of the word.
        const uint64_t c = static_cast<uint64_t>(colorWell->color()) & 0xFFFFFFFFu;
        uint64_t n = (word & 0xFFFFFFFF00000000ull) | c;
        // Only the low 32 bits can differ at this point, so picking the same colour again neither
        // touches the upper bits nor calls the callback.
        if (n != word) {
            const uint64_t alpha = c >> 24;
            // A colour of 0x80FF0000 has alpha 0x80, which is copied to bits 48 to 55, and bit 61
            // is set. With alpha 0 only bit 61 is cleared, and bits 48 to 55 keep their earlier
            // value.
            if (alpha == 0) {
                n &= ~(1ull << 61);
            } else {
                n = (n & ~(0xFFull << 48)) | (alpha << 48) | (1ull << 61);
            }
            word = n;
            changed(*selectedLine, *cell);
        }
    }
    colorWell->setHidden(true);
    focusOn();
    setNeedsDisplay(true);
}

// Writes with the same widths that doActionByString reads: 64 bits for type 41, otherwise one
// byte. The callback runs on every pick, even if the style is the same as before.
void XPropertyView::doSetLineStyle() {
    auto cell = selectedCell();
    if (cell && cell->pData) {
        const int64_t style = lineStyleWell->lineStyle();
        if (cell->cellType() == 41)
            *static_cast<int64_t*>(cell->pData) = style;
        else
            *static_cast<int8_t*>(cell->pData) = static_cast<int8_t>(style);
        changed(*selectedLine, *cell);
    }
    lineStyleWell->setHidden(true);
    focusOn();
    setNeedsDisplay(true);
}

void XPropertyView::doSetLineWidth() {
    auto cell = selectedCell();
    if (cell && cell->pData) {
        const double w = lineWidthWell->lineWidth();
        // Converting a double that is not finite or is too large to an integer is undefined in
        // C++, so such values are turned into 0 or limited first. Fractions are cut off: 2.7
        // becomes 2.
        const int64_t width = std::isfinite(w) ? static_cast<int64_t>(std::clamp(w, -1e15, 1e15)) : 0;
        if (cell->cellType() == 42)
            *static_cast<int64_t*>(cell->pData) = width;
        else
            *static_cast<int8_t*>(cell->pData) = static_cast<int8_t>(width);
        changed(*selectedLine, *cell);
    }
    lineWidthWell->setHidden(true);
    focusOn();
    setNeedsDisplay(true);
}

void XPropertyView::doSelectFont(const std::shared_ptr<XProperty_Cell>& cell) {
    if (!cell) return;
    // The line and cell are remembered apart from the selection, because the selection can move
    // while the font panel is open. changeFont writes to these and not to the selected cell.
    selectedFontLine = selectedLine;
    selectFontCell = cell;
    auto& manager = platform::FontManager::sharedFontManager();
    // The font manager is shared and can outlive this view, so its action holds only a weak
    // pointer and does nothing once the view is gone.
    std::weak_ptr<XPropertyView> weak = std::static_pointer_cast<XPropertyView>(shared_from_this());
    manager.setAction([weak](platform::FontManager& m) {
        if (auto v = weak.lock()) v->changeFont(m.convertFont(m.selectedFont()));
    });
    if (cell->pData) {
        const auto name = cell->getCellText().value_or("");
        const double size = cell->pData1 ? *cell->pData1 : 12;
        // The cell's text may carry a suffix after a colon, which is cut off at the last one:
        // "Courier:12" gives "Courier". Without a colon rfind returns npos and the whole text is
        // used.
        manager.setSelectedFont(platform::Font::fontWithName(name.substr(0, name.rfind(':')), size));
    } else {
        manager.setSelectedFont(platform::Font::fontWithName("Helvetica Neue", 12));
    }
    manager.orderFrontFontPanel(window());
}

// The family name goes into the cell's character buffer, and the point size is stored only if the
// cell has a pData1.
void XPropertyView::changeFont(const platform::Font& font) {
    if (!selectFontCell || !selectedFontLine) return;
    CopyTextIntoBuffer(font.familyName(), static_cast<char*>(selectFontCell->pData), selectFontCell->dataCapacity);
    if (selectFontCell->pData1) *selectFontCell->pData1 = font.pointSize();
    setNeedsDisplay(true);
    changed(*selectedFontLine, *selectFontCell);
}

void XPropertyView::popoverDatePicker(const std::shared_ptr<XProperty_Cell>& cell) {
    if (!cell || !cell->pData) return;
    datePicker = xbase::XDateTimePicker::create(224);
    // The picker is given the address of the caller's 64-bit value, not a copy. No date is written
    // back in this class, and doDateTimeChange only asks for a redraw.
    datePicker->setDateTime(static_cast<int64_t*>(cell->pData));
    datePicker->setAction("doDateTimeChange", shared_from_this());
    if (auto* shell = xbase::XShellServices::instance())
        shell->showPopoverWithView(std::static_pointer_cast<platform::View>(shared_from_this()), datePicker,
                                   xbase::XShellServices::Edge::kMaxY, 180, 180, selectedCellRect());
}

// ---- editor delegate

void XPropertyView::editDidEndEditing(platform::Object& edit) {
    // doEditText hides only the plain box, so the search box has to be hidden here. Its content is
    // still read by the commit that follows.
    if (&edit == editSpirit.get()) editSpirit->setHidden(true);
    doEditText();
}

void XPropertyView::editHideSpirit(platform::Object& edit) {
    // Closes the box without committing what it holds.
    if (auto* view = dynamic_cast<platform::View*>(&edit)) view->setHidden(true);
}

void XPropertyView::editKeyDown(platform::Object& edit, int64_t) {
    // A key reported by the plain box commits the edit, whatever its code. The search box commits
    // only when its editing ends.
    if (&edit == editText.get()) doEditText();
}

// ---- responder

bool XPropertyView::becomeFirstResponder() {
    setNeedsDisplay(true);
    return true;
}

bool XPropertyView::resignFirstResponder() {
    setNeedsDisplay(true);
    return true;
}

void XPropertyView::drawRect(const Rect&) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    ctx->setFillColor(Color::fromInt(XPropertyColors().valueBackground));
    ctx->fillRect(bounds());
    if (!propertyPage) return;
    const auto attrs = gridAttributes();
    for (const auto& group : propertyPage->arrayGroup())
        group->drawInRect(*ctx, attrs, selectedLine.get(), static_cast<int>(selectedColumn), mouseOnCell.get(),
                          mouseDownCell.get());
}

// Besides returning the line, this stores it in adjustedMutiLine, which marks a height drag as
// under way for mouseMoved and mouseDragged. A miss leaves it null.
std::shared_ptr<XProperty_Line> XPropertyView::isAdjustMultiLineHeight(const Point& p) {
    adjustedMutiLine.reset();
    if (propertyPage)
        for (const auto& group : propertyPage->arrayGroup())
            if ((adjustedMutiLine = group->isAdjustMultiLineHeight(p))) break;
    return adjustedMutiLine;
}

void XPropertyView::mouseDown(const Event& event) {
    const Point p = convertPointFromView(event.locationInWindow, nullptr);
    ptDown = p;
    editText->setHidden(true);
    editSpirit->setHidden(true);
    colorWell->setHidden(true);
    if (auto line = isAdjustMultiLineHeight(p)) {
        // The height at the start is saved because mouseDragged works from it. Returning here
        // keeps the resize from changing the selection.
        line->heightLinesSave = line->heightLines;
        return;
    }
    int column = -1;
    auto line = getLineAtPoint(p, &column);
    if (!line) {
        ptDown.x += 1;
        return;
    }
    auto cell = line->getCell(column);
    // Moving ptDown by 1 makes the test p == ptDown fail on release, so a first click only selects
    // and a second one acts. A press at x 50 is stored as 51 and a release at 50 does not match.
    // Button cells are left out of this and act on the first click.
    if ((line != selectedLine || column != selectedColumn) && (!cell || !cell->isButton())) ptDown.x += 1;
    selectedLine = line;
    selectedColumn = column;
    mouseDownCell = cell;
    setNeedsDisplay(true);
}

void XPropertyView::mouseUp(const Event& event) {
    const Point p = convertPointFromView(event.locationInWindow, nullptr);
    if (selectedLine) {
        const int64_t word = mouseDownCell ? (mouseDownCell->nType & 0xFFFF) : -1;
        // These types act on the first click despite the moved ptDown, as long as the release is
        // inside the selected cell. A type 40 cell opens its colour well at once, whereas a type
        // 50 cell goes by p == ptDown.
        const bool firstClickActs =
            word == 72 || (word >= 40 && word <= 44) || (word >= 10 && word <= 16);
        if (p == ptDown || (containsWithEdges(selectedCellRect(), p) && firstClickActs)) {
            if (word == 50)
                doSelectFont(mouseDownCell);
            else if (word >= 10 && word <= 16)
                popoverDatePicker(mouseDownCell);
            else
                doActionByString(std::nullopt);
        }
    }
    mouseDownCell.reset();
    adjustedMutiLine.reset();
    if (auto w = window()) w->invalidateCursorRectsForView(this);
    setNeedsDisplay(true);
}

void XPropertyView::mouseMoved(const Event& event) {
    // The highlight under the mouse is frozen while a line is being resized.
    if (adjustedMutiLine) return;
    int column = -1;
    auto line = getLineAtPoint(convertPointFromView(event.locationInWindow, nullptr), &column);
    auto cell = line ? line->getCell(column) : nullptr;
    if (cell == mouseOnCell) return;
    mouseOnCell = cell;
    setNeedsDisplay(true);
}

void XPropertyView::mouseDragged(const Event& event) {
    if (!adjustedMutiLine) return;
    const Point p = convertPointFromView(event.locationInWindow, nullptr);
    // Measured from the press and not from the last event, so rounding does not build up. A line
    // saved at 60, pressed at y 100 and dragged to 130, becomes 90.
    const double h = static_cast<double>(adjustedMutiLine->heightLinesSave) + (p.y - ptDown.y);
    adjustedMutiLine->heightLines = std::isfinite(h) ? static_cast<int64_t>(std::clamp(h, -1e6, 1e6)) : 0;
    setDocumentViewRect();
    // The call above lays out in the scroll view's bounds and may change this view's frame. Laying
    // out again in the view's own bounds makes the result fit the new frame, and covers a grid
    // that has no scroll host.
    calcRect(bounds());
    if (auto w = window()) w->invalidateCursorRectsForView(this);
    setNeedsDisplay(true);
}

void XPropertyView::resetCursorRects() {
    discardCursorRects();
    if (!propertyPage) return;
    for (const auto& group : propertyPage->arrayGroup())
        for (const auto& line : group->arrayLine())
            if (line->isMultiLine()) {
                const Rect& r = line->rectLine;
                // The band is 4 high and straddles the bottom edge: a line from y 0 to 50 shows
                // the resize cursor from 48 to 52.
                addCursorRect(Rect(r.x(), r.y() + r.height() - 2, r.width(), 4), platform::Cursor::kResizeUpDown);
            }
}

void XPropertyView::keyDown(const Event& event) {
    // With nothing selected, any key merely selects the first line; its usual meaning applies from
    // the next press.
    if (!selectedLine) {
        goFirstLine();
    } else {
        switch (event.keyCode) {
            case kHome: goFirstLine(); break;
            case kPageUp: goPrevPage(); break;
            case kEnd: goEndLine(); break;
            case kPageDown: goNextPage(); break;
            case kLeft: goLeft(); break;
            case kRight: goRight(); break;
            case kDown: goNextLine(); break;
            case kUp: goUpLine(); break;
            case kReturn: case kSpace: case kEnter: doActionByString(std::nullopt); break;
            default: {
                const std::string& s = event.charactersIgnoringModifiers;
                // A digit or point on a cell that takes no text is swallowed here, while other
                // unknown keys go on to the base class and skip the scrolling below.
                if (s.size() == 1 && ((s[0] >= '0' && s[0] <= '9') || s[0] == '.')) {
                    if (auto cell = selectedCell(); cell && cell->canEditText()) doActionByString(s);
                } else {
                    platform::View::keyDown(event);
                    return;
                }
            }
        }
    }
    scrollSelectionToVisible();
}

// Moves the visible area by the least amount needed. With 0 to 100 showing and a cell of height 20
// at y 120, the origin becomes 40, so the cell ends at the lower edge. A cell taller than the area
// is aligned by its top instead.
void XPropertyView::scrollSelectionToVisible() {
    if (!selectedLine) return;
    const Rect cell = selectedCellRect();
    Rect v = visibleRect();
    if (v.y() > cell.y()) {
        v.origin.y = cell.y();
    } else if (cell.y() + cell.height() > v.y() + v.height()) {
        v.origin.y = cell.height() > v.height() ? cell.y() : cell.y() + cell.height() - v.height();
    }
    scrollRectToVisible(v);
}

// ---- scroll host

std::shared_ptr<XPropertyScrollView> XPropertyScrollView::create() {
    auto scroll = std::make_shared<XPropertyScrollView>();
    scroll->buildPropertyView();
    return scroll;
}

void XPropertyScrollView::buildPropertyView() {
    xPropertyView_ = XPropertyView::create();
    setDocumentView(xPropertyView_);
}

std::shared_ptr<XProperty_Page> XPropertyScrollView::createPageWithId(const std::string& id) {
    auto page = xPropertyView_->createPageWithId(id);
    // The page replaces the current one at once, but no layout happens here; that waits for
    // setFrame or setDocumentViewRect, once the caller has filled the page.
    xPropertyView_->setPage(page);
    return page;
}

void XPropertyScrollView::setPropertyChangedAction(XPropertyView::Changed changed,
                                                   const std::shared_ptr<void>& target) {
    xPropertyView_->setPropertyChangedAction(std::move(changed), target);
}

void XPropertyScrollView::setFrame(const Rect& frame) {
    // The base class goes first, because setDocumentViewRect reads the scroll view's bounds. The
    // null test covers a frame set before buildPropertyView has run.
    platform::ScrollView::setFrame(frame);
    if (xPropertyView_) xPropertyView_->setDocumentViewRect();
}

}  // namespace controls
