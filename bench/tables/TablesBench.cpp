// A 5,000-row x 20-column quote table through the record codec: the whole table against nothing,
// then a frame in which 1% of the cells changed; LZ4 inflation of the same bytes is the yardstick.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "tables/TableCodec.h"

namespace {

constexpr int kRows = 5000;
constexpr int kCols = 20;

// des keeps a pointer into fields, so fields must not grow once des is set, and a copy of this
// struct would still point at the first one's fields.
struct QuoteTable {
    std::vector<tables::TableFieldBaseInfo> fields;
    tables::RecordDesInfo des{};
    std::vector<uint8_t> before, after;  // two frames of the same rows

    QuoteTable() {
        // code, name, date, time, then prices, volumes and counters.
        const int types[kCols] = {83, 82, 1,  7,  18, 18, 18, 18, 18, 18,
                                  39, 39, 18, 37, 37, 18, 18, 44, 42, 17};
        const int widths[kCols] = {12, 16, 4, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 4, 4, 8, 8, 8, 4, 4};
        int offset = 0;
        for (int i = 0; i < kCols; ++i) {
            tables::TableFieldBaseInfo f{};
            f.type = types[i];
            f.width = widths[i];
            f.offset = offset;
            f.format = 3;
            // Columns are packed without padding: 12 + 16 + 4 + 8 puts the first price at 40, and
            // the total after the last column is 152.
            offset += widths[i];
            fields.push_back(f);
        }
        for (int i = 4; i < 10; ++i) {
            fields[i].has_flag = 1;
            // The flag bytes follow the columns: column 4 has its flag at 152 and column 9 at 157,
            // which makes the record 158 bytes.
            fields[i].flag_offset = static_cast<uint32_t>(offset + i - 4);
        }
        des = tables::RecordDesInfo{fields.data(), kCols, offset + 6, offset, 6, 0};
        before.assign(static_cast<size_t>(kRows) * des.record_size, 0);
        std::mt19937 rng(42);
        for (int r = 0; r < kRows; ++r) {
            uint8_t* row = &before[static_cast<size_t>(r) * des.record_size];
            // The literal offsets 0, 12, 28 and 32 are the running sums of the first widths and
            // must change with them.
            snprintf(reinterpret_cast<char*>(row), 12, "%06d.SH", 600000 + r);
            snprintf(reinterpret_cast<char*>(row + 12), 16, "Name %d", r);
            int32_t date = 20240105;
            memcpy(row + 28, &date, 4);
            int64_t t = 34200000 + r * 10;
            memcpy(row + 32, &t, 8);
            for (int i = 4; i < kCols; ++i) {
                int64_t v = 1000000000 + static_cast<int64_t>(rng() % 100000) * 1000000;
                // memcpy is needed because a 158-byte record leaves many 8-byte cells unaligned; a
                // 4-byte column takes just the first four bytes of v.
                memcpy(row + fields[i].offset, &v, fields[i].width);
            }
        }
        after = before;
        // 1,000 draws out of 100,000 cells. Each draw adds the same step, so a cell drawn twice
        // still differs from before.
        for (int k = 0; k < kRows * kCols / 100; ++k) {
            int r = static_cast<int>(rng() % kRows), i = 4 + static_cast<int>(rng() % (kCols - 4));
            uint8_t* cell = &after[static_cast<size_t>(r) * des.record_size + fields[i].offset];
            int64_t v = 0;
            memcpy(&v, cell, fields[i].width);
            v += 10000;
            memcpy(cell, &v, fields[i].width);
        }
    }

    // Each row against its own previous version (or zeros).
    size_t Encode(const std::vector<uint8_t>& rows, const std::vector<uint8_t>* old,
                  std::vector<uint8_t>& out) const {
        // p is the write position and, at the end, the length of the frame. out must already have
        // room for the worst case, since nothing here checks or grows it.
        size_t p = 0;
        const int bm = kCols / 8 + 1;
        for (int r = 0; r < kRows; ++r) {
            size_t at = static_cast<size_t>(r) * des.record_size;
            int n =
                tables::CompressRecordByInc(&rows[at], old ? &(*old)[at] : nullptr, &des, nullptr, nullptr,
                                            nullptr, &out[p], tables::kCodecExactPrices, nullptr, nullptr);
            // A row for which the encoder returns 0 still takes bm bytes in the frame, 20 / 8 + 1
            // = 3, so that the decoder finds the next row in its place.
            p += static_cast<size_t>(n ? n : bm);
        }
        return p;
    }
    bool Decode(const std::vector<uint8_t>& in, size_t length, const std::vector<uint8_t>* old,
                std::vector<uint8_t>& rows) const {
        const uint8_t* p = in.data();
        // end comes from length, not in.size(), because the buffer is sized for the worst case and
        // its tail holds no rows.
        const uint8_t* end = p + length;
        for (int r = 0; r < kRows; ++r) {
            size_t at = static_cast<size_t>(r) * des.record_size;
            int n = tables::DeCompressRecordByInc(&rows[at], old ? &(*old)[at] : nullptr, &des, nullptr,
                                                  nullptr, nullptr, p, end, tables::kCodecExactPrices);
            // A negative result ends the frame: without a byte count the start of the next row is
            // unknown.
            if (n < 0) return false;
            p += n;
        }
        return true;
    }
};

const QuoteTable& Table() {
    static QuoteTable table;
    return table;
}

void Encode(benchmark::State& state, bool changes) {
    const QuoteTable& t = Table();
    std::vector<uint8_t> out(tables::RecordEncodeBound(&t.des, tables::kCodecExactPrices) * kRows);
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = changes ? t.Encode(t.after, &t.before, out) : t.Encode(t.before, nullptr, out);
        benchmark::DoNotOptimize(out.data());
    }
    // The library multiplies the value by the iteration count and divides by the time, so 100,000
    // cells stand for one frame.
    state.counters["cells/s"] =
        benchmark::Counter(double(kRows) * kCols, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = double(bytes);
}

void Decode(benchmark::State& state, bool changes) {
    const QuoteTable& t = Table();
    std::vector<uint8_t> in(tables::RecordEncodeBound(&t.des, tables::kCodecExactPrices) * kRows);
    // The old frame chosen here must be the one given to Decode() below, because the changes only
    // make sense against it.
    size_t length = changes ? t.Encode(t.after, &t.before, in) : t.Encode(t.before, nullptr, in);
    // The copy serves to size rows. Old values come from t.before and not from rows, so each
    // iteration decodes the same change.
    std::vector<uint8_t> rows = t.before;
    for (auto _ : state) {
        if (!t.Decode(in, length, changes ? &t.before : nullptr, rows)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["cells/s"] =
        benchmark::Counter(double(kRows) * kCols, benchmark::Counter::kIsIterationInvariantRate);
}

void Lz4Inflate(benchmark::State& state, bool changes) {
    const QuoteTable& t = Table();
    std::vector<uint8_t> in(tables::RecordEncodeBound(&t.des, tables::kCodecExactPrices) * kRows);
    size_t length = changes ? t.Encode(t.after, &t.before, in) : t.Encode(t.before, nullptr, in);
    uint32_t size = 0;
    // LZ4 packs the encoded frame, not the raw rows, and does so once; the loop times the
    // inflation and the freeing of its result.
    uint8_t* block = tables::CompressDataLz4(in.data(), static_cast<uint32_t>(length), &size);
    for (auto _ : state) {
        uint32_t n = 0;
        uint8_t* out = tables::DecompressDataLz4(block, size, &n);
        benchmark::DoNotOptimize(out);
        free(out);
    }
    free(block);
    state.counters["cells/s"] =
        benchmark::Counter(double(kRows) * kCols, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["lz4 bytes"] = double(size);
}

BENCHMARK_CAPTURE(Encode, full, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Decode, full, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Lz4Inflate, full, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Encode, one_percent, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Decode, one_percent, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Lz4Inflate, one_percent, true)->Unit(benchmark::kMicrosecond);

}  // namespace
