/*
 * Builds, converts and prints the headers of the link's frames. The Init functions fill in
 * host-order defaults, ToNet and ToHost swap the multi-byte fields in place, and L2ToNet and
 * L2ToHost pick the right pair by address form. The narrowing functions turn a 64-bit-address
 * header into a shorter form, and the Dump functions write text. Nothing in a header records its
 * byte order, so the caller must convert exactly once per direction, and must narrow or dump only
 * in host order.
 */
#include "net/InnerMsg.h"

#include <arpa/inet.h>

#include <cstring>

#include "net/StringUtil.h"

namespace HalvexBase {

namespace {

// 8-byte address fields travel as the low 32 bits, big-endian, followed by four zero bytes.
uint64_t Addr64ToNet(uint64_t v) {
    // On a little-endian host 0x12345678 becomes 0x78563412, stored as bytes 12 34 56 78 00 00 00
    // 00. The upper half of v is dropped.
    return static_cast<uint64_t>(htonl(static_cast<uint32_t>(v)));
}
uint64_t Addr64ToHost(uint64_t v) {
    // On a little-endian host the cast keeps the first four wire bytes; the last four are ignored
    // whatever they hold.
    return static_cast<uint64_t>(ntohl(static_cast<uint32_t>(v)));
}

const char* AddrTypeName(uint32_t t) {
    static const char* kNames[] = {"NoAddr", "Int32Addr", "Int64Addr", "SingleInt32Addr"};
    // The mask keeps the index inside the four names for any input.
    return kNames[t & 3];
}

const char* CrcModeName(uint32_t m) {
    switch (m) {
        case 0:
            return "NoCRC";
        case 1:
            return "NotCalcCrc32";
        default:
            return "NeedCalcCrc32";
    }
}

void DumpVersion(std::ostream& os, uint8_t v) {
    // High four bits, then low four: 0x10 prints as 1.0.
    os << (v >> 4) << "." << (v & 0x0F);
}

void DumpL2Common(std::ostream& os, uint8_t addrVer, uint16_t ttlWord, uint32_t psno, uint32_t totalLen,
                  uint8_t pktType) {
    // The top two bits of addrVer are the address form, so the version is masked to the two bits
    // below them: 0x50 prints as 1.0 with Int32Addr.
    os << "L2Ver:" << ((addrVer >> 4) & 3) << "." << (addrVer & 0x0F)
       << ",AddrType:" << AddrTypeName(addrVer >> 6) << ";"
       << "TTL:" << TtlOf(ttlWord) << "," << (PriorityOf(ttlWord) ? "Priority:High," : "Priority:Normal,")
       << CrcModeName(CrcModeOf(ttlWord)) << ","
       << "PSNO:" << psno << ",totalLen:" << totalLen << ",PktType:" << ByteToHex(pktType) << ";";
}

// Puts the most significant byte first in memory, so that a byte-by-byte dump reads like the
// number.
uint32_t BigEndianWord(uint32_t v) {
    return htonl(v);
}

}  // namespace


void InitL2Header(L2PacketHeaderNoAddr& h) {
    std::memset(&h, 0, sizeof(h));
    h.start = kFrameStartByte;
    // Address form in the top two bits, version below: 0x10, 0x50, 0x90 and 0xD0 in these four
    // functions are forms 0 to 3, each with version 1.0.
    h.addrVer = 0x10;
    // Starts as the bare header length; whoever appends to the frame must raise it.
    h.totalLen = kL2NoAddrLen;
    h.ttlWord = 0xF000;
}

void InitL2Header(L2PacketHeaderInt32& h) {
    std::memset(&h, 0, sizeof(h));
    h.start = kFrameStartByte;
    h.addrVer = 0x50;
    h.totalLen = kL2Int32AddrLen;
    h.ttlWord = 0xF000;
}

void InitL2Header(L2PacketHeaderInt64& h) {
    std::memset(&h, 0, sizeof(h));
    h.start = kFrameStartByte;
    h.addrVer = 0x90;
    h.totalLen = kL2Int64AddrLen;
    h.ttlWord = 0xF200;
}

void InitL2Header(Push2ClientL2PacketHeader& h) {
    std::memset(&h, 0, sizeof(h));
    h.start = kFrameStartByte;
    h.addrVer = 0xD0;
    h.pktType = 0x83;
    h.totalLen = kL2SingleInt32AddrLen;
}

void InitHBHeader(HBHeader& h) {
    h.ver = 0x10;
    h.len = kHBHeaderLen;
}

// Nothing is cleared first, unlike in the L2 and P81 versions: a field not assigned here keeps its
// old value.
void InitNodeMsgHeader(NodeMsgHeader& h) {
    h.ver = 0x10;
    h.len = kNodeMsgHeaderLen;
    h.cmdId = 0;
    h.transferType = 0x2C008000;
}

void InitP81Header(P81Header& h) {
    std::memset(&h, 0, sizeof(h));
    h.ver = 0x10;
    h.len = kP81HeaderLen;
    // Both lengths start at the fixed header's size, describing a header with nothing after it.
    h.headerLen = kP81HeaderLen;
    h.transferType = 0x2C008000;
    h.retransferFlag = 0x68;
}

void InitP83Header(P83Header& h) {
    h.transferType = 0x69408000;
    h.tsno = 0;
    h.tempResNameID = 0;
}

void ToNet(L2PacketHeaderNoAddr& h) {
    h.totalLen = htonl(h.totalLen);
    h.psno = htonl(h.psno);
    h.ttlWord = htons(h.ttlWord);
}
void ToHost(L2PacketHeaderNoAddr& h) {
    h.totalLen = ntohl(h.totalLen);
    h.psno = ntohl(h.psno);
    h.ttlWord = ntohs(h.ttlWord);
}

void ToNet(L2PacketHeaderInt32& h) {
    h.totalLen = htonl(h.totalLen);
    h.psno = htonl(h.psno);
    h.ttlWord = htons(h.ttlWord);
    h.srcAddr = htonl(h.srcAddr);
    h.destAddr = htonl(h.destAddr);
}

// crc32 is not swapped here or in the matching ToHost.
void ToNet(L2PacketHeaderInt64& h) {
    h.totalLen = htonl(h.totalLen);
    h.psno = htonl(h.psno);
    h.ttlWord = htons(h.ttlWord);
    h.srcAddr = Addr64ToNet(h.srcAddr);
    h.destAddr = Addr64ToNet(h.destAddr);
}
void ToHost(L2PacketHeaderInt64& h) {
    h.totalLen = ntohl(h.totalLen);
    h.psno = ntohl(h.psno);
    h.ttlWord = ntohs(h.ttlWord);
    h.srcAddr = Addr64ToHost(h.srcAddr);
    h.destAddr = Addr64ToHost(h.destAddr);
    // Must follow the ntohs above, since the mode is read from the host-order ttlWord. In this
    // mode the received crc32 is lost, so code that needs it must read it before converting.
    if (CrcModeOf(h.ttlWord) == NeedCalcCrc32) h.crc32 = 0;
}

void ToNet(Push2ClientL2PacketHeader& h) {
    h.totalLen = htonl(h.totalLen);
    h.psno = htonl(h.psno);
    h.addr = htonl(h.addr);
}

void ToNet(HBHeader& h) {
    h.len = htons(h.len);
}
void ToHost(HBHeader& h) {
    h.len = ntohs(h.len);
}

void ToNet(NodeMsgHeader& h) {
    h.len = htonl(h.len);
    h.cmdId = htons(h.cmdId);
    h.transferType = htonl(h.transferType);
}
void ToHost(NodeMsgHeader& h) {
    h.len = ntohl(h.len);
    h.cmdId = ntohs(h.cmdId);
    h.transferType = ntohl(h.transferType);
}

void ToNet(P81Header& h) {
    h.len = htonl(h.len);
    h.headerLen = htons(h.headerLen);
    h.transferType = htonl(h.transferType);
    // More than a byte swap: the low bit is set on the way out, so the default 0x68 leaves as
    // 0x69. The bits DumpP81Header reads are untouched.
    h.retransferFlag |= 0x01;
    h.tsno = htonl(h.tsno);
    h.tempResNameID = htonl(h.tempResNameID);
}

void ToNet(P83Header& h) {
    h.transferType = htonl(h.transferType);
    h.tsno = htonl(h.tsno);
    h.tempResNameID = htonl(h.tempResNameID);
}

// The form comes from the caller, not from h, and must match the header's addrVer; otherwise
// fields are swapped at another layout's offsets.
void L2ToNet(L2HeaderBlock& h, AddrType form) {
    switch (form) {
        case NoAddr:
            ToNet(h.noAddr);
            break;
        case Int32Addr:
            ToNet(h.int32);
            break;
        case Int64Addr:
            ToNet(h.int64);
            break;
        case SingleInt32Addr:
            ToNet(h.single);
            break;
    }
}

void L2ToHost(L2HeaderBlock& h, AddrType form) {
    switch (form) {
        case NoAddr:
            ToHost(h.noAddr);
            break;
        case Int32Addr:
            ToHost(h.int32);
            break;
        case Int64Addr:
            ToHost(h.int64);
            break;
        case SingleInt32Addr:
            ToHost(h.single);
            break;
    }
}


L2PacketHeaderInt32 NarrowToInt32(const L2PacketHeaderInt64& h) {
    L2PacketHeaderInt32 n;
    n.start = h.start;
    // Replaces the form bits and keeps the version: 0x90 becomes 0x50.
    n.addrVer = static_cast<uint8_t>((h.addrVer & 0x3F) | 0x40);
    n.pktType = h.pktType;
    // Two addresses shrink from 8 to 4 bytes and the 4-byte crc32 goes, 12 bytes in all: a
    // totalLen of 100 becomes 88.
    n.totalLen = h.totalLen - 12;
    n.psno = h.psno;
    // The short form has no crc32 field, so the mode must not announce one.
    n.ttlWord = WithCrcMode(h.ttlWord, NoCRC);
    n.srcAddr = static_cast<uint32_t>(h.srcAddr);
    n.destAddr = static_cast<uint32_t>(h.destAddr);
    return n;
}

void NarrowToInt32InPlace(L2HeaderBlock& h) {
    // Built as a separate copy first, because both layouts share the same bytes. The memset then
    // clears the tail that the shorter header no longer covers.
    L2PacketHeaderInt32 n = NarrowToInt32(h.int64);
    std::memset(h.raw, 0, sizeof(h.raw));
    h.int32 = n;
}

Push2ClientL2PacketHeader ToSingleInt32(const L2PacketHeaderInt64& h) {
    Push2ClientL2PacketHeader s;
    // Must come first, as it resets the whole header, including the fields assigned below.
    InitL2Header(s);
    s.addrVer = static_cast<uint8_t>(h.addrVer | 0xC0);
    s.pktType = 0x83;
    s.psno = h.psno;
    // Only the source address survives; destAddr, ttlWord and crc32 have no place in this form.
    s.addr = static_cast<uint32_t>(h.srcAddr);
    // Drops ttlWord (2), one address (8), half of the other (4) and crc32 (4), 18 bytes: 100
    // becomes 82.
    s.totalLen = h.totalLen - 18;
    return s;
}

uint32_t MakeTempResNameID(uint8_t type) {
    // Types 0x83 and 0x84 share one prefix, so the same id gives the same result for both. Other
    // types keep their own: 0x81 gives 0x81000000.
    if (type == 0x83 || type == 0x84) return 0x83000000u;
    return static_cast<uint32_t>(type) << 24;
}

uint32_t MakeTempResNameID(uint8_t type, uint32_t id) {
    // Only the low 24 bits of id fit beside the type, so larger ids wrap: type 0x83 with id
    // 0x1000002 gives 0x83000002.
    return MakeTempResNameID(type) | (id & 0xFFFFFFu);
}

std::string Addr32ToText(uint32_t a) {
    // From the top, the parts take 4, 3, 6, 2 and 17 bits, which fill the 32 exactly: 0x12080005
    // prints as R1V1G1S0A5.
    return "R" + std::to_string(a >> 28) + "V" + std::to_string((a >> 25) & 0x7) + "G" +
           std::to_string((a >> 19) & 0x3F) + "S" + std::to_string((a >> 17) & 0x3) + "A" +
           std::to_string(a & 0x1FFFF);
}

void DumpTransferType(std::ostream& os, uint32_t w) {
    // Each table has an entry for every value its mask lets through, 8 for mask 7 and 4 for mask
    // 3. Widening a mask needs a longer table.
    static const char* kPacket[] = {"Unknow", "Request", "Answer", "Flow",
                                    "Unknow", "Error",   "Unknow", "Unknow"};
    static const char* kDeliver[] = {"Unknow", "Forward", "CondBroadcast", "Broadcast"};
    static const char* kDeal[] = {"Unknow",      "BrokerBound", "GroupBound", "VLanBound",
                                  "RegionBound", "InterBound",  "Unknow",     "Unknow"};
    static const char* kTcp[] = {"UnUsed", "Ack Pkt", "Duplicate Pkt", "Reset VConn Pkt"};
    os << " PacketType:" << kPacket[tt::get(w, tt::kPacketTypeShift, 7)]
       << " DeliverType:" << kDeliver[tt::get(w, tt::kDeliverTypeShift, 3)]
       << " DealType:" << kDeal[tt::get(w, tt::kDealTypeShift, 7)]
       << " DesType:" << (tt::bit(w, tt::kDesBit) ? "Des encrypt" : "Not encrypt ")
       << " SequenceType:" << (tt::bit(w, tt::kSequenceBit) ? "SequenceMsg" : "RandomMsg")
       << " ZipType:" << (tt::bit(w, tt::kZipBit) ? "Zip" : "NoZip")
       << " RWMode:" << (tt::bit(w, tt::kRWModeBit) ? "Write" : "Read")
       << " VConnFlag:" << (tt::bit(w, tt::kVConnFlagBit) ? "VConnCntlPkt" : "NormalPkt")
       << " AsyncCB:" << (tt::bit(w, tt::kAsyncCBBit) ? "Yes" : "No")
       << " TCPFlag:" << kTcp[tt::get(w, tt::kTCPFlagShift, 3)]
       << " Wave:" << (tt::bit(w, tt::kWaveBit) ? "HW" : "LW")
       << " UserDefine:" << tt::get(w, tt::kUserDefineShift, 15);
}

void DumpL2Header(std::ostream& os, const L2HeaderBlock& h) {
    // addrVer is the second byte in every form, so it can be read before the layout is known.
    switch (AddrTypeOf(h.raw[1])) {
        case NoAddr:
            DumpL2Common(os, h.noAddr.addrVer, h.noAddr.ttlWord, h.noAddr.psno, h.noAddr.totalLen,
                         h.noAddr.pktType);
            break;
        case Int32Addr:
            DumpL2Common(os, h.int32.addrVer, h.int32.ttlWord, h.int32.psno, h.int32.totalLen,
                         h.int32.pktType);
            os << " SrcAddr:" << Addr32ToText(h.int32.srcAddr)
               << " DestAddr:" << Addr32ToText(h.int32.destAddr) << ";";
            break;
        case Int64Addr:
            DumpL2Common(os, h.int64.addrVer, h.int64.ttlWord, h.int64.psno, h.int64.totalLen,
                         h.int64.pktType);
            // Only the low 32 bits of each address are printed, the same part that travels on the
            // wire.
            os << " SrcAddr:" << Addr32ToText(static_cast<uint32_t>(h.int64.srcAddr))
               << " DestAddr:" << Addr32ToText(static_cast<uint32_t>(h.int64.destAddr))
               << " Crc32:" << h.int64.crc32 << ";";
            break;
        case SingleInt32Addr:
            // Without a ttlWord this form cannot use DumpL2Common. The packet type is printed in
            // decimal here, 0x83 as 131, not in hex.
            os << "L2Ver:" << ((h.single.addrVer >> 4) & 3) << "." << (h.single.addrVer & 0x0F)
               << ",AddrType:" << AddrTypeName(SingleInt32Addr) << ";"
               << "totalLen:" << h.single.totalLen << ",PktType:" << static_cast<unsigned>(h.single.pktType)
               << ";"
               << " DestAddr:" << Addr32ToText(h.single.addr);
            break;
    }
}

void DumpHBHeader(std::ostream& os, const HBHeader& h) {
    os << " HBHeader={ver:";
    DumpVersion(os, h.ver);
    os << ","
       << "Len:" << h.len << "};";
}

void DumpNodeMsgHeader(std::ostream& os, const NodeMsgHeader& h) {
    os << " NodeMsgHeader={ver:";
    DumpVersion(os, h.ver);
    os << ","
       << " Len:" << h.len << " CmdID:" << h.cmdId << " TransferType=[";
    DumpTransferType(os, h.transferType);
    os << "]"
       << "}";
}

void DumpP81Header(std::ostream& os, const P81Header& h) {
    os << "P81Header={ver:";
    DumpVersion(os, h.ver);
    os << ","
       << " Len:" << h.len << " HeaderLen:" << h.headerLen << " TransferType=[";
    DumpTransferType(os, h.transferType);
    os << "]"
       << " RetransferFlag=[";
    // The count and interval are shown only when the top bit is set: 0xE8 prints MaxTimes:3 and
    // Interval:1, while the default 0x68 holds the same two values but prints No Retransfer.
    if (h.retransferFlag & 0x80) {
        os << "Need Retransfer"
           << ",MaxTimes:" << ((h.retransferFlag >> 5) & 3) << ",Interval:" << ((h.retransferFlag >> 3) & 3);
    } else {
        os << "No Retransfer";
    }
    // A local copy, because HexDump takes an address and h must stay in host order.
    uint32_t id = BigEndianWord(h.tempResNameID);
    // The casts make the lengths print as numbers; a stream would write a bare uint8_t as a
    // character.
    os << "]"
       << " TSNO:" << h.tsno << " ResourceNameLen:" << static_cast<unsigned>(h.resNameLen)
       << " BSIDLen:" << static_cast<unsigned>(h.bsidLen) << " TempResNameID=0x" << HexDump(&id, 4) << "}";
}

// Prints the same three fields that InitP83Header sets; there is no version or length among them.
void DumpP83Header(std::ostream& os, const P83Header& h) {
    os << "P83Header={"
       << " TransferType=[";
    DumpTransferType(os, h.transferType);
    uint32_t id = BigEndianWord(h.tempResNameID);
    os << "]"
       << " TSNO:" << h.tsno << " TempResNameID=0x" << HexDump(&id, 4) << "}";
}

}  // namespace HalvexBase
