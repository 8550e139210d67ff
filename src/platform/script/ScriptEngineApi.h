// JavaScriptCore as a table of its functions, opened by its fixed name (platform/foundation/SystemLibrary.h)
// instead of linked: mapping and relocating the engine and the libraries only it brings costs about
// 20 ms of processor time, which a start-up can spend on a thread of its own while it does the rest
// (platform/script/ScriptEngine.h), and a program that runs no script never spends. For the script
// engine's own files only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <atomic>

// Exported by the engine library without a public header.
typedef const struct OpaqueJSWeak* JSWeakRef;
extern "C" {
JSWeakRef JSWeakCreate(JSContextGroupRef group, JSObjectRef object);
void JSWeakRelease(JSContextGroupRef group, JSWeakRef weak);
JSObjectRef JSWeakGetObject(JSWeakRef weak);
void JSGlobalContextSetIncludesNativeCallStackWhenReportingExceptions(JSGlobalContextRef ctx, bool includes);
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void* context);
void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                         JSShouldTerminateCallback callback, void* context);
void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);
JSObjectRef JSGetMemoryUsageStatistics(JSContextRef ctx);
}

#define HX_JSC_FUNCTIONS(X)                                                                                  \
    X(JSClassCreate) X(JSContextGetGlobalContext) X(JSContextGetGlobalObject) X(JSContextGroupCreate)        \
    X(JSContextGroupSetExecutionTimeLimit) X(JSEvaluateScript) X(JSGetMemoryUsageStatistics)                 \
    X(JSGlobalContextCreateInGroup) X(JSGlobalContextRelease)                                                \
    X(JSGlobalContextSetIncludesNativeCallStackWhenReportingExceptions) X(JSObjectCallAsFunction)            \
    X(JSObjectCopyPropertyNames) X(JSObjectDeleteProperty) X(JSObjectGetPrivate) X(JSObjectGetProperty)      \
    X(JSObjectGetPropertyAtIndex) X(JSObjectGetPrototype) X(JSObjectGetTypedArrayBytesPtr)                   \
    X(JSObjectHasProperty) X(JSObjectIsFunction) X(JSObjectMake) X(JSObjectMakeArray) X(JSObjectMakeError)   \
    X(JSObjectMakeFunctionWithCallback) X(JSObjectMakeTypedArray) X(JSObjectSetProperty)                     \
    X(JSObjectSetPrototype) X(JSPropertyNameArrayGetCount) X(JSPropertyNameArrayGetNameAtIndex)              \
    X(JSPropertyNameArrayRelease) X(JSStringCreateWithCharacters) X(JSStringGetCharactersPtr)                \
    X(JSStringGetLength) X(JSStringRelease) X(JSSynchronousGarbageCollectForDebugging) X(JSValueGetType)     \
    X(JSValueIsArray) X(JSValueIsObject) X(JSValueIsUndefined) X(JSValueMakeBoolean) X(JSValueMakeNull)      \
    X(JSValueMakeNumber) X(JSValueMakeString) X(JSValueMakeUndefined) X(JSValueProtect) X(JSValueToBoolean)  \
    X(JSValueToNumber) X(JSValueToObject) X(JSValueToStringCopy) X(JSValueUnprotect) X(JSWeakCreate)         \
    X(JSWeakGetObject) X(JSWeakRelease)

namespace platform::jsc {

struct Api {
#define HX_JSC_MEMBER(f) decltype(&::f) f = nullptr;
    HX_JSC_FUNCTIONS(HX_JSC_MEMBER)
#undef HX_JSC_MEMBER
};

namespace detail {
extern Api table;
extern std::atomic<bool> ready;
const Api& waitForLoad();
}  // namespace detail

// The table. The first call waits for a load started earlier or loads now; a library that cannot be
// opened ends the program with a message and the loader's status, as when it was linked.
inline const Api& api() {
    if (detail::ready.load(std::memory_order_acquire)) [[likely]]
        return detail::table;
    return detail::waitForLoad();
}

}  // namespace platform::jsc
