/*
 * Adds selection by title, arrow-key stepping and its own drawing to a combo box, which holds the
 * items. Titles are looked up as indices, and both they and the arrow keys end in
 * selectItemAtIndex. An arrow key that changes the selection then sends the action; the title
 * methods do not call sendAction themselves.
 */
#include "platform/ui/PopUpButton.h"

#include <algorithm>

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"

namespace platform {

HX_CLASS(PopUpButton) {
    c.declare({
        readonly("titleOfSelectedItem", &PopUpButton::titleOfSelectedItem),
        method("addItemWithTitle:", &PopUpButton::addItemWithTitle),
        method("selectItemWithTitle:", &PopUpButton::selectItemWithTitle),
        method("setTitle:", &PopUpButton::setTitle),
    });
}

PopUpButton::PopUpButton(const Rect& frame) : ComboBox(frame) {}

long PopUpButton::indexOfItemWithTitle(const std::string& title) const {
    // With duplicate titles the first one wins, so selecting by title cannot reach the later ones.
    const auto& items = objectValues();
    const auto it = std::find(items.begin(), items.end(), title);
    return it == items.end() ? -1 : static_cast<long>(it - items.begin());
}

void PopUpButton::selectItemWithTitle(const std::string& title) {
    // An unknown title passes -1 on.
    selectItemAtIndex(indexOfItemWithTitle(title));
}

void PopUpButton::setTitle(const std::string& title) {
    if (indexOfItemWithTitle(title) < 0) addItemWithTitle(title);
    selectItemWithTitle(title);
}

void PopUpButton::keyDown(const Event& e) {
    // Goes straight to View, past ComboBox's own key handling, as the default case below does too.
    if (!isEnabled() || numberOfItems() == 0) return View::keyDown(e);
    const long n = numberOfItems(), at = indexOfSelectedItem();
    switch (e.keyCode) {
        case kVK_Space:
            mouseDown(e);
            return;
        case kVK_UpArrow:
        case kVK_DownArrow: {
            // Stops at the ends without wrapping: with 3 items and the last selected, Down clamps
            // 3 back to 2, which equals at, so no action is sent. From -1, Up and Down both land
            // on item 0.
            const long next = std::clamp(at + (e.keyCode == kVK_UpArrow ? -1 : 1), 0L, n - 1);
            if (next != at) {
                selectItemAtIndex(next);
                sendAction();
            }
            return;
        }
        default:
            View::keyDown(e);
    }
}

void PopUpButton::drawWithFrame(const Rect& frame) {
    GraphicsContext& ctx = *GraphicsContext::current();
    // A plain button-height box centred in taller frames, as the platform's pop-ups are.
    const double h = std::min(frame.height(), 22.0);
    // The half-unit offsets put the 1-wide stroke on whole units. In a frame 30 high, h is 22 and
    // the box starts 4.5 down with height 21, so the stroke covers 4 to 26.
    const Rect box(frame.x() + 0.5, frame.y() + std::round((frame.height() - h) / 2) + 0.5,
                   std::max(0.0, frame.width() - 1), h - 1);
    BezierPath shape = BezierPath::roundedRect(box, 4, 4);
    ctx.setFillColor(isEnabled() ? Color::whiteColor() : Color::fromRGB255(240, 240, 240));
    ctx.fillPath(shape);
    ctx.setStrokeColor(Color::fromRGB255(170, 170, 170));
    ctx.setLineWidth(1);
    ctx.strokePath(shape);
    // Up-and-down chevrons at the right end.
    const double cx = box.maxX() - kArrowWidth / 2, cy = box.y() + box.height() / 2;
    // The tips lie 5 units from the centre line and the open ends 2, leaving a gap of 4 between
    // the chevrons.
    BezierPath up, down;
    up.moveTo({cx - 3, cy - 2});
    up.lineTo({cx, cy - 5});
    up.lineTo({cx + 3, cy - 2});
    down.moveTo({cx - 3, cy + 2});
    down.lineTo({cx, cy + 5});
    down.lineTo({cx + 3, cy + 2});
    ctx.setStrokeColor(isEnabled() ? Color::blackColor() : Color::fromRGB255(150, 150, 150));
    ctx.setLineWidth(1.5);
    ctx.strokePath(up);
    ctx.strokePath(down);
}

}  // namespace platform
