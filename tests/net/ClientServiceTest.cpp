// The client service: thread pools, queues, modules and the send rules.
#include <event2/buffer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>

#include "DataServer.h"
#include "FrameTestUtil.h"
#include "LinkTestUtil.h"
#include "net/AppMessageHandler.h"
#include "net/CMSMessageP80.h"
#include "net/CMSMessageP81.h"
#include "net/CMSMessageP83.h"
#include "net/CMSMessageP84.h"
#include "net/CMSMessageP85.h"
#include "net/ClientConfig.h"
#include "net/SequenceMsgSortModule.h"
#include "net/TClientLowModule.h"
#include "net/TClientParse.h"
#include "net/TClientService.h"
#include "net/TClientVConnAcceptModule.h"
#include "tests/kit/LogCapture.h"

using namespace HalvexBase;
using namespace nettest;

namespace {

AbstractClientService::Options QuietOptions() {
    AbstractClientService::Options o;
    o.scheduleGapCheck = false;
    return o;
}

// Counts what passes, on either path.
class CountingModule : public IMsgModule {
  public:
    bool onInMessage(std::shared_ptr<CMSMessage>&) override { return ++in, true; }
    bool onOutMessage(std::shared_ptr<CMSMessage>& m, ISession*) override {
        std::lock_guard<std::mutex> lock(mutex);
        out.push_back(m);
        return false;  // keep it off the wire
    }
    std::atomic<int> in{0};
    std::mutex mutex;
    std::vector<std::shared_ptr<CMSMessage>> out;
};

class CollectingHandler : public AppMessageHandler {
  public:
    void handleMessage(const std::shared_ptr<CMSMessage>& m) override {
        std::lock_guard<std::mutex> lock(mutex);
        got.push_back(m);
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(mutex);
        return got.size();
    }
    std::mutex mutex;
    std::vector<std::shared_ptr<CMSMessage>> got;
};

// Work held at a gate until the test lets go, so that later work piles up behind it; the mutex also
// guards what the holder records. A test that stops early never lets go: the thread goes on after 30 s.
struct Gate {
    // With `lock` held on `mutex`.
    void holdHere(std::unique_lock<std::mutex>& lock, const char* what) {
        if (!cv.wait_for(lock, std::chrono::seconds(30), [&] { return open; }))
            ADD_FAILURE() << what << " was held for 30 s";
    }
    void letGo() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        cv.notify_all();
    }
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
};

// `bytes` through the parser as one socket read; the parser's answer.
int ParseAsOneRead(TClientParse& parser, const std::string& bytes) {
    evbuffer* in = evbuffer_new();
    evbuffer_add(in, bytes.data(), bytes.size());
    bool close = false;
    const int result = parser.ParseL2Frames(in, 0, close, nullptr);
    evbuffer_free(in);
    return result;
}

// A message's body as text.
std::string BodyText(const CMSMessage& m) {
    size_t n = 0;
    const void* body = m.getBodyData(&n);
    return std::string(static_cast<const char*>(body), n);
}

// A service as the terminal makes it (one thread of each kind), its app messages to `handler`.
void ListenWith(TClientService& service, AppMessageHandler& handler) {
    service.setConfig(CreateClientConfig("127.0.0.1", 1));
    service.setAppMessageHandler(&handler);
    service.addMsgModule(std::make_shared<CountingModule>());
}

}  // namespace

TEST(ClientServiceTest, ThreadCountsAreClampedAndPoolsOnlyGrow) {
    struct Case {
        int recv, send, app;
        size_t wantRecv, wantSend, wantApp;
    } cases[] = {{0, 9, -2, 1, 4, 1}, {3, -1, 12, 3, 1, 12}, {1, 1, 0, 1, 1, 1}};
    for (auto& c : cases) {
        TClientService service(QuietOptions());
        auto config = std::make_shared<IClientConfig>();
        config->SetThreadCounts(c.recv, c.send, c.app, false);
        service.setConfig(config);
        EXPECT_EQ(service.recvThreadCount(), c.wantRecv);
        EXPECT_EQ(service.sendThreadCount(), c.wantSend);
        EXPECT_EQ(service.appThreadCount(), c.wantApp);
        EXPECT_FALSE(service.hasPriorityThreads());
    }
}

TEST(ClientServiceTest, PostMessageRefusesWhileNotConnectedAndAfterStop) {
    TClientService service(QuietOptions());
    auto module = std::make_shared<CountingModule>();
    service.addMsgModule(module);
    EXPECT_EQ(service.postMessage(CMSMessageP81::create()), AbstractClientService::kNotConnected);
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(module->out.empty());
    service.setConnected(true);
    EXPECT_EQ(service.postMessage(CMSMessageP81::create()), 0);
    service.stopService();
    EXPECT_EQ(service.postMessage(CMSMessageP81::create()), AbstractClientService::kQueueRefused);
}

// A small message posted while the send thread has nothing waiting goes out from the caller's thread;
// a large one goes to the send thread, and what is posted behind it waits its turn there. Either way
// messages leave in the order posted, from one thread or several.
TEST(ClientServiceTest, MessagesLeaveInTheOrderPostedFromCallersAndTheSendThread) {
    TClientService service(QuietOptions());
    service.setConfig(CreateClientConfig("127.0.0.1", 1));  // one send thread
    ASSERT_EQ(service.sendThreadCount(), 1u);
    struct Recorder : IMsgModule, Gate {
        bool onInMessage(std::shared_ptr<CMSMessage>&) override { return true; }
        bool onOutMessage(std::shared_ptr<CMSMessage>& m, ISession*) override {
            std::unique_lock<std::mutex> lock(mutex);
            // A large message waits here until let go, so that later posts pile up behind it.
            if (m->getBodyLen() > AbstractClientService::kCallerSendBytes) holdHere(lock, "a large message");
            order.push_back(m->getTSNO());
            byCaller.push_back(std::this_thread::get_id() == caller);
            return false;
        }
        size_t size() {
            std::lock_guard<std::mutex> lock(mutex);
            return order.size();
        }
        std::vector<uint32_t> order;
        std::vector<bool> byCaller;
        std::thread::id caller = std::this_thread::get_id();
    };
    auto recorder = std::make_shared<Recorder>();
    service.addMsgModule(recorder);
    service.setConnected(true);
    const std::string large(AbstractClientService::kCallerSendBytes + 1, 'x');
    auto post = [&](uint32_t tsno, bool big) {
        auto m = CMSMessageP81::create();
        m->setTSNO(tsno);
        if (big) m->setBody(large.data(), static_cast<uint32_t>(large.size()));
        return service.postMessage(m);
    };
    ASSERT_EQ(post(0, false), 0);  // nothing waits: sent by the caller
    ASSERT_EQ(recorder->size(), 1u);
    ASSERT_EQ(post(1, true), 0);  // held by the send thread
    for (uint32_t i = 2; i < 40; ++i) ASSERT_EQ(post(i, i % 10 == 0), 0);
    recorder->letGo();
    // The last one recorded is not yet through the send thread: wait until it is.
    ASSERT_TRUE(WaitFor([&] { return recorder->size() == 40 && service.queuedSendCount() == 0; }));
    ASSERT_EQ(post(40, false), 0);  // the queue is empty again
    ASSERT_EQ(recorder->size(), 41u);
    std::vector<uint32_t> posted(41);
    for (uint32_t i = 0; i < 41; ++i) posted[i] = i;
    EXPECT_EQ(recorder->order, posted);
    std::vector<bool> byCaller(41, false);
    byCaller[0] = byCaller[40] = true;
    EXPECT_EQ(recorder->byCaller, byCaller);

    // Two posting threads: each one's messages keep their order.
    recorder->order.clear();
    const uint32_t kCount = 300;
    auto postMany = [&](uint32_t base) {
        for (uint32_t i = 0; i < kCount; ++i) post(base + i, i % 60 == 0);
    };
    std::thread a(postMany, 0), b(postMany, 100000);
    a.join();
    b.join();
    ASSERT_TRUE(WaitFor([&] { return recorder->size() == 2 * kCount; }));
    std::vector<uint32_t> fromA, fromB;
    for (uint32_t tsno : recorder->order) (tsno < 100000 ? fromA : fromB).push_back(tsno);
    EXPECT_TRUE(std::is_sorted(fromA.begin(), fromA.end()));
    EXPECT_TRUE(std::is_sorted(fromB.begin(), fromB.end()));
}

TEST(ClientServiceTest, PriorityMessagesFlowWithoutPriorityThreads) {
    TClientService service(QuietOptions());
    service.setConfig(CreateClientConfig("127.0.0.1", 1));  // the terminal's form: no priority threads
    auto module = std::make_shared<CountingModule>();
    CollectingHandler handler;
    service.setAppMessageHandler(&handler);
    service.addMsgModule(module);
    service.setConnected(true);
    for (bool high : {true, false}) {
        auto out = CMSMessageP81::create();
        out->setPriority(high);
        EXPECT_EQ(service.postMessage(out), 0);
        auto in = CMSMessageP81::create();
        in->setPriority(high);
        EXPECT_TRUE(service.postReceivedMessage(in));
    }
    EXPECT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(module->mutex);
        return module->out.size() == 2;
    }));
    EXPECT_TRUE(WaitFor([&] { return handler.size() == 2; }));
}

// A read's messages go into the receive queue together and reach the application in frame order, each
// still whole after its read is gone; a stopped service refuses them.
TEST(ClientServiceTest, ReadsOfTheLinkReachTheApplicationInOrder) {
    TClientService service(QuietOptions());
    CollectingHandler handler;
    ListenWith(service, handler);
    TClientParse parser;
    bool posted = false;
    parser.OnMessages = [&](ReceivedMessages& read, int) { posted = service.postReceivedMessages(read); };
    std::string stream;
    for (int i = 0; i < 300; ++i) stream += nettest::P83Frame(std::to_string(i));
    evbuffer* in = evbuffer_new();
    bool close = false;
    for (size_t at = 0; at < stream.size(); at += 1000) {
        evbuffer_add(in, stream.data() + at, std::min<size_t>(1000, stream.size() - at));
        parser.ParseL2Frames(in, 0, close, nullptr);
    }
    EXPECT_TRUE(posted);
    ASSERT_TRUE(WaitFor([&] { return handler.size() == 300; }));
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(BodyText(*handler.got[static_cast<size_t>(i)]), std::to_string(i));
    }
    service.stopService();
    evbuffer_add(in, stream.data(), 200);
    parser.ParseL2Frames(in, 0, close, nullptr);
    EXPECT_FALSE(posted);
    evbuffer_free(in);
}

// A read of the link is handled on the link's own thread while the receive thread has nothing; while
// that thread holds a message, later reads queue behind it. Either way they pass in the order received.
TEST(ClientServiceTest, ReadsAreHandledOnTheLinksThreadUnlessTheReceiveThreadHasSome) {
    TClientService service(QuietOptions());
    service.setConfig(CreateClientConfig("127.0.0.1", 1));
    ASSERT_EQ(service.recvThreadCount(), 1u);
    struct Recorder : IMsgModule, Gate {
        bool onInMessage(std::shared_ptr<CMSMessage>& m) override {
            const std::string text = BodyText(*m);
            std::unique_lock<std::mutex> lock(mutex);
            if (text == "hold") holdHere(lock, "a message");
            got.push_back(text);
            onLinkThread.push_back(std::this_thread::get_id() == link);
            return true;
        }
        bool onOutMessage(std::shared_ptr<CMSMessage>&, ISession*) override { return false; }
        size_t size() {
            std::lock_guard<std::mutex> lock(mutex);
            return got.size();
        }
        std::thread::id link = std::this_thread::get_id();
        std::vector<std::string> got;
        std::vector<bool> onLinkThread;
    };
    auto recorder = std::make_shared<Recorder>();
    service.addMsgModule(recorder);
    TClientParse parser;
    parser.OnMessages = [&](ReceivedMessages& read, int) { EXPECT_TRUE(service.receiveMessages(read)); };
    auto hold = std::make_shared<CMSMessageP83>();
    hold->setBody("hold", 4);

    ASSERT_EQ(ParseAsOneRead(parser, P83Frame("a")), 0);
    EXPECT_EQ(recorder->size(), 1u);  // handled before the read returned
    ASSERT_TRUE(service.postReceivedMessage(hold));  // the receive thread's, held
    ASSERT_EQ(ParseAsOneRead(parser, P83Frame("b") + P83Frame("c")), 0);
    ASSERT_EQ(ParseAsOneRead(parser, P83Frame("d")), 0);
    recorder->letGo();
    ASSERT_TRUE(WaitFor([&] { return recorder->size() == 5; }));
    // Once the receive thread let go of its last one, reads are handled on the link's thread again.
    EXPECT_TRUE(WaitFor([&] {
        const size_t before = recorder->size();
        EXPECT_EQ(ParseAsOneRead(parser, P83Frame("e")), 0);
        if (!WaitFor([&] { return recorder->size() > before; })) return false;
        std::lock_guard<std::mutex> lock(recorder->mutex);
        return static_cast<bool>(recorder->onLinkThread.back());
    }));
    std::lock_guard<std::mutex> lock(recorder->mutex);
    recorder->got.resize(5);
    recorder->onLinkThread.resize(5);
    EXPECT_EQ(recorder->got, (std::vector<std::string>{"a", "hold", "b", "c", "d"}));
    EXPECT_EQ(recorder->onLinkThread, (std::vector<bool>{true, false, false, false, false}));
}

// A read split by a handshake answer is two runs of one batch, handed on in two entries of the receive
// queue: they reach the application in frame order.
TEST(ClientServiceTest, TheRunsOfOneReadReachTheApplicationInOrder) {
    TClientService service(QuietOptions());
    CollectingHandler handler;
    ListenWith(service, handler);
    TClientParse parser;
    int runs = 0;
    parser.OnMessages = [&](ReceivedMessages& read, int) {
        ++runs;
        EXPECT_TRUE(service.postReceivedMessages(read));
    };
    parser.OnHandshakeAnswer = [](ExAddress, bool, int) {};
    std::string stream;
    for (int i = 0; i < 10; ++i) {
        if (i == 5) stream += nettest::HandshakeFrame(std::string("\x00\x00\x00\x00\x05\x06\x07\x08\x01", 9));
        stream += nettest::P83Frame(std::to_string(i));
    }
    for (int read = 0; read < 3; ++read) ASSERT_EQ(ParseAsOneRead(parser, stream), 0);
    EXPECT_EQ(runs, 6);
    ASSERT_TRUE(WaitFor([&] { return handler.size() == 30; }));
    for (size_t i = 0; i < 30; ++i) {
        EXPECT_EQ(BodyText(*handler.got[i]), std::to_string(i % 10));
    }
}

// Reads still in the receive queue when the service ends let go of their messages and batches.
TEST(ClientServiceTest, ReadsLeftInTheReceiveQueueAreLetGoOf) {
    std::vector<std::weak_ptr<CMSMessage>> seen;
    {
        // Holds the receive thread at its first message until let go, so that later reads queue.
        struct GateModule : IMsgModule {
            bool onInMessage(std::shared_ptr<CMSMessage>&) override {
                entered = true;
                while (!open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return true;
            }
            bool onOutMessage(std::shared_ptr<CMSMessage>&, ISession*) override { return false; }
            std::atomic<bool> entered{false};
            std::atomic<bool> open{false};
        };
        auto gate = std::make_shared<GateModule>();
        TClientParse parser;
        TClientService service(QuietOptions());
        service.addMsgModule(gate);
        parser.OnMessages = [&](ReceivedMessages& read, int) {
            for (size_t i = 0; i < read.size(); ++i) seen.push_back(read.share(i));
            EXPECT_TRUE(service.postReceivedMessages(read));
        };
        const std::string frames = nettest::P83Frame("a") + nettest::P83Frame("b");
        for (int read = 0; read < 8; ++read) {
            ASSERT_EQ(ParseAsOneRead(parser, frames), 0);
            if (read == 0) {
                ASSERT_TRUE(WaitFor([&] { return gate->entered.load(); }));
            }
        }
        service.stopQueues();
        gate->open = true;
    }
    ASSERT_EQ(seen.size(), 16u);
    for (const auto& m : seen) EXPECT_TRUE(m.expired());
}

TEST(ClientServiceTest, SequenceMessagesGoThroughTheOrderingOrdinaryOnesStraightToTheApplication) {
    TClientService service(QuietOptions());
    CollectingHandler handler;
    service.setAppMessageHandler(&handler);
    service.addMsgModule(std::make_shared<SequenceMsgSortModule>(0, &service));
    auto seq = [](uint32_t tsno) {
        auto m = CMSMessageP81::create();
        m->setSequenceMsg(true);
        m->setTempResNameID(3);
        m->setSrcAddr(0x10000001);
        m->setTSNO(tsno);
        return m;
    };
    service.postReceivedMessage(seq(2));
    service.postReceivedMessage(CMSMessageP81::create());
    ASSERT_TRUE(WaitFor([&] { return handler.size() == 1; }));
    EXPECT_FALSE(handler.got[0]->isSequenceMsg());
    service.postReceivedMessage(seq(1));
    ASSERT_TRUE(WaitFor([&] { return handler.size() == 3; }));
    EXPECT_EQ(handler.got[1]->getTSNO(), 1u);
    EXPECT_EQ(handler.got[2]->getTSNO(), 2u);
}

// With one app thread and nothing waiting for it, a received message is handled on the receive thread;
// while the app thread holds one, what comes after queues behind it. Either way the application sees
// the messages in order.
TEST(ClientServiceTest, MessagesReachTheApplicationInOrderFromTheReceiveAndTheAppThread) {
    TClientService service(QuietOptions());
    service.setConfig(CreateClientConfig("127.0.0.1", 1));
    ASSERT_EQ(service.appThreadCount(), 1u);
    struct Handler : AppMessageHandler, Gate {
        void handleMessage(const std::shared_ptr<CMSMessage>& m) override {
            const std::string text = BodyText(*m);
            std::unique_lock<std::mutex> lock(mutex);
            if (text == "hold") holdHere(lock, "a message");
            got.push_back(text);
            onReceiveThread.push_back(std::this_thread::get_id() == receiveThread);
        }
        size_t size() {
            std::lock_guard<std::mutex> lock(mutex);
            return got.size();
        }
        std::thread::id receiveThread;
        std::vector<std::string> got;
        std::vector<bool> onReceiveThread;
    } handler;
    struct ThreadOf : IMsgModule {
        explicit ThreadOf(Handler& h) : handler(h) {}
        bool onInMessage(std::shared_ptr<CMSMessage>&) override {
            std::lock_guard<std::mutex> lock(handler.mutex);
            handler.receiveThread = std::this_thread::get_id();
            return true;
        }
        bool onOutMessage(std::shared_ptr<CMSMessage>&, ISession*) override { return false; }
        Handler& handler;
    };
    service.setAppMessageHandler(&handler);
    service.addMsgModule(std::make_shared<ThreadOf>(handler));
    service.addMsgModule(std::make_shared<SequenceMsgSortModule>(0, &service));
    auto message = [](const std::string& text, uint32_t tsno = 0) {
        auto m = CMSMessageP81::create();
        m->setBody(text.data(), static_cast<uint32_t>(text.size()));
        if (tsno) {
            m->setSequenceMsg(true);
            m->setTempResNameID(3);
            m->setSrcAddr(0x10000001);
            m->setTSNO(tsno);
        }
        return m;
    };
    // The second waits for the first; freed by it, it goes to the app thread, which holds it.
    service.postReceivedMessage(message("hold", 2));
    service.postReceivedMessage(message("first", 1));
    for (const char* text : {"a", "b", "c"}) service.postReceivedMessage(message(text));
    ASSERT_TRUE(WaitFor([&] { return handler.size() == 1; }));
    std::this_thread::sleep_for(20ms);
    handler.letGo();
    ASSERT_TRUE(WaitFor([&] { return handler.size() == 5; }));
    {
        std::lock_guard<std::mutex> lock(handler.mutex);
        EXPECT_EQ(handler.got, (std::vector<std::string>{"first", "hold", "a", "b", "c"}));
        EXPECT_EQ(handler.onReceiveThread, (std::vector<bool>{true, false, false, false, false}));
    }
    // Once the app thread has let go of its last one, the receive thread handles them again.
    EXPECT_TRUE(WaitFor([&] {
        const size_t before = handler.size();
        service.postReceivedMessage(message("d"));
        if (!WaitFor([&] { return handler.size() > before; })) return false;
        std::lock_guard<std::mutex> lock(handler.mutex);
        return handler.onReceiveThread.back() && handler.got.back() == "d";
    }));
}

TEST(ClientServiceTest, SendRulesByMessageType) {
    TClientService service(QuietOptions());
    kit::PlatformLogCapture log;
    std::shared_ptr<CMSMessage> p85 = CMSMessageP85::create(1);
    std::shared_ptr<CMSMessage> p83 = std::make_shared<CMSMessageP83>();
    EXPECT_FALSE(service.beforePostMessage(p85));
    EXPECT_FALSE(service.beforePostMessage(p83));
    std::shared_ptr<CMSMessage> p80 = CMSMessageP80::create(1);
    ASSERT_TRUE(service.beforePostMessage(p80));
    EXPECT_TRUE(p80->isNetOrder());
    service.afterPostMessage(p80);
    EXPECT_FALSE(p80->isNetOrder());
    std::shared_ptr<CMSMessage> p84 = CMSMessageP84::create();
    ASSERT_TRUE(service.beforePostMessage(p84));
    service.afterPostMessage(p84);
    EXPECT_TRUE(p84->isNetOrder());
    std::string text = log.text();
    EXPECT_NE(text.find("current msg type(133) not support."), std::string::npos);
    EXPECT_NE(text.find("current msg type(131) not support."), std::string::npos);
}

TEST(ClientServiceTest, ModulesAreFoundByTheirLowerCaseName) {
    TClientService service(QuietOptions());
    service.addMsgModule(std::make_shared<TClientLowModule>());
    service.addMsgModule(std::make_shared<SequenceMsgSortModule>(0, &service));
    EXPECT_FALSE(service.getModule("sequencemsgsortmodule").expired());
    EXPECT_TRUE(service.getModule("SequenceMsgSortModule").expired());
    EXPECT_TRUE(service.getModule("nothing").expired());
}

TEST(ClientServiceTest, LowModuleNarrowsP81AndRefusesOneWithoutAddresses) {
    TClientLowModule module;
    std::shared_ptr<CMSMessage> p81 = CMSMessageP81::create();
    p81->setSrcAddr(0x10000001);
    ASSERT_TRUE(module.onOutMessage(p81, nullptr));
    EXPECT_EQ(p81->getAddrType(), Int32Addr);
    std::shared_ptr<CMSMessage> p80 = CMSMessageP80::create(1);
    EXPECT_TRUE(module.onOutMessage(p80, nullptr));
    EXPECT_EQ(p80->getAddrType(), CMSMessageP80::create(1)->getAddrType());
}

// A P81 message sent through the service reaches the server (echoing it back) and returns to the
// application; its source is the address the handshake gave.
TEST(ClientServiceTest, MessageRoundTripOverTheLink) {
    dataserver::ServerOptions options;
    options.echo = true;
    dataserver::DataServer server(options);
    std::string error;
    ASSERT_TRUE(server.start(error));
    FakeClock clock;
    TClientService service(QuietOptions());
    service.setConnectorTiming(FastTiming(clock));
    service.setConfig(CreateClientConfig("127.0.0.1", server.port()));
    auto listener = std::make_shared<RecordingListener>();
    service.addEventListener(listener);
    CollectingHandler handler;
    service.setAppMessageHandler(&handler);
    service.addMsgModule(std::make_shared<TClientLowModule>());
    service.addMsgModule(std::make_shared<TClientVConnAcceptModule>());
    service.addMsgModule(std::make_shared<SequenceMsgSortModule>(0, &service));
    std::string text;
    ASSERT_TRUE(service.connect(text, 5)) << text;
    RecordingListener::Event handshake;
    ASSERT_TRUE(listener->waitFor("handshake", &handshake));
    ASSERT_TRUE(WaitFor([&] { return service.isConnected(); }));

    auto m = CMSMessageP81::create();
    m->setDestAddr(0x10080000);
    std::string body(100, 'q');
    m->setBody(body.data(), static_cast<uint32_t>(body.size()));
    ASSERT_EQ(service.postMessage(m), 0);
    ASSERT_TRUE(WaitFor([&] { return handler.size() == 1; }));
    auto back = handler.got[0];
    EXPECT_EQ(back->getMsgType(), 0x81u);
    EXPECT_EQ(back->getDestAddr(), handshake.address);
    EXPECT_EQ(back->getBodyLen(), 100u);
    EXPECT_EQ(server.stats().messages.load(), 1u);
}
