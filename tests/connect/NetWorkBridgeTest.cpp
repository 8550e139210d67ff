// The network event bridge: each platform callback becomes one call on the receiver.
#include <gtest/gtest.h>

#include <mutex>

#include "connect/CZHFCNetWork.h"
#include "net/GlobalTimer.h"
#include "tests/net/LinkTestUtil.h"

namespace {

// Writes each callback down as one line of text, so a test can compare the calls, their arguments
// and their order in a single vector.
class Receiver : public connection::CZHFCNetWorkDelegate {
  public:
    // The string is built from the length, so the data needs no terminating zero.
    void onReceiveData(const char* data, int length) override { add("data " + std::string(data, length)); }
    void onUplodRespond(int id, int code) override { add(fmt("upload", id, code)); }
    void onConnect(int code, const char* text) override { add(fmt("connect", code) + " " + text); }
    void onConnectFailed(int code, const char* text) override { add(fmt("failed", code) + " " + text); }
    void onDisconnect(int code, const char* text) override { add(fmt("disconnect", code) + " " + text); }
    void onVConEvent(int channel) override { add(fmt("vcon", channel)); }
    void onVConFailEvent(int channel, int code) override { add(fmt("vconfail", channel, code)); }
    void onVConDisConnect(int channel) override { add(fmt("lost", channel)); }
    void onVConnMade(bool write, const char* name) override {
        add(std::string("made ") + (write ? "W " : "R ") + name);
    }

    std::vector<std::string> calls;

  private:
    // A second number of 0 is left out: (17, -5) gives "upload 17 -5", but (17, 0) would give just
    // "upload 17".
    static std::string fmt(const char* what, int a, int b = 0) {
        return std::string(what) + " " + std::to_string(a) + (b ? " " + std::to_string(b) : "");
    }
    void add(const std::string& call) { calls.push_back(call); }
};

// The bridge with its log lines kept in memory, so that tests can check what is logged apart from
// what reaches the receiver.
class Bridge : public connection::CZHFCNetWork {
  public:
    using connection::CZHFCNetWork::CZHFCNetWork;
    std::vector<std::string> logs;

  protected:
    void SystemLog(const std::string& line) override { logs.push_back(line); }
};

// The order of the members matters. `clock` comes before `timer`, which is built from it, and
// `bridge` comes last so that it is destroyed first, while the timer and registry its options
// point to still exist.
struct BridgeFixture {
    BridgeFixture() : timer(clock.fn(), false) {
        HalvexBase::IHalvexBaseClient::Options o;
        o.timer = &timer;
        o.clock = clock.fn();
        o.registry = &registry;
        bridge = std::make_unique<Bridge>(HalvexBase::CreateClientConfig("127.0.0.1", 1), o);
        bridge->SetDelegate(receiver);
    }
    nettest::FakeClock clock;
    HalvexBase::GlobalTimer timer;
    HalvexBase::AsyncMsgManager registry;
    std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
    std::unique_ptr<Bridge> bridge;
};

}  // namespace

TEST(NetWorkBridge, ForwardsEachCallbackAndKeepsConnectFailuresApart) {
    BridgeFixture f;
    Bridge& b = *f.bridge;
    b.OnReceiveData("abc", 3);
    b.OnUploadRespond(17, -5);
    b.OnConnect(std::string("127.0.0.1:9000"));
    // Success reaches the receiver as code 1 with the address as its text, so a failure with code
    // 1 can only be told apart by going to onConnectFailed.
    b.OnConnect(1, "refused");  // a failure whose code happens to be 1
    b.OnDisconnect(3, "gone");
    b.OnVConDisconnect(12);
    b.OnVConnMade(false, "md.quote");
    EXPECT_EQ(f.receiver->calls, (std::vector<std::string>{
                                     "data abc", "upload 17 -5", "connect 1 127.0.0.1:9000",
                                     "failed 1 refused", "disconnect 3 gone", "lost 12", "made R md.quote"}));
    // Of all these events only the disconnect is logged; the failed connect is not.
    EXPECT_EQ(b.logs, std::vector<std::string>{"connect_debug: Disconnect: errCode=3, gone"});
}

TEST(NetWorkBridge, VirtualConnectionResults) {
    // Codes are signed 16-bit: 65513 becomes 65513 - 65536 = -23, and the receiver sees -23. Code
    // -24 is the odd one: it is logged, but the channel is not told.
    struct Case {
        short code;
        bool ok;
        const char* text;
        const char* call;  // empty: none
        bool logged;
    } cases[] = {
        {0, true, "", "vcon 21", false},
        {static_cast<short>(65513), false, "timeout", "vconfail 21 -23", true},
        {-24, false, "busy", "", true},
        {7, false, "", "vconfail 21 7", true},  // no peer text: still a failure the channel must hear of
        {7, false, nullptr, "vconfail 21 7", true},
    };
    for (auto& c : cases) {
        // A new fixture for each case, so calls and logs start empty.
        BridgeFixture f;
        f.bridge->OnVConEvent(c.code, c.ok, 21, c.text);
        std::vector<std::string> expected;
        if (*c.call) expected.push_back(c.call);
        EXPECT_EQ(f.receiver->calls, expected) << c.code;
        ASSERT_EQ(f.bridge->logs.size(), c.logged ? 1u : 0u) << c.code;
        if (c.logged) {
            // The log shows the signed code with the peer's text right behind it, as in
            // "(errorCode=-23)timeout". A null text adds nothing.
            EXPECT_EQ(f.bridge->logs[0], "虚拟连接建立失败：21: (errorCode=" + std::to_string(c.code) + ")" +
                                             (c.text ? c.text : ""));
        }
    }
}

TEST(NetWorkBridge, WithoutReceiverNothingIsCalledAndAReplacedOneIsReleased) {
    BridgeFixture f;
    std::weak_ptr<Receiver> first = f.receiver;
    auto second = std::make_shared<Receiver>();
    f.bridge->SetDelegate(second);
    // The fixture's own reference goes first. Only the bridge could then still hold the first
    // receiver, so its expiry proves that SetDelegate let go of it.
    f.receiver.reset();
    EXPECT_TRUE(first.expired());
    f.bridge->OnVConEvent(0, true, 3, "");
    EXPECT_EQ(second->calls, std::vector<std::string>{"vcon 3"});
    f.bridge->SetDelegate(nullptr);
    f.bridge->OnReceiveData("x", 1);
    f.bridge->OnVConEvent(5, false, 3, "x");
    // Still only "vcon 3": with no receiver set, both the data and the failed connection pass
    // without a call.
    EXPECT_EQ(second->calls.size(), 1u);
}
