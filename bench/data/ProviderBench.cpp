// A provider taking a pushed answer (the merge that counts the changed cells, the update state, the
// cells for its data sources and its callback) against decoding the same change off the wire.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "bench/Ratio.h"
#include "connect/ClientNetworkFlux.h"
#include "data/ZEDataProvider.h"
#include "tables/TableCodec.h"
#include "tests/connect/ConnectTestUtil.h"

namespace {

// Feeds a provider two versions of a table in turn and compares the time it takes with decoding
// the same row changes from a compressed buffer. Versions builds the tables and the list of
// changed rows, which both loops hold by reference, so it must outlive them. ProviderLoop pushes
// answers through a query engine with a fake client, while DecodeLoop compresses the changes once
// and replays them. One benchmark times the provider alone and checks its cell count; the other
// reports the ratio.
constexpr int kRows = 5000;
constexpr int kFields = 20;

// Two versions of a 5,000-row answer of 64-bit fields that differ in 1% of the cells.
struct Versions {
    Versions() : base(Layout()), changed(Layout()) {
        base.resize(kRows);
        // Field 0 holds the row number as a unique key; the others hold row * 100 + field, so row
        // 7 field 3 is 703. None are negative.
        for (int r = 0; r < kRows; ++r)
            for (int f = 0; f < kFields; ++f) base.set<int64_t>(r, f, f == 0 ? r : int64_t{r} * 100 + f);
        changed.data = base.data;
        std::set<int> touched;
        for (int k = 0; k < kRows * kFields / 100; ++k) {
            // 37 shares no factor with 5,000, so the 1,000 steps hit 1,000 different rows, one
            // cell in each. Columns run from 1 to 19, sparing the key, and the negative values
            // differ from every base value. That makes exactly 1,000 changed cells.
            int r = (k * 37) % kRows;
            changed.set<int64_t>(r, 1 + k % (kFields - 1), -(int64_t{k} + 1));
            touched.insert(r);
        }
        rows.assign(touched.begin(), touched.end());
    }
    static std::vector<TestField> Layout() {
        std::vector<TestField> layout;
        for (int f = 0; f < kFields; ++f)
            layout.push_back({"f" + std::to_string(f), 39 | (f == 0 ? connection::kFieldRoleKey : 0), 8});
        return layout;
    }
    TestTable base, changed;
    std::vector<int> rows;  // the rows that changed
};

// The provider on its engine's query, answered by the two versions in turn.
struct ProviderLoop {
    explicit ProviderLoop(Versions& v) : v(v) {
        // The lambda stores the new group in this object, and the group is later given the address
        // of client, so a ProviderLoop must stay where it was built.
        engine =
            connection::SDBQueryEngine::initWithName("bench", "", [this] { return group = new FakeGroup; });
        provider = std::make_shared<data::ZEDataProvider>();
        int index = engine->createQuery("q", "", nullptr);
        provider->setQueryDataPacket(engine->getQueryWithIndex(index));
        group->clients[index] = &client;
        client.table = &v.base;
        // The base table is delivered once with update 1 while constructing; later deliveries
        // carry 2, so the steps do not include the first load.
        client.update = 1;
        deliver();
        client.update = 2;
    }
    void deliver() {
        static const uint8_t bytes[] = {1};
        engine->receiveData(bytes, sizeof bytes, &flux);
    }
    size_t step() {
        // The constructor delivered the base, so the first step sends the changed table and the
        // next the base again. Each answer therefore differs from the one before in the same 1,000
        // cells.
        client.table = flip ? &v.base : &v.changed;
        flip = !flip;
        deliver();
        return provider->sourceFeed().cells.size();
    }
    Versions& v;
    FakeGroup* group = nullptr;
    // The client and flux come before the engine and provider, so they are destroyed after them.
    FakeClient client;
    connection::ClientNetworkFlux flux{};
    std::shared_ptr<connection::SDBQueryEngine> engine;
    std::shared_ptr<data::ZEDataProvider> provider;
    bool flip = false;
};

// The same change as the wire carries it: each changed row decoded against the row held.
struct DecodeLoop {
    explicit DecodeLoop(Versions& v) : v(v), held(v.base.data) {
        des.fields = v.base.fields.data();
        des.field_num = kFields;
        des.record_size = v.base.recordSize;
        des.flag_offset = v.base.recordSize;
        // The encoder writes through a raw pointer, so the room is reserved first: twice the
        // record plus 16 bytes per row, or 336 bytes for a 160-byte record.
        wire.resize(v.rows.size() * (v.base.recordSize * 2 + 16));
        size_t at = 0;
        for (int r : v.rows) {
            int n = tables::CompressRecordByInc(v.changed.at(r, 0), v.base.at(r, 0), &des, nullptr, nullptr,
                                                nullptr, wire.data() + at, 0, nullptr, nullptr);
            // Keeps the offset and length of each encoded row. Entry i belongs to v.rows[i], and
            // step relies on that pairing.
            pieces.emplace_back(at, static_cast<size_t>(n));
            at += static_cast<size_t>(n);
        }
        row.resize(static_cast<size_t>(v.base.recordSize));
    }
    void step() {
        const size_t size = row.size();
        for (size_t i = 0; i < pieces.size(); ++i) {
            uint8_t* target = held.data() + static_cast<size_t>(v.rows[i]) * size;
            // The decoder writes into the held row while reading the old one, so the old values
            // are copied aside first.
            std::memcpy(row.data(), target, size);
            const uint8_t* in = wire.data() + pieces[i].first;
            tables::DeCompressRecordByInc(target, row.data(), &des, nullptr, nullptr, nullptr, in,
                                          in + pieces[i].second, 0);
        }
        benchmark::DoNotOptimize(held.data());
        // Puts the base rows back, so every step decodes the same change from the same start. This
        // copying counts in the reference time.
        for (int r : v.rows) std::memcpy(held.data() + static_cast<size_t>(r) * size, v.base.at(r, 0), size);
    }
    Versions& v;
    tables::RecordDesInfo des{};
    std::vector<uint8_t> held, wire, row;
    std::vector<std::pair<size_t, size_t>> pieces;
};

void BM_ProviderTakesPushedChange(benchmark::State& state) {
    Versions v;
    ProviderLoop loop(v);
    size_t cells = 0;
    for (auto _ : state) cells = loop.step();
    // 5,000 * 20 / 100 is 1,000 cells. A different count in the last step marks the run as failed,
    // so a provider that skips work cannot pass as fast.
    if (cells != static_cast<size_t>(kRows * kFields / 100)) state.SkipWithError("wrong number of changed cells");
}
BENCHMARK(BM_ProviderTakesPushedChange)->Unit(benchmark::kMicrosecond);

void BM_ProviderRatio(benchmark::State& state) {
    for (auto _ : state) {
        Versions v;
        ProviderLoop loop(v);
        DecodeLoop decode(v);
        // The tables and both loops are built before the measuring starts. The limit of 1 means
        // taking the answer may cost no more than decoding it.
        bench::Report("provider counting 1% changed cells of a 5,000-row answer", "decode of the same change",
                      bench::Measure([&] { loop.step(); }, [&] { decode.step(); }), bench::AtMost(1));
    }
}
BENCHMARK(BM_ProviderRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
