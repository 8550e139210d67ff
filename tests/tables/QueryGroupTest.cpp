/*
 * Checks the byte stream a group of numbered query slots sends on commit, and how it hands the
 * records of an answer to the slots' clients. Most tests change slots through the group, take the
 * stream with CommitBytes and compare it as hex with bytes written by hand. Dictionary bytes and
 * ids come from a Mirror fed the same texts in the same order, since the two agree only if their
 * histories do. A commit carries, in this order and as far as present, group init, dictionary
 * changes, slot operations and request ids. Answers go the other way: built by hand, passed to
 * ReceiveData, then read back from the clients. CachedGroup replaces the cache hooks, so hits can
 * be switched on without a real cache.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tables/CSqlEngineClientGroupImp.h"
#include "tests/tables/TablesTestUtil.h"
#include "zsql/codec.h"
#include "zsql/dictionary.h"
#include "zsql/splitter.h"

namespace {

const char* kQuote = "select row 0 to 9 code, price from md.quote";
const char* kIndex = "select top 5 code from md.index";

using Bytes = std::vector<uint8_t>;

Bytes IntVar(int32_t v) {
    uint8_t buf[8];
    // EncodeIntVar returns the number of bytes it wrote, which makes the end of the range.
    return Bytes(buf, buf + zsql::EncodeIntVar(buf, v));
}
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The dictionary bytes a fresh mirror of the group's dictionary produces for the same changes.
struct Mirror {
    zsql::sqldict_encoder* enc = zsql::sqldict_encoder_new();
    ~Mirror() { zsql::sqldict_encoder_free(enc); }
    int32_t Add(const char* text) {
        zsql::splitter_s* s = zsql::splitter_create(text);
        int32_t id = zsql::sqldict_add_query(enc, s);
        zsql::splitter_free(s);
        return id;
    }
    // Returns the changes since the last Take. They are copied before the commit, so the result
    // does not depend on what the commit does with the encoder's buffer.
    Bytes Take() {
        int32_t n = 0;
        const uint8_t* p = zsql::sqldict_take_changes(enc, &n);
        Bytes b(p, p + n);
        zsql::sqldict_commit(enc);
        return b;
    }
};

Bytes CommitBytes(tables::CSqlEngineClientGroup* g) {
    // -1 is no valid length: Commit has to write n, 0 included, before the range below makes
    // sense.
    int32_t n = -1;
    const uint8_t* p = g->Commit(&n);
    return Bytes(p, p + n);
}

// The stream without its group-init and dictionary records.
Bytes Ops(const Bytes& stream) {
    size_t p = 0;
    // Init is opcode, length byte, name: for 7, 3, 'A', 'B', 'C' this skips 2 + 3 = 5 bytes. It
    // has to be tested before the dictionary record, which follows it.
    if (p < stream.size() && stream[p] == tables::kOpGroupInit) p += 2 + stream[p + 1];
    if (p < stream.size() && stream[p] == tables::kOpSyncSqlDict) {
        int32_t n = 0;
        int k = zsql::DecodeIntVar(stream.data() + p + 1, stream.data() + stream.size(), &n);
        // Skips the opcode, the k bytes of the length itself and the n bytes it counts.
        p += 1 + k + n;
    }
    return Bytes(stream.begin() + p, stream.end());
}

class QueryGroup : public ::testing::Test {
  protected:
    // 200 slots, so 0 to 199 are valid; the tests use 200 and -1 as the nearest slots outside.
    tables::CSqlEngineClientGroupImp group{200};
    // Gives null for a slot without a client, as the cast keeps a null pointer null.
    tables::CSqlEngineClientImp* Client(int slot) {
        return static_cast<tables::CSqlEngineClientImp*>(group.GetQuery(slot));
    }
};

TEST_F(QueryGroup, FirstCommitCarriesInitDictionarySetAndRequestId) {
    group.SetName("ABC");
    // False is no failure here: the statement is queued all the same, as the commit below shows.
    EXPECT_FALSE(group.SetQuery(0, kQuote));
    EXPECT_STREQ(group.GetResource(), "md.quote");
    Mirror mirror;
    int32_t id = mirror.Add(kQuote);
    Bytes dict = mirror.Take();
    ASSERT_FALSE(dict.empty());
    // Init with the name's length 3, dictionary record with its size, set of slot 0 to the text's
    // id, then request id 1 for slot 0.
    Bytes want = Bytes{7, 3, 'A', 'B', 'C'} + Bytes{5} + IntVar(static_cast<int32_t>(dict.size())) + dict +
                 Bytes{1, 0} + IntVar(id) + Bytes{9, 0, 1};
    Bytes got = CommitBytes(&group);
    EXPECT_EQ(Hex(got.data(), got.size()), Hex(want.data(), want.size()));

    // Nothing changed: nothing to send, even though the request id moved meanwhile.
    Client(0)->NextReqID();
    EXPECT_TRUE(CommitBytes(&group).empty());
}

TEST_F(QueryGroup, SlotTransitionsQueueTheTabledOperations) {
    // 0xFF stands for the dictionary id the step's slot holds afterwards.
    const uint8_t id = 0xFF;
    // The steps share one group and build on each other: "same text again" needs the slot "set"
    // left running, and "delete" needs slot 1 from "set over a variable". Adding or moving a step
    // changes what later ones must expect, request ids included.
    struct Step {
        const char* what;
        std::function<void(tables::CSqlEngineClientGroupImp&)> act;
        Bytes ops;  // the stream after its init and dictionary records
    } steps[] = {
        {"set", [](auto& g) { g.SetQuery(0, kQuote); }, {1, 0, id, 9, 0, 1}},
        {"same text again", [](auto& g) { g.SetQuery(0, kQuote); }, {}},
        {"stop", [](auto& g) { g.StopQuery(0); }, {3, 0}},
        {"stop twice", [](auto& g) { g.StopQuery(0); }, {}},
        {"same text on a stopped slot", [](auto& g) { g.SetQuery(0, kQuote); }, {4, 0, 9, 0, 2}},
        {"stop and start",
         [](auto& g) {
             // Both operations go out although the slot ends as it began; the request id stays,
             // unlike when the same text is set on a stopped slot.
             g.StopQuery(0);
             g.StartQuery(0);
         },
         {3, 0, 4, 0}},
        {"stop an empty slot", [](auto& g) { g.StopQuery(5); }, {}},
        {"empty variable on a running slot", [](auto& g) { g.SetVariable(0, ""); }, {6, 0, 0}},
        {"same empty variable", [](auto& g) { g.SetVariable(0, ""); }, {}},
        {"set over a variable",
         [](auto& g) {
             // Three operations in one commit, all with the same dictionary id because the text is
             // the same. The request id follows once, after them, and is 1 although the slot was
             // set twice.
             g.SetQuery(1, kIndex);
             g.SetVariable(1, kIndex);
             g.SetQuery(1, kIndex);
         },
         {1, 1, id, 6, 1, id, 1, 1, id, 9, 1, 1}},
        {"delete", [](auto& g) { g.DeleteQuery(1); }, {2, 1}},
        {"delete an empty slot", [](auto& g) { g.DeleteQuery(1); }, {}},
        {"slots outside the group",
         [](auto& g) {
             // The group has no slot 200 or -1; the calls must leave nothing to send.
             g.SetQuery(200, kQuote);
             g.StopQuery(-1);
         },
         {}},
        {"text that does not parse", [](auto& g) { g.SetQuery(3, "select from where"); }, {}},
    };
    for (const Step& s : steps) {
        s.act(group);
        Bytes ops = Ops(CommitBytes(&group)), want;
        for (uint8_t b : s.ops) {
            // ops[1] is the slot number in these operations. It is read only where the placeholder
            // occurs, so steps that expect no bytes never index their empty list.
            want = want + (b == id ? IntVar(group.TryGetQueryAt(s.ops[1])->queryId) : Bytes{b});
        }
        EXPECT_EQ(Hex(ops.data(), ops.size()), Hex(want.data(), want.size())) << s.what;
        // A second commit must be empty, which shows that the first drained the queue and the next
        // step starts clean.
        EXPECT_TRUE(CommitBytes(&group).empty()) << s.what;
    }
    EXPECT_EQ(group.GetQuery(0), nullptr);  // a variable has no client
    EXPECT_EQ(group.GetQuery(1), nullptr);  // deleted
}

TEST_F(QueryGroup, DeleteSendsTheReleaseInTheDictionaryChanges) {
    group.SetQuery(0, kQuote);
    CommitBytes(&group);
    group.DeleteQuery(0);
    Mirror mirror;
    int32_t id = mirror.Add(kQuote);
    // Drops the bytes for the add, which the group sent in its first commit; the next Take then
    // holds the release alone.
    mirror.Take();
    zsql::sqldict_release_query(mirror.enc, id);
    Bytes release = mirror.Take();
    // No init, as the first commit carried it, and no request id for a slot that is now empty. The
    // release precedes the delete.
    Bytes want = Bytes{5} + IntVar(static_cast<int32_t>(release.size())) + release + Bytes{2, 0};
    Bytes got = CommitBytes(&group);
    EXPECT_EQ(Hex(got.data(), got.size()), Hex(want.data(), want.size()));
}

TEST_F(QueryGroup, ResetForgetsQueriesAndInitWaitsForARealChange) {
    group.SetName(std::string(70, 'n').c_str());
    group.SetQuery(0, kQuote);
    group.StopQuery(0);
    Bytes first = CommitBytes(&group);
    ASSERT_GE(first.size(), 65u);
    // The 70-character name is cut to 63, so the init record alone takes 2 + 63 = 65 bytes, the
    // least size asserted above.
    EXPECT_EQ(first[1], 63);
    group.SetUserData(77);
    group.Reset();
    EXPECT_EQ(group.GetUserData(), 0u);
    EXPECT_EQ(group.GetResource(), nullptr);
    // Reset makes init due again, but init alone is not sent; the SetQuery at the end of the test
    // brings it out.
    EXPECT_TRUE(CommitBytes(&group).empty());
    // The client stays, cleared; starting the empty slot queues nothing but sets its status.
    ASSERT_NE(Client(0), nullptr);
    EXPECT_EQ(Client(0)->GetQueryStatus(), 2);
    group.StartQuery(0);
    EXPECT_EQ(Client(0)->GetQueryStatus(), 1);
    EXPECT_TRUE(CommitBytes(&group).empty());
    group.DeleteQuery(0);
    EXPECT_EQ(Client(0), nullptr);
    EXPECT_TRUE(CommitBytes(&group).empty());
    group.SetQuery(0, kQuote);
    EXPECT_EQ(CommitBytes(&group)[0], tables::kOpGroupInit);
}

TEST_F(QueryGroup, AnswersAreSplitPerSlot) {
    group.SetQuery(0, kQuote);
    group.SetQuery(150, kIndex);
    // Head byte 0x80 announces an elapsed time, here 5. Then come slot 0, length 3 and the three
    // bytes of its record.
    Bytes answer = {0x80, 0x05, 0x00, 0x03, 0xAA, 0xBB, 0xCC};
    EXPECT_TRUE(group.ReceiveData(answer.data(), static_cast<int32_t>(answer.size())));
    EXPECT_EQ(group.GetElapsedTime(), 5u);
    EXPECT_EQ(Client(0)->GetAnswerSize(), 3);
    // Slot 150 had no record in this answer, so it reports no news.
    EXPECT_EQ(Client(150)->GetUpdateStatus(), tables::kUpdateNoNews);

    // No head fields; a record for slot 200 of a 200-slot group is skipped, slot 150 is reached.
    Bytes two = {0x00, 200, 0x02, 0x01, 0x02, 150, 0x04, 0x01, 0x09, 0x00, 0x00};
    EXPECT_TRUE(group.ReceiveData(two.data(), static_cast<int32_t>(two.size())));
    EXPECT_EQ(Client(150)->GetAnswerSize(), 4);
    EXPECT_EQ(group.GetElapsedTime(), 0u);

    // Queued answers go first; a record running past the end stops the answer there.
    Bytes queued = {0x00, 0x00, 0x05, 1, 2, 3, 4, 5};
    group.QueueRecvData(queued.data(), static_cast<int32_t>(queued.size()));
    // Slot 150's 3-byte record is whole and is kept. The next one claims 9 bytes for slot 0 with a
    // single byte left, so the call fails and slot 0 keeps the size 5 of the queued answer.
    Bytes cut = {0x00, 150, 0x03, 0x01, 0x09, 0x00, 0x00, 0x09, 0x01};
    EXPECT_FALSE(group.ReceiveData(cut.data(), static_cast<int32_t>(cut.size())));
    EXPECT_EQ(Client(0)->GetAnswerSize(), 5);
    EXPECT_EQ(Client(150)->GetAnswerSize(), 3);
    // The head byte announces an elapsed time, but the answer ends there.
    Bytes tiny = {0x80};
    EXPECT_FALSE(group.ReceiveData(tiny.data(), 1));
}

TEST_F(QueryGroup, AnswersForAnEarlierRequestIdAreDropped) {
    group.SetQuery(0, kQuote);
    tables::CSqlEngineClientImp* c = Client(0);
    struct Case {
        const char* what;
        bool earlier;
        bool initialized;
        Bytes body;  // after the request id
        int32_t status;
        const char* error;
    } cases[] = {
        {"earlier request id, first table", true, false, {0x01, 0x00}, tables::kUpdateNoNews, ""},
        {"earlier request id, changes", true, true, {0x02, 0x00}, tables::kUpdateNoNews, ""},
        {"too short", false, false, {0x09}, tables::kUpdateError, "传入错误数据！"},
        {"changes before a first table", false, false, {0x02, 0x00}, tables::kUpdateError, "收到错误数据包！"},
        {"unknown kind", false, true, {0x07, 0x00}, tables::kUpdateError, "收到错误数据包类型！"},
        {"no change", false, true, {0x09, 0x00}, tables::kUpdateNoNews, ""},
    };
    for (const Case& k : cases) {
        // A new id each round, so that id - 1 is one the client has really left behind.
        c->NextReqID();
        // Set by hand, so a case can start with or without a first table and needs no real table
        // data.
        c->initialized_ = k.initialized;
        // The id travels as one byte here; the few rounds keep it far below 256.
        Bytes record = Bytes{static_cast<uint8_t>(c->GetReqID() - (k.earlier ? 1 : 0))} + k.body;
        Bytes answer = Bytes{0x00, 0x00, static_cast<uint8_t>(record.size())} + record;
        group.ReceiveData(answer.data(), static_cast<int32_t>(answer.size()));
        EXPECT_EQ(c->GetUpdateStatus(), k.status) << k.what;
        // The size counts the whole record even when it is dropped or refused.
        EXPECT_EQ(c->GetAnswerSize(), static_cast<int32_t>(record.size())) << k.what;
        // EXPECT_STREQ tells null from "", so a missing error text is mapped to "" first.
        EXPECT_STREQ(c->GetErrorInfo() ? c->GetErrorInfo() : "", k.error) << k.what;
    }
}

// A group of 10 slots whose cache answers are scripted: `full` decides whether a statement counts
// as wholly cached, and `loads` counts how often a cached answer was fetched.
class CachedGroup : public tables::CSqlEngineClientGroupImp {
  public:
    CachedGroup() : tables::CSqlEngineClientGroupImp(10) {}
    bool full = false;
    int loads = 0;

  protected:
    bool CheckFullCache(zsql::splitter_s*, const char*, CacheHit* hit) override {
        hit->row_count = 10;
        return full;
    }
    bool LoadCachedAnswer(tables::CSqlEngineClientImp*, const CacheHit&, const char*) override {
        ++loads;
        return true;
    }
};

TEST(QueryGroupCache, ServedFromCacheDeletesTheServerStatementAndMovesTheRequestId) {
    CachedGroup g;
    EXPECT_FALSE(g.SetQueryWithCache(0, kQuote, "SELECT code FROM md.quote", true));
    CommitBytes(&g);
    auto* c = static_cast<tables::CSqlEngineClientImp*>(g.GetQuery(0));
    uint16_t before = c->GetReqID();
    g.full = true;
    // True means served from the cache. The new text never reaches the server: the slot's queryId
    // becomes 0 and the commit only deletes the old statement.
    EXPECT_TRUE(g.SetQueryWithCache(0, kIndex, "SELECT code FROM md.index", true));
    EXPECT_EQ(g.loads, 1);
    EXPECT_EQ(c->GetReqID(), before + 1);
    EXPECT_EQ(g.TryGetQueryAt(0)->queryId, 0);
    EXPECT_EQ(g.TryGetQueryAt(0)->kind, tables::CSqlEngineClientGroupImp::RUN);
    Bytes ops = Ops(CommitBytes(&g));
    EXPECT_EQ(Hex(ops.data(), ops.size()), "02 00");  // deleted; no request id for a slot with no statement
    // An answer still under way for the deleted statement no longer reaches the table.
    Bytes answer = {0x00, 0x00, 0x03, static_cast<uint8_t>(before), 0x02, 0x00};
    // Set to another value first, so that the no-news status below must come from ReceiveData.
    c->update_status_ = tables::kUpdateChanged;
    g.ReceiveData(answer.data(), static_cast<int32_t>(answer.size()));
    EXPECT_EQ(c->GetUpdateStatus(), tables::kUpdateNoNews);
    EXPECT_EQ(c->GetErrorInfo(), nullptr);
    EXPECT_EQ(c->GetAnswerSize(), 3);
}

// The same statement again changes nothing unless its cache binding changes; a binding that does goes
// out with its cache request and new request id although no operation is queued.
TEST(QueryGroupCache, OnlyAChangedBindingMovesTheRequestIdOfTheSameStatement) {
    CachedGroup g;
    const char* output = "SELECT code FROM md.quote";
    g.SetQueryWithCache(0, kQuote, output, false);
    CommitBytes(&g);
    auto* c = static_cast<tables::CSqlEngineClientImp*>(g.GetQuery(0));
    const uint16_t before = c->GetReqID();
    g.SetQueryWithCache(0, kQuote, output, false);
    EXPECT_TRUE(CommitBytes(&g).empty());
    EXPECT_EQ(c->GetReqID(), before);
    // Only the last argument differs from the call before, and that alone moves the request id by
    // one.
    g.SetQueryWithCache(0, kQuote, output, true);
    Bytes ops = Ops(CommitBytes(&g));
    EXPECT_EQ(c->GetReqID(), before + 1);
    const Bytes want = {tables::kOpServerPack, 0, 0,
                        tables::kOpSetReqId,   0, static_cast<uint8_t>(before + 1)};
    EXPECT_EQ(Hex(ops.data(), ops.size()), Hex(want.data(), want.size()));  // nothing cached yet: pack 0
    g.SetQueryWithCache(0, kQuote, output, true);
    EXPECT_TRUE(CommitBytes(&g).empty());
    EXPECT_EQ(c->GetReqID(), before + 1);
}

TEST(QueryGroupFactory, Modes) {
    tables::CSqlEngineClientGroup* g = tables::CreateSqlEngineClientGroup(100, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetQueryCount(), 100);
    // Both start at -1, so the zeros below show that CommitEx wrote them. The list has room for
    // all 100 slots.
    int32_t n = -1, list[100], count = -1;
    g->CommitEx(&n, list, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(n, 0);
    tables::ReleaseSqlEngineClientGroup(g);
    // Mode 2 gives no group, so callers have to check for null.
    EXPECT_EQ(tables::CreateSqlEngineClientGroup(100, 2), nullptr);
    // Releasing null must be harmless, so a failed create can be released without a check.
    tables::ReleaseSqlEngineClientGroup(nullptr);
}

}  // namespace
