// Opening a 5,000-row x 20-column cached quote query: from the local cache held in memory (a full-cache
// hit), from its data file in a new process (the file read plus an answer that refers to every cached
// row), and, for comparison, building and decoding the full answer in-process. The comparison over
// loopback needs the data server's cache wiring and is measured there.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "tables/AnswerBuilder.h"
#include "tables/CSqlEngineClientImp.h"
#include "tables/LocalCacheManager.h"
#include "tables/LocalCacheOneVersion.h"
#include "zsql/splitter.h"

namespace {

constexpr int kRows = 5000;
const char* kQuery = "select row 1 to 5000 * from md.quote cache 'ON'";

std::vector<tables::AnswerField> Fields() {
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

struct CachedQuote {
    tables::AnswerTable table{"md.quote", tables::kTableRowMap, Fields()};
    std::string folder;
    std::string text;

    CachedQuote() {
        std::mt19937 rng(42);
        for (int r = 0; r < kRows; ++r) {
            uint8_t* row = table.AddRow();
            table.SetText(row, 0, std::to_string(600000 + r) + ".SH");
            table.SetText(row, 1, "Name " + std::to_string(r));
            table.SetInt(row, 2, 20240105);
            table.SetInt(row, 3, 34200000 + r * 10);
            for (int i = 4; i < 20; ++i) table.SetInt(row, i, 1000 + static_cast<int64_t>(rng() % 100000));
        }
        table.data_ver = 3;
        std::string pattern = (std::filesystem::temp_directory_path() / "hx_cache_bench_XXXXXX").string();
        folder = mkdtemp(pattern.data()) ? pattern : "";
        NewProcess();
        // One live answer fills the cache and its data file.
        zsql::splitter_s* tree = zsql::splitter_create(kQuery);
        text = zsql::splitter_to_text(tree, 1);
        tables::CSqlEngineClientImp client(tree, text.c_str(), true);
        zsql::splitter_free(tree);
        tables::AnswerBytes full = tables::WithCacheHead(
            tables::AnswerBuilder().Full(client.GetReqID(), table), tables::kRowTableVersionDyn, 1);
        client.HandleAnswerPacket(full.data(), static_cast<int>(full.size()));
    }
    ~CachedQuote() {
        tables::LocalCacheManager::DestroyInstance();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    void NewProcess() const {
        tables::LocalCacheManager::DestroyInstance();
        tables::LocalCacheManager::getInstance()->SetCacheFileDir(folder);
    }
};

CachedQuote& Fixture() {
    static CachedQuote fixture;
    return fixture;
}

// A full-cache hit: metadata, descriptors and rows copied out of the cache.
void BM_CachedQuoteFromMemoryCache(benchmark::State& state) {
    CachedQuote& f = Fixture();
    f.NewProcess();
    auto proxy =
        tables::LocalCacheManager::getInstance()->CreateOrGetLocalCacheBySql(f.text, "'ON'", nullptr);
    for (auto _ : state) {
        tables::CSqlEngineClientImp client;
        if (!client.LoadFromCache(proxy, f.text.c_str(), 1, kRows, kRows)) state.SkipWithError("not cached");
        int count = 0;
        benchmark::DoNotOptimize(client.GetRecords(&count));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_CachedQuoteFromMemoryCache);

// A new process: the index and data file read, the range request, and an answer that refers to every
// cached row.
void BM_CachedQuoteFromDataFile(benchmark::State& state) {
    CachedQuote& f = Fixture();
    size_t answer_bytes = 0;
    for (auto _ : state) {
        f.NewProcess();
        zsql::splitter_s* tree = zsql::splitter_create(kQuery);
        tables::CSqlEngineClientImp client(tree, f.text.c_str(), true);
        zsql::splitter_free(tree);
        int n = 0;
        uint8_t* request = client.TakeCacheRequest(&n);
        tables::CachePack pack;
        tables::DecodeCachePack(request, static_cast<size_t>(n), &pack);
        free(request);
        tables::AnswerBuilder server;
        auto answer =
            server.OneVersionCacheAnswer(client.GetReqID(), f.table, tables::kRowTableVersionDyn, 1, pack);
        if (!answer || !client.HandleAnswerPacket(answer->data(), static_cast<int>(answer->size())))
            state.SkipWithError("cache answer refused");
        answer_bytes = answer ? answer->size() : 0;
    }
    state.counters["answer_bytes"] = static_cast<double>(answer_bytes);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_CachedQuoteFromDataFile);

// The same rows as a full answer built and decoded in-process (no cache, no network).
void BM_QuoteFullAnswerBuiltAndDecoded(benchmark::State& state) {
    CachedQuote& f = Fixture();
    size_t answer_bytes = 0;
    for (auto _ : state) {
        tables::AnswerBytes answer = tables::AnswerBuilder().Full(1, f.table);
        tables::CSqlEngineClientImp client;
        client.HandleAnswerPacket(answer.data(), static_cast<int>(answer.size()));
        answer_bytes = answer.size();
        benchmark::DoNotOptimize(client.last_buffer_);
    }
    state.counters["answer_bytes"] = static_cast<double>(answer_bytes);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_QuoteFullAnswerBuiltAndDecoded);

}  // namespace
