#pragma once
// All virtual connections to one peer share one tunnel: it stamps their messages for the peer and
// keeps the peer alive with heartbeats; a routed tunnel closes itself when the peer goes silent.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace HalvexBase {

class CMSMessage;
class GlobalTimer;
class VConnManagerImpl;

class VTunnel : public std::enable_shared_from_this<VTunnel> {
  public:
    static constexpr uint32_t kHeartbeatInterval = 8;
    static constexpr int kTimerPeriod = 5;

    // Not yet timed: the manager calls startTimers once the tunnel is shared.
    VTunnel(VConnManagerImpl* manager, uint64_t peer);
    ~VTunnel();
    VTunnel(const VTunnel&) = delete;
    VTunnel& operator=(const VTunnel&) = delete;

    void startTimers();
    // Cancels the timer tasks and forgets the manager (it is going away); sends fail from now on.
    void detach();

    void bindVConnection(uint64_t vconnId);
    // Called with the manager's table write lock held.
    void breakVConnection(uint64_t vconnId);
    void closeTunnel();
    int postRpcMessage(const std::shared_ptr<CMSMessage>& message, std::atomic<uint32_t>& tsno);
    int postP84Message(const std::shared_ptr<CMSMessage>& message, std::atomic<uint32_t>& tsno);

    uint64_t peer() const { return m_peer; }
    bool isOpen() const { return m_open.load(); }
    bool isDirect() const { return m_direct; }
    size_t boundCount();
    void setLastRecvTime(uint32_t t) { m_lastRecv = t; }
    uint32_t lastRecvTime() const { return m_lastRecv.load(); }
    uint32_t lastSendTime() const { return m_lastSend.load(); }

    // Same R, V, G and S block; with both A fields set, both must be node addresses (20001 and up).
    static bool IsDirect(uint32_t local, uint32_t peer);

  private:
    static void HeartbeatTask(void* arg);
    static void RecvTimeoutTask(void* arg);
    void onHeartbeatTimer();
    void onRecvTimeoutTimer();
    void cancelTimers();
    int post(const std::shared_ptr<CMSMessage>& message, bool rpc);
    int postSequenceMessage(const std::shared_ptr<CMSMessage>& message, std::atomic<uint32_t>& tsno,
                            bool retransfer);

    std::atomic<VConnManagerImpl*> m_manager;
    GlobalTimer* m_timer;
    std::atomic<bool> m_open{true};
    uint64_t m_peer;
    std::atomic<uint32_t> m_lastSend;
    std::atomic<uint32_t> m_lastRecv;
    std::atomic<uint32_t> m_hbTask{0};
    std::atomic<uint32_t> m_recvTask{0};
    std::mutex m_mutex;
    std::unordered_set<uint64_t> m_bound;
    bool m_direct = false;
};

}  // namespace HalvexBase
