/*
 * Keeps designed objects as a bottom-to-top list of packets and passes resizing, hit tests,
 * coordinate conversion, deletion and teardown down to them. The list does not exist until the
 * first append, so each walk begins by checking for it. Hit tests walk it backwards so that the
 * topmost object wins, and recurse into nested containers. Each level converts the incoming point
 * from its superview's coordinates exactly once, so a nested container must be given the point
 * already converted by its parent.
 */
#include "xviews/XContainerView.h"

#include "xbase/ZEUIDesignObjectPacket.h"

namespace xviews {

using platform::Point;
using platform::Rect;
using xbase::ZEUIDesignObjectPacket;

HX_CLASS(XContainerView) {}

namespace {
// Built on first use, so installing a factory does not depend on static initialisation order. It
// stays empty until then, which addSubObject checks.
XContainerView::ObjectFactory& factory() {
    static XContainerView::ObjectFactory f;
    return f;
}
}  // namespace

void XContainerView::setObjectFactory(ObjectFactory f) { factory() = std::move(f); }

XContainerView::XContainerView() = default;

void XContainerView::destroy() {
    if (arrayObjects)
        for (const auto& packet : *arrayObjects) {
            // The call receives this raw pointer to fill in. Its result is held in a local until
            // destroy has returned, and a packet that yields no delegate is skipped.
            xbase::XSQLDataDelegate* delegate = nullptr;
            auto live = packet ? packet->liveObject(delegate) : nullptr;
            if (delegate) delegate->destroy();
        }
    XView::destroy();
}

void XContainerView::setFrame(const Rect& frame) {
    XView::setFrame(frame);
    // A frame can be set before a shared pointer owns the view, when shared_from_this would throw.
    if (weak_from_this().expired() || !arrayObjects) return;
    auto self = std::static_pointer_cast<platform::View>(shared_from_this());
    for (const auto& packet : *arrayObjects)
        if (packet) packet->setObjectFrame(self);
}

Point XContainerView::fromSuperview(const Point& p) const {
    auto super = superview();
    // Without a superview only the frame origin is taken off: (50, 40) in a view at (20, 10)
    // becomes (30, 30).
    return super ? convertPointFromView(p, super.get()) : p - frame().origin;
}

std::shared_ptr<platform::Object> XContainerView::getXViewFromPoint(const Point& p) {
    auto packet = getDesignObjecPacketAtPoint(p, true);
    return packet ? packet->object() : nullptr;
}

// Null when no factory is installed or the factory makes nothing. The order only goes to the
// factory; the new packet is appended on top whatever its value.
XContainerView::PacketPtr XContainerView::addSubObject(const std::shared_ptr<platform::Object>& entry,
                                                       const Point& p,
                                                       const std::shared_ptr<platform::View>& mainView,
                                                       int64_t order) {
    if (!factory()) return nullptr;
    auto self = std::static_pointer_cast<platform::View>(shared_from_this());
    auto packet = factory()(entry, self, mainView, order, p);
    if (packet) appendObject(packet);
    return packet;
}

void XContainerView::appendObject(const PacketPtr& packet) {
    if (!arrayObjects) arrayObjects.emplace();
    arrayObjects->push_back(packet);
}

XContainerView::PacketPtr XContainerView::getDesignObjecPacketAtPoint(const Point& p, bool onlyView) {
    const Point q = fromSuperview(p);
    if (!arrayObjects || !platform::pointInRectInclusive(q, bounds())) return nullptr;
    for (auto it = arrayObjects->rbegin(); it != arrayObjects->rend(); ++it) {
        const auto& packet = *it;
        if (!packet) continue;
        auto object = packet->object();
        const bool isContainer = dynamic_cast<XMessageDelegate*>(object.get()) != nullptr;
        if (!platform::pointInRectInclusive(q, packet->rectFrame)) continue;
        // The deepest object under the point; with onlyView the innermost container.
        if (auto* inner = dynamic_cast<XContainerView*>(object.get())) {
            // Passes q, not p: the inner container's superview is this view, and it converts from
            // there itself.
            if (auto deeper = inner->getDesignObjecPacketAtPoint(q, onlyView)) return deeper;
            return packet;
        }
        if (auto deeper = packet->getSubObjectAtPoint(q, onlyView)) return deeper;
        // With onlyView a plain object is passed over and the search goes on to the siblings
        // beneath it, so a container covered by such an object is still found.
        if (!onlyView || isContainer) return packet;
    }
    return nullptr;
}

// Collects the hit packets from the top down until it reaches a nested container, whose own hits
// follow it. True means such a container was reached; plain objects are added to the list even
// when the answer is false.
bool XContainerView::addSelectedObjects(Packets& list, const Point& p) {
    const Point q = fromSuperview(p);
    if (!arrayObjects || !platform::pointInRectInclusive(q, bounds())) return false;
    for (auto it = arrayObjects->rbegin(); it != arrayObjects->rend(); ++it) {
        const auto& packet = *it;
        if (!packet || !platform::pointInRectInclusive(q, packet->rectFrame)) continue;
        list.push_back(packet);
        auto object = packet->object();
        if (auto* inner = dynamic_cast<XContainerView*>(object.get())) {
            inner->addSelectedObjects(list, q);
            return true;
        }
    }
    return false;
}

void XContainerView::convertObjectsRectToMainView(const platform::View& mainView) {
    if (!arrayObjects) return;
    for (const auto& packet : *arrayObjects) {
        if (!packet) continue;
        packet->rectPostionInMainFrame = convertRectToView(packet->rectFrame, &mainView);
        packet->convertObjectsRectToMainView(mainView);
    }
}

Rect XContainerView::convertRect(const Rect& rect, const platform::View& mainView, const Packet* target) {
    if (arrayObjects)
        for (const auto& packet : *arrayObjects) {
            if (!packet) continue;
            // The target's parent does the conversion, so the result is in the coordinates that
            // the target's rectFrame uses.
            if (packet.get() == target) return convertRectFromView(rect, &mainView);
            const Rect found = packet->convertRect(rect, mainView, target);
            // A negative size is the "not found" answer of a subtree; an empty rectangle of size
            // zero still counts as found.
            if (found.width() >= 0 && found.height() >= 0) return found;
        }
    return {0, 0, -1, -1};
}

// Removes the packet at whatever depth it lies and answers the sibling that takes its place. Null
// means either that its list is now empty or that it was not found.
XContainerView::PacketPtr XContainerView::deleteObject(const PacketPtr& packet) {
    if (!arrayObjects) return nullptr;
    for (size_t i = 0; i < arrayObjects->size(); ++i) {
        // A copy, not a reference: the erase below would invalidate a reference into the vector,
        // and the child is still needed to detach its view.
        const PacketPtr child = (*arrayObjects)[i];
        if (child == packet) {
            arrayObjects->erase(arrayObjects->begin() + static_cast<std::ptrdiff_t>(i));
            if (auto view = std::dynamic_pointer_cast<platform::View>(child->object())) view->removeFromSuperview();
            if (arrayObjects->empty()) return nullptr;
            // After removing index 1 of three, the former third is answered; after removing index
            // 2, the new last one at index 1.
            return (*arrayObjects)[std::min(i, arrayObjects->size() - 1)];
        }
        auto object = child ? child->object() : nullptr;
        if (auto* inner = dynamic_cast<XMessageDelegate*>(object.get()))
            if (auto next = inner->deleteObject(packet)) return next;
    }
    return nullptr;
}

}  // namespace xviews
