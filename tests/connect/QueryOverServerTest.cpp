// Query groups committed through the platform client to the data server's query service: full answers,
// pushed changes, closes, LZ4 both ways, and the virtual connection made on demand.
#include <gtest/gtest.h>

#include "FacadeTestUtil.h"

using namespace facadetest;
using nettest::WaitFor;

namespace {

const char* kQuotes = "select code, price, volume from md.quote";
const char* kKline = "select code, price, volume from md.kline";
const char* kBoard = "select code, price, volume from md.board";
constexpr int kChannel = 10;

dataserver::ServerOptions QueryOptions() {
    dataserver::ServerOptions o;
    o.queryResources = {"md.quote", "md.big"};
    return o;
}

// Commits the group; a first commit waits for the virtual connection and is made again.
int CommitNow(FacadeFixture& f, tables::CSqlEngineClientGroup* group, int channel, int* sent) {
    int cache[100];
    int cacheCount = -1;
    // Counted before the commit, because the connection event may arrive before the wait begins;
    // counting later could miss it and wait for another.
    size_t events = f.client->count(f.client->vconEvents);
    int rc = f.client->CommitQuery(channel, group, sent, cache, &cacheCount);
    if (rc != HalvexBase::INetHalvexClient::kWaitingForVConn) return rc;
    // The refused first commit has sent nothing, so the changes stay in the group for the second
    // call.
    EXPECT_EQ(*sent, 0);
    // If no event comes, the waiting code is returned and the caller's comparison with 0 fails.
    if (!WaitFor([&] { return f.client->count(f.client->vconEvents) > events; })) return rc;
    // The newest event belongs to this commit; earlier ones may come from connections made before
    // in the same test.
    auto e = f.client->get(f.client->vconEvents).back();
    EXPECT_TRUE(e.ok);
    EXPECT_EQ(e.channel, channel);
    return f.client->CommitQuery(channel, group, sent, cache, &cacheCount);
}

}  // namespace

TEST(QueryOverServer, FullAnswerThenPushedRowMapSeriesAndFullChangesThenClose) {
    FacadeFixture f(QueryOptions());
    ASSERT_TRUE(f.connect());
    // The three answers use the three table kinds, row map, series and full, so the pushes below
    // go through a different kind of change each.
    ASSERT_TRUE(f.server->setAnswer(kQuotes, QuoteTable(tables::kTableRowMap, 20)));
    ASSERT_TRUE(f.server->setAnswer(kKline, QuoteTable(tables::kTableSeries, 30)));
    ASSERT_TRUE(f.server->setAnswer(kBoard, QuoteTable(tables::kTableFull, 5)));

    GroupPtr group(tables::CreateSqlEngineClientGroup(10, 0));
    group->SetName("quotes page");
    group->SetQuery(0, kQuotes);
    group->SetQuery(1, kKline);
    group->SetQuery(2, kBoard);
    int sent = 0;
    ASSERT_EQ(CommitNow(f, group.get(), kChannel, &sent), 0);
    EXPECT_GT(sent, 0);
    // The commit gives the group an id, kept in its user data, by which the client finds the
    // channels it is used on.
    auto id = group->GetUserData();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(f.client->ChannelsOf(false, id), std::set<int>{kChannel});

    // One block carries the answers to all three queries, since they were committed together.
    ASSERT_TRUE(Feed(group.get(), f.client->block(0), kChannel));
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(group->GetQuery(slot)->GetUpdateStatus(), tables::kUpdateFullTable);
    ExpectHolds(group->GetQuery(0), QuoteTable(tables::kTableRowMap, 20));
    ExpectHolds(group->GetQuery(1), QuoteTable(tables::kTableSeries, 30));
    ExpectHolds(group->GetQuery(2), QuoteTable(tables::kTableFull, 5));

    struct Push {
        const char* statement;
        int slot;
        tables::AnswerTable table;
    } pushes[] = {
        {kQuotes, 0, QuoteTable(tables::kTableRowMap, 22, 1)},  // changed cells and two new rows
        {kKline, 1, QuoteTable(tables::kTableSeries, 31, 2)},
        {kBoard, 2, QuoteTable(tables::kTableFull, 4, 3)},  // one row fewer
    };
    size_t next = 1;
    for (auto& p : pushes) {
        // The result is the number of groups the push went to, here the single one open.
        ASSERT_EQ(f.server->pushAnswer(p.statement, p.table), 1u) << p.statement;
        // Block 0 was the first answer, so the pushes arrive as blocks 1, 2 and 3, one for each
        // push.
        ASSERT_TRUE(Feed(group.get(), f.client->block(next++), kChannel)) << p.statement;
        EXPECT_EQ(group->GetQuery(p.slot)->GetUpdateStatus(), tables::kUpdateChanged) << p.statement;
        ExpectHolds(group->GetQuery(p.slot), p.table);
        for (int other = 0; other < 3; ++other) {
            if (other == p.slot) continue;
            // A push for one statement must leave the other slots at no news, or their listeners
            // would run for nothing.
            EXPECT_EQ(group->GetQuery(other)->GetUpdateStatus(), tables::kUpdateNoNews);
        }
    }

    EXPECT_EQ(f.client->CloseQuery(kChannel, group.get(), &sent), 0);
    // A close is a bare head without a body.
    EXPECT_EQ(sent, static_cast<int>(connection::kZsdbHeadSize));
    EXPECT_TRUE(f.client->ChannelsOf(false, id).empty());
    // The server handles the close on its own time, so the group count and the push below are
    // meaningful once the close has been counted.
    ASSERT_TRUE(WaitFor([&] { return f.server->stats().queryCloses.load() == 1; }));
    EXPECT_EQ(f.server->queryGroupCount(), 0u);
    EXPECT_EQ(f.server->pushAnswer(kQuotes, QuoteTable(tables::kTableRowMap, 3)), 0u);
}

TEST(QueryOverServer, LargeRequestsAndAnswersTravelAsLz4) {
    FacadeFixture f(QueryOptions());
    ASSERT_TRUE(f.connect());
    // A long literal makes the dictionary changes, and so the commit, larger than 800 bytes.
    std::string statement =
        "select code, price, volume from md.big where name = '" + std::string(1200, 'x') + "'";
    tables::AnswerTable big = QuoteTable(tables::kTableRowMap, 5000);
    ASSERT_TRUE(f.server->setAnswer(statement, big));
    ASSERT_TRUE(f.server->setAnswer("select code from md.big", QuoteTable(tables::kTableRowMap, 2)));

    GroupPtr group(tables::CreateSqlEngineClientGroup(10, 0));
    group->SetQuery(0, statement.c_str());
    int sent = 0;
    ASSERT_EQ(CommitNow(f, group.get(), 11, &sent), 0);
    // The literal alone is 1200 characters, so fewer than 800 bytes sent shows that the request
    // was compressed.
    EXPECT_LT(sent, 800);  // compressed on the way out
    std::vector<uint8_t> block = f.client->block(0);
    ASSERT_TRUE(Feed(group.get(), block, 11));
    // The block reaches the caller already inflated, so a group is fed the same way for small and
    // large answers.
    EXPECT_GT(block.size(), 5000u);  // delivered inflated
    ExpectHolds(group->GetQuery(0), big);
    EXPECT_EQ(f.server->stats().compressedAnswers.load(), 1u);

    // A small commit and a small answer stay as they are.
    GroupPtr small(tables::CreateSqlEngineClientGroup(10, 0));
    small->SetQuery(0, "select code from md.big");
    // The virtual connection exists by now, so a plain commit is enough. The cache arguments may
    // be null when no cache hits are wanted.
    ASSERT_EQ(f.client->CommitQuery(12, small.get(), &sent, nullptr, nullptr), 0);
    ASSERT_TRUE(Feed(small.get(), f.client->block(1), 12));
    EXPECT_EQ(small->GetQuery(0)->GetUpdateStatus(), tables::kUpdateFullTable);
    // Still 1: the small answer was not compressed.
    EXPECT_EQ(f.server->stats().compressedAnswers.load(), 1u);
}

TEST(QueryOverServer, UnscriptedStatementGetsAMessageAndLaterChangesOnlyTheirOwnSlots) {
    FacadeFixture f(QueryOptions());
    ASSERT_TRUE(f.connect());
    GroupPtr group(tables::CreateSqlEngineClientGroup(10, 0));
    // Slot 3 is used with 0 to 2 empty, so the answer has to be matched by slot number and not by
    // position.
    group->SetQuery(3, "select code from md.quote where code = 1");
    int sent = 0;
    ASSERT_EQ(CommitNow(f, group.get(), kChannel, &sent), 0);
    ASSERT_TRUE(Feed(group.get(), f.client->block(0), kChannel));
    // The server replies to a statement it has no table for with an error text, so the query does
    // not wait forever.
    EXPECT_EQ(group->GetQuery(3)->GetUpdateStatus(), tables::kUpdateError);
    EXPECT_STREQ(group->GetQuery(3)->GetErrorInfo(), dataserver::QueryService::kNoAnswerText);

    // Nothing changed: nothing is sent and nothing answered.
    EXPECT_EQ(f.client->CommitQuery(kChannel, group.get(), &sent, nullptr, nullptr),
              HalvexBase::INetHalvexClient::kNothingToSend);
    EXPECT_EQ(sent, 0);

    // A stopped query gets no pushes; started again it gets its table.
    group->StopQuery(3);
    ASSERT_EQ(f.client->CommitQuery(kChannel, group.get(), &sent, nullptr, nullptr), 0);
    // Two commits have been counted, the first and the stop; the empty one sent nothing. Without
    // this wait the push could overtake the stop and still reach the group.
    ASSERT_TRUE(WaitFor([&] { return f.server->stats().queryCommits.load() == 2; }));
    // No group receives the push, but the server keeps the table: the restarted query below gets
    // this one row without any other answer being set.
    EXPECT_EQ(
        f.server->pushAnswer("select code from md.quote where code = 1", QuoteTable(tables::kTableRowMap, 1)),
        0u);
    group->StartQuery(3);
    ASSERT_EQ(f.client->CommitQuery(kChannel, group.get(), &sent, nullptr, nullptr), 0);
    // This is block 1, the second in all: the empty commit, the stop and the push brought none.
    ASSERT_TRUE(Feed(group.get(), f.client->block(1), kChannel));
    EXPECT_EQ(group->GetQuery(3)->GetUpdateStatus(), tables::kUpdateFullTable);
    ExpectHolds(group->GetQuery(3), QuoteTable(tables::kTableRowMap, 1));
}

TEST(QueryOverServer, LostVirtualConnectionReachesItsChannelsAndAResetGroupStartsAfresh) {
    FacadeFixture f(QueryOptions());
    ASSERT_TRUE(f.connect());
    ASSERT_TRUE(f.server->setAnswer(kQuotes, QuoteTable(tables::kTableRowMap, 3)));
    GroupPtr a(tables::CreateSqlEngineClientGroup(10, 0)), b(tables::CreateSqlEngineClientGroup(10, 0));
    a->SetQuery(0, kQuotes);
    b->SetQuery(0, kQuotes);
    int sent = 0;
    ASSERT_EQ(CommitNow(f, a.get(), 14, &sent), 0);
    // b needs no waiting, because the connection made for a serves both channels.
    ASSERT_EQ(f.client->CommitQuery(12, b.get(), &sent, nullptr, nullptr), 0);
    // Both first answers must be in before the loss, so that the answer after reconnecting is
    // certain to be block 2.
    ASSERT_TRUE(WaitFor([&] { return f.client->count(f.client->blocks) == 2; }));

    f.server->resetTunnels();
    ASSERT_TRUE(WaitFor([&] { return f.client->count(f.client->lostChannels) == 2; }));
    // The channels were committed as 14, then 12, but the loss is reported in ascending order.
    EXPECT_EQ(f.client->get(f.client->lostChannels), (std::vector<int>{12, 14}));
    EXPECT_TRUE(f.client->ChannelsOf(false, a->GetUserData()).empty());

    // What the engine does on the loss: reset, set again, commit; the connection is made anew.
    a->Reset();
    // The reset drops the id with the queries, so the next commit opens the group anew instead of
    // naming one the server has lost.
    EXPECT_EQ(a->GetUserData(), 0u);
    a->SetQuery(0, kQuotes);
    ASSERT_EQ(CommitNow(f, a.get(), 14, &sent), 0);
    std::vector<uint8_t> block = f.client->block(2);
    ASSERT_TRUE(Feed(a.get(), block, 14));
    // A full table, not a change: the group no longer holds the earlier rows that a change would
    // build on.
    EXPECT_EQ(a->GetQuery(0)->GetUpdateStatus(), tables::kUpdateFullTable);
    ExpectHolds(a->GetQuery(0), QuoteTable(tables::kTableRowMap, 3));
}
