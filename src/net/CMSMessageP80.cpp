/*
 * Builds, converts and answers node messages whose fixed header carries a command id and a packed
 * transferType word. A message starts with default headers or with those of a received frame, and
 * updateBodyLen sets the node header's length and the L2 total together. Packet, deliver and deal
 * types and the zip and async flags are bit fields of transferType, so their accessors expect host
 * order. toNetOrder and toHostOrder switch both headers at once. A reply starts from this
 * message's node header without its body, while a clone shares the body.
 */
#include "net/CMSMessageP80.h"

#include "net/MessageBufHelper.h"

namespace HalvexBase {

CMSMessageP80::CMSMessageP80() {
    m_msgType = 0x80;
    m_l2.raw[2] = 0x80;
    InitNodeMsgHeader(m_header);
    m_header.transferType = 0x2D008000;
    updateBodyLen(0);
}

CMSMessageP80::CMSMessageP80(const L2PacketHeaderInt64& l2, const NodeMsgHeader& header, const void* body,
                             uint32_t bodyLen) {
    // The received L2 header brings its own type byte, so the object's copy is the one left to
    // set.
    m_msgType = 0x80;
    m_l2.int64 = l2;
    m_header = header;
    updateBodyLen(0);
    setBody(body, bodyLen);
    seekBody(false);
}

std::shared_ptr<CMSMessageP80> CMSMessageP80::create(uint16_t cmdId) {
    auto m = std::make_shared<CMSMessageP80>();
    m->setCmdID(cmdId);
    m->setPSNO(nextPSNO());
    return m;
}

// len counts the node header and the body; totalLen adds the L2 header and the one end byte.
void CMSMessageP80::updateBodyLen(uint32_t bodyLen) {
    m_header.len = kNodeMsgHeaderLen + bodyLen;
    m_l2.noAddr.totalLen = kL2Int64AddrLen + kNodeMsgHeaderLen + 1 + bodyLen;
}

void CMSMessageP80::writeMsgHeader(MessageBufHelper& out) {
    out.WriteHeader(m_header);
}

void CMSMessageP80::dumpMsgHeader(std::ostream& os) {
    DumpNodeMsgHeader(os, m_header);
}

void CMSMessageP80::toNetOrder() {
    // Without this check a second call would swap the fields back.
    if (m_netOrder) return;
    L2ToNet(m_l2, static_cast<AddrType>(getAddrType()));
    ToNet(m_header);
    m_netOrder = true;
}

void CMSMessageP80::toHostOrder() {
    if (!m_netOrder) return;
    // The address type is the top two bits of a single byte, so it reads the same in either order.
    L2ToHost(m_l2, static_cast<AddrType>(getAddrType()));
    ToHost(m_header);
    m_netOrder = false;
}

void CMSMessageP80::setErrorPkt() {
    m_header.transferType = tt::set(m_header.transferType, tt::kPacketTypeShift, 7, PktError);
}
uint32_t CMSMessageP80::getPacketType() {
    return tt::get(m_header.transferType, tt::kPacketTypeShift, 7);
}
uint32_t CMSMessageP80::getDeliverType() {
    return tt::get(m_header.transferType, tt::kDeliverTypeShift, 3);
}
void CMSMessageP80::setDeliverType(uint32_t v) {
    m_header.transferType = tt::set(m_header.transferType, tt::kDeliverTypeShift, 3, v);
}
uint32_t CMSMessageP80::getDealType() {
    return tt::get(m_header.transferType, tt::kDealTypeShift, 7);
}
void CMSMessageP80::setDealType(uint32_t v) {
    m_header.transferType = tt::set(m_header.transferType, tt::kDealTypeShift, 7, v);
}
bool CMSMessageP80::isZip() {
    return tt::bit(m_header.transferType, tt::kZipBit);
}
bool CMSMessageP80::isAsyncCB() {
    return tt::bit(m_header.transferType, tt::kAsyncCBBit);
}
void CMSMessageP80::setAsyncCB(bool on) {
    m_header.transferType = tt::setBit(m_header.transferType, tt::kAsyncCBBit, on);
}
bool CMSMessageP80::isErrorPkt() {
    return getPacketType() == PktError;
}

void CMSMessageP80::fillReply(CMSMessageP80& reply) {
    prepareReplyHeader(reply);
    reply.m_header = m_header;
    reply.m_header.transferType = tt::set(reply.m_header.transferType, tt::kPacketTypeShift, 7, PktAnswer);
    reply.m_header.transferType = tt::set(reply.m_header.transferType, tt::kDeliverTypeShift, 3, 1);
    // The len copied from the request still counts its body, and the reply starts empty.
    reply.updateBodyLen(0);
}

std::shared_ptr<CMSMessage> CMSMessageP80::createReply() {
    auto reply = std::make_shared<CMSMessageP80>();
    fillReply(*reply);
    return reply;
}

void CMSMessageP80::copyInto(CMSMessageP80& copy) {
    cloneBaseInto(copy);
    copy.m_header = m_header;
    // If the body is borrowed from a frame batch, getBody supplies a reference that keeps the
    // batch.
    copy.shareBody(getBody());
}

CMSMessage* CMSMessageP80::clone() {
    auto* copy = new CMSMessageP80();
    copyInto(*copy);
    return copy;
}

std::shared_ptr<CMSMessage> CMSMessageP80::cloneShared() {
    return std::shared_ptr<CMSMessage>(clone());
}

}  // namespace HalvexBase
