// The market query service over the real link, seen through the platform client facade: quote rows,
// pushed changes after simulator ticks, the post-login session queries, error answers and garbage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "connect/SDBQueryDataPacket.h"
#include "connect/ZHFCTableBasePacket.h"
#include "login/LoginCodec.h"
#include "login/ZECrypt.h"
#include "market/MarketStore.h"
#include "market/QueryExecutor.h"
#include "server/QueryService.h"
#include "server/SharedQuery.h"
#include "tables/CSqlEngineClientGroupImpWithMerge.h"
#include "tables/QueryErrorCode.h"
#include "tables/TableCodec.h"
#include "tests/connect/FacadeTestUtil.h"
#include "tests/server/RawLink.h"

using namespace facadetest;
using nettest::WaitFor;

namespace {

// Further groups on the same link take small offsets from this channel, up to kChannel + 9, so two
// groups of one test do not share a channel. feedPushes below relies on that to tell whose push a
// block is.
constexpr int kChannel = 21;
// Mixes columns that stay put (code and name) with ones a tick can move, so a push after a tick
// has some cells of a row to carry and others to leave out.
const char* kQuotes = "select zelkcode, name, match, high, low, volume, amount from md.quote";
const char* kNames = "select zelkcode, name, pinyin from md.quote";

// With a period of 0 the quotes move only when a test calls simulatorTick(), so a statement run by
// the test between two ticks sees exactly what the clients were sent. The fixed seed also lets two
// servers started one after the other go through the same market. Tests of the timer set simPeriod
// themselves.
dataserver::ServerOptions MarketOptions() {
    dataserver::ServerOptions o;
    o.market = true;
    o.generateMarket = true;  // seeded and independent of the package cache
    o.generatedStocks = 40;
    o.simPeriod = std::chrono::milliseconds(0);  // ticks by hand
    return o;
}

// What the server's executor gives for the statement right now.
dataserver::MarketResult Execute(FacadeFixture& f, const std::string& statement) {
    // Reads the server's live store, so the result matches a client's rows only if no tick falls
    // between the push and this call. No viewer is set here, hence session queries are not
    // narrowed to one link's sessions as they are for a link.
    dataserver::QueryExecutor executor(*f.server->market());
    return executor.execute(statement);
}

// Waits for the virtual connection when the first try only asked for it.
template <typename Send>
int SendWhenConnected(FacadeFixture& f, Send send) {
    // Counted before the send: an event that arrives between the send and the wait is then still
    // seen as a new one. Waiting for any event at all would be met by one left from an earlier
    // connection.
    size_t events = f.client->count(f.client->vconEvents);
    int rc = send();
    if (rc != HalvexBase::INetHalvexClient::kWaitingForVConn) return rc;
    // If no event comes in time the waiting code itself is returned, so the caller's check against
    // 0 fails and shows that code.
    if (!WaitFor([&] { return f.client->count(f.client->vconEvents) > events; })) return rc;
    return send();
}

// A result of 0 says only that the commit went out. That the server has applied it shows in the
// block answering it or, where no block is due, as after StopQuery, in stats().queryCommits; tests
// wait for one of these before they tick.
int Commit(FacadeFixture& f, tables::CSqlEngineClientGroup* group, int channel) {
    int sent = 0;
    return SendWhenConnected(f,
                             [&] { return f.client->CommitQuery(channel, group, &sent, nullptr, nullptr); });
}

// Compares by position, so both results need the same rows in the same order and `b` at least as
// many rows as `a`. That holds for kQuotes, which has no order clause; sorted lists go through
// ChangedByKey instead. Each unequal pair adds 1.
size_t ChangedCells(const dataserver::MarketResult& a, const dataserver::MarketResult& b) {
    size_t n = 0;
    for (size_t r = 0; r < a.rows.size(); ++r)
        for (size_t c = 0; c < a.fields.size(); ++c) n += a.rows[r][c] != b.rows[r][c];
    return n;
}

// Flat indexes (row x fields + field) of the cells of `after` whose values differ from the same row of
// `before`, rows matched by their keys; a row `before` did not hold counts whole.
std::vector<int64_t> ChangedByKey(const dataserver::MarketResult& before,
                                  const dataserver::MarketResult& after) {
    // With 5 fields, a change in field 2 of row 3 gives index 3 * 5 + 2 = 17. Rows and fields are
    // walked in ascending order, so the list can be compared directly with one gathered by
    // scanning a table's cells from 0 upwards.
    std::vector<int64_t> out;
    const int64_t nf = static_cast<int64_t>(after.fields.size());
    for (size_t r = 0; r < after.rows.size(); ++r) {
        auto was = std::find(before.rowKeys.begin(), before.rowKeys.end(), after.rowKeys[r]);
        // For a key that `before` lacks, the first half of the condition is already true, so the
        // end iterator is never turned into a row index.
        for (int64_t c = 0; c < nf; ++c)
            if (was == before.rowKeys.end() ||
                before.rows[static_cast<size_t>(was - before.rowKeys.begin())][static_cast<size_t>(c)] !=
                    after.rows[r][static_cast<size_t>(c)])
                out.push_back(static_cast<int64_t>(r) * nf + c);
    }
    return out;
}

}  // namespace

// A sorted list re-sorts on every tick: the rows travel as moves and only the cells whose own values
// changed flash, however far their rows moved.
TEST(MarketQuery, ASortedListFlashesOnlyTheCellsThatReallyChanged) {
    FacadeFixture f(MarketOptions());
    ASSERT_TRUE(f.connect());
    const char* sorted =
        "select zelkcode, name, match, changerange, volume from md.quote order by changerange desc";
    GroupPtr group(tables::CreateSqlEngineClientGroup(10, 0));
    group->SetQuery(0, sorted);
    ASSERT_EQ(Commit(f, group.get(), kChannel), 0);
    ASSERT_TRUE(Feed(group.get(), f.client->block(0), kChannel));
    // The full answer goes through the packet once before the loop, so each tick is judged against
    // rows the packet already holds. `before` is run with no tick in between and therefore
    // describes those same rows.
    auto packet = connection::SDBQueryDataPacket::initQuery("sorted", "", nullptr, 0, nullptr);
    packet->doReceive(group.get(), nullptr, 0);
    packet->updateTbDataWithTimerChangeCounter(true);
    dataserver::MarketResult before = Execute(f, sorted);

    // Block 0 was the full answer, so the pushes start at block 1, one for each tick.
    size_t next = 1, moved = 0;
    for (int tick = 0; tick < 6; ++tick) {
        // The counter runs on over the server's life; only its difference across the tick belongs
        // to this push.
        uint64_t cellsBefore = f.server->stats().cellsPushed.load();
        // The return value is the number of groups that got a push. One group is committed here,
        // so anything but 1 means its push was left out or doubled.
        ASSERT_EQ(f.server->simulatorTick(), 1u) << "tick " << tick;
        dataserver::MarketResult after = Execute(f, sorted);
        ASSERT_TRUE(Feed(group.get(), f.client->block(next++), kChannel));
        ASSERT_EQ(packet->doReceive(group.get(), nullptr, 0), tables::kUpdateChanged);
        packet->updateTbDataWithTimerChangeCounter(true);
        auto table = packet->getTablePacket();
        const int64_t cells = table->tbRows * table->tbFields;
        std::vector<int64_t> flashing;
        // A cell that has just changed carries the full flash count, while a flash from an earlier
        // tick would have counted down below it. Testing for equality therefore picks out this
        // tick's changes alone.
        for (int64_t i = 0; i < cells; ++i)
            if (table->getTimerChangeCounter()[i] == connection::kCellFlashCount) flashing.push_back(i);
        std::vector<int64_t> changed = ChangedByKey(before, after);
        EXPECT_EQ(flashing, changed) << "tick " << tick;
        // A moved row must cost no cells here. If the server sent a move as rewritten cells, the
        // rows would still come out right, but this count would exceed the number of changed
        // values.
        EXPECT_EQ(f.server->stats().cellsPushed.load() - cellsBefore, changed.size()) << "tick " << tick;
        moved += before.rowKeys != after.rowKeys;
        // The next tick's flashes are told apart from this one's.
        for (int i = 0; i < connection::kCellFlashCount; ++i) table->doTimerRefresh();
        before = after;
    }
    // Without at least one tick that reordered the rows, all the checks above could pass without
    // ever having met a move.
    EXPECT_GT(moved, 0u);
}

TEST(MarketQuery, QuoteRowsFirstThenEachTickPushesOnlyTheChangedCells) {
    FacadeFixture f(MarketOptions());
    ASSERT_TRUE(f.connect());
    ASSERT_NE(f.server->market(), nullptr);
    GroupPtr group(tables::CreateSqlEngineClientGroup(10, 0));
    group->SetQuery(0, kQuotes);
    group->SetQuery(1, kNames);  // nothing it shows ever moves
    ASSERT_EQ(Commit(f, group.get(), kChannel), 0);
    ASSERT_TRUE(Feed(group.get(), f.client->block(0), kChannel));
    dataserver::MarketResult before = Execute(f, kQuotes);
    ASSERT_TRUE(before.ok) << before.error;
    // The statement has no condition, so every security in the store must have a row; a shorter
    // list would still agree with itself in the comparisons below.
    EXPECT_EQ(before.rows.size(), f.server->market()->securities().size());
    for (int slot = 0; slot < 2; ++slot)
        EXPECT_EQ(group->GetQuery(slot)->GetUpdateStatus(), tables::kUpdateFullTable);
    ExpectHolds(group->GetQuery(0), dataserver::QueryService::ToAnswerTable(before));
    ExpectHolds(group->GetQuery(1), dataserver::QueryService::ToAnswerTable(Execute(f, kNames)));

    size_t next = 1;
    for (int tick = 0; tick < 3; ++tick) {
        uint64_t cellsBefore = f.server->stats().cellsPushed.load();
        ASSERT_EQ(f.server->simulatorTick(), 1u) << "tick " << tick;
        dataserver::MarketResult after = Execute(f, kQuotes);
        ASSERT_TRUE(Feed(group.get(), f.client->block(next++), kChannel));
        EXPECT_EQ(group->GetQuery(0)->GetUpdateStatus(), tables::kUpdateChanged);
        // Slot 1 reported a full table after the first answer. A push that carries nothing for it
        // must bring its status to no news, otherwise a client would take its unchanged rows for
        // new ones on each tick.
        EXPECT_EQ(group->GetQuery(1)->GetUpdateStatus(), tables::kUpdateNoNews);
        ExpectHolds(group->GetQuery(0), dataserver::QueryService::ToAnswerTable(after));
        size_t changed = ChangedCells(before, after);
        EXPECT_GT(changed, 0u);
        // Pushing only the changes is put to the test only if many cells stay as they are: for 40
        // rows of 7 fields, fewer than 140 of the 280 cells may move. The check above rules out
        // the opposite, a tick that moves nothing.
        EXPECT_LT(changed, after.rows.size() * after.fields.size() / 2);
        EXPECT_EQ(f.server->stats().cellsPushed.load() - cellsBefore, changed);
        before = after;
    }

    // A query of names alone is never pushed.
    GroupPtr names(tables::CreateSqlEngineClientGroup(10, 0));
    names->SetQuery(0, kNames);
    // Sent without the retry in Commit, because the virtual connection already stands since the
    // first commit on this link.
    ASSERT_EQ(f.client->CommitQuery(kChannel + 1, names.get(), nullptr, nullptr, nullptr), 0);
    ASSERT_TRUE(Feed(names.get(), f.client->block(next++), kChannel + 1));
    group->StopQuery(0);
    ASSERT_EQ(Commit(f, group.get(), kChannel), 0);
    // Stopping a query sends back no block, so the commit counter is what shows that the server
    // knows of it: the first commit, the names group and this one make 3. Ticking earlier could
    // still push the quotes.
    ASSERT_TRUE(WaitFor([&] { return f.server->stats().queryCommits.load() == 3; }));
    // What is left running shows names only, so even five steps of the market give no push.
    EXPECT_EQ(f.server->simulatorTick(5), 0u);
    // One full answer, three pushes and the names group's answer make 5 blocks, which is also
    // where `next` stands; one more would be a block nobody asked for.
    EXPECT_EQ(f.client->count(f.client->blocks), next);
}

// Two groups show the same quote list (one of them a sorted list too): each statement runs once a tick
// for both, and each group holds exactly what the statement shows, also after a pause.
TEST(MarketQuery, GroupsShowingOneStatementShareItsRunsAndEachHoldsItsRows) {
    FacadeFixture f(MarketOptions());
    ASSERT_TRUE(f.connect());
    const char* sorted = "select zelkcode, match, changerange from md.quote order by changerange desc";
    GroupPtr a(tables::CreateSqlEngineClientGroup(10, 0)), b(tables::CreateSqlEngineClientGroup(10, 0));
    a->SetQuery(0, kQuotes);
    b->SetQuery(0, sorted);
    b->SetQuery(1, kQuotes);
    b->SetQuery(2, "select * from sessiondb.session/sessions");  // whose rows depend on the link
    ASSERT_EQ(Commit(f, a.get(), kChannel), 0);
    size_t next = 0;
    ASSERT_TRUE(Feed(a.get(), f.client->block(next++), kChannel));
    ASSERT_EQ(Commit(f, b.get(), kChannel + 1), 0);
    ASSERT_TRUE(Feed(b.get(), f.client->block(next++), kChannel + 1));
    // Four queries are committed but only two runs are shared: kQuotes, used by both groups, and
    // the sorted list. The session query has to be run for each link, so it is not counted.
    EXPECT_EQ(f.server->sharedQueryCount(), 2u);
    // Compares with a fresh run of each statement, so every push of a tick has to be fed before
    // this is called; a group still waiting for its block would hold the rows of the tick before.
    auto expectHolds = [&](const char* what) {
        SCOPED_TRACE(what);
        ExpectHolds(a->GetQuery(0), dataserver::QueryService::ToAnswerTable(Execute(f, kQuotes)));
        ExpectHolds(b->GetQuery(0), dataserver::QueryService::ToAnswerTable(Execute(f, sorted)));
        ExpectHolds(b->GetQuery(1), dataserver::QueryService::ToAnswerTable(Execute(f, kQuotes)));
    };
    expectHolds("first answers");
    // Each push goes to the group of its channel.
    auto feedPushes = [&](size_t count) {
        // The two groups' pushes may arrive in either order, so the channel in each block's head
        // picks the group: kChannel is `a`, and the only other channel in use is `b`.
        for (size_t i = 0; i < count; ++i) {
            std::vector<uint8_t> block = f.client->block(next++);
            connection::ZSDB_DataHead head;
            ASSERT_TRUE(connection::ReadZsdbHead(block.data(), block.size(), &head));
            tables::CSqlEngineClientGroup* g = head.nChannel == kChannel ? a.get() : b.get();
            ASSERT_TRUE(Feed(g, block, head.nChannel));
        }
    };
    for (int tick = 0; tick < 3; ++tick) {
        // Pushes are counted by group, not by query: `b` has two lists that move, yet both travel
        // in its one block.
        ASSERT_EQ(f.server->simulatorTick(), 2u);
        feedPushes(2);
        expectHolds("after a tick");
        EXPECT_EQ(a->GetQuery(0)->GetUpdateStatus(), tables::kUpdateChanged);
    }
    // A paused query misses ticks; started again it gets what the statement shows now.
    a->StopQuery(0);
    ASSERT_EQ(Commit(f, a.get(), kChannel), 0);
    // The two first commits and the one that stops `a` make 3. Only after that does a tick leave
    // `a` out.
    ASSERT_TRUE(WaitFor([&] { return f.server->stats().queryCommits.load() == 3; }));
    // Both steps are taken before anything is sent, so two ticks in one call give one push, and
    // with `a` paused only `b` receives it.
    ASSERT_EQ(f.server->simulatorTick(2), 1u);
    feedPushes(1);
    a->StartQuery(0);
    ASSERT_EQ(Commit(f, a.get(), kChannel), 0);
    // The answer to a restart has to bring the rows as they are now. `a` last saw them two ticks
    // ago, so changes counted from the latest tick alone would leave it with stale cells.
    ASSERT_TRUE(Feed(a.get(), f.client->block(next++), kChannel));
    expectHolds("started again");
    ASSERT_EQ(f.server->simulatorTick(), 2u);
    feedPushes(2);
    expectHolds("a tick after the start");
    // The restarted query joined the run that `b` had kept going; a separate run for it would make
    // this 3.
    EXPECT_EQ(f.server->sharedQueryCount(), 2u);
    // The last group showing a statement takes its run along.
    int sent = 0;
    ASSERT_EQ(f.client->CloseQuery(kChannel, a.get(), &sent), 0);
    ASSERT_EQ(f.client->CloseQuery(kChannel + 1, b.get(), &sent), 0);
    // Closing sends no block either, so the counter is awaited before the tick that must find
    // nobody to push to.
    ASSERT_TRUE(WaitFor([&] { return f.server->stats().queryCloses.load() == 2; }));
    EXPECT_EQ(f.server->simulatorTick(), 0u);
    EXPECT_EQ(f.server->sharedQueryCount(), 0u);
    EXPECT_EQ(f.client->count(f.client->blocks), next);
}

// The timer's push serves one client per turn of the loop here: every client showing the list still
// gets each tick's push, and a commit that comes in between is answered in full.
TEST(MarketQuery, TheTimersPushReachesEveryClientBatchByBatch) {
    dataserver::ServerOptions options = MarketOptions();
    options.simPeriod = std::chrono::milliseconds(20);
    // With one client per turn, a single tick's push to the four clients below is spread over
    // several turns of the loop, which leaves room for commits in between.
    options.pushBatch = 1;
    dataserver::DataServer server(options);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    // This group only produces the bytes of the commit, and no answer is fed to it. The raw links
    // have no client facade, so the test wraps the stream in a packet itself and sends the same
    // bytes on each of them.
    GroupPtr group(tables::CreateSqlEngineClientGroup(10, 0));
    group->SetQuery(0, kQuotes);
    int32_t n = 0;
    const uint8_t* stream = group->Commit(&n);
    auto packet =
        connection::ZsdbPacket::NewReq(connection::kZsdbQueryCommit, kChannel,
                                       reinterpret_cast<const char*>(stream), static_cast<size_t>(n));
    const std::vector<uint8_t> commit(packet->GetPacketData(), packet->GetPacketData() + packet->GetPacketLen());
    constexpr int kClients = 4;
    std::vector<std::unique_ptr<rawlink::Socket>> links;
    for (int i = 0; i < kClients; ++i) {
        auto s = std::make_unique<rawlink::Socket>();
        uint64_t address = 0;
        // The order is fixed: the login fills in the address that the later requests carry, and
        // the virtual connection must be answered before the commit is sent over it. Reading the
        // commit's answer here leaves only later frames for the counting loop.
        ASSERT_TRUE(s->connect(server.port()));
        ASSERT_EQ(rawlink::Login(*s, "demo", "demo", &address), 0);
        ASSERT_TRUE(s->send(rawlink::VConnRequest(address, "md.quote", 0x5A02)));
        ASSERT_FALSE(s->answer().empty());
        ASSERT_TRUE(s->send(rawlink::Request(address, "md.quote", 0x5A02, commit)));
        ASSERT_FALSE(s->answer().empty()) << "first answer of client " << i;
        links.push_back(std::move(s));
    }
    for (int i = 0; i < kClients; ++i) {
        int pushes = 0;
        // Heartbeats alone would keep the loop going: the pushes have a deadline of their own.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (pushes < 3) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << "client " << i << " had " << pushes << " pushes after 30 s";
            std::string f = links[static_cast<size_t>(i)]->frame(std::chrono::milliseconds(5000));
            ASSERT_FALSE(f.empty()) << "client " << i << " after " << pushes << " pushes";
            // The byte at offset 2 tells the kinds of frame apart, and only the pushes count.
            // Others, such as heartbeats, are read and passed over, which is why the loop needs a
            // deadline besides the time limit of each read.
            pushes += static_cast<uint8_t>(f[2]) == 0x83;
        }
    }
    // The links are read one after another, so the later ones gather pushes while the first is
    // being read; none of them may have been closed for that.
    EXPECT_EQ(server.stats().closedSlow.load(), 0u);
    // Four links show the statement, and still it has one run.
    EXPECT_EQ(server.sharedQueryCount(), 1u);
    server.stop();
}

// A push's shared body, and a first answer's body, go into each link's output by reference rather
// than copied: the links get the same bytes either way, for clients sharing a statement and one alone.
TEST(MarketQuery, PushesAreTheSameBytesWhetherSharedBodiesAreReferencedOrCopied) {
    const char* kSorted =
        "select zelkcode, name, preclose, open, high, low, match, change, changerange, volume, amount, "
        "buyprice1, sellprice1 from md.quote order by changerange desc";
    // The sorted list stands twice so that two links share its body, while the quotes have a
    // single link; both cases take the referenced path.
    const std::vector<const char*> statements = {kSorted, kSorted, kQuotes};
    // A frame's serial number counts every frame the process sent.
    auto masked = [](std::string f) {
        // Bytes 7 to 10 hold the serial number. Both runs happen in this process, so the second
        // run's numbers go on from the first's and equal pushes would otherwise differ there.
        if (f.size() > 11) std::fill(f.begin() + 7, f.begin() + 11, '\0');
        return f;
    };
    // A first answer's group answer as the client reads it (inflated).
    auto readBack = [](const std::string& frame) {
        const auto* f = reinterpret_cast<const uint8_t*>(frame.data());
        // The start of the answer is 21 plus the big-endian 16-bit number in bytes 26 and 27:
        // values 0x00 and 0x20 give 21 + 32 = 53. A frame too short to hold them gets its own size
        // as the offset, which the next check turns into an empty result.
        const size_t at = frame.size() > 28 ? 21 + ((size_t(f[26]) << 8) | f[27]) : frame.size();
        login::DataHead head;
        if (at + login::kHeadSize >= frame.size() || !login::ReadDataHead(f + at, frame.size() - at - 1, head))
            return std::string();
        // The frame's last byte is not part of the payload, hence the end - 1 here and the - 1 in
        // the length given to ReadDataHead.
        std::string payload(frame.begin() + static_cast<ptrdiff_t>(at) + login::kHeadSize, frame.end() - 1);
        if (head.flags & 1) {
            uint32_t n = 0;
            uint8_t* inflated = tables::DecompressDataLz4(reinterpret_cast<const uint8_t*>(payload.data()),
                                                  static_cast<uint32_t>(payload.size()), &n);
            // The inflated buffer belongs to the caller and is released with free(). When
            // inflating fails the payload becomes empty, and the size check on the first answers
            // then reports it.
            payload = inflated ? std::string(inflated, inflated + n) : std::string();
            free(inflated);
        }
        return payload;
    };
    // Filled by both runs: with three statements, entries 0 to 2 come from the copying run and 3
    // to 5 from the referencing one, in statement order.
    std::vector<std::string> firsts;
    auto pushes = [&](size_t referencedFrom, uint64_t* referenced) {
        dataserver::ServerOptions options = MarketOptions();
        options.generatedStocks = 1500;
        // The size from which a shared body is referenced instead of copied: SIZE_MAX is out of
        // reach for any body, and 1 takes in every body that is not empty.
        options.referencedPush = referencedFrom;
        dataserver::DataServer server(options);
        std::string error;
        std::vector<std::string> frames;
        // EXPECT and not ASSERT throughout this lambda, because a failed ASSERT returns without a
        // value and the lambda has to return the frames.
        EXPECT_TRUE(server.start(error)) << error;
        std::vector<std::unique_ptr<rawlink::Socket>> links;
        for (const char* statement : statements) {
            GroupPtr group(tables::CreateSqlEngineClientGroup(10, 0));
            group->SetQuery(0, statement);
            int32_t n = 0;
            const uint8_t* stream = group->Commit(&n);
            auto packet =
                connection::ZsdbPacket::NewReq(connection::kZsdbQueryCommit, kChannel,
                                               reinterpret_cast<const char*>(stream), static_cast<size_t>(n));
            auto s = std::make_unique<rawlink::Socket>();
            uint64_t address = 0;
            EXPECT_TRUE(s->connect(server.port()));
            EXPECT_EQ(rawlink::Login(*s, "demo", "demo", &address), 0);
            EXPECT_TRUE(s->send(rawlink::VConnRequest(address, "md.quote", 0x5A02)));
            EXPECT_FALSE(s->answer().empty());
            const std::vector<uint8_t> commit(packet->GetPacketData(),
                                              packet->GetPacketData() + packet->GetPacketLen());
            EXPECT_TRUE(s->send(rawlink::Request(address, "md.quote", 0x5A02, commit)));
            std::string first = s->answer();
            EXPECT_FALSE(first.empty()) << "first answer of " << statement;
            firsts.push_back(readBack(first));
            links.push_back(std::move(s));
        }
        for (int tick = 0; tick < 6; ++tick) {
            EXPECT_EQ(server.simulatorTick(), links.size()) << "tick " << tick;
            // Frames are gathered tick by tick and, within a tick, in link order, so frame 7 of
            // either run is tick 2 on link 1. The index comparison at the end depends on this
            // order.
            for (auto& link : links) {
                std::string f;
                // Skips whatever is not a push. An empty frame means that nothing came in time; it
                // ends the loop and is reported below.
                while (!(f = link->frame()).empty() && static_cast<uint8_t>(f[2]) != 0x83) {
                }
                EXPECT_FALSE(f.empty()) << "tick " << tick;
                frames.push_back(masked(std::move(f)));
            }
        }
        *referenced = server.stats().referencedPushes.load();
        server.stop();
        return frames;
    };
    uint64_t none = 0, some = 0;
    // Both servers start from the same seed and take the same six ticks, so the way the bodies are
    // put out is the only setting that differs between the runs.
    const std::vector<std::string> copied = pushes(SIZE_MAX, &none);
    const std::vector<std::string> referenced = pushes(1, &some);
    EXPECT_EQ(none, 0u);
    EXPECT_GT(some, 0u);
    // First answers differ only in the time their build took, which opens the group answer (at most
    // six bytes): the records after it are the same bytes.
    ASSERT_EQ(firsts.size(), 2 * statements.size());
    for (size_t i = 0; i < statements.size(); ++i) {
        const std::string& a = firsts[i];
        const std::string& b = firsts[i + statements.size()];
        ASSERT_GT(std::min(a.size(), b.size()), 1000u) << "first answer " << i;
        // Compared from the end, because the differing opening shifts the start: sizes of 5000 and
        // 5002 give 4994 bytes, taken from offset 6 in one and from offset 8 in the other.
        const size_t records = std::min(a.size(), b.size()) - 6;
        EXPECT_TRUE(a.substr(a.size() - records) == b.substr(b.size() - records)) << "first answer " << i;
    }
    ASSERT_EQ(copied.size(), referenced.size());
    for (size_t i = 0; i < copied.size(); ++i)
        EXPECT_TRUE(copied[i] == referenced[i]) << "push " << i << " of " << copied.size() << ": " << copied[i].size()
                                                << " bytes copied, " << referenced[i].size() << " referenced";
}

// The two pieces of a framed answer block join to the block built whole, for shared bodies packed and
// raw, referenced and copied (the packed ones are not met over the link above).
TEST(MarketQuery, FramedAnswerBlocksJoinToTheBlockBuiltWhole) {
    struct Case {
        const char* name;
        bool packable;
        size_t referencedFrom;
        bool tail;
    };
    // The body comes to a little over 40000 bytes, so a bound of 1 has it referenced, while 1 <<
    // 20 (1048576) lies above it and has it copied into the block, leaving no tail.
    const Case cases[] = {{"packed, referenced", true, 1, true},
                          {"packed, below the bound", true, size_t{1} << 20, false},
                          {"raw, referenced", false, 1, true},
                          {"raw, below the bound", false, size_t{1} << 20, false}};
    for (const Case& c : cases) {
        auto body = std::make_shared<dataserver::SharedQuery::Body>();
        std::mt19937 random(7);
        for (size_t i = 0; body->raw.size() < 40000; ++i) {
            if (c.packable) {
                // The code runs from 600100 to 600149 and then repeats, and the rest of the row
                // stays the same, so LZ4 shrinks it well. The random bytes of the other branch
                // cannot be shrunk, and pack() leaves lz4 empty for them.
                const std::string row = "600" + std::to_string(100 + i % 50) + " 浦发银行 pfyh 10.25 ";
                body->raw.insert(body->raw.end(), row.begin(), row.end());
            } else {
                body->raw.push_back(static_cast<uint8_t>(random()));
            }
        }
        body->pack();
        ASSERT_EQ(body->lz4.empty(), !c.packable) << c.name;
        dataserver::GroupAnswer answer;
        tables::AppendGroupAnswerHead(&answer.bytes, 123);
        tables::AppendGroupRecordHead(&answer.bytes, 2, 77, body->raw.size());
        // The answer's own bytes end with the record head, which was given the body's length. The
        // body itself is only pointed to, so `owner` has to hold it for as long as the answer, or
        // a block made from it, is in use.
        answer.shared = &body->raw;
        answer.sharedLz4 = &body->lz4;
        answer.sharedStaysRaw = body->lz4.empty();
        answer.owner = body;
        // Each build gets its own answer, so nothing the first one does to it can show in the
        // second; both point to the same body.
        dataserver::GroupAnswer again = answer;
        std::vector<uint8_t> expected(answer.bytes.begin(), answer.bytes.end());
        expected.insert(expected.end(), body->raw.begin(), body->raw.end());
        bool packedWhole = false, packedFramed = false;
        const std::vector<uint8_t> whole = dataserver::DataServer::QueryBlock(9, answer, &packedWhole);
        dataserver::DataServer::FramedBlock framed =
            dataserver::DataServer::QueryBlockFramed(9, again, &packedFramed, c.referencedFrom);
        // A referenced body leaves the block with a tail and with an owner that keeps the tail's
        // bytes alive; a copied one needs neither. A tail without an owner could outlive the body
        // it points into.
        EXPECT_EQ(framed.tail != nullptr, c.tail) << c.name;
        EXPECT_EQ(framed.owner != nullptr, c.tail) << c.name;
        EXPECT_EQ(packedWhole, c.packable) << c.name;
        EXPECT_EQ(packedFramed, c.packable) << c.name;
        // Has to come before joined(), which is called on the moved block and may leave it empty.
        EXPECT_EQ(framed.size(), whole.size()) << c.name;
        const std::vector<uint8_t> joined = std::move(framed).joined();
        EXPECT_TRUE(joined == whole) << c.name;
        // Read back as a client does: the answer's own bytes, then the body.
        login::DataHead head;
        ASSERT_TRUE(login::ReadDataHead(joined.data(), joined.size(), head)) << c.name;
        ASSERT_EQ(static_cast<size_t>(head.dataLen), joined.size() - login::kHeadSize) << c.name;
        std::vector<uint8_t> payload(joined.begin() + login::kHeadSize, joined.end());
        // The payload is one stream that inflates to the answer's own bytes and the body together,
        // although the body was packed beforehand. Comparing the two builds with each other would
        // not show a stream that is wrong in both.
        if (head.flags & 1) {
            uint32_t n = 0;
            uint8_t* inflated =
                tables::DecompressDataLz4(payload.data(), static_cast<uint32_t>(payload.size()), &n);
            ASSERT_NE(inflated, nullptr) << c.name;
            payload.assign(inflated, inflated + n);
            free(inflated);
        }
        EXPECT_TRUE(payload == expected) << c.name;
    }
}

// A loop that stops for longer than a period (a long push, a busy machine) does not lose the ticks
// missed: the next firings make them up, and the quotes keep time with the clock.
TEST(MarketQuery, TheTimersTicksMakeUpForAStalledLoop) {
    dataserver::ServerOptions options = MarketOptions();
    options.simPeriod = std::chrono::milliseconds(10);
    dataserver::DataServer server(options);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    const auto start = std::chrono::steady_clock::now();
    const uint64_t ticks0 = server.stats().simulatorTicks.load();
    // Sleeping on the loop's own thread keeps its timer from firing for 400 ms, which is 40
    // periods of 10 ms.
    server.runInLoop([] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); });
    // Without making up, the ticks stay 40 behind the clock for good.
    auto behind = [&] {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // Dividing one duration by another gives a whole count: 425 ms over 10 ms is 42 ticks due.
        const int64_t due = elapsed / options.simPeriod;
        return due - static_cast<int64_t>(server.stats().simulatorTicks.load() - ticks0);
    };
    // Fewer than 10 behind is well under the 40 that the stall cost, and still leaves room for a
    // machine that fires the timer late. The wait gives the server time to catch up over several
    // firings.
    EXPECT_TRUE(WaitFor([&] { return behind() < 10; }, std::chrono::seconds(10)))
        << "the ticks are " << behind() << " behind the clock";
    server.stop();
}

TEST(MarketQuery, PostLoginSessionQueriesAnswerAfterALoginAndTheSessionEndsWithTheLink) {
    FacadeFixture f(MarketOptions());
    // Connects without logging in, because the test sends the login itself and needs the session
    // id from the answer.
    ASSERT_TRUE(f.connect(false));
    login::LoginRequestFields request;
    request.loginName = "demo";
    request.passwordMD5 = login::ZECrypt::MD5Encode("demo");
    std::vector<uint8_t> bytes = login::EncodeLoginRequest(request);
    int sent = 0;
    ASSERT_EQ(SendWhenConnected(f,
                                [&] {
                                    return f.client->SendLoginRequest(1, bytes.data(),
                                                                      static_cast<int>(bytes.size()), &sent);
                                }),
              0);
    std::vector<uint8_t> block = f.client->block(0);
    login::LoginAnswer answer;
    std::string error;
    ASSERT_TRUE(login::DecodeLoginAnswer(block.data(), block.size(), answer, error)) << error;
    ASSERT_EQ(answer.code, 0);
    const std::string& id = answer.sessionID;
    ASSERT_EQ(id.size(), 32u);
    EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(id[0]))) << id;  // it travels unquoted

    // The three queries as the terminal words them (the user-info id unquoted).
    const std::string texts[] = {
        "select * from sessiondb.session/sessionInfo fixed '" + id + "' latency(300000)",
        "select ServerName, Address, Port  from sessiondb.session/servernode fixed '" + id +
            "' latency(300000)",
        "select LoginName FROM sessiondb.session/userinfo FIXED " + id,
    };
    GroupPtr group(tables::CreateSqlEngineClientGroup(10, 0));
    for (int slot = 0; slot < 3; ++slot) group->SetQuery(slot, texts[slot].c_str());
    // The session info carries the server's clock in seconds: the answer matches the table as read just
    // before or just after it.
    const dataserver::MarketResult infoBefore = Execute(f, texts[0]);
    ASSERT_EQ(Commit(f, group.get(), kChannel), 0);
    ASSERT_TRUE(Feed(group.get(), f.client->block(1), kChannel));
    for (int slot = 0; slot < 3; ++slot) {
        dataserver::MarketResult expected = Execute(f, texts[slot]);
        ASSERT_TRUE(expected.ok) << texts[slot] << ": " << expected.error;
        ASSERT_EQ(expected.rows.size(), 1u) << texts[slot];
        EXPECT_EQ(group->GetQuery(slot)->GetUpdateStatus(), tables::kUpdateFullTable);
        // If the clock's second did not change between the two readings they are equal and the
        // usual comparison below applies. Otherwise the answer may come from either side of the
        // change, so its one record has to equal one of the two byte for byte.
        if (slot == 0 && infoBefore.rows != expected.rows) {
            auto* c = static_cast<tables::CSqlEngineClientImp*>(group->GetQuery(slot));
            const tables::AnswerTable before = dataserver::QueryService::ToAnswerTable(infoBefore);
            const tables::AnswerTable after = dataserver::QueryService::ToAnswerTable(expected);
            ASSERT_EQ(c->last_buffer_records_, 1u);
            const size_t size = static_cast<size_t>(after.record_size());
            EXPECT_TRUE(memcmp(c->last_buffer_, before.row(0), size) == 0 ||
                        memcmp(c->last_buffer_, after.row(0), size) == 0);
            continue;
        }
        ExpectHolds(group->GetQuery(slot), dataserver::QueryService::ToAnswerTable(expected));
    }
    EXPECT_EQ(Execute(f, texts[0]).text(0, "RetCode"), "0");
    dataserver::MarketResult nodes = Execute(f, texts[1]);
    EXPECT_EQ(nodes.text(0, "Address"), "127.0.0.1");
    EXPECT_EQ(nodes.text(0, "Port"), std::to_string(f.server->port()));
    EXPECT_EQ(Execute(f, texts[2]).text(0, "loginname"), "demo");

    dataserver::MarketStore::SessionRow row;
    EXPECT_TRUE(f.server->market()->session(id, row));
    // Dropping the client closes the link. Once the server counts no clients the session must be
    // gone as well, since the lookup below is made once and does not wait. `id` refers into the
    // login answer, so it outlives the client.
    f.client.reset();
    ASSERT_TRUE(WaitFor([&] { return f.server->clientCount() == 0; }));
    EXPECT_FALSE(f.server->market()->session(id, row));
}

TEST(MarketQuery, StatementsThatCannotRunGetTheirReasonAndScriptsComeFirst) {
    FacadeFixture f(MarketOptions());
    ASSERT_TRUE(f.connect());
    const char* scripted = "select code from md.quote where code = 1";
    // Set before the commit that asks for it. The check on slot 0 then shows that this table came
    // back instead of the statement being run on the market.
    ASSERT_TRUE(f.server->setAnswer(scripted, QuoteTable(tables::kTableRowMap, 2)));
    struct Case {
        const char* statement;
        const char* reason;  // part of the error text
        int32_t code;
    } cases[] = {
        {"select zelkcode from md.nosuch", "unknown table md.nosuch", tables::kQueryErrorUnknownTable},
        {"select nosuchfield from md.quote", "nosuchfield", tables::kQueryErrorUnknownField},
        {"select zelkcode from md.quote/day", "needs a security code", tables::kQueryErrorCannotRun},
        {"select LoginName FROM sessiondb.session/userinfo", "needs a session id",
         tables::kQueryErrorCannotRun},
        {"select * from md.quote order by nosuch", "nosuch", tables::kQueryErrorUnknownField},
        {"select zelkcode from md.quote where nosuch > 1", "nosuch", tables::kQueryErrorUnknownField},
    };
    GroupPtr group(tables::CreateSqlEngineClientGroup(10, 0));
    group->SetQuery(0, scripted);
    // Slot 0 holds the scripted statement, so the cases take slots 1 to 6. Both loops walk them in
    // the same order, which ties each answer to its case.
    int slot = 1;
    for (const Case& c : cases) group->SetQuery(slot++, c.statement);
    // All seven statements go out in one commit, so the failing ones must not spoil the scripted
    // answer or each other's reasons.
    ASSERT_EQ(Commit(f, group.get(), kChannel), 0);
    ASSERT_TRUE(Feed(group.get(), f.client->block(0), kChannel));
    ExpectHolds(group->GetQuery(0), QuoteTable(tables::kTableRowMap, 2));
    slot = 1;
    for (const Case& c : cases) {
        tables::CSqlEngineClient* q = group->GetQuery(slot++);
        EXPECT_EQ(q->GetUpdateStatus(), tables::kUpdateError) << c.statement;
        EXPECT_NE(std::string(q->GetErrorInfo()).find(c.reason), std::string::npos)
            << c.statement << ": " << q->GetErrorInfo();
        EXPECT_EQ(q->GetErrorCode(), c.code) << c.statement;
    }
    // Errors are not pushed again on every tick.
    EXPECT_EQ(f.server->simulatorTick(), 0u);
}

// A commit beyond the server's number of query groups is not silently dropped: each of its queries is
// answered with the refusal, and the groups the link holds go on.
TEST(MarketQuery, ACommitBeyondTheGroupLimitIsAnsweredWithARefusal) {
    auto options = MarketOptions();
    options.maxGroups = 1;
    FacadeFixture f(options);
    ASSERT_TRUE(f.connect());
    GroupPtr kept(tables::CreateSqlEngineClientGroup(10, 0));
    kept->SetQuery(0, kNames);
    ASSERT_EQ(Commit(f, kept.get(), kChannel), 0);
    ASSERT_TRUE(Feed(kept.get(), f.client->block(0), kChannel));
    EXPECT_EQ(kept->GetQuery(0)->GetUpdateStatus(), tables::kUpdateFullTable);

    GroupPtr refused(tables::CreateSqlEngineClientGroup(10, 0));
    refused->SetQuery(0, kNames);
    refused->SetQuery(3, kQuotes);
    // The send itself succeeds; the refusal arrives as an ordinary answer block on the group's own
    // channel.
    ASSERT_EQ(Commit(f, refused.get(), kChannel + 1), 0);
    ASSERT_TRUE(Feed(refused.get(), f.client->block(1), kChannel + 1));
    // Slots 1 and 2 are left unused on purpose: the refusal has to come under the slots that hold
    // queries, not under consecutive numbers.
    for (int slot : {0, 3}) {
        tables::CSqlEngineClient* q = refused->GetQuery(slot);
        EXPECT_EQ(q->GetUpdateStatus(), tables::kUpdateError) << slot;
        EXPECT_EQ(q->GetErrorCode(), tables::kQueryErrorRefused) << slot;
        // The error text may be null, and a std::string must not be built from a null pointer,
        // hence the empty text in its place.
        EXPECT_NE(std::string(q->GetErrorInfo() ? q->GetErrorInfo() : "").find("query groups"), std::string::npos);
    }
    // Counted once for the commit, although two queries in it were answered with the refusal.
    EXPECT_EQ(f.server->stats().queriesRefused.load(), 1u);
    EXPECT_EQ(f.server->queryGroupCount(), 1u);
}

TEST(MarketQuery, GarbageNeverStopsTheServer) {
    FacadeFixture f(MarketOptions());
    ASSERT_TRUE(f.connect());
    GroupPtr group(tables::CreateSqlEngineClientGroup(10, 0));
    group->SetQuery(0, kNames);
    ASSERT_EQ(Commit(f, group.get(), kChannel), 0);
    ASSERT_TRUE(Feed(group.get(), f.client->block(0), kChannel));
    // Taken after the first commit, which is what brought this virtual connection up; the junk
    // below is sent over it directly.
    auto connection = f.client->GetVConnectionByResName(false, "md.quote");
    ASSERT_TRUE(connection);

    std::mt19937 random(7);
    int psno = 0, sent = 0;
    for (int i = 0; i < 200; ++i) {
        // Lengths run from 0 to 299, so empty bodies are covered too. The fixed seed makes a
        // failing run repeatable.
        std::vector<char> junk(random() % 300);
        for (char& c : junk) c = static_cast<char>(random());
        // Commits of junk, junk of unknown kinds, and junk without a head.
        const int kind = i % 3 == 0 ? connection::kZsdbQueryCommit : static_cast<int>(random() % 200);
        // The junk uses channels kChannel + 1 to kChannel + 4, which keeps it off the group
        // committed above and off the one that checks the server afterwards.
        auto packet = connection::ZsdbPacket::NewReq(kind, kChannel + 1 + i % 4, junk.data(), junk.size());
        if (i % 5 == 4)
            f.client->SendMessage(connection, "md.quote", junk.data(), static_cast<int>(junk.size()), &sent,
                                  false, &psno, false);
        else
            f.client->SendMessage(connection, "md.quote", packet->GetPacketData(), packet->GetPacketLen(),
                                  &sent, false, &psno, false);
    }
    // Besides showing that junk is being turned down, this makes sure that the server has read
    // well into the 200 messages before it is asked for rows.
    ASSERT_TRUE(WaitFor([&] { return f.server->stats().badQueryRequests.load() > 50; }));

    // Still serving: a new query gets its rows.
    GroupPtr quotes(tables::CreateSqlEngineClientGroup(10, 0));
    quotes->SetQuery(0, kQuotes);
    // Junk may have been answered with blocks of its own, so the new query's answer has no known
    // index. The scan starts at the blocks present before the commit and looks for the channel.
    const size_t before = f.client->count(f.client->blocks);
    ASSERT_EQ(f.client->CommitQuery(kChannel + 9, quotes.get(), &sent, nullptr, nullptr), 0);
    ASSERT_TRUE(WaitFor([&] {
        auto blocks = f.client->get(f.client->blocks);
        for (size_t i = before; i < blocks.size(); ++i) {
            connection::ZSDB_DataHead head;
            if (connection::ReadZsdbHead(blocks[i].data(), blocks[i].size(), &head) &&
                head.nChannel == kChannel + 9)
                return Feed(quotes.get(), blocks[i], kChannel + 9);
        }
        return false;
    }));
    ExpectHolds(quotes->GetQuery(0), dataserver::QueryService::ToAnswerTable(Execute(f, kQuotes)));
    EXPECT_EQ(f.server->clientCount(), 1u);
}

// The quotes are saved as they move (in batches of ticks) and on a clean stop, so that a restarted
// server goes on from where its market stood instead of rewinding times and volumes.
TEST(MarketQuery, ARestartedServerGoesOnFromTheMovedQuotes) {
    char pattern[] = "/tmp/hx-market-restart-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // Declared before any server, so it is destroyed after them: the folder goes only once nothing
    // has it open, and also when an ASSERT leaves the test early.
    struct Remove {
        std::string path;
        ~Remove() { std::filesystem::remove_all(path); }
    } remove{dir};
    dataserver::ServerOptions o = MarketOptions();
    o.dataDir = dir;
    o.quoteSaveTicks = 10;
    auto stored = [&] {
        // Opens a second store on the folder while the server runs, so it sees what has been
        // written there and not what the server holds in memory.
        dataserver::MarketStore store;
        dataserver::MarketStore::Options so;
        so.folder = dir;
        std::string error;
        EXPECT_TRUE(store.open(so, error)) << error;
        return store.quotes();
    };
    auto same = [](const std::vector<dataserver::Quote>& a, const std::vector<dataserver::Quote>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].time != b[i].time || a[i].volume != b[i].volume || a[i].match != b[i].match)
                return false;
        return true;
    };

    std::vector<dataserver::Quote> start, saved, last;
    {
        dataserver::DataServer server(o);
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
        start = server.market()->quotes();
        // One short of the ten that make a batch, so nothing may be written yet; the single tick
        // further down completes the batch.
        server.simulatorTick(9);
        EXPECT_TRUE(same(stored(), start));  // not on every tick
        server.simulatorTick(1);
        saved = server.market()->quotes();
        EXPECT_FALSE(same(saved, start));
        EXPECT_TRUE(same(stored(), saved));
        // Ticks 11 to 13 do not fill another batch, so if they are found on disk afterwards it was
        // stop() that wrote them.
        server.simulatorTick(3);
        last = server.market()->quotes();
        server.stop();
    }
    EXPECT_TRUE(same(stored(), last));
    // Started with the same options, generateMarket included: the quotes stored in the folder must
    // win over freshly generated ones. With the timer off, nothing moves them before the
    // comparison.
    dataserver::DataServer again(o);
    std::string error;
    ASSERT_TRUE(again.start(error)) << error;
    EXPECT_TRUE(same(again.market()->quotes(), last));
}

// Two queries merged into one server statement: pausing and resuming one of them must neither freeze
// the other (answers under a request id the server never learnt are dropped) nor make the server send
// the unchanged statement whole again.
TEST(MarketQuery, PausingOneOfTwoMergedQueriesKeepsTheOtherOnPushedChanges) {
    FacadeFixture f(MarketOptions());
    ASSERT_TRUE(f.connect());
    GroupPtr group(tables::CreateSqlEngineClientGroup(10, 1));
    auto* merging = static_cast<tables::CSqlEngineClientGroupImpWithMerge*>(group.get());
    group->SetQuery(0, "select zelkcode, match from md.quote");
    group->SetQuery(1, "select zelkcode, volume from md.quote");
    ASSERT_EQ(Commit(f, group.get(), kChannel), 0);
    size_t next = 0;
    ASSERT_TRUE(Feed(group.get(), f.client->block(next++), kChannel));
    ASSERT_EQ(merging->info(0)->mode, 2);
    // The steps below mean something only if the two statements really share one server query,
    // which the equal output ids show.
    ASSERT_EQ(merging->info(0)->outputId, merging->info(1)->outputId);
    auto* output =
        static_cast<tables::CSqlEngineClientImp*>(merging->inner()->GetQuery(merging->info(0)->outputId));
    ASSERT_NE(output, nullptr);

    const struct {
        const char* what;
        std::function<void()> act;
    } steps[] = {
        {"nothing changed", [] {}}, {"one paused", [&] { group->StopQuery(1); }},
        {"still paused", [] {}},    {"resumed", [&] { group->StartQuery(1); }},
        {"running again", [] {}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        const uint64_t commits = f.server->stats().queryCommits.load();
        const uint64_t answers = f.server->stats().queryAnswers.load();
        int sent = 0;
        int rc = f.client->CommitQuery(kChannel, group.get(), &sent, nullptr, nullptr);
        // Pausing or resuming one half may leave the merged statement as it was, and then there is
        // nothing to send. Both results are fine, but only a commit that went out can be waited
        // for.
        ASSERT_TRUE(rc == 0 || rc == HalvexBase::INetHalvexClient::kNothingToSend) << rc;
        // A commit that went out is applied before the tick, so the push goes by what it said.
        if (rc == 0) {
            ASSERT_TRUE(WaitFor([&] { return f.server->stats().queryCommits.load() > commits; }));
        }
        ASSERT_EQ(f.server->simulatorTick(), 1u);  // on the loop thread, after the commit's answer
        // Read after the tick, when any answer to the commit would already have been counted; a
        // resumed query must not bring the whole table again.
        EXPECT_EQ(f.server->stats().queryAnswers.load(), answers);  // nothing is sent whole again
        ASSERT_TRUE(Feed(group.get(), f.client->block(next++), kChannel));
        EXPECT_EQ(group->GetQuery(0)->GetUpdateStatus(), tables::kUpdateChanged);
        // The merged statement is asked for its text at every step, so the comparison follows
        // whatever text is in force after a pause or a resume.
        ExpectHolds(output, dataserver::QueryService::ToAnswerTable(Execute(f, output->sql_text())));
    }
    EXPECT_EQ(f.client->count(f.client->blocks), next);
}

TEST(MarketQuery, ALinkReadsNothingBeforeItsLoginThenOnlyItsOwnSessionsAndTables) {
    FacadeFixture f(MarketOptions());
    ASSERT_TRUE(f.connect(false));
    GroupPtr early(tables::CreateSqlEngineClientGroup(10, 0));
    early->SetQuery(0, "select * from sessiondb.session");
    // The client can send this without a login; it is the server that drops it. The counter shows
    // that the commit was read, so the absence of a block is not just a late answer.
    ASSERT_EQ(Commit(f, early.get(), kChannel), 0);
    ASSERT_TRUE(WaitFor([&] { return f.server->stats().beforeLogin.load() == 1; }));
    EXPECT_EQ(f.client->count(f.client->blocks), 0u);

    // After the login the link lists its own session only, whatever others the server holds.
    ASSERT_EQ(f.logIn(), 0);
    std::string error;
    dataserver::MarketStore::SessionRow stranger;
    // Put straight into the store with no link of its own. A list that was not narrowed to the
    // link would now show 2 records instead of 1.
    stranger.sessionId = "hstrangersession0000000000000000";
    stranger.userId = 10002;
    stranger.loginName = "other";
    ASSERT_TRUE(f.server->market()->addSession(stranger, error)) << error;
    GroupPtr group(tables::CreateSqlEngineClientGroup(10, 0));
    group->SetQuery(0, "select * from sessiondb.session");
    ASSERT_EQ(Commit(f, group.get(), kChannel + 1), 0);
    ASSERT_TRUE(Feed(group.get(), f.client->block(0), kChannel + 1));
    EXPECT_EQ(static_cast<tables::CSqlEngineClientImp*>(group->GetQuery(0))->last_buffer_records_, 1u);

    dataserver::QueryExecutor executor(*f.server->market());
    // The same limits checked on the executor itself, without a link. It is handed a pointer, so
    // the viewer has to stay in place while the statements run.
    dataserver::QueryExecutor::Viewer viewer{dataserver::LoginStore::kDemoUserId, {f.sessionID}};
    executor.setViewer(&viewer);
    EXPECT_EQ(executor.execute("select * from sessiondb.session").rows.size(), 1u);
    EXPECT_EQ(executor.execute("select * from sessiondb.session/sessionInfo fixed '" + f.sessionID + "'").rows.size(), 1u);
    EXPECT_TRUE(executor.execute("select LoginName FROM sessiondb.session/userinfo FIXED " + stranger.sessionId)
                    .rows.empty());
    EXPECT_TRUE(executor.execute("select * from sessiondb.session/servernode fixed '" + stranger.sessionId + "'")
                    .rows.empty());
    EXPECT_TRUE(executor.execute("select * from userdb.user/drawing fixed '10001'").ok);
    EXPECT_FALSE(executor.execute("select * from userdb.user/drawing fixed '10002'").ok);
    // A statement without a user id is an error here, whereas the session list without an id is
    // narrowed to the viewer's own rows.
    EXPECT_FALSE(executor.execute("select * from userdb.user/drawing").ok);
}

TEST(MarketQuery, LoginNamesAreTheirBytesAndFailuresSlowTheNextAttemptWithoutStoppingTheServer) {
    dataserver::ServerOptions options = MarketOptions();
    options.loginDelayBaseMs = 400;
    // A still throttle clock: however slowly this machine runs, the second attempt comes "early".
    options.loginClockMs = [] { return int64_t{1'000'000}; };
    FacadeFixture f(options);
    ASSERT_TRUE(f.connect(false));
    // Every delay counts from a failure, and the first failure comes after this.
    const auto started = std::chrono::steady_clock::now();
    // The length of 9 keeps the bytes after the NUL: 4 + 1 + 4. A name cut at the NUL would be
    // "demo", which with this password would log in.
    EXPECT_EQ(f.logIn(std::string("demo\0evil", 9), "demo"), dataserver::LoginStore::kUnknownUser);
    EXPECT_EQ(f.server->stats().loginsDelayed.load(), 0u);

    // The failure puts the next attempt from this address off; the loop serves others meanwhile.
    login::LoginRequestFields request;
    request.loginName = "demo";
    request.passwordMD5 = login::ZECrypt::MD5Encode("wrong");
    std::vector<uint8_t> bytes = login::EncodeLoginRequest(request);
    int sent = 0;
    ASSERT_EQ(f.client->SendLoginRequest(1, bytes.data(), static_cast<int>(bytes.size()), &sent), 0);
    ASSERT_TRUE(WaitFor([&] { return f.server->stats().loginsDelayed.load() == 1; }));
    // An empty task that gets its turn shows that the loop is not held up by the delayed attempt,
    // and the answer still has not been sent at that point.
    f.server->runInLoop([] {});
    EXPECT_EQ(f.client->count(f.client->blocks), 0u);
    std::vector<uint8_t> block = f.client->block(0);
    // Only a lower bound is checked, since a slow machine can lengthen the wait but not shorten
    // it.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));
    login::LoginAnswer answer;
    std::string error;
    ASSERT_TRUE(login::DecodeLoginAnswer(block.data(), block.size(), answer, error)) << error;
    EXPECT_EQ(answer.code, dataserver::LoginStore::kWrongPassword);
    // Two failures now: the right password waits twice as long, and still gets in.
    EXPECT_EQ(f.logIn(), 0);
    // The delay doubles with each failure: 400 ms before the second attempt and 800 ms before the
    // third, so at least 1200 ms have passed since the start.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400 + 800));
}
