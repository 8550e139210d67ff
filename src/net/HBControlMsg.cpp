/*
 * Keeps the link header, the HBHeader and their two length fields of a control message in step. A
 * message starts from blank headers or from received parts, updateBodyLen restates the lengths,
 * and m_netOrder records which byte order both headers are in.
 */
#include "net/HBControlMsg.h"

#include <cstring>

#include "net/MessageBufHelper.h"

namespace HalvexBase {

HBControlMsg::HBControlMsg(AddrType form, uint8_t flag) : m_form(form) {
    m_msgType = 1;
    m_flag = flag;
    memset(m_l2.raw, 0, sizeof(m_l2.raw));
    switch (form) {
        case NoAddr:
            InitL2Header(m_l2.noAddr);
            break;
        case Int32Addr:
            InitL2Header(m_l2.int32);
            break;
        case Int64Addr:
            InitL2Header(m_l2.int64);
            break;
        case SingleInt32Addr:
            InitL2Header(m_l2.single);
            break;
    }
    // Byte 2 is the packet kind the frame parser switches on; set after InitL2Header, so this
    // value stands.
    m_l2.raw[2] = 0x01;
    InitHBHeader(m_hb);
}

HBControlMsg::HBControlMsg(AddrType form, uint8_t flag, const void* l2, const HBHeader& hb, const void* body,
                           uint32_t bodyLen)
    : m_form(form) {
    m_msgType = 1;
    m_flag = flag;
    memset(m_l2.raw, 0, sizeof(m_l2.raw));
    memcpy(m_l2.raw, l2, L2HeaderLength(form));
    m_hb = hb;
    updateBodyLen(0);
    setBody(body, bodyLen);
    seekBody(false);
}

// totalLen counts the link header, HBHeader, body and end byte; m_hb.len counts only HBHeader and
// body.
void HBControlMsg::updateBodyLen(uint32_t bodyLen) {
    m_l2.noAddr.totalLen = static_cast<uint32_t>(L2HeaderLength(m_form) + kHBHeaderLen + 1) + bodyLen;
    m_hb.len = static_cast<uint16_t>(kHBHeaderLen + bodyLen);
}

void HBControlMsg::writeMsgHeader(MessageBufHelper& out) {
    out.WriteHeader(m_hb);
}

void HBControlMsg::dumpMsgHeader(std::ostream& os) {
    DumpHBHeader(os, m_hb);
}

void HBControlMsg::toNetOrder() {
    // A second conversion would swap the bytes back on a little-endian host.
    if (m_netOrder) return;
    L2ToNet(m_l2, m_form);
    ToNet(m_hb);
    m_netOrder = true;
}

void HBControlMsg::toHostOrder() {
    if (!m_netOrder) return;
    L2ToHost(m_l2, m_form);
    ToHost(m_hb);
    m_netOrder = false;
}

void HBControlMsg::fillReply(HBControlMsg& reply) {
    memcpy(reply.m_l2.raw, m_l2.raw, L2HeaderLength(m_form));
    setTTL(15);
    reply.setSrcAddr(getDestAddr());
    reply.setDestAddr(getSrcAddr());
    reply.m_hb = m_hb;
    // Comes after both copies, which bring the request's lengths along.
    reply.updateBodyLen(0);
}

}  // namespace HalvexBase
