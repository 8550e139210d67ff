/*
 * Builds panels and settles where they differ from other windows: which clicks make them key and
 * what a plain Escape does.
 */
#include "platform/ui/Panel.h"
#include "platform/object/ClassBuilder.h"

#include "platform/ui/KeyCodes.h"
#include "platform/ui/View.h"

namespace platform {

HX_CLASS(Panel) {
    c.factory([]() -> std::shared_ptr<Object> { return Panel::create({0, 0, 240, 160}); });
    c.declare({
        property("floatingPanel", &Panel::isFloatingPanel, &Panel::setFloatingPanel),
        property("becomesKeyOnlyIfNeeded", &Panel::becomesKeyOnlyIfNeeded, &Panel::setBecomesKeyOnlyIfNeeded),
    });
}

std::shared_ptr<Panel> Panel::create(const Rect& contentRect, unsigned styleMask) {
    std::shared_ptr<Panel> p(new Panel(contentRect, styleMask));
    // Runs once a shared_ptr already owns the panel, which the constructor could not offer.
    p->finishCreation();
    return p;
}

bool Panel::becomesKeyOnClick(const View* hit) const {
    // With the flag on, a click that hits no view, or one that refuses first responder, gives
    // false.
    return !keyOnlyIfNeeded_ || (hit && hit->acceptsFirstResponder());
}

void Panel::keyDown(const Event& event) {
    const uint32_t modifiers = kModifierCommand | kModifierControl | kModifierOption | kModifierShift;
    // Escape with one of these modifiers held, or in a panel without the closable style, goes on
    // to Window.
    if (event.keyCode == kVK_Escape && !(event.modifierFlags & modifiers) && (styleMask() & kWindowStyleClosable)) {
        // A button whose key is Escape (an alert's Cancel) answers first.
        if (!performKeyEquivalent(event)) performClose();
        return;
    }
    Window::keyDown(event);
}

}  // namespace platform
