/*
 * Registers the test views' properties and builds widgets with their style attributes set by
 * property name.
 */
#include "StyleTestSupport.h"

#include "widgets/PropertySetting.h"

namespace widgets::testing {

HX_CLASS(StyledWidget) {
    declareAppearanceProperties(c);
    c.declare({
        property("text", &StyledWidget::text),
        method("viewDidSetFrameStyle",
               [](StyledWidget& w) {
                   // Counts first, then lets the common appearance do its own work on the notice.
                   ++w.styleNotices;
                   ZEWidgetAppearance::viewDidSetFrameStyle(w);
               }),
    });
}

HX_CLASS(LayerBar) {}

std::shared_ptr<StyledWidget> widget(const char* tag, const char* name, const char* styletags, platform::Rect frame) {
    auto w = std::make_shared<StyledWidget>(frame);
    // A null argument leaves its property untouched, which differs from setting an empty text.
    if (tag) setPropertyValue(*w, Value(tag), "tagname");
    if (name) setPropertyValue(*w, Value(name), "name");
    if (styletags) setPropertyValue(*w, Value(styletags), "styletags");
    return w;
}

}  // namespace widgets::testing
