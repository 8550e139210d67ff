// Whole formulas compiled through the facade, as a chart line compiles them: MACD and KDJ per second,
// and the editor's candlestick example as a long formula.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "bench/Ratio.h"
#include "formula/HHFormulaInterface.h"
#include "tests/formula/FormulaFixture.h"

namespace {

const char* const kMacd =
    "INPUT:SHORT(12,2,200,2,'长周期'), LONG(26,2,200,2,'短周期'), MID(9,2,200,2,'移动平均周期');\n"
    "DIF:EMA(MATCH,SHORT)-EMA(MATCH,LONG);\n"
    "DEA:EMA(DIF,MID);\n"
    "MACD:(DIF-DEA)*2,COLORSTICK;";

const char* const kKdj =
    "INPUT:N(9,1,100,1,'随机指标周期'), M1(3,1,100,2,'K'), M2(3,1,100,1,'D');\n"
    "RSV:=(MATCH-LLV(LOW,N))/(HHV(HIGH,N)-LLV(LOW,N))*100;\n"
    "K:SMA(RSV,M1,1);\n"
    "D:SMA(K,M2,1);\n"
    "J:3*K-2*D;";

void CompileFormula(benchmark::State& state, const char* formula) {
    formula_test::ChartInput input;
    for (auto _ : state) {
        formula::HHFormulaInterface facade;
        int32_t length = 0;
        uint8_t* object = facade.Compiler(formula, &input.data, &length, nullptr);
        if (object == nullptr) state.SkipWithError(facade.getErrInfo());
        benchmark::DoNotOptimize(object);
        std::free(object);
    }
    state.SetItemsProcessed(state.iterations());
}

void CompileExample(benchmark::State& state) {
    int count = 0;
    CompileFormula(state, formula::HHFormulaInterface::getExamples(&count)[0].formula);
}

}  // namespace

BENCHMARK_CAPTURE(CompileFormula, Macd, kMacd);
BENCHMARK_CAPTURE(CompileFormula, Kdj, kKdj);
BENCHMARK(CompileExample);

// Hostile texts: deeply nested calls filling 2 MB, and 160,000 nested parentheses. Each must be
// refused; "ms" is the time per refusal and "peak MB" the growth of a child process's peak resident
// memory over one compile (goals: under 100 ms and 50 MB).
namespace {

std::string Nested(const char* open, size_t depth) {
    std::string text = "A:";
    text.reserve(depth * (std::strlen(open) + 1) + 8);
    for (size_t i = 0; i < depth; ++i) text += open;
    text += "CLOSE";
    text.append(depth, ')');
    text += ";";
    return text;
}

// A line "Name:   N kB" of /proc/self/status, in kB; -1 when missing.
long StatusKB(const char* name) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(name);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, name, n) == 0 && line[n] == ':') kb = std::strtol(line + n + 1, nullptr, 10);
    }
    std::fclose(f);
    return kb;
}

// The growth of resident memory while `work` runs, in MB, measured in a child process: the heap the
// parent freed is given back first (else the work would reuse it unseen), the peak is started again
// from there, and the child reports its peak over where it started.
double PeakGrowthMB(const std::function<void()>& work) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        malloc_trim(0);
        const long before = StatusKB("VmRSS");
        if (FILE* reset = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", reset);
            std::fclose(reset);
        }
        work();
        const long growth = StatusKB("VmHWM") - before;
        if (write(pipeEnds[1], &growth, sizeof growth) != static_cast<ssize_t>(sizeof growth)) _exit(1);
        _exit(0);
    }
    close(pipeEnds[1]);
    long growth = -1024;
    if (read(pipeEnds[0], &growth, sizeof growth) != static_cast<ssize_t>(sizeof growth)) growth = -1024;
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return static_cast<double>(growth) / 1024.0;
}

void CompileLarge(benchmark::State& state, const std::string& text, bool refused) {
    formula_test::ChartInput input;
    auto compile = [&] {
        formula::HHFormulaInterface facade;
        int32_t length = 0;
        uint8_t* object = facade.Compiler(text.c_str(), &input.data, &length, nullptr);
        benchmark::DoNotOptimize(object);
        return object;
    };
    for (auto _ : state) {
        uint8_t* object = compile();
        if ((object == nullptr) != refused)
            state.SkipWithError(refused ? "the hostile text compiled" : "refused");
        std::free(object);
    }
    state.counters["MB of text"] = static_cast<double>(text.size()) / 1e6;
    state.counters["peak MB"] = PeakGrowthMB([&] { std::free(compile()); });
}

void NestedCalls(benchmark::State& state) {
    static const std::string text = Nested("ABS(", 2 * 1024 * 1024 / 5);
    CompileLarge(state, text, true);
}

void NestedParentheses(benchmark::State& state) {
    static const std::string text = Nested("(", 160000);
    CompileLarge(state, text, true);
}

// Around 2 MB of a flat sum, nested as deep as the compiler follows or not at all: compiled, in time
// and memory that grow with the text and not with its depth ("ratio": the nested text's time over
// the flat one's, measured in the same rounds; copying the text at every level made it about 5).
std::string LongSum(int depth) {
    std::string inner = "CLOSE";
    while (inner.size() < 2 * 1024 * 1024) inner += "+CLOSE";
    std::string t = "A:";
    for (int i = 0; i < depth; ++i) t += "ABS(";
    return t + inner + std::string(static_cast<size_t>(depth), ')') + ";";
}

void DeepAndLong(benchmark::State& state) {
    static const std::string deep = LongSum(30), flat = LongSum(0);
    CompileLarge(state, deep, false);
    formula_test::ChartInput input;
    auto compile = [&](const std::string& text) {
        formula::HHFormulaInterface facade;
        int32_t length = 0;
        std::free(facade.Compiler(text.c_str(), &input.data, &length, nullptr));
    };
    state.counters["flat peak MB"] = PeakGrowthMB([&] { compile(flat); });
    bench::Report("a 2 MB sum nested 30 deep, compiled", "the same sum not nested",
                  bench::Measure([&] { compile(deep); }, [&] { compile(flat); }, 7, 0.5), bench::AtMost(2.0));
}

}  // namespace

BENCHMARK(NestedCalls)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(NestedParentheses)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(DeepAndLong)->Unit(benchmark::kMillisecond)->Iterations(1);
