/*
 * Keeps a push message's single-address L2 header, its P83 header and its body together, and moves
 * both headers between host and network order as a pair. The constructors that fill the L2 header
 * themselves zero the whole union first, then write its single-address form. Packet type and flags
 * are bit fields of one transferType word, so the setters and getters below are shifts and masks
 * over it.
 */
#include "net/CMSMessageP83.h"

#include <cstring>

#include "net/CMSMessageP81.h"
#include "net/MessageBufHelper.h"
#include "net/NetLog.h"

namespace HalvexBase {

namespace {
// Everything the total length counts besides the body: a 100-byte body gives kP83FixedLen + 100.
constexpr uint32_t kP83FixedLen = kL2SingleInt32AddrLen + kP83HeaderLen + 1;
}

CMSMessageP83::CMSMessageP83(bool withBody) : CMSMessage(withBody) {
    m_msgType = 0x83;
    memset(m_l2.raw, 0, sizeof(m_l2.raw));
    InitL2Header(m_l2.single);
    InitP83Header(m_header);
    updateBodyLen(0);
}

CMSMessageP83::CMSMessageP83(const Push2ClientL2PacketHeader& l2, const P83Header& header, const void* body,
                             uint32_t bodyLen) {
    m_msgType = 0x83;
    memset(m_l2.raw, 0, sizeof(m_l2.raw));
    m_l2.single = l2;
    m_header = header;
    updateBodyLen(0);
    setBody(body, bodyLen);
    seekBody(false);
}

CMSMessageP83::CMSMessageP83(const Push2ClientL2PacketHeader& l2, const P83Header& header,
                             const BorrowedBody& body)
    : CMSMessage(false) {
    m_msgType = 0x83;
    memset(m_l2.raw, 0, sizeof(m_l2.raw));
    m_l2.single = l2;
    m_header = header;
    borrowBody(body);
}

// Only the low 32 bits of the source address are kept: 0x100000002 becomes 2. Names, UID and
// transfer flags of the P81 are not carried over. The length is set last because it needs the
// shared body's size.
CMSMessageP83::CMSMessageP83(CMSMessageP81& p81) : CMSMessageP83(false) {
    m_l2.single.addr = static_cast<uint32_t>(p81.getSrcAddr());
    m_header.tsno = p81.getTSNO();
    m_header.tempResNameID = p81.getTempResNameID();
    shareBody(p81.getBody());
    updateBodyLen(getBodyLen());
}

// Writes through the address-less view of the union, so the addresses are not touched. The value
// is in host order and belongs before toNetOrder.
void CMSMessageP83::updateBodyLen(uint32_t bodyLen) {
    m_l2.noAddr.totalLen = kP83FixedLen + bodyLen;
}

void CMSMessageP83::writeMsgHeader(MessageBufHelper& out) {
    out.WriteHeader(m_header);
}

void CMSMessageP83::dumpMsgHeader(std::ostream& os) {
    DumpP83Header(os, m_header);
}

void CMSMessageP83::toNetOrder() {
    // Swapping twice would undo the conversion, so m_netOrder makes a repeated call do nothing.
    if (m_netOrder) return;
    L2ToNet(m_l2, static_cast<AddrType>(getAddrType()));
    ToNet(m_header);
    m_netOrder = true;
}

void CMSMessageP83::toHostOrder() {
    if (!m_netOrder) return;
    L2ToHost(m_l2, static_cast<AddrType>(getAddrType()));
    ToHost(m_header);
    m_netOrder = false;
}

void CMSMessageP83::setTransferField(int shift, uint32_t mask, uint32_t v) {
    m_header.transferType = tt::set(m_header.transferType, shift, mask, v);
}

// The error mark replaces the packet type, whereas ack (1), duplicate (2) and reset (3) share the
// two-bit TCP flag. An error packet can therefore also carry one of those three, but setting one
// of them replaces another.
void CMSMessageP83::setErrorPkt() {
    setTransferField(tt::kPacketTypeShift, 7, PktError);
}
void CMSMessageP83::setAckPkt() {
    setTransferField(tt::kTCPFlagShift, 3, 1);
}
void CMSMessageP83::clearPktType() {
    setTransferField(tt::kPacketTypeShift, 7, 0);
}
void CMSMessageP83::setResetVConnPkt() {
    setTransferField(tt::kTCPFlagShift, 3, 3);
}
void CMSMessageP83::setDuplicatePkt() {
    setTransferField(tt::kTCPFlagShift, 3, 2);
}
void CMSMessageP83::clearTCPFlag() {
    setTransferField(tt::kTCPFlagShift, 3, 0);
}
uint32_t CMSMessageP83::getPacketType() {
    return tt::get(m_header.transferType, tt::kPacketTypeShift, 7);
}
bool CMSMessageP83::isZip() {
    return tt::bit(m_header.transferType, tt::kZipBit);
}
bool CMSMessageP83::isDesEncrypt() {
    return tt::bit(m_header.transferType, tt::kDesBit);
}
bool CMSMessageP83::isHighWave() {
    return tt::bit(m_header.transferType, tt::kWaveBit);
}
bool CMSMessageP83::isSequenceMsg() {
    return tt::bit(m_header.transferType, tt::kSequenceBit);
}
bool CMSMessageP83::isErrorPkt() {
    return getPacketType() == PktError;
}
bool CMSMessageP83::isAckPkt() {
    return tt::get(m_header.transferType, tt::kTCPFlagShift, 3) == 1;
}
bool CMSMessageP83::isDuplicatePkt() {
    return tt::get(m_header.transferType, tt::kTCPFlagShift, 3) == 2;
}
bool CMSMessageP83::isResetVConnPkt() {
    return tt::get(m_header.transferType, tt::kTCPFlagShift, 3) == 3;
}
void CMSMessageP83::setHighWave(bool on) {
    m_header.transferType = tt::setBit(m_header.transferType, tt::kWaveBit, on);
}

// Returns null after logging, so a caller must test the result before using it.
std::shared_ptr<CMSMessage> CMSMessageP83::createReply() {
    HXNET_LOG_ERROR("unsuport reply P83 message");
    return nullptr;
}

// The caller owns the returned object. The header is copied but the body is shared with this
// message.
CMSMessage* CMSMessageP83::clone() {
    auto* copy = new CMSMessageP83(false);
    cloneBaseInto(*copy);
    copy->m_header = m_header;
    copy->shareBody(getBody());
    return copy;
}

std::shared_ptr<CMSMessage> CMSMessageP83::cloneShared() {
    // The shared pointer takes over the object that clone() allocated.
    return std::shared_ptr<CMSMessage>(clone());
}

}  // namespace HalvexBase
