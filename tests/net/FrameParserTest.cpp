#include <arpa/inet.h>
#include <event2/buffer.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "FrameTestUtil.h"
#include "NetTestUtil.h"
#include "net/CMSMessageBody.h"
#include "net/NetAlloc.h"
#include "net/NetCatClient.h"
#include "net/TClientCommunationStat.h"
#include "net/TClientParse.h"
#include "tests/kit/LogCapture.h"

using namespace HalvexBase;
using nettest::PutBe16;
using nettest::PutBe32;

namespace {

class FrameParserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        in = evbuffer_new();
        parser.OnMessage = [this](std::shared_ptr<CMSMessage> m, int handle) {
            events.push_back("msg" + std::to_string(m->getMsgType()) + "@" + std::to_string(handle));
            messages.push_back(std::move(m));
        };
        parser.OnFrameReceived = [this](void* arg) {
            EXPECT_EQ(arg, nullptr);
            events.push_back("frame");
        };
        parser.OnHandshakeAnswer = [this](ExAddress addr, bool clientMode, int handle) {
            events.push_back("hs" + std::to_string(addr) + (clientMode ? "c" : "n") + "@" +
                             std::to_string(handle));
        };
        TClientCommunationStat::getInstance().ResetNetworkFlux();
    }
    void TearDown() override { evbuffer_free(in); }

    int Feed(const std::string& bytes, int handle = 0) {
        evbuffer_add(in, bytes.data(), bytes.size());
        return parser.ParseL2Frames(in, handle, close, nullptr);
    }
    size_t Left() { return evbuffer_get_length(in); }
    // Messages handed on a read at a time, as the connector takes them, recorded as OnMessage's are.
    void HandOnByRead() {
        parser.OnMessage = nullptr;
        parser.OnMessages = [this](ReceivedMessages& read, int handle) {
            for (size_t i = 0; i < read.size(); ++i) {
                events.push_back("msg" + std::to_string(read[i].getMsgType()) + "@" + std::to_string(handle));
                messages.push_back(read.share(i));
            }
        };
    }
    const CommunationFlux& Flux() { return *TClientCommunationStat::getInstance().GetNetworkFlux(); }

    evbuffer* in = nullptr;
    TClientParse parser;
    bool close = true;
    std::vector<std::string> events;
    std::vector<std::shared_ptr<CMSMessage>> messages;
};

}  // namespace

TEST_F(FrameParserTest, FewerThanTenBytesWait) {
    EXPECT_EQ(Feed(std::string(9, '\x55')), 0);
    EXPECT_FALSE(close);
    EXPECT_EQ(Left(), 9u);
}

TEST_F(FrameParserTest, WholeFramesInOrderPartialStays) {
    std::string a = nettest::P83Frame("A"), b = nettest::P81Frame(), c = nettest::P81Frame();
    EXPECT_EQ(Feed(a + b + c.substr(0, 12), 7), 0);
    EXPECT_FALSE(close);
    // The receive time is noted once per read, before its first message.
    EXPECT_EQ(events, (std::vector<std::string>{"frame", "msg131@7", "msg129@7"}));
    EXPECT_EQ(Left(), 12u);
    EXPECT_EQ(Feed(c.substr(12)), 0);
    EXPECT_EQ(events.size(), 5u);
    EXPECT_EQ(Left(), 0u);
}

TEST_F(FrameParserTest, ByteByByteStream) {
    std::string stream;
    for (int i = 0; i < 20; ++i)
        stream += i % 2 ? nettest::P81Frame([&](CMSMessageP81& m) { m.writeInt32(i); })
                        : nettest::P83Frame(std::string(i, 'x'));
    std::mt19937 rng(7);
    size_t pos = 0;
    while (pos < stream.size()) {
        size_t n = std::min<size_t>(rng() % 40 + 1, stream.size() - pos);
        ASSERT_EQ(Feed(stream.substr(pos, n)), 0);
        pos += n;
    }
    ASSERT_EQ(messages.size(), 20u);
    int32_t v = -1;
    messages[19]->readInt32(v);
    EXPECT_EQ(v, 19);
    EXPECT_EQ(messages[18]->getBodyLen(), 18u);
}

// Frames over several chunks, large ones among them (copied out once, into a batch of their own or a
// block kept as the body): bodies come out intact, a kept body still grows, and a bad end byte behind a
// large frame still closes the link.
TEST_F(FrameParserTest, LargeFramesOverChunks) {
    for (uint32_t batchLen : {IL2Parse::kBatchFrameLen, 0u}) {
        SCOPED_TRACE(batchLen);
        parser.BatchFrameLen = batchLen;
        auto body = [](size_t n, char seed) {
            std::string b(n, '\0');
            for (size_t i = 0; i < n; ++i) b[i] = static_cast<char>(seed + i * 7);
            return b;
        };
        const std::vector<std::string> bodies = {body(5000, 1), body(3, 2), body(70000, 3), body(4100, 4)};
        std::string stream;
        for (const auto& b : bodies)
            stream += nettest::P81Frame([&](CMSMessageP81& m) {
                m.setResName("quotes");
                m.setBody(b.data(), static_cast<uint32_t>(b.size()));
            });
        for (size_t piece : {size_t{999}, size_t{16384}}) {
            messages.clear();
            for (size_t at = 0; at < stream.size(); at += piece)
                evbuffer_add_reference(in, stream.data() + at, std::min(piece, stream.size() - at), nullptr,
                                       nullptr);
            ASSERT_EQ(parser.ParseL2Frames(in, 0, close, nullptr), 0);
            EXPECT_FALSE(close);
            EXPECT_EQ(Left(), 0u);
            ASSERT_EQ(messages.size(), bodies.size());
            for (size_t i = 0; i < bodies.size(); ++i) {
                size_t n = 0;
                const void* data = messages[i]->getBodyData(&n);
                ASSERT_EQ(std::string(static_cast<const char*>(data), n), bodies[i]) << i;
                std::string name;
                messages[i]->getResName(name);
                EXPECT_EQ(name, "quotes");
            }
        }
        CMSMessage& kept = *messages[2];
        kept.seekBody(true);
        kept.writeInt32(0x01020304);
        size_t n = 0;
        const auto* data = static_cast<const char*>(kept.getBodyData(&n));
        ASSERT_EQ(n, bodies[2].size() + 4);
        EXPECT_EQ(std::string(data, bodies[2].size()), bodies[2]);
        EXPECT_EQ(std::string(data + bodies[2].size(), 4), std::string("\x01\x02\x03\x04"));

        std::string bad = stream.substr(0, stream.size() - 1) + "\xE1";
        evbuffer_add_reference(in, bad.data(), 3000, nullptr, nullptr);
        evbuffer_add_reference(in, bad.data() + 3000, bad.size() - 3000, nullptr, nullptr);
        EXPECT_EQ(parser.ParseL2Frames(in, 0, close, nullptr), IL2Parse::kBadEndByte);
        EXPECT_TRUE(close);
        evbuffer_drain(in, evbuffer_get_length(in));
        close = false;
    }
}

// Frames of a large chunk are handed on where they lie: the chunk is let go only with the last message,
// after the parser, and a write to a body goes to a copy. Small frames cut between two chunks read the
// same, only the frame over the cut copied. A chunk with a bad frame after good ones is copied: those
// before it still read after the chunk is gone.
TEST_F(FrameParserTest, FramesOfLargeChunksAreHandedOnWhereTheyLie) {
    struct Case {
        const char* name;
        size_t bodyBytes;
        size_t frames;
        bool bad;  // a bad frame after them, in the same chunk
    };
    for (const Case& c : {Case{"large frames", 20000, 3, false}, Case{"small frames", 60, 600, false},
                          Case{"a bad frame after large ones", 20000, 3, true}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> bodies;
        std::string stream;
        for (size_t i = 0; i < c.frames; ++i) {
            bodies.push_back(std::string(c.bodyBytes, static_cast<char>('a' + i % 26)));
            stream += nettest::P81Frame([&](CMSMessageP81& m) {
                m.setBody(bodies.back().data(), static_cast<uint32_t>(bodies.back().size()));
            });
        }
        // The bad one: a copy of the first with another end byte. Small frames are cut in the middle of
        // one, each part a chunk of at least 16 KiB.
        const size_t first = stream.size() / c.frames;
        std::vector<std::string> chunks;
        if (c.bad)
            chunks = {stream + stream.substr(0, first - 1) + "\x01"};
        else if (c.frames > 3)
            chunks = {stream.substr(0, stream.size() / 2 + first / 2), stream.substr(stream.size() / 2 + first / 2)};
        else
            chunks = {stream};
        int released = 0;
        std::vector<std::shared_ptr<CMSMessage>> held;
        {
            TClientParse reader;
            reader.OnMessages = [&](ReceivedMessages& read, int) {
                for (size_t i = 0; i < read.size(); ++i) held.push_back(read.share(i));
            };
            evbuffer* input = evbuffer_new();
            for (const std::string& chunk : chunks) {
                ASSERT_GE(chunk.size(), IL2Parse::kLendChunkBytes);
                evbuffer_add_reference(
                    input, chunk.data(), chunk.size(), [](const void*, size_t, void* n) { ++*static_cast<int*>(n); },
                    &released);
                bool closed = false;
                EXPECT_EQ(reader.ParseL2Frames(input, 0, closed, nullptr), c.bad ? IL2Parse::kBadEndByte : 0);
                EXPECT_EQ(closed, c.bad);
            }
            EXPECT_EQ(evbuffer_get_length(input), c.bad ? first : 0u);
            evbuffer_free(input);
        }
        ASSERT_EQ(held.size(), bodies.size());
        EXPECT_EQ(released, c.bad ? 1 : 0);
        if (c.bad) chunks[0].assign(chunks[0].size(), '\0');
        size_t inPlace = 0;
        for (size_t i = 0; i < bodies.size(); ++i) {
            size_t n = 0;
            const auto* data = static_cast<const char*>(held[i]->getBodyData(&n));
            for (const std::string& chunk : chunks) inPlace += data >= chunk.data() && data < chunk.data() + chunk.size();
            EXPECT_TRUE(std::string(data, n) == bodies[i]) << i;
        }
        EXPECT_EQ(inPlace, c.bad ? 0 : c.frames > 3 ? c.frames - 1 : c.frames);
        held[0]->seekBody(false);
        held[0]->writeInt32(0x41424344);
        size_t n = 0;
        EXPECT_EQ(std::string(static_cast<const char*>(held[0]->getBodyData(&n)), 4), "ABCD");
        EXPECT_EQ(n, 4u);
        // Compared whole, not printed: the chunks are tens of KB.
        if (!c.bad) {
            EXPECT_TRUE(std::accumulate(chunks.begin(), chunks.end(), std::string()) == stream);
        }
        held.clear();
        EXPECT_EQ(released, static_cast<int>(chunks.size()));
    }
}

// Small frames of one read share one batch: each message still reads, grows and hands out its own body
// after the read's bytes and the other messages are gone.
TEST_F(FrameParserTest, BatchedMessagesOutliveTheReadAndEachOther) {
    std::string stream;
    for (int i = 0; i < 6; ++i)
        stream += i % 3 ? nettest::P81Frame([&](CMSMessageP81& m) {
            m.setResNameAndBSID("quotes", ("desk" + std::to_string(i)).c_str());
            m.writeInt32(i);
        })
                        : nettest::P83Frame(std::string(5, static_cast<char>('a' + i)));
    {
        std::string copy = stream;
        ASSERT_EQ(Feed(copy), 0);
        copy.assign(copy.size(), '\0');
    }
    ASSERT_EQ(messages.size(), 6u);
    auto text = [](const CMSMessage& m) {
        size_t n = 0;
        const void* data = m.getBodyData(&n);
        return std::string(static_cast<const char*>(data), n);
    };
    std::shared_ptr<CMSMessageBody> body = messages[1]->getBody();
    std::shared_ptr<CMSMessage> grown = messages[4];
    std::shared_ptr<CMSMessage> push = messages[3];
    messages.clear();
    // The body handed out keeps its bytes alive; it is the message's own.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body->data), body->length),
              std::string("\0\0\0\1", 4));
    EXPECT_EQ(text(*push), "ddddd");
    int32_t v = 0;
    grown->readInt32(v);
    EXPECT_EQ(v, 4);
    grown->seekBody(true);
    grown->writeInt32(0x01020304);
    EXPECT_EQ(text(*grown), std::string("\0\0\0\4\x01\x02\x03\x04", 8));
    // Names read in the batch; renaming one keeps the other.
    std::string name, bsid;
    grown->getResNameAndBSID(name, bsid);
    EXPECT_EQ(name + "/" + bsid, "quotes/desk4");
    auto reply = grown->cloneShared();
    grown->setResName("other");
    grown->getResNameAndBSID(name, bsid);
    EXPECT_EQ(name + "/" + bsid, "other/desk4");
    grown.reset();
    push.reset();
    EXPECT_EQ(text(*reply), std::string("\0\0\0\4\x01\x02\x03\x04", 8));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body->data), body->length),
              std::string("\0\0\0\1", 4));
    body.reset();  // the batch goes: the clone's names are its own
    reply->getResNameAndBSID(name, bsid);
    EXPECT_EQ(name + "/" + bsid, "quotes/desk4");
}

TEST_F(FrameParserTest, FramingErrors) {
    std::string good = nettest::P81Frame();
    std::string badStart = good;
    badStart[0] = '\xB1';
    std::string tooLarge = good.substr(0, 10);
    PutBe32(tooLarge, 3, IL2Parse::kMaxPacketLen + 1);
    std::string badEnd = good;
    badEnd.back() = '\xE1';
    const struct {
        std::string bytes;
        int code;
    } cases[] = {{badStart, IL2Parse::kBadStartByte},
                 {tooLarge, IL2Parse::kFrameTooLarge},
                 {badEnd, IL2Parse::kBadEndByte}};
    for (bool byRead : {false, true}) {
        if (byRead) HandOnByRead();
        for (const auto& c : cases) {
            evbuffer_drain(in, Left());
            events.clear();
            close = false;
            EXPECT_EQ(Feed(good + c.bytes), c.code);
            EXPECT_TRUE(close);
            // The frame before the bad one was delivered.
            EXPECT_EQ(events, (std::vector<std::string>{"frame", "msg129@0"}));
        }
    }
}

TEST_F(FrameParserTest, LargestAllowedLengthWaits) {
    std::string head = nettest::P81Frame().substr(0, 10);
    PutBe32(head, 3, IL2Parse::kMaxPacketLen);
    EXPECT_EQ(Feed(head), 0);
    EXPECT_FALSE(close);
    EXPECT_EQ(Left(), 10u);
}

// What a reader may take from its socket for the frame under way: only the rest of a frame whose head
// is in and within the limits.
TEST_F(FrameParserTest, MissingBytesCountOnlyTheRestOfAFrameUnderWay) {
    const std::string frame =
        nettest::P81Frame([](CMSMessageP81& m) { m.setBody(std::string(500, 'b').data(), 500); });
    std::string huge = frame.substr(0, 10), badStart = frame.substr(0, 10), tooShort = frame.substr(0, 10);
    PutBe32(huge, 3, IL2Parse::kMaxPacketLen + 1);
    badStart[0] = '\xB1';
    PutBe32(tooShort, 3, 5);
    const struct {
        const char* name;
        std::string bytes;
        size_t missing;
    } cases[] = {
        {"nothing", "", 0},
        {"fewer than ten bytes", frame.substr(0, 9), 0},
        {"a head", frame.substr(0, 10), frame.size() - 10},
        {"all but the end byte", frame.substr(0, frame.size() - 1), 1},
        {"a whole frame", frame, 0},
        {"a whole frame and the next one's head", frame + frame.substr(0, 10), 0},
        {"a length over the limit", huge, 0},
        {"a bad start byte", badStart, 0},
        {"a length shorter than the head", tooShort, 0},
    };
    for (const auto& c : cases) {
        evbuffer_drain(in, Left());
        evbuffer_add(in, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(parser.MissingBytes(in), c.missing) << c.name;
    }
}

TEST_F(FrameParserTest, TooLargeIsLoggedInMegabytes) {
    kit::PlatformLogCapture log;
    std::string head = nettest::P81Frame().substr(0, 10);
    PutBe32(head, 3, IL2Parse::kMaxPacketLen + 1);
    EXPECT_EQ(Feed(head, 3), IL2Parse::kFrameTooLarge);
    EXPECT_NE(
        log.text().find("actually packet's size is 100M. maybe the not call prepairMsgHeadForSend,handleID:3,"
                        "the first 10 bytes:B0 50 81 06 40 00 01 "),
        std::string::npos);
}

TEST_F(FrameParserTest, InconsistentInnerLengthsCloseTheLink) {
    std::string p81 = nettest::P81Frame([](CMSMessageP81& m) {
        m.setResName("abcd");
        m.setBody("zz", 2);
    });
    auto withTotal = [](std::string f, uint32_t total) {
        PutBe32(f, 3, total);
        f.resize(std::max<size_t>(total, 10));
        if (total >= 1 && f.size() >= total) f[total - 1] = '\xE0';
        return f;
    };
    std::string headerPastFrame = p81;
    PutBe16(headerPastFrame, 21 + 5, 200);
    std::string headerBelowNames = p81;
    PutBe16(headerBelowNames, 21 + 5, 22);
    std::string namesPastHeader = p81;
    namesPastHeader[21 + 16] = 60;
    std::string namesPastFrame = p81;
    namesPastFrame[21 + 16] = static_cast<char>(200);
    PutBe16(namesPastFrame, 21 + 5, 22 + 200);
    std::string shortHandshake = withTotal(nettest::HandshakeFrame(""), 15);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"zero total", withTotal(p81, 0)},
        {"total inside the L2 header", withTotal(p81, 12)},
        {"P81 header cut", withTotal(p81, 21 + 10)},
        {"HeaderLen past the frame", headerPastFrame},
        {"HeaderLen below the names", headerBelowNames},
        {"name length past HeaderLen", namesPastHeader},
        {"names past the frame", namesPastFrame},
        {"P83 header cut", withTotal(nettest::P83Frame(), 20)},
        {"handshake header cut", shortHandshake},
    };
    // Alone, and by read after a sound one, which is handed on.
    for (bool byRead : {false, true}) {
        if (byRead) HandOnByRead();
        for (const auto& c : cases) {
            evbuffer_drain(in, Left());
            events.clear();
            close = false;
            EXPECT_EQ(Feed(byRead ? p81 + c.bytes : c.bytes), IL2Parse::kBadLayout) << c.name;
            EXPECT_TRUE(close) << c.name;
            const std::vector<std::string> handedOn = {"frame", "msg129@0"};
            EXPECT_EQ(events, byRead ? handedOn : std::vector<std::string>()) << c.name;
        }
    }
}

TEST_F(FrameParserTest, WithoutOnMessageFramesAreConsumedUnexamined) {
    parser.OnMessage = nullptr;
    EXPECT_EQ(Feed(nettest::P81Frame() + nettest::P83Frame()), 0);
    EXPECT_EQ(Left(), 0u);
    EXPECT_TRUE(events.empty());
}

TEST_F(FrameParserTest, SequenceCallbackIsSetOnce) {
    int first = 0, second = 0;
    parser.SetSequenceMsgCallback([&](CMSMessage*) { ++first; });
    parser.SetSequenceMsgCallback([&](CMSMessage*) { ++second; });
    parser.OnSequenceMsg(nullptr);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST_F(FrameParserTest, PushWithEmptyBody) {
    EXPECT_EQ(Feed(nettest::P83Frame()), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"frame", "msg131@0"}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]->getBodyLen(), 0u);
    EXPECT_EQ(messages[0]->getTSNO(), 12u);
    EXPECT_EQ(messages[0]->getSrcAddr(), 0x10000003u);
    EXPECT_EQ(Flux().AppPktHeaderTotalSizeIn.load(), 28u);
}

TEST_F(FrameParserTest, P81WithNameAndUid) {
    std::string frame = nettest::P81Frame([](CMSMessageP81& m) {
        m.setResName("quot");
        m.enableUID();
        m.setUID(0x0102030405060708ull);
        m.setSequenceMsg(true);
        m.setBody("body!", 5);
    });
    EXPECT_EQ(static_cast<uint8_t>(frame[21 + 5]) << 8 | static_cast<uint8_t>(frame[21 + 6]), 34);
    EXPECT_EQ(frame.substr(55, 5), "body!");
    bool sequenceSeen = false;
    parser.SetSequenceMsgCallback([&](CMSMessage*) { sequenceSeen = true; });
    ASSERT_FALSE(GetNetCatClient().IsEnabled());
    EXPECT_EQ(Feed(frame), 0);
    ASSERT_EQ(messages.size(), 1u);
    auto& m = *messages[0];
    std::string name;
    m.getResName(name);
    EXPECT_EQ(name, "quot");
    EXPECT_EQ(m.getUID(), 0x0102030405060708ull);
    EXPECT_EQ(m.getBodyLen(), 5u);
    EXPECT_EQ(m.getAddrType(), static_cast<uint32_t>(Int64Addr));
    EXPECT_EQ(m.getSrcAddr(), 0x10000001u);
    EXPECT_EQ(m.getTotalLen(), frame.size() + 12);
    EXPECT_FALSE(sequenceSeen);  // the relay is off
    EXPECT_EQ(Flux().AppPktHeaderTotalSizeIn.load(), frame.size() - 5);
}

TEST_F(FrameParserTest, VConnControlPacketIsCountedAsSuch) {
    std::string frame = nettest::P81Frame([](CMSMessageP81& m) { m.setVConnCntlRequest(); });
    EXPECT_EQ(Feed(frame), 0);
    EXPECT_EQ(Flux().VConnHBTotalCountIn.load(), 1u);
    EXPECT_EQ(Flux().VConnHBTotalSizeIn.load(), frame.size());
    EXPECT_EQ(Flux().AppPktHeaderTotalSizeIn.load(), 0u);
}

TEST_F(FrameParserTest, ServerHeartbeatOnlyRefreshesTheIdleClock) {
    EXPECT_EQ(Feed(nettest::ServerHeartbeatFrame()), 0);
    EXPECT_EQ(events, std::vector<std::string>{"frame"});
    EXPECT_EQ(Flux().LowPktTotalCountIn.load(), 0u);
}

TEST_F(FrameParserTest, HandshakeAnswer) {
    std::string full("\x00\x00\x00\x00\x05\x06\x07\x08\x01", 9);
    std::string frame = nettest::HandshakeFrame(full);
    EXPECT_EQ(frame.size(), 26u);
    EXPECT_EQ(Feed(frame, 4), 0);
    EXPECT_FALSE(close);
    EXPECT_EQ(events, (std::vector<std::string>{"hs84281096c@4"}));
    EXPECT_EQ(Flux().LowPktTotalCountIn.load(), 1u);
    EXPECT_EQ(Flux().LowPktTotalSizeIn.load(), 26u);
}

TEST_F(FrameParserTest, HandshakeAnswersWithoutAnAddressAreRefused) {
    const std::string refused[] = {
        std::string("\x00\x00\x00\x00\x05\x06\x07\x08", 8),      // no flag byte
        std::string("\x00\x00\x00\x00\x00\x00\x00\x00\x01", 9),  // address 0
        std::string("\x05\x06", 2),
        std::string(),
    };
    for (const std::string& body : refused) {
        evbuffer_drain(in, Left());
        close = false;
        // What follows the refused answer is not handed on.
        EXPECT_EQ(Feed(nettest::HandshakeFrame(body) + nettest::P83Frame()), IL2Parse::kRefusedHandshake)
            << body.size();
        EXPECT_TRUE(close);
    }
    EXPECT_TRUE(events.empty());
}

TEST_F(FrameParserTest, FramesTheClientDoesNotTake) {
    kit::PlatformLogCapture log;
    std::string nodeHeartbeat = nettest::HandshakeFrame("");
    nodeHeartbeat[13] = 0x10;  // HBHeader version 1.0
    std::string otherPush = nettest::P83Frame();
    otherPush[2] = '\x85';
    std::string otherInt32 = nettest::ServerHeartbeatFrame();
    otherInt32[2] = '\x80';
    otherInt32.insert(otherInt32.size() - 1, std::string(11, '\0'));
    PutBe32(otherInt32, 3, static_cast<uint32_t>(otherInt32.size()));
    EXPECT_EQ(Feed(nettest::Int64Frame() + nodeHeartbeat), 0);
    EXPECT_TRUE(events.empty());  // neither notes a receive
    EXPECT_EQ(Feed(otherPush), 0);
    EXPECT_EQ(Feed(otherInt32), 0);
    EXPECT_FALSE(close);
    EXPECT_EQ(events, (std::vector<std::string>{"frame", "frame"}));  // the push and the Int32 frame
    std::string text = log.text();
    EXPECT_NE(text.find("not support the message from AS with Int64 addr"), std::string::npos);
    EXPECT_NE(text.find("not support the heartbeat message from AS Server"), std::string::npos);
    EXPECT_NE(text.find("AS push to client(Push2ClientL2PacketHeader),pkt type:0X85,not implement."),
              std::string::npos);
    EXPECT_NE(text.find("client L2Pkt,pkt type:0X80,not implement."), std::string::npos);
}

TEST_F(FrameParserTest, RelayOnDumpsSequenceMessages) {
    // A local listener on the relay port, when the port is free on this machine.
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(NetCatClient::kDefaultPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool listening = bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    timeval tv{1, 0};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));

    std::vector<uint32_t> seen;
    parser.SetSequenceMsgCallback([&](CMSMessage* m) { seen.push_back(m->getTSNO()); });
    GetNetCatClient().SetEnabled(true);
    std::string stream = nettest::P81Frame([](CMSMessageP81& m) {
        m.setSequenceMsg(true);
        m.setTSNO(5);
    });
    stream += nettest::P81Frame([](CMSMessageP81& m) {
        m.setSequenceMsg(true);
        m.setErrorPkt();
        m.setTSNO(6);
    });
    stream += nettest::P81Frame([](CMSMessageP81& m) { m.setTSNO(7); });
    EXPECT_EQ(Feed(stream), 0);
    GetNetCatClient().SetEnabled(false);
    EXPECT_EQ(seen, std::vector<uint32_t>{5});
    EXPECT_EQ(messages.size(), 3u);
    if (listening) {
        char buf[4096];
        ssize_t n = recv(sock, buf, sizeof(buf), 0);
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(n)).rfind("<<<===TClientParse: {", 0), 0u);
    }
    ::close(sock);
}

namespace {

// What a message says: its headers, names and UID as printed (without the time), and its body.
std::string Describe(CMSMessage& m) {
    std::ostringstream os;
    m.dump(os, "");
    std::string text = os.str();
    text = text.substr(text.find("DEBUG"));
    size_t n = 0;
    const void* body = m.getBodyData(&n);
    return text + "|" + std::string(static_cast<const char*>(body), n);
}

}  // namespace

// A message made in the read's batch, straight from the frame bytes (whole in one read, or joined
// from two), reads exactly like one made the general way, from the frame's parts.
TEST_F(FrameParserTest, BatchMessagesReadLikeGeneralOnes) {
    struct Case {
        const char* what;
        std::string name, bsid;  // zero bytes are written into the frame as they stand
        bool uid;
        std::string body;
    };
    const Case cases[] = {
        {"no names", "", "", false, ""},
        {"short name", "quotes", "", false, "12345"},
        {"name of eight", "abcdefgh", "", false, "x"},
        {"nine and seventeen", "abcdefghi", "0123456789abcdefg", true, "xyz"},
        {"zero inside", std::string("ab\0cdefghijk", 12), std::string("d\0e", 3), false, "b"},
        {"zero first", std::string("\0bcdefghijkl", 12), "", true, ""},
        {"names end the frame", "abcdefghijklmnopq", "rs", false, ""},
    };
    for (const Case& c : cases) {
        std::string frame = nettest::P81Frame([&](CMSMessageP81& m) {
            m.setResNameAndBSID(std::string(c.name.size(), 'n').c_str(),
                                std::string(c.bsid.size(), 'b').c_str());
            if (c.uid) {
                m.enableUID();
                m.setUID(0x0102030405060708ull);
            }
            // Every field of a distinct value in each of its bytes.
            m.setPSNO(0x0A0B0C0D);
            m.setSrcAddr(0x8A9BACBD);
            m.setDestAddr(0xC1D2E3F4);
            m.setTTL(9);
            m.setPriority(true);
            m.setTSNO(0x31415926);
            m.setTempResNameID(0x27182818);
            m.setRetransfer(true);
            m.setRetransferMaxTimes(2);
            m.setRetransferInterval(1);
            m.setUserDefine(0x5A5);
            m.setSequenceMsg(true);
            if (!c.body.empty()) m.setBody(c.body.data(), static_cast<uint32_t>(c.body.size()));
        });
        frame[11] = static_cast<char>(frame[11] | 0x06);            // a CRC mode the receiver does not keep
        frame[21 + 11] = static_cast<char>(frame[21 + 11] | 0x01);  // the sender's own retransfer bit
        frame.replace(43, c.name.size(), c.name);
        frame.replace(43 + c.name.size(), c.bsid.size(), c.bsid);
        messages.clear();
        ASSERT_EQ(Feed(frame), 0) << c.what;
        evbuffer_add(in, frame.data(), 10);
        ASSERT_EQ(parser.ParseL2Frames(in, 0, close, nullptr), 0);
        evbuffer_add(in, frame.data() + 10, frame.size() - 10);
        ASSERT_EQ(parser.ParseL2Frames(in, 0, close, nullptr), 0);
        ASSERT_EQ(messages.size(), 2u) << c.what;
        // The general way: from the frame's parts.
        const auto* f = reinterpret_cast<const uint8_t*>(frame.data());
        const P81Header h = ReadP81Header(f + kL2Int32AddrLen);
        const uint32_t bodyStart = static_cast<uint32_t>(kL2Int32AddrLen) + h.headerLen;
        CMSMessageP81 general(WidenToInt64(ReadL2Int32(f)), h, f + kL2Int32AddrLen + kP81HeaderLen,
                              h.headerLen - static_cast<uint32_t>(kP81HeaderLen), f + bodyStart,
                              static_cast<uint32_t>(frame.size()) - bodyStart - 1);
        // Their headers as held, byte for byte.
        auto heads = [](CMSMessage& m) {
            const P81Header& held = static_cast<CMSMessageP81&>(m).header();
            return std::string(reinterpret_cast<const char*>(&m.l2Header()), sizeof(L2HeaderBlock)) +
                   std::string(reinterpret_cast<const char*>(&held), sizeof(held));
        };
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(Describe(*messages[i]), Describe(general)) << c.what;
            EXPECT_EQ(heads(*messages[i]), heads(general)) << c.what;
        }
        std::string name, bsid;
        messages[0]->getResNameAndBSID(name, bsid);
        EXPECT_EQ(name, c.name.substr(0, c.name.find('\0'))) << c.what;
        EXPECT_EQ(bsid, c.bsid.substr(0, c.bsid.find('\0'))) << c.what;
        EXPECT_EQ(messages[0]->getUID(), c.uid ? 0x0102030405060708ull : 0u) << c.what;
    }
}

// With OnMessages a read's messages come together and borrowed, in frame order: a run of the batch, a
// large frame that came over several reads on its own, and what a handshake answer follows comes
// before it. A message kept with share() outlives the read, later reads and the parser.
TEST_F(FrameParserTest, ReadsAreHandedOnTogetherInFrameOrder) {
    std::vector<std::shared_ptr<CMSMessage>> kept;
    auto parse = std::make_unique<TClientParse>();
    parse->OnHandshakeAnswer = [&](ExAddress, bool, int) { events.push_back("hs"); };
    parse->OnMessages = [&](ReceivedMessages& read, int handle) {
        std::string run = "read@" + std::to_string(handle) + ":";
        for (size_t i = 0; i < read.size(); ++i) {
            size_t n = 0;
            const void* body = read[i].getBodyData(&n);
            run += " " + std::string(static_cast<const char*>(body), std::min<size_t>(n, 3));
            kept.push_back(read.share(i));
        }
        events.push_back(run);
    };
    auto p81 = [](const std::string& body) {
        return nettest::P81Frame([&](CMSMessageP81& m) {
            m.setResName("quotes");
            m.setBody(body.data(), static_cast<uint32_t>(body.size()));
        });
    };
    std::string big = p81("big" + std::string(6000, 'z'));
    std::string handshake = nettest::HandshakeFrame(std::string("\x00\x00\x00\x00\x05\x06\x07\x08\x01", 9));
    std::string first = nettest::P83Frame("aaa") + p81("bbb") + big.substr(0, 100);
    std::string second = big.substr(100) + p81("ccc") + handshake + p81("ddd");
    evbuffer_add_reference(in, first.data(), first.size(), nullptr, nullptr);
    evbuffer_add_reference(in, second.data(), second.size(), nullptr, nullptr);
    ASSERT_EQ(parse->ParseL2Frames(in, 3, close, nullptr), 0);
    EXPECT_EQ(Left(), 0u);
    EXPECT_EQ(events, (std::vector<std::string>{"read@3: aaa bbb", "read@3: big", "read@3: ccc", "hs",
                                                "read@3: ddd"}));
    parse.reset();
    for (int i = 0; i < 20; ++i) Feed(p81("eee") + p81("fff"));  // the fixture's parser, other blocks
    std::vector<std::string> bodies;
    for (auto& m : kept) {
        size_t n = 0;
        const void* body = m->getBodyData(&n);
        bodies.push_back(std::string(static_cast<const char*>(body), std::min<size_t>(n, 3)));
        std::string name;
        if (m->getMsgType() == 0x81) m->getResName(name);
        EXPECT_EQ(name, m->getMsgType() == 0x81 ? "quotes" : "");
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{"aaa", "bbb", "big", "ccc", "ddd"}));
}

// A read handed on together (OnMessages) gives the same messages, receive notes and statistics as one
// handed on message by message, whichever frames it holds.
TEST_F(FrameParserTest, ReadsHandedOnTogetherCountAsFrameByFrame) {
    auto p81 = [](const std::string& name, const std::string& body, bool uid = false) {
        return nettest::P81Frame([&](CMSMessageP81& m) {
            m.setResNameAndBSID(name.c_str(), "desk");
            if (uid) m.enableUID();
            m.setBody(body.data(), static_cast<uint32_t>(body.size()));
        });
    };
    const std::string vconn = nettest::P81Frame([](CMSMessageP81& m) { m.setVConnCntlRequest(); });
    const struct {
        const char* what;
        std::string read;
    } cases[] = {
        {"resource messages only", p81("quotes", "a") + p81("q", "bb", true) + p81("", "")},
        {"a control frame among them", p81("quotes", "a") + vconn + p81("quotes", "c")},
        {"a control frame first", vconn + p81("quotes", "a")},
        {"a push among them", p81("quotes", "a") + nettest::P83Frame("p") + p81("quotes", "c")},
        {"a heartbeat last", p81("quotes", "a") + nettest::ServerHeartbeatFrame()},
    };
    struct Seen {
        std::vector<std::string> messages;
        size_t frameNotes = 0;
        uint64_t headerBytes = 0, vconnCount = 0, vconnBytes = 0;
    };
    auto run = [&](const std::string& read, bool together) {
        Seen seen;
        TClientParse parse;
        if (together) {
            parse.OnMessages = [&](ReceivedMessages& messages, int) {
                for (size_t i = 0; i < messages.size(); ++i) seen.messages.push_back(Describe(messages[i]));
            };
        } else {
            parse.OnMessage = [&](std::shared_ptr<CMSMessage> m, int) {
                seen.messages.push_back(Describe(*m));
            };
        }
        parse.OnFrameReceived = [&](void*) { ++seen.frameNotes; };
        TClientCommunationStat::getInstance().ResetNetworkFlux();
        evbuffer_add(in, read.data(), read.size());
        EXPECT_EQ(parse.ParseL2Frames(in, 0, close, nullptr), 0);
        EXPECT_EQ(Left(), 0u);
        seen.headerBytes = Flux().AppPktHeaderTotalSizeIn.load();
        seen.vconnCount = Flux().VConnHBTotalCountIn.load();
        seen.vconnBytes = Flux().VConnHBTotalSizeIn.load();
        return seen;
    };
    for (const auto& c : cases) {
        const Seen one = run(c.read, false);
        const Seen all = run(c.read, true);
        EXPECT_FALSE(one.messages.empty()) << c.what;
        EXPECT_EQ(all.messages, one.messages) << c.what;
        EXPECT_EQ(all.frameNotes, 1u) << c.what;
        EXPECT_EQ(all.frameNotes, one.frameNotes) << c.what;
        EXPECT_EQ(all.headerBytes, one.headerBytes) << c.what;
        EXPECT_EQ(all.vconnCount, one.vconnCount) << c.what;
        EXPECT_EQ(all.vconnBytes, one.vconnBytes) << c.what;
    }
}

// A parser reads into the block of its last batch once nothing holds it, and never into a block a kept
// message still lies in.
TEST_F(FrameParserTest, BatchBlocksAreReusedOnlyWhenFree) {
    parser.OnMessage = nullptr;
    std::vector<const CMSMessage*> firstOfRead;
    std::shared_ptr<CMSMessage> keep;
    bool keepNext = false;
    parser.OnMessages = [&](ReceivedMessages& read, int) {
        firstOfRead.push_back(&read[0]);
        if (keepNext) keep = read.share(0);
        keepNext = false;
    };
    const std::string frames =
        nettest::P81Frame([](CMSMessageP81& m) { m.writeInt32(7); }) + nettest::P83Frame("x");
    Feed(frames);
    Feed(frames);
    EXPECT_EQ(firstOfRead[0], firstOfRead[1]);
    keepNext = true;
    Feed(frames);
    Feed(frames);
    Feed(nettest::P81Frame([](CMSMessageP81& m) { m.writeInt32(9); }));
    EXPECT_NE(firstOfRead[3], firstOfRead[2]);
    EXPECT_EQ(firstOfRead[2], keep.get());
    int32_t v = 0;
    keep->readInt32(v);
    EXPECT_EQ(v, 7);  // later reads went elsewhere
    keep.reset();
    Feed(frames);
    Feed(frames);
    EXPECT_EQ(firstOfRead[6], firstOfRead[5]);
}

TEST_F(FrameParserTest, LargeFrameBlocksAreReusedOnlyWhenFree) {
    auto frame = [](char fill) {
        return nettest::P81Frame([&](CMSMessageP81& m) {
            const std::string body(20000, fill);
            m.setBody(body.data(), static_cast<uint32_t>(body.size()));
        });
    };
    // Over several chunks, as a socket's reads leave a large frame.
    auto feed = [&](const std::string& f) {
        for (size_t at = 0; at < f.size(); at += 4096)
            evbuffer_add_reference(in, f.data() + at, std::min<size_t>(4096, f.size() - at), nullptr,
                                   nullptr);
        return parser.ParseL2Frames(in, 0, close, nullptr);
    };
    auto body = [](const CMSMessage& m) {
        size_t n = 0;
        const void* data = m.getBodyData(&n);
        return std::string(static_cast<const char*>(data), n);
    };
    const std::string a = frame('a'), b = frame('b'), c = frame('c');
    ASSERT_EQ(feed(a), 0);
    const void* first = messages.back()->getBodyData(nullptr);
    ASSERT_EQ(feed(b), 0);
    EXPECT_NE(messages.back()->getBodyData(nullptr), first);  // the first is held
    messages.erase(messages.begin());
    ASSERT_EQ(feed(c), 0);
    EXPECT_EQ(messages.back()->getBodyData(nullptr), first);  // its message ended: its block is free again
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(body(*messages[0]), std::string(20000, 'b'));
    EXPECT_EQ(body(*messages[1]), std::string(20000, 'c'));
}

// A read's messages are made only when asked for, by whichever thread holds its run: two runs of one
// batch read at once on two threads, after the parser went on to later reads, give the messages the
// frames hold. Whether one goes by the priority queues is read from its frame alike.
TEST_F(FrameParserTest, BatchMessagesAreMadeWhereTheyAreAskedFor) {
    parser.OnMessage = nullptr;
    std::vector<ReceivedMessages::Held> runs;
    std::vector<bool> priorities;
    parser.OnMessages = [&](ReceivedMessages& read, int) {
        for (size_t i = 0; i < read.size(); ++i) priorities.push_back(read.highPriority(i));
        runs.emplace_back();
        read.hold(&runs.back());
    };
    auto p81 = [](const std::string& body, bool high) {
        return nettest::P81Frame([&](CMSMessageP81& m) {
            m.setPriority(high);
            m.setBody(body.data(), static_cast<uint32_t>(body.size()));
        });
    };
    std::string first, second;
    for (int i = 0; i < 200; ++i) {
        first += i % 3 ? p81("a" + std::to_string(i), i % 2) : nettest::P83Frame("a" + std::to_string(i));
        second += p81("b" + std::to_string(i), i % 5 == 0);
    }
    const std::string handshake =
        nettest::HandshakeFrame(std::string("\x00\x00\x00\x00\x05\x06\x07\x08\x01", 9));
    runs.reserve(8);
    ASSERT_EQ(Feed(first + handshake + second), 0);
    ASSERT_EQ(runs.size(), 2u);
    for (int i = 0; i < 5; ++i) Feed(p81("later", false) + nettest::P83Frame("later"));
    ASSERT_EQ(runs.size(), 7u);

    auto read = [](const ReceivedMessages::Held& run, std::vector<std::string>* bodies,
                   std::vector<bool>* high) {
        for (size_t i = 0; i < run.size(); ++i) {
            std::shared_ptr<CMSMessage> m = run.share(i);
            size_t n = 0;
            const void* body = m->getBodyData(&n);
            bodies->emplace_back(static_cast<const char*>(body), n);
            high->push_back(m->isHighPriority());
        }
    };
    std::vector<std::string> bodies[2];
    std::vector<bool> high[2];
    std::thread a(read, std::cref(runs[0]), &bodies[0], &high[0]);
    std::thread b(read, std::cref(runs[1]), &bodies[1], &high[1]);
    a.join();
    b.join();
    ASSERT_EQ(bodies[0].size(), 200u);
    ASSERT_EQ(bodies[1].size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(bodies[0][static_cast<size_t>(i)], "a" + std::to_string(i));
        EXPECT_EQ(bodies[1][static_cast<size_t>(i)], "b" + std::to_string(i));
    }
    high[0].insert(high[0].end(), high[1].begin(), high[1].end());
    priorities.resize(400);
    EXPECT_EQ(high[0], priorities);
}

// Behind a reader that holds every read, the parser keeps making batches; once they outgrow what it
// keeps, the oldest leave it, and every held message still reads as it came.
TEST_F(FrameParserTest, HeldReadsOutliveTheParsersKeptBatches) {
    parser.OnMessage = nullptr;
    std::vector<std::shared_ptr<CMSMessage>> held;
    parser.OnMessages = [&](ReceivedMessages& read, int) {
        for (size_t i = 0; i < read.size(); ++i) held.push_back(read.share(i));
    };
    const std::string body(16000, 'q');
    for (int i = 0; i < 400; ++i) {
        std::string frame = nettest::P81Frame([&](CMSMessageP81& m) {
            m.setBody(body.data(), static_cast<uint32_t>(body.size()));
            m.setTSNO(static_cast<uint32_t>(i));
        });
        ASSERT_EQ(Feed(frame), 0);
    }
    ASSERT_EQ(held.size(), 400u);
    for (size_t i = 0; i < held.size(); ++i) {
        size_t n = 0;
        const void* data = held[i]->getBodyData(&n);
        ASSERT_EQ(std::string(static_cast<const char*>(data), n), body) << i;
        EXPECT_EQ(held[i]->getTSNO(), i);
    }
}

// A stream cut into two chunks at every offset reads the same: a small frame running over the cut joins
// the first chunk's frames, and one that is bad there is still refused after those before it.
TEST_F(FrameParserTest, FramesOverTwoChunksReadTheSameAtEveryCut) {
    auto p81 = [](const std::string& body) {
        return nettest::P81Frame([&](CMSMessageP81& m) {
            m.setResName("quotes");
            m.setBody(body.data(), static_cast<uint32_t>(body.size()));
        });
    };
    const std::string frames[] = {nettest::P83Frame("p0"), p81("m1"), p81("m2"), nettest::P83Frame("p3")};
    std::string stream;
    for (const auto& f : frames) stream += f;
    auto bodies = [&] {
        std::vector<std::string> out;
        for (auto& m : messages) {
            size_t n = 0;
            const void* body = m->getBodyData(&n);
            out.emplace_back(static_cast<const char*>(body), n);
        }
        return out;
    };
    std::string bad = stream;
    const size_t badEnd = frames[0].size() + frames[1].size() + frames[2].size() - 1;
    bad[badEnd] = '\x00';
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        messages.clear();
        evbuffer_add_reference(in, stream.data(), cut, nullptr, nullptr);
        evbuffer_add_reference(in, stream.data() + cut, stream.size() - cut, nullptr, nullptr);
        ASSERT_EQ(parser.ParseL2Frames(in, 0, close, nullptr), 0) << cut;
        EXPECT_FALSE(close);
        EXPECT_EQ(Left(), 0u) << cut;
        EXPECT_EQ(bodies(), (std::vector<std::string>{"p0", "m1", "m2", "p3"})) << cut;

        messages.clear();
        evbuffer_add_reference(in, bad.data(), cut, nullptr, nullptr);
        evbuffer_add_reference(in, bad.data() + cut, bad.size() - cut, nullptr, nullptr);
        EXPECT_EQ(parser.ParseL2Frames(in, 0, close, nullptr), IL2Parse::kBadEndByte) << cut;
        EXPECT_TRUE(close);
        EXPECT_EQ(bodies(), (std::vector<std::string>{"p0", "m1"})) << cut;
        evbuffer_drain(in, evbuffer_get_length(in));
    }
}

// A stream arriving as a socket's reads leave it, one piece per parse, with frames running over the
// pieces: each read's messages go on in one hand-on, the frame begun in the read before among them,
// and every message reads as sent.
TEST_F(FrameParserTest, FramesRunningOverReadsJoinTheNextReadsHandOn) {
    parser.OnMessage = nullptr;
    std::vector<std::string> bodies;
    size_t handOns = 0;
    parser.OnMessages = [&](ReceivedMessages& read, int) {
        ++handOns;
        for (size_t i = 0; i < read.size(); ++i) {
            size_t n = 0;
            const void* body = read[i].getBodyData(&n);
            bodies.emplace_back(static_cast<const char*>(body), n);
        }
    };
    std::string stream;
    std::vector<std::string> sent;
    for (int i = 0; i < 300; ++i) {
        sent.push_back("m" + std::to_string(i) + std::string(static_cast<size_t>(i % 37), 'x'));
        stream += nettest::P81Frame([&](CMSMessageP81& m) {
            m.setResName("quotes");
            m.setBody(sent.back().data(), static_cast<uint32_t>(sent.back().size()));
        });
    }
    constexpr size_t kPiece = 1000;
    size_t reads = 0;
    for (size_t at = 0; at < stream.size(); at += kPiece, ++reads) {
        evbuffer_add_reference(in, stream.data() + at, std::min(kPiece, stream.size() - at), nullptr,
                               nullptr);
        ASSERT_EQ(parser.ParseL2Frames(in, 0, close, nullptr), 0) << at;
    }
    EXPECT_EQ(Left(), 0u);
    EXPECT_EQ(bodies, sent);
    EXPECT_EQ(handOns, reads);
}

namespace {
void* SmallOnlyRealloc(void* p, size_t n) {
    return n > 4096 ? nullptr : realloc(p, n);
}
}  // namespace

// Memory for a read's messages is found before the read is handed on: when it is short, the read's
// messages go on as messages of their own, each reading as sent, and asking for one never fails later
// (on a receive thread that could not report it).
TEST_F(FrameParserTest, ShortMemoryForMessagePlacesFallsBackToOwnMessages) {
    parser.OnMessage = nullptr;
    std::vector<std::string> bodies;
    parser.OnMessages = [&](ReceivedMessages& read, int) {
        for (size_t i = 0; i < read.size(); ++i) {
            size_t n = 0;
            const void* body = read[i].getBodyData(&n);
            bodies.emplace_back(static_cast<const char*>(body), n);
        }
    };
    auto frames = [](int count, const std::string& prefix, std::vector<std::string>* sent) {
        std::string out;
        for (int i = 0; i < count; ++i) {
            sent->push_back(prefix + std::to_string(i));
            out += nettest::P81Frame([&](CMSMessageP81& m) {
                m.setBody(sent->back().data(), static_cast<uint32_t>(sent->back().size()));
            });
        }
        return out;
    };
    std::vector<std::string> sent;
    ASSERT_EQ(Feed(frames(2, "warm", &sent)), 0);  // the parser's block is in place
    const std::string many = frames(150, "m", &sent);
    struct Restore {
        ~Restore() { SetNetReallocForTesting(nullptr); }
    };
    int rc = -1;
    {
        Restore restore;
        SetNetReallocForTesting(&SmallOnlyRealloc);
        rc = Feed(many);
    }
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(Left(), 0u);
    EXPECT_EQ(bodies, sent);
}

// What a batch's message came to hold (a body of its own here) is let go of by the parser's next reads
// into that batch at the latest, whether or not they reach its place, and by the parser's end.
TEST_F(FrameParserTest, BatchMessagesLetGoOfWhatTheyHeldByTheNextReads) {
    struct CountedBody : CMSMessageBody {
        explicit CountedBody(int* ended) : m_ended(ended) {}
        ~CountedBody() override { ++*m_ended; }
        int* m_ended;
    };
    int ended = 0;
    auto parse = std::make_unique<TClientParse>();
    std::vector<size_t> replace;  // the messages of the next read that get a body of their own
    parse->OnMessages = [&](ReceivedMessages& read, int) {
        for (size_t i : replace)
            if (i < read.size()) read[i].shareBody(std::make_shared<CountedBody>(&ended));
        replace.clear();
        for (size_t i = 0; i < read.size(); ++i) read[i].getBodyLen();
    };
    auto frames = [](int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += nettest::P81Frame([](CMSMessageP81& m) { m.writeInt32(1); });
        return out;
    };
    auto feed = [&](const std::string& bytes) {
        evbuffer_add(in, bytes.data(), bytes.size());
        return parse->ParseL2Frames(in, 0, close, nullptr);
    };
    replace = {0, 4};
    ASSERT_EQ(feed(frames(5)), 0);
    EXPECT_EQ(ended, 0);
    ASSERT_EQ(feed(frames(2)), 0);  // the same batch again: place 0 made anew, place 4 not reached
    EXPECT_EQ(ended, 2);
    replace = {1};
    ASSERT_EQ(feed(frames(3)), 0);
    parse.reset();
    EXPECT_EQ(ended, 3);
}
