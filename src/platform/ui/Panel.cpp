#include "platform/ui/Panel.h"

#include "platform/ui/View.h"

namespace platform {

std::shared_ptr<Panel> Panel::create(const Rect& contentRect, unsigned styleMask) {
    std::shared_ptr<Panel> p(new Panel(contentRect, styleMask));
    p->finishCreation();
    return p;
}

bool Panel::becomesKeyOnClick(const View* hit) const {
    return !keyOnlyIfNeeded_ || (hit && hit->acceptsFirstResponder());
}

}  // namespace platform
