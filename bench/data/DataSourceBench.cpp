// A data source's steady push update and the record filter, each against the bare work it stands
// for, timed in the same program (see bench/Ratio.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "data/ZEDataSource.h"
#include "data/ZEField.h"
#include "data/ZEFilter.h"
#include "tests/data/FakeSourceProvider.h"

namespace {

using platform::Value;

// Holds the data layer to at most three times the cost of equivalent plain loops. The sync
// benchmark passes a fixed list of cell positions to a data source and to a loop filling a table.
// The filter benchmark runs one expression over generated records, and then the same tests in
// plain C++. Inputs come from fixed seeds and are built outside the timed closures.
constexpr int kRows = 5000;
constexpr int kFields = 20;

// Builds 5,000 rows whose first cell is a plain string and whose others are formatted values. The
// keys run from 600000 to 604999, so the primary key has no duplicates.
std::shared_ptr<FakeSourceProvider> Provider() {
    auto p = std::make_shared<FakeSourceProvider>();
    for (int c = 0; c < kFields; ++c) {
        p->columns.push_back("f" + std::to_string(c));
        p->types.push_back(c == 0 ? 83 : 18);
    }
    p->primaryKey = "f0";
    std::mt19937_64 rng(30);
    std::uniform_real_distribution<double> price(1, 3000);
    for (int r = 0; r < kRows; ++r) {
        std::vector<Value> row;
        row.emplace_back(std::to_string(600000 + r));
        for (int c = 1; c < kFields; ++c) {
            auto v = std::make_shared<data::ZEFormatValue>(std::to_string(price(rng)));
            v->orginText = v->text;
            row.emplace_back(v);
        }
        p->rows.push_back(std::move(row));
    }
    return p;
}

// 1% of the window's cells, in position order as an answer lists them.
std::vector<int64_t> ChangedCells() {
    // Shuffling all 100,000 positions and keeping the first 1,000 guarantees distinct cells, which
    // independent random draws would not. The sort then restores position order.
    std::vector<int64_t> all(kRows * kFields);
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int64_t>(i);
    std::mt19937_64 rng(31);
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(all.size() / 100);
    std::sort(all.begin(), all.end());
    return all;
}

void BM_IncrementalSyncRatio(benchmark::State& state) {
    auto provider = Provider();
    auto ds = std::make_shared<data::ZEDataSource>();
    ds->setDataProvider(provider);
    // Set after the provider is attached, so the timed syncs run in the changed state, while
    // attaching happened before it.
    provider->state = data::kZEUpdateStateChanged;
    const std::vector<int64_t> changed = ChangedCells();
    // The reference: fetch each changed cell from the provider and store it in a plain table.
    std::vector<std::vector<Value>> table(kRows, std::vector<Value>(kFields));
    // A copy of the names, so the reference loop looks up columns without going back to the
    // provider's list.
    const std::vector<std::string> names = provider->columns;
    for (auto _ : state) {
        bench::Ratio r = bench::Measure(
            [&] { ds->synchroData(*provider, &changed); },
            [&] {
                for (int64_t e : changed) {
                    // Positions count row by row: 1234 is row 61, column 14, since 61 * 20 + 14 =
                    // 1234.
                    const int64_t row = e / kFields, col = e % kFields;
                    table[static_cast<size_t>(row)][static_cast<size_t>(col)] =
                        provider->getCellValueAtRow(row, names[static_cast<size_t>(col)]);
                }
                benchmark::DoNotOptimize(table.data());
            });
        bench::Report("incremental sync, 5,000 rows x 20 fields, 1% of cells changed",
                      "copying the same changed cells from the provider into a table", r, bench::AtMost(3));
    }
    state.counters["records"] = static_cast<double>(ds->recordCount());
}
BENCHMARK(BM_IncrementalSyncRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FilterRatio(benchmark::State& state) {
    constexpr int kRecords = 100000;
    std::vector<std::shared_ptr<data::ZEField>> fields;
    // The order must match the cells in each record below, because the handwritten test reads
    // name, price and volume as cells 1, 2 and 3.
    for (auto [name, type] : std::vector<std::pair<const char*, int64_t>>{{"code", 83}, {"name", 82}, {"price", 18}, {"vol", 39}}) {
        auto f = std::make_shared<data::ZEField>(name);
        f->metaData = std::make_shared<data::ZEFieldMetaData>();
        f->metaData->type = type;
        fields.push_back(f);
    }
    std::mt19937_64 rng(32);
    std::uniform_real_distribution<double> price(1, 100);
    std::vector<std::vector<Value>> records;
    records.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        auto p = std::make_shared<data::ZEFormatValue>(std::to_string(price(rng)));
        // The handwritten test reads the price through orginText without checking it, so it must
        // be set on every record.
        p->orginText = p->text;
        // The first letter cycles through the alphabet, so record 12 is "mname" and 14 of every 26
        // names pass the name test.
        records.push_back({Value(std::to_string(600000 + i)), Value(std::string(1, static_cast<char>('a' + i % 26)) + "name"),
                           Value(p), Value(std::to_string(rng() % 1000000))});
    }
    data::ZEFilter filter;
    filter.setExpression("price>=50 and name>=m or vol<1000");
    size_t kept = 0;
    for (auto _ : state) {
        bench::Ratio r = bench::Measure(
            [&] {
                // Reset in every round, so the counter shows the matches of one pass and not a sum
                // over the rounds.
                kept = 0;
                for (const auto& rec : records) kept += filter.matchRecord(&rec, &fields);
                benchmark::DoNotOptimize(kept);
            },
            [&] {
                // The same tests written out by hand for these columns.
                size_t n = 0;
                for (const auto& rec : records) {
                    const double p =
                        std::strtod(rec[2].objectAs<data::ZEFormatValue>()->orginText->c_str(), nullptr);
                    const std::string& name = rec[1].string();
                    // Comparing the first letter is enough: any non-empty name starting with m or
                    // later is not less than "m". The size test comes first, so an empty name
                    // fails.
                    const bool byName = name.size() >= 1 && name[0] >= 'm';
                    // The brackets spell out that "and" binds tighter than "or": a volume below
                    // 1000 passes whatever the price and name.
                    n += (p >= 50 && byName) || std::strtoll(rec[3].string().c_str(), nullptr, 10) < 1000;
                }
                benchmark::DoNotOptimize(n);
            });
        bench::Report("filtering 100,000 records with a three-term expression",
                      "the same comparisons written out by hand", r, bench::AtMost(3));
    }
    // About 27,000 is expected: roughly half the prices pass, 14 of 26 names do, and the volume
    // term adds very few.
    state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_FilterRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
