// The merging query group: queries that share one server statement, each with its own view.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CacheTestUtil.h"
#include "tables/CSqlEngineClientGroupImpWithMerge.h"

namespace {

// A null array yields an empty list whatever count says, because the loop tests the pointer before
// each read.
std::vector<std::string> Names(const tables::TableFieldBaseInfo* fields, int count) {
    std::vector<std::string> names;
    for (int i = 0; fields && i < count; ++i) names.emplace_back(fields[i].name);
    return names;
}
// The count starts at 0, so a client that returns no fields yields an empty list.
std::vector<std::string> FieldNames(tables::CSqlEngineClient* c) {
    int n = 0;
    const tables::TableFieldBaseInfo* f = c->GetFields(&n);
    return Names(f, n);
}
using V = std::vector<std::string>;

// The peer plays the server and answers statements from the one table held here. Members are
// destroyed in reverse order, so the group goes first and the cache folder last.
class MergeGroup : public ::testing::Test {
  protected:
    MergeGroup() {
        // The statement text picks the answer's type. The search is case-sensitive, so a statement
        // counts as cached only if the text that reaches the peer spells CACHE in capitals; the
        // tests themselves write it in lower case.
        peer.tables = [this](const std::string& text, int8_t* type, int64_t* version) {
            *type = text.find("CACHE") != std::string::npos ? tables::kRowTableVersionDyn : 0;
            *version = 1;
            // The fixture keeps ownership. A peer that copies this function still reads this
            // fixture's table, so the fixture must outlive it.
            return &table;
        };
    }
    // Dereferences without a check, so ask only for a slot that has been set.
    const tables::CSqlEngineClientGroupImpWithMerge::MergeInfo& Info(int slot) { return *group.info(slot); }

    CacheFolder folder;
    ScriptedPeer peer;
    tables::AnswerTable table = QuoteTable(20, 1);
    tables::CSqlEngineClientGroupImpWithMerge group{100};
};

// The four statements differ only in their columns, which is what lets them share one output. Slot
// 3 also names a column the table lacks, to show that it joins the output and still gets no news.
TEST_F(MergeGroup, SharedOutputGivesEachQueryItsOwnFields) {
    group.SetQuery(0, "select row 1 to 20 code, price from md.quote");
    group.SetQuery(1, "select row 1 to 20 volume, code from md.quote");
    group.SetQuery(2, "select row 1 to 20 * from md.quote");
    group.SetQuery(3, "select row 1 to 20 code, nosuch from md.quote");
    peer.RoundTrip(&group);
    ASSERT_EQ(peer.slots().size(), 1u);  // one server statement for the four queries
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(Info(slot).mode, 2) << slot;
        EXPECT_EQ(Info(slot).outputId, Info(0).outputId) << slot;
    }
    tables::CSqlEngineClient* a = group.GetQuery(0);
    tables::CSqlEngineClient* b = group.GetQuery(1);
    tables::CSqlEngineClient* all = group.GetQuery(2);
    // Record fields keep the output's order; the projections describe the shared records.
    EXPECT_EQ(FieldNames(a), (V{"code", "price"}));
    EXPECT_EQ(FieldNames(b), (V{"code", "volume"}));
    EXPECT_EQ(FieldNames(all), (V{"code", "price", "volume"}));
    int na = 0, nb = 0, nd = -1;
    // Equal pointers mean both queries read the same record buffer with no copy for each, so a
    // record has to be read through the field offsets of the query's own projection.
    EXPECT_EQ(a->GetRecords(&na), b->GetRecords(&nb));
    EXPECT_EQ(na, 20);
    // The count starts at -1, so the 0 below proves that the call writes it even when it returns
    // null.
    EXPECT_EQ(all->GetDscFields(&nd), nullptr);
    EXPECT_EQ(nd, 0);
    EXPECT_EQ(a->GetUpdateStatus(), tables::kUpdateFullTable);
    // A target the output lacks: nothing to deliver.
    EXPECT_EQ(group.GetQuery(3)->GetUpdateStatus(), tables::kUpdateNoNews);

    group.StopQuery(1);
    EXPECT_EQ(b->GetQueryStatus(), 2);
    // Stopping gives status 2 and deleting gives 3. After the delete the client is fetched from
    // the group again instead of through the older pointer.
    group.DeleteQuery(1);
    EXPECT_EQ(group.GetQuery(1)->GetQueryStatus(), 3);
}

TEST_F(MergeGroup, ALoneQueryReadsItsOutputsClient) {
    group.SetQuery(5, "select row 1 to 20 code from md.quote");
    EXPECT_STREQ(group.GetResource(), "md.quote");
    group.SetQuery(6, "select top 3 code from md.index");
    // The resource stays that of the first query, although slot 6 reads another table.
    EXPECT_STREQ(group.GetResource(), "md.quote");
    peer.RoundTrip(&group);
    EXPECT_EQ(Info(5).mode, 1);
    // Mode 1 hands out the inner group's client itself, with no projection in between. That is why
    // the query below shows all three columns although it asked for code alone.
    EXPECT_EQ(group.GetQuery(5), group.inner()->GetQuery(Info(5).outputId));
    EXPECT_EQ(FieldNames(group.GetQuery(5)), (V{"code", "price", "volume"}));
    EXPECT_EQ(group.GetQueryCount(), 100);
    EXPECT_EQ(group.inner()->GetQueryCount(), 200);
    // Setting a variable leaves nothing to send: n goes from -1 to 0.
    group.SetVariable(7, "select code from md.quote");
    int32_t n = -1;
    group.Commit(&n);
    EXPECT_EQ(n, 0);
    // Slot 99 is in range but was never set, while 100 is one past the last slot; both give null.
    EXPECT_EQ(group.GetQuery(99), nullptr);
    EXPECT_EQ(group.GetQuery(100), nullptr);
}

TEST_F(MergeGroup, DroppedColumnsAreDeliveredFromTheHeldTableAndSelectAllDoesNotStick) {
    group.SetQuery(0, "select row 1 to 20 code, price from md.quote");
    group.SetQuery(1, "select row 1 to 20 * from md.quote");
    peer.RoundTrip(&group);
    group.SetQuery(1, "select row 1 to 20 volume from md.quote");
    // CommitEx is not told the size of the list, so the array has one entry for each of the
    // group's 100 slots.
    int32_t list[100], count = -1, n = 0;
    const uint8_t* bytes = group.CommitEx(&n, list, &count);
    // The peer reads the request, but its answer is never passed to the group. The volume column
    // checked below can therefore come only from the table held since the first round trip.
    ASSERT_TRUE(peer.Read(bytes, n));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0], 1);
    EXPECT_FALSE(Info(1).selectAll);
    EXPECT_EQ(FieldNames(group.GetQuery(1)), (V{"volume"}));
}

// A merged output that the cache answers in full reaches every query that shares it.
TEST_F(MergeGroup, CacheServedSharedOutputReachesAllItsQueries) {
    const char* q0 = "select row 1 to 20 code, price from md.quote cache 'ON'";
    const char* q1 = "select row 1 to 20 volume from md.quote cache 'ON'";
    group.SetQuery(0, q0);
    group.SetQuery(1, q1);
    peer.RoundTrip(&group);  // keeps the cache current

    // This second group never meets a peer. A request length of 0 and two listed slots show that
    // the cache alone answered both queries.
    tables::CSqlEngineClientGroupImpWithMerge other(100);
    other.SetQuery(0, q0);
    other.SetQuery(1, q1);
    int32_t list[100], count = -1, n = -1;
    other.CommitEx(&n, list, &count);
    EXPECT_EQ(n, 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(V({std::to_string(list[0]), std::to_string(list[1])}), (V{"0", "1"}));
    EXPECT_EQ(FieldNames(other.GetQuery(0)), (V{"code", "price"}));
    EXPECT_EQ(FieldNames(other.GetQuery(1)), (V{"volume"}));
    int rows = 0;
    ASSERT_NE(other.GetQuery(1)->GetRecords(&rows), nullptr);
    EXPECT_EQ(rows, 20);
    EXPECT_EQ(other.GetQuery(1)->GetUpdateStatus(), tables::kUpdateChanged);
}

}  // namespace

// Every query of the group reads its answer, whichever other query has the same statement or held
// its slot before: from the server's answer, or at once from a held table (the commit lists it).
TEST_F(MergeGroup, EveryQueryReadsItsAnswer) {
    // The two statements differ in their second column, so they can share an output while each
    // needs its own projection.
    const char* s = "select row 1 to 20 code, price from md.quote";
    const char* t = "select row 1 to 20 code, volume from md.quote";
    struct Case {
        const char* name;
        // Brings a fresh group to the point just before the commit under test; any earlier round
        // trips happen inside.
        std::function<void(tables::CSqlEngineClientGroup&, ScriptedPeer&)> steps;
        // The slots whose answer is checked after that commit. A slot already answered by a round
        // trip within the steps is left out.
        std::vector<int> answered;
    } const cases[] = {
        {"identical statements",
         [&](tables::CSqlEngineClientGroup& g, ScriptedPeer&) {
             g.SetQuery(0, s);
             g.SetQuery(1, s);
         },
         {0, 1}},
        {"identical statements whose answer names its columns otherwise",
         [&](tables::CSqlEngineClientGroup& g, ScriptedPeer&) {
             g.SetQuery(0, "select row 1 to 20 code, cost from md.quote");
             g.SetQuery(1, "select row 1 to 20 code, cost from md.quote");
         },
         {0, 1}},
        {"deleted and set again before the commit",
         [&](tables::CSqlEngineClientGroup& g, ScriptedPeer& p) {
             g.SetQuery(0, s);
             p.RoundTrip(&g);
             g.DeleteQuery(0);
             g.SetQuery(0, s);
         },
         {0}},
        {"deleted and set again, sharing its output",
         [&](tables::CSqlEngineClientGroup& g, ScriptedPeer& p) {
             g.SetQuery(0, s);
             g.SetQuery(1, t);
             p.RoundTrip(&g);
             g.DeleteQuery(1);
             g.SetQuery(1, t);
         },
         {1}},
        {"deleted, the group reset and set again",
         [&](tables::CSqlEngineClientGroup& g, ScriptedPeer& p) {
             g.SetQuery(0, s);
             p.RoundTrip(&g);
             g.DeleteQuery(0);
             // The deletion gets a round trip of its own, so the reset meets a group that has
             // already committed it.
             p.RoundTrip(&g);
             g.Reset();
             g.SetQuery(0, s);
         },
         {0}},
        {"deleted and set again with another statement",
         [&](tables::CSqlEngineClientGroup& g, ScriptedPeer& p) {
             g.SetQuery(0, s);
             p.RoundTrip(&g);
             g.DeleteQuery(0);
             g.SetQuery(0, t);
         },
         {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tables::CSqlEngineClientGroupImpWithMerge g{100};
        ScriptedPeer p;
        p.tables = peer.tables;
        c.steps(g, p);
        int32_t list[100], count = -1, n = 0;
        const uint8_t* bytes = g.CommitEx(&n, list, &count);
        // Status of each listed slot, taken before ReceiveData because the server's answer may
        // change it.
        std::map<int, int32_t> atOnce;
        for (int i = 0; i < count; ++i)
            if (tables::CSqlEngineClient* client = g.GetQuery(list[i]))
                atOnce[list[i]] = client->GetUpdateStatus();
        ASSERT_TRUE(p.Read(bytes, n));
        tables::AnswerBytes answer = p.Answer();
        g.ReceiveData(answer.data(), static_cast<int32_t>(answer.size()));
        for (int slot : c.answered) {
            tables::CSqlEngineClient* client = g.GetQuery(slot);
            ASSERT_TRUE(client) << slot;
            // Either route counts: a full table already there at the commit, or one that came with
            // the server's answer.
            EXPECT_TRUE(atOnce[slot] == tables::kUpdateFullTable ||
                        client->GetUpdateStatus() == tables::kUpdateFullTable)
                << slot << ": listed " << atOnce.count(slot) << ", status " << client->GetUpdateStatus();
        }
    }
}
