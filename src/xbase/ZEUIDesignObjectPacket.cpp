#include "xbase/ZEUIDesignObjectPacket.h"

#include "platform/object/ClassBuilder.h"
#include "platform/ui/View.h"
#include "xbase/XMessageDelegate.h"
#include "xbase/XSQLDataDelegate.h"

namespace xbase {

HX_CLASS(ZEUIDesignObjectPacket) {
    c.property("object", &ZEUIDesignObjectPacket::object, &ZEUIDesignObjectPacket::setObject);
    c.property("stringObjectID", &ZEUIDesignObjectPacket::stringObjectID);
    c.property("stringObjectName", &ZEUIDesignObjectPacket::stringObjectName);
    c.property("windowID", &ZEUIDesignObjectPacket::windowID);
    c.property("rectFrame", &ZEUIDesignObjectPacket::rectFrame);
    c.property("rectPostionInMainFrame", &ZEUIDesignObjectPacket::rectPostionInMainFrame);
    c.method("setSuperView:", &ZEUIDesignObjectPacket::setSuperView);
    c.method("setRectFrame:inView:", &ZEUIDesignObjectPacket::setRectFrame);
    c.method("setObjectFrame:", &ZEUIDesignObjectPacket::setObjectFrame);
}

HX_CLASS(ZEUIDesignObjectsTreePacket) {
    c.property("grade", &ZEUIDesignObjectsTreePacket::grade);
    c.property("objectPacket", &ZEUIDesignObjectsTreePacket::objectPacket);
    c.property("expended", &ZEUIDesignObjectsTreePacket::expended);
    c.property("subObjectsCount", &ZEUIDesignObjectsTreePacket::subObjectsCount);
    c.property("typeOfImage", &ZEUIDesignObjectsTreePacket::typeOfImage);
}

HX_CLASS(XActionSDBUpdatePacket) {
    c.property("operation", &XActionSDBUpdatePacket::operation);
    c.property("isMenu", &XActionSDBUpdatePacket::isMenu);
    c.property("actionName", &XActionSDBUpdatePacket::actionName);
    c.property("tbName", &XActionSDBUpdatePacket::tbName);
    c.property("sdbSentence", &XActionSDBUpdatePacket::sdbSentence);
}

void ZEUIDesignObjectPacket::setObject(const std::shared_ptr<platform::Object>& object) {
    object_ = object;
    delegate_ = dynamic_cast<XSQLDataDelegate*>(object.get());
}

void ZEUIDesignObjectPacket::setRectFrame(const platform::Rect& frame,
                                          const std::shared_ptr<platform::View>& container) {
    rectFrame = frame;
    setObjectFrame(container);
}

platform::Rect ZEUIDesignObjectPacket::setObjectFrame(const std::shared_ptr<platform::View>& container) {
    // The designer's edge anchors refine the frame; an object without anchors keeps the stored one.
    const platform::Rect frame = rectFrame;
    auto target = object();
    if (auto* view = dynamic_cast<platform::View*>(target.get())) {
        view->setFrame(frame);
    } else if (target && target->respondsToSelector("setRectCell:")) {
        const platform::Value arg(frame);
        target->performSelector("setRectCell:", std::span<const platform::Value>(&arg, 1));
        if (!container)
            if (auto owner = superView()) owner->setNeedsDisplay(true);
    }
    return frame;
}

namespace {

// The container object's view and its design objects; nothing for any other object.
struct Container {
    std::shared_ptr<platform::Object> live;
    platform::View* view = nullptr;
    XMessageDelegate* delegate = nullptr;
    const XMessageDelegate::Packets* subs = nullptr;
};

Container containerOf(const ZEUIDesignObjectPacket& packet) {
    Container c;
    c.live = packet.object();
    c.view = dynamic_cast<platform::View*>(c.live.get());
    c.delegate = dynamic_cast<XMessageDelegate*>(c.live.get());
    if (c.view && c.delegate) c.subs = c.delegate->designObjects();
    return c;
}

// A point of the container view's superview in the container view's own coordinates.
platform::Point intoView(const platform::View& view, const platform::Point& p) {
    auto super = view.superview();
    return super ? view.convertPointFromView(p, super.get()) : p - view.frame().origin;
}

}  // namespace

void XMessageDelegate::addSubObjectsToTree(ObjectsTree& list,
                                           const std::shared_ptr<ZEUIDesignObjectsTreePacket>& row) {
    if (!row) return;
    row->typeOfImage = 0;
    const Packets* subs = designObjects();
    if (!subs) return;
    for (const auto& packet : *subs) {
        auto sub = std::make_shared<ZEUIDesignObjectsTreePacket>();
        sub->objectPacket = packet;
        sub->grade = row->grade + 1;
        sub->typeOfImage = 5;
        sub->expended = true;
        list.push_back(sub);
        row->subObjectsCount += 1;
        if (auto* inner = packet ? dynamic_cast<XMessageDelegate*>(packet->object().get()) : nullptr) {
            inner->addSubObjectsToTree(list, sub);
        }
        row->subObjectsCount += sub->subObjectsCount;
    }
}

void ZEUIDesignObjectPacket::convertObjectsRectToMainView(const platform::View& mainView) {
    const Container c = containerOf(*this);
    if (!c.subs) return;
    for (const auto& sub : *c.subs) {
        if (!sub) continue;
        sub->rectPostionInMainFrame = c.view->convertRectToView(sub->rectFrame, &mainView);
        sub->convertObjectsRectToMainView(mainView);
    }
}

platform::Rect ZEUIDesignObjectPacket::convertRect(const platform::Rect& rect, const platform::View& mainView,
                                                   const ZEUIDesignObjectPacket* target) const {
    const Container c = containerOf(*this);
    if (c.subs)
        for (const auto& sub : *c.subs) {
            if (!sub) continue;
            if (sub.get() == target) return c.view->convertRectFromView(rect, &mainView);
            const platform::Rect found = sub->convertRect(rect, mainView, target);
            if (found.width() >= 0 && found.height() >= 0) return found;
        }
    return {0, 0, -1, -1};
}

std::shared_ptr<ZEUIDesignObjectPacket> ZEUIDesignObjectPacket::getSubObjectAtPoint(const platform::Point& p,
                                                                                    bool onlyView) const {
    const Container c = containerOf(*this);
    if (!c.subs) return nullptr;
    const platform::Point q = intoView(*c.view, p);
    for (auto it = c.subs->rbegin(); it != c.subs->rend(); ++it) {
        const auto& sub = *it;
        if (!sub) continue;
        auto object = sub->object();
        auto* view = dynamic_cast<platform::View*>(object.get());
        if (onlyView && !view) continue;
        if (!platform::pointInRectInclusive(q, view ? view->frame() : sub->rectFrame)) continue;
        auto deeper = sub->getSubObjectAtPoint(q, onlyView);
        return deeper ? deeper : sub;
    }
    return nullptr;
}

std::shared_ptr<ZEUIDesignObjectPacket> ZEUIDesignObjectPacket::addSubObject(
    const std::shared_ptr<platform::Object>& entry, const platform::Point& p,
    const std::shared_ptr<platform::View>& mainView, int64_t order) {
    const Container c = containerOf(*this);
    if (!c.view || !c.delegate) return nullptr;
    return c.delegate->addSubObject(entry, intoView(*c.view, p), mainView, order);
}

}  // namespace xbase
