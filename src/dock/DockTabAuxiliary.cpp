/*
 * Passes a click on the active tab's extra area to that tab's content view, and redraws the strip
 * only when the view answers true; each failed check returns false.
 */
#include "dock/DockTabAuxiliary.h"

#include "dock/ZEUIDockTabView.h"

namespace dock {

bool mouseDownOnAuxiliaryArea(ZEUIDockTabView& strip, const platform::Point& local) {
    auto tab = strip.getDockViewInfoByTabIndex(strip.actIndex);
    if (!tab || tab->widthOfAuxiliaryMainTab <= 0) return false;
    auto content = tab->getAppView(false);
    if (!content || !content->respondsToSelector("mouseDownOnAuxiliaryMainTab:")) return false;
    const platform::Rect& item = tab->rectTabItem;
    // The area starts where the title ends: with the tab at x 100, titleWidth 80 and an extra
    // width of 20, it spans 180 to 200.
    const platform::Rect area(item.x() + static_cast<double>(tab->titleWidth), item.y(),
                              static_cast<double>(tab->widthOfAuxiliaryMainTab), item.height());
    if (!platform::pointInRectInclusive(local, area)) return false;
    const platform::Value arg(local);
    if (!content->performSelector("mouseDownOnAuxiliaryMainTab:", std::span<const platform::Value>(&arg, 1))
             .boolValue())
        return false;
    strip.setNeedsDisplay(true);
    return true;
}

}  // namespace dock
