/*
 * Fills the dirty part of the view with one flat colour, translucent or opaque, which isActive()
 * picks anew on each draw.
 */
#include "xbase/ZEUITempVisualEffectView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Window.h"

namespace xbase {

HX_CLASS(ZEUITempVisualEffectView) {
    c.declare({
        property("blendingMode", &ZEUITempVisualEffectView::blendingMode),
        property("state", &ZEUITempVisualEffectView::state),
        method("allowsVibrancy", &ZEUITempVisualEffectView::allowsVibrancy),
    });
}

ZEUITempVisualEffectView::ZEUITempVisualEffectView(const platform::Rect& frame) : View(frame) {
    // Drawn by the view itself, without a layer of its own.
    setWantsLayer(false);
}

bool ZEUITempVisualEffectView::isActive() const {
    if (state == kActive) return true;
    if (state == kInactive) return false;
    // Any state other than the two fixed ones follows the window; a view in no window counts as
    // inactive.
    auto w = window();
    return w && w->isKeyWindow();
}

void ZEUITempVisualEffectView::drawRect(const platform::Rect& dirtyRect) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    ctx->setFillColor(isActive() ? kActiveFill : kInactiveFill);
    // A dirty rectangle may reach past the view, so it is cut to the bounds.
    ctx->fillRect(dirtyRect.intersection(bounds()));
}

}  // namespace xbase
