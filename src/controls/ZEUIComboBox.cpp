/*
 * Shows a line of text with a drop-down button and lets the user pick its content from a child
 * list view, which is lent to a floating panel while open. Clicks and two key codes lead to
 * onButtonClick, which builds a new panel around the list, sizes it and shows it. Picks return
 * through the list's delegate calls, clickCell and keyDown, which update the text and finish in
 * closeAfterPick. Scripts, when set, take over the transfer between list and text. The edit field
 * and hover layer are created in onInitialize, so methods that can run earlier test for them.
 */
#include "controls/ZEUIComboBox.h"

#include <algorithm>

#include "cells/ZETextCell.h"
#include "cells/ZETreeNodeCell.h"
#include "controls/ZEUIComboBoxDropList.h"
#include "data/ZEDataSource.h"
#include "list/ZEColumn.h"
#include "list/ZEUIListView.h"
#include "page/ZEUIPage.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/layer/Layer.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "widgets/ZEWStyleSheet.h"

namespace controls {

using platform::Point;
using platform::Rect;

HX_CLASS(NSZEUIComboBoxTextField) {}

HX_CLASS(ZEUIComboBox) {
    c.declare({
        property("editable", &ZEUIComboBox::editable),
        property("constructEditContentScript", &ZEUIComboBox::constructEditContentScript).script(),
        property("parseEditContentScript", &ZEUIComboBox::parseEditContentScript).script(),
        property("excuteScript", &ZEUIComboBox::excuteScript).script(),
        property("hiddenOnClick", &ZEUIComboBox::hiddenOnClick),
        property("dropdownstartingcolor", &ZEUIComboBox::dropdownstartingcolor),
        property("dropdownendingcolor", &ZEUIComboBox::dropdownendingcolor),
        property("dropdownlabelcolor", &ZEUIComboBox::dropdownlabelcolor),
        property("slideHoverColor", &ZEUIComboBox::slideHoverColor),
        property("slideHoverColorDisappear", &ZEUIComboBox::slideHoverColorDisappear),
        property("disableTextColor", &ZEUIComboBox::disableTextColor),
        property("disableDropdownstartingcolor", &ZEUIComboBox::disableDropdownstartingcolor),
        property("disableDropdownendingcolor", &ZEUIComboBox::disableDropdownendingcolor),
        property("disableDropdownlabelcolor", &ZEUIComboBox::disableDropdownlabelcolor),
        property("status", &ZEUIComboBox::status),
        property("enableDropListStyle", &ZEUIComboBox::enableDropListStyle),
        property("dropDownButtonRound", &ZEUIComboBox::dropDownButtonRound),
        property("dropDownButtonTriangle", &ZEUIComboBox::dropDownButtonTriangle),
        property("dropListHeight", &ZEUIComboBox::dropListHeight),
        property(
            "editContent", [](ZEUIComboBox& b) { return b.editContent(); },
            [](ZEUIComboBox& b, std::optional<std::string> t) { b.setEditContent(std::move(t)); }),
        method("viewDidSetFrameStyle", &ZEUIComboBox::viewDidSetFrameStyle),
        method("setComboboxDelegate:",
               [](ZEUIComboBox& b, std::shared_ptr<platform::Object> d) {
                   // An object that is not a ZEUIComboBoxDelegate turns into null in the cast, so
                   // passing one amounts to setting no delegate.
                   b.setComboboxDelegate(std::dynamic_pointer_cast<list::ZEUIComboBoxDelegate>(d));
               }),
    });
}

// The field covers most of the text line and would otherwise take the click itself, so it hands
// the click to its combo box. The base class is not called.
void NSZEUIComboBoxTextField::mouseDown(const platform::Event&) {
    if (comboDelegate) comboDelegate->comboMouseDown();
}

ZEUIComboBox::ZEUIComboBox() {
    setTagname(std::string("combobox"));
    appearance().setFontsize(14);
}

ZEUIComboBox::~ZEUIComboBox() {
    // The field is held by shared_ptr and may outlive the box, so its pointer back is cleared
    // here.
    if (edit_) edit_->comboDelegate = nullptr;
}

// ---- text line

void ZEUIComboBox::addEditField() {
    edit_ = std::make_shared<NSZEUIComboBoxTextField>();
    edit_->setEditable(editable);
    edit_->setSelectable(editable);
    edit_->comboDelegate = this;
    edit_->setWantsLayer(true);
    edit_->setFont(edit_->font().withSize(appearance().fontsize > 0 ? appearance().fontsize : 14));
    styleEdit();
    if (auto layer = edit_->layer()) layer->setBorderWidth(0);
    addSubview(edit_);
    // Applies the current frame once more, because earlier setFrame calls had no field to size.
    setFrame(frame());
}

void ZEUIComboBox::styleEdit() {
    if (!edit_) return;
    const auto& a = appearance();
    edit_->setBackgroundColor(a.backcolor);
    edit_->setBordered(false);
    // Disabled boxes take disableTextColor in place of the normal text colour. If the chosen
    // colour is unset, the field keeps the one it has.
    const OptColor& text = isEnabledForInput() ? a.forecolor : disableTextColor;
    if (text) edit_->setTextColor(*text);
    if (a.bordercolor)
        if (auto layer = edit_->layer()) layer->setBorderColor(a.bordercolor);
}

void ZEUIComboBox::setFrame(const Rect& frame) {
    ZEUIView::setFrame(frame);
    // The field leaves room for the button on the right, and its width stops at 0 in a box
    // narrower than that button. Its height is one line, however tall the widget is.
    if (edit_) edit_->setFrame(Rect(0, 0, std::max(0.0, bounds().width() - widthOfRightButton), kLineHeight));
    if (slideLayer_) slideLayer_->setFrame(bounds());
}

void ZEUIComboBox::onInitialize() {
    // Has to come first: the text assignment further down uses edit_ without testing it.
    addEditField();
    if (auto list = findListView()) list->setAttachedValue(platform::Value(true), "refusesFirstResponder");
    // A construct script is expected to supply the text itself, so the stored content is copied to
    // the field only without one.
    if (constructEditContentScript && !constructEditContentScript->empty())
        executeScript(*constructEditContentScript);
    else
        edit_->setStringValue(editContent_.value_or(""));
    // The backing layer must be requested before layer() is asked for, since the hover layer is
    // attached to it.
    setWantsLayer(true);
    slideLayer_ = std::make_shared<platform::Layer>();
    slideLayer_->setFrame(bounds());
    if (auto layer = this->layer()) layer->addSublayer(slideLayer_);
}

// Works before the field exists: the text is kept and onInitialize copies it over. Every call also
// asks the delegate to hide the list, even when the text is unchanged.
void ZEUIComboBox::setEditContent(Text text) {
    editContent_ = std::move(text);
    if (edit_) edit_->setStringValue(editContent_.value_or(""));
    if (auto d = comboboxDelegate()) d->comboboxHideList(*this);
}

void ZEUIComboBox::propertyDidChange(std::string_view key) {
    ZEUIView::propertyDidChange(key);
    if (key == "backcolor" && edit_) edit_->setBackgroundColor(appearance().backcolor);
}

void ZEUIComboBox::viewDidSetFrameStyle() {
    styleEdit();
    auto list = realList();
    // createDropList sets the "nostyle" mark when enableDropListStyle is off; such a list keeps
    // its own look.
    if (!list || list->attachedValue("nostyle").boolValue()) return;
    const std::string listTag = list->tagname().value_or("");
    if (listTag.empty()) return;
    auto host = std::dynamic_pointer_cast<page::ZEUIPage>(page());
    if (host && host->wstylesheet) {
        const std::string own = tagname().value_or("");
        // The style path puts the box's tag before the list's: "combobox" and "items" give
        // "combobox.items". Without a tag on the box the list's tag stands alone.
        host->wstylesheet->setWSSForObjectWithStrTagPath(list.get(),
                                                         own.empty() ? listTag : own + "." + listTag);
    }
    list->viewDidSetFrameStyle();
}

void ZEUIComboBox::viewDidUnhide() {
    ZEUIView::viewDidUnhide();
    // The selection is restored from the text only while the list is still a child of the box.
    if (findListView()) setSelectInfo();
}

// ---- input

void ZEUIComboBox::comboMouseDown() {
    if (!isEnabledForInput()) return;
    // The delegate hears of the opening before the panel is built, so it can still prepare the
    // list.
    if (auto d = comboboxDelegate()) d->comboboxShowList(*this);
    onButtonClick();
}

void ZEUIComboBox::mouseDown(const platform::Event&) {
    comboMouseDown();
}

void ZEUIComboBox::keyDown(const platform::Event& e) {
    // These two keys are consumed even when the box is disabled, and so do not reach the base
    // class.
    if (e.keyCode == 125 || e.keyCode == 126) {
        if (isEnabledForInput()) onButtonClick();
        return;
    }
    ZEUIView::keyDown(e);
}

void ZEUIComboBox::mouseEntered(const platform::Event&) {
    if (isDisabledLook() || !slideLayer_) return;
    slideLayer_->setBackgroundColor(slideHoverColor);
}

void ZEUIComboBox::mouseExited(const platform::Event&) {
    if (isDisabledLook() || !slideLayer_) return;
    slideLayer_->setBackgroundColor(slideHoverColorDisappear);
}

// ---- the panel

std::shared_ptr<list::ZEUIListView> ZEUIComboBox::findListView() const {
    // Searches direct children and returns the first list view, or null while the list sits
    // elsewhere.
    for (const auto& child : subviews())
        if (auto list = std::dynamic_pointer_cast<list::ZEUIListView>(child)) return list;
    return nullptr;
}

void ZEUIComboBox::createDropList() {
    dropList_ = std::make_shared<ZEUIComboBoxDropList>();
    dropList_->frame = Rect(5, 5, 5, 5);
    // The list must be a child again at this point, or the new panel is attached without one.
    // Making the box its delegate is what routes picks back to clickCell and keyDown.
    if (auto list = findListView()) {
        list->setDelegate(std::dynamic_pointer_cast<list::ZEUIListViewDelegate>(shared_from_this()));
        list->proportionwidth = true;
        list->linestepping = true;
        list->setAttachedValue(enableDropListStyle ? platform::Value() : platform::Value(true), "nostyle");
        // Handed over before attechDropList, so that the panel has its list when it is attached.
        dropList_->impDropList = list;
        realDropList_ = list;
    }
    dropList_->attechDropList();
    dropList_->floatWnd()->combobox = std::static_pointer_cast<ZEUIComboBox>(shared_from_this());
}

void ZEUIComboBox::onButtonClick() {
    if (dropList_) {
        // The list goes home before the old panel is dropped.
        if (auto list = realList()) {
            // Hidden first, so the list does not appear inside the box. Being a child again lets
            // createDropList find it for the new panel.
            list->setHidden(true);
            addSubview(list);
        }
        dropList_.reset();
    }
    createDropList();
    // The height depends on the list's rows, and the frame is set before show so that the panel
    // opens in its final place.
    const Rect frame = calcPopupPosition();
    dropList_->floatWnd()->setFrame(frame, true, false);
    dropList_->show(true);
    // Raises the panel to at least the level of the box's window, so it is not kept beneath a
    // window of a higher level.
    if (auto w = window())
        dropList_->floatWnd()->setLevel(std::max(w->level(), dropList_->floatWnd()->level()));
}

// A fixed dropListHeight is used as it is, without the maximum. Otherwise the rows decide: 5 rows
// of 20 give 100, cut to dropListMaxHeight if that is smaller. A missing or empty list gets
// dropListEmptyHeight.
double ZEUIComboBox::calcDropListHeight() const {
    if (dropListHeight > 0) return double(dropListHeight);
    const auto list = realList() ? realList() : findListView();
    const double h = list ? double(list->rowheight()) * double(list->numberOfRows()) : 0;
    if (h > double(dropListMaxHeight)) return double(dropListMaxHeight);
    if (h <= 0) return double(dropListEmptyHeight);
    return h;
}

Rect ZEUIComboBox::calcPopupPosition() {
    const double h = calcDropListHeight();
    auto w = window();
    const Rect R = w ? w->convertRectToScreen(convertRectToView(bounds(), nullptr)) : Rect();
    // Screen coordinates grow downwards: the text line is the top band of the widget.
    const double bandBottom = R.y() + std::min(kLineHeight, R.height() > 0 ? R.height() : kLineHeight);
    const platform::Screen screen = platform::Screen::screenForRect(R);
    // Opens downwards unless the panel would pass the bottom of the screen, then sits directly
    // above the line. For a line height of 20, a band ending at 700, a panel of 200 and a screen
    // ending at 800, 900 is too far, so y becomes 700 - 20 - 200 = 480.
    const double y = bandBottom + h > screen.frame.maxY() ? bandBottom - kLineHeight - h : bandBottom;
    return Rect(R.x(), y, R.width(), h);
}

// ---- picks

void ZEUIComboBox::closeAfterPick() {
    // The script runs after the callers have updated the text, so it sees the new content. The
    // panel is just hidden here and stays in dropList_ until the next opening replaces it.
    if (excuteScript && !excuteScript->empty()) executeScript(*excuteScript);
    if (dropList_) dropList_->show(false);
    if (auto w = window())
        w->makeFirstResponder(std::static_pointer_cast<platform::Responder>(shared_from_this()));
}

void ZEUIComboBox::clickCell(list::ZEUIListView&, cells::ZEBaseCell& cell, int64_t, const Point& p) {
    if (auto* node = dynamic_cast<cells::ZETreeNodeCell*>(&cell))
        if (!node->ptInText(p)) return;
    // With hiddenOnClick off, clicks neither change the text nor close the panel;
    // doSetEditContentScript collects the checked rows instead.
    if (!hiddenOnClick) return;
    if (constructEditContentScript && !constructEditContentScript->empty())
        executeScript(*constructEditContentScript);
    else if (auto* text = dynamic_cast<cells::ZETextCell*>(&cell))
        setEditContent(text->strText);
    closeAfterPick();
}

// Key 36 takes the text of the cursor row's first column. Key 53 keeps the text and moves the
// cursor back to the row that matches it. Both end in closeAfterPick, so excuteScript runs either
// way. Any other key returns false to report it as not handled.
bool ZEUIComboBox::keyDown(list::ZEUIListView& list, uint16_t keyCode) {
    if (keyCode == 36) {
        if (auto text =
                std::dynamic_pointer_cast<cells::ZETextCell>(list.getCellAtColumn(0, list.cursorrow())))
            setEditContent(text->strText);
    } else if (keyCode == 53) {
        selectRowWithValue(list, edit_ ? edit_->stringValue() : "");
    } else {
        return false;
    }
    closeAfterPick();
    return true;
}

// Stops at the first row whose first column equals the value; with duplicates the topmost one
// wins. Without a match the cursor stays where it is.
void ZEUIComboBox::selectRowWithValue(list::ZEUIListView& list, const std::string& value) {
    auto column = list.columnWithIndex(0);
    if (!column || !list.dataSource) return;
    for (int64_t row = 0; row < list.numberOfRows(); ++row) {
        if (list.dataSource->getFieldValueByName(column->nameText(), row) == value) {
            list.setCursorrow(row);
            return;
        }
    }
}

void ZEUIComboBox::doSetEditContentScript() {
    if (hiddenOnClick) {
        if (constructEditContentScript && !constructEditContentScript->empty())
            executeScript(*constructEditContentScript);
        // Tested again because hiddenOnClick is a scriptable property and the script just run may
        // have switched it off. In that case the checked rows are collected after all.
        if (hiddenOnClick) return;
    }
    auto list = realList();
    if (auto column = list ? list->columnWithIndex(0) : nullptr)
        setEditContent(list->getCheckDataString(column->nameText(), contentSeparater));
    // Runs after the joined values are in place, so the script can rework them before excuteScript
    // acts on the result.
    if (constructEditContentScript && !constructEditContentScript->empty())
        executeScript(*constructEditContentScript);
    if (excuteScript && !excuteScript->empty()) executeScript(*excuteScript);
}

// Splits, trims each part and drops the empty ones: "a, b,,c" with "," gives a, b and c.
std::vector<std::string> ZEUIComboBox::splitCheckText(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    auto keep = [&](std::string part) {
        // The parameter is an unsigned char, so bytes of multi-byte characters compare as positive
        // values and are not taken for spaces.
        const auto space = [](unsigned char ch) {
            return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
        };
        while (!part.empty() && space(part.back())) part.pop_back();
        size_t i = 0;
        while (i < part.size() && space(part[i])) ++i;
        part.erase(0, i);
        if (!part.empty()) parts.push_back(std::move(part));
    };
    // An empty separator would be found at every start without moving it forward, and the loop
    // below would never end.
    if (separator.empty()) {
        keep(text);
        return parts;
    }
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size())
        keep(text.substr(start, at - start));
    // The piece after the last separator, or the whole text when no separator occurs.
    keep(text.substr(start));
    return parts;
}

// The reverse of a pick: finds the rows that belong to the current text. A parse script replaces
// the built-in matching completely.
void ZEUIComboBox::setSelectInfo() {
    if (parseEditContentScript && !parseEditContentScript->empty()) {
        executeScript(*parseEditContentScript);
        return;
    }
    if (!editContent_) return;
    auto list = realList() ? realList() : findListView();
    auto column = list ? list->columnWithIndex(0) : nullptr;
    if (!column) return;
    // Without a check column one value is expected, and matching it means moving the cursor.
    if (column->type != "check") {
        selectRowWithValue(*list, *editContent_);
        return;
    }
    if (!list->dataSource) return;
    // Each part is compared with every row, so duplicate rows are all marked. Rows that match no
    // part keep their check state; nothing is cleared first.
    for (const std::string& part : splitCheckText(*editContent_, contentSeparater))
        for (int64_t row = 0; row < list->numberOfRows(); ++row)
            if (list->dataSource->getFieldValueByName(column->nameText(), row) == part)
                list->setCheckValueWithColumn(column, row, part, 2);
}

// ---- drawing

void ZEUIComboBox::drawRect(const Rect&) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const bool disabled = isDisabledLook();
    const OptColor& start = disabled ? disableDropdownstartingcolor : dropdownstartingcolor;
    const OptColor& end = disabled ? disableDropdownendingcolor : dropdownendingcolor;
    const OptColor& label = disabled ? disableDropdownlabelcolor : dropdownlabelcolor;
    if (slideLayer_) slideLayer_->setFrame(bounds());
    const Rect b = bounds();
    const double lineH = 19.3;
    // The band for the button starts half a unit down and is 19.3 high, whatever the widget's
    // height. The rounded button and the arrows are placed relative to it.
    const Rect R(b.x(), b.y() + 0.5, b.width(), lineH);
    const double mx = R.maxX(), bw = widthOfRightButton;
    // The button's background needs both colours; with one missing, the label is drawn on its own.
    if (start && end) {
        platform::Gradient gradient(*start, *end);
        if (dropDownButtonRound) {
            const double r = bw / 3;
            platform::BezierPath path;
            // Rounds the two right-hand corners with a third of the button's width as radius, and
            // leaves the left side straight where it meets the text field.
            path.moveTo({mx - bw, R.y()});
            path.lineTo({mx - r, R.y()});
            path.arc({mx - r, R.y() + r}, r, 270, 360);
            path.lineTo({mx, R.y() + lineH - r});
            path.arc({mx - r, R.y() + lineH - r}, r, 0, 90);
            path.lineTo({mx - bw, R.y() + lineH});
            path.close();
            gradient.drawInPath(*ctx, path, 90);
        } else {
            gradient.drawInRect(*ctx, Rect(mx - bw, b.y(), b.maxX() - (mx - bw), 20), 90);
        }
    }
    // Without a label colour the triangle and its border are skipped too.
    if (!label) return;
    if (dropDownButtonTriangle) {
        // The triangle is 8 wide and 6 high, centred in the button: it starts 19.3 / 2 - 3 = 6.65
        // below the band's top and its tip reaches 12.65.
        const double cx = mx - bw / 2, ty = R.y() + lineH / 2 - 3;
        ctx->setFillColor(*label);
        platform::BezierPath::polyline({{cx - 4, ty}, {cx + 4, ty}, {cx, ty + 6}}, true).fill(*ctx);
        const auto& a = appearance();
        // borderwidth only switches this border on; the line itself is 1 wide.
        if (a.borderwidth > 0 && a.bordercolor) {
            ctx->setStrokeColor(*a.bordercolor);
            ctx->setLineWidth(1);
            ctx->strokeRect(R);
        }
        return;
    }
    ctx->setStrokeColor(*label);
    // Two open arrows mirrored about the band's middle at 9.65: the upper spans 4.79 to 8.65, the
    // lower 10.65 to 14.51. Horizontally they use quarters of the button, so a width of 20 puts
    // the points 15, 10 and 5 from the right edge.
    auto up = platform::BezierPath::polyline(
        {{mx - 0.75 * bw, R.y() + 8.65}, {mx - 0.5 * bw, R.y() + 4.79}, {mx - 0.25 * bw, R.y() + 8.65}},
        false);
    auto down = platform::BezierPath::polyline(
        {{mx - 0.75 * bw, R.y() + 10.65}, {mx - 0.5 * bw, R.y() + 14.51}, {mx - 0.25 * bw, R.y() + 10.65}},
        false);
    up.setLineWidth(1);
    down.setLineWidth(1);
    up.stroke(*ctx);
    down.stroke(*ctx);
}

}  // namespace controls
