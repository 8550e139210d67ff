// The bar between the two halves of a dock split node: paints the split line, shows the resize cursor
// and moves the boundary when dragged by changing the node's dock rate. A subview of the root dock view.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/graphics/Geometry.h"
#include "platform/ui/View.h"

namespace dock {

class ZEUIDockNode;
class ZEUIDockNodePacket;
class ZEUIDockView;

class ZEUIDockSplitView : public platform::View {
    HX_OBJECT(platform::View)

    ZEUIDockSplitView();
    explicit ZEUIDockSplitView(const platform::Rect& frame);

    void setDockView(const std::shared_ptr<ZEUIDockView>& root, const std::shared_ptr<ZEUIDockNode>& node);
    void setDockNodePacket(const std::shared_ptr<ZEUIDockNodePacket>& packet, uint64_t dockType,
                           int64_t resizable, bool useSystemColors);
    void setFrame(const platform::Rect& frame) override;
    void drawRect(const platform::Rect& dirty) override;
    void resetCursorRects() override;
    void mouseDown(const platform::Event& e) override;
    void mouseDragged(const platform::Event& e) override;

    std::shared_ptr<ZEUIDockNode> adjustNode() const { return adjustNode_.lock(); }
    uint64_t dockType() const { return dockType_; }
    int64_t isResizable() const { return isResizable_; }
    const platform::Point& ptDown() const { return ptDown_; }

    bool useSystemColorScheme = false;
    int64_t background = 0;

  private:
    std::weak_ptr<ZEUIDockView> dockView_;
    std::weak_ptr<ZEUIDockNode> adjustNode_;
    platform::Point ptDown_;
    std::shared_ptr<ZEUIDockNodePacket> packet_;
    uint64_t dockType_ = 0;
    int64_t isResizable_ = 0;
};

}  // namespace dock
