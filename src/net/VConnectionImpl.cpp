/*
 * Checks outgoing messages, stamps them with the connection's name and ID, and posts them through
 * the tunnel it holds. Each send takes its own tunnel reference; once takeTunnel has emptied the
 * member, sends return -4.
 */
#include "net/VConnectionImpl.h"

#include "net/CMSMessage.h"
#include "net/NetLog.h"
#include "net/VTunnel.h"

namespace HalvexBase {

VConnectionImpl::VConnectionImpl(std::shared_ptr<VTunnel> tunnel, uint64_t vconnId)
    : m_tunnel(std::move(tunnel)), m_vconnId(vconnId) {
    // Kept apart from the tunnel so that GetRemoteAddr and the logs still have the peer after
    // takeTunnel; 0 without a tunnel.
    m_peer = m_tunnel ? m_tunnel->peer() : 0;
    HXNET_LOG_DEBUG("[VConnection]Create the Virtual connectioin to %s,VID:%s",
                    Addr32ToText(static_cast<uint32_t>(m_peer)).c_str(), vconnIdToText(m_vconnId).c_str());
    if (m_tunnel) m_tunnel->bindVConnection(m_vconnId);
}

VConnectionImpl::~VConnectionImpl() {
    HXNET_LOG_DEBUG("[VConnection]Destory the Virtual connection to %s,VID:%s,ResName:%s",
                    Addr32ToText(static_cast<uint32_t>(m_peer)).c_str(), vconnIdToText(m_vconnId).c_str(),
                    m_hasName ? m_resName.c_str() : "unknow");
}

std::string VConnectionImpl::GetVConnIDString() {
    return vconnIdToText(m_vconnId);
}

// A null name and an empty one stay distinct for GetResName, though both are sent as "".
void VConnectionImpl::setResName(const char* name) {
    m_hasName = name != nullptr;
    m_resName = name ? name : "";
}

// The copy keeps the tunnel alive through a post even if takeTunnel runs meanwhile.
std::shared_ptr<VTunnel> VConnectionImpl::getTunnel() {
    std::lock_guard<std::mutex> lock(m_tunnelMutex);
    return m_tunnel;
}

std::shared_ptr<VTunnel> VConnectionImpl::takeTunnel() {
    std::lock_guard<std::mutex> lock(m_tunnelMutex);
    // Moving leaves the member null, so a second call returns null.
    return std::move(m_tunnel);
}

int VConnectionImpl::SendMessage(const std::shared_ptr<CMSMessage>& message) {
    if (!message) return -2;
    if (message->getMsgType() != 0x81) return -7;
    // Mode 1 requires a UID on the message, mode 0 requires none.
    if ((message->hasUID() ? 1 : 0) != m_rwMode) return -15;
    message->setResName(m_hasName ? m_resName.c_str() : "");
    // Type byte on top, low 24 bits of the ID below: an ID ending in 123456 hex gives 0x81123456.
    message->setTempResNameID((0x81u << 24) | static_cast<uint32_t>(m_vconnId & 0xFFFFFF));
    message->setVConnID(m_vconnId);
    auto tunnel = getTunnel();
    if (!tunnel) {
        HXNET_LOG_DEBUG("虚拟连接%s到远端节点:%s的虚拟隧道已经断开", vconnIdToText(m_vconnId).c_str(),
                        Addr32ToText(static_cast<uint32_t>(m_peer)).c_str());
        return -4;
    }
    return tunnel->postRpcMessage(message, m_tsno);
}

int VConnectionImpl::SendP84Message(const std::shared_ptr<CMSMessage>& message) {
    if (!message) return -2;
    if (message->getMsgType() != 0x84 || message->getPacketType() != 3) return -12;
    if ((message->hasUID() ? 1 : 0) != m_rwMode) return -15;
    // Fetched before stamping, so a -4 here leaves the message unchanged, unlike in SendMessage.
    auto tunnel = getTunnel();
    if (!tunnel) {
        HXNET_LOG_DEBUG("虚拟连接%s到远端节点:%s的虚拟隧道已经断开", vconnIdToText(m_vconnId).c_str(),
                        Addr32ToText(static_cast<uint32_t>(m_peer)).c_str());
        return -4;
    }
    message->setResName(m_hasName ? m_resName.c_str() : "");
    // The top byte is 0x83, not the message type 0x84.
    message->setTempResNameID((0x83u << 24) | static_cast<uint32_t>(m_vconnId & 0xFFFFFF));
    return tunnel->postP84Message(message, m_tsno);
}

}  // namespace HalvexBase
