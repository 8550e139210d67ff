// The docking view in its two roles: the root of a window's dock tree (lays the tree out, adds, removes,
// docks and activates tabs anywhere in it) and the view of one tab group (its tab strip, the active
// tab's content, the tab history, the closing and switching rules, and pages docked along its edges).
// Top-down. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dock/ZEDockPageInfo.h"
#include "dock/ZEUIDockInfo.h"
#include "widgets/ZEUIView.h"
#include "xbase/XDockHost.h"

namespace page {
class ZEUIPage;
}

namespace xbase {
class ZEUIDesignObjectPacket;
}

namespace dock {

class ZETabMemento;
class ZEUIDockNode;
class ZEUIDockSplitView;
class ZEUIDockTabView;

class ZEUIDockView : public widgets::ZEUIView, public xbase::XDockHost {
    HX_OBJECT(widgets::ZEUIView)

    ZEUIDockView();
    ~ZEUIDockView() override;

    std::string description() const override;
    void drawRect(const platform::Rect& dirty) override;
    platform::Rect opaqueRect() override;
    // The colour the view fills its ground with, and whether the dock view it lies in fills it instead.
    int64_t groundColour() const;
    bool groundFromSuperview() const;
    // Lays the tree out, or without one the view's own tab group.
    void setFrame(const platform::Rect& frame) override;
    void mouseUp(const platform::Event& e) override { (void)e; }
    void keyDown(const platform::Event& e) override;

    // ---- root role
    void addViewInfo(const std::shared_ptr<ZEUIDockViewInfo>& info);
    // Removes the tab from the tree; a head left without a group gives way to its sub node, or to an
    // empty tree.
    bool removeViewInfo(const ZEUIDockViewInfo* info);
    void addNodeView(const std::shared_ptr<ZEUIDockNode>& node, const ZEUIDockViewInfo* target, uint64_t type,
                     double rate);
    std::shared_ptr<ZEUIDockView> activeDockViewInfo(const ZEUIDockViewInfo* info);
    virtual void reflashViews();
    std::shared_ptr<ZEUIDockNode> getHeadNode() const { return dockHead; }
    std::shared_ptr<ZEUIDockView> getDockViewFromPoint(const platform::Point& p) const;
    std::shared_ptr<ZEUIDockSplitView> getSplitViewFromPoint(const platform::Point& p) const;
    void removeNodeView(const std::shared_ptr<ZEUIDockNode>& node) { (void)node; }

    // ---- tab-group role
    void setNodeHead(const std::shared_ptr<ZEUIDockNode>& head, const std::shared_ptr<ZEUIDockInfo>& group,
                     ZEUIDockView* root);
    // The tree's layout of one group: the view takes the group and its rectangle, shows the group's active
    // tab and lays the group out once, at the new rectangle.
    void placeGroup(const std::shared_ptr<ZEUIDockNode>& head, const std::shared_ptr<ZEUIDockInfo>& group,
                    ZEUIDockView* root, const platform::Rect& frame);
    void activeViewInfoInTabAtIndex(int64_t index);
    void onSelectTab(const std::shared_ptr<ZEUIDockViewInfo>& info);
    void onCloseTab(const std::shared_ptr<ZEUIDockViewInfo>& info, const std::shared_ptr<ZEUIDockNode>& node);
    void onAddNewTab(const std::shared_ptr<platform::Object>& sender);
    // Moves a tab opened from another right after it (and the pinned tabs that follow it).
    void positionTab(const std::shared_ptr<ZEUIDockViewInfo>& info,
                     const std::shared_ptr<ZEUIDockViewInfo>& nearBy);
    void closeOtherTabForTab(const std::shared_ptr<ZEUIDockViewInfo>& keep,
                             const std::shared_ptr<ZEUIDockNode>& node);
    void closeAllTab(const std::shared_ptr<ZEUIDockNode>& node);
    void nextTabForTab(const std::shared_ptr<ZEUIDockViewInfo>& info) { goNextTabforTab(info, 0); }
    void preTabForTab(const std::shared_ptr<ZEUIDockViewInfo>& info) { goNextTabforTab(info, 1); }
    void goNextTabforTab(const std::shared_ptr<ZEUIDockViewInfo>& info, int64_t type);
    std::shared_ptr<ZEUIDockViewInfo> getCurTab() const;
    bool goBack();
    bool goForward();
    void cacheTab(int64_t index);
    void setAppViewRect();
    ZETabMemento& memento() const { return *memento_; }

    // ---- side-docked pages
    std::shared_ptr<ZEDockPageInfo> dockPage(const std::string& url, bool show, double size);
    std::shared_ptr<ZEDockPageInfo> dockPageInfoWithPageUrl(const std::string& url) const;
    std::shared_ptr<ZEDockPageInfo> dockPageInfoWithPage(const page::ZEUIPage* page) const;
    // Stacks the shown docked pages along the edges in list order and fits the content into the rest.
    void constraintsPage(const std::shared_ptr<platform::View>& content);
    const std::vector<std::shared_ptr<ZEDockPageInfo>>& dockPages() const { return dockPages_; }

    // ---- hover and click tests
    std::shared_ptr<ZEUIDockViewInfo> mouseDockViewInfoAtPoint(const platform::Point& p);
    bool mouseSpecialObjectInView(platform::View& view, const platform::Point& p);
    std::shared_ptr<ZEUIDockViewInfo> activeDockViewInfoAtPoint(const platform::Point& p);

    // xbase::XDockHost
    const ObjectsTree* arrayObjectsTree() const override { return arrayObjectsTree_.get(); }

    // ---- design objects on the view (ZEUIDockViewObjects.cpp)
    using Packet = std::shared_ptr<xbase::ZEUIDesignObjectPacket>;
    // The packets placed on the view, back to front; the last one's widget is the front-most.
    const std::vector<Packet>& getObjectsArray() const { return arrayObjects_; }
    void addObject(const Packet& packet);
    // The stacking operations do nothing for a packet that is not on the view.
    void removeObject(const Packet& packet);
    virtual void sendObjectToTop(const Packet& packet);
    void sendObjectToBack(const Packet& packet);
    // Rebuilds the flat objects tree from the dock tree (a panel root's routing table).
    void createObjectsTree();
    void convertObjectsRectToMainView(const platform::View& mainView);
    // A rectangle of the main view in the coordinates of the view that holds the packet; a size of
    // -1 x -1 when the packet is not below this view.
    platform::Rect convertRect(const platform::Rect& rect, const platform::View& mainView,
                               const xbase::ZEUIDesignObjectPacket* packet) const;
    // The front-most design object under a point of the main view (the deepest sub-object), or null.
    Packet getSubObjectAtPoint(const platform::Point& p, const platform::View& mainView, bool onlyView) const;
    // Drops the library's selected entry into the front-most design object under a point of this view.
    Packet createObjectSubView(const std::shared_ptr<platform::Object>& library, const platform::Point& p,
                               const std::shared_ptr<platform::View>& mainView, int64_t order);
    // Deletes a design object anywhere below the view; answers the packet to select next, or null.
    Packet deleteObject(const Packet& packet);
    // The tick reaches the listed query-bound views and, for a group view, the dock view its active
    // tab shows (a design panel lists its own).
    void doTimerRefresh() override;
    // Refits the design objects, in stacking order (a new size does it).
    void refitObjects();

    platform::Rect rectFrame;
    std::shared_ptr<ZEUIDockNode> dockHead;
    bool useSystemColorScheme = true;
    bool hideViewTab = false;
    std::shared_ptr<ZEUIDockTabView> viewTab;
    int64_t background = 0xfff0f0f0;
    int64_t gridColor = 0xff888888;
    // The group shown; the group owns this view, so the view only refers to it.
    std::shared_ptr<ZEUIDockInfo> dockInfo() const { return dockInfo_.lock(); }
    int64_t tabViewHeight = 24;
    int64_t tabPadding = 0;
    int64_t tabGapsize = 2;
    int64_t tabViewWidth = 88;
    int64_t tabViewPosition = 0;
    int64_t hideDockStatus = 0;

  private:
    // The one road of every close: the page host saves and closes its pages, a web view is freed, the
    // view leaves, the record leaves the tree (the root collapses) and no shell reference names it.
    void closeRecord(const std::shared_ptr<ZEUIDockViewInfo>& info,
                     const std::shared_ptr<ZEUIDockNode>& node);
    // Lays the whole tree out again after a change of this group.
    void relayoutTree();
    void afterClose(std::optional<int64_t> activate);

    std::unique_ptr<ZETabMemento> memento_;
    std::vector<std::shared_ptr<ZEDockPageInfo>> dockPages_;
    // Null until the first build; a rebuild makes a new list (routing may still hold the old one).
    std::shared_ptr<ObjectsTree> arrayObjectsTree_;
    // The tab the group showed last (DockShellState::activeTabShown is told of each other one).
    std::weak_ptr<ZEUIDockViewInfo> lastShownTab_;
    std::vector<Packet> arrayObjects_;
    std::weak_ptr<ZEUIDockView> root_;
    std::weak_ptr<ZEUIDockInfo> dockInfo_;
    // Moves on with every layout of the group (setAppViewRect).
    uint64_t layouts_ = 0;
};

}  // namespace dock
