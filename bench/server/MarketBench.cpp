// The market query service: a 5,000-row quote query, and one simulator second with the re-run of a
// registered quote list and its changed cells.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "MarketStore.h"
#include "QueryExecutor.h"
#include "QuoteSimulator.h"

namespace {

using namespace dataserver;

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

void BM_QuoteQuery5000(benchmark::State& state) {
    QueryExecutor executor(market());
    for (auto _ : state) {
        MarketResult r = executor.execute(kQuoteList);
        benchmark::DoNotOptimize(r.toRecords());
    }
}
BENCHMARK(BM_QuoteQuery5000)->Unit(benchmark::kMillisecond);

void BM_TickAndRefresh(benchmark::State& state) {
    QueryExecutor executor(market());
    QuoteSimulator simulator(market(), 1);
    MarketResult first;
    int id = executor.add("select zelkcode, name, match, change, changerange, volume from md.quote",
                          std::nullopt, first);
    int64_t cells = 0;
    for (auto _ : state) {
        simulator.tick();
        cells += static_cast<int64_t>(executor.refresh(id).cells.size());
    }
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TickAndRefresh)->Unit(benchmark::kMillisecond);

}  // namespace
