// Queries that ask for the local cache, end to end: a merging group, the local cache in a temp folder
// and a scripted data server built on the answer builder.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "AnswerTestUtil.h"
#include "CacheTestUtil.h"
#include "net/MD5.h"
#include "tables/CSqlEngineClientGroupImpWithMerge.h"
#include "tables/LocalCacheOneVersion.h"
#include "zsql/splitter.h"

namespace {

const char* kQuoteQuery = "select row 1 to 100 code, price, volume from md.quote cache 'ON'";

std::string Flip(std::string s, size_t at, char bits) {
    if (at < s.size()) s[at] = static_cast<char>(s[at] ^ bits);
    return s;
}

// Where the record description block and its field records start in a data file: after the 24-byte
// cache head, the 128-byte head and the query text, whose length the head holds at offset 18.
size_t Meta(const std::string& s) {
    return 152 + tables::GetLE(reinterpret_cast<const uint8_t*>(s.data()) + 42, 2);
}
size_t Field(const std::string& s, size_t i) {
    return Meta(s) + 24 + 232 * i;
}

using Group = std::unique_ptr<tables::CSqlEngineClientGroup, void (*)(tables::CSqlEngineClientGroup*)>;
Group NewGroup() {
    return Group(tables::CreateSqlEngineClientGroup(100, 1), tables::ReleaseSqlEngineClientGroup);
}

class CachedQueries : public ::testing::Test {
  protected:
    CachedQueries() {
        peer.tables = [this](const std::string&, int8_t* type, int64_t* version) {
            *type = tables::kRowTableVersionDyn;
            *version = cache_version;
            return &table;
        };
    }
    // The key of slot 0's statement: the digest of its output text.
    std::string Key(tables::CSqlEngineClientGroup* g) {
        auto* inner = static_cast<tables::CSqlEngineClientGroupImpWithMerge*>(g)->inner();
        return static_cast<tables::CSqlEngineClientImp*>(inner->GetQuery(0))->cache_key_;
    }
    tables::CSqlEngineClientImp* Client(tables::CSqlEngineClientGroup* g, int slot = 0) {
        return static_cast<tables::CSqlEngineClientImp*>(g->GetQuery(slot));
    }

    CacheFolder folder;
    ScriptedPeer peer;
    tables::AnswerTable table = QuoteTable(100, 7);
    int64_t cache_version = 3;
};

TEST_F(CachedQueries, FirstRunLeavesIndexAndDataFileWithTheirLayouts) {
    Group g = NewGroup();
    g->SetQuery(0, kQuoteQuery);
    peer.RoundTrip(g.get());
    ASSERT_EQ(peer.packs, 1);
    EXPECT_FALSE(peer.slots()[0].pack.holds);  // nothing cached yet: the single byte 0
    tables::CSqlEngineClientImp* c = Client(g.get());
    ExpectHolds(*c, table);
    const std::string key = Key(g.get());
    ASSERT_EQ(key.size(), 32u);
    EXPECT_EQ(key, HalvexClient::MD5Hex(c->sql_text_));

    const std::string index = folder.Read(tables::LocalCacheManager::kIndexFileName);
    ASSERT_EQ(index.size(), 32u + 33u);
    EXPECT_EQ(index.substr(0, 9), std::string("\x88\x88\x08\x00\x01\x00\x00\x00\x20", 9));
    EXPECT_EQ(index.substr(9, 23), std::string(23, '\0'));
    EXPECT_EQ(index.substr(32), key + std::string(1, '\0'));

    const std::string data = folder.Read(key);
    const std::string text = c->sql_text_;
    const size_t meta = 24 + 232 * 4, rows = 100 * static_cast<size_t>(table.record_size());
    const size_t dsc = 8 + 20 + 8;
    ASSERT_EQ(data.size(), 152 + text.size() + 1 + meta + rows + dsc);
    auto le = [&](size_t at, int n) {
        return tables::GetLE(reinterpret_cast<const uint8_t*>(data.data()) + at, n);
    };
    EXPECT_EQ(le(0, 4), tables::kCacheMagic);
    EXPECT_EQ(le(4, 1), 24u);
    EXPECT_EQ(le(8, 4), 1u);                // cache type
    EXPECT_EQ(le(12, 4), 0u);               // row-map table
    EXPECT_EQ(le(16, 8), 3u);               // cache version
    EXPECT_EQ(le(24, 4), 1u);               // first row
    EXPECT_EQ(le(28, 4), 100u);             // last row
    EXPECT_EQ(le(32, 4), 7u);               // data version
    EXPECT_EQ(le(36, 4), 100u);             // total rows
    EXPECT_EQ(le(40, 2), 128u);             // head length
    EXPECT_EQ(le(42, 2), text.size() + 1);  // text with its 0
    EXPECT_EQ(le(44, 2), meta);             // record description block
    EXPECT_EQ(le(48, 4), rows);             // rows
    EXPECT_EQ(le(52, 4), dsc);              // descriptor data
    EXPECT_EQ(data.substr(56, 32), key);    // key
    EXPECT_EQ(data.substr(152, text.size() + 1), text + std::string(1, '\0'));
    const size_t m = 152 + text.size() + 1;
    EXPECT_EQ(le(m, 4), 3u);      // record fields
    EXPECT_EQ(le(m + 4, 4), 1u);  // descriptor fields
    EXPECT_EQ(le(m + 8, 4), static_cast<uint64_t>(table.record_size()));
    EXPECT_EQ(data.compare(m + 24, 4, "code"), 0);
    EXPECT_EQ(0, memcmp(data.data() + m + meta, table.rows(), rows));
    const size_t d = m + meta + rows;
    EXPECT_EQ(le(d, 4), 20240105u);  // date of the values
    EXPECT_EQ(le(d + 4, 4), 1u);     // fields
    EXPECT_EQ(le(d + 8, 4), 2u);     // value count
    EXPECT_EQ(le(d + 16, 4), 4u);    // width
    EXPECT_EQ(le(d + 28, 4), 1u);    // values of the field
}

TEST_F(CachedQueries, SecondRunSendsPackAndTakesAnAnswerThatRefersToCachedRows) {
    size_t full_bytes = 0;
    {
        Group g = NewGroup();
        g->SetQuery(0, kQuoteQuery);
        peer.RoundTrip(g.get());
        full_bytes = peer.received_bytes;
    }
    // A new client process against the same server: the server changes rows 91 to 100 only, in the
    // same data version the cache knows (it then sends what changed as a live update afterwards).
    folder.NewProcess();
    ScriptedPeer server;
    server.tables = peer.tables;
    Group g = NewGroup();
    g->SetQuery(0, kQuoteQuery);
    server.RoundTrip(g.get());
    const tables::CachePack& pack = server.slots()[0].pack;
    ASSERT_TRUE(pack.holds);
    EXPECT_EQ(pack.cache_type, tables::kRowTableVersionDyn);
    EXPECT_EQ(pack.cache_version, 3);
    EXPECT_EQ(pack.data_ver, 7);
    EXPECT_EQ(pack.begin_row, 1);
    EXPECT_EQ(pack.row_count, 100);
    EXPECT_EQ(server.slots()[0].answered, "cache");
    EXPECT_LT(server.received_bytes * 10, full_bytes);
    tables::CSqlEngineClientImp* c = Client(g.get());
    EXPECT_EQ(c->GetUpdateStatus(), tables::kUpdateFullTable);
    ExpectHolds(*c, table);

    // Another engine asks for the same statement while this one keeps the cache current: it is served
    // at commit, without the network.
    Group other = NewGroup();
    other->SetQuery(3, kQuoteQuery);
    int32_t list[101], count = -1, n = -1;
    other->CommitEx(&n, list, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0], 3);
    EXPECT_EQ(n, 0);  // nothing goes to the server
    ExpectHolds(*Client(other.get(), 3), table);
    EXPECT_EQ(Client(other.get(), 3)->GetUpdateStatus(), tables::kUpdateChanged);

    // Once no query keeps the cache current, it no longer answers alone.
    g.reset();
    Group late = NewGroup();
    late->SetQuery(0, kQuoteQuery);
    late->CommitEx(&n, list, &count);
    EXPECT_EQ(count, 0);
}

TEST_F(CachedQueries, ANewDataVersionReplacesTheCache) {
    {
        Group g = NewGroup();
        g->SetQuery(0, kQuoteQuery);
        peer.RoundTrip(g.get());
    }
    folder.NewProcess();
    table = QuoteTable(100, 8, 1, 5);
    ScriptedPeer server;
    server.tables = peer.tables;
    Group g = NewGroup();
    g->SetQuery(0, kQuoteQuery);
    server.RoundTrip(g.get());
    EXPECT_EQ(server.slots()[0].answered, "full");
    ExpectHolds(*Client(g.get()), table);
    auto* cache = tables::LocalCacheManager::getInstance()->GetLocalCacheByKey(Key(g.get()))->one_version();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->file_head().data_ver, 8);
    const std::string data = folder.Read(Key(g.get()));
    EXPECT_EQ(tables::GetLE(reinterpret_cast<const uint8_t*>(data.data()) + 32, 4), 8u);
}

// Damaged data files are found when the cache is bound, removed, and the answer fetched in full.
TEST_F(CachedQueries, DamagedDataFilesAreDiscardedAndRefetched) {
    std::string key, good;
    {
        Group g = NewGroup();
        g->SetQuery(0, kQuoteQuery);
        peer.RoundTrip(g.get());
        key = Key(g.get());
        good = folder.Read(key);
    }
    const struct {
        const char* what;
        std::function<std::string(std::string)> damage;
    } cases[] = {
        {"truncated", [](std::string s) { return s.substr(0, s.size() - 7); }},
        {"shorter than its head", [](std::string s) { return s.substr(0, 20); }},
        {"wrong magic", [](std::string s) { return Flip(s, 0, 0x11); }},
        {"other cache type", [](std::string s) { return Flip(s, 8, 0x02); }},
        {"rows length", [](std::string s) { return Flip(s, 48, 0x40); }},
        {"key", [](std::string s) { return Flip(s, 60, 0x01); }},
        {"query text", [](std::string s) { return Flip(s, 160, 0x20); }},
        {"description block", [](std::string s) { return Flip(s, 44, 0x08); }},
        {"trailing bytes", [](std::string s) { return s + "xyz"; }},
        {"empty", [](std::string) { return std::string(); }},
        // Changed bytes that keep every length: what the layout fixes must still hold.
        {"reserved byte of the cache head", [](std::string s) { return Flip(s, 5, 0x01); }},
        {"table kind", [](std::string s) { return Flip(s, 12, 0x08); }},
        {"negative cache version", [](std::string s) { return Flip(s, 23, 0x80); }},
        {"shared flag of an unshared query", [](std::string s) { return Flip(s, 46, 0x01); }},
        {"reserved area of the head", [](std::string s) { return Flip(s, 100, 0x04); }},
        {"reserved bytes of the description", [](std::string s) { return Flip(s, Meta(s) + 22, 0x01); }},
        {"name padding", [](std::string s) { return Flip(s, Field(s, 0) + 100, 0x01); }},
        {"field offset", [](std::string s) { return Flip(s, Field(s, 1) + 140, 0x01); }},
        {"field index", [](std::string s) { return Flip(s, Field(s, 2) + 128, 0x01); }},
        {"unused bytes of a field", [](std::string s) { return Flip(s, Field(s, 1) + 200, 0x10); }},
        {"descriptor value count", [](std::string s) { return Flip(s, s.size() - 28, 0x02); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_NE(k.damage(good), good);
        folder.Write(key, k.damage(good));
        folder.NewProcess();
        ScriptedPeer server;
        server.tables = peer.tables;
        Group g = NewGroup();
        g->SetQuery(0, kQuoteQuery);
        server.RoundTrip(g.get());
        EXPECT_FALSE(server.slots()[0].pack.holds);
        EXPECT_EQ(server.slots()[0].answered, "full");
        ExpectHolds(*Client(g.get()), table);
        EXPECT_EQ(folder.Read(key), good);  // written anew from the full answer
    }
}

// However a query lets go of its cache, the cache stops counting as kept current.
TEST_F(CachedQueries, DroppedBindingsGiveBackTheirPushReference) {
    const struct {
        const char* what;
        std::function<void(tables::CSqlEngineClientGroup*, tables::CSqlEngineClientImp*)> drop;
    } cases[] = {
        {"group reset", [](tables::CSqlEngineClientGroup* g, tables::CSqlEngineClientImp*) { g->Reset(); }},
        {"column table",
         [](tables::CSqlEngineClientGroup*, tables::CSqlEngineClientImp* c) {
             EXPECT_TRUE(
                 Feed(*c, tables::AnswerBuilder().ColumnFull(c->GetReqID(), tables::AnswerColTable{})));
         }},
        {"cache type 0",
         [](tables::CSqlEngineClientGroup*, tables::CSqlEngineClientImp* c) {
             tables::AnswerBytes a;
             tables::AppendCachedRecordHead(&a, c->GetReqID(), 0, std::nullopt, tables::ID_TB_MSG_NO_CHANGE);
             EXPECT_TRUE(Feed(*c, a));
         }},
        {"statement without the cache",
         [](tables::CSqlEngineClientGroup*, tables::CSqlEngineClientImp* c) {
             zsql::splitter_s* tree = zsql::splitter_create(kQuoteQuery);
             c->ResetSql(tree, "SELECT code FROM md.quote", false);
             zsql::splitter_free(tree);
         }},
        {"group released", [](tables::CSqlEngineClientGroup*, tables::CSqlEngineClientImp*) {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ScriptedPeer server;  // one mirror per group, as the data server keeps one per connection
        server.tables = peer.tables;
        Group g = NewGroup();
        g->SetQuery(0, kQuoteQuery);
        server.RoundTrip(g.get());
        auto proxy = tables::LocalCacheManager::getInstance()->GetLocalCacheByKey(Key(g.get()));
        ASSERT_EQ(proxy->push_refs(), 1);
        ASSERT_TRUE(proxy->one_version()->pushed());
        k.drop(g.get(), Client(g.get()));
        if (std::string(k.what) == "group released") g.reset();
        EXPECT_EQ(proxy->push_refs(), 0);
        EXPECT_FALSE(proxy->one_version()->pushed());
        EXPECT_EQ(proxy->one_version()->content_refs(), 0);
    }
}

TEST_F(CachedQueries, IndexFilesAreReadAsFarAsTheyHoldRecords) {
    for (const char* text : {"SELECT a FROM t1", "SELECT a FROM t2", "SELECT a FROM t3"})
        tables::LocalCacheManager::getInstance()->CreateOrGetLocalCacheBySql(text, "", nullptr);
    std::string index = folder.Read(tables::LocalCacheManager::kIndexFileName);
    ASSERT_EQ(index.size(), 32u + 3 * 33u);
    EXPECT_LT(index.substr(32, 32), index.substr(65, 32));  // keys ascend
    EXPECT_LT(index.substr(65, 32), index.substr(98, 32));

    folder.NewProcess();
    EXPECT_EQ(tables::LocalCacheManager::getInstance()->size(), 3u);
    EXPECT_EQ(tables::LocalCacheManager::getInstance()->GetLocalCacheByKey(index.substr(32, 32))->state(),
              tables::LocalCacheProxy::kFromIndex);

    std::string longer = index;
    longer[4] = 10;  // announces 10 records; 3 complete ones and stray bytes follow
    folder.Write(tables::LocalCacheManager::kIndexFileName, longer + "stray");
    folder.NewProcess();
    EXPECT_EQ(tables::LocalCacheManager::getInstance()->size(), 3u);

    std::string odd = index;
    odd[32 + 33 + 5] = 'G';  // the second key is no digest
    folder.Write(tables::LocalCacheManager::kIndexFileName, odd);
    folder.NewProcess();
    EXPECT_EQ(tables::LocalCacheManager::getInstance()->size(), 2u);
    EXPECT_FALSE(tables::LocalCacheManager::getInstance()->GetLocalCacheByKey(odd.substr(65, 32)));

    for (const std::string& broken : {index.substr(0, 31), Flip(index, 1, 0x10), Flip(index, 8, 0x01)}) {
        folder.Write(tables::LocalCacheManager::kIndexFileName, broken);
        folder.NewProcess();
        EXPECT_EQ(tables::LocalCacheManager::getInstance()->size(), 0u);
        EXPECT_FALSE(folder.Exists(tables::LocalCacheManager::kIndexFileName));
    }
}

}  // namespace
