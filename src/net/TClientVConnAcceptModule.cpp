/*
 * Sorts incoming messages that concern virtual connections. A reset in a sequence message releases
 * the connection of that resource and mode, a control packet goes to the VConnManager, which may
 * consume it, and an error packet is returned as true even when it released a connection. The
 * remaining messages refresh the receive time of the peer's tunnel, and a sequence message with no
 * tunnel is refused with false.
 */
#include "net/TClientVConnAcceptModule.h"

#include "net/CMSMessage.h"
#include "net/NetLog.h"
#include "net/VConnManager.h"

namespace HalvexBase {

bool TClientVConnAcceptModule::onInMessage(std::shared_ptr<CMSMessage>& message) {
    if (!message) return false;
    message->seekBody(false);
    VConnManager* manager = getVConnManager();
    std::string resName;
    message->getResName(resName);
    uint8_t rwMode = message->hasUID() ? 1 : 0;
    const char* mode = rwMode ? "W" : "R";
    if (message->isSequenceMsg() && message->isResetVConnPkt()) {
        HXNET_LOG_DEBUG("receive the Reset signal from the virtual connection(%s(%s))", resName.c_str(),
                        mode);
        if (manager) manager->ReleaseVConnection(rwMode, resName.c_str());
        return false;
    }
    if (message->isVConnCntlPkt() && manager) {
        bool passOn = true;
        manager->ProcessVConnCtrlMsg(message, passOn);
        if (!passOn) return false;
    }
    if (message->isErrorPkt()) {
        int16_t code = 0;
        std::string text;
        message->readErrorInfo(code, text);
        // Reading the error details moves the read position, so it is set back for whoever reads
        // the body next.
        message->seekBody(false);
        uint16_t ucode = static_cast<uint16_t>(code);
        if (message->isSequenceMsg()) {
            if (ucode == 10051 || ucode == 10054 || ucode == 11001) {
                HXNET_LOG_DEBUG("receive the Error(%d) from the virtual connection(%s(%s))", ucode,
                                resName.c_str(), mode);
                if (manager) manager->ReleaseVConnection(rwMode, resName.c_str());
            }
        } else {
            HXNET_LOG_DEBUG("收到非时序的错误消息(未处理，交付上层)，errCode:%d,errInfo:%s", code,
                            text.c_str());
        }
        return true;
    }
    // The tunnel update stands first in the condition, so messages outside a sequence refresh the
    // receive time too.
    if (manager && !manager->UpdateVTunnelRecvTime(message->getSrcAddr()) && message->isSequenceMsg()) {
        HXNET_LOG_WARN("收到对端：%s发送过来的时序消息，但是本地到对端的虚拟隧道已经关闭，本处未做处理",
                       Addr32ToText(static_cast<uint32_t>(message->getSrcAddr())).c_str());
        return false;
    }
    if (manager && message->isSequenceMsg() && message->getVConnID() == 0) manager->FillVConnID(message);
    return true;
}

}  // namespace HalvexBase
