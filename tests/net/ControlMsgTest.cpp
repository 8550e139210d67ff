/*
 * Pins the wire bytes, length arithmetic, reply rules, traffic counters and session forwarding of
 * the net control messages. Frames are compared as hex text in network order, while getters are
 * read in host order, so each frame check converts the head and then restores it. The statistics
 * test works on a process-wide singleton and therefore resets it before reading absolute counts.
 */
#include <gtest/gtest.h>

#include "net/ClientHandshakeMsg.h"
#include "net/ClientHeartbeatMsg.h"
#include "net/ClientSession.h"
#include "net/GlobalTimer.h"
#include "net/HeartbeatMsg.h"
#include "net/MsgHeadConverter.h"
#include "net/StringUtil.h"
#include "net/TClientCommunationStat.h"
#include "NetTestUtil.h"

using namespace HalvexBase;
using nettest::Spaced;

using nettest::V;

namespace {

// Leaves the message in host order again, so its getters stay usable after the dump. The
// serialized buffer belongs to the caller and is released with free.
std::string NetFrame(CMSMessage& m) {
    m.getHeadConverter()->toNet();
    void* bytes = nullptr;
    size_t len = 0;
    EXPECT_TRUE(m.SerializeMessage(&bytes, &len));
    std::string hex = HexDump(bytes, len);
    free(bytes);
    m.getHeadConverter()->toHost();
    return hex;
}

}  // namespace

TEST(ControlMsgTest, HeartbeatFrames) {
    HeartbeatMsg node;
    node.setSrcAddr(0x10000005);
    node.setDestAddr(0x10000000);
    ClientHeartbeatMsg client;
    client.setSrcAddr(0x10000005);
    client.setDestAddr(0x10000000);
    ClientHandshakeMsg handshake;
    const struct {
        CMSMessage* m;
        // The four bytes after the first three hold the total length, counting the whole frame
        // through the closing E0: 0x25 is 37 bytes, 0x19 is 25 and 0x11 is 17.
        const char* frame;
    } cases[] = {
        {&node,
         "B09001"
         "00000025"
         "00000000"
         "FA00"
         "1000000500000000"
         "1000000000000000"
         "00000000"
         "100003"
         "E0"},
        {&client,
         "B05001"
         "00000019"
         "00000000"
         "F000"
         "10000005"
         "10000000"
         "100003"
         "E0"},
        {&handshake,
         "B01001"
         "00000011"
         "00000000"
         "F000"
         "000003"
         "E0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NetFrame(*c.m), Spaced(c.frame));
        EXPECT_EQ(c.m->getMsgType(), 1u);
        EXPECT_TRUE(c.m->isCtrlPkt());
    }
}

TEST(ControlMsgTest, LengthsConversionAndReplies) {
    ClientHandshakeMsg h;
    h.updateBodyLen(9);
    // The bare handshake is 17 bytes, so 17 + 9 = 26; the inner header length grows alike, 3 + 9 =
    // 12.
    EXPECT_EQ(h.getTotalLen(), 26u);
    EXPECT_EQ(V(h.hbHeader().len), 12);
    EXPECT_EQ(h.createReply(), nullptr);

    ClientHeartbeatMsg c;
    c.toNetOrder();
    // A second swap would undo the first, and toHostOrder would then leave 25 as 0x19000000 on a
    // little-endian host.
    c.toNetOrder();  // converts once
    c.toHostOrder();
    EXPECT_EQ(c.getTotalLen(), 25u);
    EXPECT_EQ(V(c.hbHeader().len), 3);

    HeartbeatMsg req;
    req.setSrcAddr(0xA);
    req.setDestAddr(0xB);
    req.setPSNO(42);
    req.setTTL(4);
    req.writeUInt8(1);
    auto reply = req.createReply();
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->getSrcAddr(), 0xBu);
    EXPECT_EQ(reply->getDestAddr(), 0xAu);
    EXPECT_EQ(reply->getPSNO(), 42u);
    EXPECT_EQ(reply->getTTL(), 4u);
    EXPECT_TRUE(reply->isHighPriority());
    // The request's one body byte is not carried over, so the reply is a bare 37-byte frame.
    EXPECT_EQ(reply->getBodyLen(), 0u);
    EXPECT_EQ(reply->getTotalLen(), 37u);
    // The reply takes the TTL of 4, while the request itself ends up at 15.
    EXPECT_EQ(req.getTTL(), 15u);
}

TEST(StatisticsTest, CountsAndText) {
    auto& stat = TClientCommunationStat::getInstance();
    stat.ResetNetworkFlux();
    const CommunationFlux& f = *stat.GetNetworkFlux();
    uint32_t now = GetGlobalTimerNow();
    // Allows the one-second timer to tick between the reset and this reading.
    EXPECT_GE(f.LastActiveTimeIn.load(), now - 1);
    EXPECT_EQ(f.LowPktTotalCountIn.load(), 0u);

    stat.AddVConnHB(false, 40);
    EXPECT_EQ(f.VConnHBTotalCountOut.load(), 1u);
    EXPECT_EQ(f.VConnHBTotalSizeOut.load(), 40u);
    // One outbound VConnHB also counts as a low-level packet and as a PhyHB, each with the same 40
    // bytes.
    EXPECT_EQ(f.LowPktTotalCountOut.load(), 1u);
    EXPECT_EQ(f.LowPktTotalSizeOut.load(), 40u);
    EXPECT_EQ(f.PhyHBTotalCountOut.load(), 1u);
    EXPECT_EQ(f.PhyHBTotalSizeOut.load(), 40u);
    stat.AddPhyHB(true, 26);
    stat.AddAppPktHeader(true, 28);
    stat.AddPhyHBOut(25);
    // Two inbound calls were made, yet just one of them counts as a packet.
    EXPECT_EQ(f.LowPktTotalCountIn.load(), 1u);
    EXPECT_EQ(f.AppPktHeaderTotalSizeIn.load(), 28u);
    EXPECT_EQ(f.PhyHBTotalCountOut.load(), 2u);

    uint32_t stamp = stat.createStamp();
    stat.ResetNetworkFlux();
    // The reset clears counters in place, so f stays valid, but keeps the stamp.
    EXPECT_EQ(stat.createStamp(), stamp);
    std::string text = TClientCommunationStat::NetworkFluxToString(f);
    // rfind with position 0 matches at the start alone, making this a prefix check.
    EXPECT_EQ(text.rfind("CreateTime:" + std::to_string(f.CreateTime.load()) + " LastActiveTimeOut:", 0), 0u);
    EXPECT_NE(text.find(" LowPktTotalCountOut:0 LowPktTotalCountIn:0 "), std::string::npos);
    EXPECT_NE(text.find(" AppPktHeaderTotalSizeOut:0 AppPktHeaderTotalSizeIn:0"), std::string::npos);
}

namespace {
struct FakeService : IMessageService {
    int posted = 0;
    // Returns the running call count, so a first forwarded post gives 1, distinct from the -1 of a
    // session without a service.
    int postMessage(const std::shared_ptr<CMSMessage>&) override { return ++posted; }
};
}  // namespace

TEST(SessionTest, ForwardsToItsService) {
    FakeService service;
    ClientSession session(0x1234, &service);
    EXPECT_EQ(session.getAddress(), 0x1234u);
    EXPECT_EQ(session.postMessage(nullptr), 1);
    ClientSession orphan(1, nullptr);
    EXPECT_EQ(orphan.postMessage(nullptr), -1);
}
