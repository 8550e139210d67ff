// The property inspector: a dock tab ("📈图表属性") with a strip of five tabs over a scrolling host that
// shows the active tab's page for the object selected on the designer canvas: the object's own page,
// its position, the dock tab page, the query page or the action editor. The canvas pushes every change
// of its selection into the most recently created panel. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace xbase {
class ZEUIDesignObjectPacket;
}

namespace xviews {
class XToolBar;
class XToolBarButtonPacket;
}  // namespace xviews

namespace dock {
class ZEUIDockView;
}

namespace designer {

class ZEUIDesignPanView;
class ZEUIDesignObjectView;
class ZEUIDesignObjectDockViewProperty;
class ZEUIDesignObjectPositionViewProperty;
class ZEUIDesignObjectActionProperty;
class ZEUIDesignObjectSDBPropertyView;

class ZEUIDesignSetObjectPropertyView : public platform::ScrollView {
    HX_OBJECT(platform::ScrollView)
    using Packet = std::shared_ptr<xbase::ZEUIDesignObjectPacket>;

    ZEUIDesignSetObjectPropertyView();

    bool acceptsFirstResponder() const override { return true; }
    // The cached page whose class the object's view is a kind of; null when none.
    std::shared_ptr<ZEUIDesignObjectView> propertyView(const Packet& packet) const;
    void setObject(const Packet& packet, const std::shared_ptr<dock::ZEUIDockView>& dock);
    void setObjectFrame(const Packet& packet);
    void setObjectPosition(const Packet& packet, const std::shared_ptr<ZEUIDesignPanView>& canvas);
    void setObjectSQL(const Packet& packet);
    void setObjectAction(const Packet& packet, const std::shared_ptr<ZEUIDesignPanView>& canvas);
    void setFrame(const platform::Rect& frame) override;
    // Sizes the document and shows the scrollers it needs.
    void setViewSize();

    const std::vector<std::shared_ptr<ZEUIDesignObjectView>>& arraySetPropViews() const {
        return arraySetPropViews_;
    }
    std::shared_ptr<ZEUIDesignObjectDockViewProperty> propertyFrame() const { return propertyFrame_; }
    std::shared_ptr<ZEUIDesignObjectPositionViewProperty> propertyPosition() const {
        return propertyPosition_;
    }
    std::shared_ptr<ZEUIDesignObjectActionProperty> propertyAction() const { return propertyAction_; }
    std::shared_ptr<ZEUIDesignObjectSDBPropertyView> propertySQL() const { return propertySQL_; }
    std::shared_ptr<ZEUIDesignObjectView> propertyBase() const { return propertyBase_; }

  private:
    void show(const std::shared_ptr<platform::View>& page);
    void showPage(const std::shared_ptr<ZEUIDesignObjectView>& page, const Packet& packet);

    std::vector<std::shared_ptr<ZEUIDesignObjectView>> arraySetPropViews_;
    std::shared_ptr<ZEUIDesignObjectDockViewProperty> propertyFrame_;
    std::shared_ptr<ZEUIDesignObjectPositionViewProperty> propertyPosition_;
    std::shared_ptr<ZEUIDesignObjectSDBPropertyView> propertySQL_;
    std::shared_ptr<ZEUIDesignObjectActionProperty> propertyAction_;
    // The page of objects whose own page is not built yet.
    std::shared_ptr<ZEUIDesignObjectView> propertyBase_;
    std::weak_ptr<ZEUIDesignPanView> designView_;
};

class ZEUIDesignedUtility : public platform::View {
    HX_OBJECT(platform::View)
    using Packet = std::shared_ptr<xbase::ZEUIDesignObjectPacket>;

    ZEUIDesignedUtility();
    // The panel made last (null before any).
    static std::shared_ptr<ZEUIDesignedUtility> shared();
    // Makes the canvas push its selection into the shared panel.
    static void installInspectorHook();

    void setFrame(const platform::Rect& frame) override;
    void setObject(const Packet& packet, const std::shared_ptr<dock::ZEUIDockView>& dock,
                   const std::shared_ptr<ZEUIDesignPanView>& canvas);
    void onSelectButton(const std::shared_ptr<platform::Object>& button);
    void actionUtilityObjectForKey(const std::string& key);
    void setUtilityObject();

    const std::shared_ptr<xviews::XToolBar>& toolBar() const { return toolBar_; }
    const std::shared_ptr<ZEUIDesignSetObjectPropertyView>& objProperty() const { return objProperty_; }
    const Packet& object() const { return object_; }
    std::shared_ptr<xviews::XToolBarButtonPacket> activeButton() const { return activeButton_; }

  private:
    void build();

    std::shared_ptr<xviews::XToolBar> toolBar_;
    std::shared_ptr<ZEUIDesignSetObjectPropertyView> objProperty_;
    Packet object_;
    std::weak_ptr<dock::ZEUIDockView> dockView_;
    std::weak_ptr<ZEUIDesignPanView> designView_;
    std::shared_ptr<xviews::XToolBarButtonPacket> activeButton_;
};

}  // namespace designer
