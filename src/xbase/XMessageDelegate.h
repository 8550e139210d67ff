// What the dock view and the designer's walks ask of a container of design objects (a group, tab or
// scrolling panel of query-bound views): its design objects, the deletion of one found anywhere inside,
// the drop of a new one, and its rows in the designer's objects tree. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace platform {
class Object;
class View;
}  // namespace platform

namespace xbase {

class ZEUIDesignObjectPacket;
class ZEUIDesignObjectsTreePacket;

class XMessageDelegate {
  public:
    using Packets = std::vector<std::shared_ptr<ZEUIDesignObjectPacket>>;
    using ObjectsTree = std::vector<std::shared_ptr<ZEUIDesignObjectsTreePacket>>;

    virtual ~XMessageDelegate() = default;

    // The container's design objects, back to front; null when it holds none.
    virtual const Packets* designObjects() const { return nullptr; }
    // Deletes the design object found inside (at any depth); answers the packet to select next, or
    // null when the object is not inside.
    virtual std::shared_ptr<ZEUIDesignObjectPacket> deleteObject(
        const std::shared_ptr<ZEUIDesignObjectPacket>& packet) {
        (void)packet;
        return nullptr;
    }
    // Makes a design object of the library entry at a point of the container's coordinates; answers
    // its packet, or null when the container takes none.
    virtual std::shared_ptr<ZEUIDesignObjectPacket> addSubObject(
        const std::shared_ptr<platform::Object>& entry, const platform::Point& p,
        const std::shared_ptr<platform::View>& mainView, int64_t order) {
        (void)entry, (void)p, (void)mainView, (void)order;
        return nullptr;
    }
    // The row becomes a container row; a row for each design object follows it (one grade deeper,
    // expanded), each followed by its own sub-objects' rows; the row counts every row below it.
    virtual void addSubObjectsToTree(ObjectsTree& list,
                                     const std::shared_ptr<ZEUIDesignObjectsTreePacket>& row);
};

}  // namespace xbase
