// The connection manager's upload queue against the data server started by each test: one upload on
// the wire at a time, nothing lost through a server restart, refusals reaching the failure callback,
// and uploads committed before the login going out after it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <thread>

#include "DataServer.h"
#include "ManagerTestUtil.h"
#include "connect/INetHalvexClient.h"
#include "connect/SDBLoginSession.h"
#include "connect/SDBUpdateDataPacket.h"
#include "connect/UploadJournal.h"
#include "connect/ZHFCConnectStatus.h"
#include "login/ZESession.h"
#include "market/UserTables.h"
#include "net/GlobalTimer.h"
#include "platform/DataFolder.h"
#include "platform/RunLoop.h"
#include "tables/AnswerBuilder.h"
#include "tests/net/LinkTestUtil.h"
#include "tests/platform/support/EndChild.h"
#include "tests/kit/StandIn.h"
#include "TextAnswerTable.h"

namespace {

// The demo account's numeric id, the key of its own tables.
const std::string kUser = std::to_string(dataserver::LoginStore::kDemoUserId);
const char* kRecent = "userdb.user/recent";

using connecttest::TextTable;

// The login session, answering the post-login queries on the server first.
class PostLoginSession : public connection::SDBLoginSession {
  public:
    login::ZESession& s = login::ZESession::defaultSession();
    dataserver::DataServer* server = nullptr;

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
        const std::string id = s.sessionID();
        server->setAnswer("select * from sessiondb.session/sessionInfo fixed '" + id + "' latency(300000)",
                          TextTable("sessiondb.session/sessionInfo", {"SessionId", "RetCode", "ServerTime"},
                                    {{id, "0", "2024-09-20 09:30:00"}}));
        server->setAnswer("select ServerName, Address, Port  from sessiondb.session/servernode fixed '" + id +
                              "' latency(300000)",
                          TextTable("sessiondb.session/servernode", {"ServerName", "Address", "Port"},
                                    {{"Quote1", "10.0.0.1", "9000"}}));
        server->setAnswer("select LoginName FROM sessiondb.session/userinfo FIXED " + id,
                          TextTable("sessiondb.session/userinfo", {"LoginName"}, {{"demo"}}));
        s.loginDataDownload();
    }
};

class UploadQueue : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("uploadq-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder / "server");
        startServer(0);
        makeManager();
    }
    // A fresh manager (the terminal started again) over the same user folder and server.
    void makeManager() {
        startUp.reset();
        connected = 0;
        // A clock divisible by 3: a reconnect on the first tick.
        startUp = connecttest::MakeManager(
            connecttest::FastClientOptions(clock, timer, registry), folder.string(),
            [] { return int64_t{3000}; }, port, &session);
        manager = &startUp->connection();
        listener = connecttest::Listen(*manager, [this] { ++connected; }, [](int32_t, const std::string&) {});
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
        dataserver::ServerOptions options = connecttest::MarketServerOptions(atPort, 10);
        options.dataDir = (folder / "server").string();  // the user tables outlive a restart
        options.reusePort = true;  // a restart takes its port back from holdPort()
        options.refusedResources["lockeddb.user"] = {10051, "网络不可达", 0};
        options.silentResources.insert("silentdb.user");  // its write connection is never answered
        options.unansweredResources.insert("mutedb.user");  // its uploads are never answered
        server = std::make_unique<dataserver::DataServer>(options);
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
        port = server->port();
        session.server = server.get();
    }
    // Keeps the server's port from other tests while it is down: bound (SO_REUSEPORT only, so no
    // SO_REUSEADDR socket can share it) but not listening, so connections to it are refused.
    int holdPort() {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(port);
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 && (setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof(on)) != 0 ||
                        bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) != 0)) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    bool runUntil(const std::function<bool()>& done) {
        return platform::RunLoop::main().runUntil(done, 5000);
    }
    // After a lost link: the second login comes (the platform's time-outs run on the fake clock, which
    // moves while the link is retried) and the queue drains.
    bool reconnectAndDrain() {
        nettest::ClockPassing passing(clock);
        for (int tick = 0; tick < 10 && connected < 2; ++tick) {
            manager->needsDisplayTime();
            runUntil([&] { return connected >= 2; });
        }
        return connected == 2 && runUntil([&] { return manager->getUploadBufferItems() == 0; });
    }
    void login() {
        manager->setAccount("demo", "demo", 0, "", "", "");
        manager->beginLogin();
        manager->connectFromIndex(-1);
    }
    // One keyed row appended to a table of the demo user.
    static std::shared_ptr<connection::SDBUpdateDataPacket> Append(const std::string& code,
                                                                   const char* table = kRecent) {
        auto p = connection::SDBUpdateDataPacket::initUpdateTable(
            std::string("append ") + table + " fixed '" + kUser + "' set Code(65619|16)=Code");
        EXPECT_EQ(p->setCell("Code", 0, code), 0);
        return p;
    }
    std::vector<std::string> storedCodes() {
        dataserver::MarketResult r = server->userTables()->select(kRecent, {kUser});
        EXPECT_TRUE(r.ok) << r.error;
        std::vector<std::string> codes;
        for (size_t i = 0; i < r.rows.size(); ++i) codes.push_back(r.text(i, "CODE"));
        return codes;
    }

    nettest::FakeClock clock;
    HalvexBase::GlobalTimer timer{clock.fn(), false};
    HalvexBase::AsyncMsgManager registry;
    std::filesystem::path folder;
    std::unique_ptr<dataserver::DataServer> server;
    uint16_t port = 0;
    PostLoginSession session;
    std::unique_ptr<frame::StartUp> startUp;
    connection::ZHFCConnectStatus* manager = nullptr;
    std::shared_ptr<int> listener;
    int connected = 0;
};

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(UploadQueue, AnswersDrainTheQueueOneAtATime) {
    manager->startLog();
    login();
    ASSERT_TRUE(runUntil([&] { return connected > 0; }));
    const std::vector<std::string> codes = {"600000.sh", "600001.sh", "000001.sz", "000002.sz"};
    for (size_t i = 0; i < codes.size(); ++i) {
        int64_t rc = Append(codes[i])->commit();
        // The first waits for its write connection; the others wait in the queue.
        EXPECT_EQ(rc, i == 0 ? int64_t{HalvexBase::INetHalvexClient::kWaitingForVConn} : 0) << i;
    }
    EXPECT_EQ(manager->getUploadBufferItems(), 4);
    std::string log;
    bool oneAtATime = true;
    ASSERT_TRUE(runUntil([&] {
        int64_t length = 0;
        if (auto text = manager->readLog(&length)) log = *text;
        // Sent uploads never run more than one ahead of the answered ones.
        size_t answered = codes.size() - static_cast<size_t>(manager->getUploadBufferItems());
        if (Count(log, "upload channel=1") > answered + 1) oneAtATime = false;
        return manager->getUploadBufferItems() == 0;
    }));
    EXPECT_TRUE(oneAtATime) << log;
    EXPECT_EQ(Count(log, "upload channel=1"), codes.size());
    EXPECT_EQ(Count(log, "close channel=1"), codes.size());  // each answered upload is closed on the server
    EXPECT_EQ(server->stats().uploads.load(), codes.size());
    EXPECT_EQ(storedCodes(), codes);
}

TEST_F(UploadQueue, RefusedOrUnsendableUploadsReachTheFailureCallback) {
    login();
    ASSERT_TRUE(runUntil([&] { return connected > 0; }));
    auto owner = std::make_shared<int>(0);
    std::vector<std::string> failed;
    auto watched = [&](std::shared_ptr<connection::SDBUpdateDataPacket> p) {
        p->failCallBack(owner, [&](connection::SDBUpdateDataPacket& f) {
            EXPECT_EQ(f.records(), 1);  // told before it is released
            failed.push_back(f.stringSQL());
        });
        return p;
    };
    Append("600000.sh")->commit();
    // Answered with a non-zero code (not a user table), and refused its write connection.
    watched(Append("x", "md.quote/x"))->commit();
    watched(Append("y", "lockeddb.user/recent"))->commit();
    Append("600001.sh")->commit();
    ASSERT_TRUE(runUntil([&] { return manager->getUploadBufferItems() == 0; }));
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_NE(failed[0].find("md.quote/x"), std::string::npos);
    EXPECT_NE(failed[1].find("lockeddb.user/recent"), std::string::npos);
    EXPECT_EQ(server->stats().uploadsRefused.load(), 1u);
    EXPECT_EQ(storedCodes(), (std::vector<std::string>{"600000.sh", "600001.sh"}));
}

TEST_F(UploadQueue, UploadsCommittedBeforeTheLoginGoOutAfterIt) {
    EXPECT_EQ(Append("600000.sh")->commit(), 0);
    EXPECT_EQ(Append("600001.sh")->commit(), 0);
    EXPECT_EQ(manager->getUploadBufferItems(), 2);
    login();
    ASSERT_TRUE(runUntil([&] { return connected > 0 && manager->getUploadBufferItems() == 0; }));
    EXPECT_EQ(storedCodes(), (std::vector<std::string>{"600000.sh", "600001.sh"}));
}

TEST_F(UploadQueue, UserIdsOfAnUploadMadeBeforeTheLoginAreThoseOfTheLogin) {
    auto p = connection::SDBUpdateDataPacket::initUpdateTable(std::string("append ") + kRecent +
                                                  " fixed '{_UserInnerID}' set Code(65619|16)=Code");
    ASSERT_EQ(p->setCell("Code", 0, std::string("600000.sh")), 0);
    auto owner = std::make_shared<int>(0);
    int failures = 0;
    p->failCallBack(owner, [&](connection::SDBUpdateDataPacket&) { ++failures; });
    EXPECT_EQ(p->commit(), 0);
    login();
    ASSERT_TRUE(runUntil([&] { return connected > 0 && manager->getUploadBufferItems() == 0; }));
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(p->stringSQL().find("{_UserInnerID}"), std::string::npos);
    EXPECT_EQ(storedCodes(), (std::vector<std::string>{"600000.sh"}));
}

TEST_F(UploadQueue, AHeadWaitingTooLongFailsAndTheQueueGoesOn) {
    int64_t now = 3000;
    manager->setClock([&] { return now; });
    login();
    ASSERT_TRUE(runUntil([&] { return connected > 0; }));
    auto owner = std::make_shared<int>(0);
    std::vector<std::string> reasons;
    auto stuck = Append("y", "silentdb.user/recent");
    stuck->failCallBack(owner,
                        [&](connection::SDBUpdateDataPacket& f) { reasons.push_back(f.failReason()); });
    EXPECT_EQ(stuck->commit(), int64_t{HalvexBase::INetHalvexClient::kWaitingForVConn});
    EXPECT_EQ(Append("600001.sh")->commit(), 0);
    platform::RunLoop::main().runUntilIdle();
    now += connection::ZHFCConnectStatus::kUploadTimeoutMs - 1;
    manager->needsDisplayTime();
    EXPECT_TRUE(reasons.empty());
    EXPECT_EQ(manager->getUploadBufferItems(), 2);
    now += 1;
    manager->needsDisplayTime();
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_NE(reasons[0].find("no write connection"), std::string::npos) << reasons[0];
    ASSERT_TRUE(runUntil([&] { return manager->getUploadBufferItems() == 0; }));
    EXPECT_EQ(reasons.size(), 1u);
    EXPECT_EQ(storedCodes(), (std::vector<std::string>{"600001.sh"}));
}

TEST_F(UploadQueue, AnUploadNeverAnsweredFailsAndTheQueueGoesOn) {
    int64_t now = 3000;
    manager->setClock([&] { return now; });
    manager->startLog();
    login();
    ASSERT_TRUE(runUntil([&] { return connected > 0; }));
    auto owner = std::make_shared<int>(0);
    std::vector<std::string> reasons;
    auto stuck = Append("y", "mutedb.user/recent");
    stuck->failCallBack(owner,
                        [&](connection::SDBUpdateDataPacket& f) { reasons.push_back(f.failReason()); });
    stuck->commit();
    Append("600001.sh")->commit();
    std::string log;
    ASSERT_TRUE(runUntil([&] {
        int64_t length = 0;
        if (auto text = manager->readLog(&length)) log = *text;
        return Count(log, "upload channel=1") == 1;
    }));
    now += connection::ZHFCConnectStatus::kUploadTimeoutMs;
    manager->needsDisplayTime();
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_NE(reasons[0].find("no answer"), std::string::npos) << reasons[0];
    ASSERT_TRUE(runUntil([&] { return manager->getUploadBufferItems() == 0; }));
    EXPECT_EQ(reasons.size(), 1u);
    EXPECT_EQ(storedCodes(), (std::vector<std::string>{"600001.sh"}));
}

TEST_F(UploadQueue, ServerRestartInTheMiddleOfTheQueueLosesNothing) {
    login();
    ASSERT_TRUE(runUntil([&] { return connected > 0; }));
    std::vector<std::string> codes;
    for (int i = 0; i < 5; ++i) codes.push_back("60000" + std::to_string(i) + ".sh");
    for (int i = 0; i < 4; ++i) Append(codes[static_cast<size_t>(i)])->commit();
    // Two answered, the third on the wire (applied or not) when the server goes.
    ASSERT_TRUE(runUntil([&] { return manager->getUploadBufferItems() <= 2; }));
    uint16_t oldPort = port;
    int placeholder = holdPort();
    ASSERT_GE(placeholder, 0) << strerror(errno);
    server.reset();
    ASSERT_TRUE(runUntil([&] { return manager->linkState() == 0 && manager->lastErrCode().flag == 1; }));
    // Committed while the link is down: queued behind the others (how many of those were answered before the
    // server went depends on the machine's speed; none can be answered now).
    const auto waiting = manager->getUploadBufferItems();
    EXPECT_EQ(Append(codes[4])->commit(), 0);
    EXPECT_EQ(manager->getUploadBufferItems(), waiting + 1);

    startServer(oldPort);
    ::close(placeholder);
    ASSERT_TRUE(reconnectAndDrain());
    // Keyed rows: an upload sent again after its answer was lost replaces its row, not doubles it.
    EXPECT_EQ(storedCodes(), codes);
}

}  // namespace

namespace {

TEST_F(UploadQueue, UploadsPendingAtQuitAreSentAfterTheNextLogin) {
    auto withNote = connection::SDBUpdateDataPacket::initUpdateTable(std::string("append ") + kRecent +
                                                         " fixed '{_UserInnerID}' set Code(65619|16)=Code, "
                                                         "Note(113|16)=Note");
    ASSERT_EQ(withNote->setCell("Code", 0, std::string("600000.sh")), 0);
    ASSERT_EQ(withNote->setCell("Note", 0, std::string("银行")), 0);
    EXPECT_EQ(withNote->commit(), 0);
    EXPECT_EQ(Append("600001.sh")->commit(), 0);
    makeManager();  // quit with both pending
    EXPECT_TRUE(std::filesystem::exists(folder / connection::ZHFCConnectStatus::kPendingUploadsFile));
    EXPECT_EQ(Append("000001.sz")->commit(), 0);
    login();
    ASSERT_TRUE(runUntil([&] { return connected > 0 && manager->getUploadBufferItems() == 0; }));
    EXPECT_EQ(storedCodes(), (std::vector<std::string>{"600000.sh", "600001.sh", "000001.sz"}));
    EXPECT_EQ(server->userTables()->select(kRecent, {kUser}).text(0, "NOTE"), "银行");
    EXPECT_FALSE(std::filesystem::exists(folder / connection::ZHFCConnectStatus::kPendingUploadsFile));
}

TEST_F(UploadQueue, UploadsKeptForAnAccountStayWithIt) {
    // The folder follows the account: guest's uploads join the first account's, but never move from one
    // account to another (sent under the other, the server would refuse them).
    manager->setUserFolder("");
    auto pendingOf = [](const std::string& user) {
        connection::UploadJournal j(
            platform::DataFolder::userFolder(user) / connection::ZHFCConnectStatus::kPendingUploadsFile,
            [](const std::vector<uint8_t>&) { return uint64_t{0}; });
        return j.pending().size();
    };
    EXPECT_EQ(Append("600000.sh")->commit(), 0);
    manager->setAccount("alice", "a", 0, "", "", "");
    EXPECT_EQ(Append("600001.sh")->commit(), 0);
    manager->setAccount("bob", "b", 0, "", "", "");
    EXPECT_EQ(Append("000001.sz")->commit(), 0);
    EXPECT_EQ(pendingOf("guest"), 0u);
    EXPECT_EQ(pendingOf("alice"), 2u);
    EXPECT_EQ(pendingOf("bob"), 1u);
}

TEST(PendingUploads, DamagedBytesNeverRestoreAPacket) {
    auto p = connection::SDBUpdateDataPacket::initUpdateTable(
        "append userdb.user/recent fixed '1' set Code(65619|16)=Code, Note(113|16)=Note");
    ASSERT_EQ(p->setCell("Note", 1, std::string("note")), 1);
    std::vector<uint8_t> bytes = p->save();
    auto back = connection::SDBUpdateDataPacket::restore(bytes.data(), bytes.size());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->uploadKey(), p->uploadKey());
    EXPECT_EQ(back->records(), 2);
    EXPECT_EQ(back->save(), bytes);
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_EQ(connection::SDBUpdateDataPacket::restore(bytes.data(), cut), nullptr) << cut;
}

}  // namespace

namespace {

// The data server as a child process over a data folder of its own, killed as a crash would.
class ChildServer {
  public:
    explicit ChildServer(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    ~ChildServer() { kill(SIGKILL); }
    // Its port, 0 when it did not come up.
    uint16_t start(uint16_t port) {
        std::filesystem::create_directories(m_folder / "cache");
        std::filesystem::path out = m_folder / ("out-" + std::to_string(++m_runs));
        std::string portText = std::to_string(port), data = m_folder.string();
        // No market package there: a generated market, quick to build. Made before the fork: the child
        // only opens, duplicates and executes.
        std::string cacheHome = "XDG_CACHE_HOME=" + (m_folder / "cache").string();
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (strncmp(*e, "XDG_CACHE_HOME=", 15) != 0) env.push_back(*e);
        env.push_back(cacheHome.data());
        env.push_back(nullptr);
        const char* argv[] = {DATASERVER_PROGRAM, "--port", portText.c_str(), "--data", data.c_str(),
                              "--sim-period", "0", nullptr};
        m_pid = fork();
        if (m_pid == 0) {
            int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
            execve(DATASERVER_PROGRAM, const_cast<char* const*>(argv), env.data());
            _exit(127);
        }
        const std::string mark = "listening on 127.0.0.1 port ";
        for (int i = 0; i < 3000; ++i) {
            std::ifstream in(out);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (size_t at = text.find(mark); at != std::string::npos && text.find('\n', at) != std::string::npos)
                return static_cast<uint16_t>(std::stoi(text.substr(at + mark.size())));
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // polling a process's output
        }
        return 0;
    }
    void kill(int signal) {
        if (m_pid <= 0) return;
        testsupport::EndChild(m_pid, signal);
        m_pid = -1;
    }

  private:
    std::filesystem::path m_folder;
    pid_t m_pid = -1;
    int m_runs = 0;
};

TEST_F(UploadQueue, ASigkilledServerLosesNoUploadAndAppliesNoneTwice) {
    // The child's market answers the session.
    kit::StandIn<connection::SDBLoginSession> realSession(&login::ZESession::defaultSession());
    ChildServer child(folder / "child");
    uint16_t childPort = child.start(0);
    ASSERT_NE(childPort, 0);
    manager->setServerList({{"127.0.0.1", std::to_string(childPort)}}, 1);
    login();
    ASSERT_TRUE(runUntil([&] { return connected > 0; }));
    // Unkeyed rows: an upload applied twice would show twice.
    const char* notes = "userdb.user/notes";
    std::vector<std::string> codes;
    for (int i = 0; i < 40; ++i) {
        codes.push_back(std::to_string(700000 + i));
        auto p = connection::SDBUpdateDataPacket::initUpdateTable(
            std::string("append ") + notes + " fixed '" + kUser + "' set Code(83|16)=Code");
        ASSERT_EQ(p->setCell("Code", 0, codes.back()), 0);
        p->commit();
    }
    ASSERT_TRUE(runUntil([&] { return manager->getUploadBufferItems() <= 30; }));
    child.kill(SIGKILL);
    ASSERT_TRUE(runUntil([&] { return manager->linkState() == 0 && manager->lastErrCode().flag == 1; }));
    ASSERT_EQ(child.start(childPort), childPort);
    ASSERT_TRUE(reconnectAndDrain());
    child.kill(SIGTERM);
    dataserver::UserTables stored;
    std::string error;
    ASSERT_TRUE(stored.open((folder / "child").string(), error)) << error;
    dataserver::MarketResult r = stored.select(notes, {kUser});
    ASSERT_TRUE(r.ok) << r.error;
    std::vector<std::string> got;
    for (size_t i = 0; i < r.rows.size(); ++i) got.push_back(r.text(i, "CODE"));
    EXPECT_EQ(got, codes);
}

}  // namespace
