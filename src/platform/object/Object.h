#pragma once

#include <memory>
#include <string>

namespace platform {

// Base of the model and view objects that pages, styles, bindings and scripts reach by name.
// Objects are shared (std::shared_ptr); back references are weak.
class Object : public std::enable_shared_from_this<Object> {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    // The registered class name (the dynamic type's name until the class registers another).
    virtual std::string className() const;
    // "ClassName 0x..." as "%@ %p" would print it.
    virtual std::string description() const;

    // Formats an object for logs; a missing object is "(null)".
    static std::string describe(const Object* object);
};

using ObjectPtr = std::shared_ptr<Object>;
using WeakObjectPtr = std::weak_ptr<Object>;

}  // namespace platform
