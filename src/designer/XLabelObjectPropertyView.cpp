// The label, text view, edit, group box and browser pages.
#include "designer/XLabelObjectPropertyView.h"

#include <algorithm>

#include "platform/graphics/Font.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextDelegate.h"
#include "platform/ui/TextView.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xviews/XGroupView.h"
#include "xviews/XLabelView.h"
#include "xviews/XTextViews.h"

namespace designer {

namespace {

// The three fields sit side by side in a label's styleMask: border in bits 4-7, horizontal
// alignment in bits 8-11, vertical alignment in bits 12-15. The text pages use the horizontal one
// on their view's mask too.
constexpr int64_t kHAlignField = 0xF00;
constexpr int64_t kVAlignField = 0xF000;
constexpr int64_t kBorderField = 0xF0;

// The mask with one field taken from a row's value.
int64_t withField(int64_t mask, int64_t field, int64_t value) {
    // Bits of value outside the field are dropped, so a row may hand over a whole mask. With mask
    // 0x1234, field 0xF00 and value 0x500 the result is 0x1034 | 0x500 = 0x1534.
    return (mask & ~field) | (value & field);
}

// Gives null both for an empty packet and for an object of another type, so one null test in the
// callers covers both cases.
template <class T>
std::shared_ptr<T> viewOf(const ZEUIDesignObjectView::Packet& packet) {
    return packet ? std::dynamic_pointer_cast<T>(packet->object()) : nullptr;
}

// The three colours of a label, text or group record and their rows.
template <class Record>
struct Colour {
    const char* key;
    // A pointer to member, so one loop can read or write whichever colour a row stands for.
    int64_t Record::*field;
};

// Writes into the caller's copy of the record and reports whether the key was a colour row. The
// true result is what ends the else-if chain in doSetProperty; on false nothing has been written
// and the next branch is tried.
template <class Record, size_t N>
bool applyColour(const std::string& key, const Colour<Record> (&table)[N], const ZEUIDesignObjectView& page,
                 Record& copy) {
    for (const auto& c : table)
        if (key == c.key) {
            copy.*(c.field) = page.getColorValue(key);
            return true;
        }
    return false;
}

// Used in both directions: setObject walks it to fill the rows and applyColour to store one. A
// further colour needs an entry here and a row with the same key in the constructor.
constexpr Colour<xviews::XLabelViewColor> kLabelColours[] = {
    {"Foreground", &xviews::XLabelViewColor::foreground},
    {"Background", &xviews::XLabelViewColor::background},
    {"BorderColor", &xviews::XLabelViewColor::borderColor},
};
constexpr Colour<xviews::XGroupViewColor> kGroupColours[] = {
    {"Foreground", &xviews::XGroupViewColor::foreground},
    {"Background", &xviews::XGroupViewColor::background},
    {"BorderColor", &xviews::XGroupViewColor::borderColor},
};

}  // namespace

// The page classes declare nothing themselves. Titles and plain values come from the tables of the
// viewed classes, through declaredTitle, declaredCaption, loadDeclaredRows and storeDeclaredRow.
HX_CLASS(XLabelObjectPropertyView) {}
HX_CLASS(XTextEditPropertyView) {}
HX_CLASS(XTextObjectPropertyView) {}
HX_CLASS(XEditObjectPropertyView) {}
HX_CLASS(XGroupObjectPropertyView) {}
HX_CLASS(XBrowserObjectPropertyView) {}

// ----------------------------------------------------------------------------------------------- label

XLabelObjectPropertyView::XLabelObjectPropertyView() {
    using P = ZEUIDesignObjectPropertyPacket;
    // Rows are placed relative to setY, read once before the first row is added.
    const double y0 = static_cast<double>(setY);
    // labelWidth is set between the add calls instead of being passed to them, so a row that is
    // moved has to take its setting along.
    labelWidth = 80;
    const platform::Class& cls = xviews::XLabelView::staticClass();
    addEditText("Text", declaredCaption(cls, "Text"), {8, y0, 244, 64});
    labelWidth = 10;
    // Shares the line at y0 + 68 with the font row: the check stands where that row's caption
    // would be. The background check and its colour share y0 + 144 in the same way.
    addMaskCheck("LabelAutoSizeFont", std::nullopt, "自动大小", xviews::XLabelView::kAutoSizeFont,
                 {8, y0 + 68, 220, 20});
    labelWidth = 100;
    addFont("Font", std::nullopt, {8, y0 + 68, 220, 20});
    labelWidth = 10;
    addCheck("UseSystemColorScheme", std::nullopt, declaredTitle(cls, "UseSystemColorScheme"), {8, y0 + 96, 220, 20});
    labelWidth = 80;
    addColor("Foreground", "前景", {8, y0 + 120, 120, 20});
    labelWidth = 12;
    addMaskCheck("DrawBackground", std::nullopt, "画背景", xviews::XLabelView::kFillBackground,
                 {16, y0 + 144, 120, 20});
    labelWidth = 80;
    addColor("Background", std::nullopt, {8, y0 + 144, 120, 20});
    addColor("BorderColor", "边框颜色", {8, y0 + 168, 120, 20});
    addMask("HAlignment", "水平对齐", P::kHAlignment, {8, y0 + 192, 120, 20});
    addMask("VAlignment", "垂直对齐", P::kVAlignment, {8, y0 + 216, 120, 20});
    addMask("Border", "边框画法", P::kBorderMask, {8, y0 + 240, 176, 26});
}

// The base takes the packet first, then each row is filled from the live label. The keys used here
// have to match those given to the add calls in the constructor, since a row is found by its key
// alone.
void XLabelObjectPropertyView::setObject(const Packet& packet) {
    ZEUIDesignObjectView::setObject(packet);
    auto label = viewOf<xviews::XLabelView>(packet);
    // An object that is not a label leaves the rows as the base call left them.
    if (!label) return;
    const int64_t m = label->styleMask;
    loadDeclaredRows(xviews::XLabelView::staticClass(), *label);
    setMaskValue(m, "LabelAutoSizeFont");
    setFontName(label->stringFontName, static_cast<int64_t>(label->pointFontSize), "Font");
    for (const auto& c : kLabelColours) setColorValue(label->labelColor.*(c.field), c.key);
    setMaskValue(m, "DrawBackground");
    setIntegerValue(m, "HAlignment");
    // The alignment control edits bits 8-11: the vertical field is shown there.
    setIntegerValue((m & ~kHAlignField) | ((m & kVAlignField) >> 4), "VAlignment");
    setIntegerValue(m, "Border");
}

// The base call turns the sender into the row that was edited, and the chain below stores that one
// row by its key. The result is null on every path, so a caller learns nothing from it about
// success.
ZEUIDesignObjectView::Row XLabelObjectPropertyView::doSetProperty(
    const std::shared_ptr<platform::Object>& sender) {
    if (!objectPacket_) return nullptr;
    auto row = ZEUIDesignObjectView::doSetProperty(sender);
    auto label = viewOf<xviews::XLabelView>(objectPacket_);
    if (!row || !label) return nullptr;
    auto copy = label->labelColor;
    const std::string& key = row->key;
    // A reference into the live label: the mask branches below take effect at once, without a
    // write-back.
    int64_t& m = label->styleMask;
    // Rows the label's class declares are stored generically. The empty body is deliberate: it
    // ends the chain, so the key is not compared with the special rows below.
    if (storeDeclaredRow(xviews::XLabelView::staticClass(), *label, row)) {
    } else if (key == "LabelAutoSizeFont" || key == "DrawBackground") {
        // The current mask goes in and the updated one comes out, which lets both switches share
        // this line.
        m = getMaskValue(key, m);
    } else if (applyColour(key, kLabelColours, *this, copy)) {
    } else if (key == "Font") {
        // A row without a font name keeps the label's present name, while the size is stored
        // either way.
        label->stringFontName = getFontNSName(key).value_or(label->stringFontName);
        label->pointFontSize = static_cast<double>(getFontSize(key));
    } else if (key == "HAlignment") {
        // The row was filled with the whole mask, so only bits 8-11 of its value are taken back.
        m = withField(m, kHAlignField, getIntegerValue(key));
    } else if (key == "VAlignment") {
        // Its own field: the horizontal alignment stays as it is.
        m = withField(m, kVAlignField, getIntegerValue(key) << 4);
    } else if (key == "Border") {
        m = withField(m, kBorderField, getIntegerValue(key));
    }
    label->labelColor = copy;
    label->setNeedsDisplay(true);
    return nullptr;
}

// Counterpart of the "Font" branch in doSetProperty for a change that arrives through
// doChangeFont. It stores name and size by the same rule, and a row with another key changes
// nothing.
void XLabelObjectPropertyView::changeFont() {
    auto row = doChangeFont();
    auto label = viewOf<xviews::XLabelView>(objectPacket_);
    if (!row || !label || row->key != "Font") return;
    label->stringFontName = getFontNSName(row->key).value_or(label->stringFontName);
    label->pointFontSize = static_cast<double>(getFontSize(row->key));
    label->setNeedsDisplay(true);
}

// ------------------------------------------------------------------------------------ text view, edit

namespace {

// Used for loading only. Storing a text colour does not go through applyColour, because foreground
// and background have to pass through the view's own setters.
constexpr Colour<xviews::XTextViewColor> kTextColours[] = {
    {"Foreground", &xviews::XTextViewColor::foreground},
    {"Background", &xviews::XTextViewColor::background},
    {"BorderColor", &xviews::XTextViewColor::borderColor},
};

}  // namespace

// Fills the rows for both the text view and the edit, which meet in XTextViewBase. The font is
// read from the inner text control, the colours and alignment from the view around it.
void XTextEditPropertyView::setObject(const Packet& packet) {
    ZEUIDesignObjectView::setObject(packet);
    auto view = viewOf<xviews::XTextViewBase>(packet);
    if (!view) return;
    auto& text = view->textControl();
    // The table is taken from the object itself, not from a fixed class, because two classes share
    // this page.
    loadDeclaredRows(view->objectClass(), *view);
    setFontName(text.font().familyName(), static_cast<int64_t>(text.font().pointSize()), "Font");
    for (const auto& c : kTextColours) setColorValue(view->textviewColor.*(c.field), c.key);
    // The text view keeps its border in borderType, where 2 counts as on and other values show as
    // off; the edit asks its text control. doSetProperty makes the same split when it stores the
    // row.
    if (auto* tv = dynamic_cast<xviews::XTextView*>(view.get()))
        setIntegerValue(tv->borderType == 2 ? 1 : 0, "DrawBorder");
    else
        setIntegerValue(text.isBordered() ? 1 : 0, "DrawBorder");
    setIntegerValue(view->styleMask, "HAlignment");
}

// Stores one edited row, as on the label page, but a value may belong to the view or to its inner
// text control. There is no "Font" branch: on this page the font is stored by changeFont.
ZEUIDesignObjectView::Row XTextEditPropertyView::doSetProperty(
    const std::shared_ptr<platform::Object>& sender) {
    if (!objectPacket_) return nullptr;
    auto row = ZEUIDesignObjectView::doSetProperty(sender);
    auto view = viewOf<xviews::XTextViewBase>(objectPacket_);
    if (!row || !view) return nullptr;
    auto& text = view->textControl();
    // Null for an edit, which is how the border branch below tells the two kinds apart.
    auto* textView = dynamic_cast<xviews::XTextView*>(view.get());
    // The copy is written back whole after the chain. A branch that calls something able to change
    // the view's colours must therefore read the copy again, or the write-back would restore the
    // old colours.
    auto copy = view->textviewColor;
    const std::string& key = row->key;
    if (storeDeclaredRow(view->objectClass(), *view, row)) {
        // Drawing the background or not changes the text's colours.
        copy = view->textviewColor;
    } else if (key == "Foreground") {
        // The setter is used instead of a plain field write so that the view can pass the colour
        // on to its text. Reading the record afterwards keeps what the setter stored.
        view->setTextForeground(getColorValue(key));
        copy = view->textviewColor;
    } else if (key == "Background") {
        view->setTextBackground(getColorValue(key));
        copy = view->textviewColor;
    } else if (key == "DrawBorder") {
        if (textView)
            textView->borderType = getIntegerValue(key) ? 2 : 0;
        else
            text.setBordered(getIntegerValue(key) != 0);
    } else if (key == "BorderColor") {
        // Needs no setter: the border colour reaches the view with the write-back below.
        copy.borderColor = getColorValue(key);
    } else if (key == "HAlignment") {
        // The mask has to be stored first, because setTextAlignment() takes no argument and can
        // only find the new alignment in the view.
        view->styleMask = withField(view->styleMask, kHAlignField, getIntegerValue(key));
        view->setTextAlignment();
    }
    view->textviewColor = copy;
    // Text control and surrounding view are both marked, since a row may have changed either of
    // them.
    text.setNeedsDisplay(true);
    view->setNeedsDisplay(true);
    return nullptr;
}

// Sets the font on the text control itself. Unlike the label page, a row without a name changes
// nothing at all, not even the size, because a font cannot be built here without a name.
void XTextEditPropertyView::changeFont() {
    auto row = doChangeFont();
    auto view = viewOf<xviews::XTextViewBase>(objectPacket_);
    if (!row || !view || row->key != "Font") return;
    const auto name = getFontNSName(row->key);
    if (!name) return;
    view->textControl().setFont(
        platform::Font::fontWithName(*name, static_cast<double>(getFontSize(row->key))));
    view->textControl().setNeedsDisplay(true);
    view->setNeedsDisplay(true);
}

namespace {

// Applies the text row once its editing ends (the text view row sends no action of its own).
class TextRowEnd : public platform::TextDelegate {
  public:
    // The page owns this delegate through textEnd_, so a strong pointer back to the page would
    // make a cycle and neither would be freed.
    explicit TextRowEnd(std::weak_ptr<XTextObjectPropertyView> page) : page_(std::move(page)) {}
    // Passes the row itself as the sender, so the text takes the same path through doSetProperty
    // as an edit of another row. Once the page is gone the lock fails and the call does nothing.
    void textDidEndEditing(platform::TextEditingView&, platform::TextMovement) override {
        if (auto page = page_.lock())
            if (auto row = page->packetForKey("Text")) page->doSetProperty(row);
    }

  private:
    std::weak_ptr<XTextObjectPropertyView> page_;
};

}  // namespace

// The shared rows start at y0 + 24 and their last one ends 144 further down, at y0 + 168, which
// leaves a gap of 8 above the text at y0 + 176. A row added to addLookRows means moving the text
// down.
XTextObjectPropertyView::XTextObjectPropertyView() {
    const double y0 = static_cast<double>(setY);
    const platform::Class& cls = xviews::XTextView::staticClass();
    labelWidth = 12;
    addCheck("Editable", std::nullopt, declaredTitle(cls, "Editable"), {16, y0, 256, 20});
    addLookRows(cls, y0 + 24);
    addTextView("Text", declaredCaption(cls, "Text"), {8, y0 + 176, -1, -1});
}

// cls supplies the titles of the declared switches, so each page shows those of its own view
// class. The lowest row is the alignment at y + 124, with a height of 20.
void XTextEditPropertyView::addLookRows(const platform::Class& cls, double y) {
    using P = ZEUIDesignObjectPropertyPacket;
    labelWidth = 80;
    addFont("Font", "字体", {16, y, 248, 20});
    labelWidth = 10;
    addCheck("UseSystemColorScheme", std::nullopt, declaredTitle(cls, "UseSystemColorScheme"), {16, y + 28, 248, 20});
    labelWidth = 80;
    addColor("Foreground", "前景", {8, y + 52, 120, 20});
    labelWidth = 12;
    addCheck("DrawBackground", std::nullopt, declaredTitle(cls, "DrawBackground"), {16, y + 76, 120, 20});
    labelWidth = 80;
    addColor("Background", std::nullopt, {8, y + 76, 120, 20});
    labelWidth = 12;
    addCheck("DrawBorder", std::nullopt, "画边框", {16, y + 100, 120, 20});
    labelWidth = 80;
    addColor("BorderColor", std::nullopt, {8, y + 100, 120, 20});
    addMask("HAlignment", "水平对齐", P::kHAlignment, {8, y + 124, 120, 20});
}

// The row's control is the scroll view and the editor is its document. Null comes back if the row
// is missing or either cast fails, so callers must test the result.
std::shared_ptr<platform::TextView> XTextObjectPropertyView::textEditor() const {
    auto row = packetForKey("Text");
    auto scroll = row ? std::dynamic_pointer_cast<platform::ScrollView>(row->control) : nullptr;
    return scroll ? std::dynamic_pointer_cast<platform::TextView>(scroll->documentView()) : nullptr;
}

// Runs after the base has resized the row, since the scroll view's content size is only then up to
// date.
void XTextObjectPropertyView::setFrame(const platform::Rect& frame) {
    XTextEditPropertyView::setFrame(frame);
    auto text = textEditor();
    auto scroll = text ? text->enclosingScrollView() : nullptr;
    if (!scroll) return;
    const platform::Size s = scroll->contentSize();
    // The height never drops below the editor's present one, so long text stays scrollable. With a
    // content size of 200 by 100 and an editor 340 high the frame becomes 200 by 340.
    text->setFrame({0, 0, s.width, std::max(s.height, text->frame().height())});
}

// The delegate is attached here and not in the constructor because shared_from_this() needs an
// object already owned by a shared_ptr.
void XTextObjectPropertyView::setClass(const platform::Class* viewClass,
                                       const platform::Class* propertyClass) {
    ZEUIDesignObjectView::setClass(viewClass, propertyClass);
    // Attaches once. If no editor was found, textEnd_ stays null and the next call tries again.
    if (textEnd_) return;
    auto text = textEditor();
    if (!text) return;
    textEnd_ =
        std::make_shared<TextRowEnd>(std::static_pointer_cast<XTextObjectPropertyView>(shared_from_this()));
    text->setDelegate(textEnd_);
}

XEditObjectPropertyView::XEditObjectPropertyView() {
    const double y0 = static_cast<double>(setY);
    const platform::Class& cls = xviews::XEdit::staticClass();
    labelWidth = 80;
    addEditText("Text", declaredCaption(cls, "Text"), {8, y0, 256, 20});
    labelWidth = 12;
    addCheck("Editable", std::nullopt, declaredTitle(cls, "Editable"), {16, y0 + 24, 220, 20});
    // Two rows of its own come first, so the shared ones begin at y0 + 48 and end at y0 + 192.
    addLookRows(cls, y0 + 48);
}

// ----------------------------------------------------------------------------------------------- group

XGroupObjectPropertyView::XGroupObjectPropertyView() {
    const double y0 = static_cast<double>(setY);
    labelWidth = 20;
    // The check and the title's edit field share the first line, with the check standing in place
    // of the field's caption.
    addMaskCheck("ShowLabelName", std::nullopt, "标签名", xviews::XGroupView::kPlainFrame, {8, y0, 236, 20});
    const platform::Class& cls = xviews::XGroupView::staticClass();
    labelWidth = 80;
    addEditText("Text", declaredCaption(cls, "Text"), {8, y0, 236, 20});
    addFont("Font", std::nullopt, {8, y0 + 28, 200, 20});
    labelWidth = 10;
    addCheck("UseSystemColorScheme", std::nullopt, declaredTitle(cls, "UseSystemColorScheme"), {8, y0 + 56, 200, 20});
    labelWidth = 80;
    addColor("Foreground", "标签颜色", {8, y0 + 80, 120, 20});
    addColor("BorderColor", "边框颜色", {8, y0 + 104, 120, 20});
    labelWidth = 20;
    addMaskCheck("DrawBackground", std::nullopt, "画背景", xviews::XGroupView::kFillBackground,
                 {8, y0 + 128, 200, 20});
    labelWidth = 80;
    addColor("Background", std::nullopt, {8, y0 + 128, 120, 20});
}

// Works like the label page, except that the title switch is shown inverted: the mask bit means
// that the title is hidden, the row that it is visible.
void XGroupObjectPropertyView::setObject(const Packet& packet) {
    ZEUIDesignObjectView::setObject(packet);
    auto group = viewOf<xviews::XGroupView>(packet);
    if (!group) return;
    const int64_t m = group->styleMask;
    // On while the title is shown (bit clear).
    setMaskValue(
        (m & xviews::XGroupView::kPlainFrame) ? int64_t{0} : int64_t{xviews::XGroupView::kPlainFrame},
        "ShowLabelName");
    loadDeclaredRows(xviews::XGroupView::staticClass(), *group);
    for (const auto& c : kGroupColours) setColorValue(group->groupColor.*(c.field), c.key);
    setMaskValue(m, "DrawBackground");
    setFontName(group->stringFontName, static_cast<int64_t>(group->pointFontSize), "Font");
}

ZEUIDesignObjectView::Row XGroupObjectPropertyView::doSetProperty(
    const std::shared_ptr<platform::Object>& sender) {
    if (!objectPacket_) return nullptr;
    auto row = ZEUIDesignObjectView::doSetProperty(sender);
    auto group = viewOf<xviews::XGroupView>(objectPacket_);
    if (!row || !group) return nullptr;
    auto copy = group->groupColor;
    const std::string& key = row->key;
    int64_t& m = group->styleMask;
    // The bit that hides the title; ShowLabelName is its opposite.
    constexpr int64_t kHide = xviews::XGroupView::kPlainFrame;
    if (key == "ShowLabelName") {
        // Undoes the inversion made in setObject. A ticked row carries the bit and clears it in
        // the mask; an unticked row lacks it and sets it.
        m = (getIntegerValue(key) & kHide) ? (m & ~kHide) : (m | kHide);
    } else if (storeDeclaredRow(xviews::XGroupView::staticClass(), *group, row)) {
    } else if (applyColour(key, kGroupColours, *this, copy)) {
    } else if (key == "DrawBackground") {
        m = getMaskValue(key, m);
    } else if (key == "Font") {
        group->stringFontName = getFontNSName(key).value_or(group->stringFontName);
        group->pointFontSize = static_cast<double>(getFontSize(key));
    }
    group->groupColor = copy;
    group->setNeedsDisplay(true);
    return nullptr;
}

// Only the "Font" row is taken. Without a name in the row the group keeps its old one and just the
// size changes.
void XGroupObjectPropertyView::changeFont() {
    auto row = doChangeFont();
    auto group = viewOf<xviews::XGroupView>(objectPacket_);
    if (!row || !group || row->key != "Font") return;
    group->stringFontName = getFontNSName(row->key).value_or(group->stringFontName);
    group->pointFontSize = static_cast<double>(getFontSize(row->key));
    group->setNeedsDisplay(true);
}

}  // namespace designer
