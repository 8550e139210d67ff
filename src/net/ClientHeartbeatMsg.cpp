/*
 * Builds Int32Addr heartbeats, empty or from given headers and body, and answers one with another.
 */
#include "net/ClientHeartbeatMsg.h"

namespace HalvexBase {

ClientHeartbeatMsg::ClientHeartbeatMsg() : HBControlMsg(Int32Addr, 1) {
    updateBodyLen(0);
}

ClientHeartbeatMsg::ClientHeartbeatMsg(const L2PacketHeaderInt32& l2, const HBHeader& hb, const void* body,
                                       uint32_t bodyLen)
    : HBControlMsg(Int32Addr, 1, &l2, hb, body, bodyLen) {}

std::shared_ptr<CMSMessage> ClientHeartbeatMsg::createReply() {
    // The reply starts with an empty body; fillReply then completes it from this message.
    auto reply = std::make_shared<ClientHeartbeatMsg>();
    fillReply(*reply);
    return reply;
}

}  // namespace HalvexBase
