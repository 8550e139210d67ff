/*
 * A message kind with a fixed node header, command id included, between the L2 header and the
 * body. The base class reaches that header through the overrides here, and the type and flag
 * accessors work on its transferType word.
 */
#pragma once

#include "net/CMSMessage.h"

namespace HalvexBase {

// Node message with a command id.
class CMSMessageP80 : public CMSMessage {
  public:
    CMSMessageP80();
    // The lengths in the given headers are overwritten, starting from an empty body.
    CMSMessageP80(const L2PacketHeaderInt64& l2, const NodeMsgHeader& header, const void* body,
                  uint32_t bodyLen);
    static std::shared_ptr<CMSMessageP80> create(uint16_t cmdId);

    void updateBodyLen(uint32_t bodyLen) override;
    void writeMsgHeader(MessageBufHelper& out) override;
    void dumpMsgHeader(std::ostream& os) override;
    void toNetOrder() override;
    void toHostOrder() override;
    void setErrorPkt() override;
    uint32_t getPacketType() override;
    uint32_t getDeliverType() override;
    void setDeliverType(uint32_t v) override;
    uint32_t getDealType() override;
    void setDealType(uint32_t v) override;
    bool isZip() override;
    bool isAsyncCB() override;
    void setAsyncCB(bool on) override;
    std::shared_ptr<CMSMessage> createReply() override;
    bool isErrorPkt() override;
    std::shared_ptr<CMSMessage> cloneShared() override;
    CMSMessage* clone() override;

    void setCmdID(uint16_t id) { m_header.cmdId = id; }
    uint16_t getCmdID() const { return m_header.cmdId; }
    const NodeMsgHeader& header() const { return m_header; }

  protected:
    // Fills a fresh message of this kind with this one's headers and body.
    void copyInto(CMSMessageP80& copy);
    // Expects a default-built reply; gives it this node header marked as an answer, with deliver
    // type 1.
    void fillReply(CMSMessageP80& reply);

    // Swapped together with the L2 header, so m_netOrder describes both.
    NodeMsgHeader m_header;
};

}  // namespace HalvexBase
