/*
 * Pins down the binary layout of the packet headers, their byte-order conversion, the change
 * between address widths, and the text of the dump functions. Records are filled in host order by
 * the Init functions, changed by ToNet and back by ToHost. Layout checks compare hex text, with
 * NetBytes producing the actual bytes and SpacedInner bringing the expected ones into the same
 * form. The conversion tests also follow the length fields, which have to change along with the
 * header size.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "net/InnerMsg.h"
#include "net/StringUtil.h"
#include "NetTestUtil.h"

using namespace HalvexBase;

using nettest::V;

namespace {

// Takes the record by value, so the swap to network order leaves the caller's record in host
// order.
template <typename T>
std::string NetBytes(T record) {
    ToNet(record);
    return HexDump(&record, sizeof(record));
}

// Puts a space after each pair of digits, the last one included, as HexDump does: "B090" becomes
// "B0 90 ". A lone digit at the end would be dropped.
std::string SpacedInner(const std::string& compact) {
    std::string out;
    for (size_t i = 0; i + 1 < compact.size(); i += 2) out += compact.substr(i, 2) + " ";
    return out;
}

}  // namespace

TEST(InnerMsgTest, InitialRecordsOnTheWire) {
    L2PacketHeaderInt64 i64;
    L2PacketHeaderInt32 i32;
    L2PacketHeaderNoAddr none;
    Push2ClientL2PacketHeader single;
    HBHeader hb;
    NodeMsgHeader node;
    P81Header p81;
    P83Header p83;
    InitL2Header(i64);
    InitL2Header(i32);
    InitL2Header(none);
    InitL2Header(single);
    InitHBHeader(hb);
    InitNodeMsgHeader(node);
    InitP81Header(p81);
    InitP83Header(p83);
    // Where a header carries a length, its initial value is the size of the header alone: 0x21 is
    // the 33 bytes of the Int64 record, 0x15 the 21 of the Int32 one, 0x16 the 22 of P81. Adding a
    // field therefore changes both the length and the bytes that follow.
    const struct {
        std::string got, want;
    } cases[] = {
        {NetBytes(i64),
         "B09000"
         "00000021"
         "00000000"
         "F200" +
             std::string(40, '0')},
        {NetBytes(i32),
         "B05000"
         "00000015"
         "00000000"
         "F000"
         "00000000"
         "00000000"},
        {NetBytes(none), "B010000000000D00000000F000"},
        {NetBytes(single), "B0D0830000000F0000000000000000"},
        {NetBytes(hb), "100003"},
        {NetBytes(node), "100000000B00002C008000"},
        {NetBytes(p81),
         "1000000016"
         "0016"
         "2C008000"
         "69"
         "00000000"
         "00"
         "00"
         "00000000"},
        {NetBytes(p83), "694080000000000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, SpacedInner(c.want));
}

TEST(InnerMsgTest, Int64AddressCarriesOnlyLow32Bits) {
    L2PacketHeaderInt64 h;
    InitL2Header(h);
    h.srcAddr = (5ull << 32) | 0xC0A80A01u;
    ToNet(h);
    // The address starts after 3 + 4 + 4 + 2 = 13 bytes. Its low half is sent first and the high
    // half goes out as zero, so the 5 in the upper word is lost and does not come back in host
    // order.
    EXPECT_EQ(HexDump(reinterpret_cast<uint8_t*>(&h) + 13, 8), "C0 A8 0A 01 00 00 00 00 ");
    ToHost(h);
    EXPECT_EQ(V(h.srcAddr), 0xC0A80A01u);
}

TEST(InnerMsgTest, CrcIsClearedOnlyForModeTwo) {
    for (uint32_t mode = 0; mode < 4; ++mode) {
        L2PacketHeaderInt64 h;
        InitL2Header(h);
        h.ttlWord = WithCrcMode(h.ttlWord, mode);
        h.crc32 = 0x12345678;
        ToNet(h);
        ToHost(h);
        // Modes 0, 1 and 3 must bring the value through the round trip unchanged.
        EXPECT_EQ(V(h.crc32), mode == 2 ? 0u : 0x12345678u) << mode;
    }
}

TEST(InnerMsgTest, P81RetransferMarkerFollowsByteOrder) {
    P81Header h;
    InitP81Header(h);
    // This is 0x80 + 0x40 + 0x18 = 0xD8, with bit 0 clear. Network order sets that bit as a
    // marker, and host order must clear it again without touching the others.
    h.retransferFlag = 0x80 | (2 << 5) | (3 << 3);
    ToNet(h);
    EXPECT_EQ(V(h.retransferFlag) & 1, 1);
    ToHost(h);
    EXPECT_EQ(V(h.retransferFlag), 0x80 | (2 << 5) | (3 << 3));
    EXPECT_EQ(V(h.headerLen), 22);
}

TEST(InnerMsgTest, WidenAndNarrow) {
    L2PacketHeaderInt32 h;
    InitL2Header(h);
    h.totalLen = 40;
    h.psno = 77;
    h.pktType = 0x81;
    h.srcAddr = 0x11223344;
    h.destAddr = 0x55667788;
    h.ttlWord = 0xF800;  // high priority, no CRC
    L2PacketHeaderInt64 w = WidenToInt64(h);
    EXPECT_EQ(V(w.addrVer), 0x90);
    // The header grows from 21 to 33 bytes, so 40 becomes 52 while the 19 bytes after the header
    // stay the same.
    EXPECT_EQ(V(w.totalLen), 52u);
    // Widening switches the CRC mode from 0 to 1 but keeps the priority bit; narrowing below sets
    // the mode back to 0.
    EXPECT_EQ(CrcModeOf(w.ttlWord), 1u);
    EXPECT_TRUE(PriorityOf(w.ttlWord));
    EXPECT_EQ(V(w.srcAddr), 0x11223344u);
    EXPECT_EQ(V(w.destAddr), 0x55667788u);
    EXPECT_EQ(V(w.psno), 77u);

    L2PacketHeaderInt32 n = NarrowToInt32(w);
    EXPECT_EQ(V(n.addrVer), 0x50);
    EXPECT_EQ(V(n.totalLen), 40u);
    EXPECT_EQ(CrcModeOf(n.ttlWord), 0u);
    EXPECT_EQ(V(n.srcAddr), 0x11223344u);
    EXPECT_EQ(V(n.destAddr), 0x55667788u);

    L2HeaderBlock block;
    memset(block.raw, 0, sizeof(block.raw));
    block.int64 = w;
    NarrowToInt32InPlace(block);
    // Narrowing inside the block must give the same bytes as the copying version, although it
    // overwrites the record it reads from.
    EXPECT_EQ(memcmp(&block.int32, &n, sizeof(n)), 0);

    Push2ClientL2PacketHeader s = ToSingleInt32(w);
    EXPECT_EQ(V(s.addrVer), 0xD0);
    EXPECT_EQ(V(s.pktType), 0x83);
    // The single-address header has 15 bytes, so 52 - 33 + 15 = 34. The one address kept is the
    // source.
    EXPECT_EQ(V(s.totalLen), 34u);
    EXPECT_EQ(V(s.addr), 0x11223344u);
    EXPECT_EQ(V(s.psno), 77u);
}

TEST(InnerMsgTest, TempResNameIds) {
    // Only the low 24 bits of the number are kept, so the leading 1 of 0x1ABCDEF falls away, and
    // type 0x84 is stored as 0x83. Type 0x81 below stays as it is.
    EXPECT_EQ(MakeTempResNameID(0x84, 0x1ABCDEF), 0x83ABCDEFu);
    EXPECT_EQ(MakeTempResNameID(0x83), 0x83000000u);
    EXPECT_EQ(MakeTempResNameID(0x81), 0x81000000u);
    EXPECT_EQ(MakeTempResNameID(0x81, 7), 0x81000007u);
}

TEST(InnerMsgTest, Dumps) {
    std::ostringstream tt;
    DumpTransferType(tt, 0x2C008000);
    EXPECT_EQ(
        tt.str(),
        " PacketType:Request DeliverType:Forward DealType:RegionBound DesType:Not encrypt  "
        "SequenceType:RandomMsg ZipType:NoZip RWMode:Read VConnFlag:NormalPkt AsyncCB:No TCPFlag:UnUsed "
        "Wave:HW UserDefine:0");

    L2HeaderBlock b;
    memset(b.raw, 0, sizeof(b.raw));
    InitL2Header(b.int32);
    // The parts start at bits 28, 25, 19, 17 and 0, which gives 0x141A0005 and prints as
    // R1V2G3S1A5. The destination stays zero and prints zeros throughout.
    b.int32.srcAddr = (1u << 28) | (2u << 25) | (3u << 19) | (1u << 17) | 5u;
    b.int32.psno = 9;
    b.int32.pktType = 0x81;
    std::ostringstream l2;
    DumpL2Header(l2, b);
    EXPECT_EQ(l2.str(),
              "L2Ver:1.0,AddrType:Int32Addr;TTL:15,Priority:Normal,NoCRC,PSNO:9,totalLen:21,PktType:81; "
              "SrcAddr:R1V2G3S1A5 DestAddr:R0V0G0S0A0;");

    P83Header p83;
    InitP83Header(p83);
    p83.tempResNameID = 0x83ABCDEF;
    p83.tsno = 4;
    std::ostringstream d83;
    DumpP83Header(d83, p83);
    // The transfer type is the initial P83 word 0x69408000, so this text changes if InitP83Header
    // does.
    EXPECT_EQ(
        d83.str(),
        "P83Header={ TransferType=[ PacketType:Flow DeliverType:Forward DealType:BrokerBound DesType:Not "
        "encrypt  SequenceType:SequenceMsg ZipType:NoZip RWMode:Read VConnFlag:NormalPkt AsyncCB:No "
        "TCPFlag:UnUsed Wave:HW UserDefine:0] TSNO:4 TempResNameID=0x83 AB CD EF }");

    HBHeader hb;
    InitHBHeader(hb);
    std::ostringstream dhb;
    DumpHBHeader(dhb, hb);
    EXPECT_EQ(dhb.str(), " HBHeader={ver:1.0,Len:3};");
}
