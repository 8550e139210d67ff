/*
 * Connects a swatch control to the shared colour panel. activate lets go of the previous well,
 * listens for the panel's colour notification and loads this well's colour into the panel;
 * panelColorDidChange then brings a pick back as the well's colour and sends the action. A static
 * weak slot records which well is active, and deactivate undoes both the registration and the
 * slot.
 */
#include "platform/ui/ColorWell.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"

namespace platform {

// The property names are the same strings that the setters pass to changeProperty, so a rename has
// to reach both places.
HX_CLASS(ColorWell) {
    c.declare({
        property("color", &ColorWell::color, &ColorWell::setColor),
        property("bordered", &ColorWell::isBordered, &ColorWell::setBordered),
        readonly("active", &ColorWell::isActive),
        method("activate:", [](ColorWell& w, const Value&) { w.activate(); }),
        method("deactivate", &ColorWell::deactivate),
    });
}

namespace {
// Weak, so being active does not keep a well alive; once the well is destroyed the slot reads as
// empty.
std::weak_ptr<ColorWell>& activeSlot() {
    static std::weak_ptr<ColorWell> slot;
    return slot;
}
}  // namespace

ColorWell::ColorWell(const Rect& frame) : Control(frame) {}

ColorWell::~ColorWell() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

void ColorWell::setColor(const Color& c) {
    changeProperty("color", color_, c);
}

void ColorWell::setBordered(bool on) {
    changeProperty("bordered", bordered_, on);
}

std::shared_ptr<ColorWell> ColorWell::activeWell() {
    return activeSlot().lock();
}

void ColorWell::activate() {
    if (!isEnabled()) return;
    auto self = std::static_pointer_cast<ColorWell>(shared_from_this());
    // Done before the slot is set below, while it still names the previous well, whose deactivate
    // then clears it.
    if (auto previous = activeWell(); previous && previous != self) previous->deactivate();
    auto panel = ColorPanel::sharedColorPanel();
    if (!active_) {
        NotificationCenter::defaultCenter().addObserver(self, &ColorWell::panelColorDidChange,
                                                        kColorPanelColorDidChangeNotification, panel);
    }
    changeProperty("active", active_, true);
    activeSlot() = self;
    // A popover may have borrowed the panel's chooser; the panel takes it back to show it.
    if (auto host = panel->contentView(); host && host->window() != panel) {
        panel->setContentView(std::make_shared<View>());
        panel->setContentView(host);
    }
    // setColor posts no notification, so loading the colour does not come back as a pick.
    panel->setColor(color_);
    panel->orderFront();
}

void ColorWell::deactivate() {
    if (!active_) return;
    changeProperty("active", active_, false);
    NotificationCenter::defaultCenter().removeObserver(this, kColorPanelColorDidChangeNotification);
    // Clears the slot only if it names this well, so another well's entry survives.
    if (activeSlot().lock().get() == this) activeSlot().reset();
}

void ColorWell::panelColorDidChange(const Notification&) {
    // Checked first because sharedColorPanel would otherwise create a new panel just to be asked
    // its colour.
    if (!active_ || !ColorPanel::sharedColorPanelExists()) return;
    setColor(ColorPanel::sharedColorPanel()->color());
    // Sent after setColor, so the action's receiver reads the new colour.
    sendAction();
}

void ColorWell::mouseDown(const Event&) {
    if (isEnabled()) activate();
}

void ColorWell::keyDown(const Event& e) {
    if (e.keyCode == kVK_Space && isEnabled())
        activate();
    else
        Control::keyDown(e);
}

void ColorWell::drawRect(const Rect&) {
    GraphicsContext& ctx = *GraphicsContext::current();
    const Rect b = bounds();
    if (b.width() < 4 || b.height() < 4) return;
    Rect swatch = b;
    if (bordered_) {
        // A light bezel around the swatch; darker while the well is active.
        ctx.setFillColor(active_ ? Color::fromRGB255(205, 205, 205) : Color::fromRGB255(235, 235, 235));
        ctx.fillRect(b);
        ctx.setStrokeColor(Color::fromRGB255(150, 150, 150));
        ctx.setLineWidth(1);
        ctx.strokeRect(b.insetBy(0.5, 0.5));
        swatch = b.insetBy(5, 5);
    }
    if (color_.alpha() < 1) {
        // A half-white, half-black ground shows the colour's transparency.
        ctx.setFillColor(Color::whiteColor());
        ctx.fillRect(swatch);
        ctx.setFillColor(Color::blackColor());
        // Black covers the right half over the white, so a translucent colour shows against both.
        ctx.fillRect(Rect(swatch.x() + swatch.width() / 2, swatch.y(), swatch.width() / 2, swatch.height()));
    }
    ctx.setFillColor(color_);
    ctx.fillRect(swatch);
    ctx.setStrokeColor(Color::fromRGB255(120, 120, 120));
    ctx.setLineWidth(1);
    ctx.strokeRect(swatch.insetBy(0.5, 0.5));
}

}  // namespace platform
