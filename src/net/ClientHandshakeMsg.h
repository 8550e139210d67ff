#pragma once

#include "net/HBControlMsg.h"

namespace HalvexBase {

// The server's handshake answer: NoAddr form, HBHeader version 0; the body carries the client's
// address (u64) and the client-mode flag (one byte).
class ClientHandshakeMsg : public HBControlMsg {
  public:
    ClientHandshakeMsg();
    ClientHandshakeMsg(const L2PacketHeaderNoAddr& l2, const HBHeader& hb, const void* body,
                       uint32_t bodyLen);
    std::shared_ptr<CMSMessage> createReply() override { return nullptr; }
};

}  // namespace HalvexBase
