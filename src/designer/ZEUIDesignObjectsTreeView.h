// The designed-objects tree: the dock tabs of a design panel and every designed object in them and
// in their containers, indented by depth, with disclosure triangles, icons and order badges. A row
// click selects on the canvas; a canvas selection expands the branches above its row and scrolls to
// it; keys step over hidden rows; the context menu refreshes or deletes. The rows are the panel's own
// flat, depth-first array. An action-picking mode shows check boxes instead of icons. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "widgets/ZEUIView.h"

namespace platform {
class Image;
class Menu;
}  // namespace platform

namespace xbase {
class ZEUIDesignObjectPacket;
class ZEUIDesignObjectsTreePacket;
}  // namespace xbase

namespace dock {
class ZEUIDockView;
}

namespace designer {

class ZEUIDesignObjectsTreeView : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)
    using Row = std::shared_ptr<xbase::ZEUIDesignObjectsTreePacket>;
    using Rows = std::vector<Row>;
    using Packet = std::shared_ptr<xbase::ZEUIDesignObjectPacket>;
    static constexpr double kRowHeight = 20;
    static constexpr double kRowWidth = 240;

    ZEUIDesignObjectsTreeView();

    void setDesignMainView(const std::shared_ptr<dock::ZEUIDockView>& panel, bool force);
    std::shared_ptr<dock::ZEUIDockView> designMainView() const { return designMainView_; }
    void setSelectedObjectPacket(const Packet& packet);
    void setToActionTree(std::shared_ptr<const Rows> rows);
    bool isActionTree() const { return isActionTree_; }

    void calcPosition();
    int64_t getNextVisibleIndex(int64_t i) const;
    int64_t getPreVisibleIndex(int64_t i) const;
    // The rows shown: the panel's own, or the action-picking mode's.
    const Rows* rows() const;
    int64_t selectedIndex() const;
    const Row& selectedTreePacket() const { return selectedTreePacket_; }
    // The rectangle of a row (-1 x -1 while it is hidden).
    platform::Rect rectOfRow(int64_t i) const;

    void drawRect(const platform::Rect& dirty) override;
    void mouseDown(const platform::Event& e) override;
    void rightMouseUp(const platform::Event& e) override;
    void keyDown(const platform::Event& e) override;
    bool acceptsFirstResponder() const override { return true; }
    // The row menu ("刷新", "删除“name”"); null when none is offered.
    std::shared_ptr<platform::Menu> contextMenu();
    void doReflashTree();
    void doDeleteTreePacket();

  private:
    void placeRow(int64_t i, platform::Point& at, double& lastX);
    void selectIndex(int64_t index, bool tellPanel);
    void scrollToSelection(bool toTopAtZero);
    void tellSelection();

    std::shared_ptr<dock::ZEUIDockView> designMainView_;
    std::shared_ptr<const Rows> rows_;
    Row selectedTreePacket_;
    Packet selectedObjectPacket_;
    std::vector<std::shared_ptr<platform::Image>> images_;
    bool isActionTree_ = false;
};

class ZEUIDesignObjectsTreeScrollView : public platform::ScrollView {
    HX_OBJECT(platform::ScrollView)
    ZEUIDesignObjectsTreeScrollView();
    const std::shared_ptr<ZEUIDesignObjectsTreeView>& tree() const { return tree_; }
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;

  private:
    std::shared_ptr<ZEUIDesignObjectsTreeView> tree_;
};

class ZEUIDesignObjectsTreePanelView : public platform::View {
    HX_OBJECT(platform::View)
    using Packet = std::shared_ptr<xbase::ZEUIDesignObjectPacket>;
    ZEUIDesignObjectsTreePanelView();

    // The panel made last (the canvas tells it); null when none lives.
    static std::shared_ptr<ZEUIDesignObjectsTreePanelView> current();

    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;
    void setDesignMainView(const std::shared_ptr<dock::ZEUIDockView>& panel, bool force);
    void setSelectedObjectPacket(const Packet& packet);
    const std::shared_ptr<ZEUIDesignObjectsTreeScrollView>& treeScrollView() const { return scroll_; }
    const std::shared_ptr<ZEUIDesignObjectsTreeView>& tree() const { return scroll_->tree(); }

  private:
    std::shared_ptr<ZEUIDesignObjectsTreeScrollView> scroll_;
};

}  // namespace designer
