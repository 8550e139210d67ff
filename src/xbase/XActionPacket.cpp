#include "xbase/XActionPacket.h"

#include <algorithm>

#include "platform/object/ClassBuilder.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace xbase {

HX_CLASS(XActionPacket_StringForKey) {
    c.property("key", &XActionPacket_StringForKey::key);
    c.property("stringValue", &XActionPacket_StringForKey::stringValue);
}

HX_CLASS(XActionPacket_CursorRange) {
    c.property("begin", &XActionPacket_CursorRange::begin);
    c.property("begin1", &XActionPacket_CursorRange::begin1);
    c.property("end", &XActionPacket_CursorRange::end);
    c.property("end1", &XActionPacket_CursorRange::end1);
}

HX_CLASS(XActionPacket_XListSelected) {
    c.property("row", &XActionPacket_XListSelected::row);
    c.property("key", &XActionPacket_XListSelected::key);
}

HX_CLASS(XActionPacket_Object) {
    c.property("objectPacket", &XActionPacket_Object::objectPacket);
    c.property("rectSet", &XActionPacket_Object::rectSet);
}

HX_CLASS(XActionPacket) {
    c.property("actionID", &XActionPacket::actionID);
    c.property("remark", &XActionPacket::remark);
    c.property("data", &XActionPacket::data);
    c.property("rectSet", &XActionPacket::rectSet);
    c.method("addReceiveObject:", &XActionPacket::addReceiveObject);
    c.method("removeReceiveObject:", &XActionPacket::removeReceiveObject);
    c.method("getReceiveObjectForKey:", &XActionPacket::getReceiveObjectForKey);
}

HX_CLASS(ZEUICommandPacket) {
    c.property("commandType", &ZEUICommandPacket::commandType);
    c.property("dbName", &ZEUICommandPacket::dbName);
    c.property("stringCommand", &ZEUICommandPacket::stringCommand);
    c.property("stringObject", &ZEUICommandPacket::stringObject);
    c.property("stringTarget", &ZEUICommandPacket::stringTarget);
}

bool XActionPacket::addReceiveObject(const std::shared_ptr<ZEUIDesignObjectPacket>& object) {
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
    receiveObjects->erase(it);
    ++revision_;
    return true;
}

std::shared_ptr<XActionPacket_Object> XActionPacket::getReceiveObjectForKey(
    const std::optional<std::string>& identifier) const {
    if (!receiveObjects || !identifier) return nullptr;
    for (const auto& entry : *receiveObjects)
        if (entry->objectPacket && entry->objectPacket->stringObjectID == identifier) return entry;
    return nullptr;
}

}  // namespace xbase
