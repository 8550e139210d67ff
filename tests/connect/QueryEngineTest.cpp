/*
 * Tests the query engine from creating queries through committing them to delivering answers. Most
 * tests run the engine on a loopback host and a fake group that records each operation as text, so
 * a test edits packets, commits, and reads the operations and change marks. The delivery tests add
 * fake clients whose update values decide what an answer means, and a target that records
 * callbacks in order. The last two tests use engines made through the host, with no fake group. A
 * host has to exist before an engine commits, and outlives it in the fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ConnectTestUtil.h"
#include "connect/ClientNetworkFlux.h"
#include "connect/SDBPhasePacket.h"
#include "tables/CSqlEngineClientGroup.h"
#include "tests/kit/LogCapture.h"

namespace {

// Gives each test a fresh host and an engine on channel 10. Members are destroyed in reverse
// order, so the engine goes before the host it commits through; keep host declared first.
class QueryEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The factory stores the raw pointer while handing the group to the engine, so group stays
        // null until the engine has called it. The tests read the group through this pointer and
        // do not delete it.
        engine = connection::SDBQueryEngine::initWithName("page", "remark",
                                                          [this] { return group = new FakeGroup; });
        engine->setChannel(10);
    }
    std::shared_ptr<connection::SDBQueryDataPacket> addQuery(const std::string& name,
                                                             const std::string& sql) {
        int index = engine->createQuery(name, "", nullptr);
        auto packet = engine->getQueryWithIndex(index);
        packet->setQuerySQL(sql);
        return packet;
    }
    // Takes the recorded operations and leaves the list empty, so each check sees just what was
    // sent since the previous call.
    std::vector<std::string> takeOps() { return std::exchange(group->ops, {}); }

    LoopbackHost host;
    FakeGroup* group = nullptr;
    std::shared_ptr<connection::SDBQueryEngine> engine;
};

TEST_F(QueryEngineTest, QueryIndexesTakeTheLowestFree) {
    EXPECT_EQ(engine->createQuery("a", "", nullptr), 0);
    EXPECT_EQ(engine->createQuery("b", "", nullptr), 1);
    EXPECT_EQ(engine->createQuery("c", "", nullptr), 2);
    EXPECT_EQ(engine->createQuery("d", "", nullptr), 3);
    // Moving "c" from index 2 to 7 frees 2, the lowest gap among 0, 1, 3 and 7, so "e" gets it
    // rather than 4.
    engine->getQueryWithIndex(2)->setQueryIndex(7);
    EXPECT_EQ(engine->createQuery("e", "", nullptr), 2);
    EXPECT_EQ(engine->getQueryWithName("e")->queryIndex(), 2);
    // Found by index wherever it sits: "c" still holds slot 2, "e" sits last.
    EXPECT_EQ(engine->getQueryWithIndex(2)->queryName(), "e");
    EXPECT_EQ(engine->getQueryWithIndex(7)->queryName(), "c");
    // queryPacketAtIndex counts positions in the array, not query indexes: with five packets, 4 is
    // the last position and 5 is already outside.
    EXPECT_EQ(engine->queryPacketAtIndex(-1), nullptr);
    EXPECT_EQ(engine->queryPacketAtIndex(5), nullptr);
    EXPECT_EQ(engine->queryPacketAtIndex(4)->queryName(), "e");
}

TEST_F(QueryEngineTest, CommitSendsChangesWithMarks) {
    auto a = addQuery("a", "select * from db.a");
    auto b = addQuery("b", "select * from db.b");
    engine->commit();
    EXPECT_EQ(host.commits, 1);
    EXPECT_EQ(takeOps(), (std::vector<std::string>{"set 0 SELECT * FROM db.a", "set 1 SELECT * FROM db.b"}));
    // The flag string holds one mark per changed query; '+' stands for a new or changed statement.
    EXPECT_STREQ(engine->getChangeFlag(), "++");
    EXPECT_EQ(a->lastChange(), '+');

    // Nothing changed: nothing is handed over.
    EXPECT_EQ(engine->commit(), -1);
    EXPECT_EQ(host.commits, 1);
    // An empty commit also clears the marks of the commit before it.
    EXPECT_EQ(a->lastChange(), ' ');

    // Pause, and a pause undone before the commit.
    EXPECT_TRUE(engine->pauseQuery(a.get()));
    EXPECT_TRUE(engine->pauseQuery(b.get()));
    EXPECT_TRUE(engine->restartQuery(b.get()));
    EXPECT_FALSE(engine->restartQuery(b.get()));  // not paused
    engine->commit();
    // The pause and restart of b cancel out, so b sends no operation and adds no mark; the single
    // "!" belongs to a.
    EXPECT_EQ(takeOps(), (std::vector<std::string>{"stop 0"}));
    EXPECT_STREQ(engine->getChangeFlag(), "!");
    EXPECT_TRUE(engine->restartQuery(a.get()));
    engine->commit();
    EXPECT_EQ(takeOps(), (std::vector<std::string>{"start 0"}));
    EXPECT_STREQ(engine->getChangeFlag(), "@");

    // Remove: the deletion is queued and the packet dropped.
    EXPECT_TRUE(engine->removeQuery(b.get()));
    engine->commit();
    EXPECT_EQ(takeOps(), (std::vector<std::string>{"delete 1"}));
    EXPECT_STREQ(engine->getChangeFlag(), "-");
    EXPECT_EQ(engine->queryPacketArray().size(), 1u);
    // The test still holds b, but removal has taken its statement away, so the leftover packet
    // cannot be sent again by accident.
    EXPECT_FALSE(b->getSDBPhase()->hasStatement());
    // The four are the first set, the pause, the restart and the removal; the empty commit in
    // between did not reach the host.
    EXPECT_EQ(host.commits, 4);

    EXPECT_EQ(a->deleteQuery(), -1);  // the connection manager answers -1 for a handed-over commit
    EXPECT_TRUE(engine->queryPacketArray().empty());
    // With the array empty, numbering starts again at 0.
    EXPECT_EQ(engine->createQuery("again", "", nullptr), 0);

    // This packet was never added to the engine, so the engine refuses to act on it.
    auto stranger = connection::SDBQueryDataPacket::initQuery("x", "", nullptr, 0, nullptr);
    EXPECT_FALSE(engine->pauseQuery(stranger.get()));
    EXPECT_FALSE(engine->removeQuery(stranger.get()));
}

TEST_F(QueryEngineTest, StatementComparedExactly) {
    auto a = addQuery("a", "select * from db.a where name='abc'");
    engine->commit();
    takeOps();
    // The two statements differ just in the case of a literal. A comparison that ignored case
    // would find no change and leave the server with the old condition.
    a->setQuerySQL("select * from db.a where name='ABC'");
    engine->commit();
    EXPECT_EQ(takeOps(), (std::vector<std::string>{"set 0 SELECT * FROM db.a WHERE name = 'ABC'"}));
}

TEST_F(QueryEngineTest, IncompleteStatementsWaitAndUserIdIsFilledIn) {
    // {code} is never given a value, so this statement stays incomplete and is held back without
    // stopping the other query.
    auto a = addQuery("a", "select * from db.a where x={code}");
    auto b = addQuery("b", "select * from db.b");
    b->setStringSQL(std::string("select * from db.u where id='{_UserID}'"));
    engine->commit();
    // Set with setStringSQL, the placeholder stays until a commit parses the text again.
    EXPECT_TRUE(takeOps().empty());
    host.user = "alice";
    // Passing no text commits the stored one. It is parsed again with the user now known, so
    // {_UserID} becomes alice.
    b->commitQuery(std::nullopt);
    EXPECT_EQ(takeOps(), (std::vector<std::string>{"set 1 SELECT * FROM db.u WHERE id = 'alice'"}));
    // The stored text keeps its placeholder; the user id goes into the parsed statement alone.
    EXPECT_EQ(*b->getStringSQL(), "select * from db.u where id='{_UserID}'");
    // A removal waits for a complete statement too, but the packet is dropped.
    engine->removeQuery(a.get());
    engine->commit();
    EXPECT_TRUE(takeOps().empty());
    EXPECT_EQ(engine->getQueryWithName("a"), nullptr);
}

TEST_F(QueryEngineTest, CommitNeedsLinkAndPermission) {
    addQuery("a", "select * from db.a");
    // With status 0 the host counts as not linked, so the commit is refused before anything
    // reaches the group.
    host.status = 0;
    EXPECT_EQ(engine->commit(), -1);
    host.status = 1;
    engine->enableCommit(false);
    EXPECT_EQ(engine->commit(), -1);
    EXPECT_TRUE(group->ops.empty());
    engine->enableCommit(true);
    // The two refused commits did not use up the pending change: it goes out now, once.
    engine->commit();
    EXPECT_EQ(group->ops.size(), 1u);
}

TEST_F(QueryEngineTest, ManyChangesMarkTheFirstNineteen) {
    // Logging is on because the full count is read from the log: the mark string stops at 19
    // characters while the log still reports all 25 changes.
    host.logOn = true;
    for (int i = 0; i < 25; ++i) addQuery("q" + std::to_string(i), "select * from db.t" + std::to_string(i));
    engine->commit();
    EXPECT_EQ(std::string(engine->getChangeFlag()), std::string(19, '+'));
    EXPECT_NE(host.logFile.find("count=25"), std::string::npos);
}

TEST_F(QueryEngineTest, QueryLogLines) {
    host.logOn = true;
    addQuery("a", "select * from db.a");
    engine->commit();
    // rfind with position 0 can match at the start alone, so this checks that the log begins with
    // the line.
    EXPECT_EQ(host.logFile.rfind("Begin Query at channel=10, ", 0), 0u) << host.logFile;
    EXPECT_NE(host.logFile.find("\t(新增) index=00, status=0, SQL='SELECT * FROM db.a'\n"), std::string::npos)
        << host.logFile;
    // The ret=-1 is what the host answers for a commit it has taken over, not a failure.
    EXPECT_NE(host.logFile.find("End Query at channel=10, [remark], count=1, ret=-1, len=1\n\n"),
              std::string::npos)
        << host.logFile;
    host.logFile.clear();
    // A commit with nothing to send writes neither a begin nor an end line.
    EXPECT_EQ(engine->commit(), -1);
    EXPECT_TRUE(host.logFile.empty());
}

// Adds three committed queries with one shared callback target, so a single call list shows the
// order across queries as well as within each.
class DeliveryTest : public QueryEngineTest {
  protected:
    void SetUp() override {
        QueryEngineTest::SetUp();
        target = std::make_shared<CallbackTarget>();
        for (std::string name : {"a", "b", "c"}) {
            auto p = addQuery(name, "select * from db." + name);
            p->setAnswerListener(target);
            p->setAfterAnswerListener(target);
            clients[p->queryIndex()].update = 1;
            // The group gets a raw pointer into the map. Elements of a std::map do not move when
            // others are added, so the pointers stay valid while the loop goes on.
            group->clients[p->queryIndex()] = &clients[p->queryIndex()];
        }
        engine->setAfterQueryEngineAction("onEngine:", target);
        // Sends the initial statements now and then clears the records, so a test starts with
        // nothing pending and counts just its own commits.
        engine->commit();
        takeOps();
        host.commits = 0;
    }
    // Hands over three bytes as an answer. What the delivery does depends on the fake clients'
    // update values, so tests set those first; the length shows up in the flux record.
    int64_t deliver() {
        static const uint8_t answer[] = {1, 2, 3};
        return engine->receiveData(answer, sizeof answer, &flux);
    }

    std::shared_ptr<CallbackTarget> target;
    std::map<int32_t, FakeClient> clients;
    connection::ClientNetworkFlux flux{};
};

TEST_F(DeliveryTest, ThreeCallbackRoundsFromTheLastPacket) {
    flux.nMaxReceiveItems = connection::kClientNetworkFluxRing;
    // The index runs on from 121 to 122 while the record lands in slot 1, so the slot is the index
    // wrapped round the ring.
    flux.nLastReceiveIndex = 121;
    EXPECT_EQ(deliver(), 1500);
    // All packets finish one round before the next begins, so a query callback can rely on the
    // other packets having received their data. Each round goes from the last packet to the first,
    // and the engine action follows once.
    EXPECT_EQ(target->calls,
              (std::vector<std::string>{"receive c", "receive b", "receive a", "query c", "query b",
                                        "query a", "after c", "after b", "after a", "engine"}));
    // An after-query callback marks every packet of the same target as done.
    for (auto& p : engine->queryPacketArray()) EXPECT_TRUE(p->isAfterQueryDone());
    EXPECT_EQ(flux.nLastReceiveIndex, 122);
    EXPECT_EQ(flux.receivePackets[1].nChannel, 10);
    EXPECT_EQ(flux.receivePackets[1].nUpdate, connection::kFluxAnswerChanged);
    EXPECT_STREQ(flux.receivePackets[1].chEngineName, "remark");
    EXPECT_EQ(flux.receivePackets[1].nDataLen, 3);
}

TEST_F(DeliveryTest, NoNewsRunsNoCallbacks) {
    // An update of 4 means no news: the delivery returns 0 and skips the three rounds, but the
    // engine action still runs.
    for (auto& [index, client] : clients) client.update = 4;
    EXPECT_EQ(deliver(), 0);
    EXPECT_EQ(target->calls, (std::vector<std::string>{"engine"}));
    clients[1].update = 0;
    // Query 2 now has no client in the group, and the delivery has to pass over it.
    group->clients.erase(2);
    clients[0].update = -1;
    // The bytes arrive as GB18030 and errorInfo gives them back as UTF-8.
    clients[0].error = "\xB4\xED\xCE\xF3";  // GB18030
    EXPECT_EQ(deliver(), 1500);             // an error counts as a change
    EXPECT_EQ(*engine->getQueryWithIndex(0)->errorInfo(), "错误");
}

TEST_F(DeliveryTest, CommitsDuringDeliveryAreSentOnceAtItsEnd) {
    // A commit made while an answer is being delivered returns 0 and is held, since sending at
    // once would change the group in the middle of the rounds.
    target->duringQuery = [&] {
        engine->getQueryWithIndex(1)->setQuerySQL("select * from db.changed");
        EXPECT_EQ(engine->commit(), 0);
    };
    deliver();
    // However often the hook asked, the host sees one commit, and the buffer count and status are
    // back at 0 afterwards.
    EXPECT_EQ(host.commits, 1);
    EXPECT_EQ(takeOps(), (std::vector<std::string>{"set 1 SELECT * FROM db.changed"}));
    EXPECT_EQ(engine->commitBufferCount(), 0);
    EXPECT_EQ(engine->status(), 0);
}

TEST_F(DeliveryTest, CacheHitsDeliverOnlyTheAnsweredQueries) {
    // The list ends at -1, so the 0 behind it is not delivered and "a" gets no callback. Here the
    // rounds follow the order of the list, not last to first as for a network answer.
    EXPECT_EQ(engine->dealWithCacheDataAtIndexs({1, 2, -1, 0}), 1);
    EXPECT_EQ(target->calls, (std::vector<std::string>{"receive b", "receive c", "query b", "query c",
                                                       "after b", "after c", "engine"}));
    target->calls.clear();
    // No query has index 7, so nothing is delivered, yet the engine action runs.
    EXPECT_EQ(engine->dealWithCacheDataAtIndexs({7, -1}), 0);
    EXPECT_EQ(target->calls, (std::vector<std::string>{"engine"}));
}

// The answer a commit waits for is told once its delivery has ended, an unchanged one (which runs no
// round) too; an answer nobody waits for is not told, nor a wait a failure ends.
TEST_F(DeliveryTest, TheAwaitedAnswerIsToldOnceItsDeliveryEnded) {
    for (auto& [index, client] : clients) {
        // Zero answers together with no news is the state before the server has replied, which
        // differs from a reply that changed nothing.
        client.answers = 0;
        client.update = tables::kUpdateNoNews;
    }
    // New statements make each of the three queries wait for an answer from this commit on.
    for (std::string name : {"a", "b", "c"}) engine->getQueryWithName(name)->setQuerySQL("select * from db.new" + name);
    engine->commit();
    deliver();  // the server has not answered yet
    EXPECT_EQ(target->calls, (std::vector<std::string>{"engine"}));
    target->calls.clear();
    // The answer count alone ends a's wait: with no news it gets no receive, query or after
    // callback, but is still told.
    clients[0].answers = 1;  // a: answered, nothing changed
    clients[1].answers = 1;  // b: answered with a table
    clients[1].update = tables::kUpdateFullTable;
    deliver();
    EXPECT_EQ(target->calls,
              (std::vector<std::string>{"receive b", "query b", "after b", "engine", "awaited b", "awaited a"}));
    target->calls.clear();
    // The answer count of b stays at 1 while its update still says full table, so its rounds run
    // again without a second "awaited".
    deliver();  // a push: b waits for nothing
    EXPECT_EQ(target->calls, (std::vector<std::string>{"receive b", "query b", "after b", "engine"}));
    target->calls.clear();
    clients[1].update = tables::kUpdateNoNews;
    // c is the one query still waiting. The failure turns its update into an error and ends the
    // wait silently.
    engine->queryFail();  // c's wait ends without an answer
    EXPECT_EQ(std::count(target->calls.begin(), target->calls.end(), "awaited c"), 0);
    EXPECT_EQ(engine->getQueryWithName("c")->update(), tables::kUpdateError);
}

TEST_F(DeliveryTest, ReceiveLogAndFailures) {
    host.logOn = true;
    deliver();
    EXPECT_EQ(host.logFile.rfind("Begin Receive at channel=10, [remark], ", 0), 0u) << host.logFile;
    EXPECT_NE(host.logFile.find("  |   index=02, update=1, size=100, 1 to 0, total=0, [fields=0]"),
              std::string::npos)
        << host.logFile;
    // The block closes with an empty line, which separates it from the next one in the log.
    EXPECT_NE(host.logFile.find("End of receive.\n\n"), std::string::npos);
    // Failures go to the query's answer listener, not to its creator.
    auto creator = std::make_shared<CallbackTarget>();
    auto listener = std::make_shared<CallbackTarget>();
    auto index = engine->createQuery("owned", "", creator);
    engine->getQueryWithIndex(index)->setAnswerListener(listener);
    engine->queryFail();
    // The new query has a creator and a listener that are different objects, so the lists show
    // which of them was told, and that it was told once.
    EXPECT_EQ(listener->calls, (std::vector<std::string>{"fail"}));
    EXPECT_TRUE(creator->calls.empty());
}

// A selector the target lacks is a failure, said in one line, never a silent success.
TEST_F(DeliveryTest, PerformOfAMissingMethodFails) {
    kit::LogCapture log("hx-missing-selector");
    EXPECT_TRUE((connection::SDBAction{target, "onEngine:"}.perform()));
    EXPECT_FALSE((connection::SDBAction{target, "onEngien:"}.perform()));
    // The name of the selector appears in one log line, so a misspelt callback can be found by
    // searching for it.
    EXPECT_EQ(log.count("onEngien:"), 1u) << log.text();
    // A target that is gone makes perform fail too, instead of being called.
    EXPECT_FALSE((connection::SDBAction{std::weak_ptr<platform::Object>(), "onEngine:"}.perform()));
    EXPECT_EQ(target->calls, (std::vector<std::string>{"engine"}));
}

// After a reconnection every query goes out again: a listener that rebuilds its statement has it sent
// as rebuilt, one that keeps it (and a query without a listener) has it sent as it stood.
TEST_F(DeliveryTest, RecommitAsksEveryListenerAndSendsEveryStatement) {
    std::vector<std::string> asked;
    // Records who is asked and in what order, but leaves the statement alone, so a, b and c should
    // go out unchanged.
    target->onPrepare = [&](connection::SDBQueryDataPacket& p) { asked.push_back(p.queryName()); };
    auto owner = std::make_shared<CallbackTarget>();
    owner->onPrepare = [&](connection::SDBQueryDataPacket& p) {
        asked.push_back(p.queryName());
        // Replaces the statement from inside the callback; recommit has to ask first and send
        // afterwards for this text to be the one sent.
        p.setQuerySQL("select * from db.rebuilt");
    };
    auto owned = engine->getQueryWithIndex(engine->createQuery("owned", "", owner));
    owned->setAnswerListener(owner);
    owned->setQuerySQL("select * from db.owned");
    addQuery("alone", "select * from db.alone");
    engine->commit();
    takeOps();
    engine->recommit();
    // Listeners are asked in the order of the packets. "alone" is missing because it has no
    // listener, yet its statement is sent below.
    EXPECT_EQ(asked, (std::vector<std::string>{"a", "b", "c", "owned"}));
    EXPECT_EQ(takeOps(), (std::vector<std::string>{"set 0 SELECT * FROM db.a", "set 1 SELECT * FROM db.b",
                                                   "set 2 SELECT * FROM db.c", "set 3 SELECT * FROM db.rebuilt",
                                                   "set 4 SELECT * FROM db.alone"}));
    // A tool's request for the statement reaches the listener alone.
    asked.clear();
    // The return value tells whether there was a listener to ask; "alone" gives false.
    EXPECT_TRUE(owned->askStatement());
    EXPECT_EQ(asked, (std::vector<std::string>{"owned"}));
    EXPECT_FALSE(engine->getQueryWithName("alone")->askStatement());

    // The reset sends one operation for the whole group. After it the group holds no query, so the
    // next commit sets all five again although no statement changed.
    engine->resetAllQuery();
    EXPECT_EQ(takeOps(), (std::vector<std::string>{"reset"}));
    engine->commit();
    EXPECT_EQ(takeOps().size(), 5u);

    // Removal sends its five deletions itself, with no separate commit.
    engine->removeAllQuery();
    EXPECT_EQ(takeOps().size(), 5u);
    EXPECT_TRUE(engine->queryPacketArray().empty());
}

TEST_F(DeliveryTest, DestroyedEngineIgnoresAnswers) {
    engine->destroy();
    // After destroy an answer returns 0, and not even the engine action runs, unlike a delivery
    // without news.
    EXPECT_EQ(deliver(), 0);
    EXPECT_TRUE(target->calls.empty());
    EXPECT_EQ(engine->getEngineClientGroup(), nullptr);
    EXPECT_EQ(engine->commit(), -1);
}

// The real query group behind the engine: a commit yields its operation stream.
TEST(QueryEngineLink, CommitReachesTheQueryGroup) {
    LoopbackHost host;
    auto engine = host.createQueryEngine("page", "");
    ASSERT_NE(engine->getEngineClientGroup(), nullptr);
    EXPECT_TRUE(engine->setEngineResource("quote"));
    EXPECT_EQ(*engine->getEngineResource(), "quote");
    auto index = engine->createQuery("q", "", nullptr);
    auto packet = engine->getQueryWithIndex(index);
    // Passing a text sets the statement and commits it in one call; as with the fake group, -1
    // means that the host took it.
    EXPECT_EQ(packet->commitQuery(std::string("select code,price from db.quote")), -1);
    EXPECT_EQ(host.commits, 1);
    EXPECT_FALSE(host.lastStream.empty());
    // The group keeps the query under the index the engine gave it, which is how answers find
    // their packet.
    EXPECT_NE(engine->getEngineClientGroup()->GetQuery(index), nullptr);
}

// The default engine belongs to the host that made it: a later host (a new start-up) gets its own, so
// queries made outside any page do not go to the destroyed engine of an earlier connection manager.
TEST(QueryEngineLink, TheDefaultEngineFollowsTheInstalledHost) {
    // Declared outside the block to keep the first engine alive. If it were freed, the second
    // could get the same address and the comparison would prove nothing.
    std::shared_ptr<connection::SDBQueryEngine> first;
    {
        LoopbackHost host;
        first = connection::SDBQueryEngine::defaultEngine();
        ASSERT_TRUE(first);
        // While one host is installed, repeated calls give the same engine.
        EXPECT_EQ(connection::SDBQueryEngine::defaultEngine(), first);
    }
    LoopbackHost later;
    auto second = connection::SDBQueryEngine::defaultEngine();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    // Follows a query to the host: the commit must arrive at the later host, not just yield a
    // different engine pointer.
    auto packet = second->getQueryWithIndex(second->createQuery("q", "", nullptr));
    EXPECT_EQ(packet->commitQuery(std::string("select code from db.quote")), -1);
    EXPECT_EQ(later.commits, 1);
}

}  // namespace
