/*
 * Draws a live picture of a dock tree by walking it from the root. Each draw looks the tree up
 * again through the superviews, places the root box and recurses into the sub nodes, so a repaint
 * shows the current tree without any notification. All drawing goes to the current graphics
 * context, whose colours the helpers change freely.
 */
#include "dock/ZEUIDockDataView.h"

#include <fmt/format.h>

#include <cstdint>

#include "dock/DockShellState.h"
#include "dock/ZEUIDockNode.h"
#include "dock/ZEUIDockView.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"

namespace dock {

HX_CLASS(ZEUIDockDataView) {
    c.declare({
        method("setDockNode:", &ZEUIDockDataView::setDockNode),
    });
}

void ZEUIDockDataView::setDockNode(const std::shared_ptr<ZEUIDockNode>& node) {
    dockNode_ = node;
    setNeedsDisplay(true);
}

// The low 32 bits of the node's address in hex without leading zeros: 0x600001234abc gives
// "1234abc". It serves as a label to match by eye, not as a unique key.
std::string ZEUIDockDataView::nodeIdentity(const ZEUIDockNode& node) {
    return fmt::format("{:x}", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&node)));
}

platform::Rect ZEUIDockDataView::rootBox(const ZEUIDockNode& root, double height) {
    // At height 400 a root with a second sub node is centred at y 160, leaving room below for that
    // node's box. Otherwise it sits at 314, 6 above the bottom edge, leaving the room to the
    // branch that grows upwards.
    const double y = root.getSubNode(1) ? height / 2 - kBox / 2 : height - 86;
    return {kBoxX, y, kBox, kBox};
}

void ZEUIDockDataView::drawRect(const platform::Rect& dirty) {
    ZEUIView::drawRect(dirty);
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    ctx->setFillColor(platform::Color::fromInt(DockShellState::instance().generalBackground));
    ctx->fillRect(bounds());
    // The tree of the main view that holds this tab's group view.
    auto group = superview();
    auto main = group ? std::dynamic_pointer_cast<ZEUIDockView>(group->superview()) : nullptr;
    // Overwritten on each draw, so a node given to setDockNode lasts only until then. It becomes
    // null, and only the background is drawn, unless the view two levels up is a dock view.
    dockNode_ = main ? main->dockHead : nullptr;
    if (dockNode_) drawNode(*ctx, *dockNode_, rootBox(*dockNode_, bounds().height()));
}

void ZEUIDockDataView::drawNode(platform::GraphicsContext& ctx, const ZEUIDockNode& node,
                                const platform::Rect& box) {
    const double x = box.x(), y = box.y(), w = box.width(), h = box.height();
    ctx.setStrokeColor(platform::Color::redColor());
    ctx.setLineWidth(1);
    ctx.strokeRect(box);
    for (int i = 0; i < 2; ++i) {
        // For a box at y 160 the slots cover 162 to 198 and 202 to 238: a margin of 2 at each end
        // and 4 between them.
        const platform::Rect slot = i == 0 ? platform::Rect(x + 2, y + 2, w - 4, kSlotHeight)
                                           : platform::Rect(x + 2, y + h - 38, w - 4, kSlotHeight);
        // Set again for each slot because drawInfo leaves the fill green or yellow.
        ctx.setFillColor(platform::Color::grayColor());
        ctx.fillRect(slot);
        if (auto sub = node.getSubNode(i)) {
            drawInfo(ctx, nodeIdentity(*sub), {slot.x(), slot.y(), slot.width(), kLabelHeight}, 1);
            // One box width is left free for the connecting line. From a box at (4, 160) the first
            // sub box lies at (164, 76) and the second at (164, 244).
            const platform::Rect subBox = i == 0 ? platform::Rect(x + 2 * w, y - (h + 4), w, h)
                                                 : platform::Rect(x + 2 * w, y + h + 4, w, h);
            ctx.setStrokeColor(platform::Color::redColor());
            // The 8 is half of kLabelHeight, so the line leaves from the middle of the label and
            // ends at the middle of the sub box's left edge.
            ctx.strokeLine({slot.maxX(), slot.y() + 8}, {x + 2 * w, subBox.y() + h / 2});
            drawNode(ctx, *sub, subBox);
        } else if (node.getDockInfo(i)) {
            // A group without tabs still gets its yellow label, with empty text; a half with
            // neither node nor group stays a plain grey slot.
            auto first = node.getViewInfo(i);
            drawInfo(ctx, first ? first->title() : std::string(),
                     {slot.x(), slot.y() + 18, slot.width(), kLabelHeight}, 0);
        }
    }
}

void ZEUIDockDataView::drawInfo(platform::GraphicsContext& ctx, const std::string& text,
                                const platform::Rect& rect, int type) {
    ctx.setFillColor(type == 1 ? platform::Color::greenColor() : platform::Color::yellowColor());
    ctx.fillRect(rect);
    platform::TextAttributes attrs;
    attrs.font = platform::Font::fontWithName("Helvetica Neue", 12);
    attrs.paragraph.alignment = platform::TextAlignment::kCenter;
    platform::AttributedString(text, attrs).drawInRect(ctx, rect);
}

}  // namespace dock
