// The dock view as the surface of design objects: their stacking order, the designer's conversions and
// hit tests, deletion, and the objects tree of a panel root by which x-actions, commands and the timer
// reach its query-bound views.
#include <algorithm>

#include "dock/ZEUIDockNode.h"
#include "dock/ZEUIDockView.h"
#include "platform/ui/OrderingMode.h"
#include "xbase/XMessageDelegate.h"
#include "xbase/XSQLDataDelegate.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace dock {

namespace {

// Null when the packet holds no object or one that is not a view, so callers test the result
// before they touch a widget.
std::shared_ptr<platform::View> widgetOf(const xbase::ZEUIDesignObjectPacket& packet) {
    return std::dynamic_pointer_cast<platform::View>(packet.object());
}

// The point has to be in the coordinates of the widget's superview, as frame() is; a point on the
// border counts as inside.
bool widgetContains(const xbase::ZEUIDesignObjectPacket& packet, const platform::Point& p) {
    auto widget = widgetOf(packet);
    return widget && platform::pointInRectInclusive(p, widget->frame());
}

}  // namespace

// The subviews and arrayObjects_ keep one stacking order twice: the widget joins as a new subview
// and its packet goes to the end of the list, the front.
void ZEUIDockView::addObject(const Packet& packet) {
    if (!packet) return;
    if (auto widget = widgetOf(*packet)) addSubview(widget);
    packet->setSuperView(sharedView());
    packet->setObjectFrame(sharedView());
    arrayObjects_.push_back(packet);
}

void ZEUIDockView::removeObject(const Packet& packet) {
    auto it = std::find(arrayObjects_.begin(), arrayObjects_.end(), packet);
    if (!packet || it == arrayObjects_.end()) return;
    if (auto widget = widgetOf(*packet)) widget->removeFromSuperview();
    // The object is let go only after the widget has left the view, because widgetOf finds the
    // widget through it.
    packet->setObject(nullptr);
    arrayObjects_.erase(it);
}

// Both orders change together. Hit tests walk the list from its end, so moving just the widget
// would let a click reach a different object than the one seen in front.
void ZEUIDockView::sendObjectToTop(const Packet& packet) {
    auto it = std::find(arrayObjects_.begin(), arrayObjects_.end(), packet);
    if (!packet || it == arrayObjects_.end()) return;
    if (auto widget = widgetOf(*packet)) addSubview(widget);
    arrayObjects_.erase(it);
    arrayObjects_.push_back(packet);
}

void ZEUIDockView::sendObjectToBack(const Packet& packet) {
    auto it = std::find(arrayObjects_.begin(), arrayObjects_.end(), packet);
    if (!packet || it == arrayObjects_.end()) return;
    if (auto widget = widgetOf(*packet)) {
        // Null stands for a view without subviews, where there is no sibling to go below.
        const platform::View* first = subviews().empty() ? nullptr : subviews().front().get();
        addSubview(widget, platform::WindowOrderingMode::kBelow, first);
    }
    arrayObjects_.erase(it);
    arrayObjects_.insert(arrayObjects_.begin(), packet);
}

void ZEUIDockView::refitObjects() {
    auto self = sharedView();
    for (const auto& packet : arrayObjects_)
        if (packet) packet->setObjectFrame(self);
}

void ZEUIDockView::createObjectsTree() {
    auto tree = std::make_shared<ObjectsTree>();
    // Without a head node the tree is empty but not null, which tells a built tree from one not
    // built yet.
    if (dockHead) dockHead->addSubObjects(*tree);
    arrayObjectsTree_ = tree;
    indexObjectsTree(std::move(tree));
}

void ZEUIDockView::convertObjectsRectToMainView(const platform::View& mainView) {
    for (const auto& packet : arrayObjects_) {
        if (!packet) continue;
        packet->rectPostionInMainFrame = convertRectToView(packet->rectFrame, &mainView);
        packet->convertObjectsRectToMainView(mainView);
    }
}

// A direct match converts the rectangle here; otherwise each packet searches below itself. A
// negative size means not found, so a 0 x 0 result still counts as an answer.
platform::Rect ZEUIDockView::convertRect(const platform::Rect& rect, const platform::View& mainView,
                                         const xbase::ZEUIDesignObjectPacket* target) const {
    for (const auto& packet : arrayObjects_) {
        if (!packet) continue;
        if (packet.get() == target) return convertRectFromView(rect, &mainView);
        const platform::Rect found = packet->convertRect(rect, mainView, target);
        if (found.width() >= 0 && found.height() >= 0) return found;
    }
    return {0, 0, -1, -1};
}

ZEUIDockView::Packet ZEUIDockView::getSubObjectAtPoint(const platform::Point& p,
                                                       const platform::View& mainView, bool onlyView) const {
    const platform::Point q = convertPointFromView(p, &mainView);
    for (auto it = arrayObjects_.rbegin(); it != arrayObjects_.rend(); ++it) {
        if (!*it || !widgetContains(**it, q)) continue;
        auto sub = (*it)->getSubObjectAtPoint(q, onlyView);
        // The first hit from the front ends the search: with no sub-object under the point the
        // packet itself is the answer, and objects behind it are not asked.
        return sub ? sub : *it;
    }
    return nullptr;
}

ZEUIDockView::Packet ZEUIDockView::createObjectSubView(const std::shared_ptr<platform::Object>& library,
                                                       const platform::Point& p,
                                                       const std::shared_ptr<platform::View>& mainView,
                                                       int64_t order) {
    // Here the point is already in this view's coordinates, unlike in getSubObjectAtPoint, so it
    // is tested unconverted.
    for (auto it = arrayObjects_.rbegin(); it != arrayObjects_.rend(); ++it) {
        if (!*it || !widgetContains(**it, p)) continue;
        std::shared_ptr<platform::Object> entry;
        if (library && library->respondsToSelector("getSelectedObject"))
            entry = library->performSelector("getSelectedObject").object();
        // The entry is null when there is no library or it lacks the selector; the packet is asked
        // all the same and its answer is final.
        return (*it)->addSubObject(entry, p, mainView, order);
    }
    return nullptr;
}

ZEUIDockView::Packet ZEUIDockView::deleteObject(const Packet& packet) {
    if (!packet) return nullptr;
    // The loop runs over a copy because removeObject erases from arrayObjects_; the copy also
    // keeps the packets alive meanwhile.
    const std::vector<Packet> objects = arrayObjects_;
    for (size_t k = 0; k < objects.size(); ++k) {
        const auto& current = objects[k];
        if (!current) continue;
        auto live = current->object();
        if (current == packet) {
            // destroy() comes before removeObject, which detaches the object from its packet; live
            // holds the object through both.
            if (auto* view = dynamic_cast<xbase::XSQLDataDelegate*>(live.get())) view->destroy();
            removeObject(packet);
            if (arrayObjects_.empty()) return nullptr;
            // The packet that moved into the gap is selected next, or the new last one. Of three,
            // deleting index 0 selects the former index 1; deleting index 2 gives min(2, 1) = 1.
            return arrayObjects_[std::min(k, arrayObjects_.size() - 1)];
        }
        if (auto* container = dynamic_cast<xbase::XMessageDelegate*>(live.get()))
            if (auto next = container->deleteObject(packet)) return next;
    }
    return nullptr;
}

void ZEUIDockView::doTimerRefresh() {
    XDockHost::doTimerRefresh();
    // A group view passes the tick on to the dock view its shown tab holds (a design panel).
    if (!dockInfo()) return;
    auto active = getCurTab();
    auto shown = active ? std::dynamic_pointer_cast<ZEUIDockView>(active->getAppView(true)) : nullptr;
    // The test against this keeps a view that is its own tab's content from calling itself without
    // end.
    if (shown && shown.get() != this && !shown->isHidden()) shown->doTimerRefresh();
}

}  // namespace dock
