/*
 * Declares a message built empty, from received headers with a body, or from a P81 message. Its
 * sequence number, name ID and flags live in the P83 header, while the virtual connection ID is
 * kept beside it.
 */
#pragma once

#include "net/CMSMessage.h"

namespace HalvexBase {

// A forward declaration is enough, as only a reference to the type appears here.
class CMSMessageP81;

// Push in the single-address form; it has no destination and cannot be answered.
class CMSMessageP83 : public CMSMessage {
  public:
    explicit CMSMessageP83(bool withBody = true);
    CMSMessageP83(const Push2ClientL2PacketHeader& l2, const P83Header& header, const void* body,
                  uint32_t bodyLen);
    // The same with its body left in a frame batch.
    CMSMessageP83(const Push2ClientL2PacketHeader& l2, const P83Header& header, const BorrowedBody& body);
    // Shares the P81's body.
    explicit CMSMessageP83(CMSMessageP81& p81);

    void updateBodyLen(uint32_t bodyLen) override;
    void writeMsgHeader(MessageBufHelper& out) override;
    void dumpMsgHeader(std::ostream& os) override;
    void toNetOrder() override;
    void toHostOrder() override;
    void setErrorPkt() override;
    void setAckPkt() override;
    void clearPktType() override;
    void setResetVConnPkt() override;
    void setDuplicatePkt() override;
    // The ID stays in this object: writeMsgHeader writes m_header alone, so the ID does not travel
    // with that header.
    void setVConnID(uint64_t id) override { m_vconnId = id; }
    uint64_t getVConnID() override { return m_vconnId; }
    uint32_t getTempResNameID() override { return m_header.tempResNameID; }
    uint32_t getPacketType() override;
    bool isZip() override;
    bool isDesEncrypt() override;
    bool isHighWave() override;
    bool isSequenceMsg() override;
    // Stores the value as given, so it should be set while the header is in host order.
    void setTSNO(uint32_t tsno) override { m_header.tsno = tsno; }
    void setTempResNameID(uint32_t id) override { m_header.tempResNameID = id; }
    uint32_t getTSNO() override { return m_header.tsno; }
    std::shared_ptr<CMSMessage> createReply() override;
    bool isErrorPkt() override;
    bool isAckPkt() override;
    bool isDuplicatePkt() override;
    bool isResetVConnPkt() override;
    void clearTCPFlag() override;
    std::shared_ptr<CMSMessage> cloneShared() override;
    CMSMessage* clone() override;

    void setHighWave(bool on);
    // A reference to the live header: its fields are in network order between toNetOrder and
    // toHostOrder.
    const P83Header& header() const { return m_header; }

  private:
    // Replaces one field of transferType; mask is the unshifted field width, 7 for three bits or 3
    // for two.
    void setTransferField(int shift, uint32_t mask, uint32_t v);

    P83Header m_header;
    uint64_t m_vconnId = 0;
};

}  // namespace HalvexBase
