#include "platform/object/Object.h"

#include <fmt/format.h>

#include <typeinfo>

#include "platform/AppLog.h"

namespace platform {

Object::~Object() = default;

std::string Object::className() const { return AppLog::className(typeid(*this)); }

std::string Object::description() const {
    return fmt::format("{} {}", className(), static_cast<const void*>(this));
}

std::string Object::describe(const Object* object) { return object ? object->description() : "(null)"; }

}  // namespace platform
