// Answers of a 5,000-row x 20-column quote table through the query client: the full answer (metadata and
// every row) and a push in which 1% of the cells changed, decoded and built. The full decode is also timed
// against LZ4 rebuilding the same raw records (bench/Ratio.h).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>

#include "bench/Ratio.h"
#include "tables/AnswerBuilder.h"
#include "tables/CSqlEngineClientImp.h"
#include "tables/TableCodec.h"

namespace {

constexpr int kRows = 5000;

// The two tables hold the same rows with about 1% of the cells different. push leads from before
// to after and push_back leads back again, so a client that holds before can take the pair over
// and over.
struct QuoteAnswers {
    tables::AnswerTable before{"md.quote", tables::kTableRowMap, Fields()};
    tables::AnswerTable after{"md.quote", tables::kTableRowMap, Fields()};
    tables::AnswerBytes full, push, push_back;

    // The order here fixes the column numbers used below: 0 to 3 are the text, date and time
    // columns, 4 to 19 the sixteen numeric ones. Of those, f9, f10, f14 and f15 are 4 bytes wide
    // and the rest 8.
    static std::vector<tables::AnswerField> Fields() {
        std::vector<tables::AnswerField> f = {{"code", tables::kFieldCCode, 12},
                                      {"name", tables::kFieldText, 16},
                                      {"date", tables::kFieldDate, 4},
                                      {"time", tables::kFieldLtcMillisecond, 8}};
        const int32_t types[16] = {18, 18, 18, 18, 18, 18, 39, 39, 18, 37, 37, 18, 18, 44, 42, 17};
        for (int i = 0; i < 16; ++i)
            f.push_back({"f" + std::to_string(i), types[i],
                         types[i] == 37 || types[i] == 42 || types[i] == 17 ? 4 : 8, i < 6, 3});
        return f;
    }

    // The fixed seed gives every run the same tables, since the standard defines the output of
    // mt19937, so packet sizes can be compared between runs.
    QuoteAnswers() {
        std::mt19937 rng(42);
        for (int r = 0; r < kRows; ++r) {
            uint8_t* row = before.AddRow();
            before.SetText(row, 0, std::to_string(600000 + r) + ".SH");
            before.SetText(row, 1, "Name " + std::to_string(r));
            before.SetInt(row, 2, 20240105);
            before.SetInt(row, 3, 34200000 + r * 10);
            // The cast makes the product 64-bit: the largest draw gives 99,999 * 1,000,000 =
            // 99,999,000,000, far past 32 bits.
            for (int i = 4; i < 20; ++i)
                before.SetInt(row, i, 1000000000 + int64_t(rng() % 100000) * 1000000);
            for (int i = 4; i < 10; ++i) before.SetFlag(row, i, 0x30);
        }
        after = before;
        // 5,000 * 20 / 100 gives 1,000 draws for 100,000 cells. A cell drawn twice is raised
        // twice, so the number of distinct changed cells can be a little lower.
        for (int k = 0; k < kRows * 20 / 100; ++k) {
            uint32_t r = rng() % kRows;
            int i = 4 + static_cast<int>(rng() % 16);
            after.SetInt(after.row(r), i, after.GetInt(after.row(r), i) + 1000000 * int64_t(1 + rng() % 50));
        }
        // One builder makes all three in this order: Update() gets only the new table, so what it
        // compares with is left from the call before. The request number 1 is the same throughout.
        tables::AnswerBuilder b;
        full = b.Full(1, before);
        push = b.Update(1, after);
        push_back = b.Update(1, before);
    }
};

const QuoteAnswers& Answers() {
    static const QuoteAnswers answers;
    return answers;
}

void DecodeFull(benchmark::State& state) {
    const QuoteAnswers& a = Answers();
    tables::CSqlEngineClientImp client;
    for (auto _ : state) {
        if (!client.HandleAnswerPacket(a.full.data(), static_cast<int>(a.full.size())))
            state.SkipWithError("refused");
        benchmark::DoNotOptimize(client.last_buffer_);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * a.full.size()));
    state.counters["answer_bytes"] = static_cast<double>(a.full.size());
}

void DecodeOnePercentPush(benchmark::State& state) {
    const QuoteAnswers& a = Answers();
    tables::CSqlEngineClientImp client;
    // The push carries changes only, so the client needs the full rows first; this decode is not
    // timed.
    client.HandleAnswerPacket(a.full.data(), static_cast<int>(a.full.size()));
    for (auto _ : state) {
        // There and back, so that every push meets the rows it was made for.
        if (!client.HandleAnswerPacket(a.push.data(), static_cast<int>(a.push.size())) ||
            !client.HandleAnswerPacket(a.push_back.data(), static_cast<int>(a.push_back.size())))
            state.SkipWithError("refused");
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["push_bytes"] = static_cast<double>(a.push.size());
}

void BuildFull(benchmark::State& state) {
    const QuoteAnswers& a = Answers();
    for (auto _ : state) {
        // A new builder each time has no earlier table to compare with; making and destroying it
        // is part of the time.
        tables::AnswerBuilder b;
        benchmark::DoNotOptimize(b.Full(1, a.before));
    }
}

void BuildOnePercentPush(benchmark::State& state) {
    const QuoteAnswers& a = Answers();
    tables::AnswerBuilder b;
    b.Full(1, a.before);
    for (auto _ : state) {
        // The two tables take turns, since passing the same one twice would leave the second call
        // with no changes to find.
        benchmark::DoNotOptimize(b.Update(1, a.after));
        benchmark::DoNotOptimize(b.Update(1, a.before));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

void DecodeRatio(benchmark::State& state) {
    const QuoteAnswers& a = Answers();
    const size_t raw = static_cast<size_t>(a.before.row_count()) * static_cast<size_t>(a.before.record_size());
    uint32_t block_size = 0;
    // Compressed once, outside the measured code; block stays alive for every run of the second
    // lambda and is freed at the end.
    uint8_t* block = tables::CompressDataLz4(a.before.rows(), static_cast<uint32_t>(raw), &block_size);
    tables::CSqlEngineClientImp client;
    for (auto _ : state) {
        bench::Report("decode of a 5,000 x 20 quote answer", "LZ4 decompression of the same raw records",
                      bench::Measure(
                          [&] {
                              if (!client.HandleAnswerPacket(a.full.data(), static_cast<int>(a.full.size())))
                                  state.SkipWithError("refused");
                          },
                          [&] {
                              uint32_t n = 0;
                              uint8_t* out = tables::DecompressDataLz4(block, block_size, &n);
                              // A short result would make LZ4 look faster than it is, so the
                              // length must match the raw records exactly.
                              if (n != raw) state.SkipWithError("lz4 failed");
                              benchmark::DoNotOptimize(out);
                              free(out);
                          }),
                      bench::AtMost(3));
    }
    free(block);
}

}  // namespace

BENCHMARK(DecodeRatio)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeFull)->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeOnePercentPush)->Unit(benchmark::kMicrosecond);
BENCHMARK(BuildFull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BuildOnePercentPush)->Unit(benchmark::kMicrosecond);
