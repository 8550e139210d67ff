// The dock split tree: each node cuts its rectangle in two along one axis; each half holds a tab group
// or a further node, with a split bar between them. Docking, tab insertion, removal with collapse, the
// layout of a rectangle and the hit tests. All rectangles are in the root dock view's top-down
// coordinates. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dock/ZEUIDockInfo.h"
#include "platform/graphics/Geometry.h"
#include "platform/object/Object.h"

namespace platform {
class View;
}

namespace xbase {
class ZEUIDesignObjectsTreePacket;
}

namespace dock {

class ZEUIDockNode;
class ZEUIDockSplitView;
class ZEUIDockView;

// Dock types: where the second half lies.
enum DockType : uint64_t {
    kDockNone = 0,
    kDockTab = 1,
    kDockLeft = 2,
    kDockRight = 3,
    kDockTop = 4,
    kDockBottom = 5
};
// Dock status bits that collapse second halves.
enum DockStatus : int64_t { kHideLeft = 1, kHideBottom = 2, kHideRight = 4 };

// Brings a dock rate into 0.1 to 0.9; false (and no rate) for one that is not finite.
bool normaliseDockRate(double& rate);

class ZEUIDockNodePacket : public platform::Object {
    HX_OBJECT(platform::Object)
    ZEUIDockNodePacket() = default;
    explicit ZEUIDockNodePacket(std::shared_ptr<ZEUIDockInfo> group) : info(std::move(group)) {}

    std::shared_ptr<ZEUIDockInfo> getDockInfo() const { return info; }
    // A sub node, or a group with a tab list.
    bool occupied() const { return subNode || (info && info->viewInfos); }

    std::shared_ptr<ZEUIDockInfo> info;
    std::shared_ptr<ZEUIDockNode> subNode;
};

class ZEUIDockNode : public platform::Object {
    HX_OBJECT(platform::Object)

    ZEUIDockNode() = default;
    // A head whose first half is a new group of the one tab.
    static std::shared_ptr<ZEUIDockNode> withViewInfo(const std::shared_ptr<ZEUIDockViewInfo>& info,
                                                      double splitWidth, bool allowDragOut,
                                                      bool useSystemColors);
    // The same with an existing group.
    static std::shared_ptr<ZEUIDockNode> withPacketInfo(const std::shared_ptr<ZEUIDockInfo>& group,
                                                        double splitWidth, bool allowDragOut,
                                                        bool useSystemColors);

    // Halves, 0 or 1.
    std::shared_ptr<ZEUIDockNodePacket> getDockPacket(int i) const { return packet_[i & 1]; }
    std::shared_ptr<ZEUIDockInfo> getDockInfo(int i) const;
    std::shared_ptr<ZEUIDockNode> getSubNode(int i) const;
    std::shared_ptr<TabList> getTabInfo(int i) const;
    std::shared_ptr<ZEUIDockViewInfo> getViewInfo(int i) const;
    void setDockInfo(const std::shared_ptr<ZEUIDockInfo>& group, int i);
    void setSubNode(const std::shared_ptr<ZEUIDockNode>& node, int i);
    void setTabInfo(const std::shared_ptr<TabList>& tabs, int i);
    std::shared_ptr<ZEUIDockNode> getParentNode() const { return parent_.lock(); }
    void setParentNode(const std::shared_ptr<ZEUIDockNode>& parent) { parent_ = parent; }
    void modifyDockType(uint64_t type, double rate);
    bool isNullNode() const;
    bool halfOccupied(int i) const { return packet_[i & 1] && packet_[i & 1]->occupied(); }

    // Queries over the subtree.
    std::shared_ptr<ZEUIDockNode> getViewInfoNode(const ZEUIDockViewInfo* info);
    std::shared_ptr<ZEUIDockNodePacket> getDockNodePacket(const ZEUIDockViewInfo* info);
    std::shared_ptr<ZEUIDockViewInfo> getFirstViewInfo() const;
    std::shared_ptr<ZEUIDockViewInfo> getDockViewInfoByTabID(const std::string& key) const;
    std::shared_ptr<platform::View> getViewByTabID(const std::string& key) const;
    std::shared_ptr<ZEUIDockViewInfo> getDockViewInfoByView(const platform::View* view) const;

    // Docking. A rate outside 0.1 to 0.9 is brought into it; a rate that is not finite refuses the dock.
    std::shared_ptr<ZEUIDockNode> dockViewInfo(const std::shared_ptr<ZEUIDockViewInfo>& info,
                                               const ZEUIDockViewInfo* target, uint64_t type, double rate);
    std::shared_ptr<ZEUIDockNode> dockNode(const std::shared_ptr<ZEUIDockNode>& tree,
                                           const ZEUIDockViewInfo* target, uint64_t type, double rate);
    // Docks a tree at one side of this head; answers the new head.
    std::shared_ptr<ZEUIDockNode> dockNode(const std::shared_ptr<ZEUIDockNode>& tree, uint64_t type,
                                           double rate);
    void tabViewInfo(const std::shared_ptr<ZEUIDockViewInfo>& info, const ZEUIDockViewInfo* target,
                     const std::shared_ptr<ZEUIDockViewInfo>& after = nullptr);
    bool removeViewInfo(const ZEUIDockViewInfo* info);
    bool removeViewInfoFromNode(const ZEUIDockViewInfo* info);
    std::shared_ptr<ZEUIDockViewInfo> removeViewInfoAndClear();
    void moveSecond2First();
    void clearSecond();

    // Layout and hit tests. A status of -1 keeps the node's own.
    void setFrame(const platform::Rect& r, const std::shared_ptr<ZEUIDockNode>& head, ZEUIDockView& view,
                  int64_t status);
    void adjustNode(const platform::Point& p, const std::shared_ptr<ZEUIDockNode>& head, ZEUIDockView& view,
                    int64_t status);
    std::shared_ptr<ZEUIDockSplitView> getSplitViewFromPoint(const platform::Point& p) const;
    std::shared_ptr<ZEUIDockViewInfo> hittestDockViewInfoAtPoint(const platform::Point& p);
    std::shared_ptr<ZEUIDockNodePacket> hittestDockNodePacketAtPoint(const platform::Point& p);
    std::shared_ptr<ZEUIDockView> pointIsInDockView(const platform::Point& p) const;
    std::shared_ptr<ZEUIDockViewInfo> mouseViewInfoAtPoint(const platform::Point& p) const;
    std::shared_ptr<ZEUIDockViewInfo> activeViewInfoAtPoint(const platform::Point& p) const;

    // Walks over every group and tab of the subtree, first halves before second (DockTreeWalk.cpp).
    // The shared timer's tick reaches the dock view of every group that is not hidden.
    void doTimerRefresh();
    // The tab-strip height of every group view and of the existing content views of the tabs after
    // each group's first.
    void setTabViewHeight(int64_t height);
    // The content views of the tabs after each group's first (made when missing) store their design
    // objects' rectangles in the canvas's coordinates.
    void convertObjectsRectToMainView(platform::View& canvas);
    // A resize-cursor strip on the canvas along every split line, stored in rectSplit.
    void addCursorRect(platform::View& canvas);
    // Rows of the designer's objects tree for every group, tab and design object of the subtree.
    using ObjectsTree = std::vector<std::shared_ptr<xbase::ZEUIDesignObjectsTreePacket>>;
    void addSubObjects(ObjectsTree& list);
    void addSubObjects(ObjectsTree& list, const std::shared_ptr<ZEUIDockInfo>& group);
    std::shared_ptr<xbase::ZEUIDesignObjectsTreePacket> addSubObjects(
        ObjectsTree& list, const std::shared_ptr<ZEUIDockViewInfo>& tab, int64_t grade);

    const platform::Rect& rectFrame() const { return rectFrame_; }
    const platform::Rect& rectView(int i) const { return rectView_[i & 1]; }
    int64_t dockStatus() const { return dockStatus_; }

    bool useSystemColorScheme = false;
    bool isAllowDragOut = false;
    int64_t isResizable = 0;
    int64_t isSplitLine = 0;
    double splitWidth = 0;
    int64_t splitColor = 0;
    std::shared_ptr<ZEUIDockSplitView> splitView;
    uint64_t dockType = kDockNone;
    double dockRate = 0;
    platform::Rect rectSplit;

  private:
    std::shared_ptr<ZEUIDockNodePacket>& ensurePacket(int i);
    // The half of this node whose group holds the record, or -1.
    int halfHolding(const ZEUIDockViewInfo* info) const;
    std::shared_ptr<ZEUIDockNode> self() {
        return std::static_pointer_cast<ZEUIDockNode>(shared_from_this());
    }
    std::shared_ptr<ZEUIDockNode> dockIntoOwner(const std::shared_ptr<ZEUIDockViewInfo>& info, int half,
                                                uint64_t type, double rate);
    std::shared_ptr<ZEUIDockView> groupViewAt(const platform::Point& p, int* half) const;
    void dropSplitView();

    std::weak_ptr<ZEUIDockNode> parent_;
    platform::Rect rectFrame_;
    std::array<platform::Rect, 2> rectView_{};
    std::array<std::shared_ptr<ZEUIDockNodePacket>, 2> packet_{};
    int64_t dockStatus_ = 0;
};

}  // namespace dock
