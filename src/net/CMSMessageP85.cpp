/*
 * Reuses the P80 node message under type 0x85, which is stored both in m_msgType and in byte 2 of
 * the L2 header.
 */
#include "net/CMSMessageP85.h"

namespace HalvexBase {

CMSMessageP85::CMSMessageP85() {
    m_msgType = 0x85;
    m_l2.raw[2] = 0x85;
}

CMSMessageP85::CMSMessageP85(const L2PacketHeaderInt64& l2, const NodeMsgHeader& header, const void* body,
                             uint32_t bodyLen)
    : CMSMessageP80(l2, header, body, bodyLen) {
    // Set after the base constructor, so that 0x85 replaces the type in the L2 header passed in.
    m_msgType = 0x85;
    m_l2.raw[2] = 0x85;
}

std::shared_ptr<CMSMessageP85> CMSMessageP85::create(uint16_t cmdId) {
    auto m = std::make_shared<CMSMessageP85>();
    m->setCmdID(cmdId);
    m->setPSNO(nextPSNO());
    return m;
}

std::shared_ptr<CMSMessage> CMSMessageP85::createReply() {
    // The reply is created as a P85 too, so it keeps this type.
    auto reply = std::make_shared<CMSMessageP85>();
    fillReply(*reply);
    return reply;
}

CMSMessage* CMSMessageP85::clone() {
    auto* copy = new CMSMessageP85();
    copyInto(*copy);
    return copy;
}

}  // namespace HalvexBase
