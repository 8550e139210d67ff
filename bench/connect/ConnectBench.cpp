// Merging a pushed change into a received table, against decoding the same change.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "connect/SDBQueryDataPacket.h"
#include "connect/ZHFCTableBasePacket.h"
#include "tables/CSqlEngineClient.h"
#include "tables/CSqlEngineClientGroup.h"
#include "tables/TableCodec.h"
#include "tables/TableRecords.h"

namespace {

constexpr int kRows = 5000;
constexpr int kFields = 20;
constexpr int kRecordSize = kFields * 8;
constexpr int kChangedCells = kRows * kFields / 100;

// A record table answer: int64 fields, the first one the row key.
class BenchClient : public CSqlEngineClient {
  public:
    BenchClient() {
        for (int i = 0; i < kFields; ++i) {
            TableFieldBaseInfo f{};
            snprintf(f.name, sizeof f.name, "f%d", i);
            f.type = kFieldInt64 | (i == 0 ? (0x01 << 16) : 0);
            f.offset = i * 8;
            f.width = 8;
            fields.push_back(f);
        }
        des.fields = fields.data();
        des.field_num = kFields;
        des.record_size = kRecordSize;
        des.flag_offset = kRecordSize;
    }
    int32_t GetTableType() override { return 3; }
    ColTableFieldInfo* GetColFieldInfos(int* count) override { return *count = 0, nullptr; }
    ColTableFieldInfo* FindColFieldInfo(const char*) override { return nullptr; }
    ColTableFieldInfo* GetColFieldInfo(unsigned) override { return nullptr; }
    uint32_t GetStyleCount() override { return 0; }
    const uint8_t* GetStyleContent(int64_t, int*) override { return nullptr; }
    uint8_t* GetRecords(int* count) override { return *count = kRows, rows->data(); }
    int32_t GetRecordSize() override { return kRecordSize; }
    int64_t GetTotalRecords() override { return kRows; }
    uint32_t GetRecordCount() override { return kRows; }
    int32_t GetAnswerSize() override { return 0; }
    void GetRowRange(int64_t* begin, int64_t* end) override { *begin = 1, *end = kRows; }
    uint32_t GetContentType() override { return 0; }
    uint32_t GetFixedRows() override { return 0; }
    const char* GetFixedKeyPath() override { return ""; }
    const char* GetFixedKey(bool* fixed) override { return *fixed = false, ""; }
    const char* GetPreviousKey() override { return ""; }
    const char* GetNextKey() override { return ""; }
    int32_t GetUpdateStatus() override { return update; }
    const char* GetErrorInfo() override { return nullptr; }
    const uint8_t* GetPicture(int64_t, int*) override { return nullptr; }
    int32_t GetTableKind() override { return 0; }
    TableFieldBaseInfo* GetFields(int* count) override { return *count = kFields, fields.data(); }
    TableFieldBaseInfo* GetDscFields(int* count) override { return *count = 0, nullptr; }
    DscData* GetDscDataByName(const char*) override { return nullptr; }
    int32_t GetQueryStatus() override { return 0; }
    int64_t GetColRange(int64_t* begin, int64_t* end) override { return *begin = *end = 0; }

    std::vector<TableFieldBaseInfo> fields;
    RecordDesInfo des{};
    std::vector<uint8_t>* rows = nullptr;
    int32_t update = 1;
};

class BenchGroup : public CSqlEngineClientGroup {
  public:
    bool ReceiveData(const uint8_t*, int32_t) override { return true; }
    void Reset() override {}
    CSqlEngineClient* GetQuery(int32_t slot) override { return slot == 0 ? client : nullptr; }
    bool SetQuery(int32_t, const char*) override { return true; }
    void DeleteQuery(int32_t) override {}
    void StopQuery(int32_t) override {}
    void StartQuery(int32_t) override {}
    const uint8_t* Commit(int32_t* length) override { return *length = 0, nullptr; }
    const uint8_t* CommitEx(int32_t* length, int32_t*, int32_t* count) override {
        return *count = 0, Commit(length);
    }
    const char* GetResource() override { return nullptr; }
    void SetResource(const char*) override {}
    uint64_t GetUserData() override { return 0; }
    void SetUserData(uint64_t) override {}
    uint32_t GetElapsedTime() override { return 0; }
    void MarkAllUpdated() override {}
    void SetVariable(int32_t, const char*) override {}
    void SetName(const char*) override {}
    int32_t GetQueryCount() override { return 1; }
    void QueueRecvData(const uint8_t*, int32_t) override {}
    BenchClient* client = nullptr;
};

// Two versions of the table that differ in 1% of their cells, spread over the rows.
struct ChangeSet {
    ChangeSet() {
        base.assign(kRows * kRecordSize, 0);
        for (int r = 0; r < kRows; ++r)
            for (int f = 0; f < kFields; ++f) {
                int64_t v = f == 0 ? r : int64_t{r} * 100 + f;
                std::memcpy(base.data() + r * kRecordSize + f * 8, &v, 8);
            }
        changed = base;
        std::map<int, bool> rowsTouched;
        for (int k = 0; k < kChangedCells; ++k) {
            int r = (k * 37) % kRows;
            int f = 1 + k % (kFields - 1);
            int64_t v = -(int64_t{k} + 1);
            std::memcpy(changed.data() + r * kRecordSize + f * 8, &v, 8);
            rowsTouched[r] = true;
        }
        for (auto& [r, unused] : rowsTouched) changedRows.push_back(r);
    }
    std::vector<uint8_t> base, changed;
    std::vector<int> changedRows;
};

void BM_MergePushedChange(benchmark::State& state) {
    ChangeSet set;
    BenchClient client;
    BenchGroup group;
    group.client = &client;
    auto packet = SDBQueryDataPacket::initQuery("q", "", "", nullptr, 0, nullptr);
    client.rows = &set.base;
    packet->doReceive(&group, nullptr, 0);
    packet->updateTbDataWithTimerChangeCounter(true);
    client.update = 2;
    bool flip = false;
    size_t marked = 0;
    for (auto _ : state) {
        client.rows = flip ? &set.base : &set.changed;
        flip = !flip;
        packet->doReceive(&group, nullptr, 0);
        packet->updateTbDataWithTimerChangeCounter(true);
        marked = packet->getTablePacket()->updatedCells().size();
        benchmark::DoNotOptimize(marked);
    }
    if (marked != static_cast<size_t>(kChangedCells)) state.SkipWithError("wrong number of changed cells");
    state.counters["changes/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kChangedCells,
                                                     benchmark::Counter::kIsRate);
    // Seconds per changed cell.
    state.counters["s/cell"] = benchmark::Counter(
        kChangedCells, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MergePushedChange)->Unit(benchmark::kMicrosecond);

// The same change as the wire carries it: each changed row against the held row.
void BM_DecodePushedChange(benchmark::State& state) {
    ChangeSet set;
    BenchClient client;
    std::vector<uint8_t> wire(set.changedRows.size() * (kRecordSize * 2 + 16));
    std::vector<std::pair<size_t, size_t>> pieces;
    size_t at = 0;
    for (int r : set.changedRows) {
        int n = CompressRecordByInc(set.changed.data() + r * kRecordSize, set.base.data() + r * kRecordSize,
                                    &client.des, nullptr, nullptr, nullptr, wire.data() + at, 0, nullptr,
                                    nullptr);
        pieces.emplace_back(at, static_cast<size_t>(n));
        at += static_cast<size_t>(n);
    }
    std::vector<uint8_t> held = set.base;
    std::vector<uint8_t> row(kRecordSize);
    for (auto _ : state) {
        for (size_t i = 0; i < pieces.size(); ++i) {
            uint8_t* target = held.data() + set.changedRows[i] * kRecordSize;
            std::memcpy(row.data(), target, kRecordSize);
            const uint8_t* in = wire.data() + pieces[i].first;
            DeCompressRecordByInc(target, row.data(), &client.des, nullptr, nullptr, nullptr, in,
                                  in + pieces[i].second, 0);
        }
        benchmark::DoNotOptimize(held.data());
        for (int r : set.changedRows)
            std::memcpy(held.data() + r * kRecordSize, set.base.data() + r * kRecordSize, kRecordSize);
    }
    state.counters["changes/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kChangedCells,
                                                     benchmark::Counter::kIsRate);
    state.counters["s/cell"] = benchmark::Counter(
        kChangedCells, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes"] = static_cast<double>(at);
}
BENCHMARK(BM_DecodePushedChange)->Unit(benchmark::kMicrosecond);

}  // namespace
