// The inspector's action editor: the x-actions a designed query-bound view sends, grouped under their
// family's heading, each a pill with its remark beside a box listing its receivers. A click on the box
// opens a popover with the receiver tree, a copy of the objects tree with a check box per row, where
// the user ticks the designed objects that receive the x-action. The canvas highlights the sender and
// the receivers of the selected x-action. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "designer/ZEUIDesignObjectView.h"
#include "platform/ui/ScrollView.h"

namespace platform {
class GraphicsContext;
class Popover;
}  // namespace platform

namespace xbase {
class XActionPacket;
class ZEUIDesignObjectsTreePacket;
}  // namespace xbase

namespace designer {

class ZEUIDesignPanView;
class ZEUIDesignObjectActionProperty;

// One row of the receiver tree.
class XActionTreePacket : public platform::Object {
    HX_OBJECT(platform::Object)
    XActionTreePacket() = default;
    explicit XActionTreePacket(const xbase::ZEUIDesignObjectsTreePacket& row);

    bool isExpanded = true;
    bool isSelected = false;
    bool isReceiveAction = false;
    std::shared_ptr<xbase::ZEUIDesignObjectPacket> objectPacket;
    int64_t grade = 1;
    int64_t subActionCount = 0;
    platform::Rect rect{-1, -1, -1, -1};
};

class ZEUIDesignObjectsActionTreeView : public platform::View {
    HX_OBJECT(platform::View)
    using Row = std::shared_ptr<XActionTreePacket>;
    using Packet = std::shared_ptr<xbase::ZEUIDesignObjectPacket>;

    void setAction(const std::shared_ptr<xbase::XActionPacket>& action, const Packet& sender,
                   std::vector<Row> rows);
    void setDesignMainView(const std::shared_ptr<platform::View>& panel,
                           const std::shared_ptr<ZEUIDesignObjectActionProperty>& editor);
    void calcPosition();
    int64_t getNextVisibleIndex(int64_t i) const;
    int64_t getPreVisibleIndex(int64_t i) const;
    // Ticks or unticks an eligible row: its record joins or leaves the x-action's receivers.
    void toggle(const Row& row);
    void addReceiveActionObject(const Row& row);
    void removeReceiveActionObject(const Row& row);

    void drawRect(const platform::Rect& dirty) override;
    void mouseDown(const platform::Event& e) override;
    void keyDown(const platform::Event& e) override;
    bool acceptsFirstResponder() const override { return true; }
    bool acceptsFirstMouse(const platform::Event*) override { return true; }
    // A click at a point of the tree.
    void clickAt(const platform::Point& p);

    const std::vector<Row>& rows() const { return arrayActionTree_; }
    const Row& selectedTreePacket() const { return selectedTreePacket_; }

  private:
    void placeRow(size_t i, platform::Point& at, double& lastX);
    void tellCanvas();
    int64_t indexOf(const Row& row) const;

    std::vector<Row> arrayActionTree_;
    std::shared_ptr<xbase::XActionPacket> actionPacket_;
    Packet actionObject_;
    Row selectedTreePacket_;
    std::weak_ptr<platform::View> designMainView_;
    std::weak_ptr<ZEUIDesignObjectActionProperty> propertyView_;
};

class ZEUIDesignObjectActionTreeScrollView : public platform::ScrollView {
    HX_OBJECT(platform::ScrollView)
    // A scroll view holding a new receiver tree.
    static std::shared_ptr<ZEUIDesignObjectActionTreeScrollView> create();
    const std::shared_ptr<ZEUIDesignObjectsActionTreeView>& treeView() const { return treeView_; }

  private:
    std::shared_ptr<ZEUIDesignObjectsActionTreeView> treeView_;
};

class ZEUIDesignObjectActionProperty : public ZEUIDesignObjectView {
    HX_OBJECT(ZEUIDesignObjectView)

    ZEUIDesignObjectActionProperty();
    ~ZEUIDesignObjectActionProperty() override;

    void setDesignView(const std::shared_ptr<ZEUIDesignPanView>& canvas) { designView_ = canvas; }
    std::shared_ptr<ZEUIDesignPanView> designView() const { return designView_.lock(); }
    void setObject(const Packet& packet) override;
    void drawRect(const platform::Rect& dirty) override;
    // Lays the rows out (each x-action's receivers box), draws them when a context is given, tells the
    // canvas the selected x-action and sizes the editor.
    void layOut(platform::GraphicsContext* ctx);
    // One row; answers the height of its receivers box.
    double drawAddButton(platform::GraphicsContext* ctx, const platform::Rect& r,
                         xbase::XActionPacket& action, bool selected);
    void mouseDown(const platform::Event& e) override;
    void keyDown(const platform::Event& e) override;
    void clickAt(const platform::Point& p);
    void keyCode(uint16_t code);
    void popoverActionsSet(const std::shared_ptr<xbase::XActionPacket>& action);
    void createActionsTree();
    void closePopover();

    int64_t selectedIndex() const { return selectedIndex_; }
    const std::shared_ptr<platform::Popover>& popover() const { return popover_; }
    const std::shared_ptr<ZEUIDesignObjectActionTreeScrollView>& treeView() const { return treeView_; }
    // The family headings drawn by the last layout, in order.
    const std::vector<std::string>& headings() const { return headings_; }

  private:
    const std::vector<std::shared_ptr<xbase::XActionPacket>>* sendXActions() const;

    std::weak_ptr<ZEUIDesignPanView> designView_;
    std::shared_ptr<platform::Popover> popover_;
    std::shared_ptr<ZEUIDesignObjectActionTreeScrollView> treeView_;
    std::vector<std::shared_ptr<XActionTreePacket>> arrayActionsTree_;
    int64_t selectedIndex_ = 0;
    std::shared_ptr<xbase::XActionPacket> selectActionPacket_;
    std::vector<std::string> headings_;
    std::weak_ptr<xbase::ZEUIDesignObjectPacket> toldNoneFor_;
};

}  // namespace designer
