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

int TClientParse::ParseL2Frames(evbuffer* input, int handle, bool& close, void* context) {
    m_appHeaderBytesIn = 0;
    m_receiveNoted = false;
    int rc = L2ParserImpl::ParseL2Frames(input, handle, close, context);
    if (m_appHeaderBytesIn != 0) TClientCommunationStat::getInstance().AddAppPktHeader(true, m_appHeaderBytesIn);
    return rc;
}

void TClientParse::noteFrameReceived() {
    // Once per read: the receive time is the same for every frame of it.
    if (m_receiveNoted) return;
    m_receiveNoted = true;
    if (OnFrameReceived) OnFrameReceived(nullptr);
}

bool TClientParse::HandleFrame(uint8_t* p, int handle, void* /*context*/) {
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
                std::shared_ptr<CMSMessageP83> msg;
                if (const auto& batch = CurrentBatch()) msg = batch->make<CMSMessageP83>(batch, body, bodyLen, l2, h);
                if (!msg) msg = std::make_shared<CMSMessageP83>(l2, h, body, bodyLen);
                m_appHeaderBytesIn += fixed;
                noteFrameReceived();
                if (OnMessage) OnMessage(std::move(msg), handle);
            } else {
                noteFrameReceived();
                HXNET_LOG_WARN("AS push to client(Push2ClientL2PacketHeader),pkt type:0X%s,not implement.",
                               ByteToHex(l2.pktType).c_str());
            }
            break;
        }
        case Int32Addr: {
            const L2PacketHeaderInt32 l2 = ReadL2Int32(p);
            if (l2.pktType == 0x01) {
                noteFrameReceived();
            } else if (l2.pktType == 0x81) {
                L2PacketHeaderInt64 wide = WidenToInt64(l2);
                const P81Header h = ReadP81Header(p + kL2Int32AddrLen);
                uint32_t varLen =
                    h.resNameLen + h.bsidLen + (tt::bit(h.transferType, tt::kRWModeBit) ? 8u : 0u);
                uint32_t bodyStart = static_cast<uint32_t>(kL2Int32AddrLen) + h.headerLen;
                uint32_t bodyLen = l2.totalLen - bodyStart - 1;
                // A frame copied out whole becomes the body's block: its bytes are not copied again.
                uint8_t* block = TakeFrameBlock(p);
                const uint8_t* varPart = p + kL2Int32AddrLen + kP81HeaderLen;
                std::shared_ptr<CMSMessageP81> msg;
                if (const auto& batch = CurrentBatch())
                    msg = batch->make<CMSMessageP81>(batch, p + bodyStart, bodyLen, wide, h, varPart, varLen);
                if (!msg) {
                    msg = std::make_shared<CMSMessageP81>(wide, h, varPart, varLen, block ? nullptr : p + bodyStart,
                                                          block ? 0 : bodyLen);
                    if (block) msg->adoptBody(block, bodyStart, bodyLen);
                }
                NetCatClient& relay = GetNetCatClient();
                if (relay.IsEnabled() && msg->isSequenceMsg()) {
                    if (!msg->isErrorPkt() && !msg->isResetVConnPkt() && OnSequenceMsg)
                        OnSequenceMsg(msg.get());
                    std::ostringstream os;
                    msg->dump(os, "<<<===TClientParse:");
                    relay.SendText(os.str());
                }
                if (msg->isVConnCntlPkt()) {
                    TClientCommunationStat::getInstance().AddVConnHB(true, l2.totalLen);
                } else {
                    m_appHeaderBytesIn += l2.totalLen - bodyLen;
                }
                noteFrameReceived();
                if (OnMessage) OnMessage(std::move(msg), handle);
            } else {
                noteFrameReceived();
                HXNET_LOG_WARN("client L2Pkt,pkt type:0X%s,not implement.", ByteToHex(l2.pktType).c_str());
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
