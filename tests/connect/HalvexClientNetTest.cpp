// The platform client's requests, waiting channels and answer delivery.
#include <gtest/gtest.h>
#include <lz4.h>

#include <future>
#include <thread>

#include "FacadeTestUtil.h"
#include "connect/CTableInstanceRemote.h"
#include "net/CMSMessageP81.h"
#include "net/CMSMessageP83.h"

using namespace facadetest;
using HalvexBase::INetHalvexClient;
using nettest::WaitFor;

namespace {

// A group that serialises nothing until a statement is set.
GroupPtr Group(const char* resource, const char* statement = "select code from md.quote") {
    // The group comes back owned by a GroupPtr, so a test frees it only when it takes the raw
    // pointer out with release().
    GroupPtr g(tables::CreateSqlEngineClientGroup(4, 0));
    if (statement) g->SetQuery(0, statement);
    // The resource is set after the statement so that the caller's name is the one left on the
    // group. Group(nullptr) relies on this order: it sets a statement and then takes its resource
    // away.
    g->SetResource(resource);
    return g;
}

// An upload table that gives the client a name and a place for its user data but never any bytes.
// The user data starts at 0, so a nonzero value later shows that the client stored something
// there. The table name is borrowed, not copied, and must outlive the object.
class FakeUpload : public tables::CTableInstanceRemote {
  public:
    explicit FakeUpload(const char* table) : m_table(table) {}
    const char* GetTableName() override { return m_table; }
    uint64_t GetUserData() override { return m_data; }
    void SetUserData(uint64_t data) override { m_data = data; }
    // A null result with length 0 is what makes a commit end in kNothingToSend once its connection
    // exists.
    uint8_t* Commit(int32_t* length) override {
        *length = 0;
        return nullptr;
    }

  private:
    const char* m_table;
    uint64_t m_data = 0;
};

// Builds one block as it travels: a 16-byte head, then the payload. The head normally states the
// payload's real size; a non-negative `announced` replaces it, so a test can make the head lie.
// Three payload bytes give a 19-byte block whose head says 3.
std::vector<uint8_t> Block(int16_t kind, int32_t channel, const std::vector<uint8_t>& payload,
                           bool lz4 = false, int32_t announced = -1) {
    connection::ZSDB_DataHead head{16,
                       1,
                       kind,
                       0,
                       static_cast<int16_t>(lz4 ? 1 : 0),
                       channel,
                       announced >= 0 ? announced : static_cast<int32_t>(payload.size())};
    std::vector<uint8_t> b(16 + payload.size());
    memcpy(b.data(), &head, 16);
    std::copy(payload.begin(), payload.end(), b.begin() + 16);
    return b;
}

// Packs data as a compressed payload: a 4-byte uncompressed size, then one raw LZ4 block. The size
// is taken from the caller instead of from `plain`, so that a test can state a false one.
std::vector<uint8_t> Lz4(const std::vector<uint8_t>& plain, uint32_t prefix) {
    // LZ4_compressBound gives the worst case, so compression cannot run out of room: for 5000
    // bytes it is 5000 + 19 + 16 = 5035, and 5039 with the prefix.
    std::vector<uint8_t> out(4 + static_cast<size_t>(LZ4_compressBound(static_cast<int>(plain.size()))));
    memcpy(out.data(), &prefix, 4);
    int n = LZ4_compress_default(reinterpret_cast<const char*>(plain.data()),
                                 reinterpret_cast<char*>(out.data() + 4), static_cast<int>(plain.size()),
                                 static_cast<int>(out.size() - 4));
    // Cut to the bytes really written, because Block takes the payload's size for the head's
    // length.
    out.resize(4 + static_cast<size_t>(n));
    return out;
}

// Wraps a body in a message of the push type (P83) or the answer type (P81). The type matters
// apart from the body: OnMessage drops a P83 even when the block inside is well formed.
std::shared_ptr<HalvexBase::CMSMessage> Answer(const std::vector<uint8_t>& body, bool push = false) {
    std::shared_ptr<HalvexBase::CMSMessage> m;
    if (push)
        m = std::make_shared<HalvexBase::CMSMessageP83>();
    else
        m = HalvexBase::CMSMessageP81::create();
    m->setBody(body.data(), static_cast<uint32_t>(body.size()));
    return m;
}

}  // namespace

TEST(HalvexClientNet, RequestsRefuseWhatTheyCannotSend) {
    FacadeFixture f;
    FakeUpload upload("user.lists");
    auto group = Group("md.quote");
    int sent = -1, psno = 0;
    std::shared_ptr<HalvexBase::VConnection> none;
    // Not connected: nothing is sent.
    EXPECT_EQ(f.client->CommitQuery(10, group.get(), &sent, nullptr, nullptr),
              INetHalvexClient::kNotConnected);
    // `sent` began at -1, so 0 here proves that the refused call wrote it.
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(f.client->CloseQuery(10, group.get(), &sent), INetHalvexClient::kNotConnected);
    EXPECT_EQ(f.client->CommitUpload(1, &upload, &sent, 7, &psno), INetHalvexClient::kNotConnected);
    EXPECT_EQ(f.client->SendLoginRequest(0, "x", 1, &sent), INetHalvexClient::kNotConnected);
    EXPECT_EQ(f.client->SendMessage(none, "md.quote", "x", 1, &sent, false, &psno, false),
              INetHalvexClient::kNotConnected);

    ASSERT_TRUE(f.connect());
    // 128 characters, which the last case below expects to be refused as a bad resource name.
    std::string longName(128, 'a');
    struct Case {
        tables::CSqlEngineClientGroup* group;
        int expected;
    } cases[] = {
        {nullptr, INetHalvexClient::kNoRequester},
        {Group(nullptr).release(), INetHalvexClient::kBadResName},  // the statement's resource taken away
        {Group("", nullptr).release(), INetHalvexClient::kBadResName},
        {Group(longName.c_str(), nullptr).release(), INetHalvexClient::kBadResName},
    };
    // `sent` goes back to -1 in each round, so a 0 left by the round before cannot pass the check.
    for (auto& c : cases) {
        sent = -1;
        EXPECT_EQ(f.client->CommitQuery(10, c.group, &sent, nullptr, nullptr), c.expected);
        EXPECT_EQ(sent, 0);
        // The cases took their groups out of GroupPtr with release(), so each must be given back
        // by hand. The checks above are EXPECT, not ASSERT, so that a failed one still reaches
        // this line.
        tables::ReleaseSqlEngineClientGroup(c.group);
    }
    // Never committed: nothing to close.
    EXPECT_EQ(f.client->CloseQuery(10, group.get(), &sent), INetHalvexClient::kNoVConnForClose);
    EXPECT_EQ(f.client->CloseUpload(1, &upload, &sent, 7, nullptr), INetHalvexClient::kNoVConnForClose);
    // None of the refused requests may leave a resource name waiting for a connection.
    EXPECT_EQ(f.client->PendingNameCount(), 0u);
    // An upload with nothing serialised keeps its connection and channel.
    ASSERT_EQ(f.client->CommitUpload(1, &upload, &sent, 7, &psno), INetHalvexClient::kWaitingForVConn);
    // The first commit only asks for the connection. The table has to be committed again once the
    // event says that it is there.
    ASSERT_TRUE(WaitFor([&] { return f.client->count(f.client->vconEvents) == 1; }));
    EXPECT_EQ(f.client->CommitUpload(1, &upload, &sent, 7, &psno), INetHalvexClient::kNothingToSend);
    // The client keeps the connection's identity in the table's user data, and ChannelsOf finds
    // the channels by that value. Both must survive the commit that had nothing to send.
    EXPECT_NE(upload.GetUserData(), 0u);
    EXPECT_EQ(f.client->ChannelsOf(true, upload.GetUserData()), std::set<int>{1});
}

TEST(HalvexClientNet, ChannelsWaitingForOneCreationAreToldInOrderUnderTheLowerCaseName) {
    dataserver::ServerOptions options;
    options.queryResources = {"md.quote"};
    FacadeFixture f(options);
    ASSERT_TRUE(f.connect());
    // Two spellings of one resource: both must end up under the key "md.quote" and share one
    // connection.
    auto a = Group("MD.Quote"), b = Group("md.QUOTE");
    // Hold the server's loop so that the creation stays under way while both channels commit.
    std::promise<void> release, entered;
    std::shared_future<void> released = release.get_future().share();
    // The holding task is handed over from a thread of its own, so the test's thread stays free to
    // commit even if runInLoop returns only after the task has run.
    std::thread holder([&] {
        f.server->runInLoop([&entered, released] {
            entered.set_value();
            // Held no longer than a deadline, however the test ends.
            if (released.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
                ADD_FAILURE() << "the server's loop was held for 30 s";
        });
    });
    // The commits must not start before the loop is held, or the creation could finish between
    // them. On a time-out the thread is released and joined before FAIL returns, since destroying
    // a joinable std::thread ends the program.
    if (entered.get_future().wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        release.set_value();
        holder.join();
        FAIL() << "the server's loop did not take the holding task within 30 s";
    }
    int sent = 0;
    EXPECT_EQ(f.client->CommitQuery(20, a.get(), &sent, nullptr, nullptr),
              INetHalvexClient::kWaitingForVConn);
    EXPECT_EQ(f.client->CommitQuery(11, b.get(), &sent, nullptr, nullptr),
              INetHalvexClient::kWaitingForVConn);
    // The second creation was refused as already under way: that reaches no channel.
    EXPECT_EQ(f.client->PendingChannels(false, "md.quote"), (std::vector<int>{20, 11}));
    // The loop is still held, so an event here could only come from the refused second creation.
    EXPECT_EQ(f.client->count(f.client->vconEvents), 0u);
    release.set_value();
    holder.join();
    ASSERT_TRUE(WaitFor([&] { return f.client->count(f.client->vconEvents) == 2; }));
    auto events = f.client->get(f.client->vconEvents);
    // Channel 20 committed first and is told first. Numbers out of ascending order are used so
    // that a list sorted by channel would fail.
    EXPECT_EQ(events[0].channel, 20);
    EXPECT_EQ(events[1].channel, 11);
    EXPECT_TRUE(events[0].ok && events[1].ok);
    EXPECT_EQ(f.client->PendingNameCount(), 0u);
    // Recommitted, both answer on their own channels.
    EXPECT_EQ(f.client->CommitQuery(20, a.get(), &sent, nullptr, nullptr), 0);
    EXPECT_EQ(f.client->CommitQuery(11, b.get(), &sent, nullptr, nullptr), 0);
    // Equal user data means that both groups sit on the same connection, which then lists both
    // channels. ChannelsOf returns a set, hence 11 before 20 here.
    EXPECT_EQ(a->GetUserData(), b->GetUserData());
    EXPECT_EQ(f.client->ChannelsOf(false, a->GetUserData()), (std::set<int>{11, 20}));
}

TEST(HalvexClientNet, FailedCreationReachesEachWaitingChannelOnce) {
    dataserver::ServerOptions options;
    options.refusedResources["r.unreachable"] = {10051, "网络不可达", 0};
    options.silentResources = {"r.silent"};
    FacadeFixture f(options);
    ASSERT_TRUE(f.connect());
    // The mixed-case name must still match the server's refusal, which is registered in lower
    // case.
    auto refused = Group("R.Unreachable"), silent = Group("r.silent");
    int sent = 0;
    ASSERT_EQ(f.client->CommitQuery(30, refused.get(), &sent, nullptr, nullptr),
              INetHalvexClient::kWaitingForVConn);
    ASSERT_TRUE(WaitFor([&] { return f.client->count(f.client->vconEvents) == 1; }));
    auto e = f.client->get(f.client->vconEvents)[0];
    EXPECT_EQ(static_cast<uint16_t>(e.code), 10051);
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.channel, 30);
    EXPECT_EQ(e.text, "网络不可达");
    // The failed name is removed along with its waiting channel, so a later commit starts a new
    // creation.
    EXPECT_EQ(f.client->PendingNameCount(), 0u);

    // Any failure code the manager reports takes the whole entry with it.
    ASSERT_EQ(f.client->CommitQuery(31, silent.get(), &sent, nullptr, nullptr),
              INetHalvexClient::kWaitingForVConn);
    ASSERT_EQ(f.client->CommitQuery(32, silent.get(), &sent, nullptr, nullptr),
              INetHalvexClient::kWaitingForVConn);
    std::shared_ptr<HalvexBase::VConnection> none;
    // The silent server never answers, so the test reports the failure itself. The call carries no
    // channel, only the name, by which the client must find both waiting channels.
    f.client->OnVConnEvent(none, false, false, "r.silent", 5, "no such resource");
    auto events = f.client->get(f.client->vconEvents);
    // One event from channel 30 above, plus one each for 31 and 32 in the order they committed.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].channel, 31);
    EXPECT_EQ(events[2].channel, 32);
    EXPECT_EQ(events[2].code, 5);
    EXPECT_EQ(events[2].text, "no such resource");
    EXPECT_EQ(f.client->PendingNameCount(), 0u);
}

// A channel that commits again while its connection is being made waits on the one request it made;
// another channel still asks for its own.
TEST(HalvexClientNet, ChannelCommittingAgainWaitsOnItsOneCreation) {
    dataserver::ServerOptions options;
    options.silentResources = {"r.silent"};
    FacadeFixture f(options);
    ASSERT_TRUE(f.connect());
    auto group = Group("r.silent"), other = Group("r.silent");
    int sent = 0;
    // Each of the three commits returns the same waiting code, but only the first may add channel
    // 50 to the list and ask for a connection.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(f.client->CommitQuery(50, group.get(), &sent, nullptr, nullptr),
                  INetHalvexClient::kWaitingForVConn);
    ASSERT_EQ(f.client->CommitQuery(51, other.get(), &sent, nullptr, nullptr),
              INetHalvexClient::kWaitingForVConn);
    EXPECT_EQ(f.client->PendingChannels(false, "r.silent"), (std::vector<int>{50, 51}));
    // Four commits lead to two requests: one for channel 50 and one for channel 51.
    EXPECT_EQ(f.client->get(f.client->creations), (std::vector<std::string>{"R r.silent", "R r.silent"}));
    std::shared_ptr<HalvexBase::VConnection> none;
    // Success is reported with an empty connection: enough to wake each channel once, but leaving
    // nothing to send on, so the next commit has to wait again.
    f.client->OnVConnEvent(none, true, false, "r.silent", 0, "");
    auto events = f.client->get(f.client->vconEvents);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].channel, 50);
    EXPECT_EQ(events[1].channel, 51);
    // Woken, the channel may wait again.
    ASSERT_EQ(f.client->CommitQuery(50, group.get(), &sent, nullptr, nullptr),
              INetHalvexClient::kWaitingForVConn);
    EXPECT_EQ(f.client->PendingChannels(false, "r.silent"), std::vector<int>{50});
}

TEST(HalvexClientNet, DisconnectForgetsTheWaitingChannels) {
    dataserver::ServerOptions options;
    options.silentResources = {"r.silent"};
    FacadeFixture f(options);
    ASSERT_TRUE(f.connect());
    auto group = Group("r.silent");
    int sent = 0;
    ASSERT_EQ(f.client->CommitQuery(40, group.get(), &sent, nullptr, nullptr),
              INetHalvexClient::kWaitingForVConn);
    EXPECT_EQ(f.client->PendingChannels(false, "r.silent"), std::vector<int>{40});
    f.server->dropClients();
    // The pending names are read only after the disconnect has been reported, since the drop
    // reaches the client asynchronously.
    ASSERT_TRUE(WaitFor([&] { return f.client->count(f.client->disconnects) == 1; }));
    EXPECT_EQ(f.client->PendingNameCount(), 0u);
    f.advance(5);  // past the creation time-out
    // Checks by channel instead of expecting no events at all: what matters is that the creation's
    // time-out no longer finds channel 40.
    for (auto& e : f.client->get(f.client->vconEvents)) EXPECT_NE(e.channel, 40);
}

TEST(HalvexClientNet, LoginRequestWaitsForTheLoginConnectionAndGoesOutUnwrapped) {
    FacadeFixture f;
    ASSERT_TRUE(f.connect());
    // A 16-byte head and 3 bytes of payload, 19 bytes in all.
    std::vector<uint8_t> request = Block(connection::kZsdbLoginRequest, 0, {1, 2, 3});
    int sent = 0;
    ASSERT_EQ(f.client->SendLoginRequest(0, request.data(), static_cast<int>(request.size()), &sent),
              INetHalvexClient::kWaitingForVConn);
    ASSERT_TRUE(WaitFor([&] { return f.client->count(f.client->vconEvents) == 1; }));
    // The login connection's event comes on channel 0, the channel the request was sent with.
    EXPECT_EQ(f.client->get(f.client->vconEvents)[0].channel, 0);
    ASSERT_EQ(f.client->SendLoginRequest(0, request.data(), static_cast<int>(request.size()), &sent), 0);
    // Exactly the 19 bytes handed in are counted as sent, so no further head was put around the
    // block.
    EXPECT_EQ(sent, static_cast<int>(request.size()));
    std::vector<uint8_t> answer = f.client->block(0);
    connection::ZSDB_DataHead head;
    ASSERT_TRUE(connection::ReadZsdbHead(answer.data(), answer.size(), &head));
    EXPECT_EQ(head.packetType, connection::kZsdbLoginAnswer);
    EXPECT_EQ(head.nChannel, 0);
}

// The client is never connected here: messages are handed straight to OnMessage and OnPushMessage,
// so each result is there when the call returns.
TEST(HalvexClientNet, AnswersAreInflatedCheckedAndSortedByKind) {
    FacadeFixture f;
    std::vector<uint8_t> plain(5000);
    // The digits repeat every 10 bytes, so 5000 bytes shrink to 120 or fewer, and a payload passed
    // on without inflating could not be mistaken for the plain one.
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i % 10);
    std::vector<uint8_t> packed = Lz4(plain, 5000);
    ASSERT_LE(packed.size(), 120u);

    auto m = Answer(Block(connection::kZsdbQueryAnswer, 12, packed, true));
    f.client->OnMessage(m);
    ASSERT_EQ(f.client->count(f.client->blocks), 1u);
    std::vector<uint8_t> got = f.client->get(f.client->blocks)[0];
    // 16 bytes of head and 5000 inflated bytes. The head's length must be rewritten from the
    // packed size to 5000 to match.
    ASSERT_EQ(got.size(), 5016u);
    connection::ZSDB_DataHead head;
    memcpy(&head, got.data(), 16);
    EXPECT_EQ(head.nDataLen, 5000);
    EXPECT_EQ(head.nChannel, 12);
    EXPECT_EQ(head.unused & 1, 1);  // the flag byte is kept as it came
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), got.begin() + 16));

    // Dropped: a prefix that lies, a compressed payload past the body, a body without a head, a push
    // type on the answer path.
    std::vector<std::vector<uint8_t>> bad = {
        Block(connection::kZsdbQueryAnswer, 12, Lz4(plain, 6000), true),
        Block(connection::kZsdbQueryAnswer, 12, packed, true, static_cast<int32_t>(packed.size()) + 1),
        std::vector<uint8_t>(10, 0),
    };
    // In order: a prefix of 6000 over data that inflates to 5000, a head announcing one byte more
    // than the body holds, and 10 bytes where a head needs 16.
    for (auto& body : bad) {
        auto message = Answer(body);
        f.client->OnMessage(message);
    }
    auto wrongType = Answer(Block(connection::kZsdbQueryAnswer, 12, {1, 2}), true);
    f.client->OnMessage(wrongType);
    // Still only the first good block: none of the four bad messages was delivered.
    EXPECT_EQ(f.client->count(f.client->blocks), 1u);

    // Pushes take the same road; an uncompressed block goes through as it is.
    auto push = Answer(Block(connection::kZsdbQueryAnswer, 13, {9, 8, 7}), true);
    f.client->OnPushMessage(push);
    ASSERT_EQ(f.client->count(f.client->blocks), 2u);
    EXPECT_EQ(f.client->get(f.client->blocks)[1], Block(connection::kZsdbQueryAnswer, 13, {9, 8, 7}));

    // An upload answer brings its request's PSNO and the server's code, never a block.
    int32_t code = -77;
    // The server's code travels as the block's whole payload, four bytes in the machine's own byte
    // order.
    std::vector<uint8_t> codeBytes(4);
    memcpy(codeBytes.data(), &code, 4);
    auto uploadAnswer = Answer(Block(connection::kZsdbUploadAnswer, 1, codeBytes));
    f.client->OnMessage(uploadAnswer);
    ASSERT_EQ(f.client->count(f.client->uploads), 1u);
    EXPECT_EQ(f.client->get(f.client->uploads)[0], std::make_pair(uploadAnswer->getPSNO(), -77));
    EXPECT_EQ(f.client->count(f.client->blocks), 2u);
}
