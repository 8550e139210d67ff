/*
 * Sends sequenced messages to one peer through the manager's client service, and fills idle time
 * with heartbeats. Timer callbacks compare the atomic send and receive times with the clock; a
 * failed heartbeat or, on a routed tunnel, a long silence closes the tunnel and disconnects its
 * bound connections. A shared_ptr must own the object before startTimers, because the callbacks
 * reach it through weak_from_this. m_mutex guards only the set of bound ids.
 */
#include "net/VTunnel.h"

#include <sstream>
#include <vector>

#include "net/AbstractClientService.h"
#include "net/CMSMessageP81.h"
#include "net/GlobalTimer.h"
#include "net/NetLog.h"
#include "net/VConnManagerImpl.h"

namespace HalvexBase {

namespace {
std::string PeerText(uint64_t peer) {
    return Addr32ToText(static_cast<uint32_t>(peer));
}
}  // namespace

// The XOR is at most 0x1FFFF exactly when the bits above the low 17 agree. In one block, low parts
// 20001 and 20005 are direct, 20001 and 300 are not, but 0 and 300 are, since a zero part skips
// the node check.
bool VTunnel::IsDirect(uint32_t local, uint32_t peer) {
    bool sameBlock = (local ^ peer) <= 0x1FFFFu;
    if ((local & 0x1FFFFu) && (peer & 0x1FFFFu))
        return sameBlock && (local & 0x1FFFFu) >= 20001u && (peer & 0x1FFFFu) >= 20001u;
    return sameBlock;
}

VTunnel::VTunnel(VConnManagerImpl* manager, uint64_t peer)
    : m_manager(manager), m_timer(&manager->timer()), m_peer(peer) {
    uint32_t now = m_timer->GetGlobalTimerNow();
    // Both times start at the present, so a new tunnel is not taken for one long silent.
    m_lastSend = now;
    m_lastRecv = now;
    uint64_t local = 0;
    // Without a service the local address stays 0, and only a peer up to 0x1FFFF then counts as
    // direct.
    if (AbstractClientService* service = manager->GetService()) local = service->getLocalAddress();
    m_direct = IsDirect(static_cast<uint32_t>(local), static_cast<uint32_t>(peer));
    HXNET_LOG_DEBUG("[VTunnel]Open the virtual tunnel for remoteAddr:%s, is Direct Tunnel? %s",
                    PeerText(peer).c_str(), m_direct ? "Yes" : "No");
}

VTunnel::~VTunnel() {
    HXNET_LOG_DEBUG("[VTunnel]Close the virtual tunnel for remoteAddr:%s", PeerText(m_peer).c_str());
    cancelTimers();
}

void VTunnel::startTimers() {
    m_hbTask = m_timer->AddGlobalTimerTask(kTimerPeriod, &VTunnel::HeartbeatTask, this, false);
    if (!m_direct)
        m_recvTask = m_timer->AddGlobalTimerTask(kTimerPeriod, &VTunnel::RecvTimeoutTask, this, false);
}

void VTunnel::cancelTimers() {
    // The exchange hands each id to one caller only, so closeTunnel, detach and the destructor can
    // all come here without cancelling a task twice; 0 means no task.
    if (uint32_t id = m_hbTask.exchange(0)) m_timer->CancelGlobalTimerTask(id);
    if (uint32_t id = m_recvTask.exchange(0)) m_timer->CancelGlobalTimerTask(id);
}

void VTunnel::detach() {
    // This zeroes the task ids, so the destructor's later call no longer touches m_timer, which
    // came from the manager.
    cancelTimers();
    m_manager = nullptr;
}

void VTunnel::HeartbeatTask(void* arg) {
    // A tunnel already being destroyed has given up its last owner: nothing to do.
    if (auto self = static_cast<VTunnel*>(arg)->weak_from_this().lock()) self->onHeartbeatTimer();
}

void VTunnel::RecvTimeoutTask(void* arg) {
    // The locked pointer keeps the tunnel alive until the handler returns, even if closing it
    // drops the other owners.
    if (auto self = static_cast<VTunnel*>(arg)->weak_from_this().lock()) self->onRecvTimeoutTimer();
}

void VTunnel::onHeartbeatTimer() {
    VConnManagerImpl* manager = m_manager.load();
    if (!manager || !m_open) return;
    uint32_t now = manager->coarseNow();
    // Any successful post also moves m_lastSend, so only an idle tunnel sends heartbeats: 7 since
    // the last send waits, 8 sends.
    if (now - m_lastSend.load() < kHeartbeatInterval) return;
    AbstractClientService* service = manager->GetService();
    if (!service) return;
    auto heartbeat = CMSMessageP81::createCntl();
    heartbeat->setDestAddr(m_peer);
    heartbeat->writeUInt8(1);
    int rc = service->postMessage(heartbeat);
    if (rc != 0) {
        HXNET_LOG_DEBUG("virtual tunnel send HB msg fail. errCode:%d", rc);
        closeTunnel();
        return;
    }
    m_lastSend = now;
}

void VTunnel::onRecvTimeoutTimer() {
    VConnManagerImpl* manager = m_manager.load();
    if (!manager || !m_open) return;
    uint32_t now = manager->coarseNow();
    uint32_t last = m_lastRecv.load();
    uint32_t silent = now - last;
    // Two heartbeat intervals are tolerated: a silence of 16 passes, 17 closes the tunnel.
    if (silent > 2 * kHeartbeatInterval) {
        HXNET_LOG_WARN(
            "The virtual tunnel(%s) has no data received in %d seconds, (curTime:%d,lastRevTime:%d),so "
            "disconnect it.",
            PeerText(m_peer).c_str(), static_cast<int>(silent), static_cast<int>(now),
            static_cast<int>(last));
        closeTunnel();
    }
}

void VTunnel::closeTunnel() {
    // Cleared first, so that later posts return -1 and a timer handler just starting returns
    // early.
    m_open = false;
    cancelTimers();
    // The ids are copied out because breakVConnection takes the same non-recursive mutex; a
    // disconnect leading back to it under this lock would deadlock.
    std::vector<uint64_t> bound;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        bound.assign(m_bound.begin(), m_bound.end());
    }
    VConnManagerImpl* manager = m_manager.load();
    if (!manager) return;
    for (uint64_t id : bound) manager->DisconnectVConn(id);
}

void VTunnel::bindVConnection(uint64_t vconnId) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bound.insert(vconnId);
    }
    HXNET_LOG_DEBUG("[VTunnel]The virtual tunnel(%s) bind to the virtual connection(%s)",
                    PeerText(m_peer).c_str(), vconnIdToText(vconnId).c_str());
}

void VTunnel::breakVConnection(uint64_t vconnId) {
    HXNET_LOG_DEBUG("[VTunnel]The virtual tunnel(%s) break from the virtual connection(%s)",
                    PeerText(m_peer).c_str(), vconnIdToText(vconnId).c_str());
    bool empty = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bound.erase(vconnId);
        empty = m_bound.empty();
    }
    // The manager is called after m_mutex is released; the caller already holds the table lock
    // that removeTunnelLocked relies on.
    if (empty) {
        if (VConnManagerImpl* manager = m_manager.load()) manager->removeTunnelLocked(m_peer);
    }
}

size_t VTunnel::boundCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bound.size();
}

int VTunnel::postRpcMessage(const std::shared_ptr<CMSMessage>& message, std::atomic<uint32_t>& tsno) {
    return postSequenceMessage(message, tsno, true);
}

int VTunnel::postP84Message(const std::shared_ptr<CMSMessage>& message, std::atomic<uint32_t>& tsno) {
    return postSequenceMessage(message, tsno, false);
}

// Requests are retransferred; P84 pushes are not. Either way a refused post closes the connection.
int VTunnel::postSequenceMessage(const std::shared_ptr<CMSMessage>& message, std::atomic<uint32_t>& tsno,
                                 bool retransfer) {
    VConnManagerImpl* manager = m_manager.load();
    AbstractClientService* service = manager ? manager->GetService() : nullptr;
    // These early returns (-11, -1, -3) come before the message is stamped, so they use up no
    // sequence number.
    if (!service) return -11;
    if (!m_open) return -1;
    if (m_peer == 0) {
        std::string name;
        message->getResName(name);
        HXNET_LOG_ERROR(
            "Client VConn's remote address is invalid(0). maybe the connection not established. "
            "resName: %s ",
            name.c_str());
        return -3;
    }
    message->setDestAddr(m_peer);
    message->setSequenceMsg(true);
    message->setRetransfer(retransfer);
    message->setRetransferMaxTimes(3);
    message->setRetransferInterval(2);
    // The counter holds the last number issued: from 0, the first message gets 1 and the counter
    // becomes 1.
    message->setTSNO(tsno.fetch_add(1) + 1);
    int rc = service->postMessage(message);
    if (rc != 0) {
        if (retransfer) {
            std::ostringstream os;
            message->dump(os, "");
            HXNET_LOG_DEBUG("postRpcMessage fail,close vtunnel. errCode:%d\n---msgInfo:%s", rc, os.str().c_str());
        }
        // Only this message's connection is disconnected here, whereas a failed heartbeat
        // disconnects all bound ones.
        manager->DisconnectVConn(message->getVConnID());
        return rc;
    }
    m_lastSend = manager->coarseNow();
    return 0;
}

}  // namespace HalvexBase
