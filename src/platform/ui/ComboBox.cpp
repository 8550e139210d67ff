/*
 * Shows the chosen string of a list with an arrow beside it, and lets the user choose another from
 * a pop-up menu. mouseDown builds a menu from the current items; the chosen entry's handler goes
 * through selectItemAtIndex and then sends the action. selected_ is either -1 or a valid index
 * into items_, and the drawing code relies on that through stringValue.
 */
#include "platform/ui/ComboBox.h"

#include <cmath>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"

namespace platform {

HX_CLASS(ComboBox) {
    c.declare({
        readonly("indexOfSelectedItem", &ComboBox::indexOfSelectedItem),
        method("selectItemAtIndex:", &ComboBox::selectItemAtIndex),
        method("addItemWithObjectValue:", &ComboBox::addItemWithObjectValue),
        method("removeAllItems", &ComboBox::removeAllItems),
    });
}

ComboBox::ComboBox(const Rect& frame) : Control(frame) {}

void ComboBox::addItemWithObjectValue(const std::string& item) {
    items_.push_back(item);
    setNeedsDisplay(true);
}

void ComboBox::addItemsWithObjectValues(const std::vector<std::string>& items) {
    for (const auto& i : items) addItemWithObjectValue(i);
}

void ComboBox::removeAllItems() {
    items_.clear();
    // Must go along with the items: stringValue checks only for a negative index before it reads
    // the list.
    selected_ = -1;
    setNeedsDisplay(true);
}

// An index outside the list clears the selection: with three items, 3 and -5 both become -1. Sends
// no action, so selecting from code stays silent.
void ComboBox::selectItemAtIndex(long index) {
    selected_ = index >= 0 && index < numberOfItems() ? index : -1;
    setNeedsDisplay(true);
}

std::string ComboBox::stringValue() const {
    return selected_ >= 0 ? items_[static_cast<size_t>(selected_)] : std::string();
}

void ComboBox::setFont(const Font& f) {
    font_ = f;
    setNeedsDisplay(true);
}

void ComboBox::setTextColor(const Color& c) {
    textColor_ = c;
    setNeedsDisplay(true);
}

void ComboBox::drawWithFrame(const Rect& frame) {
    GraphicsContext& ctx = *GraphicsContext::current();
    const Rect arrow(frame.maxX() - kArrowWidth, frame.y(), kArrowWidth, frame.height());
    ctx.setFillColor(Color::fromRGB255(230, 230, 230));
    ctx.fillRect(arrow);
    BezierPath chevron;
    const double cx = arrow.x() + arrow.width() / 2, cy = arrow.y() + arrow.height() / 2;
    chevron.moveTo({cx - 4, cy - 2});
    chevron.lineTo({cx, cy + 2});
    chevron.lineTo({cx + 4, cy - 2});
    ctx.setStrokeColor(isEnabled() ? Color::blackColor() : Color::fromRGB255(150, 150, 150));
    ctx.setLineWidth(1.5);
    ctx.strokePath(chevron);
}

void ComboBox::drawRect(const Rect&) {
    GraphicsContext& ctx = *GraphicsContext::current();
    drawWithFrame(bounds());
    TextAttributes a;
    a.font = font_;
    a.foreground = isEnabled() ? textColor_ : Color::fromRGB255(109, 109, 109);
    AttributedString t(stringValue(), a);
    const Size s = t.size();
    ctx.save();
    // Long text is cut off 2 short of the arrow drawn above; save and restore confine the clip to
    // the text.
    ctx.clipToRect(Rect(0, 0, std::max(0.0, bounds().width() - kArrowWidth - 2), bounds().height()));
    // Centres the text vertically on a whole unit: a height of 26 and text of 15 give 5.5, rounded
    // to 6.
    t.drawAtPoint(ctx, {6, std::round((bounds().height() - s.height) / 2)});
    ctx.restore();
}

void ComboBox::mouseDown(const Event&) {
    if (!isEnabled() || items_.empty()) return;
    // Built anew for each click, so it reflects the items, font and width of the moment.
    auto menu = std::make_shared<Menu>();
    menu->setFont(font_);
    menu->setMinimumWidth(bounds().width());
    auto self = std::static_pointer_cast<ComboBox>(shared_from_this());
    for (size_t i = 0; i < items_.size(); ++i) {
        auto item = menu->addItemWithTitle(items_[i]);
        // Holds the box weakly, so the menu does not keep it alive, and stores the position
        // instead of the title, so equal titles stay distinct.
        item->setHandler([weak = std::weak_ptr<ComboBox>(self), i](MenuItem&) {
            if (auto box = weak.lock()) {
                box->selectItemAtIndex(static_cast<long>(i));
                box->sendAction();
            }
        });
    }
    // With a selection, that item is passed as the one to position by; without one, null is
    // passed.
    menu->popUpMenuPositioningItem(selected_ >= 0 ? menu->itemAtIndex(selected_) : nullptr,
                                   {0, bounds().height()}, self);
}

}  // namespace platform
