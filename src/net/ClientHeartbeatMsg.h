/*
 * Declares a heartbeat that can be made empty or from its parts, and that creates its own reply.
 */
#pragma once

#include "net/HBControlMsg.h"

namespace HalvexBase {

// Client-mode heartbeat: Int32Addr form.
class ClientHeartbeatMsg : public HBControlMsg {
  public:
    ClientHeartbeatMsg();
    ClientHeartbeatMsg(const L2PacketHeaderInt32& l2, const HBHeader& hb, const void* body, uint32_t bodyLen);
    std::shared_ptr<CMSMessage> createReply() override;
};

}  // namespace HalvexBase
