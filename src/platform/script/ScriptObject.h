#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object/Object.h"
#include "platform/script/ScriptContext.h"

struct OpaqueJSValue;

namespace platform {

// A script object or function seen from native code (a callback a script passed in, an options
// object). Its properties are reachable by key-value coding. It keeps the script value alive while it
// exists; once its context is released it holds nothing and every call gives undefined.
class ScriptObject : public Object {
  public:
    ~ScriptObject() override;

    bool isValid() const;
    bool isFunction() const;
    // Calls the function with the global object as `this`; exceptions are logged and swallowed.
    Value call(std::span<const Value> args = {});
    // Calls the method of that name on this object.
    Value callMethod(std::string_view name, std::span<const Value> args = {});
    std::vector<std::string> propertyNames() const;

    std::string className() const override { return "ScriptObject"; }
    // A plain object's own properties as a dictionary (options objects reach Dictionary parameters);
    // null for a function.
    Value plainValue() const override;
    std::string description() const override;
    Value valueForUndefinedKey(std::string_view key) const override;
    bool setValueForUndefinedKey(const Value& value, std::string_view key) override;

    // Made by the script bridge only.
    ScriptObject(std::weak_ptr<ScriptContext::State> state, OpaqueJSValue* object);

    OpaqueJSValue* jsObject() const { return object_; }
    const ScriptContext::State* contextState() const;

  private:
    std::weak_ptr<ScriptContext::State> state_;
    OpaqueJSValue* object_;
};

}  // namespace platform
