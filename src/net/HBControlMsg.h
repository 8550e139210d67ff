#pragma once

#include "net/CMSMessage.h"

namespace HalvexBase {

// Common part of the link-level control messages (packet type 0x01 with an HBHeader).
class HBControlMsg : public CMSMessage {
  public:
    void updateBodyLen(uint32_t bodyLen) override;
    void writeMsgHeader(MessageBufHelper& out) override;
    void dumpMsgHeader(std::ostream& os) override;
    void toNetOrder() override;
    void toHostOrder() override;
    bool isCtrlPkt() override { return true; }

    const HBHeader& hbHeader() const { return m_hb; }

  protected:
    HBControlMsg(AddrType form, uint8_t flag);
    // From received parts: the L2 record of this form, the HBHeader and the body.
    HBControlMsg(AddrType form, uint8_t flag, const void* l2, const HBHeader& hb, const void* body,
                 uint32_t bodyLen);
    // Reply of a heartbeat: the request's header with the addresses swapped, no body.
    void fillReply(HBControlMsg& reply);

    AddrType m_form;
    HBHeader m_hb;
};

}  // namespace HalvexBase
