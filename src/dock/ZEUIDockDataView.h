// A diagnostic tab content view that draws the dock tree of the main window it lies in as boxes: each
// node a box with a slot per half, a green label naming a sub node (whose box lies above-right for a
// first half, below-right for a second) and a yellow label naming a group by its first tab's title.
// Top-down. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "widgets/ZEUIView.h"

namespace dock {

class ZEUIDockNode;

class ZEUIDockDataView : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)

    static constexpr double kBox = 80;
    static constexpr double kBoxX = 4;
    static constexpr double kSlotHeight = 36;
    static constexpr double kLabelHeight = 16;

    ZEUIDockDataView() = default;

    void setDockNode(const std::shared_ptr<ZEUIDockNode>& node);
    const std::shared_ptr<ZEUIDockNode>& dockNode() const { return dockNode_; }
    void drawRect(const platform::Rect& dirty) override;
    // The box of the tree's root for a view of this height: lower when the root has no second-half node.
    static platform::Rect rootBox(const ZEUIDockNode& root, double height);
    // Short and stable for the life of the node.
    static std::string nodeIdentity(const ZEUIDockNode& node);

  private:
    void drawNode(platform::GraphicsContext& ctx, const ZEUIDockNode& node, const platform::Rect& box);
    // Type 1 green, any other yellow.
    void drawInfo(platform::GraphicsContext& ctx, const std::string& text, const platform::Rect& rect,
                  int type);

    std::shared_ptr<ZEUIDockNode> dockNode_;
};

}  // namespace dock
