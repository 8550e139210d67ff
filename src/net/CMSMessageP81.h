#pragma once

#include <string>
#include <string_view>

#include "net/CMSMessage.h"

namespace HalvexBase {

// Resource message: requests, answers and pushes of the client facade, and virtual-connection traffic.
class CMSMessageP81 : public CMSMessage {
  public:
    static constexpr size_t kMaxNameLen = 255;

    CMSMessageP81();
    // From received parts; varPart holds the names and, with the UID bit, the 8-byte UID.
    CMSMessageP81(const L2PacketHeaderInt64& l2, const P81Header& header, const void* varPart,
                  uint32_t varLen, const void* body, uint32_t bodyLen);
    // The same with its body left in a frame batch.
    CMSMessageP81(const L2PacketHeaderInt64& l2, const P81Header& header, const void* varPart,
                  uint32_t varLen, const BorrowedBody& body);
    static std::shared_ptr<CMSMessageP81> create();
    // Virtual-connection handshakes and tunnel heartbeats.
    static std::shared_ptr<CMSMessageP81> createCntl();

    void updateBodyLen(uint32_t bodyLen) override;
    void writeMsgHeader(MessageBufHelper& out) override;
    void writeMsgHeaderExt(MessageBufHelper& out) override;
    void dumpMsgHeader(std::ostream& os) override;
    void toNetOrder() override;
    void toHostOrder() override;
    void setErrorPkt() override;
    void setAckPkt() override;
    void clearPktType() override;
    void setResetVConnPkt() override;
    void setDuplicatePkt() override;
    void onSeqBegin() override {}
    void onSeqEnd() override {}
    void setVConnID(uint64_t id) override { m_vconnId = id; }
    uint64_t getVConnID() override { return m_vconnId; }
    // Names longer than 255 bytes do not fit their length fields and are refused.
    void setResName(const char* name) override;
    void setResNameAndBSID(const char* name, const char* bsid) override;
    bool getResNameAndBSID(std::string& name, std::string& bsid) override;
    bool getResName(std::string& name) override;
    uint32_t getTempResNameID() override { return m_header.tempResNameID; }
    uint64_t getUID() override { return m_uid; }
    void setUID(uint64_t uid) override { m_uid = uid; }
    uint32_t getPacketType() override;
    uint32_t getDeliverType() override;
    void setDeliverType(uint32_t v) override;
    uint32_t getDealType() override;
    void setDealType(uint32_t v) override;
    uint32_t getUserDefine() override;
    void setUserDefine(uint32_t v) override;
    bool isZip() override;
    bool isDesEncrypt() override;
    bool isHighWave() override;
    bool isAsyncCB() override;
    bool hasUID() override;
    void enableUID() override;
    bool isVConnRequest() override;
    bool isVConnAnswer() override;
    bool isVConnCntlPkt() override;
    bool isSequenceMsg() override;
    void setSequenceMsg(bool on) override;
    bool needRetransfer() override;
    void setRetransfer(bool on) override;
    int getRetransferMaxTimes() override;
    void setRetransferMaxTimes(int v) override;
    int getRetransferInterval() override;
    void setRetransferInterval(int v) override;
    void setTSNO(uint32_t tsno) override { m_header.tsno = tsno; }
    void setAsyncCB(bool on) override;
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
    virtual void setVConnCntlRequest();
    // Narrows the L2 header to the 32-bit address form used on the wire.
    virtual bool toInt32AddrHeader(std::string& error);

    void setHighWave(bool on);
    // Gives this object the settings of a sequence "Flow" message in place.
    void convertToP84();
    const P81Header& header() const { return m_header; }

  protected:
    // inBatch: varPart lies in the frame batch holding this message.
    void setReceivedHeaders(const L2PacketHeaderInt64& l2, const P81Header& header, const void* varPart,
                            uint32_t varLen, bool inBatch = false);
    void applyP84Settings();
    void setTransferField(int shift, uint32_t mask, uint32_t v);

    // The names as received (views into the frame batch) or as set.
    std::string_view resNameText() const { return m_namesInBatch ? m_resNameRef : std::string_view(m_resName); }
    std::string_view bsidText() const { return m_namesInBatch ? m_bsidRef : std::string_view(m_bsid); }
    // Copies names still in the batch into the message before they change.
    void ownNames();

    std::string m_resName;
    std::string m_bsid;
    // A message in a frame batch leaves its names where they lie: the batch outlives it.
    std::string_view m_resNameRef;
    std::string_view m_bsidRef;
    bool m_namesInBatch = false;
    uint64_t m_uid = 0;
    uint64_t m_vconnId = 0;
    P81Header m_header;
};

}  // namespace HalvexBase
