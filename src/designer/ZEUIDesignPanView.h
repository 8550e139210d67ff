// The designer's canvas: a transparent overlay over a design panel's dock views. It keeps the
// selection (a designed object's record or a dock tab's), outlines it with its resize handles and its
// containers, badges x-action senders and receivers, shows where a library drag will land, and turns
// mouse, keys, its context menu and library drops into edits of the live views. After each change it
// tells the inspector (through an installed hook) and the objects tree panel. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "designer/ZEUIDesignObject.h"
#include "platform/ui/DraggingSession.h"
#include "widgets/ZEUIView.h"

namespace platform {
class Menu;
class MenuItem;
}  // namespace platform

namespace xbase {
class XActionPacket;
class ZEUIDesignObjectPacket;
}  // namespace xbase

namespace dock {
class ZEUIDockSplitView;
class ZEUIDockView;
}  // namespace dock

namespace designer {

class ZEUIDesignPanView : public widgets::ZEUIView, public platform::DraggingDestination {
    HX_OBJECT(widgets::ZEUIView)
    using Packet = std::shared_ptr<xbase::ZEUIDesignObjectPacket>;
    using Sender = std::shared_ptr<platform::Object>;

    // What the property inspector learns after each change (installed by the inspector).
    using InspectorHook = std::function<void(const Packet& selected, const std::shared_ptr<dock::ZEUIDockView>& dock,
                                             ZEUIDesignPanView& canvas)>;
    static void setInspectorHook(InspectorHook hook);

    ZEUIDesignPanView();

    void setManagerView(const std::shared_ptr<platform::View>& manager);
    std::shared_ptr<dock::ZEUIDockView> managerView() const { return managerView_.lock(); }
    std::shared_ptr<dock::ZEUIDockView> viewDock() const { return viewDock_.lock(); }
    void setViewDock(const std::shared_ptr<dock::ZEUIDockView>& dock) { viewDock_ = dock; }
    void setDesignViewFrame();

    // ---- selection
    const Packet& selectedPacket() const { return selectedPacket_; }
    // Selects and reveals: tab pages and dock tabs above it come to the front.
    void setSelectedObjectPacket(const Packet& packet);
    // Selects without revealing, then refreshes.
    void setAdjustObject(const Packet& packet);
    // Picks the x-action sender and action to highlight; a null view clears the pick.
    void setSelectedActionObject(const std::shared_ptr<platform::Object>& view,
                                 const std::shared_ptr<xbase::XActionPacket>& action);
    void setIsSettingAction(bool on);
    bool isSettingAction() const { return isSettingAction_; }
    Packet getDesignObjectPacketForKey(const std::string& key) const;
    void reflashView();
    void actionProperty() { reflashView(); }
    void createObjectsTree();
    // A tree row's record to delete (a dock tab asks first).
    void deleteObjectPacket(const Packet& packet);
    std::shared_ptr<platform::Object> getViewObject() const;

    // Handle i of a rectangle: 0 top, 1 bottom, 2 left, 3 right, 4..7 corners.
    static platform::Rect getRectAdjustDot(int64_t i, const platform::Rect& r);
    // Whether edge handle i (0..3) exists for the record: only while that edge is free.
    static bool hasEdgeHandle(const xbase::ZEUIDesignObjectPacket& packet, int64_t i);

    // ---- drawing and input
    void drawRect(const platform::Rect& dirty) override;
    void resetCursorRects() override;
    bool acceptsFirstResponder() const override { return true; }
    void mouseDown(const platform::Event& e) override;
    void mouseDragged(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override { (void)e; }
    void rightMouseUp(const platform::Event& e) override;
    void keyDown(const platform::Event& e) override;
    void scrollWheel(const platform::Event& e) override;
    // The "Object" context menu for the current selection (a dock-view delete without one).
    std::shared_ptr<platform::Menu> contextMenu();

    // ---- menu actions (the sender is the menu item)
    void setObjectToTop(const Sender& sender = nullptr);
    void setObjectToBack(const Sender& sender = nullptr);
    void doObjectPosition(int64_t tag);
    void deleObject(const Sender& sender = nullptr);
    void deleDockView(const Sender& sender = nullptr);
    // Writes the panel as a page in the user's folder and shows it in a new tab (also Ctrl+S); a
    // failed write, or objects no page can hold, are said in an alert.
    void doSaveAsPage(const Sender& sender = nullptr);

    // ---- library drops
    unsigned draggingEntered(platform::DraggingSession& session) override;
    unsigned draggingUpdated(platform::DraggingSession& session) override;
    void draggingExited(platform::DraggingSession& session) override;
    bool prepareForDragOperation(platform::DraggingSession& session) override;
    bool performDragOperation(platform::DraggingSession& session) override;
    // The drop of an entry at a canvas point, as the drag does it.
    void dropEntry(const std::shared_ptr<ZEUIDesignObject>& entry, const platform::Point& p,
                   const std::shared_ptr<platform::Object>& library);
    // The indicators for an entry over a canvas point; false when the entry is refused.
    bool updateDrag(const std::shared_ptr<ZEUIDesignObject>& entry, const platform::Point& p);

    // ---- state the drawing and tests read
    uint64_t dockType() const { return dockType_; }
    const platform::Rect& rectSplitView() const { return rectSplitView_; }
    const platform::Rect& rectDragging() const { return rectDragging_; }
    const platform::Rect& rectDockSuperView() const { return rectDockSuperView_; }
    uint64_t objectOrder() const { return objectOrder_; }
    int64_t dockCount() const { return dockCount_; }
    int64_t adjustDot() const { return adjustDot_; }
    // The x-action picked for highlighting and its sender's record (null: none).
    const Packet& selectedActionObject() const { return selectedActionPacket_; }
    const std::shared_ptr<xbase::XActionPacket>& selectedAction() const { return selectedAction_; }
    // How many times the canvas has drawn.
    uint64_t drawCount() const { return drawCount_; }

  private:
    std::shared_ptr<ZEUIDesignPanView> self();
    // The records' canvas rectangles, of the dock view in hand or of the whole panel.
    void convertDock();
    void convertAll();
    int64_t treeIndexOf(const xbase::ZEUIDesignObjectPacket* packet) const;
    void tellTree(bool force);
    void outline(platform::GraphicsContext& ctx, const xbase::ZEUIDesignObjectPacket& packet, bool selection);
    void drawActionObjectFlag(platform::GraphicsContext& ctx);
    void drawObjectOrder(platform::GraphicsContext& ctx, const xbase::ZEUIDesignObjectPacket& packet);
    std::shared_ptr<dock::ZEUIDockView> activeContent(const std::shared_ptr<dock::ZEUIDockView>& group) const;
    std::shared_ptr<dock::ZEUIDockView> groupHolding(const std::shared_ptr<dock::ZEUIDockView>& content) const;
    platform::Point canvasPoint(const platform::Event& e) const;
    void endDrag();

    Packet selectedPacket_;
    Packet selectedActionPacket_;
    std::shared_ptr<xbase::XActionPacket> selectedAction_;
    std::weak_ptr<dock::ZEUIDockView> viewDock_;
    std::weak_ptr<dock::ZEUIDockView> managerView_;
    platform::Point ptDown_;
    platform::Rect rectDown_;
    int64_t adjustDot_ = -1;
    std::shared_ptr<ZEUIDesignObject> designObeject_;
    uint64_t dockType_ = 0;
    platform::Rect rectSplitView_;
    int64_t dockCount_ = 0;
    std::shared_ptr<dock::ZEUIDockSplitView> adjustSplitView_;
    Packet mouseSubObject_;
    platform::Rect rectDragging_{0, 0, -1, -1};
    platform::Rect rectDockSuperView_{0, 0, -1, -1};
    uint64_t objectOrder_ = 0;
    bool isSettingAction_ = false;
    uint64_t drawCount_ = 0;
};

}  // namespace designer
