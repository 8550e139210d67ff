/*
 * Checks the P80 to P85 messages by their frame bytes and sizes, their field limits, and what
 * replies, clones and failures leave behind. A frame is an L2 header, a message header with its
 * optional fields, the body and one end byte, 0xE0, so expected lengths are sums of these parts.
 * The L2 header takes 33 bytes with 64-bit addresses, 21 with 32-bit ones, 15 in the
 * single-address form and 13 with none. A message is filled in host order, may be narrowed, is
 * turned to network order and is then serialised into a buffer that the caller frees.
 */
#include <event2/buffer.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "NetTestUtil.h"
#include "tests/kit/LogCapture.h"
#include "net/CMSMessageP80.h"
#include "net/CMSMessageP81.h"
#include "net/CMSMessageP83.h"
#include "net/CMSMessageP84.h"
#include "net/CMSMessageP85.h"
#include "net/MsgHeadConverter.h"
#include "net/NetAlloc.h"
#include "net/StringUtil.h"

using namespace HalvexBase;
using nettest::Spaced;
using nettest::BodyHex;

using nettest::V;

namespace {

// Serialises a message as it stands and returns its bytes as hex, so the caller must already have
// put it in network order. EXPECT is used because ASSERT cannot return from a function that gives
// a value.
std::string Frame(CMSMessage& m) {
    void* bytes = nullptr;
    size_t len = 0;
    EXPECT_TRUE(m.SerializeMessage(&bytes, &len));
    std::string hex = HexDump(bytes, len);
    free(bytes);
    return hex;
}

}  // namespace

TEST(MessageTest, NewMessagesOfEveryKind) {
    CMSMessageP80 p80;
    CMSMessageP85 p85;
    CMSMessageP81 p81;
    CMSMessageP84 p84;
    CMSMessageP83 p83;
    const struct {
        CMSMessage* m;
        uint32_t type, form, total;
    } cases[] = {
        {&p80, 0x80, Int64Addr, 45}, {&p85, 0x85, Int64Addr, 45},       {&p81, 0x81, Int64Addr, 56},
        {&p84, 0x84, Int64Addr, 56}, {&p83, 0x83, SingleInt32Addr, 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.m->l2Header().raw[0], 0xB0);
        EXPECT_EQ(c.m->l2Header().raw[2], c.type);
        EXPECT_EQ(c.m->getMsgType(), c.type);
        EXPECT_EQ(c.m->getAddrType(), c.form);
        // An empty message is L2 header, message header and end byte: 33 + 11 + 1 = 45 for P80 and
        // P85, 33 + 22 + 1 = 56 for P81 and P84, 15 + 12 + 1 = 28 for P83.
        EXPECT_EQ(c.m->getTotalLen(), c.total);
        EXPECT_FALSE(c.m->isHighPriority());
        // The single-address form is left out here, since its short L2 header does not store a TTL
        // that can be set.
        if (c.form == Int64Addr) {
            EXPECT_EQ(c.m->getTTL(), 15u);
            EXPECT_EQ(CrcModeOf(c.m->l2Header().int64.ttlWord), 1u);
        }
    }
    EXPECT_EQ(p80.getDealType(), 5u);
    EXPECT_EQ(p81.getDealType(), 4u);
    EXPECT_EQ(V(p84.header().transferType), 0x6C408000u);
    EXPECT_EQ(V(p84.header().retransferFlag), 0x70);
    EXPECT_EQ(p83.getDealType(), 5u);  // base answer
    EXPECT_TRUE(p80.isHighWave());
}

// Follows one request from its setters to the exact bytes of its frame, including the change from
// 64-bit to 32-bit addresses.
TEST(MessageTest, P81RequestFrameBytes) {
    CMSMessageP81 m;
    m.setPSNO(0x01020304);
    m.setSrcAddr(0x0A000001);
    m.setDestAddr(0x0B000002);
    m.setResName("ABC");
    std::string name;
    m.getResName(name);
    // Resource names are stored in lower case, so "ABC" and "abc" give the same frame.
    EXPECT_EQ(name, "abc");
    EXPECT_EQ(V(m.header().resNameLen), 3);
    m.enableUID();
    m.setUID(0x0102030405060708ull);
    m.setBody("0123456789", 10);
    // The header length counts the name and the UID: 22 + 3 + 8 = 33. With 10 body bytes the
    // message is 43 long, and 33 bytes of L2 header and the end byte make 77.
    EXPECT_EQ(V(m.header().headerLen), 33);
    EXPECT_EQ(V(m.header().len), 43u);
    EXPECT_EQ(m.getTotalLen(), 77u);
    std::string error;
    ASSERT_TRUE(m.toInt32AddrHeader(error));
    // Both addresses shrink and the L2 header goes from 33 to 21 bytes, so the total drops by 12
    // to 65, which is the 00000041 in the frame below.
    EXPECT_EQ(m.getTotalLen(), 65u);
    // Narrowing a message twice succeeds and must not take off another 12 bytes.
    ASSERT_TRUE(m.toInt32AddrHeader(error));  // already narrow
    m.getHeadConverter()->toNet();
    // Numbers stand in network order, but the UID keeps its host byte order: 0x0102030405060708
    // appears as 08 down to 01. The byte 69 is the retransfer flag with its lowest bit set for the
    // wire; toHost() brings it back to 68.
    EXPECT_EQ(Frame(m), Spaced("B05081"
                               "00000041"
                               "01020304"
                               "F000"
                               "0A000001"
                               "0B000002"
                               "10"
                               "0000002B"
                               "0021"
                               "2C108000"
                               "69"
                               "00000000"
                               "03"
                               "00"
                               "00000000"
                               "616263"
                               "0807060504030201"
                               "30313233343536373839"
                               "E0"));
    m.getHeadConverter()->toHost();
    EXPECT_EQ(V(m.header().retransferFlag), 0x68);
    EXPECT_EQ(m.getSrcAddr(), 0x0A000001u);
}

TEST(MessageTest, P81Fields) {
    auto a = CMSMessageP81::create();
    auto b = CMSMessageP81::create();
    // Sequence numbers come from a shared counter, so this holds only while nothing else creates a
    // message between the two calls.
    EXPECT_EQ(b->getPSNO(), a->getPSNO() + 1);
    a->setRetransferMaxTimes(7);
    // The field keeps the low bits of what is set: 7 comes back as 3, and likewise 0x1F becomes 15
    // in the user field below.
    EXPECT_EQ(a->getRetransferMaxTimes(), 3);
    a->setRetransferInterval(2);
    EXPECT_EQ(a->getRetransferInterval(), 2);
    a->setUserDefine(0x1F);
    EXPECT_EQ(a->getUserDefine(), 15u);
    a->setTempResNameID(0x81ABCDEF);
    EXPECT_EQ(a->getTempResNameID(), 0x81ABCDEFu);
    CMSMessageP84 p84;
    p84.setTempResNameID(0x81ABCDEF);
    // P84 also sets bit 0x02000000 in the id, so 0x81 at the top becomes 0x83, where P81 gives the
    // value back unchanged.
    EXPECT_EQ(p84.getTempResNameID(), 0x83ABCDEFu);
    auto cntl = CMSMessageP81::createCntl();
    EXPECT_TRUE(cntl->isVConnRequest());
    EXPECT_TRUE(cntl->isCtrlPkt());
    a->setResNameAndBSID("Res", "BS");
    // Name and BSID follow the fixed header: 22 + 3 + 2 = 27, and the frame is 33 + 27 + 1 = 61.
    EXPECT_EQ(V(a->header().headerLen), 27);
    EXPECT_EQ(a->getTotalLen(), 61u);
    // A name that does not fit its 8-bit length is refused.
    a->setResName(std::string(300, 'n').c_str());
    std::string name, bsid;
    a->getResNameAndBSID(name, bsid);
    EXPECT_EQ(name, "res");
    EXPECT_EQ(bsid, "bs");
    // The refused name of 300 letters leaves the old name, the BSID and the lengths as they were.
    EXPECT_EQ(V(a->header().headerLen), 27);
}

TEST(MessageTest, AddressFormsWithoutAddresses) {
    CMSMessageP81 m;
    // The form byte is changed directly, because no setter is used to make a message without
    // addresses.
    m.l2Header().raw[1] = 0x10;  // NoAddr
    std::string error;
    EXPECT_FALSE(m.toInt32AddrHeader(error));
    EXPECT_EQ(error, "the L2 header has no address");
    CMSMessageP81 s;
    s.l2Header().raw[1] = 0xD0;
    error.clear();
    EXPECT_FALSE(s.toInt32AddrHeader(error));
    EXPECT_EQ(error, "the L2 header has no address");
    // A failed conversion must leave the message whole, so the total is still that of an empty
    // P81.
    EXPECT_EQ(s.getTotalLen(), 56u);
}

TEST(MessageTest, P84NarrowsToTheSingleForm) {
    CMSMessageP84 m;
    m.setSrcAddr(0x12345678);
    m.setBody("xy", 2);
    std::string error;
    ASSERT_TRUE(m.toInt32AddrHeader(error));
    EXPECT_EQ(m.getAddrType(), static_cast<uint32_t>(SingleInt32Addr));
    EXPECT_EQ(m.l2Header().raw[2], 0x83);
    // The body makes 56 + 2 = 58 bytes, and the L2 header shrinks from 33 to 15. The type byte
    // turns from 0x84 into 0x83 along with the form, so code that looks at the type must expect
    // the change.
    EXPECT_EQ(m.getTotalLen(), 58u - 18u);
    EXPECT_EQ(m.getSrcAddr(), 0x12345678u);
    void* bytes;
    size_t len;
    ASSERT_TRUE(m.SerializeMessage(&bytes, &len));
    EXPECT_EQ(len, 40u);
    free(bytes);
}

TEST(MessageTest, AddressesTtlAndPriority) {
    CMSMessageP81 wide;
    wide.setSrcAddr(0x500000001ull);
    EXPECT_EQ(wide.getSrcAddr(), 0x500000001ull);
    std::string error;
    wide.toInt32AddrHeader(error);
    // Once the header is narrow, the upper half of an address is dropped without an error:
    // 0x700000002 is kept as 2.
    wide.setSrcAddr(0x700000002ull);
    EXPECT_EQ(wide.getSrcAddr(), 2u);

    wide.setTTL(1);
    wide.decreaseTTL();
    // The second call finds the TTL at 0 and must leave it there; wrapping round would bring a
    // dead message back to life.
    wide.decreaseTTL();
    EXPECT_EQ(wide.getTTL(), 0u);
    EXPECT_FALSE(wide.isTTLAlive());
    wide.setTTL(0x1F);
    EXPECT_EQ(wide.getTTL(), 15u);
    wide.setPriority(true);
    EXPECT_TRUE(wide.isHighPriority());

    CMSMessageP83 push;
    push.setTTL(0);
    // The single-address form counts as alive whatever TTL is set. Setting the priority must not
    // write into its header either, hence the comparison of the raw bytes.
    EXPECT_TRUE(push.isTTLAlive());
    L2HeaderBlock before = push.l2Header();
    push.setPriority(true);
    EXPECT_FALSE(push.isHighPriority());
    EXPECT_EQ(memcmp(before.raw, push.l2Header().raw, sizeof(before.raw)), 0);
}

TEST(MessageTest, SingleFormDestinationIsLoggedAndRefused) {
    // The capture must exist before the calls that log.
    kit::PlatformLogCapture log;
    CMSMessageP83 push;
    push.setSrcAddr(0xAABBCCDD);
    L2HeaderBlock before = push.l2Header();
    EXPECT_EQ(push.getDestAddr(), 0u);
    push.setDestAddr(5);
    EXPECT_EQ(memcmp(before.raw, push.l2Header().raw, sizeof(before.raw)), 0);
    std::string text = log.text();
    EXPECT_NE(text.find("WARN  Address type Single32Addr has no dest address property (CMSMessage.cpp)"),
              std::string::npos);
    EXPECT_NE(text.find("P83 not suport set Dest addr"), std::string::npos);
}

TEST(MessageTest, ReplyToP81) {
    CMSMessageP81 req;
    req.setPSNO(99);
    req.setSrcAddr(0xA);
    req.setDestAddr(0xB);
    req.setDealType(2);
    req.setTTL(3);
    req.setResName("res");
    req.setVConnID(0x1234);
    // Gives the request a body, so that the reply's empty body below shows it was not carried
    // over.
    req.writeUInt32(5);
    auto reply = req.createReply();
    EXPECT_EQ(reply->getSrcAddr(), 0xBu);
    EXPECT_EQ(reply->getDestAddr(), 0xAu);
    EXPECT_EQ(reply->getPSNO(), 99u);
    EXPECT_EQ(reply->getPacketType(), static_cast<uint32_t>(PktAnswer));
    EXPECT_EQ(reply->getDeliverType(), 1u);
    EXPECT_EQ(reply->getDealType(), 2u);
    EXPECT_EQ(reply->getTTL(), 3u);
    EXPECT_EQ(reply->getVConnID(), 0x1234u);
    EXPECT_EQ(reply->getBodyLen(), 0u);
    // The resource name does go with the reply, which adds its 3 bytes to the empty 56.
    EXPECT_EQ(reply->getTotalLen(), 56u + 3u);
    // createReply() changes the request as well: the reply leaves with the TTL of 3 and the
    // request ends up with 15. A caller that still needs the old TTL must read it first.
    EXPECT_EQ(req.getTTL(), 15u);
    EXPECT_FALSE(reply->isAckPkt());

    req.setSequenceMsg(true);
    // A reply to a sequence message also serves as its acknowledgement.
    EXPECT_TRUE(req.createReply()->isAckPkt());

    auto err = req.makeErrorReply(-7, "坏了");
    err->seekBody(false);
    int16_t code = 0;
    std::string text;
    err->readErrorInfo(code, text);
    EXPECT_EQ(code, -7);
    EXPECT_EQ(text, "坏了");
    auto gone = req.makeVConnNotExistReply();
    EXPECT_TRUE(gone->isErrorPkt());
    EXPECT_TRUE(gone->isResetVConnPkt());
    auto ack = req.makeAckReply();
    EXPECT_EQ(ack->getPacketType(), 0u);
    EXPECT_TRUE(ack->isAckPkt());
    EXPECT_TRUE(req.makeDuplicateReply()->isDuplicatePkt());

    code = 1;
    text = "keep";
    req.seekBody(false);
    // For a packet that is not an error, both output arguments keep their old values, so a caller
    // should set them beforehand.
    req.readErrorInfo(code, text);  // not an error packet
    EXPECT_EQ(code, 1);
    EXPECT_EQ(text, "keep");
}

TEST(MessageTest, ReplyAndCloneOfOtherKinds) {
    auto p85 = CMSMessageP85::create(17);
    EXPECT_EQ(p85->getCmdID(), 17);
    auto r85 = p85->createReply();
    EXPECT_EQ(r85->getMsgType(), 0x85u);
    EXPECT_EQ(r85->getPacketType(), static_cast<uint32_t>(PktAnswer));
    std::unique_ptr<CMSMessage> c85(p85->clone());
    EXPECT_NE(dynamic_cast<CMSMessageP85*>(c85.get()), nullptr);

    CMSMessageP84 p84;
    p84.setResName("q");
    std::unique_ptr<CMSMessage> c84(p84.clone());
    // A P84 is cloned as a P81 object whose header still says 0x84. Use getMsgType() to tell such
    // messages apart, not the C++ type.
    EXPECT_EQ(dynamic_cast<CMSMessageP84*>(c84.get()), nullptr);
    EXPECT_NE(dynamic_cast<CMSMessageP81*>(c84.get()), nullptr);
    EXPECT_EQ(c84->getMsgType(), 0x84u);
    EXPECT_TRUE(c84->isSequenceMsg());

    kit::PlatformLogCapture log;
    CMSMessageP83 p83;
    EXPECT_EQ(p83.createReply(), nullptr);
    EXPECT_NE(log.text().find("ERROR unsuport reply P83 message"), std::string::npos);
}

TEST(MessageTest, CloneSharesTheBody) {
    CMSMessageP81 m;
    m.setBody("abc", 3);
    std::shared_ptr<CMSMessage> clone = m.cloneShared();
    clone->seekBody(true);
    clone->appendBody("d", 1);
    // Read through the original: the byte appended to the clone shows up here, because both hold
    // the same body. Changing a clone's body therefore changes the message it came from.
    EXPECT_EQ(BodyHex(m), "61 62 63 64 ");

    CMSMessageP83 fromP81(m);
    EXPECT_EQ(fromP81.getBodyLen(), 4u);
    // A P83 built from a P81 gets its own, shorter headers: 28 bytes when empty plus the 4 of the
    // body.
    EXPECT_EQ(fromP81.getTotalLen(), 32u);
}

TEST(MessageTest, SerializeInNetworkOrderAndToEvBuffer) {
    CMSMessageP81 m;
    m.setBody("hello", 5);
    std::string error;
    m.toInt32AddrHeader(error);
    m.toNetOrder();
    m.toNetOrder();  // once only
    void* bytes;
    size_t len;
    ASSERT_TRUE(m.SerializeMessage(&bytes, &len));
    // Narrow L2 header, P81 header, body and end byte make 49. A second conversion that was not
    // ignored would swap the fields back to host order.
    EXPECT_EQ(len, 21u + 22u + 5u + 1u);
    EXPECT_EQ(static_cast<uint8_t*>(bytes)[len - 1], 0xE0);
    evbuffer* ev = nullptr;
    ASSERT_TRUE(m.SerializeToEvBuffer(&ev));
    ASSERT_EQ(evbuffer_get_length(ev), len);
    EXPECT_EQ(memcmp(evbuffer_pullup(ev, -1), bytes, len), 0);
    evbuffer_free(ev);
    free(bytes);
}

TEST(MessageTest, NoAddrFormSerialisesWithAWarning) {
    kit::PlatformLogCapture log;
    CMSMessageP80 m;
    m.l2Header().raw[1] = 0x10;
    void* bytes;
    size_t len;
    ASSERT_TRUE(m.SerializeMessage(&bytes, &len));
    // The length follows the changed form, 13 + 11 + 1 = 25, although the total in the header was
    // still set for 64-bit addresses. The odd form is logged and does not stop the message.
    EXPECT_EQ(len, 13u + 11u + 1u);
    free(bytes);
    std::string text = log.text();
    EXPECT_NE(text.find("WARN  unsuport L2PacketHeader: {"), std::string::npos);
    EXPECT_NE(text.find("} DEBUG L2Ver:1.0,AddrType:NoAddr;"), std::string::npos);
}

namespace {
// Number of allocations that may still succeed. LimitedRealloc lowers it on each call, so a test
// has to set it again before each run it measures.
int g_allowedAllocs = 0;
void* LimitedRealloc(void* p, size_t n) {
    return g_allowedAllocs-- > 0 ? realloc(p, n) : nullptr;
}
}  // namespace

TEST(MessageTest, AllocationFailureFailsSerialisation) {
    CMSMessageP81 m;
    m.setBody("abcdef", 6);
    for (int allowed : {0, 1}) {
        // 0: the frame block itself fails; 1: the frame is sized too small and growing it fails.
        if (allowed == 1) m.l2Header().noAddr.totalLen = 10;
        g_allowedAllocs = allowed;
        SetNetReallocForTesting(&LimitedRealloc);
        // Both start with values that failure must replace; with null and 0 the checks below would
        // prove nothing.
        void* bytes = reinterpret_cast<void*>(1);
        size_t len = 7;
        bool ok = m.SerializeMessage(&bytes, &len);
        evbuffer* ev = nullptr;
        g_allowedAllocs = allowed;
        bool evOk = m.SerializeToEvBuffer(&ev);
        // The hook is global, so the normal allocator has to be back before anything else
        // allocates through it.
        SetNetReallocForTesting(nullptr);
        EXPECT_FALSE(ok) << allowed;
        EXPECT_EQ(bytes, nullptr);
        EXPECT_EQ(len, 0u);
        EXPECT_FALSE(evOk);
        EXPECT_EQ(ev, nullptr);
    }
}

TEST(MessageTest, DumpText) {
    CMSMessageP81 m;
    m.setResName("r");
    m.setBody("0123456789", 10);
    std::ostringstream os;
    m.dump(os, "pre");
    std::string text = os.str();
    EXPECT_EQ(text.rfind("pre {", 0), 0u);
    EXPECT_NE(text.find("} DEBUG L2Ver:1.0,AddrType:Int64Addr;TTL:15,Priority:Normal,NotCalcCrc32,"),
              std::string::npos);
    // The header is 22 + 1 = 23 bytes with the one-letter name, and 33 with the body of 10.
    EXPECT_NE(text.find("P81Header={ver:1.0, Len:33 HeaderLen:23 TransferType=[ PacketType:Request"),
              std::string::npos);
    EXPECT_NE(text.find("{ResName:r,BSID:,VConnID:R0V0G0S0A0|R-0}{Body Len:10}"), std::string::npos);
    // The upper four bits of the first number give R and its low part A. The second is split into
    // its top byte, 0x81 = 129, and the remaining 24 bits, 7.
    EXPECT_EQ(addrToText({0x10000005, 0x81000007}), "R1V0G0S0A5|(129-7)");
    // The top bit of the lower half selects the letter: set gives W, clear gives R as in the "R-0"
    // above.
    EXPECT_EQ(vconnIdToText((0x10000005ull << 32) | 0x80000009u), "R1V0G0S0A5|W-9");
}

// Turning the UID on is a change of its own: a message sent without a later body change still frames
// its UID inside its length.
TEST(MessageTest, UidWithoutABodyChangeStaysInsideTheFrame) {
    CMSMessageP81 m;
    m.setResName("quotes");
    m.enableUID();
    m.setUID(42);
    // There is no body, so both lengths must be 22 + 6 + 8 = 36. If the message length were left
    // at 28, the UID would lie beyond the stated end.
    EXPECT_EQ(V(m.header().len), V(m.header().headerLen));
    void* bytes = nullptr;
    size_t len = 0;
    ASSERT_TRUE(m.SerializeMessage(&bytes, &len));
    free(bytes);
    EXPECT_EQ(len, m.getTotalLen());
    EXPECT_EQ(len, 33u + 22u + 6u + 8u + 1u);
}
