// Merging a pushed change into a received table, against decoding the same change; and a pushed change
// taken whole by a query client (decode of the push, then the received table's merge), against LZ4
// decompression of the changed rows' raw bytes (the same rows and columns).
#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "connect/SDBQueryDataPacket.h"
#include "connect/ZHFCTableBasePacket.h"
#include "tables/AnswerBuilder.h"
#include "tables/CSqlEngineClient.h"
#include "tables/CSqlEngineClientGroup.h"
#include "tables/CSqlEngineClientImp.h"
#include "tables/TableCodec.h"
#include "tables/TableRecords.h"
#include "tests/connect/CommittedQuery.h"

namespace {

// Measures how a received table takes in a new version of its rows. ChangeSet makes two versions;
// MergeLoop shows them in turn to a packet through BenchClient and BenchGroup, which serve rows
// straight from memory, so no decoding is involved. DecodeLoop applies the same change record by
// record, PushLoop sends it as built answers through a query client into a packet, and Lz4Rows
// unpacks the changed rows' raw bytes. Each loop prepares its data in its constructor, so that
// step holds just the repeated work. Two benchmarks give times per changed cell, the other two
// give ratios.
constexpr int kFields = 20;
// 20 fields of 8 bytes make 160 bytes per row; the buffers below are addressed as row * 160 +
// field * 8.
constexpr int kRecordSize = kFields * 8;

// A record table answer: int64 fields, the first one the row key.
class BenchClient : public tables::CSqlEngineClient {
  public:
    BenchClient() {
        for (int i = 0; i < kFields; ++i) {
            tables::TableFieldBaseInfo f{};
            snprintf(f.name, sizeof f.name, "f%d", i);
            f.type = tables::kFieldInt64 | (i == 0 ? (0x01 << 16) : 0);
            f.offset = i * 8;
            f.width = 8;
            fields.push_back(f);
        }
        // Taken after the loop, because push_back can move the vector's storage and would leave an
        // earlier pointer dangling.
        des.fields = fields.data();
        des.field_num = kFields;
        des.record_size = kRecordSize;
        // Byte 160, the first one behind the fields, so the flags overlap no field.
        des.flag_offset = kRecordSize;
    }
    int32_t GetTableType() override { return 3; }
    tables::ColTableFieldInfo* GetColFieldInfos(int* count) override { return *count = 0, nullptr; }
    tables::ColTableFieldInfo* FindColFieldInfo(const char*) override { return nullptr; }
    tables::ColTableFieldInfo* GetColFieldInfo(unsigned) override { return nullptr; }
    uint32_t GetStyleCount() override { return 0; }
    const uint8_t* GetStyleContent(int64_t, int*) override { return nullptr; }
    // Hands out the version's own buffer without a copy. The count is written before the pointer
    // is returned, as the comma evaluates its left side first.
    uint8_t* GetRecords(int* count) override { return *count = rowCount(), rows->data(); }
    int32_t GetRecordSize() override { return kRecordSize; }
    int64_t GetTotalRecords() override { return rowCount(); }
    uint32_t GetRecordCount() override { return static_cast<uint32_t>(rowCount()); }
    int32_t GetAnswerSize() override { return 0; }
    // Rows count from 1 with both ends included: 5,000 rows give 1 to 5,000.
    void GetRowRange(int64_t* begin, int64_t* end) override { *begin = 1, *end = rowCount(); }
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
    tables::TableFieldBaseInfo* GetFields(int* count) override { return *count = kFields, fields.data(); }
    tables::TableFieldBaseInfo* GetDscFields(int* count) override { return *count = 0, nullptr; }
    tables::DscData* GetDscDataByName(const char*) override { return nullptr; }
    int32_t GetQueryStatus() override { return 0; }
    int64_t GetColRange(int64_t* begin, int64_t* end) override { return *begin = *end = 0; }

    int rowCount() const { return static_cast<int>(rows->size() / kRecordSize); }

    std::vector<tables::TableFieldBaseInfo> fields;
    tables::RecordDesInfo des{};
    // Not owned, and dereferenced without a check by rowCount and GetRecords, so it has to be set
    // before the client is handed to a packet. Pointing it at another buffer is all it takes to
    // switch versions.
    std::vector<uint8_t>* rows = nullptr;
    // Stays 1 for the first receive; MergeLoop sets it to 2 for those that follow.
    int32_t update = 1;
};

// A group with a single query in slot 0; other slots give null. It has nothing to send: Commit
// gives zero bytes, and CommitEx zeroes its count before passing on to Commit.
class BenchGroup : public tables::CSqlEngineClientGroup {
  public:
    bool ReceiveData(const uint8_t*, int32_t) override { return true; }
    void Reset() override {}
    tables::CSqlEngineClient* GetQuery(int32_t slot) override { return slot == 0 ? client : nullptr; }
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

// Two versions of the table that differ in 1% of their cells, spread over the rows; with `moved`, that
// many rows also change places (pairs of rows swapped), as a re-sorted list does.
struct ChangeSet {
    ChangeSet(int rows, int moved = 0) : rows(rows) {
        base.assign(static_cast<size_t>(rows) * kRecordSize, 0);
        for (int r = 0; r < rows; ++r)
            for (int f = 0; f < kFields; ++f) {
                // Field 0 holds the row number, the others row * 100 + field: row 3, field 7 holds
                // 307. As fields stay below 100, no two of these cells share a value.
                int64_t v = f == 0 ? r : int64_t{r} * 100 + f;
                std::memcpy(base.data() + r * kRecordSize + f * 8, &v, 8);
            }
        changed = base;
        // One cell in a hundred: 5,000 rows have 100,000 cells, so 1,000 of them change.
        changedCells = rows * kFields / 100;
        std::map<int, bool> rowsTouched;
        for (int k = 0; k < changedCells; ++k) {
            // 37 shares no factor with the row counts used here, so a row comes up again only
            // after all others. Since the changed cells number a fifth of the rows, each one falls
            // on a row of its own.
            int r = (k * 37) % rows;
            // Runs through fields 1 to 19 and leaves out field 0, so the edits do not touch the
            // row key.
            int f = 1 + k % (kFields - 1);
            // Base values are zero or more and these are -1 and below, so each write is a real
            // change and the number of changed cells is exact.
            int64_t v = -(int64_t{k} + 1);
            std::memcpy(changed.data() + r * kRecordSize + f * 8, &v, 8);
            rowsTouched[r] = true;
        }
        // The map gives each touched row once and in ascending order.
        for (auto& [r, unused] : rowsTouched) changedRows.push_back(r);
        // Spreads the swapped pairs over the table. For 20,000 rows and 2,500 moved the stride is
        // 16, so 1,250 pairs swap rows 0 and 8, 16 and 24, up to 19,984 and 19,992. The minimum of
        // 2 keeps the two partners apart.
        const int stride = moved > 0 ? std::max(2, rows / moved * 2) : 0;
        for (int m = 0; m + 1 < moved; m += 2) {
            int a = (m / 2) * stride, b = a + stride / 2;
            // Whole records trade places, key included, after the cell edits. changedRows is not
            // adjusted for this, so a set with moves suits MergeLoop but not the loops that read
            // changedRows.
            std::swap_ranges(changed.begin() + a * kRecordSize, changed.begin() + (a + 1) * kRecordSize,
                             changed.begin() + b * kRecordSize);
        }
    }
    int rows;
    int changedCells = 0;
    std::vector<uint8_t> base, changed;
    std::vector<int> changedRows;
};

// A received table that takes the two versions in turn.
struct MergeLoop {
    explicit MergeLoop(ChangeSet& set) : set(set) {
        group.client = &client;
        packet = connection::SDBQueryDataPacket::initQuery("q", "", nullptr, 0, nullptr);
        // The first receive loads the base version, so that the packet already holds a table when
        // step begins. The update status changes to 2 only after that.
        client.rows = &set.base;
        packet->doReceive(&group, nullptr, 0);
        packet->updateTbDataWithTimerChangeCounter(true);
        client.update = 2;
    }
    // Shows the version the packet does not hold: first the changed one, then the base, and so on.
    // Showing the same one twice would leave the merge nothing to mark. The result is the number
    // of cells marked as updated.
    size_t step() {
        client.rows = flip ? &set.base : &set.changed;
        flip = !flip;
        packet->doReceive(&group, nullptr, 0);
        packet->updateTbDataWithTimerChangeCounter(true);
        return packet->getTablePacket()->updatedCells().size();
    }
    ChangeSet& set;
    BenchClient client;
    BenchGroup group;
    std::shared_ptr<connection::SDBQueryDataPacket> packet;
    bool flip = false;
};

// The same change as the wire carries it: each changed row decoded against the held row.
struct DecodeLoop {
    // Allows 2 * 160 + 16 = 336 bytes for each changed row. The buffer is not grown later, so each
    // encoded row must fit within that share.
    explicit DecodeLoop(ChangeSet& set) : set(set), wire(set.changedRows.size() * (kRecordSize * 2 + 16)) {
        BenchClient client;
        des = client.des;
        fields = client.fields;
        // The client ends with this constructor, and the copied des still points at its fields; it
        // has to be turned to the vector kept here.
        des.fields = fields.data();
        for (int r : set.changedRows) {
            int n = tables::CompressRecordByInc(set.changed.data() + r * kRecordSize,
                                        set.base.data() + r * kRecordSize, &des, nullptr, nullptr, nullptr,
                                        wire.data() + bytes, 0, nullptr, nullptr);
            // Encoded rows differ in length and lie back to back, so each is kept as start and
            // length. The running total ends up as the size of the whole change.
            pieces.emplace_back(bytes, static_cast<size_t>(n));
            bytes += static_cast<size_t>(n);
        }
        held = set.base;
    }
    void step() {
        for (size_t i = 0; i < pieces.size(); ++i) {
            uint8_t* target = held.data() + set.changedRows[i] * kRecordSize;
            // The new row is written over the held one, while the decoder still needs the old
            // values as its base; hence the copy.
            std::memcpy(row, target, kRecordSize);
            const uint8_t* in = wire.data() + pieces[i].first;
            tables::DeCompressRecordByInc(target, row, &des, nullptr, nullptr, nullptr, in,
                                          in + pieces[i].second, 0);
        }
        benchmark::DoNotOptimize(held.data());
        // Puts the base rows back, since the encoded rows fit only that version. Without it the
        // second step would decode against rows already changed. The copying is part of the step's
        // time.
        for (int r : set.changedRows)
            std::memcpy(held.data() + r * kRecordSize, set.base.data() + r * kRecordSize, kRecordSize);
    }
    ChangeSet& set;
    std::vector<tables::TableFieldBaseInfo> fields;
    tables::RecordDesInfo des{};
    std::vector<uint8_t> wire, held;
    std::vector<std::pair<size_t, size_t>> pieces;
    size_t bytes = 0;
    uint8_t row[kRecordSize];
};

void BM_MergePushedChange(benchmark::State& state) {
    ChangeSet set(static_cast<int>(state.range(0)));
    MergeLoop merge(set);
    size_t marked = 0;
    for (auto _ : state) {
        marked = merge.step();
        benchmark::DoNotOptimize(marked);
    }
    // Looks at the last step's count: with 5,000 rows the merge must have marked exactly 1,000
    // cells.
    if (marked != static_cast<size_t>(set.changedCells)) state.SkipWithError("wrong number of changed cells");
    // Seconds per changed cell.
    state.counters["s/cell"] = benchmark::Counter(
        set.changedCells, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MergePushedChange)->Arg(5000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_DecodePushedChange(benchmark::State& state) {
    ChangeSet set(static_cast<int>(state.range(0)));
    DecodeLoop decode(set);
    for (auto _ : state) decode.step();
    // The first flag multiplies the cells by the iterations and divides by the time, the second
    // inverts the rate: 1,000 cells in 100 microseconds come out as 1e-7 seconds.
    state.counters["s/cell"] = benchmark::Counter(
        set.changedCells, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes"] = static_cast<double>(decode.bytes);
}
BENCHMARK(BM_DecodePushedChange)->Arg(5000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_MergeRatios(benchmark::State& state) {
    for (auto _ : state) {
        for (int rows : {5000, 100000}) {
            ChangeSet set(rows);
            MergeLoop merge(set);
            DecodeLoop decode(set);
            bench::Report("merge of 1% changed cells, " + std::to_string(rows) + " rows",
                          "decode of the same change",
                          bench::Measure([&] { merge.step(); }, [&] { decode.step(); }), bench::AtMost(1));
        }
        // Both sets have the same cell edits and differ only in the swaps, so the ratio shows what
        // the moves cost.
        ChangeSet still(20000), moving(20000, 2500);
        MergeLoop stay(still), move(moving);
        bench::Report("merge with 2,500 of 20,000 rows moved", "the same merge without moves",
                      bench::Measure([&] { move.step(); }, [&] { stay.step(); }), bench::AtMost(2));
    }
}
// One iteration is enough, because the body repeats its work through bench::Measure; more would
// print the reports again.
BENCHMARK(BM_MergeRatios)->Iterations(1)->Unit(benchmark::kMillisecond);

// The set's two versions as a server sends them to a real query client: its first answer, then pushes
// from one version to the other and back, each decoded by the client and merged by its received table.
struct PushLoop {
    explicit PushLoop(ChangeSet& set) : query("select f0 from q") {
        std::vector<tables::AnswerField> fields;
        for (int i = 0; i < kFields; ++i)
            fields.push_back({"f" + std::to_string(i), tables::kFieldInt64 | (i == 0 ? (0x01 << 16) : 0), 8});
        tables::AnswerTable base("q", tables::kTableRowMap, fields),
            changed("q", tables::kTableRowMap, fields);
        // One copy for all rows, which requires the answer table to lay its fields out as the set
        // does, 160 packed bytes per row.
        std::memcpy(base.AddRows(static_cast<uint32_t>(set.rows)), set.base.data(), set.base.size());
        std::memcpy(changed.AddRows(static_cast<uint32_t>(set.rows)), set.changed.data(), set.changed.size());
        const uint16_t reqId = query.reqId;
        tables::AnswerBuilder::Options options;
        options.key_field = 0;
        tables::AnswerBuilder builder(options);
        auto framed = connect_test::CommittedQuery::Framed;
        // The order of these builder calls matters. Update is given only the new table, so the
        // change is relative to the one built before: base in full, then base to changed, then
        // changed back to base. The second push ends where the first begins, so the pair can be
        // replayed endlessly.
        first = framed(builder.Full(reqId, base));
        pushes[0] = framed(builder.Update(reqId, changed));
        pushes[1] = framed(builder.Update(reqId, base));
        packet = connection::SDBQueryDataPacket::initQuery("q", "", nullptr, 0, nullptr);
        take(first);
    }
    // The client has to decode the bytes first; doReceive then reads the result from its group.
    // The other way round the packet would merge the answer before this one.
    void take(const tables::AnswerBytes& answer) {
        query.receive(answer);
        packet->doReceive(query.group.get(), nullptr, 0);
        packet->updateTbDataWithTimerChangeCounter(true);
    }
    size_t step() {
        take(pushes[next]);
        // Switches between 0 and 1. Each push fits only the version that the other leaves behind,
        // so neither may be skipped or repeated.
        next ^= 1;
        return packet->getTablePacket()->updatedCells().size();
    }
    connect_test::CommittedQuery query;
    tables::AnswerBytes first, pushes[2];
    std::shared_ptr<connection::SDBQueryDataPacket> packet;
    int next = 0;
};

// The changed rows' raw records, one after another, as one LZ4 block: the least a push of them could
// cost to unpack.
struct Lz4Rows {
    // out takes its size from raw, which works because raw is declared before it. 1,000 changed
    // rows make 160,000 bytes.
    explicit Lz4Rows(const ChangeSet& set) : raw(set.changedRows.size() * kRecordSize), out(raw.size()) {
        for (size_t i = 0; i < set.changedRows.size(); ++i)
            std::memcpy(raw.data() + i * kRecordSize, set.changed.data() + set.changedRows[i] * kRecordSize,
                        kRecordSize);
        block = tables::CompressDataLz4(raw.data(), static_cast<uint32_t>(raw.size()), &blockSize);
    }
    ~Lz4Rows() { free(block); }
    // The block is freed in the destructor, so a copy would free it a second time.
    Lz4Rows(const Lz4Rows&) = delete;
    Lz4Rows& operator=(const Lz4Rows&) = delete;
    bool step() {
        const bool ok =
            tables::DecompressDataLz4Into(block, blockSize, out.data(), static_cast<uint32_t>(out.size()));
        benchmark::DoNotOptimize(out.data());
        return ok;
    }
    std::vector<uint8_t> raw, out;
    uint8_t* block = nullptr;
    uint32_t blockSize = 0;
};

void BM_PushRatios(benchmark::State& state) {
    for (auto _ : state) {
        for (int rows : {5000, 100000}) {
            ChangeSet set(rows);
            PushLoop push(set);
            Lz4Rows lz4(set);
            // This trial step already brings the received table to the changed version; the
            // measured steps carry on from there.
            if (push.step() != static_cast<size_t>(set.changedCells)) {
                state.SkipWithError("the push did not mark the changed cells");
                return;
            }
            // The step runs before the comparison, as || evaluates its left side first, so out is
            // filled by the time it is compared with raw.
            if (!lz4.step() || lz4.out != lz4.raw) {
                state.SkipWithError("LZ4 did not give the changed rows back");
                return;
            }
            bench::Report("1% push decoded and merged, " + std::to_string(rows) + " rows",
                          "LZ4 decompression of the " + std::to_string(set.changedRows.size()) +
                              " changed rows' raw records",
                          bench::Measure([&] { push.step(); }, [&] { lz4.step(); }), bench::AtMost(3));
            // For scale: microseconds of each side, and the bytes each unpacks.
            const std::string n = std::to_string(rows);
            state.counters["push_us_" + n] = bench::Millis([&] { push.step(); }, 5, 100).median * 1e3;
            state.counters["lz4_us_" + n] = bench::Millis([&] { lz4.step(); }, 5, 100).median * 1e3;
            // Counts the framed push from base to changed, not the one back.
            state.counters["push_bytes_" + n] = static_cast<double>(push.pushes[0].size());
            state.counters["lz4_bytes_" + n] = static_cast<double>(lz4.blockSize);
        }
    }
}
BENCHMARK(BM_PushRatios)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
