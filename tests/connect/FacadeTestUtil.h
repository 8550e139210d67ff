/*
 * Runs a recording client against a real server in the same process, and builds and compares the
 * tables that pass between them. The fixture starts the server, connects a client to its port and
 * can log it in; callbacks land in the client's lists, which tests poll until an entry appears. A
 * received block can then be handed to a query group, and the query's buffer compared with the
 * table that was sent. The mutex in the client guards its lists, while time moves only when the
 * test advances the shared clock. Connecting must come before logging in, and both before any
 * request that needs a session.
 */
#pragma once
// A platform client that records every callback, on a hand-driven clock, against the loopback data
// server with its query service; sample tables and a check that a query holds a table.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DataServer.h"
#include "ManagerTestUtil.h"
#include "connect/HalvexClientNet.h"
#include "connect/ZsdbPacket.h"
#include "login/LoginCodec.h"
#include "login/ZECrypt.h"
#include "net/ClientConfig.h"
#include "net/GlobalTimer.h"
#include "tables/AnswerBuilder.h"
#include "tables/CSqlEngineClientGroup.h"
#include "tables/CSqlEngineClientImp.h"
#include "tests/net/LinkTestUtil.h"

namespace facadetest {

// Each override appends a copy of its arguments to a list through add, and the test reads the
// lists through get, count and block, which take the same mutex. Touching a list directly needs
// the mutex held.
class NetClient : public HalvexBase::HalvexClient {
  public:
    struct VConEvent {
        short code;
        bool ok;
        int channel;
        std::string text;
    };

    NetClient(std::shared_ptr<HalvexBase::IClientConfig> config, Options options)
        : HalvexClient(std::move(config), std::move(options)) {}
    // Shutdown has to run here, while the lists, the mutex and these overrides still exist; by the
    // time the base destructor runs they are gone, and a late callback would have nowhere to
    // write.
    ~NetClient() override { Shutdown(); }

    void OnReceiveData(const void* data, unsigned length) override {
        auto* p = static_cast<const uint8_t*>(data);
        // The bytes are copied, so a block stays readable after the callback returns.
        add(blocks, std::vector<uint8_t>(p, p + length));
    }
    void OnConnect(const std::string& info) override { add(connects, info); }
    void OnConnect(int code, const std::string&) override { add(connectFailures, code); }
    void OnDisconnect(int code, const std::string&) override { add(disconnects, code); }
    void OnVConEvent(short code, bool ok, int channel, const char* text) override {
        // A null text is stored as an empty string, since a std::string can't be built from a null
        // pointer.
        add(vconEvents, VConEvent{code, ok, channel, text ? text : ""});
    }
    void OnVConDisconnect(int channel) override { add(lostChannels, channel); }
    void OnUploadRespond(unsigned psno, int code) override { add(uploads, std::make_pair(psno, code)); }
    void CreateVConnAsync(bool write, uint64_t uid, const char* resName) override {
        // Recorded before the base call, so the entry is already in the list when anything caused
        // by the request arrives.
        add(creations, std::string(write ? "W " : "R ") + resName);
        HalvexClient::CreateVConnAsync(write, uid, resName);
    }

    template <typename T>
    std::vector<T> get(std::vector<T>& list) {
        // Returns a copy, which the caller can walk without the lock while more callbacks come in.
        std::lock_guard<std::mutex> lock(mutex);
        return list;
    }
    template <typename T>
    size_t count(std::vector<T>& list) {
        std::lock_guard<std::mutex> lock(mutex);
        return list.size();
    }
    // Waits for the block with this index.
    std::vector<uint8_t> block(size_t index) {
        // Index 2 waits until three blocks are there; on a timeout the result is empty. The lock
        // is taken only after the wait, because count locks the same non-recursive mutex.
        if (!nettest::WaitFor([&] { return count(blocks) > index; })) return {};
        std::lock_guard<std::mutex> lock(mutex);
        return blocks[index];
    }

    // Expose the core's events to the tests that raise them by hand.
    using HalvexClient::OnMessage;
    using HalvexClient::OnPushMessage;

    std::mutex mutex;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<std::string> connects;
    std::vector<int> connectFailures;
    std::vector<int> disconnects;
    std::vector<VConEvent> vconEvents;
    std::vector<int> lostChannels;
    std::vector<std::pair<unsigned, int>> uploads;
    std::vector<std::string> creations;  // virtual connections asked for, "R name" or "W name"

  private:
    template <typename T>
    void add(std::vector<T>& list, T value) {
        std::lock_guard<std::mutex> lock(mutex);
        list.push_back(std::move(value));
    }
};

struct FacadeFixture {
    // The caller's clock and tick period are overwritten. The server starts first because the
    // client needs its port. A failed start is reported but doesn't stop the constructor, so
    // started tells the test whether to go on.
    explicit FacadeFixture(dataserver::ServerOptions options = {}) : timer(clock.fn(), false) {
        options.clock = clock.fn();
        options.tickPeriod = std::chrono::milliseconds(5);
        server = std::make_unique<dataserver::DataServer>(options);
        std::string error;
        started = server->start(error);
        EXPECT_TRUE(started) << error;
        client = std::make_unique<NetClient>(HalvexBase::CreateClientConfig("127.0.0.1", server->port()),
                                             connecttest::FastClientOptions(clock, timer, registry));
    }
    // The client goes while the server is still there. The registry, timer and clock they were
    // given are declared earlier and so outlive both.
    ~FacadeFixture() {
        client.reset();
        server.reset();
    }
    // With the market on, queries and uploads need a login: the link logs in as demo (its answer is not
    // kept among the blocks) unless `login` is false.
    bool connect(bool login = true) {
        std::string text;
        if (client->Connect(text, 5) != 0) return false;
        if (!nettest::WaitFor([&] { return client->IsConnected(); })) return false;
        // With no market, or with login false, being connected is enough; otherwise only answer
        // code 0 counts as success.
        return !login || !server->market() || logIn() == 0;
    }
    // The login's answer code (-1 when none came); over another link of the same server with `via`.
    int logIn(const std::string& name = "demo", const std::string& password = "demo",
              NetClient* via = nullptr) {
        // Shadows the member, so everything below works on the chosen link, including its own
        // lists and mutex.
        NetClient* client = via ? via : this->client.get();
        login::LoginRequestFields request;
        request.loginName = name;
        request.passwordMD5 = login::ZECrypt::MD5Encode(password);
        std::vector<uint8_t> bytes = login::EncodeLoginRequest(request);
        // Both counts are taken before sending, so an event or answer that arrives at once is
        // still seen as new.
        size_t events = client->count(client->vconEvents);
        size_t blocks = client->count(client->blocks);
        int sent = 0;
        auto send = [&] {
            return client->SendLoginRequest(1, bytes.data(), static_cast<int>(bytes.size()), &sent);
        };
        int rc = send();
        // The first send may only find that its virtual connection isn't up yet. One new
        // connection event, whatever its outcome, leads to a single second try, and that result
        // stands.
        if (rc == HalvexBase::INetHalvexClient::kWaitingForVConn &&
            nettest::WaitFor([&] { return client->count(client->vconEvents) > events; }))
            rc = send();
        if (rc != 0 || !nettest::WaitFor([&] { return client->count(client->blocks) > blocks; })) return -1;
        std::vector<uint8_t> block;
        {
            // The answer is the first block past the old count: with two blocks before, it is
            // index 2, and erasing it leaves two again. This relies on no other answer being due
            // on the link during the login.
            std::lock_guard<std::mutex> lock(client->mutex);
            block = client->blocks[blocks];
            client->blocks.erase(client->blocks.begin() + static_cast<long>(blocks));
        }
        login::LoginAnswer answer;
        std::string error;
        if (!login::DecodeLoginAnswer(block.data(), block.size(), answer, error)) return -1;
        // Stored for any answer that decodes, even when its code is a refusal.
        sessionID = answer.sessionID;
        return answer.code;
    }
    void advance(uint32_t seconds) {
        // The clock moves before the tick, so the timer sees the new time; a jump of several
        // seconds still gives one Tick call.
        clock.advance(seconds);
        timer.Tick();
    }

    nettest::FakeClock clock;
    HalvexBase::GlobalTimer timer;
    HalvexBase::AsyncMsgManager registry;
    std::unique_ptr<dataserver::DataServer> server;
    std::unique_ptr<NetClient> client;
    bool started = false;
    std::string sessionID;  // of the last login
};

// code (int32), price (flagged, precision code 3), volume (int64); `version` shifts prices and volumes.
inline tables::AnswerTable QuoteTable(int32_t kind, int rows, int version = 0) {
    tables::AnswerTable t("md.quote", kind,
                          {{"code", tables::kFieldInt32, 4},
                           {"price", tables::kFieldPrice, 8, true, 3},
                           {"volume", tables::kFieldInt64, 8}});
    for (int i = 0; i < rows; ++i) {
        uint8_t* r = t.AddRow();
        t.SetInt(r, 0, 600000 + i);
        // The sum is small, but the product needs 64 bits: row 2 of version 1 gives 100000 + 74 +
        // 11 = 100085, stored as 100085000000. The same row has code 600002 and volume 2001, so
        // two versions differ in each row but keep their codes.
        t.SetInt(r, 1, (100000 + i * 37 + version * 11) * int64_t{1000000});
        t.SetFlag(r, 1, 0x30);
        t.SetInt(r, 2, int64_t{i} * 1000 + version);
    }
    return t;
}

// The query holds exactly the table's rows.
inline void ExpectHolds(tables::CSqlEngineClient* query, const tables::AnswerTable& t) {
    // The cast isn't checked at run time, so the assertion after it catches only a null query; the
    // caller must pass an object of this implementation.
    auto* c = static_cast<tables::CSqlEngineClientImp*>(query);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->des_info_.record_size, t.record_size());
    ASSERT_EQ(c->last_buffer_records_, t.row_count());
    const size_t size = static_cast<size_t>(t.record_size());
    // Size and count were matched first, so the loop stays inside both tables. Rows are compared
    // as raw bytes in order, so the same rows in another order fail.
    for (uint32_t i = 0; i < t.row_count(); ++i)
        ASSERT_EQ(0, memcmp(c->last_buffer_ + i * size, t.row(i), size)) << "row " << i;
}

// Hands a received block to the group: the head must name the channel and fit the block.
inline bool Feed(tables::CSqlEngineClientGroup* group, const std::vector<uint8_t>& block, int channel) {
    // A head that can't be read returns false before the group is touched. Otherwise the group
    // gets only the data behind the head, and its own result is returned.
    connection::ZSDB_DataHead head;
    if (!connection::ReadZsdbHead(block.data(), block.size(), &head)) return false;
    EXPECT_EQ(head.nChannel, channel);
    EXPECT_EQ(head.packetType, connection::kZsdbQueryAnswer);
    EXPECT_EQ(static_cast<size_t>(head.headSize + head.nDataLen), block.size());
    return group->ReceiveData(block.data() + head.headSize, head.nDataLen);
}

// Lets GroupPtr give a group back through its release function instead of delete; an empty pointer
// never calls it.
struct GroupDeleter {
    void operator()(tables::CSqlEngineClientGroup* g) const { tables::ReleaseSqlEngineClientGroup(g); }
};
using GroupPtr = std::unique_ptr<tables::CSqlEngineClientGroup, GroupDeleter>;

}  // namespace facadetest
