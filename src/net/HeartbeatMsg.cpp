/*
 * Builds heartbeats in the Int64Addr form with flag 0; a reply is a fresh heartbeat whose headers
 * fillReply overwrites from the request, leaving it without a body.
 */
#include "net/HeartbeatMsg.h"

namespace HalvexBase {

HeartbeatMsg::HeartbeatMsg() : HBControlMsg(Int64Addr, 0) {
    setPriority(true);
    updateBodyLen(0);
}

HeartbeatMsg::HeartbeatMsg(const L2PacketHeaderInt64& l2, const HBHeader& hb, const void* body,
                           uint32_t bodyLen)
    : HBControlMsg(Int64Addr, 0, &l2, hb, body, bodyLen) {}

std::shared_ptr<CMSMessage> HeartbeatMsg::createReply() {
    auto reply = std::make_shared<HeartbeatMsg>();
    fillReply(*reply);
    return reply;
}

}  // namespace HalvexBase
