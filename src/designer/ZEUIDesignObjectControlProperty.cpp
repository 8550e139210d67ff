// The button, text-field and segmented-control pages.
#include "designer/ZEUIDesignObjectControlProperty.h"

#include <iterator>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Font.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Button.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/FontManager.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "xbase/ZEUIColorWell.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace designer {

using platform::Button;
using platform::Rect;

namespace {

// Gives the designed object as a T, or null when there is no packet, the packet holds no object,
// or the object is of another class. Both setObject and the edit handlers rely on that null to
// leave a page without a matching control alone.
template <class T>
std::shared_ptr<T> viewOfDesignObjectControlProperty(const ZEUIDesignObjectView::Packet& packet) {
    return packet ? std::dynamic_pointer_cast<T>(packet->object()) : nullptr;
}

// "Type" items and the button type each stands for; the last two are older names of 0 and 7.
struct TypeItem {
    const char* title;
    long type;
};
// The position in this table is the pop-up's item index, so the order is part of the mapping. The
// title "MomentaryLight" stands at both 0 and 11 with different types, which is why an item must
// be looked up by index and never by its title.
constexpr TypeItem kTypeItems[] = {
    {"MomentaryLight", Button::kMomentaryLight},
    {"PushOnPushOff", Button::kPushOnPushOff},
    {"Toggle", Button::kToggle},
    {"Switch", Button::kSwitch},
    {"Radio", Button::kRadio},
    {"MomentaryChange", Button::kMomentaryChange},
    {"OnOff", Button::kOnOff},
    {"MomentaryPushIn", Button::kMomentaryPushIn},
    {"Accelerator", Button::kAccelerator},
    {"MultiLevelAccelerator", Button::kMultiLevelAccelerator},
    {"MomentaryPush", Button::kMomentaryLight},
    {"MomentaryLight", Button::kMomentaryPushIn},
};

// The alignment the button's table names at a segment, and the segment of an alignment.
const platform::Property& alignmentProperty() {
    // The lookup is dereferenced without a test, so the button's class table must declare a
    // property named "alignment"; both alignment conversions below depend on it.
    return *Button::staticClass().property("alignment");
}

// Keeps the order of kTypeItems, so that an index selected in the pop-up can go straight to
// buttonTypeForItem.
std::vector<std::string> typeTitles() {
    std::vector<std::string> out;
    for (const auto& t : kTypeItems) out.emplace_back(t.title);
    return out;
}

// The text with one look over its whole length: earlier runs give up that look so none overrides it
// (and repeated edits add no runs).
platform::AttributedString withWholeLook(const platform::AttributedString& text,
                                         const std::optional<platform::Font>& font,
                                         const std::optional<platform::Color>& foreground) {
    // The look goes into the attributes that apply to the whole text, while runs lie on top of
    // them. Changing only these would leave an earlier run's font or colour showing over its
    // range, hence the stripping below.
    platform::TextAttributes a = text.attributes();
    if (font) a.font = *font;
    if (foreground) a.foreground = *foreground;
    platform::AttributedString out(text.string(), a);
    // Each run is taken by value, so clearing its fields leaves the source text unchanged.
    for (platform::TextRun run : text.runs()) {
        if (font) run.font.reset();
        if (foreground) run.foreground.reset();
        // Runs left with nothing to say are dropped. With a new font given, a run holding only a
        // font disappears, while one holding a font and an underline survives as an underline over
        // the same range.
        if (run.font || run.foreground || run.background || run.underline || run.baselineOffset) out.addRun(run);
    }
    return out;
}

}  // namespace

HX_CLASS(ZEUIDesignObjectButtonProperty) {}
HX_CLASS(ZEUIDesignObjectTextFieldProperty) {}
HX_CLASS(ZEUIDesignObjectSegmentProperty) {
    using Sender = std::shared_ptr<platform::Object>;
    // The name declared here must stay equal to the action string that setClass gives the
    // controls, since the action is found by that name.
    c.declare({
        method("doPopupButton:", [](ZEUIDesignObjectSegmentProperty& v, Sender s) { v.doPopupButton(s); }),
    });
}

// ---------------------------------------------------------------------------------------------- button

ZEUIDesignObjectButtonProperty::ZEUIDesignObjectButtonProperty() {
    // Rows are 20 high and start 28 apart, which leaves a gap of 8: the first is at y0, the second
    // at y0 + 28, the ninth at y0 + 224. A row inserted in between means moving all those after
    // it.
    const double y0 = static_cast<double>(setY);
    const platform::Class& cls = Button::staticClass();
    labelWidth = 80;
    addEditText("Title", declaredCaption(cls, "Title"), {8, y0, 256, 20});
    // The row keys are compared as strings in doSetProperty and changeFont ("Type", "Alignment",
    // "Foreground", "Font"), so renaming one here without the other silently disconnects its edit.
    addPopUp("Type", "Type", typeTitles(), {8, y0 + 28, 256, 20});
    // The checks' captions are their titles; the column on the left names the row.
    addCheck("Border", "Border", declaredTitle(cls, "Border"), {8, y0 + 56, 256, 20});
    addCheck("Enable", "Enable", declaredTitle(cls, "Enable"), {8, y0 + 84, 256, 20});
    addPopUp("BezelStyle", declaredCaption(cls, "BezelStyle"), declaredTitles(cls, "bezelStyle"), {8, y0 + 112, 256, 20});
    addSegmented("Alignment", "Alignment", declaredTitles(cls, "alignment"), {8, y0 + 140, 256, 20});
    addPopUp("Background Style", declaredCaption(cls, "Background Style"), declaredTitles(cls, "backgroundStyle"),
             {8, y0 + 168, 256, 20});
    addNSColor("Foreground", "Foreground", {8, y0 + 196, 256, 20});
    addFont("Font", "Font", {8, y0 + 224, 256, 20});
}

// Answers -1 for an index outside the table, such as a pop-up with nothing selected; the caller
// applies only results of 0 or more. Item 10, for example, gives kMomentaryLight, the same type as
// item 0.
long ZEUIDesignObjectButtonProperty::buttonTypeForItem(int64_t item) {
    if (item < 0 || item >= static_cast<int64_t>(std::size(kTypeItems))) return -1;
    return kTypeItems[item].type;
}

// A segment is a position in the declared list of alignments, and the code is the value stored
// there; the two numbers need not be equal. Answers -1 when the segment is out of range, including
// when none is selected.
long ZEUIDesignObjectButtonProperty::alignmentForSegment(int64_t segment) {
    const auto names = alignmentProperty().design.values;
    if (segment < 0 || segment >= static_cast<int64_t>(names.size())) return -1;
    return static_cast<long>(names[static_cast<size_t>(segment)].value);
}

// The reverse of alignmentForSegment, found by searching for the value. It is not a full inverse:
// an alignment missing from the list shows segment 0, and reading that segment back gives the
// first listed alignment instead.
int64_t ZEUIDesignObjectButtonProperty::segmentForAlignment(long alignment) {
    const auto names = alignmentProperty().design.values;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].value == alignment) return static_cast<int64_t>(i);
    // Justified and natural titles start at the left.
    return 0;
}

void ZEUIDesignObjectButtonProperty::setObject(const Packet& packet) {
    ZEUIDesignObjectView::setObject(packet);
    auto button = viewOfDesignObjectControlProperty<Button>(packet);
    // Stored before the null test, so that moving to an object that is not a button also forgets
    // the previous one and later edits cannot reach it.
    buttonObject_ = button;
    if (!button) return;
    loadDeclaredRows(Button::staticClass(), *button);
    // Comes after the declared rows are loaded so that the segment found from the alignment code
    // is the one that stays shown.
    setIntegerValue(segmentForAlignment(button->alignment()), "Alignment");
    setNSColorValue(platform::Color::whiteColor(), "Foreground");
}

// The base finds the row behind the sender, then this applies the row's value to the button. Null
// is returned on every path, so a caller never gets a row back to process further.
ZEUIDesignObjectView::Row ZEUIDesignObjectButtonProperty::doSetProperty(
    const std::shared_ptr<platform::Object>& sender) {
    auto row = ZEUIDesignObjectView::doSetProperty(sender);
    auto button = buttonObject();
    if (!row || !button) return nullptr;
    const std::string& key = row->key;
    if (key == "Type") {
        const long type = buttonTypeForItem(getIntegerValue(key));
        if (type >= 0) button->setButtonType(type);
        // A switch or radio type moves the title to the left: the segments show where it went.
        setIntegerValue(segmentForAlignment(button->alignment()), "Alignment");
    }
    // Runs before the alignment branch, so for that row the code translated by alignmentForSegment
    // is the last one written.
    storeDeclaredRow(Button::staticClass(), *button, row);
    if (key == "Alignment") {
        const long alignment = alignmentForSegment(getIntegerValue(key));
        if (alignment >= 0) button->setAlignment(alignment);
    }
    // Only the colour is replaced: with no font passed, runs keep their own fonts. If the row
    // yields no colour, the title stays as it is.
    if (key == "Foreground")
        if (auto colour = getNSColorValue(key))
            button->setAttributedTitle(withWholeLook(button->attributedTitle(), std::nullopt, colour));
    button->setNeedsDisplay(true);
    return nullptr;
}

// The font is applied through the attributed title, over its whole length, so colours set from the
// "Foreground" row are kept.
void ZEUIDesignObjectButtonProperty::changeFont() {
    auto row = doChangeFont();
    auto button = buttonObject();
    if (!row || !button || row->key != "Font") return;
    const auto name = getFontNSName(row->key);
    const int64_t size = getFontSize(row->key);
    if (!name || name->empty() || size < 5) return;
    const auto font = platform::Font::fontWithName(*name, static_cast<double>(size));
    button->setAttributedTitle(withWholeLook(button->attributedTitle(), font, std::nullopt));
}

// ------------------------------------------------------------------------------------------ text field

ZEUIDesignObjectTextFieldProperty::ZEUIDesignObjectTextFieldProperty() {
    const double y0 = static_cast<double>(setY);
    const platform::Class& cls = platform::TextField::staticClass();
    labelWidth = 80;
    addCheck("Border", std::nullopt, declaredTitle(cls, "Border"), {8, y0, 220, 20});
    addCheck("Enable", std::nullopt, declaredTitle(cls, "Enable"), {8, y0 + 28, 220, 20});
    addCheck("Edit", std::nullopt, declaredTitle(cls, "Edit"), {8, y0 + 56, 220, 20});
    addCheck("DrawBackground", std::nullopt, declaredTitle(cls, "DrawBackground"), {8, y0 + 84, 220, 20});
    addNSColor("Foreground", declaredCaption(cls, "Foreground"), {8, y0 + 112, 220, 20});
    addNSColor("Background", declaredCaption(cls, "Background"), {8, y0 + 140, 220, 20});
    addFont("Font", "Font", {8, y0 + 168, 220, 20});
}

void ZEUIDesignObjectTextFieldProperty::setObject(const Packet& packet) {
    ZEUIDesignObjectView::setObject(packet);
    auto field = viewOfDesignObjectControlProperty<platform::TextField>(packet);
    if (!field) return;
    loadDeclaredRows(platform::TextField::staticClass(), *field);
    // Set by hand after the declared rows, from the field's current font. The cast drops any
    // fraction, so a size of 12.5 would show as 12.
    setFontName(field->font().familyName(), static_cast<int64_t>(field->font().pointSize()), "Font");
}

// Unlike the button page, this one keeps no reference to its control: it casts the current
// packet's object anew on each edit, so it follows objectPacket_ by itself.
ZEUIDesignObjectView::Row ZEUIDesignObjectTextFieldProperty::doSetProperty(
    const std::shared_ptr<platform::Object>& sender) {
    auto row = ZEUIDesignObjectView::doSetProperty(sender);
    if (!row) {
        // The base opened the font panel for the font row: it starts from the page's own font.
        auto font = packetForKey("Font");
        // A null row alone does not say that the font panel was opened, so the sender must be the
        // font row's control and that row the current font row. The test of sender keeps a null
        // one from matching a row that has no control.
        if (font && sender && font->control.get() == sender.get() && packetFont_ == font)
            platform::FontManager::sharedFontManager().setSelectedFont(
                platform::Font::fontWithName("Helvetica Neue", 14));
        return nullptr;
    }
    auto field = viewOfDesignObjectControlProperty<platform::TextField>(objectPacket_);
    if (!field) return nullptr;
    storeDeclaredRow(platform::TextField::staticClass(), *field, row);
    field->setNeedsDisplay(true);
    return nullptr;
}

// Sets the font on the field as a whole, not on runs of text. Nothing happens without a row, a
// field or a font name, or when the row is not "Font".
void ZEUIDesignObjectTextFieldProperty::changeFont() {
    auto row = doChangeFont();
    auto field = viewOfDesignObjectControlProperty<platform::TextField>(objectPacket_);
    if (!row || !field || row->key != "Font") return;
    const auto name = getFontNSName(row->key);
    if (!name || name->empty()) return;
    field->setFont(platform::Font::fontWithName(*name, static_cast<double>(getFontSize(row->key))));
    field->setNeedsDisplay(true);
}

// ------------------------------------------------------------------------------------ segmented control

namespace {

// A text field made to look like plain text. It spans x 8 to 80 and is right-aligned, so captions
// end 8 short of the controls, which start at 88.
std::shared_ptr<platform::TextField> lineLabel(const std::string& text, double y) {
    auto f = std::make_shared<platform::TextField>(Rect{8, y, 72, 20});
    f->setStringValue(text);
    f->setEditable(false);
    f->setBordered(false);
    f->setBackgroundColor(std::nullopt);
    f->setParagraphStyle({platform::TextAlignment::kRight});
    return f;
}

// Selects the first item at once, so the pop-up starts with a choice shown.
std::shared_ptr<platform::ComboBox> linePopUp(const std::vector<std::string>& items, double y) {
    auto p = std::make_shared<platform::ComboBox>(Rect{88, y, 180, 20});
    p->addItemsWithObjectValues(items);
    p->selectItemAtIndex(0);
    return p;
}

}  // namespace

void ZEUIDesignObjectSegmentProperty::setClass(const platform::Class* viewClass,
                                               const platform::Class* propertyClass) {
    ZEUIDesignObjectView::setClass(viewClass, propertyClass);
    // The controls are built on the first call only; objSetStyle_ serves as the mark. Without this
    // test a later setClass would add a second set of views over the first.
    if (objSetStyle_) return;
    const double y0 = static_cast<double>(setY);
    objStyleLabel_ = lineLabel("Style", y0);
    // An item's index is passed unchanged as the segment style, so the order is the mapping. The
    // "*" entry holds place 7; removing it would shift "Separated" from 8 to 7 and select another
    // style.
    objSetStyle_ = linePopUp({"Automatic", "Rounded", "TexturedRounded", "RoundRect", "TexturedSquare", "Capsule",
                              "SmallSquare", "*", "Separated"},
                             y0);
    objBezelLabel_ = lineLabel("Mode", y0 + 28);
    // Here too the index goes directly to the control, as its tracking mode, so the declared
    // titles must stand in the order of the mode codes.
    objSetBezelStyle_ = linePopUp(declaredTitles(platform::SegmentedControl::staticClass(), "trackingMode"), y0 + 28);
    objAlignmentLabel_ = lineLabel("Alignment", y0 + 56);
    objAlignment_ = std::make_shared<platform::SegmentedControl>(Rect{88, y0 + 56, 180, 20});
    objAlignment_->setSegmentCount(3);
    objAlignment_->setLabel("Left", 0);
    objAlignment_->setLabel("Center", 1);
    objAlignment_->setLabel("Right", 2);
    objBackgroundStyleLabel_ = lineLabel("Back Style", y0 + 84);
    objBackgroundStyle_ = linePopUp(declaredTitles(Button::staticClass(), "backgroundStyle"), y0 + 84);
    objForegroundLabel_ = lineLabel("Foreground", y0 + 112);
    objForeground_ = std::make_shared<xbase::ZEUIColorWell>();
    objForeground_->setFrame({88, y0 + 112, 180, 20});
    objBackgroundLabel_ = lineLabel("Background", y0 + 140);
    objBackground_ = std::make_shared<xbase::ZEUIColorWell>();
    objBackground_->setFrame({88, y0 + 140, 180, 20});
    objFontLabel_ = lineLabel("Font", y0 + 168);
    objFont_ = std::make_shared<Button>(Rect{88, y0 + 168, 180, 20});

    // Locks to null while no shared_ptr owns the page, as in a constructor, and the controls would
    // then get no target. setClass must therefore be called on a page already held by a
    // shared_ptr.
    auto self = weak_from_this().lock();
    for (const auto& c : {std::static_pointer_cast<platform::Control>(objSetStyle_),
                          std::static_pointer_cast<platform::Control>(objSetBezelStyle_),
                          std::static_pointer_cast<platform::Control>(objAlignment_),
                          std::static_pointer_cast<platform::Control>(objBackgroundStyle_),
                          std::static_pointer_cast<platform::Control>(objFont_)}) {
        c->setTarget(self);
        c->setAction("doPopupButton:");
    }
    for (const auto& w : {objForeground_, objBackground_}) {
        w->setTarget(self);
        w->setAction("doPopupButton:");
    }
    // The casts bring labels and controls to one element type, which the braced list needs.
    for (const std::shared_ptr<platform::View>& v :
         {std::static_pointer_cast<platform::View>(objStyleLabel_), std::static_pointer_cast<platform::View>(objSetStyle_),
          std::static_pointer_cast<platform::View>(objBezelLabel_),
          std::static_pointer_cast<platform::View>(objSetBezelStyle_),
          std::static_pointer_cast<platform::View>(objAlignmentLabel_),
          std::static_pointer_cast<platform::View>(objAlignment_),
          std::static_pointer_cast<platform::View>(objBackgroundStyleLabel_),
          std::static_pointer_cast<platform::View>(objBackgroundStyle_),
          std::static_pointer_cast<platform::View>(objForegroundLabel_),
          std::static_pointer_cast<platform::View>(objForeground_),
          std::static_pointer_cast<platform::View>(objBackgroundLabel_),
          std::static_pointer_cast<platform::View>(objBackground_),
          std::static_pointer_cast<platform::View>(objFontLabel_), std::static_pointer_cast<platform::View>(objFont_)})
        addSubview(v);
    // The area covers all seven lines: the last starts at y0 + 168 and is 20 high, giving 188, and
    // 8 + 260 reaches 268, the right edge of the controls (88 + 180). A further line needs a
    // larger height here.
    calcViewSize({8, y0, 260, 188});
}

void ZEUIDesignObjectSegmentProperty::setObject(const Packet& packet) {
    ZEUIDesignObjectView::setObject(packet);
    // Overwritten for each packet, so an object of another class clears it and the pop-ups then
    // act on nothing.
    segmentObject_ = viewOfDesignObjectControlProperty<platform::SegmentedControl>(packet);
}

// One action serves all the controls, and the branch is chosen by comparing the sender's identity
// with the stored controls.
void ZEUIDesignObjectSegmentProperty::doPopupButton(const std::shared_ptr<platform::Object>& sender) {
    // Needed before the comparisons: until setClass has built the controls objSetStyle_ is null,
    // so a null sender would match it and the branch would call through a null pointer.
    if (!sender) return;
    // The page holds the designed control weakly, so this is null once the control is gone; each
    // branch tests it before writing.
    auto segment = segmentObject();
    if (sender == objSetStyle_) {
        const long item = objSetStyle_->indexOfSelectedItem();
        objSetStyle_->selectItemAtIndex(item);
        if (segment) segment->setSegmentStyle(item);
    } else if (sender == objSetBezelStyle_) {
        if (segment) segment->setTrackingMode(objSetBezelStyle_->indexOfSelectedItem());
    }
}

}  // namespace designer
