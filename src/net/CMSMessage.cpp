/*
 * Implements a message made of a raw L2 header union and a body block with one cursor, m_pos,
 * shared by reads and writes. Numbers go big-endian at the cursor; a write ends the body there,
 * and a failed read sets m_fail, which stops later reads until a new body is set or the cursor
 * returns to the start. The body's storage is an own block, an adopted block with an offset, or
 * borrowed bytes that are copied before a write. Serialising joins headers, body and end byte into
 * one block for the caller or an evbuffer.
 */
#include "net/CMSMessage.h"

#include <arpa/inet.h>
#include <event2/buffer.h>
#include <sys/time.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>

#include "net/ClientHandshakeMsg.h"
#include "net/MessageBufHelper.h"
#include "net/MsgHeadConverter.h"
#include "net/NetAlloc.h"
#include "net/NetLog.h"
#include "net/StringUtil.h"

namespace HalvexBase {

namespace {

std::atomic<uint32_t> g_psno{1};

// Returns how much to add to the capacity, not the new capacity. Below 131072 the step is larger
// than n (127 gives 128, 128 gives 256); from there on it is n itself.
uint32_t BodyGrowStep(uint32_t n) {
    if (n <= 127) return 128;
    if (n <= 255) return 256;
    if (n <= 511) return 512;
    if (n <= 1023) return 1024;
    if (n <= 4095) return 4096;
    if (n <= 16383) return 16384;
    if (n <= 65535) return 65536;
    if (n <= 131071) return 131072;
    return n;
}

// Cleanup callback for evbuffer_add_reference: libevent calls it when it no longer needs the
// frame.
void FreeFrame(const void* data, size_t, void*) {
    free(const_cast<void*>(data));
}

}  // namespace

uint32_t nextPSNO() {
    // fetch_add returns the value before the addition, so the first number is 1 and threads do not
    // get the same one until the 32-bit counter wraps.
    return g_psno.fetch_add(1);
}

std::string resKeyToText(uint32_t k) {
    // The top 8 bits and the low 24 bits are shown apart: 0x01000005 gives "(1-5)".
    return "(" + std::to_string(k >> 24) + "-" + std::to_string(k & 0xFFFFFF) + ")";
}

std::string addrToText(const std::pair<uint32_t, uint32_t>& ak) {
    return Addr32ToText(ak.first) + "|" + resKeyToText(ak.second);
}

std::string vconnIdToText(uint64_t id) {
    // The high word is the address, bit 31 picks W or R and the low 24 bits are the number; bits
    // 24 to 30 are not shown. A low word of 0x80000007 ends in "W-7".
    return Addr32ToText(static_cast<uint32_t>(id >> 32)) + "|" + ((id >> 31) & 1 ? "W" : "R") + "-" +
           std::to_string(id & 0xFFFFFF);
}

CMSMessage::CMSMessage() : CMSMessage(true) {}

CMSMessage::CMSMessage(bool withBody) {
    InitL2Header(m_l2.int64);
    // Without a body m_body stays null, and growBody creates it at the first write.
    if (withBody) m_body = std::make_shared<CMSMessageBody>();
}

void CMSMessage::writeMsgHeaderExt(MessageBufHelper&) {}

MsgHeadConverter* CMSMessage::getHeadConverter() {
    // Built on the first call and owned by the message, so the returned pointer must not outlive
    // it.
    if (!m_converter) m_converter = std::make_unique<MsgHeadConverter>(this);
    return m_converter.get();
}

// ---- addresses, TTL, priority ----

uint64_t CMSMessage::getSrcAddr() {
    switch (getAddrType()) {
        case Int32Addr:
            return m_l2.int32.srcAddr;
        case SingleInt32Addr:
            // This form has a single address field, which counts as the source; getDestAddr has
            // nothing to return for it.
            return m_l2.single.addr;
        case Int64Addr:
            return m_l2.int64.srcAddr;
        default:
            return 0;
    }
}

uint64_t CMSMessage::getDestAddr() {
    switch (getAddrType()) {
        case Int32Addr:
            return m_l2.int32.destAddr;
        case Int64Addr:
            return m_l2.int64.destAddr;
        case SingleInt32Addr:
            HXNET_LOG_WARN("Address type Single32Addr has no dest address property");
            return 0;
        default:
            HXNET_LOG_WARN("MessageType(%s) has Unknow Address Type when getDestAddr",
                           ByteToHex(static_cast<uint8_t>(m_msgType)).c_str());
            return 0;
    }
}

void CMSMessage::setSrcAddr(const uint64_t& addr) {
    switch (getAddrType()) {
        case Int32Addr:
            // The 32-bit forms keep only the low half of addr.
            m_l2.int32.srcAddr = static_cast<uint32_t>(addr);
            break;
        case SingleInt32Addr:
            m_l2.single.addr = static_cast<uint32_t>(addr);
            break;
        case Int64Addr:
            m_l2.int64.srcAddr = addr;
            break;
        default:
            HXNET_LOG_WARN("MessageType(%s) has Unknow Address Type when setSrcAddr",
                           ByteToHex(static_cast<uint8_t>(m_msgType)).c_str());
            break;
    }
}

void CMSMessage::setDestAddr(const uint64_t& addr) {
    switch (getAddrType()) {
        case Int32Addr:
            m_l2.int32.destAddr = static_cast<uint32_t>(addr);
            break;
        case Int64Addr:
            m_l2.int64.destAddr = addr;
            break;
        case SingleInt32Addr:
            HXNET_LOG_WARN("P83 not suport set Dest addr");
            break;
        default:
            HXNET_LOG_WARN("MsgType(%s)'s address type not implement",
                           ByteToHex(static_cast<uint8_t>(m_msgType)).c_str());
            break;
    }
}

uint32_t CMSMessage::getTTL() {
    if (m_msgType == 0 || m_msgType == 0x83 || !hasTtlWord()) return 0;
    return TtlOf(m_l2.noAddr.ttlWord);
}

void CMSMessage::setTTL(uint32_t ttl) {
    if (m_msgType == 0 || m_msgType == 0x83 || !hasTtlWord()) return;
    // The TTL is the top four bits and the other twelve are kept: 0x0805 with a TTL of 15 becomes
    // 0xF805. Larger values are cut to four bits, so 16 would store 0.
    m_l2.noAddr.ttlWord = static_cast<uint16_t>((m_l2.noAddr.ttlWord & 0x0FFF) | ((ttl & 0xF) << 12));
}

void CMSMessage::decreaseTTL() {
    uint32_t ttl = getTTL();
    // Stops at zero; one step further would be masked to 15 and revive the message.
    if (ttl > 0) setTTL(ttl - 1);
}

bool CMSMessage::isTTLAlive() {
    // Messages without a TTL never expire, although getTTL returns 0 for them.
    if (m_msgType == 0 || m_msgType == 0x83 || !hasTtlWord()) return true;
    return getTTL() > 0;
}

void CMSMessage::setPriority(bool high) {
    uint32_t form = getAddrType();
    if (form != Int32Addr && form != Int64Addr) return;
    uint16_t w = m_l2.noAddr.ttlWord;
    // The priority flag is the bit just below the TTL, so setting or clearing it leaves the TTL
    // alone.
    m_l2.noAddr.ttlWord = static_cast<uint16_t>(high ? (w | 0x0800) : (w & ~0x0800));
}

bool CMSMessage::isHighPriority() {
    uint32_t form = getAddrType();
    if (form != Int32Addr && form != Int64Addr) return false;
    return PriorityOf(m_l2.noAddr.ttlWord);
}

// Copies type, cursor, byte-order flag and raw header but no body, so the cursor must suit the
// body the other message has or gets.
void CMSMessage::copyHeaderTo(CMSMessage& other) {
    other.m_msgType = m_msgType;
    other.m_pos = m_pos;
    other.m_netOrder = m_netOrder;
    memcpy(other.m_l2.raw, m_l2.raw, sizeof(m_l2.raw));
}

void CMSMessage::cloneBaseInto(CMSMessage& copy) {
    copyHeaderTo(copy);
    copy.setSequenceMsg(isSequenceMsg());
}

void CMSMessage::prepareReplyHeader(CMSMessage& reply) {
    memcpy(reply.m_l2.raw, m_l2.raw, sizeof(m_l2.raw));
    setTTL(15);
    if (getAddrType() == Int64Addr) m_l2.int64.crc32 = 0;
    // Both addresses are read from this message, so overwriting the reply's source first loses
    // nothing.
    reply.setSrcAddr(getDestAddr());
    reply.setDestAddr(getSrcAddr());
}

std::string CMSMessage::getSrcAddrText() {
    return addrToText({static_cast<uint32_t>(getSrcAddr()), getTempResNameID()});
}

// ---- dump ----

void CMSMessage::dump(std::ostream& os, const char* prefix) {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm tmv;
    // localtime_r fills a local struct, so dumps on several threads do not share a static one.
    localtime_r(&tv.tv_sec, &tmv);
    char when[64];
    strftime(when, sizeof(when), "%Y-%m-%d %H:%M:%S.", &tmv);
    os << (prefix ? prefix : "") << " {" << when << tv.tv_usec << "} DEBUG ";
    DumpL2Header(os, m_l2);
    dumpMsgHeader(os);
    os << "{Body Len:" << getBodyLen() << "}";
}

void CMSMessage::dump(const char* prefix) {
    dump(std::cout, prefix);
    std::cout << std::endl;
}

// ---- body stream ----

bool CMSMessage::growBody(uint32_t n) {
    if (n == 0) return true;
    if (!m_body) m_body = std::make_shared<CMSMessageBody>();
    CMSMessageBody& b = *m_body;
    // Summed in 64 bits so that it cannot wrap; anything above INT32_MAX is refused below, as the
    // cursor is a signed 32-bit value.
    uint64_t wanted = static_cast<uint64_t>(b.data ? b.capacity : 0) + n;
    if (b.offset != 0 || b.borrowed) {
        // An adopted frame block or a batch's bytes: the body moves to a block of its own.
        void* fresh = wanted > static_cast<uint64_t>(INT32_MAX) ? nullptr : NetRealloc(nullptr, wanted);
        if (!fresh) {
            HXNET_LOG_ERROR("malloc fail,size is %d", static_cast<int>(n));
            return false;
        }
        memcpy(fresh, b.data, b.length);
        // free needs the start of the block, which lies offset bytes before data. Borrowed bytes
        // belong to someone else and are left alone.
        if (!b.borrowed) free(b.data - b.offset);
        b.data = static_cast<uint8_t*>(fresh);
        // With offset 0 and borrowed off, later growth can resize the block directly.
        b.offset = 0;
        b.borrowed = false;
        b.capacity = static_cast<uint32_t>(wanted);
        return true;
    }
    void* block = wanted > static_cast<uint64_t>(INT32_MAX) ? nullptr : NetRealloc(b.data, wanted);
    if (!block) {
        HXNET_LOG_ERROR("malloc fail,size is %d", static_cast<int>(n));
        return false;
    }
    // The first block starts with the cursor at 0, since a cursor without data has no meaning.
    if (!b.data) m_pos = 0;
    // The fields change only after success, so a refused growth leaves the body described as
    // before.
    b.data = static_cast<uint8_t*>(block);
    b.capacity = static_cast<uint32_t>(wanted);
    return true;
}

bool CMSMessage::reserveBody(uint32_t n) {
    uint32_t cap = m_body ? m_body->capacity : 0;
    // Bytes borrowed from a read are never written: they may be the link's, handed over unchanged.
    if (m_body && !m_body->borrowed && cap - static_cast<uint32_t>(m_pos) > n) return true;
    // For example, with capacity 128 and the cursor at 100, 50 more bytes do not fit; the step for
    // 50 is 128 and the capacity becomes 256.
    return growBody(BodyGrowStep(n));
}

void CMSMessage::advanceAfterWrite(uint32_t n) {
    // The body ends after the bytes just written: a write in the middle cuts what followed.
    m_pos += static_cast<int32_t>(n);
    m_body->length = static_cast<uint32_t>(m_pos);
    updateBodyLen(m_body->length);
}

// Writes v at the cursor, highest byte first. Borrowed bytes, or a block without more than w bytes
// left, go through growBody first.
template <typename T>
void CMSMessage::writeBE(T v) {
    constexpr uint32_t w = sizeof(T);
    uint32_t cap = m_body ? m_body->capacity : 0;
    if ((!m_body || m_body->borrowed || cap - static_cast<uint32_t>(m_pos) <= w) && !growBody(128)) return;
    uint8_t* p = m_body->data + m_pos;
    // For the 16-bit value 0x1234 the shifts are 8 and 0, which store 0x12 and then 0x34.
    for (uint32_t i = 0; i < w; ++i)
        p[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * (w - 1 - i)));
    advanceAfterWrite(w);
}

// Reads a big-endian value at the cursor. On failure v and the cursor stay as they were and m_fail
// is set, so a chain of reads can be checked once at its end.
template <typename T>
bool CMSMessage::readBE(T& v) {
    constexpr uint32_t w = sizeof(T);
    if (m_fail) return false;
    uint32_t len = m_body ? m_body->length : 0;
    // Length 5 with the cursor at 2 fails for four bytes, since 6 would be needed. The 64-bit sum
    // cannot wrap.
    if (static_cast<uint64_t>(len) < static_cast<uint64_t>(m_pos) + w) {
        m_fail = true;
        return false;
    }
    m_fail = false;
    const uint8_t* p = m_body->data + m_pos;
    uint64_t x = 0;
    for (uint32_t i = 0; i < w; ++i) x = (x << 8) | p[i];
    v = static_cast<T>(x);
    m_pos += static_cast<int32_t>(w);
    return true;
}

CMSMessage& CMSMessage::writeInt16(int16_t v) {
    writeBE(static_cast<uint16_t>(v));
    return *this;
}
CMSMessage& CMSMessage::readInt16(int16_t& v) {
    // The bits are read unsigned and converted only on success, so the caller's v keeps its
    // earlier value on failure. The other signed reads work the same way.
    uint16_t x;
    if (readBE(x)) v = static_cast<int16_t>(x);
    return *this;
}
CMSMessage& CMSMessage::writeUInt16(uint16_t v) {
    writeBE(v);
    return *this;
}
CMSMessage& CMSMessage::readUInt16(uint16_t& v) {
    readBE(v);
    return *this;
}
CMSMessage& CMSMessage::writeInt32(int32_t v) {
    writeBE(static_cast<uint32_t>(v));
    return *this;
}
CMSMessage& CMSMessage::readInt32(int32_t& v) {
    uint32_t x;
    if (readBE(x)) v = static_cast<int32_t>(x);
    return *this;
}
CMSMessage& CMSMessage::writeUInt32(uint32_t v) {
    writeBE(v);
    return *this;
}
CMSMessage& CMSMessage::readUInt32(uint32_t& v) {
    readBE(v);
    return *this;
}
CMSMessage& CMSMessage::writeInt8(int8_t v) {
    writeBE(static_cast<uint8_t>(v));
    return *this;
}
CMSMessage& CMSMessage::readInt8(int8_t& v) {
    uint8_t x;
    if (readBE(x)) v = static_cast<int8_t>(x);
    return *this;
}
CMSMessage& CMSMessage::writeUInt8(uint8_t v) {
    writeBE(v);
    return *this;
}
CMSMessage& CMSMessage::readUInt8(uint8_t& v) {
    readBE(v);
    return *this;
}
CMSMessage& CMSMessage::writeFloat(float v) {
    uint32_t bits;
    // memcpy carries the bit pattern over without breaking the aliasing rules a pointer cast
    // would.
    memcpy(&bits, &v, sizeof(bits));
    writeBE(bits);
    return *this;
}
CMSMessage& CMSMessage::readFloat(float& v) {
    uint32_t bits;
    if (readBE(bits)) memcpy(&v, &bits, sizeof(v));
    return *this;
}
CMSMessage& CMSMessage::writeInt64(int64_t v) {
    uint64_t u = static_cast<uint64_t>(v);
    // High half first, so the two writes give the same bytes as one 8-byte big-endian value.
    writeBE(static_cast<uint32_t>(u >> 32));
    writeBE(static_cast<uint32_t>(u));
    return *this;
}
CMSMessage& CMSMessage::readInt64(int64_t& v) {
    uint64_t u;
    readUInt64(u);
    // u is unset after a failed read, so it may be used only when m_fail is clear.
    if (!m_fail) v = static_cast<int64_t>(u);
    return *this;
}
CMSMessage& CMSMessage::writeUInt64(uint64_t v) {
    writeBE(static_cast<uint32_t>(v >> 32));
    writeBE(static_cast<uint32_t>(v));
    return *this;
}
CMSMessage& CMSMessage::readUInt64(uint64_t& v) {
    // Checks both halves at once; with only four bytes left nothing is consumed and m_fail is set.
    if (!canRead(8)) return *this;
    uint32_t hi = 0, lo = 0;
    readBE(hi);
    readBE(lo);
    v = (static_cast<uint64_t>(hi) << 32) | lo;
    return *this;
}
CMSMessage& CMSMessage::writeDouble(double v) {
    int64_t bits;
    memcpy(&bits, &v, sizeof(bits));
    return writeInt64(bits);
}
CMSMessage& CMSMessage::readDouble(double& v) {
    int64_t bits;
    readInt64(bits);
    if (!m_fail) memcpy(&v, &bits, sizeof(v));
    return *this;
}
CMSMessage& CMSMessage::writeCString(const char* text) {
    // A null text is written as an empty string, which is just a zero length.
    return writeString(text ? std::string(text) : std::string());
}
CMSMessage& CMSMessage::writeBool(bool v) {
    return writeInt8(v ? 1 : 0);
}
CMSMessage& CMSMessage::readBool(bool& v) {
    int8_t x;
    // Any byte other than 0 reads as true.
    if (readBE(reinterpret_cast<uint8_t&>(x))) v = x != 0;
    return *this;
}

CMSMessage& CMSMessage::writeString(const std::string& s) {
    // The length prefix has 16 bits, so a longer string is refused whole and marked by m_fail.
    // "abc" is written as 00 03 61 62 63.
    if (s.size() > 0xFFFF) {
        m_fail = true;
        return *this;
    }
    uint32_t n = static_cast<uint32_t>(s.size());
    // Room for the length and the bytes together, so a failed growth leaves no dangling length.
    if (!reserveBody(n + 2)) return *this;
    writeBE(static_cast<uint16_t>(n));
    if (n == 0) return *this;
    memcpy(m_body->data + m_pos, s.data(), n);
    advanceAfterWrite(n);
    return *this;
}

CMSMessage& CMSMessage::readString(std::string& s) {
    uint16_t n = 0;
    readUInt16(n);
    uint32_t len = m_body ? m_body->length : 0;
    // A length that reaches past the end of the body fails and leaves s unchanged, though the two
    // length bytes are already consumed.
    if (!m_fail && static_cast<uint64_t>(len) >= static_cast<uint64_t>(m_pos) + n) {
        s.assign(reinterpret_cast<const char*>(m_body->data) + m_pos, n);
        m_pos += n;
        m_fail = false;
    } else {
        m_fail = true;
    }
    return *this;
}

void CMSMessage::setBody(const void* data, uint32_t n) {
    m_fail = false;
    // Reset before reserving, so the whole capacity counts as room. The data must not point into
    // this body, whose block may move.
    m_pos = 0;
    if (!reserveBody(n)) return;
    if (n) memcpy(m_body->data, data, n);
    // The cursor ends behind the new bytes, so further writes append; to read them, call
    // seekBody(false) first.
    m_pos = static_cast<int32_t>(n);
    m_body->length = n;
    updateBodyLen(n);
}

// Takes ownership of block, which must come from malloc because it is later released with free;
// the body is the n bytes at offset.
void CMSMessage::adoptBody(uint8_t* block, uint32_t offset, uint32_t n) {
    // The body object is reused only when this message is its sole owner; otherwise changing it
    // would change the body others hold.
    if (!m_body || m_body.use_count() != 1 || m_bodyHolder) {
        m_body = std::make_shared<CMSMessageBody>();
        m_bodyHolder = nullptr;
    }
    CMSMessageBody& b = *m_body;
    if (b.data && !b.borrowed) free(b.data - b.offset);
    b.borrowed = false;
    b.data = block + offset;
    b.offset = offset;
    // Capacity equal to the length means an append finds no room and goes through growBody, never
    // writing behind the body.
    b.capacity = n;
    b.length = n;
    m_fail = false;
    m_pos = 0;
    updateBodyLen(n);
}

void CMSMessage::appendBody(const void* data, uint32_t n) {
    // Bytes go in at the cursor, not at the end of the body: after reading, call seekBody(true)
    // first or the rest is cut off.
    if (!reserveBody(n)) return;
    if (n) memcpy(m_body->data + m_pos, data, n);
    advanceAfterWrite(n);
}

std::shared_ptr<CMSMessageBody> CMSMessage::getBody() const {
    // The aliasing constructor returns a pointer to this body that shares ownership with the
    // holder, keeping the borrowed storage alive for as long as the caller has it.
    if (m_bodyHolder) return std::shared_ptr<CMSMessageBody>(m_bodyHolder->lock(), m_body.get());
    return m_body;
}

void CMSMessage::borrowBody(const BorrowedBody& borrowed) {
    // An empty owner makes this a plain pointer without a reference count, so the borrowed body
    // must outlive its use here.
    m_body = std::shared_ptr<CMSMessageBody>(std::shared_ptr<CMSMessageBody>(), borrowed.body);
    m_bodyHolder = borrowed.holder;
    m_fail = false;
    m_pos = 0;
    updateBodyLen(borrowed.body->length);
}

void CMSMessage::seekBody(bool toEnd) {
    if (toEnd) {
        // Moving to the end keeps m_fail; only the way back to the start clears it.
        m_pos = static_cast<int32_t>(m_body ? m_body->length : 0);
    } else {
        m_pos = 0;
        m_fail = false;
    }
}

const void* CMSMessage::getBodyData(size_t* n) const {
    uint32_t len = getBodyLen();
    if (n) *n = len;
    // An empty body gives null even when a block is allocated.
    return len ? m_body->data : nullptr;
}

const void* CMSMessage::getBodyDataAtPos(size_t* n) const {
    uint32_t len = getBodyLen();
    // A cursor at or behind the end leaves 0 bytes instead of wrapping below zero.
    size_t avail = len > static_cast<uint32_t>(m_pos) ? len - static_cast<uint32_t>(m_pos) : 0;
    size_t wanted = n ? *n : 0;
    // On entry *n is the most the caller wants, with 0 for no limit; on return it is what is
    // there. Length 10 and cursor 4 give 6 for 0, 3 for 3 and 6 for 20.
    if (wanted != 0 && wanted < avail) avail = wanted;
    if (n) *n = avail;
    return avail ? m_body->data + m_pos : nullptr;
}

void* CMSMessage::copyBody(size_t* n) const {
    size_t len = 0;
    const void* src = getBodyData(&len);
    if (n) *n = len;
    if (!src) return nullptr;
    // The caller owns the copy and releases it with free.
    void* out = malloc(len);
    if (!out) {
        if (n) *n = 0;
        return nullptr;
    }
    memcpy(out, src, len);
    return out;
}

void* CMSMessage::copyBodyFromPos(size_t* n) const {
    size_t avail = n ? *n : 0;
    // Uses *n as a limit in the same way, and leaves the cursor where it is.
    const void* src = getBodyDataAtPos(&avail);
    if (n) *n = avail;
    if (!src) return nullptr;
    void* out = malloc(avail);
    if (!out) {
        if (n) *n = 0;
        return nullptr;
    }
    memcpy(out, src, avail);
    return out;
}

// More than a query: a false result also sets m_fail, so the reads that follow do nothing.
bool CMSMessage::canRead(uint32_t n) {
    uint32_t len = m_body ? m_body->length : 0;
    if (!m_fail && static_cast<uint64_t>(len) >= static_cast<uint64_t>(m_pos) + n) {
        m_fail = false;
        return true;
    }
    m_fail = true;
    return false;
}

// ---- frames ----

bool CMSMessage::SerializeMessage(void** bytes, size_t* length) {
    *bytes = nullptr;
    *length = 0;
    uint32_t total = m_netOrder ? ntohl(m_l2.noAddr.totalLen) : m_l2.noAddr.totalLen;
    // A total above INT32_MAX would turn negative in the cast, so 0 is passed instead.
    MessageBufHelper buf(static_cast<int32_t>(total > static_cast<uint32_t>(INT32_MAX) ? 0 : total));
    AddrType form = static_cast<AddrType>(getAddrType());
    // Only the handshake message is expected without addresses; another one is logged but still
    // serialised.
    if (form == NoAddr && !dynamic_cast<ClientHandshakeMsg*>(this)) {
        HXNET_LOG_WARN("%s",
                       [this] {
                           std::ostringstream os;
                           dump(os, "unsuport L2PacketHeader:");
                           return os.str();
                       }()
                           .c_str());
    }
    buf.Append(m_l2.raw, L2HeaderLength(form));
    writeMsgHeader(buf);
    writeMsgHeaderExt(buf);
    size_t bodyLen = 0;
    if (const void* body = getBodyData(&bodyLen)) buf.Append(body, bodyLen);
    buf.PushByte(kFrameEndByte);
    // Checked once after the last append, so the steps above need no checks of their own.
    if (buf.Failed()) {
        // Never hand out a frame with missing pieces.
        HXNET_LOG_ERROR("serialize message fail, frame of %u bytes could not be built", total);
        return false;
    }
    buf.Take(bytes, length);
    return true;
}

bool CMSMessage::SerializeHead(void** bytes, size_t* length) {
    *bytes = nullptr;
    *length = 0;
    const size_t l2 = L2HeaderLength(static_cast<AddrType>(getAddrType()));
    MessageBufHelper buf(static_cast<int32_t>(l2 + 256));
    // Same header order as in SerializeMessage, but without body and end byte, so the result alone
    // is not a whole frame.
    buf.Append(m_l2.raw, l2);
    writeMsgHeader(buf);
    writeMsgHeaderExt(buf);
    if (buf.Failed()) return false;
    buf.Take(bytes, length);
    return true;
}

bool CMSMessage::SerializeToEvBuffer(evbuffer** out) {
    void* bytes = nullptr;
    size_t length = 0;
    if (!SerializeMessage(&bytes, &length)) return false;
    evbuffer* buf = evbuffer_new();
    // The evbuffer refers to the frame without copying it. Once this succeeds FreeFrame releases
    // the bytes; on failure they are still ours and are freed below.
    if (!buf || evbuffer_add_reference(buf, bytes, length, FreeFrame, nullptr) != 0) {
        HXNET_LOG_WARN("add pkt data to evbuffer fail.");
        free(bytes);
        if (buf) evbuffer_free(buf);
        return false;
    }
    *out = buf;
    return true;
}

// ---- replies ----

std::shared_ptr<CMSMessage> CMSMessage::makeErrorReply(int16_t code, const char* text) {
    auto reply = createReply();
    if (!reply) return reply;
    reply->setErrorPkt();
    // Code first, then text: readErrorInfo reads them in this order.
    reply->writeInt16(code);
    reply->writeCString(text);
    return reply;
}

std::shared_ptr<CMSMessage> CMSMessage::makeVConnNotExistReply() {
    auto reply = createReply();
    if (!reply) return reply;
    reply->setErrorPkt();
    reply->setResetVConnPkt();
    reply->writeInt16(10054);
    reply->writeCString("VConnection not exists.");
    return reply;
}

std::shared_ptr<CMSMessage> CMSMessage::makeAckReply() {
    auto reply = createReply();
    if (!reply) return reply;
    // Drops the type the reply already has, so that it goes out as an acknowledgement only.
    reply->clearPktType();
    reply->setAckPkt();
    return reply;
}

std::shared_ptr<CMSMessage> CMSMessage::makeDuplicateReply() {
    auto reply = createReply();
    if (!reply) return reply;
    reply->clearPktType();
    reply->setDuplicatePkt();
    return reply;
}

void CMSMessage::readErrorInfo(int16_t& code, std::string& text) {
    // For other packets code and text stay untouched. The cursor must stand at the start of the
    // error body.
    if (!isErrorPkt()) return;
    readInt16(code);
    readString(text);
}

}  // namespace HalvexBase
