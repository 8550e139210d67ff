// The client core against the loopback data server: virtual connections, tunnels, asynchronous
// requests and pushes.
#include <gtest/gtest.h>
#include <lz4.h>

#include <cstring>

#include "ClientCoreTestUtil.h"
#include "net/CMSMessageP81.h"
#include "net/CMSMessageP83.h"
#include "net/ClientAppMessageHandler.h"
#include "net/VTunnel.h"

using namespace HalvexBase;
using namespace nettest;

namespace {

// A request block: the 16-byte little-endian head, then the payload.
std::string Block(int16_t kind, int32_t channel, const std::string& payload) {
    // Byte 0 holds the size of the head and bytes 2 and 3 the kind, low byte first. The channel is
    // at offset 8 and the payload size at 12; the other bytes stay zero. Block(3, 10, "x") is
    // therefore 17 bytes long with a 1 at offset 12.
    std::string b(16, '\0');
    b[0] = 16;
    b[1] = 1;
    b[2] = static_cast<char>(kind & 0xFF);
    b[3] = static_cast<char>(kind >> 8);
    // The channel and the size are copied in host order, so the little-endian head relies on a
    // little-endian machine. Only the kind is split by hand.
    memcpy(&b[8], &channel, 4);
    int32_t n = static_cast<int32_t>(payload.size());
    memcpy(&b[12], &n, 4);
    return b + payload;
}

// The length is passed along because block heads contain zero bytes, at which a C string would
// end.
std::string BodyOf(CMSMessage& m) {
    size_t n = 0;
    auto* p = static_cast<const char*>(m.getBodyData(&n));
    return std::string(p, n);
}

// Enabling the UID marks the message for the write connection of its resource; without it the read
// connection is looked up.
std::shared_ptr<CMSMessage> Request(const std::string& resName, const std::string& body, bool write = false) {
    auto m = CMSMessageP81::create();
    m->setResName(resName.c_str());
    if (write) m->enableUID();
    m->setBody(body.data(), static_cast<uint32_t>(body.size()));
    return m;
}

// Collects what the callbacks of asynchronous requests deliver. The callback keeps a plain pointer
// to this object, so the object has to live until the last answer or time-out has come. Tests read
// `got` without the lock only after size() has shown that everything expected is there.
struct Answer {
    std::mutex mutex;
    std::vector<std::tuple<std::shared_ptr<CMSMessage>, bool, int16_t, std::string>> got;
    AsyncResponseCallback callback() {
        return [this](std::shared_ptr<CMSMessage> m, std::shared_ptr<AsyncRequestContext>, bool ok,
                      int16_t code, const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex);
            got.emplace_back(m, ok, code, text);
        };
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(mutex);
        return got.size();
    }
};

}  // namespace

TEST(ClientCoreTest, TunnelsToTheSameBlockAreDirect) {
    // The upper bits name the block and the lower ones the node. 20000 and 20001 lie on either
    // side of the border between client addresses and nodes, and the last case has a node number
    // in another block.
    constexpr uint32_t block = 0x10080000;
    struct Case {
        uint32_t local, peer;
        bool direct;
    } cases[] = {
        {block | 20001, block | 20005, true},   // two nodes of one block
        {block | 20000, block | 20005, false},  // a client address is not a node
        {block | 7, block, true},               // the block's own address
        {block | 7, 0x20100000 | 20001, false},
    };
    for (auto& c : cases)
        EXPECT_EQ(VTunnel::IsDirect(c.local, c.peer), c.direct) << std::hex << c.local << " " << c.peer;
}

TEST(ClientCoreTest, CreatesReadAndWriteConnectionsOverOneTunnel) {
    CoreFixture f;
    ASSERT_TRUE(f.connect());
    auto read = f.open("quotes.echo");
    ASSERT_TRUE(read);
    auto write = f.open("quotes.echo", true, 77);
    ASSERT_TRUE(write);
    ExAddress local = f.client->GetConnectAddress();
    // The upper 32 bits of a connection ID are the client's own address. Bit 31 tells write from
    // read, bits 24 to 30 are zero, and the low 24 bits identify the resource.
    EXPECT_EQ(read->GetVConnID() >> 32, local & 0xFFFFFFFF);
    EXPECT_EQ((read->GetVConnID() >> 31) & 1, 0u);
    EXPECT_EQ((write->GetVConnID() >> 31) & 1, 1u);
    EXPECT_EQ(write->GetVConnID() & 0x7F000000, 0u);
    EXPECT_NE(write->GetVConnIDString().find("|W-"), std::string::npos);
    EXPECT_EQ(write->GetUID(), 77u);
    EXPECT_EQ(f.client->manager()->GetVConnectionCount(), 2u);
    EXPECT_EQ(f.client->manager()->GetVTunnelCount(), 1u);
    EXPECT_EQ(read->GetRemoteAddr(), dataserver::ServerOptions().serviceAddress);

    // An existing connection is reported before the call returns.
    size_t before = f.client->count(f.client->vconnEvents);
    f.client->CreateVConnAsync(false, 0, "quotes.echo");
    // No wait is needed here: the event is delivered on the calling thread, inside
    // CreateVConnAsync.
    ASSERT_EQ(f.client->count(f.client->vconnEvents), before + 1);
    auto e = f.client->get(f.client->vconnEvents).back();
    EXPECT_TRUE(e.ok);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.connection, read);
}

TEST(ClientCoreTest, SecondCreationWhileOneRunsIsRefusedAndTheFirstTimesOut) {
    dataserver::ServerOptions options;
    // The server never answers for this name, so the first creation stays under way until its time
    // limit.
    options.silentResources = {"quotes.silent"};
    CoreFixture f(options);
    ASSERT_TRUE(f.connect());
    f.client->CreateVConnAsync(false, 0, "quotes.silent");
    f.client->CreateVConnAsync(false, 0, "quotes.silent");
    ASSERT_EQ(f.client->count(f.client->vconnEvents), 1u);  // on the calling thread
    auto running = f.client->get(f.client->vconnEvents)[0];
    EXPECT_FALSE(running.ok);
    // The code arrives as a signed short. 65512 is -24 in that type, and the time-out code 65513
    // is -23, hence the casts before comparing.
    EXPECT_EQ(static_cast<uint16_t>(running.code), 65512);
    EXPECT_EQ(running.text, "对应的虚拟链接正在异步创建，不能重复创建");

    f.advance(2);  // the first check: 2 s old
    EXPECT_EQ(f.client->count(f.client->vconnEvents), 1u);
    // The creation is now 4 s old and has reached its limit. The timer runs on this thread, so the
    // event is there when advance returns.
    f.advance(2);
    ASSERT_EQ(f.client->count(f.client->vconnEvents), 2u);
    auto timedOut = f.client->get(f.client->vconnEvents)[1];
    EXPECT_FALSE(timedOut.ok);
    EXPECT_EQ(static_cast<uint16_t>(timedOut.code), 65513);
    EXPECT_EQ(timedOut.text, "Create virtual connection timeout(4s).");
    uint64_t id = f.client->manager()->MakeVConnIDByResName(0, "quotes.silent");
    EXPECT_EQ(f.client->manager()->GetCreateState(id), 4);
    f.advance(2);
    EXPECT_EQ(f.client->count(f.client->vconnEvents), 2u);  // exactly one time-out

    // State 4: the next creation sends a new handshake instead of refusing.
    f.client->CreateVConnAsync(false, 0, "quotes.silent");
    EXPECT_EQ(f.client->count(f.client->vconnEvents), 2u);
    // State 1 means that a creation is under way again. There is no new event yet, since the
    // server is still silent.
    EXPECT_EQ(f.client->manager()->GetCreateState(id), 1);
}

TEST(ClientCoreTest, RefusedCreationsReportThePeersCode) {
    dataserver::ServerOptions options;
    // -16 reaches the client as 65520 when viewed as unsigned. It leaves the creation in state 3,
    // while the two host errors put it back to 0.
    options.refusedResources["r.version"] = {-16, "protocal unsupport", 0};
    options.refusedResources["r.unreachable"] = {10051, "网络不可达", 0};
    options.refusedResources["r.unknownhost"] = {11001, "host not found", 0};
    CoreFixture f(options);
    ASSERT_TRUE(f.connect());
    struct Case {
        const char* name;
        uint16_t code;
        const char* text;
        int stateAfter;
    } cases[] = {{"r.version", 65520, "protocal unsupport", 3},
                 {"r.unreachable", 10051, "网络不可达", 0},
                 {"r.unknownhost", 11001, "host not found", 0}};
    for (auto& c : cases) {
        EXPECT_FALSE(f.open(c.name));
        // open returns only after an event has come, so the last event in the list belongs to this
        // name.
        auto e = f.client->get(f.client->vconnEvents).back();
        EXPECT_EQ(static_cast<uint16_t>(e.code), c.code) << c.name;
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(f.client->manager()->GetCreateState(f.client->manager()->MakeVConnIDByResName(0, c.name)),
                  c.stateAfter);
    }
    EXPECT_EQ(f.client->manager()->GetVConnectionCount(), 0u);
}

TEST(ClientCoreTest, TunnelHeartbeatsKeepARoutedTunnelAndSilenceClosesIt) {
    CoreFixture f;
    ASSERT_TRUE(f.connect());
    auto c = f.open("quotes.echo");
    ASSERT_TRUE(c);
    auto tunnel = f.client->manager()->GetVTunnel(c->GetRemoteAddr());
    ASSERT_TRUE(tunnel);
    EXPECT_FALSE(tunnel->isDirect());
    // The server's heartbeats every 8 s keep it open well past the 16 s of silence.
    for (int i = 0; i < 4; ++i) {
        // Four steps of 8 s make 32 s, twice the allowed silence.
        f.advance(8);
        uint32_t now = f.timer.GetGlobalTimerNow();
        // The tunnel must have received something at the new time before the clock moves on.
        // Without this wait the fake clock could outrun the network threads, and two steps would
        // look like 16 s of silence.
        ASSERT_TRUE(WaitFor([&] { return tunnel->lastRecvTime() == now; })) << i;
    }
    EXPECT_TRUE(tunnel->isOpen());
    EXPECT_EQ(f.client->count(f.client->lost), 0u);
    // The client's own heartbeat goes out after 8 idle seconds.
    EXPECT_TRUE(WaitFor([&] { return f.server->stats().tunnelHeartbeats.load() >= 1; }));
}

TEST(ClientCoreTest, SilentPeerClosesTheTunnelAndEveryConnectionOnIt) {
    dataserver::ServerOptions options;
    // The tunnel hears nothing from the server on its own account, so its silence grows with the
    // fake clock.
    options.sendTunnelHeartbeats = false;
    CoreFixture f(options);
    ASSERT_TRUE(f.connect());
    auto a = f.open("quotes.a");
    auto b = f.open("quotes.b");
    ASSERT_TRUE(a && b);
    f.advance(10);  // heartbeat sent; 10 s of silence is not yet too long
    ASSERT_TRUE(WaitFor([&] { return f.server->stats().tunnelHeartbeats.load() >= 1; }));
    EXPECT_EQ(f.client->count(f.client->lost), 0u);
    f.advance(5);
    EXPECT_EQ(f.client->count(f.client->lost), 0u);
    f.advance(5);  // 20 s
    // Both connections are lost with their tunnel. The count is checked at once because the tick
    // that closes the tunnel runs on this thread.
    ASSERT_EQ(f.client->count(f.client->lost), 2u);
    EXPECT_EQ(f.client->manager()->GetVConnectionCount(), 0u);
    EXPECT_EQ(f.client->manager()->GetVTunnelCount(), 0u);
    auto msg = Request("quotes.a", Block(3, 10, "x"));
    // The test still holds the connection object after the manager has dropped it. Sending through
    // it gives an error code and no crash.
    EXPECT_EQ(a->SendMessage(msg), -4);
}

TEST(ClientCoreTest, PeerResetDisconnectsEveryConnectionAndTheyCanBeMadeAgain) {
    CoreFixture f;
    ASSERT_TRUE(f.connect());
    auto a = f.open("quotes.a");
    auto b = f.open("quotes.b", true, 5);
    ASSERT_TRUE(a && b);
    f.server->resetTunnels();
    ASSERT_TRUE(WaitFor([&] { return f.client->count(f.client->lost) == 2; }));
    // A set is used because the order in which the two losses are reported does not matter. The
    // added letter keeps read and write apart.
    std::set<std::string> names;
    for (auto& l : f.client->get(f.client->lost)) names.insert(l.resName + (l.write ? "W" : "R"));
    EXPECT_EQ(names, (std::set<std::string>{"quotes.aR", "quotes.bW"}));
    // State 3 does not stand in the way of a new creation, as the next line shows.
    EXPECT_EQ(f.client->manager()->GetCreateState(a->GetVConnID()), 3);
    EXPECT_TRUE(f.open("quotes.a"));
}

TEST(ClientCoreTest, LossOfTheLinkReachesEveryConnection) {
    CoreFixture f;
    ASSERT_TRUE(f.connect());
    ASSERT_TRUE(f.open("quotes.a"));
    ASSERT_TRUE(f.open("quotes.b"));
    ASSERT_TRUE(f.open("quotes.b", true));
    f.server->dropClients();
    // Three events are due although there are only two names, since the read and write connections
    // to quotes.b are separate.
    ASSERT_TRUE(WaitFor([&] { return f.client->count(f.client->lost) == 3; }));
    EXPECT_GE(f.client->count(f.client->disconnected), 1u);
    EXPECT_EQ(f.client->manager()->GetVConnectionCount(), 0u);
}

TEST(ClientCoreTest, AsyncRequestsAreMatchedByPsnoAndLargeAnswersComeCompressed) {
    CoreFixture f;
    ASSERT_TRUE(f.connect());
    auto connection = f.open("quotes.echo");
    ASSERT_TRUE(connection);
    Answer answer;
    std::string small = Block(3, 12, "ping");
    std::string large = Block(3, 13, std::string(5000, 'z'));
    std::vector<uint32_t> psnos;
    // The first answer is small enough to come back unchanged. The second has a payload of 5000
    // equal bytes, which the server sends compressed.
    for (auto* body : {&small, &large}) {
        auto m = Request("quotes.echo", *body);
        psnos.push_back(m->getPSNO());  // read before the send threads take the message
        auto context = std::make_shared<AsyncRequestContext>();
        ASSERT_EQ(f.client->sendAsyncSequenceMessage(m, context, answer.callback(), 10), 0);
        EXPECT_EQ(context->request, m);
        EXPECT_EQ(connection->GetTSNO(), psnos.size());  // the first message carries TSNO 1
    }
    ASSERT_TRUE(WaitFor([&] { return answer.size() == 2; }));
    EXPECT_EQ(f.client->count(f.client->messages), 0u);  // answers go to their callbacks only
    for (size_t i = 0; i < 2; ++i) {
        // The answers are compared by index, so they must arrive in the order of the requests.
        // Their PSNO is that of the request they answer.
        auto& [m, ok, code, text] = answer.got[i];
        ASSERT_TRUE(m);
        EXPECT_TRUE(ok);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(m->getPSNO(), psnos[i]);
    }
    EXPECT_EQ(BodyOf(*std::get<0>(answer.got[0])), small);
    std::string packed = BodyOf(*std::get<0>(answer.got[1]));
    ASSERT_GT(packed.size(), 20u);
    // Bit 0 of byte 6 marks a compressed payload.
    EXPECT_EQ(packed[6] & 1, 1);
    int32_t stored = 0;
    uint32_t original = 0;
    memcpy(&stored, &packed[12], 4);
    memcpy(&original, &packed[16], 4);
    // The stored size counts everything after the 16-byte head: four bytes with the original
    // length, then the LZ4 data. That is why decompression starts at offset 20 and takes stored -
    // 4 bytes.
    EXPECT_EQ(size_t(stored), packed.size() - 16);
    ASSERT_EQ(original, 5000u);
    std::string inflated(original, '\0');
    ASSERT_EQ(LZ4_decompress_safe(&packed[20], inflated.data(), stored - 4, int(original)), 5000);
    EXPECT_EQ(inflated, std::string(5000, 'z'));
    // An answered request leaves the registry, so nothing remains that could time out later.
    EXPECT_EQ(f.registry.size(), 0u);
}

TEST(ClientCoreTest, UnansweredRequestsExpireWithResponseTimeout) {
    dataserver::ServerOptions options;
    options.unansweredResources = {"quotes.mute"};
    CoreFixture f(options);
    ASSERT_TRUE(f.connect());
    ASSERT_TRUE(f.open("quotes.mute"));
    Answer answer;
    auto m = Request("quotes.mute", Block(3, 10, "q"));
    auto context = std::make_shared<AsyncRequestContext>();
    ASSERT_EQ(f.client->sendAsyncSequenceMessage(m, context, answer.callback(), 3), 0);
    // With a limit of 3 s nothing may happen after 2 s. The next step reaches 4 s, and the request
    // expires in that tick.
    f.advance(2);
    EXPECT_EQ(answer.size(), 0u);
    f.advance(2);
    ASSERT_EQ(answer.size(), 1u);
    auto& [response, ok, code, text] = answer.got[0];
    // A time-out calls the same callback as an answer does, but without a message, so a callback
    // has to test the pointer before using it.
    EXPECT_FALSE(response);
    EXPECT_FALSE(ok);
    EXPECT_EQ(code, -21);
    EXPECT_EQ(text, "response timeout");
    EXPECT_EQ(f.registry.size(), 0u);
}

TEST(ClientCoreTest, AsyncRequestsAreRefusedByCodeAndLeaveNoRecord) {
    CoreFixture f;
    ASSERT_TRUE(f.connect());
    ASSERT_TRUE(f.open("quotes.echo"));
    Answer answer;
    auto context = std::make_shared<AsyncRequestContext>();
    auto answerType = CMSMessageP81::create();
    answerType->setResName("quotes.echo");
    // Without its packet type the message no longer counts as a request and is refused with -8.
    answerType->clearPktType();
    auto noName = CMSMessageP81::create();
    std::shared_ptr<CMSMessage> push = std::make_shared<CMSMessageP83>();
    // Each row breaks one rule. A time-out of 3601 s is one more than the largest accepted value,
    // which the call after the loop uses.
    struct Case {
        std::shared_ptr<CMSMessage> request;
        int timeout;
        int want;
    } cases[] = {
        {Request("quotes.echo", "x"), 3601, -22},
        {nullptr, 5, -2},
        {answerType, 5, -8},
        {noName, 5, -3},
        {Request("quotes.none", "x"), 5, -4},
        {Request("quotes.echo", "x", true), 5, -4},  // no write connection
        {push, 5, -7},
    };
    for (auto& c : cases)
        EXPECT_EQ(f.client->sendAsyncSequenceMessage(c.request, context, answer.callback(), c.timeout),
                  c.want);
    // A refused request must not be registered; otherwise its callback would be called later for
    // something that was never sent.
    EXPECT_EQ(f.registry.size(), 0u);
    auto ok = Request("quotes.echo", "x");
    EXPECT_EQ(f.client->sendAsyncSequenceMessage(ok, context, answer.callback(), 3600), 0);
    // Its answer is awaited: the callback writes into `answer`, which must not be gone by then.
    ASSERT_TRUE(WaitFor([&] { return answer.size() == 1; }));

    std::shared_ptr<CMSMessage> sequence = Request("quotes.echo", "x");
    sequence->setSequenceMsg(true);
    // postMessage does not take a message that is already marked as a sequence message.
    EXPECT_EQ(f.client->postMessage(sequence), -9);
}

TEST(ClientCoreTest, PushesReachTheApplicationInTsnoOrder) {
    CoreFixture f({}, 4);  // four receive and four application threads
    ASSERT_TRUE(f.connect());
    ASSERT_TRUE(f.open("quotes.push"));
    Answer answer;
    auto m = Request("quotes.push", Block(3, 10, "subscribe"));
    auto context = std::make_shared<AsyncRequestContext>();
    ASSERT_EQ(f.client->sendAsyncSequenceMessage(m, context, answer.callback(), 10), 0);
    // Waiting for the answer fixes its place in the series, so the first push is sure to get TSNO
    // 2.
    ASSERT_TRUE(WaitFor([&] { return answer.size() == 1; }));
    constexpr int kPushes = 400;
    for (int i = 0; i < kPushes; ++i) {
        std::string body = Block(4, 10, std::to_string(i));
        f.server->push("quotes.push", std::vector<uint8_t>(body.begin(), body.end()));
    }
    // With four threads on each side a later push can overtake an earlier one, so the order
    // checked below has to be restored from the TSNO.
    ASSERT_TRUE(WaitFor([&] { return f.client->count(f.client->pushes) == kPushes; }));
    auto pushes = f.client->get(f.client->pushes);
    for (int i = 0; i < kPushes; ++i) {
        EXPECT_EQ(BodyOf(*pushes[i]).substr(16), std::to_string(i));
        // Push 0 carries TSNO 2 and push 399 carries 401. The text after the 16-byte head must run
        // in step with these numbers.
        EXPECT_EQ(pushes[i]->getTSNO(), uint32_t(i + 2));  // the answer took TSNO 1 of the same series
    }
}

TEST(ClientCoreTest, AConnectionMadeAgainDropsTheOldBufferedMessagesOfItsKey) {
    CoreFixture f;
    ASSERT_TRUE(f.connect());
    auto first = f.open("quotes.push");
    ASSERT_TRUE(first);
    // The low 24 bits of the connection ID are the resource ID, which the hand-made push needs to
    // land under the same key.
    const uint32_t resId = static_cast<uint32_t>(first->GetVConnID() & 0xFFFFFF);
    // A push whose predecessor never came waits in the key's buffer.
    auto stale = std::make_shared<CMSMessageP83>();
    stale->setSrcAddr(dataserver::ServerOptions().serviceAddress);
    stale->setTempResNameID((0x83u << 24) | resId);
    // Number 1 has not been seen, so number 2 has to wait. The false result below confirms that
    // nothing is ready for delivery.
    stale->setTSNO(2);
    std::string old = Block(4, 10, "old");
    stale->setBody(old.data(), static_cast<uint32_t>(old.size()));
    std::shared_ptr<CMSMessage> staleMessage = stale;
    ASSERT_FALSE(f.client->service()->getSortedMsgManager()->putAndTakeNext(staleMessage).second);

    // Creating a connection that still exists would only report the old one, so it has to be
    // disconnected first.
    f.client->GetVConnManager()->DisconnectVConn(first->GetVConnID());
    ASSERT_TRUE(f.open("quotes.push"));  // the server starts the series again at 1
    for (std::string text : {"new1", "new2"}) {
        std::string body = Block(4, 10, text);
        f.server->push("quotes.push", std::vector<uint8_t>(body.begin(), body.end()));
    }
    // The new pushes are numbered 1 and 2. If the old message were still buffered under 2, it
    // would follow "new1" in place of "new2".
    ASSERT_TRUE(WaitFor([&] { return f.client->count(f.client->pushes) == 2; }));
    auto pushes = f.client->get(f.client->pushes);
    EXPECT_EQ(BodyOf(*pushes[0]).substr(16), "new1");
    EXPECT_EQ(BodyOf(*pushes[1]).substr(16), "new2");
}

// The handler's rules, without the network.
TEST(ClientCoreTest, HandlerRoutesMessagesByKind) {
    CoreFixture f;
    // The handler is called directly on this thread, so the results can be checked without
    // waiting.
    ClientAppMessageHandler& handler = *f.client->appHandler();
    auto flow = std::make_shared<CMSMessageP83>();
    handler.handleMessage(flow);
    // The error mark alone changes the route: an unmarked message of this type is a push, a marked
    // one goes to OnMessage.
    auto other = std::make_shared<CMSMessageP83>();
    other->setErrorPkt();
    handler.handleMessage(other);
    auto control = CMSMessageP81::createCntl()->createReply();
    handler.handleMessage(control);
    auto closed = CMSMessageP81::create();
    closed->setSequenceMsg(true);
    // No connection has this ID, so the sequence message cannot be assigned to one and is dropped.
    closed->setVConnID(0x1234ull << 32);
    handler.handleMessage(closed);
    auto orphan = CMSMessageP81::create()->createReply();
    orphan->setSequenceMsg(true);
    orphan->setAsyncCB(true);
    handler.handleMessage(orphan);  // an answer nobody waits for is consumed
    auto request = CMSMessageP81::create();
    request->setSequenceMsg(true);
    request->setAsyncCB(true);
    handler.handleMessage(request);  // a request is never matched
    // Of the six messages one arrives as a push and two as ordinary messages. The control reply,
    // the message without a connection and the orphaned answer reach neither list.
    EXPECT_EQ(f.client->count(f.client->pushes), 1u);
    ASSERT_EQ(f.client->count(f.client->messages), 2u);
    EXPECT_EQ(f.client->get(f.client->messages)[0], other);
    EXPECT_EQ(f.client->get(f.client->messages)[1], request);
}
