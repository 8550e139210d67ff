/*
 * Shows a colour as text in a label with a small swatch over the label's left padding, and lets
 * the user change it through the shared colour picker. The constructor only creates the two
 * sub-views; the first setFrame or setColorHexString attaches them. Picks come back through
 * changeColor, which turns them into hex text and passes that to setColorHexString, so label and
 * swatch are updated in one place. The target hears about it last.
 */
#include "containers/ZEUIColorEdit.h"

#include <algorithm>
#include <array>

#include "controls/ZEUILabel.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/ValueCoding.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/Event.h"
#include "widgets/PropertySetting.h"
#include "xbase/XShellServices.h"
#include "xbase/ZEUIColorWell.h"

namespace containers {

using platform::Rect;

ZEUIColorEdit::ZEUIColorEdit() {
    createControls();
}

void ZEUIColorEdit::createControls() {
    label_ = std::make_shared<controls::ZEUILabel>();
    label_->setPadding("paddingleft", 26);
    widgets::setPropertyValue(*label_, platform::Value(std::string("left")), "horalign");
    colorWell_ = std::make_shared<widgets::ZEUIView>();
    colorWell_->setTagname(std::string("color"));
}

// Sub-views join once the widget is owned (the constructor cannot hand itself out as their superview).
void ZEUIColorEdit::attachControls() {
    // Both sub-views are added together, so the label's superview stands for the pair and later
    // calls do nothing.
    if (label_->superview()) return;
    addSubview(label_);
    addSubview(colorWell_);
    layoutChilds();
}

// The label fills the widget; the 16-point swatch sits in its left padding, 5 points in.
void ZEUIColorEdit::layoutChilds() {
    const Rect b = bounds();
    label_->setFrame(b);
    // The clamp keeps the height from going negative: a widget 26 high gives a 16-point square,
    // one 8 high gives 0.
    colorWell_->setFrame(Rect(5, 5, 16, std::max(0.0, b.height() - 10)));
}

void ZEUIColorEdit::setFrame(const Rect& frame) {
    ZEUIView::setFrame(frame);
    attachControls();
    layoutChilds();
}

void ZEUIColorEdit::setColorHexString(std::optional<std::string> text) {
    colorHexString_ = std::move(text);
    attachControls();
    label_->setTitle(colorHexString_);
    // Any other text leaves the swatch in its earlier colour while the label already shows the new
    // text.
    if (colorHexString_ && colorHexString_->size() >= 5)
        if (auto c = platform::coding::colorWithHexString(*colorHexString_))
            widgets::setPropertyValue(*colorWell_, platform::Value(*c), "backcolor");
    colorWell_->setNeedsDisplay(true);
}

void ZEUIColorEdit::popoverColor() {
    auto picker = xbase::ZEUIColorPicker::shared();
    picker->setTarget(shared_from_this());
    picker->setAction("changeColor:");
    // The well is created on the first opening and reused. The picker is shared, so its target,
    // action and well are set again on each opening.
    if (!hideColorWell_) hideColorWell_ = std::make_shared<xbase::ZEUIColorWell>();
    picker->setZEUIColorWell(hideColorWell_);
    // 0 is what the picker starts from when there is no text or it does not read as a colour.
    int64_t value = 0;
    if (colorHexString_)
        if (auto c = platform::coding::colorWithHexString(*colorHexString_))
            value = xbase::ZEUIColorPicker::colorInteger(c->red(), c->green(), c->blue(), c->alpha());
    hideColorWell_->setColor(value);
    picker->setColor(value);
    if (xbase::XShellServices* shell = xbase::XShellServices::instance())
        shell->showPopoverWithView(std::static_pointer_cast<platform::View>(shared_from_this()), picker,
                                   xbase::XShellServices::Edge::kMaxY, 240, 386, bounds());
}

// A sender of another type picks nothing and leaves the text alone, but the target is still told.
void ZEUIColorEdit::changeColor(const std::shared_ptr<platform::Object>& sender) {
    std::optional<platform::Color> picked;
    if (auto panel = std::dynamic_pointer_cast<platform::ColorPanel>(sender))
        picked = panel->color();
    else if (auto well = std::dynamic_pointer_cast<xbase::ZEUIColorWell>(sender))
        picked = platform::Color::fromInt(static_cast<uint32_t>(well->color()));
    if (picked) {
        std::string hex = platform::coding::colorToHexString(*picked);
        std::transform(hex.begin(), hex.end(), hex.begin(), [](char ch) { return static_cast<char>(std::toupper(ch)); });
        setColorHexString(hex);
    }
    // Runs after the text has been updated, so a target that reads colorHexString gets the new
    // value.
    if (target_ && !action_.empty()) {
        const std::array<platform::Value, 1> args{platform::Value(shared_from_this())};
        target_->performSelector(action_, args);
    }
}

void ZEUIColorEdit::mouseDown(const platform::Event& e) {
    ZEUIView::mouseDown(e);
    if (e.clickCount > 1) popoverColor();
}

HX_CLASS(ZEUIColorEdit) {
    // Publishing changeColor: by name is what lets the picker's action, set in popoverColor, reach
    // it.
    c.declare({
        property(
            "colorHexString", [](ZEUIColorEdit& e) { return e.colorHexString(); },
            [](ZEUIColorEdit& e, std::optional<std::string> t) { e.setColorHexString(std::move(t)); }),
        method("changeColor:", &ZEUIColorEdit::changeColor),
        method("popoverColor", &ZEUIColorEdit::popoverColor),
    });
}

}  // namespace containers
