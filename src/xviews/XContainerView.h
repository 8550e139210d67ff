// The base of the query-bound views that hold other designed objects (data panel, group box, tab
// pages): its children are design objects in z-order (first bottom-most), each with its frame in the
// container's coordinates. Hit tests take points of the container's superview, convert them once and
// count edges as inside. A plain container runs no query. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "xbase/XMessageDelegate.h"
#include "xbase/XView.h"

namespace xviews {

class XContainerView : public xbase::XView, public xbase::XMessageDelegate {
    HX_OBJECT(xbase::XView)
    using Packet = xbase::ZEUIDesignObjectPacket;
    using PacketPtr = std::shared_ptr<Packet>;

    // Makes the object of a library entry in the container at a point, adds it as a subview and
    // answers its filled design object; installed by the designer at start-up.
    using ObjectFactory = std::function<PacketPtr(const std::shared_ptr<platform::Object>& entry,
                                                  const std::shared_ptr<platform::View>& container,
                                                  const std::shared_ptr<platform::View>& mainView,
                                                  int64_t order, const platform::Point& p)>;
    static void setObjectFactory(ObjectFactory factory);

    XContainerView();

    void initSql() override {}
    void querySQL() override {}
    // Destroys the X-view children, then the container's own query.
    void destroy() override;
    // Re-applies every child's anchoring once.
    void setFrame(const platform::Rect& frame) override;

    // ---- the container protocol
    const Packets* designObjects() const override { return arrayObjects ? &*arrayObjects : nullptr; }
    std::shared_ptr<platform::Object> getXViewFromPoint(const platform::Point& p);
    PacketPtr addSubObject(const std::shared_ptr<platform::Object>& entry, const platform::Point& p,
                           const std::shared_ptr<platform::View>& mainView, int64_t order) override;
    virtual PacketPtr getDesignObjecPacketAtPoint(const platform::Point& p, bool onlyView);
    virtual bool addSelectedObjects(Packets& list, const platform::Point& p);
    virtual void convertObjectsRectToMainView(const platform::View& mainView);
    virtual platform::Rect convertRect(const platform::Rect& rect, const platform::View& mainView,
                                       const Packet* target);
    const Packets* getSubObjectPackets() const { return nullptr; }
    PacketPtr deleteObject(const PacketPtr& packet) override;

    // Appends a child made elsewhere (the designer, a panel's answer).
    void appendObject(const PacketPtr& packet);

    std::optional<Packets> arrayObjects;

  protected:
    // The point of the superview in this view's coordinates.
    platform::Point fromSuperview(const platform::Point& p) const;
};

}  // namespace xviews
