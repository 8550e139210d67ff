/*
 * Paints the bar between the two halves of a split and turns a drag on it into a new boundary. A
 * press stores where in the bar it fell; each drag then takes the pointer in the root view's
 * coordinates, corrects it by that offset and hands it to the node's adjustNode. Root and node
 * come from setDockView and are held weakly, so a drag does nothing before that call or once
 * either is gone. The dock type and resizable flag from setDockNodePacket choose the cursor and
 * the axis of the correction.
 */
#include "dock/ZEUIDockSplitView.h"

#include "dock/DockShellState.h"
#include "dock/ZEUIDockNode.h"
#include "dock/ZEUIDockView.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Event.h"

namespace dock {

HX_CLASS(ZEUIDockSplitView) {
    c.declare({
        property("useSystemColorScheme", &ZEUIDockSplitView::useSystemColorScheme),
        property("background", &ZEUIDockSplitView::background),
    });
}

ZEUIDockSplitView::ZEUIDockSplitView() : ZEUIDockSplitView(platform::Rect()) {}

ZEUIDockSplitView::ZEUIDockSplitView(const platform::Rect& frame) : platform::View(frame) {
    background = DockShellState::instance().splitLineColor;
}

void ZEUIDockSplitView::setDockView(const std::shared_ptr<ZEUIDockView>& root,
                                    const std::shared_ptr<ZEUIDockNode>& node) {
    dockView_ = root;
    adjustNode_ = node;
}

void ZEUIDockSplitView::setDockNodePacket(const std::shared_ptr<ZEUIDockNodePacket>& packet, uint64_t type,
                                          int64_t resizable, bool useSystemColors) {
    packet_ = packet;
    dockType_ = type;
    isResizable_ = resizable;
    useSystemColorScheme = useSystemColors;
}

void ZEUIDockSplitView::setFrame(const platform::Rect& frame) {
    platform::View::setFrame(frame);
    resetCursorRects();
}

void ZEUIDockSplitView::drawRect(const platform::Rect& dirty) {
    (void)dirty;
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    if (useSystemColorScheme) background = DockShellState::instance().splitLineColor;
    ctx->setFillColor(platform::Color::fromInt(static_cast<uint32_t>(background)));
    const platform::Rect b = bounds();
    // The bar is 2 points longer and thicker than the gap it paints.
    ctx->fillRect({b.x(), b.y(), b.width() - 2, b.height() - 2});
}

void ZEUIDockSplitView::resetCursorRects() {
    discardCursorRects();
    // Types 2 to 5 name a side; none (0) and tab (1) have no axis to drag along, so no cursor is
    // set.
    if (!isResizable_ || dockType_ < kDockLeft || dockType_ > kDockBottom) return;
    addCursorRect(bounds(), dockType_ <= kDockRight ? platform::Cursor::kResizeLeftRight
                                                    : platform::Cursor::kResizeUpDown);
}

void ZEUIDockSplitView::mouseDown(const platform::Event& e) {
    ptDown_ = convertPointFromView(e.locationInWindow, nullptr);
}

void ZEUIDockSplitView::mouseDragged(const platform::Event& e) {
    auto root = dockView_.lock();
    auto node = adjustNode_.lock();
    if (!root || !node) return;
    platform::Point p = root->convertPointFromView(e.locationInWindow, nullptr);
    // Without the correction the boundary would jump by the press offset at the first drag. With
    // the pointer at x 205 and a press 5 points into the bar, kDockRight passes 200 and kDockLeft
    // 210.
    switch (dockType_) {
        case kDockLeft:
            p.x += ptDown_.x;
            break;
        case kDockRight:
            p.x -= ptDown_.x;
            break;
        case kDockTop:
            p.y += ptDown_.y;
            break;
        case kDockBottom:
            p.y -= ptDown_.y;
            break;
        default:
            break;
    }
    node->adjustNode(p, root->dockHead, *root, 0);
}

}  // namespace dock
