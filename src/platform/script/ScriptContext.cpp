#include "platform/script/ScriptContext.h"

#include "platform/AppLog.h"
#include "platform/script/ScriptBridge.h"

// Exported by the engine library without a public header.
extern "C" {
void JSGlobalContextSetIncludesNativeCallStackWhenReportingExceptions(JSGlobalContextRef ctx, bool includes);
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void* context);
void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                         JSShouldTerminateCallback callback, void* context);
void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);
}

namespace platform {

namespace {

using ScopedString = ScriptBridge::ScopedString;

double& limitSeconds() {
    static double seconds = ScriptContext::kDefaultTimeLimitSeconds;
    return seconds;
}

// The engine's watchdog asks once a script has run past the limit: it is stopped, and its context
// learns why, for the log line.
bool stopScript(JSContextRef ctx, void*) {
    if (ScriptContext::State* state = ScriptBridge::stateOf(ctx)) state->stoppedByTimeLimit = true;
    return true;
}

JSContextGroupRef sharedGroup() {
    static JSContextGroupRef group = [] {
        JSContextGroupRef g = ScriptBridge::group();
        JSContextGroupSetExecutionTimeLimit(g, limitSeconds(), stopScript, nullptr);
        return g;
    }();
    return group;
}

}  // namespace

ScriptContext::ScriptContext() : state_(std::make_shared<State>()) {
    state_->owner = this;
    state_->weakSelf = state_;
    state_->ctx = JSGlobalContextCreateInGroup(sharedGroup(), nullptr);
    // A script error is reported with its script stack (ScriptBridge::report). The engine would also
    // symbolise the native stack of every call that threw, for a debugger that is never attached: a
    // page without an optional lifecycle function paid for that on every load.
    JSGlobalContextSetIncludesNativeCallStackWhenReportingExceptions(state_->ctx, false);
    ScriptBridge::attach(*state_);
}

ScriptContext::~ScriptContext() {
    release();
}

void ScriptContext::release() {
    if (!state_) return;
    // From here on this context is released, even while a script that asked for it is still returning.
    std::shared_ptr<State> state = std::move(state_);
    ScriptBridge::release(state);
}

bool ScriptContext::isReleased() const {
    return !state_ || !state_->ctx;
}

// Property access on the global object can run script (getters), so each call holds the state as a
// script call does.
void ScriptContext::setGlobal(std::string_view name, const Value& value) {
    if (isReleased()) return;
    std::shared_ptr<State> state = state_;
    ScriptBridge::Running running(state);
    JSGlobalContextRef ctx = state->ctx;
    ScopedString key(name);
    JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), key, ScriptBridge::toScript(*state, value),
                        kJSPropertyAttributeNone, nullptr);
}

Value ScriptContext::global(std::string_view name) const {
    if (isReleased()) return Value::undefined();
    std::shared_ptr<State> state = state_;
    ScriptBridge::Running running(state);
    JSGlobalContextRef ctx = state->ctx;
    ScopedString key(name);
    JSValueRef exception = nullptr;
    JSValueRef v = JSObjectGetProperty(ctx, JSContextGetGlobalObject(ctx), key, &exception);
    if (exception || !v) return Value::undefined();
    return ScriptBridge::toValue(*state, v);
}

bool ScriptContext::hasGlobal(std::string_view name) const {
    if (isReleased()) return false;
    std::shared_ptr<State> state = state_;
    ScriptBridge::Running running(state);
    ScopedString key(name);
    return JSObjectHasProperty(state->ctx, JSContextGetGlobalObject(state->ctx), key);
}

bool ScriptContext::removeGlobal(std::string_view name) {
    if (isReleased()) return false;
    std::shared_ptr<State> state = state_;
    ScriptBridge::Running running(state);
    JSGlobalContextRef ctx = state->ctx;
    ScopedString key(name);
    JSValueRef exception = nullptr;
    bool removed = JSObjectDeleteProperty(ctx, JSContextGetGlobalObject(ctx), key, &exception);
    return removed && !exception;
}

Value ScriptContext::evaluate(std::string_view script, std::string_view sourceName) {
    if (isReleased()) return Value::undefined();
    // The script may release (or destroy) this context; the state lives until the script returns.
    std::shared_ptr<State> state = state_;
    ScriptBridge::Running running(state);
    JSGlobalContextRef ctx = state->ctx;
    ScopedString text(script);
    JSStringRef source = sourceName.empty() ? nullptr : ScriptBridge::makeString(sourceName);
    JSValueRef exception = nullptr;
    JSValueRef result = JSEvaluateScript(ctx, text, nullptr, source, 1, &exception);
    if (source) JSStringRelease(source);
    if (!state->ctx) return Value::undefined();
    if (exception) {
        ScriptBridge::report(*state, exception, sourceName);
        return Value::undefined();
    }
    return result ? ScriptBridge::toValue(*state, result) : Value::undefined();
}

Value ScriptContext::callFunction(std::string_view name, std::span<const Value> args) {
    if (isReleased()) return Value::undefined();
    std::shared_ptr<State> state = state_;
    ScriptBridge::Running running(state);
    JSGlobalContextRef ctx = state->ctx;
    ScopedString key(name);
    JSValueRef fn = JSObjectGetProperty(ctx, JSContextGetGlobalObject(ctx), key, nullptr);
    if (!fn || !JSValueIsObject(ctx, fn)) return Value::undefined();
    JSObjectRef function = JSValueToObject(ctx, fn, nullptr);
    if (!function || !JSObjectIsFunction(ctx, function)) return Value::undefined();
    return ScriptBridge::call(*state, function, nullptr, args, name);
}

void ScriptContext::setAlertHandler(std::function<void(const std::string&)> handler) {
    if (state_) state_->alertHandler = std::move(handler);
}

void ScriptContext::setExceptionHandler(std::function<void(const Exception&)> handler) {
    if (state_) state_->exceptionHandler = std::move(handler);
}

bool ScriptContext::hasFunction(std::string_view name) const {
    if (isReleased()) return false;
    std::shared_ptr<State> state = state_;
    ScriptBridge::Running running(state);
    JSGlobalContextRef ctx = state->ctx;
    ScopedString key(name);
    JSValueRef fn = JSObjectGetProperty(ctx, JSContextGetGlobalObject(ctx), key, nullptr);
    if (!fn || !JSValueIsObject(ctx, fn)) return false;
    JSObjectRef function = JSValueToObject(ctx, fn, nullptr);
    return function && JSObjectIsFunction(ctx, function);
}

void ScriptContext::setTimeLimit(double seconds) {
    if (!(seconds > 0)) return;
    limitSeconds() = seconds;
    JSContextGroupSetExecutionTimeLimit(sharedGroup(), seconds, stopScript, nullptr);
}

double ScriptContext::timeLimit() {
    return limitSeconds();
}

void ScriptContext::collectGarbage() {
    if (!isReleased()) JSSynchronousGarbageCollectForDebugging(state_->ctx);
    ScriptBridge::drainFinalized();
}

const std::optional<ScriptContext::Exception>& ScriptContext::lastException() const {
    static const std::optional<Exception> kNone;
    return state_ ? state_->lastException : kNone;
}

size_t ScriptContext::wrapperCount() const {
    return state_ ? state_->wrappers.size() : 0;
}

}  // namespace platform
