/*
 * Implements a message whose header has a variable part: resource name, BSID and an optional
 * 8-byte UID, in that order. The header's headerLen covers this part, so a change to a name or the
 * UID flag must move headerLen, len and the L2 totalLen by the same amount. Most other state is
 * packed into transferType and retransferFlag, which the accessors read in host order. Received
 * frames come in through setReceivedHeaders, and writeMsgHeaderExt writes the variable part back
 * in the order it was parsed. Replies and clones copy the header and take their own copy of the
 * names.
 */
#include "net/CMSMessageP81.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "net/MessageBufHelper.h"
#include "net/NetLog.h"
#include "net/StringUtil.h"

namespace HalvexBase {

CMSMessageP81::CMSMessageP81() {
    m_msgType = 0x81;
    m_l2.raw[2] = 0x81;
    InitP81Header(m_header);
    updateBodyLen(0);
}

CMSMessageP81::CMSMessageP81(const L2PacketHeaderInt64& l2, const P81Header& header, const void* varPart,
                             uint32_t varLen, const void* body, uint32_t bodyLen) {
    // The headers go first, because setReceivedHeaders ends by writing the lengths of an empty
    // body.
    setReceivedHeaders(l2, header, varPart, varLen);
    setBody(body, bodyLen);
    seekBody(false);
}

CMSMessageP81::CMSMessageP81(const L2PacketHeaderInt64& l2, const P81Header& header, const void* varPart,
                             uint32_t varLen, const BorrowedBody& body)
    : CMSMessage(false) {
    // The base is built without a body, since the batch already holds the one borrowed next.
    setReceivedHeaders(l2, header, varPart, varLen, true);
    borrowBody(body);
}

void CMSMessageP81::setReceivedHeaders(const L2PacketHeaderInt64& l2, const P81Header& header,
                                       const void* varPart, uint32_t varLen, bool inBatch) {
    m_msgType = 0x81;
    // Field by field: the headers were just built that way, and a whole-struct copy would read them
    // back with wider loads than they were stored with.
    L2PacketHeaderInt64& w = m_l2.int64;
    w.start = l2.start;
    w.addrVer = l2.addrVer;
    w.pktType = l2.pktType;
    w.totalLen = l2.totalLen;
    w.psno = l2.psno;
    w.ttlWord = l2.ttlWord;
    w.srcAddr = l2.srcAddr;
    w.destAddr = l2.destAddr;
    w.crc32 = l2.crc32;
    m_header.ver = header.ver;
    m_header.len = header.len;
    m_header.headerLen = header.headerLen;
    m_header.transferType = header.transferType;
    m_header.retransferFlag = header.retransferFlag;
    m_header.tsno = header.tsno;
    m_header.resNameLen = header.resNameLen;
    m_header.bsidLen = header.bsidLen;
    m_header.tempResNameID = header.tempResNameID;
    if (varLen != 0 && varPart) {
        const auto* p = static_cast<const uint8_t*>(varPart);
        // The lengths claimed by the header are cut to the bytes present. With varLen 10,
        // resNameLen 6 and bsidLen 9, the name takes 6 and the BSID min(9, 4) = 4. nameLen never
        // exceeds varLen, so the subtraction below cannot wrap.
        size_t nameLen = std::min<size_t>(m_header.resNameLen, varLen);
        size_t bsidLen = std::min<size_t>(m_header.bsidLen, varLen - nameLen);
        // Each field ends at its length, so neither read goes past it.
        std::string_view name = FrameNameText(p, nameLen, p + nameLen);
        std::string_view bsid = FrameNameText(p + nameLen, bsidLen, p + nameLen + bsidLen);
        // A frame in a batch skips the private copy of the names that setNames makes.
        if (inBatch) {
            viewNames(name, bsid);
        } else {
            setNames(name, bsid);
        }
        // A UID flag without 8 bytes left after the names leaves m_uid as it was. memcpy is used
        // because the field may start at any alignment.
        if (hasUID() && varLen >= nameLen + bsidLen + 8) memcpy(&m_uid, p + nameLen + bsidLen, 8);
    }
    // Needs headerLen, set above; the received len and totalLen are replaced by those of an empty
    // body.
    updateBodyLen(0);
}

// Stores both texts in one owned block. The header's length fields are not touched here, so
// callers must bring them into line.
void CMSMessageP81::setNames(std::string_view name, std::string_view bsid) {
    // Either may lie in the block being replaced: copied out before it goes.
    std::unique_ptr<char[]> both(new char[name.size() + bsid.size() + 1]);
    std::copy(name.begin(), name.end(), both.get());
    std::copy(bsid.begin(), bsid.end(), both.get() + name.size());
    m_ownNames = std::move(both);
    // The BSID follows the name with no separator or terminator, so both are found by length
    // alone: after a 5-byte name it starts at offset 5.
    viewNames(std::string_view(m_ownNames.get(), name.size()),
              std::string_view(m_ownNames.get() + name.size(), bsid.size()));
}

std::shared_ptr<CMSMessageP81> CMSMessageP81::create() {
    auto m = std::make_shared<CMSMessageP81>();
    m->setPSNO(nextPSNO());
    return m;
}

// A control request is a request packet with the VConn flag set, sent at low priority.
std::shared_ptr<CMSMessageP81> CMSMessageP81::createCntl() {
    auto m = std::make_shared<CMSMessageP81>();
    m->setPriority(false);
    m->setVConnCntlRequest();
    m->setPSNO(nextPSNO());
    return m;
}

// headerLen already includes the names and any UID, so only the body is added for len. totalLen
// also counts the L2 header and the end byte.
void CMSMessageP81::updateBodyLen(uint32_t bodyLen) {
    m_header.len = m_header.headerLen + bodyLen;
    m_l2.noAddr.totalLen = m_header.headerLen + bodyLen + static_cast<uint32_t>(kL2Int64AddrLen) + 1;
}

void CMSMessageP81::writeMsgHeader(MessageBufHelper& out) {
    out.WriteHeader(m_header);
}

void CMSMessageP81::writeMsgHeaderExt(MessageBufHelper& out) {
    out.Append(resNameText().data(), resNameText().size());
    out.Append(bsidText().data(), bsidText().size());
    // The header may already be swapped for sending, so the flag is tested on a host-order copy;
    // hasUID would read the word as held.
    uint32_t word = m_netOrder ? ntohl(m_header.transferType) : m_header.transferType;
    // The UID goes out as held in memory, least significant byte first.
    if (tt::bit(word, tt::kRWModeBit)) out.Append(&m_uid, sizeof(m_uid));
}

void CMSMessageP81::dumpMsgHeader(std::ostream& os) {
    DumpP81Header(os, m_header);
    os << "{ResName:" << resNameText() << ",BSID:" << bsidText() << ",VConnID:" << vconnIdToText(m_vconnId);
    if (hasUID()) os << ",UID:" << m_uid;
    os << "}";
}

// Swaps the two headers only. The names are plain bytes and the UID stays as held in memory.
void CMSMessageP81::toNetOrder() {
    if (m_netOrder) return;
    L2ToNet(m_l2, static_cast<AddrType>(getAddrType()));
    ToNet(m_header);
    m_netOrder = true;
}

void CMSMessageP81::toHostOrder() {
    if (!m_netOrder) return;
    L2ToHost(m_l2, static_cast<AddrType>(getAddrType()));
    ToHost(m_header);
    m_netOrder = false;
}

// The mask is given unshifted: 7 for a three-bit field, 3 for two bits, 15 for four. transferType
// must be in host order.
void CMSMessageP81::setTransferField(int shift, uint32_t mask, uint32_t v) {
    m_header.transferType = tt::set(m_header.transferType, shift, mask, v);
}

void CMSMessageP81::setErrorPkt() {
    setTransferField(tt::kPacketTypeShift, 7, PktError);
}
// Acknowledge (1), duplicate (2) and reset (3) are values of one two-bit field, so setting one
// replaces another. The packet type is a separate field and stays as it is.
void CMSMessageP81::setAckPkt() {
    setTransferField(tt::kTCPFlagShift, 3, 1);
}
void CMSMessageP81::clearPktType() {
    setTransferField(tt::kPacketTypeShift, 7, 0);
}
void CMSMessageP81::setResetVConnPkt() {
    setTransferField(tt::kTCPFlagShift, 3, 3);
}
void CMSMessageP81::setDuplicatePkt() {
    setTransferField(tt::kTCPFlagShift, 3, 2);
}
void CMSMessageP81::clearTCPFlag() {
    setTransferField(tt::kTCPFlagShift, 3, 0);
}

// The name is stored in lower case, and null counts as empty. A name over kMaxNameLen is logged
// and leaves the message unchanged.
void CMSMessageP81::setResName(const char* name) {
    std::string lower = ToLower(name ? name : "");
    if (lower.size() > kMaxNameLen) {
        HXNET_LOG_ERROR("resource name of %zu bytes is too long", lower.size());
        return;
    }
    // Taken against the old length, so it must come before resNameLen is overwritten.
    int delta = static_cast<int>(lower.size()) - static_cast<int>(m_header.resNameLen);
    setNames(lower, bsidText());
    m_header.resNameLen = static_cast<uint8_t>(lower.size());
    m_header.bsidLen = m_bsidSize;
    m_header.headerLen = static_cast<uint16_t>(m_header.headerLen + delta);
    // A shorter name gives a negative delta. Going from 7 bytes to 4 gives -3, and the unsigned
    // addition wraps round to subtract 3.
    m_header.len += static_cast<uint32_t>(delta);
    m_l2.noAddr.totalLen += static_cast<uint32_t>(delta);
}

void CMSMessageP81::setResNameAndBSID(const char* name, const char* bsid) {
    std::string lname = ToLower(name ? name : "");
    std::string lbsid = ToLower(bsid ? bsid : "");
    // Either text being too long rejects both, so the pair is never half replaced.
    if (lname.size() > kMaxNameLen || lbsid.size() > kMaxNameLen) {
        HXNET_LOG_ERROR("resource name or BSID is too long (%zu, %zu bytes)", lname.size(), lbsid.size());
        return;
    }
    // One difference covers both texts: going from 4 + 2 bytes to 3 + 6 gives 9 - 6 = 3, added to
    // all three lengths below.
    int delta = static_cast<int>(lname.size() + lbsid.size()) -
                static_cast<int>(m_header.resNameLen + m_header.bsidLen);
    setNames(lname, lbsid);
    m_header.resNameLen = static_cast<uint8_t>(lname.size());
    m_header.bsidLen = static_cast<uint8_t>(lbsid.size());
    m_header.headerLen = static_cast<uint16_t>(m_header.headerLen + delta);
    m_header.len += static_cast<uint32_t>(delta);
    m_l2.noAddr.totalLen += static_cast<uint32_t>(delta);
}

// Reports true even when both texts are empty; the base class's false means the kind has no names.
bool CMSMessageP81::getResNameAndBSID(std::string& name, std::string& bsid) {
    name = resNameText();
    bsid = bsidText();
    return true;
}

bool CMSMessageP81::getResName(std::string& name) {
    name = resNameText();
    return true;
}

uint32_t CMSMessageP81::getPacketType() {
    return tt::get(m_header.transferType, tt::kPacketTypeShift, 7);
}
uint32_t CMSMessageP81::getDeliverType() {
    return tt::get(m_header.transferType, tt::kDeliverTypeShift, 3);
}
void CMSMessageP81::setDeliverType(uint32_t v) {
    setTransferField(tt::kDeliverTypeShift, 3, v);
}
uint32_t CMSMessageP81::getDealType() {
    return tt::get(m_header.transferType, tt::kDealTypeShift, 7);
}
void CMSMessageP81::setDealType(uint32_t v) {
    setTransferField(tt::kDealTypeShift, 7, v);
}
uint32_t CMSMessageP81::getUserDefine() {
    return tt::get(m_header.transferType, tt::kUserDefineShift, 15);
}
void CMSMessageP81::setUserDefine(uint32_t v) {
    setTransferField(tt::kUserDefineShift, 15, v);
}
bool CMSMessageP81::isZip() {
    return tt::bit(m_header.transferType, tt::kZipBit);
}
bool CMSMessageP81::isDesEncrypt() {
    return tt::bit(m_header.transferType, tt::kDesBit);
}
bool CMSMessageP81::isHighWave() {
    return tt::bit(m_header.transferType, tt::kWaveBit);
}
bool CMSMessageP81::isAsyncCB() {
    return tt::bit(m_header.transferType, tt::kAsyncCBBit);
}
void CMSMessageP81::setAsyncCB(bool on) {
    m_header.transferType = tt::setBit(m_header.transferType, tt::kAsyncCBBit, on);
}
// This bit tells whether the variable part ends with a UID; parsing and writing both go by it.
bool CMSMessageP81::hasUID() {
    return tt::bit(m_header.transferType, tt::kRWModeBit);
}

void CMSMessageP81::enableUID() {
    // Returning here keeps a repeated call from counting the 8 bytes twice.
    if (hasUID()) return;
    m_header.transferType = tt::setBit(m_header.transferType, tt::kRWModeBit, true);
    // The UID lengthens the header, and with it the message and the frame.
    m_header.headerLen = static_cast<uint16_t>(m_header.headerLen + 8);
    m_header.len += 8;
    m_l2.noAddr.totalLen += 8;
}

bool CMSMessageP81::isVConnCntlPkt() {
    return tt::bit(m_header.transferType, tt::kVConnFlagBit);
}
bool CMSMessageP81::isVConnRequest() {
    return getPacketType() == PktRequest && isVConnCntlPkt();
}
bool CMSMessageP81::isVConnAnswer() {
    return getPacketType() == PktAnswer && isVConnCntlPkt();
}
bool CMSMessageP81::isSequenceMsg() {
    return tt::bit(m_header.transferType, tt::kSequenceBit);
}
void CMSMessageP81::setSequenceMsg(bool on) {
    m_header.transferType = tt::setBit(m_header.transferType, tt::kSequenceBit, on);
}
void CMSMessageP81::setHighWave(bool on) {
    m_header.transferType = tt::setBit(m_header.transferType, tt::kWaveBit, on);
}

// retransferFlag packs three settings: bit 7 is on or off, bits 6-5 the maximum times, bits 4-3
// the interval.
bool CMSMessageP81::needRetransfer() {
    return (m_header.retransferFlag >> 7) & 1;
}
void CMSMessageP81::setRetransfer(bool on) {
    m_header.retransferFlag =
        static_cast<uint8_t>(on ? (m_header.retransferFlag | 0x80) : (m_header.retransferFlag & 0x7F));
}
int CMSMessageP81::getRetransferMaxTimes() {
    return (m_header.retransferFlag >> 5) & 3;
}
void CMSMessageP81::setRetransferMaxTimes(int v) {
    // Two bits hold 0 to 3, so out-of-range values are clamped instead of spilling into bit 7: 5
    // is stored as 3, and -1 as 0.
    uint32_t x = static_cast<uint32_t>(std::clamp(v, 0, 3));
    m_header.retransferFlag = static_cast<uint8_t>((m_header.retransferFlag & ~0x60) | (x << 5));
}
int CMSMessageP81::getRetransferInterval() {
    return (m_header.retransferFlag >> 3) & 3;
}
void CMSMessageP81::setRetransferInterval(int v) {
    uint32_t x = static_cast<uint32_t>(std::clamp(v, 0, 3));
    // An interval of 2 becomes 0x10; clearing 0x18 first removes the old value and keeps the other
    // bits.
    m_header.retransferFlag = static_cast<uint8_t>((m_header.retransferFlag & ~0x18) | (x << 3));
}

bool CMSMessageP81::isErrorPkt() {
    return getPacketType() == PktError;
}
bool CMSMessageP81::isAckPkt() {
    return tt::get(m_header.transferType, tt::kTCPFlagShift, 3) == 1;
}
bool CMSMessageP81::isDuplicatePkt() {
    return tt::get(m_header.transferType, tt::kTCPFlagShift, 3) == 2;
}
bool CMSMessageP81::isResetVConnPkt() {
    return tt::get(m_header.transferType, tt::kTCPFlagShift, 3) == 3;
}

// Sets both conditions that isVConnRequest checks.
void CMSMessageP81::setVConnCntlRequest() {
    setTransferField(tt::kPacketTypeShift, 7, PktRequest);
    m_header.transferType = tt::setBit(m_header.transferType, tt::kVConnFlagBit, true);
}

// Leaves the header with 32-bit addresses. One that has them already is accepted unchanged; any
// address type other than the two handled fails, with the reason in error.
bool CMSMessageP81::toInt32AddrHeader(std::string& error) {
    switch (getAddrType()) {
        case Int32Addr:
            return true;
        case Int64Addr:
            NarrowToInt32InPlace(m_l2);
            return true;
        default:
            error = "the L2 header has no address";
            return false;
    }
}

std::shared_ptr<CMSMessage> CMSMessageP81::createReply() {
    auto reply = std::make_shared<CMSMessageP81>();
    prepareReplyHeader(*reply);
    // Brings the name lengths and headerLen along, so the same names must be set next to match
    // them.
    reply->m_header = m_header;
    reply->setNames(resNameText(), bsidText());
    reply->m_uid = m_uid;
    reply->m_vconnId = m_vconnId;
    reply->setTransferField(tt::kPacketTypeShift, 7, PktAnswer);
    reply->setTransferField(tt::kDeliverTypeShift, 3, 1);
    // Clears bit 0 only; the retransfer switch, times and interval carry over from the request.
    reply->m_header.retransferFlag &= static_cast<uint8_t>(~0x01);
    // headerLen was copied, so the names and UID stay counted while the request's body drops out.
    reply->updateBodyLen(0);
    // The sequence bit came with the copied header. Outside a sequence, the reply keeps the
    // request's TCP flag.
    if (reply->isSequenceMsg()) reply->setAckPkt();
    return reply;
}

CMSMessage* CMSMessageP81::clone() {
    auto* copy = new CMSMessageP81();
    cloneBaseInto(*copy);
    copy->m_header = m_header;
    // The copy gets its own block of names, so it does not depend on this message's.
    copy->setNames(resNameText(), bsidText());
    copy->m_uid = m_uid;
    copy->m_vconnId = m_vconnId;
    // The body object is shared, not duplicated; for a borrowed one, getBody's reference keeps the
    // batch.
    copy->shareBody(getBody());
    return copy;
}

std::shared_ptr<CMSMessage> CMSMessageP81::cloneShared() {
    return std::shared_ptr<CMSMessage>(clone());
}

void CMSMessageP81::applyP84Settings() {
    m_msgType = 0x84;
    // The type is held in the object and in the L2 header, so both change together.
    m_l2.raw[2] = 0x84;
    setSequenceMsg(true);
    setTransferField(tt::kPacketTypeShift, 7, PktFlow);
    // Retransfer is switched off while times and interval are still filled in: with the low three
    // bits clear, retransferFlag ends as 0x60 | 0x10 = 0x70.
    setRetransfer(false);
    setRetransferMaxTimes(3);
    setRetransferInterval(2);
}

// Works in place: names, UID, body and lengths stay as they are, because none of the settings
// changes a size.
void CMSMessageP81::convertToP84() {
    applyP84Settings();
}

}  // namespace HalvexBase
