// The connection manager against the data server started by each test, its market on: login and the
// post-login queries, a quote query with the simulator's pushed changes, reconnection after a server
// restart, refusals with their texts, server rotation and the query log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "ConnectTestUtil.h"
#include "DataServer.h"
#include "ManagerTestUtil.h"
#include "connect/CZHFCNetWork.h"
#include "connect/LoginErrorText.h"
#include "connect/SDBLoginSession.h"
#include "connect/ZHFCConnectStatus.h"
#include "connect/ZHFCTableBasePacket.h"
#include "login/ZEServerListInfo.h"
#include "login/ZESession.h"
#include "market/MarketStore.h"
#include "market/QueryExecutor.h"
#include "net/GlobalTimer.h"
#include "net/VConnManager.h"
#include "platform/RunLoop.h"
#include "tables/AnswerBuilder.h"
#include "tables/QueryErrorCode.h"
#include "tests/kit/LogCapture.h"
#include "TextAnswerTable.h"
#include "tests/net/LinkTestUtil.h"

namespace {

const char* kQuotes = "select zelkcode, name, match, volume from md.quote";

using connecttest::TextTable;

// What the server's market gives for the statement right now.
dataserver::MarketResult Execute(dataserver::DataServer& server, const std::string& statement) {
    dataserver::QueryExecutor executor(*server.market());
    return executor.execute(statement);
}

// The received table holds the result, cell by cell.
void ExpectHolds(connection::ZHFCTableBasePacket& table, const dataserver::MarketResult& result) {
    ASSERT_EQ(table.tbRows, static_cast<int64_t>(result.rows.size()));
    for (size_t r = 0; r < result.rows.size(); ++r)
        for (size_t c = 0; c < result.fields.size(); ++c) {
            const dataserver::MarketValue& v = result.rows[r][c];
            const char* name = result.fields[c].name.c_str();
            const auto at = static_cast<int64_t>(r);
            if (const auto* text = std::get_if<std::string>(&v)) {
                EXPECT_EQ(table.getDataStringAtRow(at, name, nullptr).value_or(""), *text)
                    << r << " " << name;
            } else if (const auto* i = std::get_if<int64_t>(&v)) {
                EXPECT_EQ(table.getDataAtRow(at, name), static_cast<double>(*i)) << r << " " << name;
            } else if (const auto* d = std::get_if<double>(&v)) {
                EXPECT_NEAR(table.getDataAtRow(at, name), *d, 1e-6) << r << " " << name;
            }
        }
}

// A port no server listens on any more.
std::string ClosedPort() {
    dataserver::ServerOptions o;
    dataserver::DataServer s(o);
    std::string error;
    s.start(error);
    return std::to_string(s.port());
}

// The session as the transport sees it. The market answers the post-login queries; a test that needs a
// particular server list scripts that answer on the server first.
class ScriptedSession : public connection::SDBLoginSession {
  public:
    login::ZESession& s = login::ZESession::defaultSession();
    dataserver::DataServer* server = nullptr;
    std::optional<std::vector<std::vector<std::string>>> serverRows;

    void setStrLoginName(const std::string& n) override { s.setStrLoginName(n); }
    void setStrPassword(const std::string& p) override { s.setStrPassword(p); }
    void setSendDataAction(SendAction a) override { s.setSendDataAction(std::move(a)); }
    void setRecvDataAction(RecvAction a) override { s.setRecvDataAction(std::move(a)); }
    void loginAuthEncode() override { s.loginAuthEncode(); }
    int loginAuthDecode(const uint8_t* d, size_t n, std::string& info) override {
        return s.loginAuthDecode(d, n, info);
    }
    int64_t getUserID() const override { return s.getUserID(); }
    void loginDataDownload() override {
        if (serverRows)
            server->setAnswer(
                "select ServerName, Address, Port  from sessiondb.session/servernode fixed '" +
                    s.sessionID() + "' latency(300000)",
                TextTable("sessiondb.session/servernode", {"ServerName", "Address", "Port"}, *serverRows));
        s.loginDataDownload();
    }
};

class ConnectionManager : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("connmgr-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        startServer(0);
        startUp = connecttest::MakeManager(
            connecttest::FastClientOptions(clock, timer, registry), folder.string(), [this] { return nowMs; },
            port, &session);
        manager = &startUp->connection();
        listener = connecttest::Listen(
            *manager, [this] { ++connected; },
            [this](int32_t code, const std::string& text) { failures.emplace_back(code, text); },
            [this] { ++popovers; }, [this] { ++closePopovers; });
    }
    void TearDown() override {
        startUp.reset();
        manager = nullptr;
        server.reset();
        platform::RunLoop::main().runUntilIdle();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    void startServer(uint16_t atPort) {
        server = std::make_unique<dataserver::DataServer>(connecttest::MarketServerOptions(atPort, 40));
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
        port = server->port();
        session.server = server.get();
    }
    bool runUntil(const std::function<bool()>& done) {
        return platform::RunLoop::main().runUntil(done, 5000);
    }
    void login(const std::string& password = "demo") {
        manager->setAccount("demo", password, 0, "", "", "");
        manager->beginLogin();
        manager->connectFromIndex(-1);
    }
    // A quote engine whose receive action records the rows and whose query action recommits.
    std::shared_ptr<connection::SDBQueryEngine> quoteEngine() {
        auto engine = manager->createQueryEngine("quotes", "行情");
        int index = engine->createQuery("q", "", target);
        auto packet = engine->getQueryWithIndex(index);
        packet->setQuerySQL(kQuotes);
        packet->setAnswerListener(target);
        engine->commit();
        return engine;
    }
    size_t receives() const {
        return static_cast<size_t>(std::count(target->calls.begin(), target->calls.end(), "receive q"));
    }

    nettest::FakeClock clock;
    HalvexBase::GlobalTimer timer{clock.fn(), false};
    HalvexBase::AsyncMsgManager registry;
    std::filesystem::path folder;
    std::unique_ptr<dataserver::DataServer> server;
    uint16_t port = 0;
    ScriptedSession session;
    std::unique_ptr<frame::StartUp> startUp;
    connection::ZHFCConnectStatus* manager = nullptr;
    std::shared_ptr<int> listener;
    std::shared_ptr<CallbackTarget> target = std::make_shared<CallbackTarget>();
    int connected = 0, popovers = 0, closePopovers = 0;
    std::vector<std::pair<int32_t, std::string>> failures;
    int64_t nowMs = 3000;  // divisible by 3: a pending reconnect happens on the first tick
};

TEST_F(ConnectionManager, LogsInRunsPostLoginQueriesAndReportsConnected) {
    // The link's lines go to the terminal's log, none to the standard output.
    kit::LogCapture log("hx-connect-lines");
    testing::internal::CaptureStdout();
    login();
    ASSERT_TRUE(runUntil([&] { return connected > 0 || !failures.empty(); }));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("connect_debug"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Connected!"), std::string::npos) << printed;
    auto logged = [&](const char* cls, const char* text) {
        for (const std::string& line : log.lines(text))
            if (line.find(cls) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(logged("ZHFCConnectStatus", "connect_debug: begin to conncect svr: 127.0.0.1")) << log.text();
    EXPECT_TRUE(logged("SDBNetProcessor", "Connected!")) << log.text();
    ASSERT_EQ(connected, 1) << (failures.empty() ? "" : failures[0].second);
    EXPECT_EQ(manager->linkState(), connection::SDBNetProcessor::kLinkLoggedIn);
    EXPECT_TRUE(manager->isOnLine());
    login::ZESession& s = login::ZESession::defaultSession();
    EXPECT_EQ(s.getUserID(), dataserver::LoginStore::kDemoUserId);
    // The session answer carries the server's clock.
    ASSERT_EQ(s.serverTime().size(), 19u) << s.serverTime();
    EXPECT_EQ(s.serverTime()[4], '-');
    EXPECT_EQ(s.serverTime()[13], ':');
    // The server list names the server itself.
    ASSERT_EQ(login::ZEServerListInfo::getInstance().getServerCount(), 1);
    auto node = login::ZEServerListInfo::getInstance().getServerByName("dataserver");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->serverAddress, "127.0.0.1");
    EXPECT_EQ(node->serverPort, std::to_string(port));
}

TEST_F(ConnectionManager, QuoteRowsArriveOnTheMainThreadAndPushesMarkChangedCells) {
    login();
    ASSERT_TRUE(runUntil([&] { return connected > 0; }));
    auto engine = quoteEngine();
    ASSERT_TRUE(runUntil([&] { return receives() >= 1; }));
    auto packet = engine->getQueryWithName("q");
    packet->updateTbDataWithTimerChangeCounter(true);
    auto table = packet->getTablePacket();
    dataserver::MarketResult before = Execute(*server, kQuotes);
    ASSERT_TRUE(before.ok) << before.error;
    ASSERT_EQ(before.rows.size(), server->market()->securities().size());
    ExpectHolds(*table, before);

    for (int tick = 0; tick < 2; ++tick) {
        const size_t seen = receives();
        ASSERT_EQ(server->simulatorTick(), 1u);
        ASSERT_TRUE(runUntil([&] { return receives() > seen; }));
        packet->updateTbDataWithTimerChangeCounter(true);
        table = packet->getTablePacket();
        dataserver::MarketResult after = Execute(*server, kQuotes);
        ExpectHolds(*table, after);
        // Exactly the cells the tick moved are marked.
        std::set<int64_t> moved;
        for (size_t r = 0; r < after.rows.size(); ++r)
            for (size_t c = 0; c < after.fields.size(); ++c)
                if (after.rows[r][c] != before.rows[r][c])
                    moved.insert(static_cast<int64_t>(r) * table->tbFields +
                                 table->getColumnAtField(after.fields[c].name.c_str()));
        ASSERT_FALSE(moved.empty()) << "tick " << tick;
        EXPECT_EQ(std::set<int64_t>(table->updatedCells().begin(), table->updatedCells().end()), moved)
            << "tick " << tick;
        before = after;
    }
}

// An engine that commits again while its resource's virtual connection is still being made: one
// connection is asked for, and the second commit goes out once it exists and is answered too.
TEST_F(ConnectionManager, SecondCommitBeforeTheVirtualConnectionIsAnsweredToo) {
    manager->startLog();
    login();
    ASSERT_TRUE(runUntil([&] { return connected > 0; }));
    const uint64_t vconnsBefore = server->stats().vconnsAccepted.load();
    auto engine = quoteEngine();
    int index = engine->createQuery("r", "", target);
    auto second = engine->getQueryWithIndex(index);
    second->setQuerySQL("select zelkcode, match from md.quote");
    second->setAnswerListener(target);
    engine->commit();
    auto count = [&](const std::string& call) {
        return std::count(target->calls.begin(), target->calls.end(), call);
    };
    ASSERT_TRUE(runUntil([&] { return count("receive q") >= 1 && count("receive r") >= 1; }))
        << "q answered " << count("receive q") << " times, r " << count("receive r") << " times";
    EXPECT_EQ(server->stats().vconnsAccepted.load(), vconnsBefore + 1);
    // The channel waited once, so it was woken and recommitted once.
    int64_t length = -1;
    const std::string log = manager->readLog(&length).value_or("");
    const std::string recommit = "==> VConnect recommit: channel=" + std::to_string(engine->channel()) + ",";
    size_t recommits = 0;
    for (size_t at = log.find(recommit); at != std::string::npos; at = log.find(recommit, at + 1)) ++recommits;
    EXPECT_EQ(recommits, 1u) << log;
    // Both stay live: a tick reaches each of them.
    const auto q = count("receive q"), r = count("receive r");
    ASSERT_GE(server->simulatorTick(), 1u);
    EXPECT_TRUE(runUntil([&] { return count("receive q") > q && count("receive r") > r; }));
    manager->closeLog();
}

// The client's connection to a resource ends on its side only (as on a reset of that connection): the
// server keeps the engines' query groups until a creation handshake on it starts them afresh. One engine
// committing makes that handshake; every engine that was on the connection is committed again.
TEST_F(ConnectionManager, ConnectionMadeAgainRecommitsEveryEngineThatWasOnIt) {
    login();
    ASSERT_TRUE(runUntil([&] { return connected > 0; }));
    auto a = quoteEngine();
    auto b = manager->createQueryEngine("board", "板块");
    auto packet = b->getQueryWithIndex(b->createQuery("b", "", target));
    packet->setQuerySQL("select zelkcode, match from md.quote");
    packet->setAnswerListener(target);
    b->commit();
    auto count = [&](const std::string& call) {
        return std::count(target->calls.begin(), target->calls.end(), call);
    };
    ASSERT_TRUE(runUntil([&] { return count("receive q") >= 1 && count("receive b") >= 1; }));
    const uint64_t accepted = server->stats().vconnsAccepted.load();

    manager->transport()->site()->GetVConnManager()->ReleaseVConnection(0, "md.quote");
    // Both engines hear of the loss and forget their queries.
    ASSERT_TRUE(runUntil([&] {
        return a->getEngineClientGroup()->GetUserData() == 0 && b->getEngineClientGroup()->GetUserData() == 0;
    }));
    const auto q = count("receive q"), r = count("receive b");
    a->commit();
    ASSERT_TRUE(runUntil([&] { return server->stats().vconnsAccepted.load() > accepted; }));
    EXPECT_TRUE(runUntil([&] { return count("receive q") > q && count("receive b") > r; }))
        << "q answered " << count("receive q") - q << " times, b " << count("receive b") - r << " times";
    EXPECT_EQ(server->stats().vconnsAccepted.load(), accepted + 1);
    // Both stay live: a tick reaches each of them.
    const auto q2 = count("receive q"), r2 = count("receive b");
    ASSERT_GE(server->simulatorTick(), 1u);
    EXPECT_TRUE(runUntil([&] { return count("receive q") > q2 && count("receive b") > r2; }));
}

TEST_F(ConnectionManager, ServerRestartReconnectsLogsInAgainAndRecommitsEngines) {
    login();
    ASSERT_TRUE(runUntil([&] { return connected > 0; }));
    auto engine = quoteEngine();
    ASSERT_TRUE(runUntil([&] { return receives() >= 1; }));

    uint16_t oldPort = port;
    server.reset();
    ASSERT_TRUE(runUntil([&] { return manager->linkState() == 0 && manager->lastErrCode().flag == 1; }));
    startServer(oldPort);
    ASSERT_FALSE(HasFatalFailure()) << "the old port is taken";
    // The platform's time-outs run on the fake clock: let it pass while the link is retried, so that an
    // attempt of the platform's own never waits for ever.
    nettest::ClockPassing passing(clock);
    // The tick retries (quietly, or after showing the reconnect information) until logged in again.
    for (int tick = 0; tick < 10 && connected < 2; ++tick) {
        manager->needsDisplayTime();
        runUntil([&] { return connected >= 2; });
    }
    ASSERT_EQ(connected, 2);
    EXPECT_EQ(popovers, closePopovers);
    ASSERT_TRUE(runUntil([&] { return receives() >= 2; }));
    // The recommitted query holds the new server's market.
    auto packet = engine->getQueryWithName("q");
    packet->updateTbDataWithTimerChangeCounter(true);
    ExpectHolds(*packet->getTablePacket(), Execute(*server, kQuotes));
}

TEST_F(ConnectionManager, RefusalsAndEmptyServerListReachListenersWithTheirTexts) {
    login("wrong");
    auto refused = [&](int32_t code) {
        return std::any_of(failures.begin(), failures.end(), [&](auto& f) { return f.first == code; });
    };
    for (int tick = 0; tick < 5 && !refused(2); ++tick) {
        ASSERT_TRUE(runUntil([&] { return manager->lastErrCode().flag == 1; }));
        manager->needsDisplayTime();
    }
    ASSERT_TRUE(refused(2));
    EXPECT_EQ(std::find(failures.begin(), failures.end(), std::make_pair(2, std::string("密码不正确"))) !=
                  failures.end(),
              true);
    EXPECT_EQ(connected, 0);

    // An empty server list before completion is a login error, not a success.
    manager->endLogin();
    manager->disconnectZSDB();
    ASSERT_TRUE(runUntil([&] { return manager->linkState() == 0; }));
    failures.clear();
    session.serverRows.emplace();
    login();
    ASSERT_TRUE(runUntil(
        [&] { return manager->lastErrCode().flag == 1 && manager->lastErrCode().statusCode == 53; }));
    manager->needsDisplayTime();
    EXPECT_EQ(connected, 0);
    ASSERT_FALSE(failures.empty());
    EXPECT_EQ(failures.back(), std::make_pair(53, std::string("服务器列表获取失败")));
}

TEST_F(ConnectionManager, AFailedLoginEndsTheLinkAndTheNextLoginStartsAfresh) {
    session.serverRows.emplace();  // an empty server list fails the login with 53
    login();
    ASSERT_TRUE(runUntil(
        [&] { return manager->lastErrCode().flag == 1 && manager->lastErrCode().statusCode == 53; }));
    manager->needsDisplayTime();
    ASSERT_FALSE(failures.empty());
    EXPECT_EQ(failures.back().first, 53);
    // The link ends by itself; its end is not reported again as a lost link.
    ASSERT_TRUE(runUntil([&] { return manager->linkState() == connection::SDBNetProcessor::kLinkDown; }));
    EXPECT_FALSE(manager->isOnLine());
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(manager->lastErrCode().statusCode, 53);
    int64_t sent = 0;
    auto engine = manager->createQueryEngine("late", "");
    EXPECT_EQ(manager->transport()->commitQuery(*engine, &sent), connection::SDBNetProcessor::kNotLoggedIn);

    session.serverRows.reset();
    login();
    ASSERT_TRUE(runUntil([&] { return connected > 0; }));
    EXPECT_EQ(manager->linkState(), connection::SDBNetProcessor::kLinkLoggedIn);
}

TEST_F(ConnectionManager, AnExpiredSessionEndsTheLoginAndAsksForANewOne) {
    std::vector<std::pair<std::string, std::string>> expired;
    manager->setSessionExpiredHandler(
        [&](const std::string& message, const std::string& info) { expired.emplace_back(message, info); });
    login();
    ASSERT_TRUE(runUntil([&] { return connected > 0; }));
    // The session's facts come back empty: the server no longer knows the session.
    const std::string statement = "select * from sessiondb.session/sessionInfo fixed '" +
                                  login::ZESession::defaultSession().sessionID() + "' latency(300000)";
    ASSERT_GT(server->pushAnswer(statement, TextTable("sessiondb.session/sessioninfo", {"RetCode"}, {})), 0u);
    ASSERT_TRUE(runUntil([&] { return !expired.empty(); }));
    EXPECT_EQ(expired[0].first, "请重新登录");
    char when[64] = {};
    time_t now = static_cast<time_t>(nowMs / 1000);
    tm local{};
    localtime_r(&now, &local);
    strftime(when, sizeof when, "会话已于 %Y-%m-%d %H:%M:%S 过期!", &local);
    EXPECT_EQ(expired[0].second, when);
    EXPECT_EQ(manager->workingStatus(), 0);
    ASSERT_TRUE(runUntil([&] { return manager->linkState() == connection::SDBNetProcessor::kLinkDown; }));
    manager->needsDisplayTime();
    EXPECT_TRUE(failures.empty());  // only the expiry handler hears of it
}

TEST_F(ConnectionManager, AConnectThatHangsIsAbandonedOnItsSeventhTick) {
    dataserver::ServerOptions options;
    options.sendHandshake = false;  // takes the connection and never answers
    dataserver::DataServer silent(options);
    std::string error;
    ASSERT_TRUE(silent.start(error)) << error;
    manager->setServerList({{"127.0.0.1", std::to_string(silent.port())}}, 1);
    login();
    ASSERT_TRUE(runUntil([&] { return silent.clientCount() == 1; }));
    // The platform's own time-out runs on the stopped fake clock: only the ticks end the attempt.
    for (int tick = 1; tick <= 6; ++tick) {
        manager->needsDisplayTime();
        EXPECT_EQ(manager->linkState(), connection::SDBNetProcessor::kLinkConnecting) << tick;
        EXPECT_EQ(manager->timeOutCount(), tick);
    }
    manager->needsDisplayTime();
    EXPECT_EQ(manager->timeOutCount(), 0);
    EXPECT_EQ(manager->autoReconnectingCount(), 1);
    EXPECT_TRUE(runUntil([&] { return silent.clientCount() == 0; }));  // the link was ended
    ASSERT_TRUE(runUntil([&] { return manager->linkState() == connection::SDBNetProcessor::kLinkDown; }));
    // Down with a reconnect pending: the next tick shows the reconnect information.
    manager->needsDisplayTime();
    EXPECT_EQ(popovers, 1);
    EXPECT_EQ(connected, 0);
}

TEST_F(ConnectionManager, ServerListRowsOfOneNameCollapseAndAddressesLoseTheirPort) {
    session.serverRows = {{"quote1", "10.0.0.2", "9001"}, {"Quote1", "10.0.0.1:9000", "9000"}};
    login();
    ASSERT_TRUE(runUntil([&] { return connected > 0 || !failures.empty(); }));
    ASSERT_EQ(connected, 1) << (failures.empty() ? "" : failures[0].second);
    EXPECT_EQ(login::ZEServerListInfo::getInstance().getServerCount(), 1);
    EXPECT_EQ(login::ZEServerListInfo::getInstance().getServerAddressByName("QUOTE1"), "10.0.0.1");
}

TEST_F(ConnectionManager, Code50RotatesToTheNextServerQuietly) {
    // Two closed ports, then the server; the first automatic pick at 1,000,001 ms is 1.
    manager->setServerList(
        {{"127.0.0.1", std::to_string(port)}, {"127.0.0.1", ClosedPort()}, {"127.0.0.1", ClosedPort()}}, 3);
    nowMs = 1000001;
    login();
    EXPECT_EQ(manager->currentConnectServer(), 1);
    for (int tick = 0; tick < 4 && connected == 0; ++tick) {
        ASSERT_TRUE(runUntil([&] { return manager->lastErrCode().flag == 1 || connected > 0; }));
        if (connected) break;
        EXPECT_EQ(manager->lastErrCode().statusCode, 50);
        manager->needsDisplayTime();
    }
    ASSERT_TRUE(runUntil([&] { return connected > 0; }));
    EXPECT_EQ(manager->currentConnectServer(), 0);
    EXPECT_TRUE(failures.empty()) << failures[0].second;
}

TEST_F(ConnectionManager, QueryLogIsWrittenWhileSwitchedOn) {
    manager->startLog();
    ASSERT_TRUE(manager->isLogStarted());
    login();
    ASSERT_TRUE(runUntil([&] { return connected > 0; }));
    quoteEngine();
    ASSERT_TRUE(runUntil([&] { return receives() >= 1; }));
    int64_t length = -1;
    auto text = manager->readLog(&length);
    ASSERT_TRUE(text.has_value());
    // The transport's lines stand each on its own line.
    for (const char* line : {"==> VConnect login.", "Received login answer."})
        EXPECT_NE(("\n" + *text).find("\n" + std::string(line) + "\n"), std::string::npos) << line << "\n" << *text;
    EXPECT_NE(text->find("Begin Query at channel="), std::string::npos);
    EXPECT_FALSE(manager->readLog(&length).has_value());
    EXPECT_EQ(length, static_cast<int64_t>(text->size()));
    manager->closeLog();
    EXPECT_FALSE(std::filesystem::exists(folder / "sqlQuery.log"));
}

// Every query an engine commits gets its answer, whatever its neighbours in the engine or the engine's
// history: each case builds its engine's queries, commits, and names the queries that must be answered.
TEST_F(ConnectionManager, EveryCommittedQueryIsAnswered) {
    login();
    ASSERT_TRUE(runUntil([&] { return connected > 0; }));
    const std::string kMatch = "select zelkcode, match from md.quote";
    auto add = [&](connection::SDBQueryEngine& engine, const std::string& name, const std::string& sql) {
        auto packet = engine.getQueryWithIndex(engine.createQuery(name, "", nullptr));
        packet->setQuerySQL(sql);
        packet->setAnswerListener(target);
        return packet;
    };
    auto answered = [&](const std::string& name) {
        return std::count(target->calls.begin(), target->calls.end(), "receive " + name) > 0;
    };
    // Commits what was built, and waits for the first answer of a query.
    auto firstAnswer = [&](connection::SDBQueryEngine& engine, const std::string& name) {
        engine.commit();
        return runUntil([&] { return answered(name); });
    };
    struct Case {
        const char* name;
        // Builds the engine's queries; answers the names that must get an answer.
        std::function<std::vector<std::string>(connection::SDBQueryEngine&)> build;
    } const cases[] = {
        {"two identical statements",
         [&](connection::SDBQueryEngine& e) {
             add(e, "a1", kQuotes);
             add(e, "a2", kQuotes);
             return std::vector<std::string>{"a1", "a2"};
         }},
        {"identical statements committed apart",
         [&](connection::SDBQueryEngine& e) {
             add(e, "b1", kMatch);
             EXPECT_TRUE(firstAnswer(e, "b1"));
             add(e, "b2", kMatch);
             return std::vector<std::string>{"b2"};
         }},
        {"identical statements committed one after the other, before any answer",
         [&](connection::SDBQueryEngine& e) {
             add(e, "h0", kQuotes);
             EXPECT_TRUE(firstAnswer(e, "h0"));
             add(e, "h1", kMatch);
             e.commit();
             add(e, "h2", kMatch);
             return std::vector<std::string>{"h1", "h2"};
         }},
        {"a statement naming no table",
         [&](connection::SDBQueryEngine& e) {
             add(e, "c1", "show databases");
             return std::vector<std::string>{"c1"};
         }},
        {"query 0 deleted, the engine reset and query 0 made again with the same statement",
         [&](connection::SDBQueryEngine& e) {
             auto first = add(e, "d0", kMatch);
             EXPECT_TRUE(firstAnswer(e, "d0"));
             first->deleteQuery();
             e.resetAllQuery();
             EXPECT_EQ(add(e, "d1", kMatch)->queryIndex(), 0);
             return std::vector<std::string>{"d1"};
         }},
        {"query 0 deleted, the engine reset and query 0 made again with another statement",
         [&](connection::SDBQueryEngine& e) {
             auto first = add(e, "e0", kMatch);
             EXPECT_TRUE(firstAnswer(e, "e0"));
             first->deleteQuery();
             e.resetAllQuery();
             EXPECT_EQ(add(e, "e1", kQuotes)->queryIndex(), 0);
             return std::vector<std::string>{"e1"};
         }},
        {"every query removed while commits are off, and the same query made again",
         [&](connection::SDBQueryEngine& e) {
             add(e, "g0", kMatch);
             EXPECT_TRUE(firstAnswer(e, "g0"));
             e.enableCommit(false);
             e.removeAllQuery();
             e.enableCommit(true);
             EXPECT_EQ(add(e, "g1", kMatch)->queryIndex(), 0);
             return std::vector<std::string>{"g1"};
         }},
        {"a removed query and its replacement in one commit",
         [&](connection::SDBQueryEngine& e) {
             auto first = add(e, "f0", kMatch);
             EXPECT_TRUE(firstAnswer(e, "f0"));
             e.removeQuery(first.get());
             add(e, "f1", kMatch);
             return std::vector<std::string>{"f1"};
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = manager->createQueryEngine("case" + std::to_string(n++), c.name);
        const std::vector<std::string> names = c.build(*engine);
        engine->commit();
        for (const auto& name : names)
            EXPECT_TRUE(runUntil([&] { return answered(name); })) << name << " got no answer";
        manager->removeQueryEngine(engine);
    }
}

}  // namespace

namespace {

// A query the server never answers is told it failed once the engine's time-out passed, with the client's
// code and a log line naming the statement; an answered query is never told so, whatever time passes.
TEST_F(ConnectionManager, AQueryWithoutAnswerFailsAfterTheEnginesTimeOut) {
    dataserver::ServerOptions options = connecttest::MarketServerOptions(port, 40);
    options.unansweredResources = {"mute.quote"};
    const uint16_t samePort = port;
    server.reset();
    server = std::make_unique<dataserver::DataServer>(options);
    std::string error;
    ASSERT_TRUE(server->start(error)) << error;
    ASSERT_EQ(server->port(), samePort);
    session.server = server.get();
    login();
    ASSERT_TRUE(runUntil([&] { return connected > 0; }));
    kit::LogCapture log("hx-query-timeout");

    auto answered = quoteEngine();
    ASSERT_TRUE(runUntil([&] { return receives() >= 1; }));
    auto mute = manager->createQueryEngine("mute", "");
    auto packet = mute->getQueryWithIndex(mute->createQuery("m", "", nullptr));
    packet->setQuerySQL("select zelkcode from mute.quote");
    packet->setAnswerListener(target);
    const uint64_t requests = server->stats().requests.load();
    mute->commit();
    ASSERT_TRUE(runUntil([&] { return server->stats().requests.load() > requests; }));

    auto count = [&](const std::string& call) { return std::count(target->calls.begin(), target->calls.end(), call); };
    nowMs += connection::SDBQueryEngine::kDefaultAnswerTimeoutMs - 1000;
    manager->needsDisplayTime();
    EXPECT_EQ(count("receive m"), 0) << "not yet";
    nowMs += 1000;
    manager->needsDisplayTime();
    ASSERT_EQ(count("receive m"), 1);
    EXPECT_EQ(count("query m"), 1);
    EXPECT_EQ(packet->update(), tables::kUpdateError);
    EXPECT_EQ(packet->errorCode(), tables::kQueryErrorTimeout);
    EXPECT_FALSE(packet->errorInfo().value_or("").empty());
    // Told once; the answered engine's query is never told.
    nowMs += 2 * connection::SDBQueryEngine::kDefaultAnswerTimeoutMs;
    manager->needsDisplayTime();
    EXPECT_EQ(count("receive m"), 1);
    auto q = answered->getQueryWithName("q");
    EXPECT_NE(q->update(), tables::kUpdateError);
    EXPECT_EQ(q->errorCode(), 0);
    const auto lines = log.lines("query failed");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("code=-1"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("mute.quote"), std::string::npos) << lines[0];
}

// A server the user chose that does not answer is reported and tried again; no other server is taken
// in its place.
TEST_F(ConnectionManager, AChosenServerThatFailsIsReportedAndKept) {
    manager->setServerList({{"127.0.0.1", std::to_string(port)}, {"127.0.0.1", ClosedPort()}}, 2);
    manager->setAccount("demo", "demo", 0, "", "", "");
    manager->beginLogin();
    manager->connectFromIndex(1);
    nettest::ClockPassing passing(clock);
    for (int tick = 0; tick < 6; ++tick) {
        ASSERT_TRUE(runUntil([&] { return manager->lastErrCode().flag == 1 || connected > 0; }))
            << "tick " << tick;
        ASSERT_EQ(connected, 0) << "another server was taken";
        manager->needsDisplayTime();
        EXPECT_EQ(manager->currentConnectServer(), 1);
        ASSERT_EQ(failures.size(), static_cast<size_t>(tick + 1)) << "each failure is reported";
        EXPECT_EQ(failures.back().first, 50);
        // The reconnect goes to the chosen server again.
        for (int wait = 0; wait < 3 && manager->linkState() == connection::SDBNetProcessor::kLinkDown; ++wait)
            manager->needsDisplayTime();
    }
}

}  // namespace
