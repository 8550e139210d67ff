#pragma once

#include <cstring>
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
    // A whole frame of the 32-bit address form, its layout checked, lying in a frame batch: the names
    // stay where they lie and the body is borrowed. Its L2 and P81 headers are left for the batch to
    // write, straight from the frame's bytes.
    struct HeadsLeft {};
    [[gnu::always_inline]] inline CMSMessageP81(const uint8_t* frame, const BorrowedBody& body, HeadsLeft);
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
    // Whether ending it would release nothing (see baseHoldsNothing).
    bool holdsNothing() const { return !m_ownNames && baseHoldsNothing(); }

  protected:
    // inBatch: varPart lies in the frame batch holding this message.
    void setReceivedHeaders(const L2PacketHeaderInt64& l2, const P81Header& header, const void* varPart,
                            uint32_t varLen, bool inBatch = false);
    void applyP84Settings();
    void setTransferField(int shift, uint32_t mask, uint32_t v);

    std::string_view resNameText() const { return nameText(m_resName, m_resNameSize); }
    std::string_view bsidText() const { return nameText(m_bsid, m_bsidSize); }
    // Replaces both names (either may be a view of the current ones).
    void setNames(std::string_view name, std::string_view bsid);
    // Points the names at text that outlives the message; each fits its 255-byte length field.
    void viewNames(std::string_view name, std::string_view bsid) {
        m_resName = name.data();
        m_resNameSize = static_cast<uint8_t>(name.size());
        m_bsid = bsid.data();
        m_bsidSize = static_cast<uint8_t>(bsid.size());
        m_namesToTrim = false;
    }

    // A message is built for every received frame: its members are laid out without padding.
    uint64_t m_uid = 0;
    uint64_t m_vconnId = 0;
    // The names as received, in the frame batch (which outlives the message), or as set, in m_ownNames.
    const char* m_resName = "";
    const char* m_bsid = "";
    std::unique_ptr<char[]> m_ownNames;
    P81Header m_header;
    uint8_t m_resNameSize = 0;
    uint8_t m_bsidSize = 0;
    // The names are whole fields of a received frame, each ending at its first zero byte: found when a
    // name is read, not for every frame.
    bool m_namesToTrim = false;

  private:
    friend class FrameBatch;  // writes the headers of the messages it makes

    std::string_view nameText(const char* p, uint8_t n) const {
        if (!m_namesToTrim) return {p, n};
        const void* zero = std::memchr(p, 0, n);
        return {p, zero ? static_cast<size_t>(static_cast<const char*>(zero) - p) : n};
    }
};

// Every frame of a read goes through here: each member is written once.
inline CMSMessageP81::CMSMessageP81(const uint8_t* frame, const BorrowedBody& body, HeadsLeft)
    : CMSMessage(body),
      m_resName(reinterpret_cast<const char*>(frame + kL2Int32AddrLen + kP81HeaderLen)),
      m_bsid(m_resName + frame[kL2Int32AddrLen + 16]),
      m_resNameSize(frame[kL2Int32AddrLen + 16]),
      m_bsidSize(frame[kL2Int32AddrLen + 17]),
      m_namesToTrim(true) {
    m_msgType = 0x81;
    // The fields lie inside the frame, whose layout was checked. The UID bit is in the transfer type's
    // second byte.
    static_assert(tt::kRWModeBit / 8 == 2);
    if ((frame[kL2Int32AddrLen + 8] >> (tt::kRWModeBit - 16)) & 1u)
        std::memcpy(&m_uid, m_bsid + m_bsidSize, 8);
}

}  // namespace HalvexBase
