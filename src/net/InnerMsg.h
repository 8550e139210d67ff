#pragma once
// Wire records of the platform link. Each record is packed exactly as on the wire and is held in
// host order; ToNet/ToHost swap it in place around serialisation and parsing.

#include <arpa/inet.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace HalvexBase {

using ExAddress = uint64_t;

constexpr uint8_t kFrameStartByte = 0xB0;
constexpr uint8_t kFrameEndByte = 0xE0;

enum AddrType : uint8_t { NoAddr = 0, Int32Addr = 1, Int64Addr = 2, SingleInt32Addr = 3 };
enum CrcMode : uint8_t { NoCRC = 0, NotCalcCrc32 = 1, NeedCalcCrc32 = 2 };

constexpr size_t kL2NoAddrLen = 13;
constexpr size_t kL2Int32AddrLen = 21;
constexpr size_t kL2Int64AddrLen = 33;
constexpr size_t kL2SingleInt32AddrLen = 15;
constexpr size_t kHBHeaderLen = 3;
constexpr size_t kNodeMsgHeaderLen = 11;
constexpr size_t kP81HeaderLen = 22;
constexpr size_t kP83HeaderLen = 12;

#pragma pack(push, 1)
struct L2PacketHeaderNoAddr {
    uint8_t start;
    uint8_t addrVer;  // address type in bits 7-6, version in bits 5-0
    uint8_t pktType;
    uint32_t totalLen;
    uint32_t psno;
    uint16_t ttlWord;  // TTL 15-12, priority 11, CRC mode 10-9
};
struct L2PacketHeaderInt32 {
    uint8_t start;
    uint8_t addrVer;
    uint8_t pktType;
    uint32_t totalLen;
    uint32_t psno;
    uint16_t ttlWord;
    uint32_t srcAddr;
    uint32_t destAddr;
};
struct L2PacketHeaderInt64 {
    uint8_t start;
    uint8_t addrVer;
    uint8_t pktType;
    uint32_t totalLen;
    uint32_t psno;
    uint16_t ttlWord;
    uint64_t srcAddr;
    uint64_t destAddr;
    uint32_t crc32;
};
struct Push2ClientL2PacketHeader {
    uint8_t start;
    uint8_t addrVer;
    uint8_t pktType;
    uint32_t totalLen;
    uint32_t psno;
    uint32_t addr;
};
struct HBHeader {
    uint8_t ver;
    uint16_t len;
};
struct NodeMsgHeader {
    uint8_t ver;
    uint32_t len;
    uint16_t cmdId;
    uint32_t transferType;
};
struct P81Header {
    uint8_t ver;
    uint32_t len;
    uint16_t headerLen;
    uint32_t transferType;
    uint8_t retransferFlag;
    uint32_t tsno;
    uint8_t resNameLen;
    uint8_t bsidLen;
    uint32_t tempResNameID;
};
struct P83Header {
    uint32_t transferType;
    uint32_t tsno;
    uint32_t tempResNameID;
};
#pragma pack(pop)

static_assert(sizeof(L2PacketHeaderNoAddr) == kL2NoAddrLen);
static_assert(sizeof(L2PacketHeaderInt32) == kL2Int32AddrLen);
static_assert(sizeof(L2PacketHeaderInt64) == kL2Int64AddrLen);
static_assert(sizeof(Push2ClientL2PacketHeader) == kL2SingleInt32AddrLen);
static_assert(sizeof(HBHeader) == kHBHeaderLen);
static_assert(sizeof(NodeMsgHeader) == kNodeMsgHeaderLen);
static_assert(sizeof(P81Header) == kP81HeaderLen);
static_assert(sizeof(P83Header) == kP83HeaderLen);

// The L2 header of a message: always 33 bytes, the size of the largest form, so that a header can
// change its form in place.
union L2HeaderBlock {
    uint8_t raw[kL2Int64AddrLen];
    L2PacketHeaderNoAddr noAddr;
    L2PacketHeaderInt32 int32;
    L2PacketHeaderInt64 int64;
    Push2ClientL2PacketHeader single;
};

// TransferType fields.
namespace tt {
constexpr int kPacketTypeShift = 29, kDeliverTypeShift = 27, kDealTypeShift = 24, kDesBit = 23,
              kSequenceBit = 22, kZipBit = 21, kRWModeBit = 20, kTCPFlagShift = 18, kAsyncCBBit = 17,
              kVConnFlagBit = 16, kWaveBit = 15, kUserDefineShift = 11;
inline uint32_t get(uint32_t word, int shift, uint32_t mask) {
    return (word >> shift) & mask;
}
inline uint32_t set(uint32_t word, int shift, uint32_t mask, uint32_t v) {
    return (word & ~(mask << shift)) | ((v & mask) << shift);
}
inline bool bit(uint32_t word, int b) {
    return (word >> b) & 1u;
}
inline uint32_t setBit(uint32_t word, int b, bool on) {
    return on ? (word | (1u << b)) : (word & ~(1u << b));
}
}  // namespace tt

enum PacketTypeValue : uint32_t { PktRequest = 1, PktAnswer = 2, PktFlow = 3, PktError = 5 };

// TTL word helpers (host order).
inline uint32_t TtlOf(uint16_t w) {
    return w >> 12;
}
inline bool PriorityOf(uint16_t w) {
    return (w >> 11) & 1u;
}
inline uint32_t CrcModeOf(uint16_t w) {
    return (w >> 9) & 3u;
}
inline uint16_t WithCrcMode(uint16_t w, uint32_t mode) {
    return static_cast<uint16_t>((w & ~(3u << 9)) | ((mode & 3u) << 9));
}

inline AddrType AddrTypeOf(uint8_t addrVerByte) {
    return static_cast<AddrType>(addrVerByte >> 6);
}

// Initial values.
void InitL2Header(L2PacketHeaderNoAddr& h);
void InitL2Header(L2PacketHeaderInt32& h);
void InitL2Header(L2PacketHeaderInt64& h);
void InitL2Header(Push2ClientL2PacketHeader& h);
void InitHBHeader(HBHeader& h);
void InitNodeMsgHeader(NodeMsgHeader& h);
void InitP81Header(P81Header& h);
void InitP83Header(P83Header& h);

// In-place byte order conversions; unconditional swaps.
void ToNet(L2PacketHeaderNoAddr& h);
void ToHost(L2PacketHeaderNoAddr& h);
void ToNet(L2PacketHeaderInt32& h);
void ToNet(L2PacketHeaderInt64& h);
void ToHost(L2PacketHeaderInt64& h);
void ToNet(Push2ClientL2PacketHeader& h);
void ToNet(HBHeader& h);
void ToHost(HBHeader& h);
void ToNet(NodeMsgHeader& h);
void ToHost(NodeMsgHeader& h);
void ToNet(P81Header& h);
void ToNet(P83Header& h);
// Converts the L2 header by the form it declares.
void L2ToNet(L2HeaderBlock& h, AddrType form);
void L2ToHost(L2HeaderBlock& h, AddrType form);

// Address-form conversions on host-order records.
L2PacketHeaderInt32 NarrowToInt32(const L2PacketHeaderInt64& h);
void NarrowToInt32InPlace(L2HeaderBlock& h);
Push2ClientL2PacketHeader ToSingleInt32(const L2PacketHeaderInt64& h);

uint32_t MakeTempResNameID(uint8_t type);
uint32_t MakeTempResNameID(uint8_t type, uint32_t id);

// Dump texts (host-order records).
std::string Addr32ToText(uint32_t addr);
void DumpTransferType(std::ostream& os, uint32_t transferType);
void DumpL2Header(std::ostream& os, const L2HeaderBlock& h);
void DumpHBHeader(std::ostream& os, const HBHeader& h);
void DumpNodeMsgHeader(std::ostream& os, const NodeMsgHeader& h);
void DumpP81Header(std::ostream& os, const P81Header& h);
void DumpP83Header(std::ostream& os, const P83Header& h);

// Inline: the receive path runs these once per frame.
inline size_t L2HeaderLength(AddrType form) {
    switch (form) {
        case NoAddr:
            return kL2NoAddrLen;
        case Int32Addr:
            return kL2Int32AddrLen;
        case Int64Addr:
            return kL2Int64AddrLen;
        default:
            return kL2SingleInt32AddrLen;
    }
}

inline void ToHost(L2PacketHeaderInt32& h) {
    h.totalLen = ntohl(h.totalLen);
    h.psno = ntohl(h.psno);
    h.ttlWord = ntohs(h.ttlWord);
    h.srcAddr = ntohl(h.srcAddr);
    h.destAddr = ntohl(h.destAddr);
}

inline void ToHost(Push2ClientL2PacketHeader& h) {
    h.totalLen = ntohl(h.totalLen);
    h.psno = ntohl(h.psno);
    h.addr = ntohl(h.addr);
}

inline void ToHost(P81Header& h) {
    h.len = ntohl(h.len);
    h.headerLen = ntohs(h.headerLen);
    h.transferType = ntohl(h.transferType);
    h.retransferFlag &= static_cast<uint8_t>(~0x01);
    h.tsno = ntohl(h.tsno);
    h.tempResNameID = ntohl(h.tempResNameID);
}

inline void ToHost(P83Header& h) {
    h.transferType = ntohl(h.transferType);
    h.tsno = ntohl(h.tsno);
    h.tempResNameID = ntohl(h.tempResNameID);
}

inline L2PacketHeaderInt64 WidenToInt64(const L2PacketHeaderInt32& h) {
    L2PacketHeaderInt64 w{};
    w.start = kFrameStartByte;
    w.addrVer = static_cast<uint8_t>((h.addrVer & 0x3F) | 0x80);
    w.psno = h.psno;
    w.pktType = h.pktType;
    w.ttlWord = WithCrcMode(h.ttlWord, NotCalcCrc32);
    w.srcAddr = h.srcAddr;
    w.destAddr = h.destAddr;
    w.totalLen = h.totalLen + 12;
    w.crc32 = 0;
    return w;
}

// Field by field from wire bytes into host order: no in-place swaps of a packed copy, whose mixed-size
// stores and loads stall the per-frame path.
inline uint32_t LoadBe32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return ntohl(v);
}
inline uint16_t LoadBe16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return ntohs(v);
}
inline L2PacketHeaderInt32 ReadL2Int32(const uint8_t* p) {
    L2PacketHeaderInt32 h;
    h.start = p[0];
    h.addrVer = p[1];
    h.pktType = p[2];
    h.totalLen = LoadBe32(p + 3);
    h.psno = LoadBe32(p + 7);
    h.ttlWord = LoadBe16(p + 11);
    h.srcAddr = LoadBe32(p + 13);
    h.destAddr = LoadBe32(p + 17);
    return h;
}
// Straight into the header it fills (a message's own), without a copy of the packed record.
inline void ReadP81HeaderInto(P81Header& h, const uint8_t* p) {
    h.ver = p[0];
    h.len = LoadBe32(p + 1);
    h.headerLen = LoadBe16(p + 5);
    h.transferType = LoadBe32(p + 7);
    h.retransferFlag = static_cast<uint8_t>(p[11] & ~0x01);
    h.tsno = LoadBe32(p + 12);
    h.resNameLen = p[16];
    h.bsidLen = p[17];
    h.tempResNameID = LoadBe32(p + 18);
}
inline P81Header ReadP81Header(const uint8_t* p) {
    P81Header h;
    ReadP81HeaderInto(h, p);
    return h;
}

// A name field of n bytes up to its first zero byte, for a field inside a whole frame ending at `end`:
// eight bytes at a time while they lie inside it. Every received message has its names read, and a
// call to memchr costs more than that.
inline std::string_view FrameNameText(const uint8_t* p, size_t n, const uint8_t* end) {
    size_t k = 0;
    if (n == 0) return {reinterpret_cast<const char*>(p), 0};
    if constexpr (std::endian::native == std::endian::little) {
        while (k < n && end - (p + k) >= 8) {
            uint64_t w;
            std::memcpy(&w, p + k, 8);
            // The lowest marked byte is the first zero byte (borrows only mark bytes above it).
            const uint64_t zero = (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull;
            if (zero) return {reinterpret_cast<const char*>(p), std::min(n, k + std::countr_zero(zero) / 8)};
            k += 8;
        }
    }
    while (k < n && p[k] != 0) ++k;
    return {reinterpret_cast<const char*>(p), std::min(n, k)};
}

}  // namespace HalvexBase
