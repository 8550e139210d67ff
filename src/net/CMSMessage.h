#pragma once
// The platform message: one frame on the wire (L2 header, kind header, body, end byte).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "net/CMSMessageBody.h"
#include "net/InnerMsg.h"
#include "net/MsgHeadConverter.h"

struct evbuffer;

namespace HalvexBase {

class MessageBufHelper;

// A body object that lives in a frame batch, with the batch's own weak reference to itself.
struct BorrowedBody {
    CMSMessageBody* body;
    const std::weak_ptr<void>* holder;
};

class CMSMessage {
  public:
    CMSMessage();
    // withBody false: the message gets its body later (or shares another's).
    explicit CMSMessage(bool withBody);
    CMSMessage(const CMSMessage&) = delete;
    CMSMessage& operator=(const CMSMessage&) = delete;

    virtual void updateBodyLen(uint32_t bodyLen) = 0;
    virtual void writeMsgHeader(MessageBufHelper& out) = 0;
    virtual void writeMsgHeaderExt(MessageBufHelper& out);
    virtual void dumpMsgHeader(std::ostream& os) = 0;
    virtual void toNetOrder() = 0;
    virtual void toHostOrder() = 0;
    virtual void setErrorPkt() {}
    virtual void setAckPkt() {}
    virtual void clearPktType() {}
    virtual void setResetVConnPkt() {}
    virtual void setDuplicatePkt() {}
    virtual ~CMSMessage() = default;
    virtual bool isNetOrder() { return m_netOrder; }
    virtual bool isCtrlPkt() { return isVConnCntlPkt(); }
    virtual void dump(const char* prefix);
    virtual void dump(std::ostream& os, const char* prefix);
    virtual void onSeqBegin() {}
    virtual void onSeqEnd() {}
    virtual void setVConnID(uint64_t) {}
    virtual uint64_t getVConnID() { return 0; }
    virtual void setResName(const char*) {}
    virtual void setResNameAndBSID(const char*, const char*) {}
    virtual bool getResNameAndBSID(std::string&, std::string&) { return false; }
    virtual bool getResName(std::string&) { return false; }
    virtual uint32_t getTempResNameID() { return 0; }
    virtual std::string getSrcAddrText();
    virtual uint64_t getUID() { return 0; }
    virtual void setUID(uint64_t) {}
    virtual uint32_t getPacketType() { return 0; }
    virtual uint32_t getDeliverType() { return 1; }
    virtual void setDeliverType(uint32_t) {}
    virtual uint32_t getDealType() { return 5; }
    virtual void setDealType(uint32_t) {}
    virtual uint32_t getUserDefine() { return 0; }
    virtual void setUserDefine(uint32_t) {}
    virtual bool isZip() { return false; }
    virtual bool isDesEncrypt() { return false; }
    virtual bool isHighWave() { return true; }
    virtual bool isAsyncCB() { return false; }
    virtual bool hasUID() { return false; }
    virtual void enableUID() {}
    virtual bool isVConnRequest() { return false; }
    virtual bool isVConnAnswer() { return false; }
    virtual bool isVConnCntlPkt() { return false; }
    virtual bool isSequenceMsg() { return false; }
    virtual void setSequenceMsg(bool) {}
    virtual bool needRetransfer() { return false; }
    virtual void setRetransfer(bool) {}
    virtual int getRetransferMaxTimes() { return -1; }
    virtual void setRetransferMaxTimes(int) {}
    virtual int getRetransferInterval() { return -1; }
    virtual void setRetransferInterval(int) {}
    virtual void setTSNO(uint32_t) {}
    virtual void setAsyncCB(bool) {}
    virtual void setTempResNameID(uint32_t) {}
    virtual uint32_t getTSNO() { return 0; }
    virtual void setPriority(bool high);
    virtual bool isHighPriority();
    virtual std::shared_ptr<CMSMessage> createReply() = 0;
    virtual bool isErrorPkt() { return false; }
    virtual bool isAckPkt() { return false; }
    virtual bool isDuplicatePkt() { return false; }
    virtual bool isResetVConnPkt() { return false; }
    virtual void clearTCPFlag() {}
    virtual std::shared_ptr<CMSMessage> cloneShared() { return nullptr; }
    virtual CMSMessage* clone() { return nullptr; }

    // Typed body stream: big-endian values, a sticky fail flag on reads past the end.
    virtual CMSMessage& writeInt16(int16_t v);
    virtual CMSMessage& readInt16(int16_t& v);
    virtual CMSMessage& writeUInt16(uint16_t v);
    virtual CMSMessage& readUInt16(uint16_t& v);
    virtual CMSMessage& writeInt32(int32_t v);
    virtual CMSMessage& readInt32(int32_t& v);
    virtual CMSMessage& writeUInt32(uint32_t v);
    virtual CMSMessage& readUInt32(uint32_t& v);
    virtual CMSMessage& writeInt8(int8_t v);
    virtual CMSMessage& readInt8(int8_t& v);
    virtual CMSMessage& writeUInt8(uint8_t v);
    virtual CMSMessage& readUInt8(uint8_t& v);
    virtual CMSMessage& writeFloat(float v);
    virtual CMSMessage& readFloat(float& v);
    virtual CMSMessage& writeInt64(int64_t v);
    virtual CMSMessage& readInt64(int64_t& v);
    virtual CMSMessage& writeUInt64(uint64_t v);
    virtual CMSMessage& readUInt64(uint64_t& v);
    virtual CMSMessage& writeDouble(double v);
    virtual CMSMessage& readDouble(double& v);
    virtual CMSMessage& writeCString(const char* text);
    virtual CMSMessage& writeBool(bool v);
    virtual CMSMessage& readBool(bool& v);
    // A string longer than 65,535 bytes cannot be framed: nothing is written and the fail flag is set.
    virtual CMSMessage& writeString(const std::string& s);
    virtual CMSMessage& readString(std::string& s);

    // Bulk body access.
    void setBody(const void* data, uint32_t n);
    void appendBody(const void* data, uint32_t n);
    // Takes a malloc'd block whose n body bytes start at offset (no copy); the read position is 0.
    void adoptBody(uint8_t* block, uint32_t offset, uint32_t n);
    void seekBody(bool toEnd);
    uint32_t getBodyLen() const { return (m_body && m_body->data) ? m_body->length : 0; }
    const void* getBodyData(size_t* n) const;
    const void* getBodyDataAtPos(size_t* n) const;
    void* copyBody(size_t* n) const;
    void* copyBodyFromPos(size_t* n) const;
    bool canRead(uint32_t n);
    bool reserveBody(uint32_t n);
    bool growBody(uint32_t n);
    bool isFail() const { return m_fail; }
    int32_t getPosition() const { return m_pos; }
    // A body borrowed from a frame batch comes with a reference that keeps the batch.
    std::shared_ptr<CMSMessageBody> getBody() const;
    void shareBody(const std::shared_ptr<CMSMessageBody>& body) {
        m_body = body;
        m_bodyHolder = nullptr;
    }

    MsgHeadConverter* getHeadConverter();
    // Whether ending the message would release nothing of the base's (no converter, no reference to a
    // body): a frame batch then makes the next message in its place without ending it.
    bool baseHoldsNothing() const { return !m_converter && m_body.use_count() == 0; }

    // L2 header access (host order).
    uint32_t getMsgType() const { return m_msgType; }
    uint32_t getAddrType() const { return m_l2.raw[1] >> 6; }
    uint64_t getSrcAddr();
    uint64_t getDestAddr();
    void setSrcAddr(const uint64_t& addr);
    void setDestAddr(const uint64_t& addr);
    uint32_t getPSNO() const { return m_l2.noAddr.psno; }
    void setPSNO(uint32_t psno) { m_l2.noAddr.psno = psno; }
    // As held: byte-swapped while the header is in network order.
    uint32_t getTotalLen() const { return m_l2.noAddr.totalLen; }
    uint32_t getTTL();
    void setTTL(uint32_t ttl);
    void decreaseTTL();
    bool isTTLAlive();
    void copyHeaderTo(CMSMessage& other);
    const L2HeaderBlock& l2Header() const { return m_l2; }
    L2HeaderBlock& l2Header() { return m_l2; }

    // The whole frame in one malloc'd block (free() it). False when the frame could not be built whole.
    bool SerializeMessage(void** bytes, size_t* length);
    // The frame up to its body (SerializeMessage without the body and the end byte), for writers that
    // send a large body from where it is; free() the result.
    bool SerializeHead(void** bytes, size_t* length);
    bool SerializeToEvBuffer(evbuffer** out);

    std::shared_ptr<CMSMessage> makeErrorReply(int16_t code, const char* text);
    std::shared_ptr<CMSMessage> makeVConnNotExistReply();
    std::shared_ptr<CMSMessage> makeAckReply();
    std::shared_ptr<CMSMessage> makeDuplicateReply();
    void readErrorInfo(int16_t& code, std::string& text);

  protected:
    // For a received frame's constructor, which fills the L2 header itself; the body is borrowed.
    explicit CMSMessage(const BorrowedBody& body)
        : m_body(std::shared_ptr<CMSMessageBody>(), body.body), m_bodyHolder(body.holder) {}

    // Where TTL, priority and CRC live: forms 0-2 only.
    bool hasTtlWord() const { return getAddrType() != SingleInt32Addr; }
    void setMsgType(uint32_t type) { m_msgType = type; }
    // Shared tail of clone(): header, sequence flag and the body.
    void cloneBaseInto(CMSMessage& copy);
    // The body object of a message placed in a frame batch: held without a reference (the batch holds
    // the message), handed out with one (getBody).
    void borrowBody(const BorrowedBody& borrowed);
    // Reply address swap and request reset shared by the kinds.
    void prepareReplyHeader(CMSMessage& reply);

    // Widest first: a received message is built for every frame, and its size is written each time.
    std::unique_ptr<MsgHeadConverter> m_converter;
    std::shared_ptr<CMSMessageBody> m_body;
    const std::weak_ptr<void>* m_bodyHolder = nullptr;  // set while m_body is borrowed
    int32_t m_pos = 0;
    uint32_t m_msgType = 0;
    L2HeaderBlock m_l2;
    bool m_fail = false;
    uint8_t m_flag = 0;
    bool m_netOrder = false;

  private:
    template <typename T>
    void writeBE(T v);
    template <typename T>
    bool readBE(T& v);
    void advanceAfterWrite(uint32_t n);
};

// Process-wide packet serial number; returns the value before the increment (first is 1).
uint32_t nextPSNO();
std::string addrToText(const std::pair<uint32_t, uint32_t>& addrAndResKey);
std::string resKeyToText(uint32_t resKey);
std::string vconnIdToText(uint64_t vconnId);

}  // namespace HalvexBase
