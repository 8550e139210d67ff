/*
 * Keeps the virtual connections to peers and the tunnels that carry them, one tunnel per peer
 * address. CreateVConnAsync posts a handshake, VConnAccept answers it on the other side, and
 * VConnCreate turns the answer into a connection and reports it through the callback.
 * DisconnectVConn takes a connection out again, whether the cause is a reset, an error or a
 * repeated handshake. m_tableLock guards connections and tunnels, m_createMutex guards creation
 * states and pending requests; callbacks and tunnel closing run with neither held.
 */
#include "net/VConnManagerImpl.h"

#include <ctime>
#include <iostream>

#include "net/AbstractClientService.h"
#include "net/CMSMessageP81.h"
#include "net/GlobalTimer.h"
#include "net/NetLog.h"
#include "net/SequenceKey.h"
#include "net/SortedMsgManager.h"
#include "net/TSnoGeneraterImpl.h"
#include "net/TopAppThreadStatusManager.h"
#include "net/VConnAcceptor.h"
#include "net/VConnectionImpl.h"
#include "net/VTunnel.h"

namespace HalvexBase {

namespace {

// Holds the table lock for a scope and releases it in the mode it was taken in, so every early
// return unlocks correctly.
class TableLock {
  public:
    TableLock(CSRWLock& lock, bool read) : m_lock(lock), m_read(read) { m_lock.Lock(read); }
    ~TableLock() { m_lock.Unlock(m_read); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

  private:
    CSRWLock& m_lock;
    bool m_read;
};

const char* ModeText(uint8_t rwMode) {
    return rwMode ? "W" : "R";
}

std::string PeerTextVConnManagerImpl(uint64_t peer) {
    return Addr32ToText(static_cast<uint32_t>(peer));
}

const char* kCreateRunningText = "对应的虚拟链接正在异步创建，不能重复创建";

}  // namespace

VConnManagerImpl::VConnManagerImpl(TopAppThreadStatusManager* status) : VConnManagerImpl(status, Options()) {}

VConnManagerImpl::VConnManagerImpl(TopAppThreadStatusManager* status, Options options)
    : m_options(std::move(options)),
      m_timer(m_options.timer ? m_options.timer : &GetGlobalTimer()),
      m_status(status) {
    // The timer keeps a raw pointer to this manager, which is why Shutdown has to cancel the task
    // before the object goes away.
    m_timeoutTask = m_timer->AddGlobalTimerTask(2, &VConnManagerImpl::CreateTimeoutTask, this, false);
}

VConnManagerImpl::~VConnManagerImpl() {
    Shutdown();
    std::unordered_map<uint64_t, std::shared_ptr<VConnectionImpl>> connections;
    std::unordered_map<uint64_t, std::shared_ptr<VTunnel>> tunnels;
    {
        // The tables are swapped into locals so that connections and tunnels are destroyed after
        // the lock is released, not under it.
        TableLock lock(m_tableLock, false);
        connections.swap(m_connections);
        tunnels.swap(m_tunnels);
    }
}

void VConnManagerImpl::Shutdown() {
    // The first call wins, so the destructor's call does nothing more after an explicit Shutdown.
    if (m_shutdown.exchange(true)) return;
    if (m_timeoutTask) m_timer->CancelGlobalTimerTask(m_timeoutTask);
    m_timeoutTask = 0;
    std::vector<std::shared_ptr<VTunnel>> tunnels;
    {
        TableLock lock(m_tableLock, true);
        for (auto& [peer, tunnel] : m_tunnels) tunnels.push_back(tunnel);
    }
    // Tunnels are shared and may outlive the manager they were given in newTunnel, so each one is
    // detached. The list was copied first, which keeps the table lock out of detach.
    for (auto& tunnel : tunnels) tunnel->detach();
}

// Measures the age of pending creations. Receive times of tunnels use the timer's own clock
// through coarseNow, and the two must not be mixed.
uint32_t VConnManagerImpl::wallNow() const {
    return m_options.clock ? m_options.clock() : MonotonicSeconds();
}

uint32_t VConnManagerImpl::coarseNow() const {
    return m_timer->GetGlobalTimerNow();
}

uint64_t VConnManagerImpl::localAddress() {
    AbstractClientService* service = m_service.load();
    return service ? service->getLocalAddress() : 0;
}

void VConnManagerImpl::SetService(AbstractClientService* service) {
    AbstractClientService* expected = nullptr;
    m_service.compare_exchange_strong(expected, service);
}

uint64_t VConnManagerImpl::MakeVConnID(uint64_t address, uint8_t rwMode, uint32_t resId) {
    // The id is made of the address in the upper 32 bits, the mode in bit 31 and the resource id
    // in the low 24. Address 0x0A000001 in write mode with resource 5 gives 0x0A00000180000005.
    // The address is that of the side that asked for the connection, so both ends arrive at the
    // same id.
    return ((address & 0xFFFFFFFFull) << 32) | (static_cast<uint64_t>(rwMode & 1) << 31) |
           (resId & 0xFFFFFFu);
}

std::string VConnManagerImpl::VConnIDToString(uint64_t vconnId) {
    return vconnIdToText(vconnId);
}

uint64_t VConnManagerImpl::MakeVConnIDByResName(uint8_t rwMode, const char* resName) {
    // An unknown name is registered by this lookup. A null name gives resource id 0, which the
    // registry assigns to no name.
    uint32_t resId = resName ? TSnoGeneraterImpl::getInstance()->getOrCreateResID(resName) : 0;
    return MakeVConnID(localAddress(), rwMode, resId);
}

std::shared_ptr<VConnection> VConnManagerImpl::GetVConnection(uint64_t vconnId) {
    TableLock lock(m_tableLock, true);
    auto it = m_connections.find(vconnId);
    return it == m_connections.end() ? nullptr : it->second;
}

std::shared_ptr<VConnection> VConnManagerImpl::GetVConnectionByResID(uint8_t rwMode, uint32_t resId) {
    return GetVConnection(MakeVConnID(localAddress(), rwMode, resId));
}

std::shared_ptr<VConnection> VConnManagerImpl::GetVConnectionByResName(uint8_t rwMode, const char* resName) {
    if (!resName) return nullptr;
    return GetVConnectionByResID(rwMode, TSnoGeneraterImpl::getInstance()->getOrCreateResID(resName));
}

size_t VConnManagerImpl::GetVConnectionCount() {
    TableLock lock(m_tableLock, true);
    return m_connections.size();
}

size_t VConnManagerImpl::GetVTunnelCount() {
    TableLock lock(m_tableLock, true);
    return m_tunnels.size();
}

std::shared_ptr<VTunnel> VConnManagerImpl::GetVTunnel(uint64_t peer) {
    TableLock lock(m_tableLock, true);
    auto it = m_tunnels.find(peer);
    return it == m_tunnels.end() ? nullptr : it->second;
}

int VConnManagerImpl::GetCreateState(uint64_t vconnId) {
    std::lock_guard<std::mutex> lock(m_createMutex);
    auto it = m_createStates.find(vconnId);
    // 0 is returned both for an id without a state and for a stored 0.
    return it == m_createStates.end() ? 0 : it->second;
}

void VConnManagerImpl::resetSeqState(uint32_t resId, uint64_t peer) {
    // Clearing the key makes 1 the next TSNO accepted from this peer, in step with a series that
    // starts anew.
    if (m_status) m_status->resetSeqState(MakeSequenceKey(resId & 0xFFFFFFu, peer), 0, true);
}

// Returns an existing connection at once; otherwise it posts a handshake and returns null, and the
// outcome comes through the callback. The creation state of the id keeps a second call from
// sending another handshake while one is running.
std::shared_ptr<VConnection> VConnManagerImpl::CreateVConnAsync(uint8_t rwMode, uint64_t uid,
                                                                const char* resName, uint64_t& vconnId,
                                                                VConnCreateCallback callback) {
    rwMode &= 1;
    if (!resName || !*resName) {
        HXNET_LOG_ERROR("CreateVConnAsync without a resource name");
        return nullptr;
    }
    uint32_t resId = TSnoGeneraterImpl::getInstance()->getOrCreateResID(resName);
    if (auto existing = GetVConnectionByResID(rwMode, resId)) {
        vconnId = existing->GetVConnID();
        return existing;
    }
    uint64_t id = MakeVConnID(localAddress(), rwMode, resId);
    vconnId = id;
    auto uidArg = static_cast<long long>(uid);
    auto reportRunning = [&] {
        if (callback) callback(nullptr, id, false, rwMode, resName, kCreateRunning, kCreateRunningText);
    };
    {
        std::unique_lock<std::mutex> lock(m_createMutex);
        auto it = m_createStates.find(id);
        // -1 stands for no entry, since 0 is a state of its own. States 0, 3 and 4 are left from
        // earlier attempts and allow a new one; state 1 ends with kCreateRunning.
        int state = it == m_createStates.end() ? -1 : it->second;
        switch (state) {
            case -1:
                break;
            case 0:
                HXNET_LOG_WARN(
                    "用户ID:%lld对应资源:%s的虚拟链接(%s)"
                    "上次发送握手包失败，可能在物理链接没有建立的情况下开始创建虚拟链接,state:%d",
                    uidArg, resName, ModeText(rwMode), state);
                break;
            case 1:
                HXNET_LOG_WARN("用户ID:%lld对应资源:%s的虚拟链接(%s)正在异步创建,state:%d", uidArg, resName,
                               ModeText(rwMode), state);
                // The lock is released before the callback runs, because the callback may call
                // CreateVConnAsync again and m_createMutex is not recursive.
                lock.unlock();
                reportRunning();
                return nullptr;
            case 2: {
                HXNET_LOG_WARN(
                    "用户ID:%lld对应资源:%s的虚拟链接(%s)可能刚刚创建好(前面获取虚拟链接的时候还没有好),"
                    "state:%d",
                    uidArg, resName, ModeText(rwMode), state);
                lock.unlock();
                // The connection may have been entered after the first lookup above, so it is
                // looked up once more before the call is refused.
                if (auto made = GetVConnectionByResID(rwMode, resId)) {
                    vconnId = made->GetVConnID();
                    return made;
                }
                reportRunning();
                return nullptr;
            }
            case 3:
                HXNET_LOG_WARN("用户ID:%lld对应资源:%s的虚拟链接(%s)已经断开，需要重新创建,state:%d", uidArg,
                               resName, ModeText(rwMode), state);
                break;
            case 4:
                HXNET_LOG_WARN(
                    "用户ID:%lld对应资源:%s的虚拟链接(%s)上次创建超时，是否连接成功不确定,"
                    "强制重新建立虚拟链接,state:%d",
                    uidArg, resName, ModeText(rwMode), state);
                break;
            default:
                HXNET_LOG_WARN("用户ID:%lld对应资源:%s的虚拟链接(%s)状态state:%d，未知状态，相关代码没有实现",
                               uidArg, resName, ModeText(rwMode), state);
                return nullptr;
        }
        // State 1 is written under the same lock that checked the old state, so of two threads
        // asking for the same id just one goes on to send.
        m_createStates[id] = 1;
    }
    HXNET_LOG_DEBUG("用户ID:%lld对应资源:%s的虚拟链接(%s)不存在，,开始异步创建虚拟链接", uidArg, resName,
                    ModeText(rwMode));

    auto request = CMSMessageP81::createCntl();
    request->setResName(resName);
    request->setTempResNameID(resId);
    if (rwMode) {
        request->enableUID();
        request->setUID(uid);
    }
    // The leading 0 marks a creation request: VConnAccept takes only 0, and processVConnHBMsg
    // takes only 1 as a heartbeat.
    request->writeUInt8(0).writeUInt32(0).writeUInt32(0);
    uint32_t psno = request->getPSNO();
    // The request is registered before it is posted, because the answer can arrive on another
    // thread before postMessage returns.
    registerCreateEventArg(psno, CreateEventArg{callback, wallNow(), resName, rwMode, id});
    HXNET_LOG_DEBUG("用户ID:%lld异步发送虚拟连接握手包(%s,%s),等待虚拟连接建立成功...", uidArg, resName,
                    ModeText(rwMode));

    AbstractClientService* service = m_service.load();
    // Without a service the result is -11, which the callback below receives as the unsigned value
    // 65525.
    int rc = service ? service->postMessage(request) : -11;
    if (rc != 0) {
        HXNET_LOG_WARN("发送虚拟连接握手包失败，errCode:%d", rc);
        // If an answer or the timeout has already taken the entry, arg comes back without a
        // callback and the failure isn't reported a second time.
        CreateEventArg arg = unregisterCreateEventArg(psno, 0);
        {
            std::lock_guard<std::mutex> lock(m_createMutex);
            m_createStates.erase(id);
        }
        if (arg.callback)
            arg.callback(nullptr, id, false, rwMode, resName, static_cast<uint16_t>(rc),
                         "发送虚拟连接握手包失败");
    }
    return nullptr;
}

void VConnManagerImpl::registerCreateEventArg(uint32_t psno, CreateEventArg arg) {
    std::lock_guard<std::mutex> lock(m_createMutex);
    m_pending[psno] = std::move(arg);
}

VConnManagerImpl::CreateEventArg VConnManagerImpl::unregisterCreateEventArg(uint32_t psno, int outcome) {
    // The entry is moved out and erased under the lock, so the answer, the error, the timeout and
    // a failed post compete for it and one of them reports. An unknown PSNO gives a default
    // argument without a callback.
    std::lock_guard<std::mutex> lock(m_createMutex);
    CreateEventArg arg;
    auto it = m_pending.find(psno);
    if (it == m_pending.end()) return arg;
    arg = std::move(it->second);
    m_pending.erase(it);
    auto state = m_createStates.find(arg.vconnId);
    if (state != m_createStates.end()) {
        switch (outcome) {
            // These outcomes leave the state alone. After a successful answer it stays at 1 until
            // DisconnectVConn sets 3; that does no harm to later calls, since CreateVConnAsync
            // looks for the connection first.
            case 0:
            case 2:
            case 4:
                break;
            case 3:
                state->second = 3;
                break;
            // The state is forgotten, so the next creation starts as if none had been tried.
            case 100:
                m_createStates.erase(state);
                break;
            case 1:
                HXNET_LOG_WARN("虚拟链接正在创建，理论上说不应该被调用到，状态码：%d", outcome);
                break;
            default:
                HXNET_LOG_WARN("虚拟链接管理器反注册虚拟链接异步操作不支持，状态码：%d", outcome);
                break;
        }
    }
    return arg;
}

void VConnManagerImpl::CreateTimeoutTask(void* arg) {
    static_cast<VConnManagerImpl*>(arg)->checkCreateTimeout();
}

void VConnManagerImpl::checkCreateTimeout() {
    uint32_t now = wallNow();
    std::vector<CreateEventArg> expired;
    {
        std::lock_guard<std::mutex> lock(m_createMutex);
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            // The unsigned difference stays right when the clock wraps. With a timeout of 10, a
            // request made at 100 expires at 110, not at 109.
            if (now - it->second.created >= m_options.createTimeout) {
                expired.push_back(std::move(it->second));
                it = m_pending.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Expired requests were moved out first, so their callbacks run without m_createMutex and may
    // call the manager.
    for (auto& arg : expired) {
        char text[96];
        snprintf(text, sizeof(text), "Create virtual connection timeout(%ds).",
                 static_cast<int>(now - arg.created));
        if (arg.callback)
            arg.callback(nullptr, arg.vconnId, false, arg.rwMode, arg.resName, kCreateTimeout, text);
    }
    for (auto& arg : expired) {
        // A connection for this id may have come into being in the meantime; its state must not be
        // turned into a timeout.
        if (GetVConnection(arg.vconnId)) continue;
        std::lock_guard<std::mutex> lock(m_createMutex);
        auto state = m_createStates.find(arg.vconnId);
        if (state != m_createStates.end()) state->second = 4;
    }
}

std::shared_ptr<VTunnel> VConnManagerImpl::newTunnel(uint64_t peer) {
    return std::make_shared<VTunnel>(this, peer);
}

void VConnManagerImpl::removeTunnelLocked(uint64_t peer) {
    // The caller holds m_tableLock exclusively; taking it here as well would lock it twice.
    m_tunnels.erase(peer);
}

bool VConnManagerImpl::ProcessVConnCtrlMsg(std::shared_ptr<CMSMessage>& message, bool& passOn) {
    if (!message) return false;
    // The handlers are tried in order and the first to return true ends the search. VConnCreate
    // sets passOn to true for a message that isn't an answer, and the later handlers change it
    // only to false.
    if (VConnCreate(message, passOn)) return true;
    if (processVConnErrMsg(message, passOn)) return true;
    return processVConnHBMsg(message, passOn);
}

bool VConnManagerImpl::VConnCreate(std::shared_ptr<CMSMessage>& message, bool& passOn) {
    message->seekBody(false);
    if (!message->isVConnAnswer()) {
        passOn = true;
        return false;
    }
    passOn = false;
    // The PSNO ties the answer to its request, so the answer must carry the number the request was
    // sent with.
    CreateEventArg arg = unregisterCreateEventArg(message->getPSNO(), 2);
    // A late or unknown answer: its creation has already been reported.
    if (!arg.callback && arg.vconnId == 0) return true;
    if (m_shutdown) return true;

    uint8_t first = 0;
    uint32_t initialTsno = 0;
    message->readUInt8(first).readUInt32(initialTsno);
    uint32_t resId = message->getTempResNameID() & 0xFFFFFFu;
    uint8_t rwMode = message->hasUID() ? 1 : 0;
    uint64_t uid = message->getUID();
    uint64_t peer = message->getSrcAddr();
    // The answer is addressed to the side that asked, so its destination gives the same id that
    // CreateVConnAsync formed from the local address.
    uint64_t vconnId = MakeVConnID(message->getDestAddr(), rwMode, resId);
    std::string resName;
    message->getResName(resName);

    // The old sequence state goes before the new connection is entered; otherwise TSNO 1 of the
    // new series would be turned away as out of order.
    resetSeqState(resId, peer);
    // The peer starts the series again: what the old connection left buffered must not stand in for it.
    if (AbstractClientService* service = m_service.load()) {
        if (auto* sorted = service->getSortedMsgManager()) sorted->dropBuffered(resId, peer & 0xFFFFFFFFull);
    }
    HXNET_LOG_DEBUG("收到虚拟连接握手应答包,resName:%s(%s),PSNO:%d,RemoteAddr:%s", resName.c_str(),
                    ModeText(rwMode), static_cast<int>(message->getPSNO()), PeerTextVConnManagerImpl(peer).c_str());

    // A new tunnel is built outside the table lock (it adds timer tasks), then entered under it.
    std::shared_ptr<VTunnel> built;
    std::shared_ptr<VConnectionImpl> connection;
    std::shared_ptr<VConnectionImpl> replaced;
    bool inserted = false;
    // Takes at most two passes. The first finds the peer's tunnel or leaves to build one; the
    // second uses a tunnel another thread entered meanwhile, or else the built one.
    for (;;) {
        {
            TableLock lock(m_tableLock, false);
            std::shared_ptr<VTunnel> tunnel;
            auto it = m_tunnels.find(peer);
            if (it != m_tunnels.end()) {
                tunnel = it->second;
                HXNET_LOG_DEBUG(
                    "[VConnCreate]:To RemoteAddr(%s)'s VConnection exists,rebind to  "
                    "ResName:%s(%s),VConnID:%s(%lld)",
                    PeerTextVConnManagerImpl(peer).c_str(), resName.c_str(), ModeText(rwMode), vconnIdToText(vconnId).c_str(),
                    static_cast<long long>(vconnId));
            } else if (built) {
                HXNET_LOG_DEBUG(
                    "[VConnCreate]:New VConnection to RemoadAddr(%s),first bind to "
                    "ResName:%s(%s),VConnID:%s(%lld)",
                    PeerTextVConnManagerImpl(peer).c_str(), resName.c_str(), ModeText(rwMode), vconnIdToText(vconnId).c_str(),
                    static_cast<long long>(vconnId));
                tunnel = built;
                m_tunnels.emplace(peer, tunnel);
                inserted = true;
            }
            if (tunnel) {
                connection = std::make_shared<VConnectionImpl>(tunnel, vconnId);
                connection->setRWMode(rwMode);
                connection->setResName(resName.c_str());
                connection->setUID(uid);
                auto& slot = m_connections[vconnId];
                // A connection already stored under this id is kept in replaced, so that its last
                // reference isn't dropped under the table lock.
                replaced = std::move(slot);
                slot = connection;
            }
        }
        if (connection) break;
        built = newTunnel(peer);
    }
    // Timers are started only for a tunnel that really entered the table; one that lost to another
    // thread's tunnel is dropped unstarted.
    if (inserted) built->startTimers();
    built.reset();
    replaced.reset();
    if (arg.callback) arg.callback(connection, vconnId, true, rwMode, resName, 0, "");
    return true;
}

void VConnManagerImpl::closeTunnelOf(uint64_t peer) {
    if (auto tunnel = GetVTunnel(peer)) tunnel->closeTunnel();
}

bool VConnManagerImpl::processVConnErrMsg(std::shared_ptr<CMSMessage>& message, bool& passOn) {
    message->seekBody(false);
    bool recognised = false;
    uint64_t src = message->getSrcAddr();
    if (message->isResetVConnPkt()) {
        recognised = true;
        // A reset from a peer without a tunnel is recognised but leaves passOn unchanged.
        if (auto tunnel = GetVTunnel(src)) {
            std::string name;
            message->getResName(name);
            HXNET_LOG_DEBUG("receive the Reset signal from the virtual tunnel(%s(%s))", PeerTextVConnManagerImpl(src).c_str(),
                            name.c_str());
            tunnel->closeTunnel();
            passOn = false;
        }
    }
    if (!message->isErrorPkt()) return recognised;
    uint8_t rwMode = message->hasUID() ? 1 : 0;
    uint32_t psno = message->getPSNO();
    int16_t code = 0;
    std::string text;
    message->readErrorInfo(code, text);
    HXNET_LOG_WARN("errCode:%d errInfo:%s", code, text.c_str());
    auto reportFailure = [&](int outcome) {
        CreateEventArg arg = unregisterCreateEventArg(psno, outcome);
        // A callback or a non-zero id shows that a pending request was found. Only then is the
        // message consumed; an unknown PSNO leaves passOn as it was.
        if (arg.callback || arg.vconnId) {
            if (arg.callback)
                arg.callback(nullptr, arg.vconnId, false, rwMode, arg.resName, static_cast<uint16_t>(code),
                             text);
            passOn = false;
        } else {
            HXNET_LOG_WARN("can't found onVConnCreateEventArg");
        }
    };
    uint16_t ucode = static_cast<uint16_t>(code);
    if (ucode == 10051 || ucode == 11001) {
        uint8_t tunnelFlag = 0;
        message->readUInt8(tunnelFlag);
        // If the flag can't be read it counts as 0, and the error is treated as a failed creation
        // instead of closing the whole tunnel.
        if (message->isFail()) tunnelFlag = 0;
        if (tunnelFlag) {
            closeTunnelOf(src);
            passOn = false;
        } else {
            // Outcome 100 erases the creation state, while the unsupported protocol below sets it
            // to 3. CreateVConnAsync may try again after either.
            reportFailure(100);
        }
    } else if (ucode == 10054) {
        closeTunnelOf(src);
        passOn = false;
    } else if (code == kProtocolUnsupported) {
        reportFailure(3);
    }
    return true;
}

bool VConnManagerImpl::processVConnHBMsg(std::shared_ptr<CMSMessage>& message, bool& passOn) {
    message->seekBody(false);
    if (!message->isVConnRequest()) return false;
    uint8_t first = 0;
    message->readUInt8(first);
    // A creation request carries 0 here and has to go on to VConnAccept, so it is left with passOn
    // untouched.
    if (message->isFail() || first != 1) return false;
    uint64_t src = message->getSrcAddr();
    bool found = false;
    {
        TableLock lock(m_tableLock, true);
        auto it = m_tunnels.find(src);
        if (it != m_tunnels.end()) {
            // The shared lock protects the lookup and keeps the tunnel in the table during the
            // update; the table itself doesn't change.
            it->second->setLastRecvTime(coarseNow());
            found = true;
        }
    }
    HXNET_LOG_DEBUG("收到对端地址:%s的虚拟隧道心跳包，更新最后数据接收活动时间【%s】", PeerTextVConnManagerImpl(src).c_str(),
                    found ? "成功" : "失败(没有找到对应的虚拟隧道对象,发送reset关闭隧道对端端口)");
    if (!found) {
        message->dump("----processVConnHBMsg:");
        if (AbstractClientService* service = m_service.load()) {
            // The peer still believes in a tunnel that doesn't exist here, so it is told, and the
            // heartbeat is consumed either way.
            if (auto reply = message->makeVConnNotExistReply()) service->postMessage(reply);
        }
    }
    passOn = false;
    return true;
}

// Takes one connection down in a fixed order: callback, sequence state, acceptor, then the tables
// and the tunnel. An unknown id does nothing.
void VConnManagerImpl::DisconnectVConn(uint64_t vconnId) {
    std::shared_ptr<VConnectionImpl> connection;
    {
        TableLock lock(m_tableLock, true);
        auto it = m_connections.find(vconnId);
        if (it != m_connections.end()) connection = it->second;
    }
    // markDisconnected decides which caller does the work; one that gets false leaves, so a nested
    // or parallel call doesn't run the callbacks again.
    if (!connection || !connection->markDisconnected()) return;
    uint64_t peer = connection->GetRemoteAddr();
    const char* name = connection->GetResName();
    std::string resName = name ? name : "";
    uint8_t rwMode = connection->IsWriteMode();
    // The callbacks run without a lock and before the connection leaves the table, so a lookup of
    // the id from inside them can still find it.
    if (auto callback = connection->getDisconnectCallback()) callback(vconnId, rwMode, resName);
    resetSeqState(static_cast<uint32_t>(vconnId & 0xFFFFFF), peer);
    HXNET_LOG_DEBUG("开始断开到对端%s的虚拟链接,ResName:%s(%s)", PeerTextVConnManagerImpl(peer).c_str(), resName.c_str(),
                    ModeText(rwMode));
    if (VConnAcceptor* acceptor = connection->getAcceptor()) acceptor->onVConnDisconnected(peer, vconnId);

    std::shared_ptr<VConnectionImpl> removed;
    std::shared_ptr<VTunnel> tunnel;
    std::shared_ptr<VTunnel> tunnelEntry;
    {
        TableLock lock(m_tableLock, false);
        auto it = m_connections.find(vconnId);
        // The pointer is compared because VConnCreate may have put a new connection under the same
        // id in the meantime, and that one must stay.
        if (it != m_connections.end() && it->second == connection) {
            removed = std::move(it->second);
            m_connections.erase(it);
        }
        auto entry = m_tunnels.find(peer);
        if (entry != m_tunnels.end()) tunnelEntry = entry->second;  // kept past the lock
        tunnel = connection->takeTunnel();
        if (tunnel) tunnel->breakVConnection(vconnId);
    }
    // The references are dropped after the table lock is released, so a destructor that runs here
    // doesn't run under it.
    tunnel.reset();
    tunnelEntry.reset();
    removed.reset();
    std::lock_guard<std::mutex> lock(m_createMutex);
    auto state = m_createStates.find(vconnId);
    // State 3 lets the next CreateVConnAsync for this id send a new handshake.
    if (state != m_createStates.end()) state->second = 3;
}

void VConnManagerImpl::ReleaseVConnection(uint8_t rwMode, const char* resName) {
    if (!resName) return;
    // getResID is used so that releasing an unknown name doesn't register it. The id is built from
    // the local address, so this reaches connections asked for by this side; accepted ones carry
    // the peer's address.
    uint32_t resId = TSnoGeneraterImpl::getInstance()->getResID(resName);
    uint64_t vconnId = MakeVConnID(localAddress(), rwMode & 1, resId);
    HXNET_LOG_DEBUG("Release VConnection,vid:%s", vconnIdToText(vconnId).c_str());
    DisconnectVConn(vconnId);
}

void VConnManagerImpl::OnPhyConnDisconnect(uint64_t address, bool all) {
    HXNET_LOG_WARN("物理链接：%s断开", PeerTextVConnManagerImpl(address).c_str());
    std::vector<std::shared_ptr<VTunnel>> tunnels;
    {
        TableLock lock(m_tableLock, true);
        for (auto& [peer, tunnel] : m_tunnels) {
            if (all || peer == address) tunnels.push_back(tunnel);
        }
    }
    // Tunnels are closed from a copied list with no lock held, because taking a connection down in
    // DisconnectVConn needs the table lock exclusively.
    for (auto& tunnel : tunnels) tunnel->closeTunnel();
}

bool VConnManagerImpl::UpdateVTunnelRecvTime(uint64_t peer) {
    TableLock lock(m_tableLock, true);
    auto it = m_tunnels.find(peer);
    if (it == m_tunnels.end()) return false;
    it->second->setLastRecvTime(coarseNow());
    return true;
}

bool VConnManagerImpl::FillVConnID(const std::shared_ptr<CMSMessage>& message) {
    return FillVConnID(message.get());
}

bool VConnManagerImpl::FillVConnID(CMSMessage* message) {
    if (!message) return false;
    uint64_t address = 0;
    if (message->getMsgType() == 0x83) {
        AbstractClientService* service = m_service.load();
        if (!service) return false;
        address = service->getLocalAddress();
    } else {
        // A request names the asking side as its source and a reply names it as its destination. A
        // request from A to B and B's reply to A therefore get the same id, the one built from A's
        // address.
        address = message->getPacketType() == PktRequest ? message->getSrcAddr() : message->getDestAddr();
    }
    message->setVConnID(MakeVConnID(address, message->hasUID() ? 1 : 0, message->getTempResNameID()));
    return true;
}

bool VConnManagerImpl::VConnAccept(std::shared_ptr<CMSMessage>& message, uint64_t& vconnId,
                                   VConnAcceptor* acceptor) {
    if (!message) return false;
    uint64_t src = message->getSrcAddr();
    uint8_t rwMode = message->hasUID() ? 1 : 0;
    uint32_t resId = message->getTempResNameID() & 0xFFFFFFu;
    std::string resName;
    message->getResName(resName);
    if (!message->isVConnRequest()) {
        HXNET_LOG_WARN(
            "收到非虚拟连接握手(可能为业务类型)的消息,但是该消息被投递到Accept函数中，来源:%s,ResName:%s",
            PeerTextVConnManagerImpl(src).c_str(), resName.c_str());
        return false;
    }
    AbstractClientService* service = m_service.load();
    message->seekBody(false);
    uint8_t first = 0;
    message->readUInt8(first);
    // Only a body that starts with 0 opens a connection. For anything else the peer gets
    // kProtocolUnsupported, which ends its pending creation in processVConnErrMsg.
    if (message->isFail() || first != 0) {
        HXNET_LOG_ERROR("Rev unknow VConn message,SrcAddr:%s,ResName:%s,flag is %d,正常不可能进入本处",
                        PeerTextVConnManagerImpl(src).c_str(), resName.c_str(), first);
        if (service) {
            if (auto reply = message->makeErrorReply(kProtocolUnsupported, "protocal unsupport"))
                service->postMessage(reply);
        }
        return false;
    }
    uint32_t initialTsno = 0;
    message->readUInt32(initialTsno);
    vconnId = MakeVConnID(src, rwMode, resId);
    HXNET_LOG_WARN("收到虚拟连接握手包,SrcAddr:%s,ResName:%s(%s)", PeerTextVConnManagerImpl(src).c_str(), resName.c_str(),
                   ModeText(rwMode));
    if (auto existing = GetVConnection(vconnId)) {
        HXNET_LOG_WARN("[VConnAccept]:强制重置虚拟链接%s,ResName:%s(%s)", vconnIdToText(vconnId).c_str(),
                       resName.c_str(), ModeText(rwMode));
        // A repeated handshake means that the peer starts over, so the old connection is taken
        // down with its callbacks before the new one is made. The nested call reads the body from
        // its start again.
        DisconnectVConn(vconnId);
        if (GetVConnection(vconnId)) return false;  // someone re-made it meanwhile
        return VConnAccept(message, vconnId, acceptor);
    }
    if (m_shutdown) return false;
    // The tunnel is built before the exclusive lock is taken. If another thread enters one for
    // this peer first, that one is used and built is dropped.
    std::shared_ptr<VTunnel> built = GetVTunnel(src) ? nullptr : newTunnel(src);
    std::shared_ptr<VConnectionImpl> connection;
    bool inserted = false;
    {
        TableLock lock(m_tableLock, false);
        std::shared_ptr<VTunnel> tunnel;
        auto it = m_tunnels.find(src);
        if (it != m_tunnels.end()) {
            tunnel = it->second;
            HXNET_LOG_DEBUG(
                "[VConnAccept]:From RemoteAddr(%s)'s virtual tunnel exists,rebind to  "
                "ResName:%s(%s),assigned VConnID:%s",
                PeerTextVConnManagerImpl(src).c_str(), resName.c_str(), ModeText(rwMode), vconnIdToText(vconnId).c_str());
        } else if (built) {
            HXNET_LOG_DEBUG(
                "[VConnAccept]:From RemoteAddr(%s)'s virtual tunnel not exists,create a new tunnel for "
                "ResName:%s(%s),assigned VConnID:%s",
                PeerTextVConnManagerImpl(src).c_str(), resName.c_str(), ModeText(rwMode), vconnIdToText(vconnId).c_str());
            tunnel = built;
            m_tunnels.emplace(src, tunnel);
            inserted = true;
        }
        if (tunnel) {
            connection = std::make_shared<VConnectionImpl>(tunnel, vconnId);
            connection->setRWMode(rwMode);
            connection->setResName(resName.c_str());
            connection->setUID(message->getUID());
            connection->setAcceptor(acceptor);
            m_connections[vconnId] = connection;
        }
    }
    if (inserted) built->startTimers();
    built.reset();
    // No connection was made if the tunnel seen by GetVTunnel had gone before the lock was taken;
    // the handshake then stays unanswered.
    if (!connection) return false;
    if (service) {
        if (auto answer = message->createReply()) {
            // The answer has the layout of the request, one byte and two 32-bit numbers, and
            // VConnCreate reads the byte and the first number.
            answer->writeUInt8(0).writeUInt32(connection->GetTSNO()).writeUInt32(connection->GetTSNO());
            service->postMessage(answer);
        }
    }
    resetSeqState(resId, src);
    if (service) service->getSortedMsgManager()->dropBuffered(0xFF000000u | resId, src & 0xFFFFFFFFull);
    // The handshake fields have been read, so the position is set back for the next reader of the
    // message.
    message->seekBody(false);
    return true;
}

}  // namespace HalvexBase
