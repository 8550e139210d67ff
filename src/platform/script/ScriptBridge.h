#pragma once

// Internal to the script engine: the JavaScriptCore side of ScriptContext and ScriptObject.

#include <JavaScriptCore/JavaScript.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/object/Class.h"
#include "platform/object/Object.h"
#include "platform/script/ScriptContext.h"
#include "platform/script/ScriptEngineApi.h"


namespace platform {

struct ScriptWrapperData;

struct ScriptContext::State {
    JSGlobalContextRef ctx = nullptr;
    ScriptContext* owner = nullptr;
    // Whose scripts run here (a page), for the services that answer only their own page.
    std::weak_ptr<Object> ownerObject;
    std::weak_ptr<State> weakSelf;
    // One wrapper per native object while the script holds it. The table holds the wrapper weakly; the
    // wrapper's private data owns a reference to the object, which is let go once the collector has
    // finalised the wrapper (ScriptBridge::drainFinalized).
    struct Wrapper {
        JSWeakRef weak = nullptr;
        ScriptWrapperData* data = nullptr;
    };
    std::unordered_map<const Object*, Wrapper> wrappers;
    std::function<void(const std::string&)> alertHandler;
    std::function<void(const Exception&)> exceptionHandler;
    std::optional<Exception> lastException;
    // Script calls on the stack; a release asked for meanwhile waits until they have returned.
    int running = 0;
    bool releasePending = false;
    // Set by the engine's watchdog when a script of this context ran past the time limit, or grew the
    // process past the heap budget within one run.
    bool stoppedByTimeLimit = false;
    bool stoppedByHeapBudget = false;
    // Live heap growth charged to this context (ScriptContext::setHeapBudget), and how much the process
    // grew while it ran since the last look.
    int64_t heapCharged = 0;
    int64_t heapGrowthSinceLook = 0;
};

class ScriptBridge {
  public:
    static void attach(ScriptContext::State& state);
    static ScriptContext::State* stateOf(JSContextRef ctx);

    static JSValueRef toScript(ScriptContext::State& state, const Value& value, int depth = 0);
    static Value toValue(ScriptContext::State& state, JSValueRef value, int depth = 0);

    static JSStringRef makeString(std::string_view utf8);
    static std::string toUtf8(JSStringRef string);
    static std::string stringOf(JSContextRef ctx, JSValueRef value);
    static JSValueRef makeError(JSContextRef ctx, std::string_view message);

    // Logs a swallowed exception with its stack and tells the handler.
    static void report(ScriptContext::State& state, JSValueRef exception, std::string_view sourceName);
    // Calls a script function with native arguments; exceptions are reported.
    static Value call(ScriptContext::State& state, JSObjectRef function, JSObjectRef thisObject,
                      std::span<const Value> args, std::string_view what);
    // Lets go of every wrapped object and ends the context (at once, or when the running script returns).
    static void release(const std::shared_ptr<ScriptContext::State>& state);
    // Lets go of the objects whose wrappers the collector has finalised. Runs on the main thread when no
    // script of any context is running, never inside the collector.
    static void drainFinalized();
    // The context whose script call is innermost on the stack; null when none runs.
    static ScriptContext* runningContext();
    // Around the outermost script call: notes how much the process grew while the context ran; once it
    // has grown enough since the last look, charges the live heap's growth to the contexts that grew it
    // and stops the ones over their budget (ScriptContext::setHeapBudget).
    static void heapRunStarted();
    static void checkHeapBudget(const std::shared_ptr<ScriptContext::State>& state);
    // The engine group every context shares; its watchdog holds the time limit.
    static JSContextGroupRef group();

    // A script string built from UTF-8 and released with the scope.
    class ScopedString {
      public:
        explicit ScopedString(std::string_view s) : ref_(makeString(s)) {}
        ~ScopedString() { jsc::api().JSStringRelease(ref_); }
        ScopedString(const ScopedString&) = delete;
        ScopedString& operator=(const ScopedString&) = delete;
        operator JSStringRef() const { return ref_; }

      private:
        JSStringRef ref_;
    };

    // Marks a script call in progress.
    class Running {
      public:
        explicit Running(std::shared_ptr<ScriptContext::State> state);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

      private:
        std::shared_ptr<ScriptContext::State> state_;
    };

  private:
    static void shutdown(ScriptContext::State& state);
    static JSObjectRef wrapperFor(ScriptContext::State& state, const std::shared_ptr<Object>& object);
    // The prototype holding a class's methods. Made once per process, in a context of its own that
    // every page context shares (they are one engine): a page costs no method functions of its own. A
    // method's function is made the first time a script asks for it.
    static JSObjectRef prototypeFor(const Class& cls, bool* hasArrayValue);
};

}  // namespace platform
