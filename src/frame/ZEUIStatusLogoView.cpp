/*
 * Paints the widget's background through the base class and the optional back colour, then the
 * application icon over it, in a square that iconRect derives from the bounds.
 */
#include "frame/ZEUIStatusLogoView.h"

#include "frame/ZECommonFunction.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/object/ClassBuilder.h"

namespace frame {

HX_CLASS(ZEUIStatusLogoView) {}

ZEUIStatusLogoView::ZEUIStatusLogoView() {
    setTagname(std::string("logo"));
}

// The side comes from the height alone: bounds 100 x 24 at the origin give (2, 2, 20, 20).
platform::Rect ZEUIStatusLogoView::iconRect(const platform::Rect& b) {
    return {b.origin.x + 2, b.origin.y + 2, b.size.height - 4, b.size.height - 4};
}

void ZEUIStatusLogoView::drawRect(const platform::Rect& dirtyRect) {
    ZEUIView::drawRect(dirtyRect);
    platform::GraphicsContext& ctx = *platform::GraphicsContext::current();
    if (appearance().backcolor) {
        ctx.setFillColor(*appearance().backcolor);
        ctx.fillRect(bounds());
    }
    // Without an icon only the background is drawn.
    if (auto icon = ZECommonFunction::getAppIcon()) icon->drawInRect(ctx, iconRect(bounds()));
}

}  // namespace frame
