// The link through real proxies of the system (tinyproxy, danted, microsocks) to the loopback server.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "DataServer.h"
#include "FrameTestUtil.h"
#include "LinkTestUtil.h"
#include "net/Base64.h"
#include "net/ClientConfig.h"
#include "net/TClientConnector.h"
#include "net/TClientService.h"

using namespace HalvexBase;
using namespace nettest;

namespace {

// The start helpers below put this pair into the setup of tinyproxy and microsocks, so a test gets
// through those two only by passing the same pair to connect().
const std::string kUser = "hxuser";
const std::string kPassword = "s3cret-pw";

// One client service and a data server of its own, joined through whatever proxy connect() is
// given. Members are destroyed in reverse order, so the service goes before the server it talks to
// and before the clock its timing was built from.
struct ProxyLink {
    ProxyLink() {
        dataserver::ServerOptions options;
        options.tickPeriod = 10ms;
        server = std::make_unique<dataserver::DataServer>(options);
        std::string error;
        EXPECT_TRUE(server->start(error)) << error;
        AbstractClientService::Options o;
        o.scheduleGapCheck = false;
        service = std::make_unique<TClientService>(o);
        service->setConnectorTiming(FastTiming(clock));
        service->addEventListener(listener);
    }
    // target: the server endpoint as the proxy should reach it.
    void connect(int type, const std::string& proxy, const std::string& user, const std::string& password,
                 const std::string& target = "") {
        // An empty target means this link's own server. Tests pass another one to reach the server
        // by name, to try malformed endpoints, or where the proxy plays the server itself.
        auto config =
            CreateClientConfig(std::vector<std::string>{target.empty() ? server->endpoint() : target});
        // Type 1 is an HTTP CONNECT proxy, type 2 a SOCKS5 one.
        config->SetProxy(type, proxy.c_str(), user.c_str(), password.c_str());
        service->setConfig(config);
        std::string text;
        // True here does not mean that the proxy let the link through: the tests with refusing or
        // silent proxies pass this line too and get their failure later, as an "error" event.
        ASSERT_TRUE(service->connect(text, 5)) << text;
    }
    FakeClock clock;
    std::unique_ptr<dataserver::DataServer> server;
    std::unique_ptr<TClientService> service;
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
};

// False makes the calling test skip instead of fail, so the suite still passes on a machine
// without the program. The lambda gets the port and folder for this run, writes the config there
// and returns the command line.
bool StartTinyproxy(ProxyProcess& proxy) {
    std::string program = FindProgram({"/usr/bin/tinyproxy", "/usr/sbin/tinyproxy"});
    if (program.empty()) return false;
    return proxy.start(program, [](uint16_t port, const std::string& dir) {
        // The BasicAuth line makes tinyproxy demand credentials; without it the wrong password
        // test would get through.
        WriteFile(dir + "/tinyproxy.conf", "Port " + std::to_string(port) +
                                               "\nListen 127.0.0.1\nTimeout 30\nMaxClients 8\n"
                                               "Allow 127.0.0.1\nBasicAuth " +
                                               kUser + " " + kPassword + "\nLogLevel Info\n");
        // -d keeps tinyproxy in the foreground, so the started process is the proxy itself and not
        // a parent that exits at once.
        return std::vector<std::string>{"-d", "-c", dir + "/tinyproxy.conf"};
    });
}

bool StartDante(ProxyProcess& proxy) {
    std::string program = FindProgram({"/usr/sbin/danted", "/usr/bin/danted"});
    if (program.empty()) return false;
    return proxy.start(program, [](uint16_t port, const std::string& dir) {
        // Dante checks two rule sets: "client pass" lets the TCP connection in, "socks pass" lets
        // the request on it through. Both are needed. The method "none" accepts clients without a
        // login.
        WriteFile(dir + "/danted.conf",
                  "logoutput: stderr\ninternal: 127.0.0.1 port = " + std::to_string(port) +
                      "\nexternal: 127.0.0.1\nsocksmethod: none\nclientmethod: none\n"
                      "user.privileged: root\nuser.unprivileged: nobody\n"
                      "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                      "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n");
        // The pid file goes to the folder of this run, as the system-wide default place may not be
        // writable for the user running the tests.
        return std::vector<std::string>{"-f", dir + "/danted.conf", "-p", dir + "/danted.pid", "-N", "1"};
    });
}

// Microsocks takes its whole setup from the command line, so the folder is not used. Giving -u and
// -P turns on the user and password login.
bool StartMicrosocks(ProxyProcess& proxy) {
    std::string program = FindProgram({"/usr/bin/microsocks", "/usr/local/bin/microsocks"});
    if (program.empty()) return false;
    return proxy.start(program, [](uint16_t port, const std::string&) {
        return std::vector<std::string>{"-i", "127.0.0.1", "-p", std::to_string(port),
                                        "-u", kUser,       "-P", kPassword};
    });
}

}  // namespace

TEST(ProxyTest, Base64MatchesTheStandardAndBreaksLongLines) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"user:pass", "dXNlcjpwYXNz"}};
    for (auto& c : cases) EXPECT_EQ(Base64Encode(c.in.data(), c.in.size()), c.out);
    // 57 bytes fill one line of 76 characters exactly (19 groups of 4), so 58 is the shortest
    // input that needs a second line: 20 groups, 80 characters, with the break at index 76.
    std::string long58(58, 'a');
    std::string encoded = Base64Encode(long58.data(), long58.size());
    ASSERT_GT(encoded.size(), 78u);
    EXPECT_EQ(encoded.substr(76, 2), "\r\n");
    // With false as the last argument the text stays on one line, as a value in an HTTP header
    // must.
    EXPECT_EQ(Base64Encode(long58.data(), long58.size(), false).find('\r'), std::string::npos);
}

TEST(ProxyTest, HttpConnectWithBasicAuthReachesTheServer) {
    ProxyProcess proxy;
    if (!StartTinyproxy(proxy)) GTEST_SKIP() << "tinyproxy is not installed (apt-get install tinyproxy)";
    ProxyLink s;
    s.connect(1, proxy.endpoint(), kUser, kPassword);
    RecordingListener::Event handshake;
    ASSERT_TRUE(s.listener->waitFor("handshake", &handshake)) << proxy.log();
    EXPECT_NE(handshake.address, 0u);
    auto events = s.listener->events();
    // Asserted rather than expected, since the indexing below would run past the end with fewer
    // events.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].kind, "server");
    EXPECT_EQ(events[0].text, s.server->endpoint());  // the tunnel
    EXPECT_EQ(events[1].kind, "server");
    EXPECT_EQ(events[1].text, proxy.endpoint());  // then the proxy itself
}

TEST(ProxyTest, HttpConnectWithAWrongPasswordFailsWith57AndTheReplyHead) {
    ProxyProcess proxy;
    if (!StartTinyproxy(proxy)) GTEST_SKIP() << "tinyproxy is not installed (apt-get install tinyproxy)";
    ProxyLink s;
    s.connect(1, proxy.endpoint(), kUser, "wrong");
    RecordingListener::Event error;
    ASSERT_TRUE(s.listener->waitFor("error", &error));
    EXPECT_EQ(error.code, 57);
    // The reply head is reported in lower case, hence "http/1." and not "HTTP/1.". rfind from
    // position 0 can match only at the start.
    EXPECT_EQ(error.text.rfind("http/1.", 0), 0u) << error.text;
    EXPECT_NE(error.text.find("401"), std::string::npos) << error.text;
}

TEST(ProxyTest, Socks5WithoutAuthenticationReachesTheServer) {
    ProxyProcess proxy;
    if (!StartDante(proxy)) GTEST_SKIP() << "danted is not installed (apt-get install dante-server)";
    ProxyLink s;
    s.connect(2, proxy.endpoint(), "", "");
    EXPECT_TRUE(s.listener->waitFor("handshake")) << proxy.log();
}

TEST(ProxyTest, Socks5WithUserAndPasswordReachesTheServerByAddressAndByName) {
    ProxyProcess proxy;
    if (!StartMicrosocks(proxy)) GTEST_SKIP() << "microsocks is not installed (apt-get install microsocks)";
    // Each host gets a link and a server of its own while one proxy process serves both, so the
    // port is taken from the server of this round.
    for (std::string host : {"127.0.0.1", "localhost"}) {
        ProxyLink s;
        s.connect(2, proxy.endpoint(), kUser, kPassword, host + ":" + std::to_string(s.server->port()));
        EXPECT_TRUE(s.listener->waitFor("handshake")) << host << "\n" << proxy.log();
    }
}

TEST(ProxyTest, Socks5WithAWrongPasswordReportsTheStepAndThen503) {
    ProxyProcess proxy;
    if (!StartMicrosocks(proxy)) GTEST_SKIP() << "microsocks is not installed (apt-get install microsocks)";
    ProxyLink s;
    s.connect(2, proxy.endpoint(), kUser, "wrong");
    // Waits for the second error, not just the first: the refused login is reported as 57 for the
    // step and then as 503, and errors[1] below needs both.
    ASSERT_TRUE(s.listener->waitFor("error", nullptr, 2));
    auto events = s.listener->events();
    std::vector<RecordingListener::Event> errors;
    for (auto& e : events) {
        if (e.kind == "error") errors.push_back(e);
    }
    EXPECT_EQ(errors[0].code, 57);
    EXPECT_EQ(errors[0].text, "proxy authorization is failed");
    EXPECT_EQ(errors[1].code, 503);
    EXPECT_EQ(errors[1].text, "Rev data from Socket5 proxy server fail.");
}

// Takes one connection, reads what comes and never answers; notes when the peer closes.
struct SilentProxy {
    SilentProxy() {
        fd = LoopbackListener(port);
        thread = std::thread([this] {
            int peer = accept(fd, nullptr, nullptr);
            if (peer < 0) return;
            // Kept for the destructor, which runs on another thread and has to end this connection
            // from there.
            open = peer;
            accepted = true;
            char buf[256];
            // The bytes are thrown away. The loop ends when recv gives 0, on a close by the client
            // or the shutdown in the destructor, or on an error.
            while (recv(peer, buf, sizeof(buf), 0) > 0) {
            }
            peerClosed = true;
        });
    }
    ~SilentProxy() {
        // Wakes an accept that is still blocked because no client came; closing the descriptor
        // alone would not reliably do so, and join would then hang.
        shutdown(fd, SHUT_RDWR);
        // A client that never closes would hold the reading thread: its end of the link is ended here.
        if (open >= 0) shutdown(open, SHUT_RDWR);
        // The thread must be done with both descriptors before they are closed, as the system may
        // give a closed number to another socket right away.
        thread.join();
        if (open >= 0) close(open);
        close(fd);
    }
    std::string endpoint() const { return "127.0.0.1:" + std::to_string(port); }
    int fd;
    uint16_t port;
    std::atomic<bool> accepted{false};
    std::atomic<bool> peerClosed{false};
    std::atomic<int> open{-1};
    std::thread thread;
};

TEST(ProxyTest, ProxyThatNeverAnswersTimesOutWith60) {
    for (int type : {1, 2}) {
        SilentProxy silent;
        ProxyLink s;
        s.connect(type, silent.endpoint(), kUser, kPassword);
        // The clock is moved only once the connection stands, so the time that runs out belongs to
        // the proxy step and not to the connect before it.
        ASSERT_TRUE(WaitFor([&] { return silent.accepted.load(); }));
        RecordingListener::Event failed;
        {
            // Moving until the proxy step gives up, whenever it read its deadline.
            ClockPassing passing(s.clock);
            ASSERT_TRUE(s.listener->waitFor("error", &failed)) << type;
        }
        EXPECT_EQ(failed.code, 60);
        EXPECT_EQ(failed.text, "proxy timeout");
        // Polled, because the proxy's thread may notice the close a little after the error event
        // was recorded.
        EXPECT_TRUE(WaitFor([&] { return silent.peerClosed.load(); }));  // the socket was closed
    }
}

TEST(ProxyTest, InvalidTargetsFailWith57BeforeAnythingIsSent) {
    // Port zero, a port that is no number, and no port at all. The proxy never answers and the
    // clock stands still, so the error can come only from the client's own check of the target.
    for (std::string target : {"127.0.0.1:0", "127.0.0.1:http", "nocolon"}) {
        for (int type : {1, 2}) {
            SilentProxy silent;
            ProxyLink s;
            s.connect(type, silent.endpoint(), "", "", target);
            RecordingListener::Event failed;
            ASSERT_TRUE(s.listener->waitFor("error", &failed)) << target;
            EXPECT_EQ(failed.code, 57) << target;
            EXPECT_EQ(failed.text, "proxy address is invalid!");
        }
    }
}

namespace {

// A proxy that plays a script on the one connection it takes: each step reads what the client sends
// (a byte count, or an HTTP head up to its blank line), then writes its reply in the given pieces.
struct ScriptedProxy {
    struct Step {
        size_t read;  // 0: an HTTP head
        std::vector<std::string> reply;
    };
    // The script is taken by value and moved into the thread, which then owns it and does not
    // depend on the caller's copy.
    explicit ScriptedProxy(std::vector<Step> script) {
        fd = LoopbackListener(port);
        thread = std::thread([this, script = std::move(script)] {
            int peer = accept(fd, nullptr, nullptr);
            if (peer < 0) return;
            open = peer;
            for (const Step& step : script) {
                // A client that gives up early ends the script; the drain loop below then returns
                // at once.
                if (!readStep(peer, step.read)) break;
                for (const std::string& piece : step.reply) {
                    (void)!write(peer, piece.data(), piece.size());
                    std::this_thread::sleep_for(5ms);  // pieces, not one read
                }
            }
            char buf[256];
            // Keeps the connection open after the last reply, so the client has to judge by the
            // bytes it got and not by a close from the proxy.
            while (recv(peer, buf, sizeof(buf), 0) > 0) {
            }
        });
    }
    ~ScriptedProxy() {
        shutdown(fd, SHUT_RDWR);
        // A client that never closes would hold the reading thread: its end of the link is ended here.
        if (open >= 0) shutdown(open, SHUT_RDWR);
        // As in SilentProxy, join comes after the two shutdowns that unblock the thread and before
        // the descriptors are closed.
        thread.join();
        if (open >= 0) close(open);
        close(fd);
    }
    static bool readStep(int peer, size_t count) {
        std::string got;
        char ch;
        // Reads one byte at a time so that nothing beyond the step is taken: with a count of 3 it
        // stops after the SOCKS5 greeting and leaves any following bytes for the next step.
        while (count ? got.size() < count : got.find("\r\n\r\n") == std::string::npos) {
            if (recv(peer, &ch, 1, 0) != 1) return false;
            got += ch;
        }
        return true;
    }
    std::string endpoint() const { return "127.0.0.1:" + std::to_string(port); }
    int fd;
    uint16_t port;
    std::atomic<int> open{-1};
    std::thread thread;
};

// The handshake answer a server would send, with 0x10080007 as the address. The scripted proxy
// sends it itself, so these cases need no server behind the proxy; the test looks for this address
// in the handshake event.
std::string ProxyAnswer() {
    ClientHandshakeMsg answer;
    answer.writeUInt64(0x10080007).writeBool(true);
    return SerializeNet(answer);
}

}  // namespace

// Replies cut in pieces, too long, of another version, or refusing: the link comes up only after a whole
// good reply, and none of the proxy's bytes reach the frame parser.
TEST(ProxyTest, ScriptedProxyRepliesAreReadWholeAndCheckedStepByStep) {
    const std::string ok4("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x09", 10);
    struct Case {
        const char* name;
        int type;
        std::vector<ScriptedProxy::Step> script;
        int code;  // 0: the link comes up
        std::string text;
    } cases[] = {
        {"socks5 split", 2,
         {{3, {"\x05", std::string("\x00", 1)}}, {10, {ok4.substr(0, 2), ok4.substr(2, 3), ok4.substr(5) + ProxyAnswer()}}},
         0, ""},
        {"socks5 bound name", 2,
         {{3, {std::string("\x05\x00", 2)}},
          {10, {std::string("\x05\x00\x00\x03", 4), "\x09", "localhost", std::string("\x00\x50", 2), ProxyAnswer()}}},
         0, ""},
        {"socks5 wrong version", 2, {{3, {std::string("\x04\x00", 2)}}}, 57, "proxy type is not supported!"},
        {"socks5 refused", 2,
         {{3, {std::string("\x05\x00", 2)}}, {10, {std::string("\x05\x05\x00\x01\0\0\0\0\0\0", 10)}}}, 57,
         "Connection refused"},
        {"socks5 bound address of no type", 2,
         {{3, {std::string("\x05\x00", 2)}}, {10, {std::string("\x05\x00\x00\x07", 4)}}}, 57,
         "Address type not supported"},
        {"http split, the answer right behind", 1,
         {{0, {"HTTP/1.1 200 Connection", " established\r\nProxy-agent: t\r\n", "\r\n" + ProxyAnswer()}}}, 0, ""},
        {"http head too long", 1, {{0, {std::string(600, 'x')}}}, 57, "the reply head of the http proxy is too long"},
        {"http refused", 1, {{0, {"HTTP/1.1 403 Forbidden\r\n\r\n"}}}, 57, "http/1.1 403 forbidden\r\n\r\n"},
    };
    // In the cases that succeed, the last piece holds the end of the proxy's reply or is followed
    // at once by the handshake answer. The client has to find the exact end of the reply: one byte
    // too few or too many would shift the first frame. With a bound name that end varies, here 4 +
    // 1 + 9 + 2 = 16 bytes.
    for (auto& c : cases) {
        ScriptedProxy proxy(c.script);
        ProxyLink s;
        // A well-formed target that is never contacted, as the script answers in its place. Its
        // request takes 4 + 4 + 2 = 10 bytes, the count in the second SOCKS5 step. Without a user
        // the greeting is 3 bytes: version, one method, and the method for no login.
        s.connect(c.type, proxy.endpoint(), "", "", "127.0.0.1:9");
        if (c.code == 0) {
            RecordingListener::Event handshake;
            ASSERT_TRUE(s.listener->waitFor("handshake", &handshake)) << c.name;
            EXPECT_EQ(handshake.address, 0x10080007u) << c.name;
            EXPECT_EQ(s.listener->count("error"), 0) << c.name;
            EXPECT_EQ(s.listener->count("disconnected"), 0) << c.name;
            continue;
        }
        RecordingListener::Event failed;
        ASSERT_TRUE(s.listener->waitFor("error", &failed)) << c.name;
        EXPECT_EQ(failed.code, c.code) << c.name;
        // The texts must match exactly, so the refused HTTP case expects the whole head in lower
        // case with its blank line.
        EXPECT_EQ(failed.text, c.text) << c.name;
        EXPECT_EQ(s.listener->count("handshake"), 0) << c.name;
    }
}
