#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/object/Value.h"

namespace platform {

// A page's script context: one global object holding the page's globals, in which page scripts,
// event scripts and template glue run. Backed by JavaScriptCore; nothing of it shows in this interface.
//
// Native objects given to the context (as globals, arguments or results) appear to scripts as
// wrappers: every method is callable under its script name (the selector up to its first ":", or the
// joined keywords for classes that ask for it; of two methods with one script name the one whose
// argument count matches the call is chosen), and no property is visible except "arrayValue" (classes
// named by joined keywords are an export protocol: their declared properties are visible too). One
// object has one wrapper per context while scripts hold it; the wrapper keeps the object alive, and
// once the script lets go of it and the engine has collected it, the object is let go too.
//
// Texts, numbers, booleans, null, undefined and lists convert both ways; dictionaries become plain
// script objects; other script objects and functions reach native code as ScriptObject.
// Main thread only.
class ScriptContext {
  public:
    struct Exception {
        std::string message;
        std::string stack;
        std::string sourceName;
        // The script was stopped for running past the time limit.
        bool timedOut = false;
        // The page was stopped for keeping more of the heap than its budget.
        bool overHeapBudget = false;
    };

    // Every script call (an evaluation, a function call, a callback) is stopped once it has run this
    // long, counted in processor time of the main thread: a page script that loops must not hang
    // the terminal. The stop is logged and reported like an exception; the context stays usable.
    static constexpr double kDefaultTimeLimitSeconds = 2.0;
    static void setTimeLimit(double seconds);
    static double timeLimit();

    // The heap a context may keep. Every context lives in one engine heap, which cannot be counted per
    // context; so after a script call, once the process has grown by a quarter of the budget since the
    // last look, the engine collects fully and the growth of the live heap since then is charged to the
    // context that just ran (what a page frees is credited back the same way). A context charged more
    // than the budget is released: its scripts stop and what it kept is freed; the stop is logged and
    // reported like an exception. A page that hoards across runs is thus stopped, each run having been
    // bounded by the time limit.
    static constexpr size_t kDefaultHeapBudgetBytes = size_t{256} << 20;
    static void setHeapBudget(size_t bytes);
    static size_t heapBudget();
    // The live heap growth charged to this context so far.
    int64_t heapCharged() const;

    ScriptContext();
    ~ScriptContext();
    ScriptContext(const ScriptContext&) = delete;
    ScriptContext& operator=(const ScriptContext&) = delete;

    // Drops the context: globals and wrappers go, the objects they held are let go, and every later
    // call does nothing. The destructor releases too.
    void release();
    bool isReleased() const;

    void setGlobal(std::string_view name, const Value& value);
    // The global's value; undefined when there is none.
    Value global(std::string_view name) const;
    bool hasGlobal(std::string_view name) const;
    bool removeGlobal(std::string_view name);

    // Evaluates script text. An exception that reaches the top is logged with its stack and swallowed:
    // the result is then undefined.
    Value evaluate(std::string_view script, std::string_view sourceName = {});
    // Calls the global function of that name; a missing one (or a global that is no function) does
    // nothing and gives undefined.
    Value callFunction(std::string_view name, std::span<const Value> args = {});
    // Whether the global of that name is a function.
    bool hasFunction(std::string_view name) const;

    // What the script's alert(text) does; by default the text is logged.
    void setAlertHandler(std::function<void(const std::string&)> handler);
    // Told of every swallowed exception, after it is logged.
    void setExceptionHandler(std::function<void(const Exception&)> handler);
    const std::optional<Exception>& lastException() const;

    // The object whose scripts run here (a page); none by default. Held weakly.
    void setOwnerObject(const std::shared_ptr<Object>& owner);
    std::shared_ptr<Object> ownerObject() const;
    // The context whose script is running now, innermost first: the one that called the native
    // method asking. Null outside any script call.
    static ScriptContext* running();

    // Native objects that currently have a wrapper here.
    size_t wrapperCount() const;
    // Runs a full collection of the engine now and lets go of the objects whose wrappers it finalised
    // (this otherwise happens as the engine collects on its own).
    void collectGarbage();
    // The same without a context at hand: every context shares one engine heap.
    static void collectAllGarbage();

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace platform
