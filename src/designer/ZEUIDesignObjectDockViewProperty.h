// The inspector's page for a dock tab of a designed panel: the tab content's colours, the split line of
// the split that holds the tab, and the tab strip's colours, place and size. Edits go straight into the
// live dock views. Main thread only.
#pragma once

#include <memory>

#include "designer/ZEUIDesignObjectView.h"

namespace dock {
class ZEUIDockNode;
class ZEUIDockViewInfo;
}  // namespace dock

namespace designer {

class ZEUIDesignObjectDockViewProperty : public ZEUIDesignObjectView {
    HX_OBJECT(ZEUIDesignObjectView)

    ZEUIDesignObjectDockViewProperty();

    void setObject(const Packet& packet) override;
    Row doSetProperty(const std::shared_ptr<platform::Object>& sender) override;

    std::shared_ptr<platform::View> viewObject() const { return viewObject_.lock(); }

  private:
    // The tab group's dock view (G) and the panel's dock view (D) of the content view.
    std::shared_ptr<dock::ZEUIDockView> groupView() const;
    std::shared_ptr<dock::ZEUIDockView> panelView() const;
    std::shared_ptr<dock::ZEUIDockNode> splitNode(const dock::ZEUIDockViewInfo* tab) const;

    std::weak_ptr<platform::View> viewObject_;
};

}  // namespace designer
