/*
 * Measures what a call from script into native code costs, and what setting up a script context
 * costs. Counter is the native object that scripts reach through a global; its class declaration
 * ties selector strings to C++ methods. The number-argument benchmark first times the same loop
 * through a bare JavaScriptCore callback, then reports its own time as a ratio to that. The text
 * benchmark reports a call rate only, and the last benchmark times a context's whole life with one
 * global set.
 */
#include <benchmark/benchmark.h>

#include <JavaScriptCore/JavaScript.h>

#include <chrono>
#include <string>

#include "platform/object/ClassBuilder.h"
#include "platform/script/ScriptContext.h"

namespace scriptbench {

class Counter : public platform::Object {
    HX_OBJECT(platform::Object)
    int64_t total = 0;
    void add(int64_t n) { total += n; }
    std::string label(const std::string& code, const std::string& market) { return code + "." + market; }
};

HX_CLASS(Counter) {
    // Each colon in a selector stands for one argument. The scripts below call by the part before
    // the first colon: counter.label('600000', 'SH') reaches "label:market:" and yields
    // "600000.SH".
    c.declare({
        method("add:", &Counter::add),
        method("label:market:", &Counter::label),
    });
}

}  // namespace scriptbench

using platform::ScriptContext;
using platform::Value;

namespace {
// Needs 64 bits: one run of 100,000 calls adds 0 to 99,999, which is 4,999,950,000, and the sum
// carries over from run to run.
int64_t g_rawTotal = 0;

JSValueRef rawAdd(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef args[], JSValueRef*) {
    if (argc > 0) g_rawTotal += static_cast<int64_t>(JSValueToNumber(ctx, args[0], nullptr));
    return JSValueMakeUndefined(ctx);
}

// The reference: the same loop calling a bare JavaScriptCore callback; milliseconds per run of n calls.
double rawCallbackMs(int64_t calls, int rounds) {
    JSGlobalContextRef ctx = JSGlobalContextCreate(nullptr);
    JSStringRef name = JSStringCreateWithUTF8CString("add");
    JSObjectRef fn = JSObjectMakeFunctionWithCallback(ctx, name, rawAdd);
    JSObjectRef counter = JSObjectMake(ctx, nullptr, nullptr);
    // From here the function is reachable through counter, and counter soon through the global
    // object, so neither needs protecting from the collector.
    JSObjectSetProperty(ctx, counter, name, fn, kJSPropertyAttributeNone, nullptr);
    JSStringRef counterName = JSStringCreateWithUTF8CString("counter");
    JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), counterName, counter, kJSPropertyAttributeNone, nullptr);
    std::string script = "for (var i = 0; i < " + std::to_string(calls) + "; i++) counter.add(i);";
    JSStringRef body = JSStringCreateWithUTF8CString(script.c_str());
    JSEvaluateScript(ctx, body, nullptr, nullptr, 0, nullptr);  // warm up
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) JSEvaluateScript(ctx, body, nullptr, nullptr, 0, nullptr);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / rounds;
    // Strings from a Create call belong to the caller and must be released; the function and the
    // object are garbage collected and go with the context.
    JSStringRelease(body);
    JSStringRelease(counterName);
    JSStringRelease(name);
    JSGlobalContextRelease(ctx);
    return ms;
}
}  // namespace

// Script -> native method calls, each with one number argument, against a bare JavaScriptCore
// callback in the same run. Goal: at most 2 times the reference.
static void BM_ScriptToNativeCalls(benchmark::State& state) {
    ScriptContext context;
    auto counter = std::make_shared<scriptbench::Counter>();
    context.setGlobal("counter", Value(counter));
    const int64_t calls = state.range(0);
    context.evaluate("function run(n) { for (var i = 0; i < n; i++) counter.add(i); }");
    const Value args[] = {Value(calls)};
    // Taken before the timed loop starts, so it adds to neither ownMs nor the benchmark's own
    // time.
    double referenceMs = rawCallbackMs(calls, 5);
    double ownMs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        context.callFunction("run", args);
        ownMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    benchmark::DoNotOptimize(counter->total);
    state.counters["calls/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * calls), benchmark::Counter::kIsRate);
    state.counters["reference_ms"] = referenceMs;
    // Both sides are milliseconds per run of the same number of calls: 12 ms against a reference
    // of 8 ms gives 1.5. The goal is only reported beside it; nothing here fails when it is
    // exceeded.
    state.counters["ratio"] = ownMs / static_cast<double>(state.iterations()) / referenceMs;
    state.counters["goal_ratio"] = 2;
}
BENCHMARK(BM_ScriptToNativeCalls)->Arg(100000)->Unit(benchmark::kMillisecond);

// Two text arguments and a text result.
static void BM_ScriptToNativeTextCalls(benchmark::State& state) {
    ScriptContext context;
    context.setGlobal("counter", Value(std::make_shared<scriptbench::Counter>()));
    const int64_t calls = state.range(0);
    context.evaluate(
        "function run(n) { var s; for (var i = 0; i < n; i++) s = counter.label('600000', 'SH'); return s; "
        "}");
    const Value args[] = {Value(calls)};
    for (auto _ : state) benchmark::DoNotOptimize(context.callFunction("run", args));
    state.counters["calls/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * calls), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScriptToNativeTextCalls)->Arg(100000)->Unit(benchmark::kMillisecond);

// Making a page's context and releasing it.
static void BM_ContextCreateAndRelease(benchmark::State& state) {
    for (auto _ : state) {
        // Declared inside the loop so that its destructor runs in every iteration and the release
        // is timed too.
        ScriptContext context;
        context.setGlobal("cpage", Value(std::make_shared<scriptbench::Counter>()));
    }
}
BENCHMARK(BM_ContextCreateAndRelease)->Unit(benchmark::kMillisecond);
