#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/object/Value.h"

// Declares a class to the object model (see ClassBuilder.h for the declaration next to it).
// objectClass is defined next to staticClass (HX_CLASS), where the class is one load away rather
// than a second call.
#define HX_OBJECT(SuperClass)                                \
  public:                                                    \
    using Super = SuperClass;                                \
    static const ::platform::Class& staticClass();           \
    const ::platform::Class& objectClass() const override;   \
                                                             \
  public:

namespace platform {

class Class;
class ObservationInfo;
struct Property;

// Options of addObserver.
enum KeyValueObservingOptions : unsigned {
    kKeyValueObservingOptionNew = 1u << 0,
    kKeyValueObservingOptionOld = 1u << 1,
    // Delivers the current value once, at registration.
    kKeyValueObservingOptionInitial = 1u << 2,
};

// What an observer is told: the key path's value before and after the change (each only when asked
// for with the options).
struct KeyValueChange {
    Value oldValue;
    Value newValue;
    bool initial = false;
};

// Base of the model and view objects that pages, styles, bindings and scripts reach by name.
// Objects are shared (std::shared_ptr); back references are weak.
//
// Run-time class information comes from HX_OBJECT in the class and HX_CLASS next to it (see
// ClassBuilder.h). An object costs its fields plus one pointer: observation records live in side
// storage made on first use.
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

    // Plain data this object stands for (a dictionary or a list), or null; see Value::plainValue.
    virtual Value plainValue() const { return Value(); }

    // Run-time class.
    static const Class& staticClass();
    virtual const Class& objectClass() const;
    bool isKindOfClass(std::string_view className) const;
    bool isKindOfClass(const Class& cls) const;

    // Invocation by selector ("setValue:forKey:"). Arguments convert from Values to the method's
    // parameter types; missing ones arrive as their type's empty value, extra ones are ignored. An
    // unknown selector is logged and gives undefined.
    bool respondsToSelector(std::string_view selector) const;
    Value performSelector(std::string_view selector, std::span<const Value> args = {});

    // Key-value coding. A key is a declared property, else a method of that name (reading) or
    // "setKey:" (writing); anything else goes to the undefined-key hooks, which log.
    Value valueForKey(std::string_view key) const;
    // False when nothing was stored: an undefined or read-only key, a value that does not convert, or
    // no value for a number or structure.
    bool setValue(const Value& value, std::string_view key);
    // The same for a property already looked up (one of this object's class).
    bool setValue(const Value& value, const Property& property);
    // Dotted key paths: each component but the last selects the object or dictionary the next one is
    // looked up in. Setting an entry of a dictionary held by a property stores the changed dictionary
    // back into the property, so observers of the property and of the entry's path are told.
    Value valueForKeyPath(std::string_view keyPath) const;
    bool setValueForKeyPath(const Value& value, std::string_view keyPath);

    virtual Value valueForUndefinedKey(std::string_view key) const;
    virtual bool setValueForUndefinedKey(const Value& value, std::string_view key);
    // No value for a number or structure property: logged, nothing stored.
    virtual void setNilValueForKey(std::string_view key);

    // Key-value observing. The observer is held weakly and must be owned by a shared_ptr; a dead
    // observer is never called. Notifications are synchronous, on the thread that made the change.
    bool addObserver(Object& observer, std::string_view keyPath, unsigned options, void* context);
    // Removes the latest matching registration; false (logged) when there is none.
    bool removeObserver(Object& observer, std::string_view keyPath, void* context);
    bool removeObserver(Object& observer, std::string_view keyPath);
    // Called on the observer.
    virtual void observeValueForKeyPath(const std::string& keyPath, Object* object,
                                        const KeyValueChange& change, void* context);
    // For setters called directly (not through setValue): bracket the change so observers hear of it.
    // Nested brackets of one key make one notification.
    void willChangeValueForKey(std::string_view key);
    void didChangeValueForKey(std::string_view key);
    size_t observationCount() const;

    // Values attached by name in side storage made on first write, released with the object: how
    // extensions give every object a property without a field (the style attributes of every object).
    Value attachedValue(std::string_view key) const;
    void setAttachedValue(const Value& value, std::string_view key);

  protected:
    // The one way a declared property's setter stores its field: compares, tells observers of `key`,
    // and lets the class react (a view redraws). False when the value did not change.
    template <class T, class U>
    bool changeProperty(std::string_view key, T& field, U&& value) {
        if (field == value) return false;
        willChangeValueForKey(key);
        field = std::forward<U>(value);
        didChangeValueForKey(key);
        propertyDidChange(key);
        return true;
    }
    // After a property stored through changeProperty changed.
    virtual void propertyDidChange(std::string_view key) { (void)key; }

  private:
    friend class ObservationInfo;
    void discardChangeForKey(std::string_view key);
    // The uncommon ends of setValue by name, out of line.
    [[gnu::noinline]] bool refuseValue(const Value& value, const Property& p);
    [[gnu::noinline]] bool setValueOtherwise(const Value& value, std::string_view key, const Property* p);

    ObservationInfo* observationInfo_ = nullptr;
};

using ObjectPtr = std::shared_ptr<Object>;
using WeakObjectPtr = std::weak_ptr<Object>;

}  // namespace platform
