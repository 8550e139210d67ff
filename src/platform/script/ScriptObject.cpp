/*
 * Lets native code hold, read, write and call a value living in a script context. The object has
 * only a weak hold on the context's state, so each operation first locks it and checks that the
 * engine context is still there, falling back to undefined, false or an empty result if not. Calls
 * and value conversions go through ScriptBridge, while property access talks to the engine
 * directly.
 */
#include "platform/script/ScriptObject.h"

#include "platform/object/Dictionary.h"
#include "platform/script/ScriptBridge.h"

namespace platform {

namespace {

JSStringRef nameString(std::string_view name) {
    return ScriptBridge::makeString(name);
}

}  // namespace

ScriptObject::ScriptObject(std::weak_ptr<ScriptContext::State> state, OpaqueJSValue* object)
    : state_(std::move(state)), object_(object) {
    // Protecting roots the value, as the engine's collector does not see a pointer kept in native
    // memory. The destructor undoes it once, and skips that when the context has gone.
    if (auto s = state_.lock(); s && s->ctx) jsc::api().JSValueProtect(s->ctx, object_);
}

ScriptObject::~ScriptObject() {
    if (auto s = state_.lock(); s && s->ctx) jsc::api().JSValueUnprotect(s->ctx, object_);
}

bool ScriptObject::isValid() const {
    auto s = state_.lock();
    return s && s->ctx;
}

const ScriptContext::State* ScriptObject::contextState() const {
    // The lock ends with this statement, so the pointer returned does not keep the state alive.
    return state_.lock().get();
}

bool ScriptObject::isFunction() const {
    auto s = state_.lock();
    return s && s->ctx && jsc::api().JSObjectIsFunction(s->ctx, object_);
}

Value ScriptObject::call(std::span<const Value> args) {
    // The local shared pointer keeps the state alive until the call returns, even if the script
    // drops its last other owner.
    auto s = state_.lock();
    if (!s || !s->ctx || !jsc::api().JSObjectIsFunction(s->ctx, object_)) return Value::undefined();
    return ScriptBridge::call(*s, object_, nullptr, args, "callback");
}

Value ScriptObject::callMethod(std::string_view name, std::span<const Value> args) {
    auto s = state_.lock();
    if (!s || !s->ctx) return Value::undefined();
    // Opened before the lookup because reading a property can itself run a script getter.
    ScriptBridge::Running running(s);
    JSStringRef key = nameString(name);
    JSValueRef fn = jsc::api().JSObjectGetProperty(s->ctx, object_, key, nullptr);
    jsc::api().JSStringRelease(key);
    if (!fn || !jsc::api().JSValueIsObject(s->ctx, fn)) return Value::undefined();
    JSObjectRef function = jsc::api().JSValueToObject(s->ctx, fn, nullptr);
    if (!function || !jsc::api().JSObjectIsFunction(s->ctx, function)) return Value::undefined();
    return ScriptBridge::call(*s, function, object_, args, name);
}

std::vector<std::string> ScriptObject::propertyNames() const {
    std::vector<std::string> names;
    auto s = state_.lock();
    if (!s || !s->ctx) return names;
    // The array is owned here and owns its names, so each is copied to UTF-8 before the release.
    JSPropertyNameArrayRef array = jsc::api().JSObjectCopyPropertyNames(s->ctx, object_);
    const size_t n = jsc::api().JSPropertyNameArrayGetCount(array);
    names.reserve(n);
    for (size_t i = 0; i < n; ++i)
        names.push_back(ScriptBridge::toUtf8(jsc::api().JSPropertyNameArrayGetNameAtIndex(array, i)));
    jsc::api().JSPropertyNameArrayRelease(array);
    return names;
}

namespace {
// Nested plain objects become dictionaries too, down to a depth that cyclic objects cannot defeat.
Value plainOf(const Value& v, int depth) {
    auto* script = dynamic_cast<const ScriptObject*>(v.object().get());
    // The outermost object has depth 0, so an object whose property refers to itself gives 17
    // nested dictionaries (depths 0 to 16), the innermost holding the script object unconverted.
    // Values that are not script objects pass through unchanged.
    if (!script || script->isFunction() || depth > 16) return v;
    Dictionary out;
    for (const std::string& name : script->propertyNames()) {
        out.setObject(plainOf(script->valueForUndefinedKey(name), depth + 1), name);
    }
    return Value(std::move(out));
}
}  // namespace

Value ScriptObject::plainValue() const {
    if (!isValid() || isFunction()) return Value();
    // shared_from_this needs this object to be owned by a shared pointer already.
    return plainOf(Value(std::const_pointer_cast<Object>(shared_from_this())), 0);
}

std::string ScriptObject::description() const {
    auto s = state_.lock();
    if (!s || !s->ctx) return "ScriptObject (released)";
    return ScriptBridge::stringOf(s->ctx, object_);
}

Value ScriptObject::valueForUndefinedKey(std::string_view key) const {
    auto s = state_.lock();
    if (!s || !s->ctx) return Value::undefined();
    ScriptBridge::Running running(s);
    JSStringRef name = nameString(key);
    JSValueRef exception = nullptr;
    JSValueRef v = jsc::api().JSObjectGetProperty(s->ctx, object_, name, &exception);
    jsc::api().JSStringRelease(name);
    // A getter that throws looks the same to the caller as a missing property.
    if (exception || !v) return Value::undefined();
    return ScriptBridge::toValue(*s, v);
}

bool ScriptObject::setValueForUndefinedKey(const Value& value, std::string_view key) {
    auto s = state_.lock();
    if (!s || !s->ctx) return false;
    ScriptBridge::Running running(s);
    JSStringRef name = nameString(key);
    JSValueRef exception = nullptr;
    jsc::api().JSObjectSetProperty(s->ctx, object_, name, ScriptBridge::toScript(*s, value), kJSPropertyAttributeNone,
                        &exception);
    jsc::api().JSStringRelease(name);
    return exception == nullptr;
}

}  // namespace platform
