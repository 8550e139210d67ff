// The two kinds of local cache: merging answers, telling the server what they hold, answering ranges
// alone; and day histories served back to a query through cache answers.
#include <gtest/gtest.h>

#include <memory>

#include "AnswerTestUtil.h"
#include "CacheTestUtil.h"
#include "tables/CSqlEngineClientGroupImpWithMerge.h"
#include "tables/LocalCacheDayHis.h"
#include "tables/LocalCacheOneVersion.h"

namespace {

// A one-version answer of rows [first, last] of the quote table.
struct Answer {
    tables::AnswerTable table;
    tables::RowTableCacheInfo info;
    // Both ends count: Answer(51, 150) has 100 rows and starts at row 51.
    Answer(int32_t first, int32_t last, int32_t data_ver, int seed = 0)
        : table(QuoteTable(static_cast<uint32_t>(last - first + 1), data_ver, first, seed)) {
        info.head = tables::MakeCacheHead(tables::kRowTableVersionDyn, tables::kTableRowMap, 1);
        info.des = table.des();
        info.dsc_fields_num = 1;
        info.first_row = first;
        info.last_row = last;
        info.data_ver = data_ver;
        // More rows than these answers carry, so the cache does not reach the table's end unless a
        // test lowers this number.
        info.total_rows = 1000;
        // The rows come from the table in this object, so an Answer has to live as long as its
        // info is used. A temporary passed straight to UpdateCache lasts until that call returns.
        info.rows = table.rows();
    }
};

class OneVersionCache : public ::testing::Test {
  protected:
    OneVersionCache() {
        cache.Create("SELECT code FROM md.quote", &key, tables::kRowTableVersionDyn, tables::kTableRowMap);
    }

    // Declared first, so the cache manager has its folder before the cache is created and is torn
    // down after the cache.
    CacheFolder folder;
    tables::LocalCacheOneVersion cache;
    std::string key;
};

// When two ranges touch, the cache becomes their union; when they are apart, the one with more
// rows stays. In the overlap at the end, row 100 keeps its cached volume 10000 and only later rows
// are added. In the overlap at the start, row 120 takes the answer's 12001.
TEST_F(OneVersionCache, MergesAnswersOfTheSameVersion) {
    const struct {
        const char* what;
        int32_t cached_first, cached_last, first, last;
        int32_t want_first, want_last;
        int64_t probe, probe_volume;  // volume of the probed row after the merge (seed 1 marks answer rows)
        bool rewritten;
    } cases[] = {
        {"overlap at the end", 1, 100, 51, 150, 1, 150, 100, 100 * 100, true},
        {"overlap at the start", 101, 200, 1, 150, 1, 200, 120, 120 * 100 + 1, true},
        {"later rows, more of them", 1, 100, 301, 401, 301, 401, 301, 301 * 100 + 1, false},
        {"later rows, fewer", 1, 100, 301, 350, 1, 100, 50, 50 * 100, false},
        {"the same rows", 1, 100, 1, 100, 1, 100, 7, 7 * 100, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        tables::LocalCacheOneVersion c;
        c.Create("SELECT code FROM md.quote", nullptr, tables::kRowTableVersionDyn, tables::kTableRowMap);
        c.UpdateCache(Answer(k.cached_first, k.cached_last, 5).info);
        // The last 32 characters of the path are the file name. The bytes are read between the two
        // updates, so the final comparison shows whether the second update changed the file.
        const std::string before = folder.Read(c.path().substr(c.path().size() - 32));
        c.UpdateCache(Answer(k.first, k.last, 5, 1).info);
        EXPECT_EQ(c.file_head().begin_row, k.want_first);
        EXPECT_EQ(c.file_head().last_row, k.want_last);
        // Room for one record; its size depends on the columns, so an answer of a single row is
        // enough to get it.
        std::vector<uint8_t> r(static_cast<size_t>(Answer(1, 1, 1).table.record_size()));
        ASSERT_TRUE(c.GetOneVersionRowRange(r.data(), k.probe, 1));
        int64_t volume = 0;
        // The volume follows the 8 bytes of code and the 8 bytes of price.
        memcpy(&volume, r.data() + 16, 8);
        EXPECT_EQ(volume, k.probe_volume);
        EXPECT_EQ(folder.Read(c.path().substr(c.path().size() - 32)) != before, k.rewritten);
    }
}

TEST_F(OneVersionCache, AnswersRangesAloneOnlyWhileKeptCurrent) {
    Answer all(1, 100, 5);
    // Equal to the last cached row, so the cache knows it holds the table's end. That is why 90 to
    // 120 can be answered with the 11 rows 90 to 100.
    all.info.total_rows = 100;
    cache.UpdateCache(all.info);
    const struct {
        tables::RangeInfo range;
        bool full;
        uint32_t first, count;
    } cases[] = {
        {{10, 20, tables::kRangeRows}, true, 10, 11},
        {{90, 120, tables::kRangeRows}, true, 90, 11},  // the cache reaches the table's end
        {{20, 10, tables::kRangeRows}, true, 10, 11},   // swapped
        {{-10, -1, tables::kRangeRows}, false, 0, 0},   // -1 means "to the end": not answered alone
        {{-1, 5, tables::kRangeRows}, false, 0, 0},
        {{101, 120, tables::kRangeRows}, false, 0, 0},  // begins past the cached rows
        {{0, 5, tables::kRangeRows}, false, 0, 0},      // begins before them
        {{10, 20, tables::kRangeDaysBack}, false, 0, 0},
    };
    for (const auto& k : cases) {
        uint32_t first = 0, count = 0;
        int32_t rows = 0;
        EXPECT_EQ(cache.HasFullCache(k.range, &first, &count, &rows), k.full) << k.range.begin;
        // The outputs are only checked on success.
        if (k.full) {
            EXPECT_EQ(first, k.first);
            EXPECT_EQ(count, k.count);
            EXPECT_EQ(rows, 100);
        }
    }
    // The rows are still cached, but nothing keeps them current any more, so the range 10 to 20
    // that was answered above is now refused.
    cache.ReleasePush();
    uint32_t first = 0, count = 0;
    int32_t rows = 0;
    EXPECT_FALSE(cache.HasFullCache({10, 20, tables::kRangeRows}, &first, &count, &rows));
    std::vector<uint8_t> r(1000);
    // Rows 95 to 104 run four past the last cached row. The copy fails as a whole and is not
    // clipped the way HasFullCache clips a range.
    EXPECT_FALSE(cache.GetOneVersionRowRange(r.data(), 95, 10));
}

TEST_F(OneVersionCache, ANewVersionReplacesEverythingUnlessARequestIsUnderWay) {
    cache.UpdateCache(Answer(1, 100, 5).info);
    // Marks the content as in use by a request. Until the release below, an answer of version 6 is
    // ignored and the version 5 rows stay.
    cache.AddCacheContent();
    cache.UpdateCache(Answer(1, 10, 6).info);
    EXPECT_EQ(cache.file_head().data_ver, 5);
    cache.ReleaseCacheContent();
    cache.UpdateCache(Answer(1, 10, 6).info);
    EXPECT_EQ(cache.file_head().data_ver, 6);
    // The ten new rows replace all hundred old ones; rows of different versions are not merged.
    EXPECT_EQ(cache.file_head().last_row, 10);
    uint32_t n = 0;
    uint8_t* pack = cache.GetServerPack({}, 0, &n);
    tables::CachePack decoded;
    // The decoder has to use the whole pack, so a byte too many fails as well.
    ASSERT_EQ(tables::DecodeCachePack(pack, n, &decoded), static_cast<int>(n));
    // The pack belongs to the caller and was allocated for free(). The decoded copy is used after
    // this.
    free(pack);
    EXPECT_EQ(decoded.data_ver, 6);
    EXPECT_EQ(decoded.row_count, 10);
}

TEST_F(OneVersionCache, TablesWithVariableLengthValuesAreNotKept) {
    tables::AnswerTable t = SampleTable(tables::kTableRowMap, 5);
    // The temporary Answer is gone after this line, so its columns and rows must both be replaced
    // by those of t before the info is used.
    tables::RowTableCacheInfo info = Answer(1, 5, 5).info;
    info.des = t.des();
    info.rows = t.rows();
    cache.UpdateCache(info);
    // The answer leaves no trace: no rows, no push and no file.
    EXPECT_EQ(cache.cached_rows(), 0);
    EXPECT_FALSE(cache.pushed());
    EXPECT_FALSE(folder.Exists(key));
}

// ---------------------------------------------------------------------------------------------------
// Day histories

// Four finished days of 3 rows each and a current day of 4 rows, as a series table.
tables::AnswerTable DayTable(int changed_day = -1) {
    // Row numbers run through all days: they start at 1, 4, 7, 10 and 13, and the last day ends at
    // row 16, which is the range the fixture's query asks for. A changed day gets version 9
    // instead of 1 and closes raised by 50, so stale rows cannot pass for new ones: day 2 holds
    // 250 to 252 instead of 200 to 202.
    tables::AnswerTable t("md.kline", tables::kTableSeries,
                          {{"date", tables::kFieldDate, 4}, {"close", tables::kFieldInt64, 8}},
                          {{"volume", tables::kFieldInt32, 4}});
    const int32_t days[] = {20240102, 20240103, 20240104, 20240105, 20240108};
    for (int d = 0; d < 5; ++d) {
        const int rows = d < 4 ? 3 : 4;
        tables::DateInfo info(days[d], d == changed_day ? 9 : 1, 1 + 3 * d);
        t.dates.push_back(info);
        for (int i = 0; i < rows; ++i) {
            uint8_t* r = d < 4 ? t.AddFixedRow() : t.AddRow();
            t.SetInt(r, 0, days[d]);
            t.SetInt(r, 1, 100 * d + i + (d == changed_day ? 50 : 0));
        }
        // One descriptor value per day, holding the day's index, so a value that lands on the
        // wrong day shows.
        tables::AnswerDscValues v;
        v.count = 1;
        v.values = {static_cast<uint8_t>(d), 0, 0, 0};
        v.date = days[d];
        t.descriptors[0].push_back(v);
    }
    t.begin_row = 1;
    return t;
}

class DayHistory : public ::testing::Test {
  protected:
    DayHistory() {
        // Returns the address of the fixture's table, so assigning a new table changes what the
        // server answers from then on. A copy of this function in another peer reads the same
        // table.
        peer.tables = [this](const std::string&, int8_t* type, int64_t* version) {
            *type = tables::kRowTableVersionDayHis;
            *version = 2;
            return &table;
        };
    }
    tables::CSqlEngineClientImp* Client(tables::CSqlEngineClientGroup* g) {
        return static_cast<tables::CSqlEngineClientImp*>(g->GetQuery(0));
    }

    CacheFolder folder;
    ScriptedPeer peer;
    tables::AnswerTable table = DayTable();
    const char* query = "select row 1 to 16 date, close from md.kline cache 'ON'";
};

TEST_F(DayHistory, ASecondRunReceivesOnlyNewDaysAndMergesTheRest) {
    tables::CSqlEngineClientGroupImpWithMerge first(100);
    first.SetQuery(0, query);
    peer.RoundTrip(&first);
    ExpectHolds(*Client(&first), table);
    tables::LocalCacheProxy* proxy = Client(&first)->cache_proxy();
    ASSERT_NE(proxy, nullptr);
    tables::LocalCacheDayHis* cache = proxy->day_his();
    ASSERT_NE(cache, nullptr);
    // The first query had nothing cached; its full answer filled these four finished days.
    ASSERT_EQ(cache->days().size(), 4u);
    ASSERT_NE(cache->dyn_data(), nullptr);
    EXPECT_EQ(cache->dyn_data()->items, 3);     // a series keeps its last row out of the cache
    EXPECT_FALSE(folder.Exists(proxy->key()));  // day histories live in memory only

    // Day 20240104 changed on the server: it travels again, the others by date; the current day
    // reuses its cached rows and gets its last one.
    table = DayTable(2);
    // A second peer with an empty dictionary and empty slots, as for a new group. Its byte
    // counters also start at zero, so the two runs can be compared.
    ScriptedPeer server;
    server.tables = peer.tables;
    tables::CSqlEngineClientGroupImpWithMerge second(100);
    second.SetQuery(0, query);
    server.RoundTrip(&second);
    const tables::CachePack& pack = server.slots()[0].pack;
    EXPECT_EQ(pack.flags, 1 | 4 | 8);
    EXPECT_EQ(pack.days.size(), 4u);
    EXPECT_EQ(server.slots()[0].answered, "cache");
    EXPECT_LT(server.received_bytes, peer.received_bytes);
    tables::CSqlEngineClientImp* c = Client(&second);
    // The client reports a complete table even though most of its rows came from the cache.
    EXPECT_EQ(c->GetUpdateStatus(), tables::kUpdateFullTable) << (c->GetErrorInfo() ? c->GetErrorInfo() : "");
    ExpectHolds(*c, table);
    // The cache found through the first query now has the new version, so both queries work on the
    // same day history, and the changed day was stored again.
    EXPECT_EQ(cache->GetHisDayByDate(20240104)->data_ver, 9);
}

TEST_F(DayHistory, DaysMergeInDateOrderAndTheCurrentDayGrows) {
    tables::CSqlEngineClientGroupImpWithMerge g(100);
    g.SetQuery(0, query);
    peer.RoundTrip(&g);
    tables::LocalCacheDayHis* cache = Client(&g)->cache_proxy()->day_his();
    // Ten rows of 12 bytes, a 4-byte date and an 8-byte close; the largest update below uses nine.
    uint8_t rows[12 * 10] = {};
    // The first date sorts before all cached days and the second after them. The third is already
    // held in version 1, so its 9 rows are dropped and the 3 held rows stay.
    cache->UpdateDayHisOneDay(tables::OneDayData{1, 40, 20240101, 2, rows, nullptr});
    cache->UpdateDayHisOneDay(tables::OneDayData{1, 40, 20240106, 2, rows, nullptr});
    cache->UpdateDayHisOneDay(tables::OneDayData{1, 7, 20240103, 9, rows, nullptr});  // same version: kept
    std::vector<int32_t> dates;
    for (const tables::OneDayData& d : cache->days()) dates.push_back(d.date);
    EXPECT_EQ(dates, (std::vector<int32_t>{20240101, 20240102, 20240103, 20240104, 20240105, 20240106}));
    EXPECT_EQ(cache->GetHisDayByDate(20240103)->items, 3);

    const tables::OneDayData* dyn = cache->dyn_data();
    ASSERT_EQ(dyn->first_row, 13);
    ASSERT_EQ(dyn->items, 3);
    const struct {
        // These run in order on one cache that starts with rows 13 to 15. Rows 14 to 18 overlap
        // them and give 13 to 18, six rows. Rows 30 to 33 do not touch that range and are fewer,
        // so they are ignored; the eight rows 30 to 37 are more and replace it.
        int32_t first, items, want_first, want_items;
    } merges[] = {
        {13, 2, 13, 3},  // inside what is held
        {14, 5, 13, 6},  // overlapping: grows
        {30, 4, 13, 6},  // apart and smaller
        {30, 8, 30, 8},  // apart and larger
    };
    for (const auto& m : merges) {
        // Version and date are those of the held day, so only the row ranges decide the outcome.
        cache->UpdateDayHisDynDay(
            tables::OneDayData{dyn->data_ver, m.first, dyn->date, m.items, rows, nullptr});
        EXPECT_EQ(cache->dyn_data()->first_row, m.want_first);
        EXPECT_EQ(cache->dyn_data()->items, m.want_items);
    }

    uint32_t n = 0;
    uint8_t* pack = cache->GetServerPack({-5, -1, tables::kRangeDaysBack}, 0, &n);
    tables::CachePack decoded;
    ASSERT_EQ(tables::DecodeCachePack(pack, n, &decoded), static_cast<int>(n));
    free(pack);
    EXPECT_EQ(decoded.flags, 2 | 4 | 8);
    ASSERT_EQ(decoded.days.size(), 4u);
    EXPECT_EQ(decoded.days[0].first, 20240101);
    // The range begins after all cached days, the current day 20240108 included, so no day is
    // offered and flag 8 is absent.
    pack = cache->GetServerPack({20240110, -1, tables::kRangeFromDate}, 0, &n);
    ASSERT_EQ(tables::DecodeCachePack(pack, n, &decoded), static_cast<int>(n));
    free(pack);
    EXPECT_EQ(decoded.flags, 2 | 4);
    // decoded still held four days from the pack before, so this also shows that decoding clears
    // the list.
    EXPECT_TRUE(decoded.days.empty());
}

}  // namespace
