// Opening a 5,000-row quote query the client keeps in its local cache: from the server over loopback
// without a cache, from the server with the cache's pack (an answer that refers to the cached rows), and
// from the cache alone while another query keeps it current.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "BlockClient.h"
#include "DataServer.h"
#include "connect/HalvexClientNet.h"
#include "connect/ZsdbPacket.h"
#include "net/ClientConfig.h"
#include "net/ILog4zManager.h"
#include "tables/CSqlEngineClient.h"
#include "tables/CSqlEngineClientGroup.h"
#include "tables/CSqlEngineClientImp.h"
#include "tables/LocalCacheManager.h"

namespace {

const char* kPlain =
    "select row 1 to 5000 zelkcode, name, preclose, open, high, low, match, volume, amount from md.quote";
const char* kCached =
    "select row 1 to 5000 zelkcode, name, preclose, open, high, low, match, volume, amount from md.quote "
    "cache 'ON'";
constexpr int kRows = 5000;

using CacheClient = benchserver::BlockClient;

// One server, client and cache folder for the whole run.
struct Setup {
    std::string folder;
    std::unique_ptr<dataserver::DataServer> server;
    std::unique_ptr<CacheClient> client;
    std::string error;

    Setup() {
        halvex::log4z::ILog4zManager::getInstance().setLoggerDisplay(0, false);
        std::string pattern = (std::filesystem::temp_directory_path() / "hx_cachebench_XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            error = "no cache folder";
            return;
        }
        folder = pattern;
        tables::SetSqlEngineQueryCacheDir(folder.c_str());
        dataserver::ServerOptions options;
        options.market = true;
        options.generateMarket = true;
        options.generatedStocks = 4995;  // with the indices, 5,000 rows
        options.simPeriod = std::chrono::milliseconds(0);
        server = std::make_unique<dataserver::DataServer>(options);
        if (!server->start(error)) return;
        client = std::make_unique<CacheClient>(HalvexBase::CreateClientConfig("127.0.0.1", server->port()));
        error = client->openQuoteLink();
    }
    ~Setup() {
        client.reset();
        server.reset();
        tables::LocalCacheManager::DestroyInstance();
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
    bool ok() const { return client && error.empty(); }

    // Opens the statement in a new group over the network; null when no full table came.
    tables::CSqlEngineClientGroup* open(const char* statement, int channel) {
        tables::CSqlEngineClientGroup* group = tables::CreateSqlEngineClientGroup(10, 1);
        group->SetQuery(0, statement);
        int sent = 0;
        if (client->CommitQuery(channel, group, &sent, nullptr, nullptr) != 0 ||
            !client->feed(group, channel) || group->GetQuery(0)->GetRecordCount() != kRows) {
            tables::ReleaseSqlEngineClientGroup(group);
            return nullptr;
        }
        return group;
    }
    void close(tables::CSqlEngineClientGroup* group, int channel) {
        int sent = 0;
        client->CloseQuery(channel, group, &sent);
        tables::ReleaseSqlEngineClientGroup(group);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_OpenQuotesFromServer(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok()) return state.SkipWithError(s.error.c_str());
    for (auto _ : state) {
        tables::CSqlEngineClientGroup* group = s.open(kPlain, 50);
        if (!group) return state.SkipWithError("quote list not answered");
        s.close(group, 50);
    }
}
BENCHMARK(BM_OpenQuotesFromServer)->UseRealTime()->Unit(benchmark::kMillisecond);

// The cache holds the rows: the server sends references to them.
void BM_OpenCachedQuotesWithPack(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok()) return state.SkipWithError(s.error.c_str());
    tables::CSqlEngineClientGroup* warm = s.open(kCached, 51);  // fills the cache
    if (!warm) return state.SkipWithError("quote list not answered");
    s.close(warm, 51);
    for (auto _ : state) {
        tables::CSqlEngineClientGroup* group = s.open(kCached, 52);
        if (!group) return state.SkipWithError("cached quote list not answered");
        s.close(group, 52);
    }
}
BENCHMARK(BM_OpenCachedQuotesWithPack)->UseRealTime()->Unit(benchmark::kMillisecond);

// Another query keeps the cache current: the table comes from the cache at commit.
void BM_OpenCachedQuotesFromCache(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok()) return state.SkipWithError(s.error.c_str());
    tables::CSqlEngineClientGroup* keeper = s.open(kCached, 53);
    if (!keeper) return state.SkipWithError("quote list not answered");
    for (auto _ : state) {
        tables::CSqlEngineClientGroup* group = tables::CreateSqlEngineClientGroup(10, 1);
        group->SetQuery(0, kCached);
        int32_t length = 0, served[10], count = 0;
        group->CommitEx(&length, served, &count);
        if (count != 1 || group->GetQuery(0)->GetRecordCount() != kRows) {
            tables::ReleaseSqlEngineClientGroup(group);
            state.SkipWithError("not served from the cache");
            break;
        }
        tables::ReleaseSqlEngineClientGroup(group);
    }
    s.close(keeper, 53);
}
BENCHMARK(BM_OpenCachedQuotesFromCache)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
