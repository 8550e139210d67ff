#pragma once

#include "net/CMSMessageP80.h"

namespace HalvexBase {

// A node message of its own type 0x85.
class CMSMessageP85 : public CMSMessageP80 {
  public:
    CMSMessageP85();
    CMSMessageP85(const L2PacketHeaderInt64& l2, const NodeMsgHeader& header, const void* body,
                  uint32_t bodyLen);
    static std::shared_ptr<CMSMessageP85> create(uint16_t cmdId);

    std::shared_ptr<CMSMessage> createReply() override;
    CMSMessage* clone() override;
};

}  // namespace HalvexBase
