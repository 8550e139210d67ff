/*
 * Gives objects access to their values by name, using the Property and Method entries of their
 * Class, and follows dotted paths through objects and dictionaries. A write tries a property
 * first, then a one-argument setter method, and ends at the undefined-key hook. Observations and
 * attached values share one ObservationInfo, which the object owns through a raw pointer and may
 * lack. Without it the change notifications do nothing; with it, a willChangeValueForKey has to be
 * closed by didChangeValueForKey or discardChangeForKey.
 */
#include "platform/object/Object.h"

#include <fmt/format.h>

#include <atomic>
#include <optional>
#include <typeinfo>

#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/foundation/ReadingPlace.h"
#include "platform/object/AttachedTags.h"
#include "platform/object/Class.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/Dictionary.h"
#include "platform/object/ObservationInfo.h"

namespace platform {

namespace {

// Runs staticClass during static initialization, so the class gets defined even when no other code
// asks for it. Nothing reads the reference itself.
[[maybe_unused]] const Class& g_objectClass = Object::staticClass();

// Counts the setAttachedValue calls for "tagname", including those that leave the stored value as
// it was. Relaxed order is enough for a bare count, but it orders no other memory between threads.
std::atomic<uint64_t> g_tagWrites{0};

void sayRefused(const Object& object, const Value& value, const std::string& key) {
    // While a page is read the line names the class and the place; the object's address would make
    // every widget's line a new one.
    if (ReadingPlace::active())
        ReadingPlace::say(object.className(), &object, "setValue",
                          fmt::format("refused value: {} of {} does not take the {} {}", key,
                                      object.className(), toString(value.type()), value.description()));
    else if (AppLog::isRunning())
        AppLog::write(AppLog::className(typeid(object)), &object, "setValue",
                      fmt::format("{} of {} does not take the {} {}", key, object.description(),
                                  toString(value.type()), value.description()));
}

// "width" -> "setWidth:"
std::string setterSelector(std::string_view key) {
    // Reads key[0], so the key must not be empty; setValueOtherwise checks that before it calls.
    std::string selector = "set";
    selector += asciiUpper(key[0]);
    selector.append(key.substr(1));
    selector += ':';
    return selector;
}

// The dictionary `holder` with the entry at `keyPath` replaced, or nothing when the path does not lead
// through dictionaries. An object met on the way takes the rest of the path itself (`done`).
std::optional<Value> dictionaryByUpdating(const Value& holder, std::string_view keyPath, const Value& value,
                                          bool& done) {
    // Works on a copy, and each level returns its own new dictionary. With {a: {b: 1, c: 2}}, path
    // "a.b" and value 5, the inner call returns {b: 5, c: 2} and the outer one {a: {b: 5, c: 2}}.
    Dictionary updated = holder.dictionary();
    size_t dot = keyPath.find('.');
    if (dot == std::string_view::npos) {
        if (value.isNil()) {
            // At the last key a null value removes the entry. If there was none, the unchanged
            // copy is still returned and counts as success.
            updated.removeObjectForKey(keyPath);
        } else {
            updated.setObject(value, keyPath);
        }
        return Value(std::move(updated));
    }
    std::string_view first = keyPath.substr(0, dot);
    const Value* inner = updated.find(first);
    if (!inner) return std::nullopt;
    if (inner->isObject()) {
        // The object changes itself, so the dictionaries around it need no replacing. The caller
        // gets no dictionary and reads the outcome from done.
        done = inner->object()->setValueForKeyPath(value, keyPath.substr(dot + 1));
        return std::nullopt;
    }
    if (!inner->isDictionary()) return std::nullopt;
    auto innerUpdated = dictionaryByUpdating(*inner, keyPath.substr(dot + 1), value, done);
    if (!innerUpdated) return std::nullopt;
    // The key was found above, so this replaces the entry in place and the order of keys stays. It
    // also ends the use of inner, which points into updated.
    updated.setObject(std::move(*innerUpdated), first);
    return Value(std::move(updated));
}

}  // namespace

Object::~Object() {
    if (observationInfo_) {
        // Has to come before the delete, as detach is handed the object while observationInfo_
        // still points to live data. The derived parts are already destroyed here, so virtual
        // calls no longer reach their overrides.
        ObservationInfo::detach(*this);
        delete observationInfo_;
    }
}

const Class& Object::staticClass() {
    // The local static is set up once, on the first call, so initializers in other source files
    // can call staticClass before g_objectClass has been initialized.
    static const Class& cls = []() -> const Class& {
        Class& c = Class::define("Object", nullptr, typeid(Object),
                                 []() -> std::shared_ptr<Object> { return std::make_shared<Object>(); });
        // What every object answers, scripts included.
        ClassBuilder<Object> b(c, false);
        // isKindOfClass and setValue have overloads, so their lambdas settle which one is called.
        // The other lambdas turn a std::string argument into the string_view that the member
        // takes.
        b.declare({
            b.method("className", &Object::className),
            b.method("description", &Object::description),
            b.method("isKindOfClass:",
                     [](Object& o, const std::string& name) { return o.isKindOfClass(name); }),
            b.method("respondsToSelector:",
                     [](Object& o, const std::string& selector) { return o.respondsToSelector(selector); }),
            b.method("valueForKey:", [](Object& o, const std::string& key) { return o.valueForKey(key); }),
            b.method("valueForKeyPath:",
                     [](Object& o, const std::string& path) { return o.valueForKeyPath(path); }),
            b.method("setValue:forKey:",
                     [](Object& o, const Value& v, const std::string& key) { return o.setValue(v, key); }),
            b.method("setValue:forKeyPath:",
                     [](Object& o, const Value& v, const std::string& path) {
                         return o.setValueForKeyPath(v, path);
                     }),
        });
        return c;
    }();
    return cls;
}

const Class& Object::objectClass() const {
    return staticClass();
}

std::string Object::className() const {
    const Class& cls = objectClass();
    // A C++ subclass that has no Class of its own answers with an inherited one, whose type
    // differs from the object's real type. The name then comes from the C++ type instead.
    if (cls.type() == typeid(*this)) return cls.name();
    return AppLog::className(typeid(*this));
}

std::string Object::description() const {
    return fmt::format("{} {}", className(), static_cast<const void*>(this));
}

std::string Object::describe(const Object* object) {
    return object ? object->description() : "(null)";
}

bool Object::isKindOfClass(std::string_view className) const {
    return objectClass().isKindOf(className);
}

bool Object::isKindOfClass(const Class& cls) const {
    return objectClass().isSubclassOf(cls);
}

bool Object::respondsToSelector(std::string_view selector) const {
    return objectClass().respondsTo(selector);
}

Value Object::performSelector(std::string_view selector, std::span<const Value> args) {
    const Method* m = objectClass().method(selector);
    if (!m) {
        HXLOG("unrecognized selector {} sent to {}", selector, description());
        // An unknown selector gives undefined, unlike an unknown key, for which
        // valueForUndefinedKey gives null.
        return Value::undefined();
    }
    return m->invoke(*this, args);
}

Value Object::valueForKey(std::string_view key) const {
    const Class& cls = objectClass();
    if (const Property* p = cls.property(key)) return p->get(*this);
    // A property wins over a method of the same name, and only a method without arguments can
    // stand in for a value. Since invoke takes a mutable object, reading a key may run code that
    // changes this const object.
    if (const Method* m = cls.method(key); m && m->arity == 0)
        return m->invoke(const_cast<Object&>(*this), {});
    return valueForUndefinedKey(key);
}

// The property found here is passed on, even when null, to spare a second lookup. The fast road
// tests observationInfo_ as a whole, so an object that merely has attached values leaves it too;
// the Property overload then checks whether this key is watched.
bool Object::setValue(const Value& value, std::string_view key) {
    const Property* p = objectClass().property(key);
    // What a page's attributes mostly do, without a further call: a writable property that nobody
    // observes, given a value. Everything else is out of line, so that this road saves few registers.
    if (p && !p->readOnly && !observationInfo_ && !value.isNil()) [[likely]] {
        if (p->set(*this, value)) [[likely]] return true;
        return refuseValue(value, *p);
    }
    return setValueOtherwise(value, key, p);
}

bool Object::refuseValue(const Value& value, const Property& p) {
    sayRefused(*this, value, p.name);
    return false;
}

bool Object::setValueOtherwise(const Value& value, std::string_view key, const Property* p) {
    if (p) return setValue(value, *p);
    if (!key.empty()) {
        // For "width" this looks up "setWidth:". The method's result is dropped, so true means
        // that a setter was called, not that it kept the value. There is no comparison of old and
        // new value here, so the bracket closes with didChangeValueForKey each time.
        if (const Method* m = objectClass().method(setterSelector(key)); m && m->arity == 1) {
            willChangeValueForKey(key);
            m->invoke(*this, std::span<const Value>(&value, 1));
            didChangeValueForKey(key);
            return true;
        }
    }
    return setValueForUndefinedKey(value, key);
}

bool Object::setValue(const Value& value, const Property& p) {
    const std::string& key = p.name;
    if (p.readOnly) {
        ReadingPlace::say(className(), this, __func__, fmt::format("{} of {} is read-only", key, className()));
        return false;
    }
    // Null has no scalar form, so the hook decides what happens. The answer is false whatever the
    // hook does.
    if (value.isNil() && isScalar(p.type)) {
        setNilValueForKey(key);
        return false;
    }
    bool stored;
    if (!ObservationInfo::watches(*this, key)) {
        // Nobody to tell: no bracket, and no reads of the value around the setter.
        stored = p.set(*this, value);
    } else {
        // Observers hear of a real change only, as from a setter that stores through changeProperty;
        // the bracket still covers setters that do not.
        Value before = p.get(*this);
        willChangeValueForKey(key);
        stored = p.set(*this, value);
        // Storing 5 over 5 reads back equal to before, so the change is discarded; storing 5 over
        // 4 is announced. A refused value takes the discard branch as well, since the bracket
        // opened above must be closed on every outcome.
        if (stored && !(p.get(*this) == before)) {
            didChangeValueForKey(key);
        } else {
            discardChangeForKey(key);
        }
    }
    if (!stored) sayRefused(*this, value, key);
    return stored;
}

Value Object::valueForKeyPath(std::string_view keyPath) const {
    size_t dot = keyPath.find('.');
    if (dot == std::string_view::npos) return valueForKey(keyPath);
    // For "a.b.c" this object answers "a", and the resulting Value is asked for "b.c".
    return valueForKey(keyPath.substr(0, dot)).valueForKeyPath(keyPath.substr(dot + 1));
}

bool Object::setValueForKeyPath(const Value& value, std::string_view keyPath) {
    size_t dot = keyPath.find('.');
    if (dot == std::string_view::npos) return setValue(value, keyPath);
    std::string_view first = keyPath.substr(0, dot);
    std::string_view rest = keyPath.substr(dot + 1);
    // For "style.font.size" the holder is the value of "style" and the rest is "font.size". An
    // object takes the rest itself, while a dictionary is rebuilt with the new entry and stored
    // back whole under "style".
    Value holder = valueForKey(first);
    if (holder.isObject()) return holder.object()->setValueForKeyPath(value, rest);
    if (holder.isDictionary()) {
        bool done = false;
        auto updated = dictionaryByUpdating(holder, rest, value, done);
        // Either an object inside the dictionaries took the value, and done holds its answer, or
        // the path broke off and done is still false.
        if (!updated) return done;
        // Storing through setValue applies the usual rules to the first key: a read-only property
        // refuses the new dictionary, and observers of that key are told.
        return setValue(*updated, first);
    }
    HXLOG("key path {} of {} leads nowhere: {} holds {}", keyPath, description(), first,
          holder.description());
    return false;
}

Value Object::valueForUndefinedKey(std::string_view key) const {
    HXLOG("{} has no key {}", description(), key);
    return Value();
}

bool Object::setValueForUndefinedKey(const Value& value, std::string_view key) {
    HXLOG("{} has no key {} to take {}", description(), key, value.description());
    return false;
}

void Object::setNilValueForKey(std::string_view key) {
    HXLOG("{} of {} cannot take no value; left as it is", key, description());
}

bool Object::addObserver(Object& observer, std::string_view keyPath, unsigned options, void* context) {
    if (keyPath.empty()) {
        HXLOG("{} asked to observe an empty key path", observer.description());
        return false;
    }
    // Only an object owned by a shared_ptr yields a live weak pointer. One on the stack, or still
    // in its constructor, is refused here.
    std::weak_ptr<Object> weak = observer.weak_from_this();
    if (weak.expired()) {
        HXLOG("{} is not shared and could never be told of {}", observer.description(), keyPath);
        return false;
    }
    ObservationInfo::Observation o;
    o.keyPath = std::string(keyPath);
    o.options = options;
    o.context = context;
    // The plain address stays comparable after the weak pointer has expired, but it must not be
    // used to reach the observer.
    o.observerKey = &observer;
    o.observer = std::move(weak);
    ObservationInfo::add(*this, std::move(o));
    return true;
}

bool Object::removeObserver(Object& observer, std::string_view keyPath, void* context) {
    // A null context given here is passed on as a context, with the flag false. Leaving the
    // context out is a different request, for which the other overload sets the flag to true.
    if (ObservationInfo::remove(*this, observer, keyPath, false, context)) return true;
    HXLOG("{} does not observe {} of {} with context {}", observer.description(), keyPath, description(),
          context);
    return false;
}

bool Object::removeObserver(Object& observer, std::string_view keyPath) {
    if (ObservationInfo::remove(*this, observer, keyPath, true, nullptr)) return true;
    HXLOG("{} does not observe {} of {}", observer.description(), keyPath, description());
    return false;
}

void Object::observeValueForKeyPath(const std::string& keyPath, Object* object, const KeyValueChange&,
                                    void*) {
    HXLOG("{} was told of {} of {} but handles no notifications", description(), keyPath, describe(object));
}

void Object::willChangeValueForKey(std::string_view key) {
    if (observationInfo_) ObservationInfo::willChange(*this, key);
}

void Object::didChangeValueForKey(std::string_view key) {
    if (observationInfo_) ObservationInfo::didChange(*this, key, true);
}

void Object::discardChangeForKey(std::string_view key) {
    if (observationInfo_) ObservationInfo::didChange(*this, key, false);
}

size_t Object::observationCount() const {
    // observationInfo_ may exist for attached values alone, so the count can be zero while it is
    // set.
    return observationInfo_ ? observationInfo_->observations.size() : 0;
}

Value Object::attachedValue(std::string_view key) const {
    if (!observationInfo_) return Value();
    for (const auto& [name, value] : observationInfo_->attached)
        if (name == key) return value;
    // setAttachedValue stores no null values, so null here means that nothing is attached under
    // the key.
    return Value();
}

uint64_t attachedTagWrites() { return g_tagWrites.load(std::memory_order_relaxed); }

void Object::setAttachedValue(const Value& value, std::string_view key) {
    if (key == "tagname") g_tagWrites.fetch_add(1, std::memory_order_relaxed);
    if (!observationInfo_) {
        // Clearing a value on an object that has no ObservationInfo must not create one, as its
        // presence alone takes setValue off the fast road.
        if (value.isNil()) return;
        observationInfo_ = new ObservationInfo;
    }
    auto& attached = observationInfo_->attached;
    for (auto it = attached.begin(); it != attached.end(); ++it) {
        if (it->first != key) continue;
        if (value.isNil()) {
            // Erasing invalidates the iterator, so the loop must not go on after this. The return
            // below sees to that, and a key has one entry at most.
            attached.erase(it);
        } else {
            it->second = value;
        }
        return;
    }
    if (!value.isNil()) attached.emplace_back(std::string(key), value);
}

}  // namespace platform
