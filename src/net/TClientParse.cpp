#include "net/TClientParse.h"

#include <cstring>
#include <sstream>

#include "net/CMSMessageP81.h"
#include "net/CMSMessageP83.h"
#include "net/ClientHandshakeMsg.h"
#include "net/FrameBatch.h"
#include "net/NetCatClient.h"
#include "net/NetLog.h"
#include "net/StringUtil.h"
#include "net/TClientCommunationStat.h"

namespace HalvexBase {

namespace {

// Most frames: a resource message of the 32-bit address form.
inline bool IsInt32P81(const uint8_t* p) {
    return p[2] == 0x81 && AddrTypeOf(p[1]) == Int32Addr;
}

// Where such a frame's body starts.
inline uint32_t P81BodyStart(const uint8_t* p) {
    return static_cast<uint32_t>(kL2Int32AddrLen) + LoadBe16(p + kL2Int32AddrLen + 5);
}

inline uint32_t P81TransferType(const uint8_t* p) {
    return LoadBe32(p + kL2Int32AddrLen + 7);
}

// A P81 frame in the statistics: heartbeats on their own, header bytes summed into `headerBytes`.
inline void CountP81(uint32_t transferType, uint32_t totalLen, uint32_t bodyLen, uint32_t& headerBytes) {
    if (tt::bit(transferType, tt::kVConnFlagBit))
        TClientCommunationStat::getInstance().AddVConnHB(true, totalLen);
    else
        headerBytes += totalLen - bodyLen;
}

}  // namespace

TClientParse::TClientParse() : m_relay(GetNetCatClient()) {
    BatchMessages = true;
}

int TClientParse::ParseL2Frames(evbuffer* input, int handle, bool& close, void* context) {
    m_appHeaderBytesIn = 0;
    m_receiveNoted = false;
    int rc = L2ParserImpl::ParseL2Frames(input, handle, close, context);
    if (m_appHeaderBytesIn != 0)
        TClientCommunationStat::getInstance().AddAppPktHeader(true, m_appHeaderBytesIn);
    return rc;
}

bool TClientParse::TakesScannedFrames() const {
    return OnMessages && !m_relay.IsEnabled();
}

void TClientParse::NoteScannedFrames(uint32_t headerBytes) {
    m_appHeaderBytesIn += headerBytes;
    noteFrameReceived();
}

void TClientParse::noteFrameReceived() {
    // Once per read: the receive time is the same for every frame of it.
    if (m_receiveNoted) return;
    m_receiveNoted = true;
    if (OnFrameReceived) OnFrameReceived(nullptr);
}

void TClientParse::relaySequence(CMSMessageP81& msg) {
    if (!msg.isErrorPkt() && !msg.isResetVConnPkt() && OnSequenceMsg) OnSequenceMsg(&msg);
    std::ostringstream os;
    msg.dump(os, "<<<===TClientParse:");
    m_relay.SendText(os.str());
}

bool TClientParse::relays(const uint8_t* frame) const {
    return m_relay.IsEnabled() && tt::bit(P81TransferType(frame), tt::kSequenceBit);
}

void TClientParse::noteP81(const uint8_t* frame, uint32_t totalLen, uint32_t bodyLen) {
    CountP81(P81TransferType(frame), totalLen, bodyLen, m_appHeaderBytesIn);
    noteFrameReceived();
}

bool TClientParse::HandleFrame(uint8_t* p, int handle, void* /*context*/) {
    return handleFrame(p, handle);
}

// The frames of a read in one loop. Resource messages added to the batch take the short way, with what
// holds for the whole read kept out of the loop: no message made, nothing to hand on per frame while
// OnMessages borrows them from the batch, header bytes summed, the receive time noted once.
bool TClientParse::HandleFrames(uint8_t* frames, size_t used, int handle, void* /*context*/, size_t& at) {
    FrameBatch* batch = CurrentBatch().get();
    const bool fast = batch && !m_relay.IsEnabled();
    const bool borrowed = static_cast<bool>(OnMessages);
    bool mixed = false;  // a message of its own went by: the batch's are handed on one by one
    uint32_t headerBytes = 0;
    bool ok = true;
    size_t next = 0;
    while (next < used) {
        uint8_t* p = frames + next;
        const uint32_t totalLen = LoadBe32(p + 3);
        next += totalLen;
        if (fast && IsInt32P81(p)) [[likely]] {
            const ptrdiff_t index = batch->add(p, FrameBatch::Kind::kP81);
            if (index >= 0) {
                CountP81(P81TransferType(p), totalLen, totalLen - P81BodyStart(p) - 1, headerBytes);
                if (!m_receiveNoted) noteFrameReceived();
                if (!borrowed || mixed) DeliverFromBatch(static_cast<size_t>(index), handle);
                continue;
            }
        }
        mixed = true;
        if (!handleFrame(p, handle)) {
            ok = false;
            break;
        }
    }
    m_appHeaderBytesIn += headerBytes;
    at = next;
    return ok;
}

bool TClientParse::handleFrame(uint8_t* p, int handle) {
    // Most frames: a resource message of the 32-bit address form, added to the read's batch.
    if (IsInt32P81(p) && CurrentBatch()) [[likely]] {
        const ptrdiff_t index = CurrentBatch()->add(p, FrameBatch::Kind::kP81);
        if (index >= 0) {
            const uint32_t totalLen = LoadBe32(p + 3);
            if (relays(p)) [[unlikely]]
                relaySequence(
                    static_cast<CMSMessageP81&>(CurrentBatch()->message(static_cast<size_t>(index))));
            noteP81(p, totalLen, totalLen - P81BodyStart(p) - 1);
            DeliverFromBatch(static_cast<size_t>(index), handle);
            return true;
        }
    }
    return handleOtherFrame(p, handle);
}

bool TClientParse::handleOtherFrame(uint8_t* p, int handle) {
    switch (AddrTypeOf(p[1])) {
        case SingleInt32Addr: {
            Push2ClientL2PacketHeader l2;
            memcpy(&l2, p, sizeof(l2));
            ToHost(l2);
            if (l2.pktType == 0x83) {
                P83Header h;
                memcpy(&h, p + kL2SingleInt32AddrLen, sizeof(h));
                ToHost(h);
                constexpr uint32_t fixed = kL2SingleInt32AddrLen + kP83HeaderLen + 1;
                const uint8_t* body = p + fixed - 1;
                const uint32_t bodyLen = l2.totalLen - fixed;
                m_appHeaderBytesIn += fixed;
                noteFrameReceived();
                const ptrdiff_t index =
                    CurrentBatch() ? CurrentBatch()->add(p, FrameBatch::Kind::kP83) : ptrdiff_t{-1};
                if (index >= 0)
                    DeliverFromBatch(static_cast<size_t>(index), handle);
                else
                    Deliver(std::make_shared<CMSMessageP83>(l2, h, body, bodyLen), handle);
            } else {
                noteFrameReceived();
                HXNET_LOG_WARN("AS push to client(Push2ClientL2PacketHeader),pkt type:0X%s,not implement.",
                               ByteToHex(l2.pktType).c_str());
            }
            break;
        }
        case Int32Addr: {
            const uint8_t pktType = p[2];
            const uint32_t totalLen = LoadBe32(p + 3);
            if (pktType == 0x01) {
                noteFrameReceived();
            } else if (pktType == 0x81) {
                // Here without a batch, or with one that had no slot left.
                const L2PacketHeaderInt64 wide = WidenToInt64(ReadL2Int32(p));
                const P81Header h = ReadP81Header(p + kL2Int32AddrLen);
                const uint32_t varLen =
                    h.resNameLen + h.bsidLen + (tt::bit(h.transferType, tt::kRWModeBit) ? 8u : 0u);
                const uint32_t bodyStart = static_cast<uint32_t>(kL2Int32AddrLen) + h.headerLen;
                const uint32_t bodyLen = totalLen - bodyStart - 1;
                // A frame copied out whole becomes the body's block: its bytes are not copied again.
                size_t capacity = 0;
                uint8_t* block = TakeFrameBlock(p, &capacity);
                auto msg =
                    std::make_shared<CMSMessageP81>(wide, h, p + kL2Int32AddrLen + kP81HeaderLen, varLen,
                                                    block ? nullptr : p + bodyStart, block ? 0 : bodyLen);
                if (block) KeepBlockAsBody(*msg, block, capacity, bodyStart, bodyLen, BlockCache());
                if (relays(p)) [[unlikely]]
                    relaySequence(*msg);
                noteP81(p, totalLen, bodyLen);
                Deliver(std::move(msg), handle);
            } else {
                noteFrameReceived();
                HXNET_LOG_WARN("client L2Pkt,pkt type:0X%s,not implement.", ByteToHex(pktType).c_str());
            }
            break;
        }
        case Int64Addr:
            HXNET_LOG_WARN("not support the message from AS with Int64 addr");
            break;
        case NoAddr: {
            L2PacketHeaderNoAddr l2;
            memcpy(&l2, p, sizeof(l2));
            ToHost(l2);
            if (l2.pktType == 0x01) {
                HBHeader hb;
                memcpy(&hb, p + kL2NoAddrLen, sizeof(hb));
                ToHost(hb);
                if (hb.ver == 0) {
                    constexpr uint32_t fixed = kL2NoAddrLen + kHBHeaderLen + 1;
                    ClientHandshakeMsg msg(l2, hb, p + fixed - 1, l2.totalLen - fixed);
                    uint64_t address = 0;
                    bool clientMode = false;
                    msg.readUInt64(address);
                    msg.readBool(clientMode);
                    TClientCommunationStat::getInstance().AddPhyHB(true, l2.totalLen);
                    // An answer shorter than its layout, or without an address, assigns nothing.
                    if (msg.isFail() || address == 0) {
                        HXNET_LOG_WARN("refuse the handshake answer of server:%s",
                                       msg.isFail() ? "too short" : "address 0");
                        return false;
                    }
                    // Messages of earlier frames come first.
                    DeliverGathered(handle);
                    if (OnHandshakeAnswer) OnHandshakeAnswer(address, clientMode, handle);
                } else {
                    HXNET_LOG_WARN("not support the heartbeat message from AS Server");
                }
            } else {
                HXNET_LOG_WARN("client L2Pkt,pkt type:0X%s,not implement.", ByteToHex(l2.pktType).c_str());
            }
            break;
        }
    }
    return true;
}

}  // namespace HalvexBase
