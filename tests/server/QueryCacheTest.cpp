// Queries kept in the client's local cache, over the real link through the platform client facade:
// the first run leaves the cache files, a later run sends what its cache holds and gets an answer that
// refers to it, and a damaged cache file is dropped and fetched again.
#include <gtest/gtest.h>

#include <functional>

#include "connect/SDBQueryEngine.h"
#include "market/MarketStore.h"
#include "market/QueryExecutor.h"
#include "tables/CSqlEngineClientGroupImpWithMerge.h"
#include "tests/connect/FacadeTestUtil.h"
#include "tests/tables/CacheTestUtil.h"

using facadetest::Feed;
using facadetest::GroupPtr;
using nettest::WaitFor;

namespace {

constexpr int kChannel = 40;
const char* kCachedQuotes = "select zelkcode, name, match, high, low, volume from md.quote cache 'ON'";

dataserver::ServerOptions MarketOptions() {
    dataserver::ServerOptions o;
    o.market = true;
    o.generateMarket = true;  // seeded and independent of the package cache
    o.generatedStocks = 300;
    o.simPeriod = std::chrono::milliseconds(0);  // ticks by hand
    return o;
}

tables::AnswerTable Current(facadetest::FacadeFixture& f, const char* statement) {
    dataserver::QueryExecutor executor(*f.server->market());
    return dataserver::QueryService::ToAnswerTable(executor.execute(statement));
}

tables::CSqlEngineClientImp* Query(tables::CSqlEngineClientGroup* group, int slot = 0) {
    return static_cast<tables::CSqlEngineClientImp*>(group->GetQuery(slot));
}

// The cache key of slot 0's server statement (the digest of its text).
std::string Key(tables::CSqlEngineClientGroup* group) {
    auto* inner = static_cast<tables::CSqlEngineClientGroupImpWithMerge*>(group)->inner();
    return static_cast<tables::CSqlEngineClientImp*>(inner->GetQuery(0))->cache_key_;
}

class QueryCache : public ::testing::Test {
  protected:
    QueryCache() : f(MarketOptions()) {}
    void SetUp() override { ASSERT_TRUE(f.connect()); }

    // Commits a group holding `statement` on a channel of its own and feeds it the answer; the answer
    // block's size.
    size_t Open(GroupPtr* group, const char* statement) {
        group->reset(tables::CreateSqlEngineClientGroup(10, 1));  // merging groups use the cache
        (*group)->SetQuery(0, statement);
        const int channel = kChannel + channels++;
        const size_t index = f.client->count(f.client->blocks);
        int sent = 0;
        const size_t events = f.client->count(f.client->vconEvents);  // the login's connection is one
        int rc = f.client->CommitQuery(channel, group->get(), &sent, nullptr, nullptr);
        if (rc == HalvexBase::INetHalvexClient::kWaitingForVConn) {
            EXPECT_TRUE(WaitFor([&] { return f.client->count(f.client->vconEvents) > events; }));
            rc = f.client->CommitQuery(channel, group->get(), &sent, nullptr, nullptr);
        }
        EXPECT_EQ(rc, 0);
        std::vector<uint8_t> block = f.client->block(index);
        EXPECT_TRUE(Feed(group->get(), block, channel));
        return block.size();
    }
    // Ends the channel's group on the server, so that ticks push to the channels still open.
    void Close(tables::CSqlEngineClientGroup* group, int channel) {
        const uint64_t closes = f.server->stats().queryCloses.load();
        int sent = 0;
        f.client->CloseQuery(channel, group, &sent);
        ASSERT_TRUE(WaitFor([&] { return f.server->stats().queryCloses.load() > closes; }));
    }

    CacheFolder folder;  // outlives the server and the client
    facadetest::FacadeFixture f;
    int channels = 0;
};

TEST_F(QueryCache, SecondRunGetsAnAnswerReferringToTheCacheAndStaysCurrent) {
    const tables::AnswerTable first = Current(f, kCachedQuotes);
    ASSERT_GT(first.row_count(), 100u);
    size_t full = 0;
    std::string key;
    {
        GroupPtr group;
        full = Open(&group, kCachedQuotes);
        tables::CSqlEngineClientImp* q = Query(group.get());
        EXPECT_EQ(q->GetUpdateStatus(), tables::kUpdateFullTable);
        facadetest::ExpectHolds(q, first);
        key = Key(group.get());
        ASSERT_EQ(key.size(), 32u);
        EXPECT_TRUE(folder.Exists(tables::LocalCacheManager::kIndexFileName));
        EXPECT_TRUE(folder.Exists(key));
        Close(group.get(), kChannel);
    }
    // A new client process against the same server and folder.
    folder.NewProcess();
    GroupPtr group;
    const size_t cached = Open(&group, kCachedQuotes);
    tables::CSqlEngineClientImp* q = Query(group.get());
    EXPECT_EQ(q->GetUpdateStatus(), tables::kUpdateFullTable) << (q->GetErrorInfo() ? q->GetErrorInfo() : "");
    facadetest::ExpectHolds(q, first);
    EXPECT_LT(cached * 10, full);  // references instead of rows

    // The server knows what the client holds now: a tick pushes only the changes, and they apply.
    const size_t push = f.client->count(f.client->blocks);
    ASSERT_EQ(f.server->simulatorTick(), 1u);
    ASSERT_TRUE(Feed(group.get(), f.client->block(push), kChannel + 1));
    EXPECT_EQ(q->GetUpdateStatus(), tables::kUpdateChanged);
    const tables::AnswerTable moved = Current(f, kCachedQuotes);
    facadetest::ExpectHolds(q, moved);

    // The pushed changes went into the cache too: the next run again gets references only.
    Close(group.get(), kChannel + 1);
    group.reset();
    folder.NewProcess();
    GroupPtr again;
    EXPECT_LT(Open(&again, kCachedQuotes) * 10, full);
    facadetest::ExpectHolds(Query(again.get()), moved);

    // A cache that no longer matches what the server has is never taken as current.
    Close(again.get(), kChannel + 2);
    again.reset();
    folder.NewProcess();
    f.server->simulatorTick(3);
    GroupPtr later;
    EXPECT_GT(Open(&later, kCachedQuotes) * 2, full);
    facadetest::ExpectHolds(Query(later.get()), Current(f, kCachedQuotes));
}

// Damaged data files are found when the cache is bound, removed, and the answer fetched in full.
TEST_F(QueryCache, DamagedCacheFilesAreDiscardedAndRefetched) {
    const tables::AnswerTable table = Current(f, kCachedQuotes);
    std::string key, good;
    size_t full = 0;
    {
        GroupPtr group;
        full = Open(&group, kCachedQuotes);
        key = Key(group.get());
        good = folder.Read(key);
        ASSERT_FALSE(good.empty());
    }
    const struct {
        const char* what;
        std::function<std::string(std::string)> damage;
    } cases[] = {
        {"truncated", [](std::string s) { return s.substr(0, s.size() / 2); }},
        {"wrong magic", [](std::string s) { return s.replace(0, 2, "zz"); }},
        {"trailing bytes", [](std::string s) { return s + "xyz"; }},
        {"empty", [](std::string) { return std::string(); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        folder.Write(key, k.damage(good));
        folder.NewProcess();
        GroupPtr group;
        const size_t size = Open(&group, kCachedQuotes);
        tables::CSqlEngineClientImp* q = Query(group.get());
        EXPECT_EQ(q->GetUpdateStatus(), tables::kUpdateFullTable);
        facadetest::ExpectHolds(q, table);
        EXPECT_GT(size * 2, full);          // the rows came again
        EXPECT_EQ(folder.Read(key), good);  // written anew from the full answer
    }
}

// Four finished days of 3 rows each and a current day of 4 rows, as a series table.
tables::AnswerTable DayTable(int changed_day = -1) {
    tables::AnswerTable t("md.kline", tables::kTableSeries,
                          {{"date", tables::kFieldDate, 4}, {"close", tables::kFieldInt64, 8}});
    const int32_t days[] = {20240102, 20240103, 20240104, 20240105, 20240108};
    for (int d = 0; d < 5; ++d) {
        t.dates.emplace_back(days[d], d == changed_day ? 9 : 1, 1 + 3 * d);
        for (int i = 0; i < (d < 4 ? 3 : 4); ++i) {
            uint8_t* r = d < 4 ? t.AddFixedRow() : t.AddRow();
            t.SetInt(r, 0, days[d]);
            t.SetInt(r, 1, 100 * d + i + (d == changed_day ? 50 : 0));
        }
    }
    return t;
}

TEST_F(QueryCache, DayHistoriesTravelOnlyTheDaysTheCacheLacks) {
    const char* query = "select row 1 to 16 date, close from md.kline cache 'ON'";
    ASSERT_TRUE(f.server->setAnswer(query, DayTable()));
    GroupPtr first;
    const size_t full = Open(&first, query);
    facadetest::ExpectHolds(Query(first.get()), DayTable());
    ASSERT_EQ(Query(first.get())->fixed_buffer_records_, 12u);

    // One finished day changed on the server: it travels again, the others by date.
    const tables::AnswerTable changed = DayTable(2);
    ASSERT_TRUE(f.server->setAnswer(query, changed));
    GroupPtr second;
    const size_t cached = Open(&second, query);
    tables::CSqlEngineClientImp* q = Query(second.get());
    EXPECT_EQ(q->GetUpdateStatus(), tables::kUpdateFullTable) << (q->GetErrorInfo() ? q->GetErrorInfo() : "");
    EXPECT_LT(cached, full);
    facadetest::ExpectHolds(q, changed);
    ASSERT_EQ(q->fixed_buffer_records_, changed.fixed_count());
    const size_t size = static_cast<size_t>(changed.record_size());
    EXPECT_EQ(0, memcmp(q->fixed_buffer_, changed.fixed_rows(), changed.fixed_count() * size));
}

// The terminal's cache folder setting reaches the local query cache, which keeps its files there.
TEST(QueryCacheFolder, TheEngineSettingMovesTheCacheFolder) {
    CacheFolder first, second;
    connection::SDBQueryEngine::setSQLEngineQueryCacheDir(second.path().c_str());
    EXPECT_EQ(connection::SDBQueryEngine::queryCacheDir(), second.path());
    EXPECT_EQ(tables::LocalCacheManager::getInstance()->GetCacheFileDir(), second.path());
    tables::LocalCacheManager::getInstance()->CreateOrGetLocalCacheBySql("SELECT a FROM t1", "", nullptr);
    EXPECT_TRUE(second.Exists(tables::LocalCacheManager::kIndexFileName));
    EXPECT_FALSE(first.Exists(tables::LocalCacheManager::kIndexFileName));
    connection::SDBQueryEngine::setSQLEngineQueryCacheDir(nullptr);
}

}  // namespace
