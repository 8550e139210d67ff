/*
 * Binds the packet classes' fields and methods to text names, and keeps the list of receivers
 * linked to an x-action. Linking and unlinking compare design objects by pointer, while lookup
 * compares their identifier text. Both editing operations bump revision_ on a real change, so a
 * stored route can be recognised as stale; code that edits the public receiveObjects directly
 * bypasses that count.
 */
#include "xbase/XActionPacket.h"

#include <algorithm>

#include "platform/object/ClassBuilder.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace xbase {

HX_CLASS(XActionPacket_StringForKey) {
    c.declare({
        property("key", &XActionPacket_StringForKey::key),
        property("stringValue", &XActionPacket_StringForKey::stringValue),
    });
}

HX_CLASS(XActionPacket_CursorRange) {
    c.declare({
        property("begin", &XActionPacket_CursorRange::begin),
        property("begin1", &XActionPacket_CursorRange::begin1),
        property("end", &XActionPacket_CursorRange::end),
        property("end1", &XActionPacket_CursorRange::end1),
    });
}

HX_CLASS(XActionPacket_XListSelected) {
    c.declare({
        property("row", &XActionPacket_XListSelected::row),
        property("key", &XActionPacket_XListSelected::key),
    });
}

HX_CLASS(XActionPacket_Object) {
    c.declare({
        property("objectPacket", &XActionPacket_Object::objectPacket),
        property("rectSet", &XActionPacket_Object::rectSet),
    });
}

// The receiver list is not declared as a property, so by name it is reached only through the three
// methods; each colon in a method name stands for one argument.
HX_CLASS(XActionPacket) {
    c.declare({
        property("actionID", &XActionPacket::actionID),
        property("remark", &XActionPacket::remark),
        property("data", &XActionPacket::data),
        property("rectSet", &XActionPacket::rectSet),
        method("addReceiveObject:", &XActionPacket::addReceiveObject),
        method("removeReceiveObject:", &XActionPacket::removeReceiveObject),
        method("getReceiveObjectForKey:", &XActionPacket::getReceiveObjectForKey),
    });
}

HX_CLASS(ZEUICommandPacket) {
    c.declare({
        property("commandType", &ZEUICommandPacket::commandType),
        property("dbName", &ZEUICommandPacket::dbName),
        property("stringCommand", &ZEUICommandPacket::stringCommand),
        property("stringObject", &ZEUICommandPacket::stringObject),
        property("stringTarget", &ZEUICommandPacket::stringTarget),
    });
}

bool XActionPacket::addReceiveObject(const std::shared_ptr<ZEUIDesignObjectPacket>& object) {
    // Two distinct objects with the same identifier may both be linked, since only the pointers
    // are compared. Entries are dereferenced unchecked and so must not be null.
    if (receiveObjects && std::any_of(receiveObjects->begin(), receiveObjects->end(),
                                      [&](const auto& entry) { return entry->objectPacket == object; }))
        return false;
    if (!receiveObjects) receiveObjects.emplace();
    ++revision_;
    auto entry = std::make_shared<XActionPacket_Object>();
    entry->objectPacket = object;
    receiveObjects->push_back(std::move(entry));
    return true;
}

bool XActionPacket::removeReceiveObject(const std::shared_ptr<ZEUIDesignObjectPacket>& object) {
    if (!receiveObjects) return false;
    auto it = std::find_if(receiveObjects->begin(), receiveObjects->end(),
                           [&](const auto& entry) { return entry->objectPacket == object; });
    if (it == receiveObjects->end()) return false;
    // Removing the last receiver leaves an empty list, not none.
    receiveObjects->erase(it);
    ++revision_;
    return true;
}

std::shared_ptr<XActionPacket_Object> XActionPacket::getReceiveObjectForKey(
    const std::optional<std::string>& identifier) const {
    // A missing identifier finds nothing instead of being compared with the objects' own.
    if (!receiveObjects || !identifier) return nullptr;
    // Entries without a design object are skipped; with duplicate identifiers the earliest link
    // wins.
    for (const auto& entry : *receiveObjects)
        if (entry->objectPacket && entry->objectPacket->stringObjectID == identifier) return entry;
    return nullptr;
}

}  // namespace xbase
