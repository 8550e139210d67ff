// The market query service: a 5,000-row quote query, and one simulator second with the re-run of a
// registered quote list and its changed cells.

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <memory>
#include <string>

#include "DistinctStatements.h"
#include "MarketStore.h"
#include "QueryExecutor.h"
#include "QuoteSimulator.h"
#include "QuoteView.h"
#include "zsql/splitter.h"

#include <lz4.h>
#include <vector>

namespace {

using namespace dataserver;

// Opens the generated store on the first call and returns the same one from then on. The
// benchmarks thus share its state: quotes moved by one simulator stay moved for whatever runs
// next. The benchmarks here first call it before their loops, so opening the store is not in the
// measured time.
MarketStore& market() {
    static std::unique_ptr<MarketStore> store = [] {
        auto s = std::make_unique<MarketStore>();
        MarketStore::Options o;
        o.usePackage = false;
        o.generatedStocks = 4995;  // with the indices, 5,000 rows
        std::string error;
        if (!s->open(o, error)) std::abort();
        return s;
    }();
    return *store;
}

constexpr const char* kQuoteList =
    "select zelkcode, name, preclose, open, high, low, match, change, changerange, volume, turnover from "
    "md.quote "
    "order by changerange desc";

// Picked by argument 0 of the view benchmarks, kQuoteList by argument 1. The two differ in columns
// (13 here, 11 there) as well as in order, so a gap between their figures is not the cost of
// sorting alone.
constexpr const char* kPlainList =
    "select zelkcode, name, preclose, open, high, low, match, change, changerange, volume, amount, "
    "buyprice1, "
    "sellprice1 from md.quote";

void BM_QuoteQuery5000(benchmark::State& state) {
    QueryExecutor executor(market());
    for (auto _ : state) {
        MarketResult r = executor.execute(kQuoteList);
        // The conversion to records is part of the measured time; DoNotOptimize keeps its result
        // from being discarded as unused.
        benchmark::DoNotOptimize(r.toRecords());
    }
}
BENCHMARK(BM_QuoteQuery5000)->Unit(benchmark::kMillisecond);

void BM_TickAndRefresh(benchmark::State& state) {
    QueryExecutor executor(market());
    QuoteSimulator simulator(market(), 1);
    MarketResult first;
    // Registered before the loop, so the query's first run is not measured; the loop re-runs it by
    // this id.
    int id = executor.add("select zelkcode, name, match, change, changerange, volume from md.quote",
                          std::nullopt, first);
    int64_t cells = 0;
    for (auto _ : state) {
        simulator.tick();
        cells += static_cast<int64_t>(executor.refresh(id).cells.size());
    }
    // kIsRate divides the total by the run's measured time: 20,000 cells in 0.5 s show as 40,000.
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TickAndRefresh)->Unit(benchmark::kMillisecond);

// Parses the text and turns it into a plan that the view takes over. The splitter and the executor
// are gone when this returns, while the view goes on using `base`, so callers declare the base
// first and it is destroyed last.
std::unique_ptr<QuoteView> View(QuoteBase& base, const char* text) {
    zsql::splitter_s* s = zsql::splitter_new();
    zsql::splitter_parse(s, text);
    QueryExecutor executor(market());
    std::optional<QuotePlan> plan = executor.quotePlan(s);
    zsql::splitter_free(s);
    // A statement that gives no quote plan ends the program, as there would be nothing to measure.
    if (!plan) std::abort();
    return std::make_unique<QuoteView>(base, std::move(*plan));
}

// A new statement's view over the quote base and its first answer record.
void BM_ViewFirstAnswer(benchmark::State& state) {
    QuoteBase base(market());
    tables::AnswerBytes body;
    std::vector<char> packed;
    double build = 0, full = 0, pack = 0;
    int packedBytes = 0;
    using C = std::chrono::steady_clock;
    for (auto _ : state) {
        auto t0 = C::now();
        // A new view each round. Its destruction at the end of the round falls in the benchmark's
        // own time but in none of the three counters.
        auto view = View(base, state.range(0) ? kQuoteList : kPlainList);
        auto t1 = C::now();
        view->full(&body);
        auto t2 = C::now();
        // What packing the body for the wire adds, as the server packs a large answer.
        packed.resize(static_cast<size_t>(LZ4_compressBound(static_cast<int>(body.size()))));
        // The buffer has LZ4's worst-case size, so packing cannot fail for want of room even when
        // the body does not shrink.
        packedBytes = LZ4_compress_default(reinterpret_cast<const char*>(body.data()), packed.data(),
                                           static_cast<int>(body.size()), static_cast<int>(packed.size()));
        auto t3 = C::now();
        benchmark::DoNotOptimize(body.data());
        build += std::chrono::duration<double, std::micro>(t1 - t0).count();
        full += std::chrono::duration<double, std::micro>(t2 - t1).count();
        pack += std::chrono::duration<double, std::micro>(t3 - t2).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["build_us"] = build / n;
    state.counters["full_us"] = full / n;
    state.counters["pack_us"] = pack / n;
    // Sizes are those of the last round, while the times above are means over all rounds.
    state.counters["bytes"] = static_cast<double>(body.size());
    state.counters["packed_bytes"] = packedBytes;
}
BENCHMARK(BM_ViewFirstAnswer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One simulator second: the base follows the moved quotes and the view its changes.
void BM_ViewTick(benchmark::State& state) {
    QuoteBase base(market());
    QuoteSimulator simulator(market(), 1);
    auto view = View(base, state.range(0) ? kQuoteList : kPlainList);
    tables::AnswerBytes body;
    std::vector<uint32_t> moved;
    double simulate = 0, sync = 0, update = 0;
    using C = std::chrono::steady_clock;
    for (auto _ : state) {
        auto t0 = C::now();
        // Read before the tick: together with the version after it, this gives noteMoved the span
        // of versions that the moved rows belong to. The order to keep is tick, noteMoved, sync,
        // update.
        const uint64_t before = market().quoteVersion();
        moved.clear();
        for (const auto& c : simulator.tick()) moved.push_back(static_cast<uint32_t>(c.index));
        base.noteMoved(before, market().quoteVersion(), moved);
        // sim_us therefore covers collecting the moved rows and noteMoved as well as the tick.
        auto t1 = C::now();
        base.sync();
        auto t2 = C::now();
        view->update(&body);
        auto t3 = C::now();
        simulate += std::chrono::duration<double, std::micro>(t1 - t0).count();
        sync += std::chrono::duration<double, std::micro>(t2 - t1).count();
        update += std::chrono::duration<double, std::micro>(t3 - t2).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["sim_us"] = simulate / n;
    state.counters["sync_us"] = sync / n;
    state.counters["update_us"] = update / n;
    state.counters["bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_ViewTick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Time spent waiting or preempted does not count, and only differences between two readings on the
// same thread mean anything. 2 s and 500,000,000 ns give 2500 ms.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The views of the load with distinct statements (clients differ in columns, order and filter), each
// asked once a tick as its clients' push asks it: the base's sync with its orders, then every view's
// update, in processor time of this thread (the machine is shared); and a new view's first answer.
void BM_ViewTickDistinct(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    QuoteBase base(market());
    QuoteSimulator simulator(market(), 3);
    std::vector<std::unique_ptr<QuoteView>> views;
    // Holds the starting reading until the views are built, then the mean cost of one view: making
    // its statement, planning it and giving its first answer.
    double first = ThreadCpuMs();
    tables::AnswerBytes body;
    for (size_t i = 0; i < count; ++i) {
        views.push_back(View(base, benchserver::DistinctStatement(i).c_str()));
        views.back()->full(&body);
    }
    first = (ThreadCpuMs() - first) / static_cast<double>(count);
    std::vector<uint32_t> moved;
    double sync = 0, update = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const uint64_t before = market().quoteVersion();
        moved.clear();
        for (const auto& c : simulator.tick()) moved.push_back(static_cast<uint32_t>(c.index));
        base.noteMoved(before, market().quoteVersion(), moved);
        // Taken after the tick and noteMoved, so the simulator's work is in neither counter.
        const double t0 = ThreadCpuMs();
        base.sync();
        const double t1 = ThreadCpuMs();
        for (auto& v : views) {
            v->update(&body);
            bytes += body.size();
        }
        const double t2 = ThreadCpuMs();
        sync += t1 - t0;
        update += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["orders"] = static_cast<double>(base.orderCount());
    state.counters["first_cpu_ms"] = first;
    state.counters["sync_cpu_ms"] = sync / n;
    state.counters["views_cpu_ms"] = update / n;
    // Mean bytes of one view's update in one tick: 5,000,000 bytes over 10 ticks and 1000 views
    // give 500.
    state.counters["update_bytes"] = static_cast<double>(bytes) / n / static_cast<double>(count);
}
// The fixed count spares the trial runs that would otherwise settle it, each of which would build
// all the views again.
BENCHMARK(BM_ViewTickDistinct)->Arg(100)->Arg(1000)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
