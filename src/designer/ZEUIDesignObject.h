// The object library: its 40 fixed entries (group headers, dock entries, X-views and standard
// controls) and the making of a designed object from an entry at a drop point. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/object/Object.h"

namespace platform {
class Class;
class View;
}  // namespace platform

namespace xbase {
class ZEUIDesignObjectPacket;
}

namespace designer {

class ZEUIDesignObject : public platform::Object {
    HX_OBJECT(platform::Object)

    static std::shared_ptr<ZEUIDesignObject> initWithTitle(std::string title, std::string viewClassName,
                                                           std::string propertyClassName, int64_t type,
                                                           int64_t styleMask, std::string imageName,
                                                           platform::Size size);

    // The view class, when it is built in this terminal (null for headers, dock entries and classes
    // not built yet).
    const platform::Class* getClass() const;
    const platform::Class* getPropertyClass() const;
    bool isGroupHeader() const { return viewClassName.empty() && type == 0; }
    // Split or tab entries: the canvas adds a dock view instead of an object.
    bool isDockEntry() const { return type >= 1000 && type <= 1009; }
    // Headers and entries whose class is not built are listed but not dragged.
    bool canDrag() const { return !isGroupHeader() && (isDockEntry() || getClass()); }

    std::string title;
    std::string viewClassName;
    std::string propertyClassName;
    std::string imageName;
    int64_t type = 0;
    int64_t styleMask = 0;
    platform::Size size;
};

// The library table, built once in row order.
const std::vector<std::shared_ptr<ZEUIDesignObject>>& designLibraryEntries();

// Makes the entry's view with its sample content centred on a point of pointView (clamped at 0) in
// target, wraps it in a record of the given order (identifier and name "<title>-<order>") and starts
// the query of a query-bound view. Null without an entry or a buildable class.
std::shared_ptr<xbase::ZEUIDesignObjectPacket> CreateDesignObjectFromLibraryEntry(
    const std::shared_ptr<ZEUIDesignObject>& entry, const std::shared_ptr<platform::View>& target,
    const platform::View* pointView, int64_t order, const platform::Point& point);

}  // namespace designer
