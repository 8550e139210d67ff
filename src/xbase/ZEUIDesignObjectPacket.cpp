#include "xbase/ZEUIDesignObjectPacket.h"

#include "platform/object/ClassBuilder.h"
#include "platform/ui/View.h"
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

}  // namespace xbase
