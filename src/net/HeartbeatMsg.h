#pragma once

#include "net/HBControlMsg.h"

namespace HalvexBase {

// Node-mode physical heartbeat: Int64Addr form, high priority.
class HeartbeatMsg : public HBControlMsg {
  public:
    HeartbeatMsg();
    HeartbeatMsg(const L2PacketHeaderInt64& l2, const HBHeader& hb, const void* body, uint32_t bodyLen);
    std::shared_ptr<CMSMessage> createReply() override;
};

}  // namespace HalvexBase
