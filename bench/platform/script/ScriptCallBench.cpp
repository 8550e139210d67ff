#include <benchmark/benchmark.h>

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
    c.method("add:", &Counter::add);
    c.method("label:market:", &Counter::label);
}

}  // namespace scriptbench

using platform::ScriptContext;
using platform::Value;

// Script -> native method calls, each with one number argument.
static void BM_ScriptToNativeCalls(benchmark::State& state) {
    ScriptContext context;
    auto counter = std::make_shared<scriptbench::Counter>();
    context.setGlobal("counter", Value(counter));
    const int64_t calls = state.range(0);
    context.evaluate("function run(n) { for (var i = 0; i < n; i++) counter.add(i); }");
    const Value args[] = {Value(calls)};
    for (auto _ : state) context.callFunction("run", args);
    benchmark::DoNotOptimize(counter->total);
    state.counters["calls/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * calls), benchmark::Counter::kIsRate);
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
        ScriptContext context;
        context.setGlobal("cpage", Value(std::make_shared<scriptbench::Counter>()));
    }
}
BENCHMARK(BM_ContextCreateAndRelease)->Unit(benchmark::kMillisecond);
