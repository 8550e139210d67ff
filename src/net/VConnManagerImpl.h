#pragma once
// Owns the virtual connections and tunnels of one client service: the creation handshake with its
// time-out, the accept side, control messages, disconnection and the loss of the physical link.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/CSRWLock.h"
#include "net/VConnManager.h"

namespace HalvexBase {

class GlobalTimer;
class TopAppThreadStatusManager;
class VConnectionImpl;
class VTunnel;

class VConnManagerImpl : public VConnManager {
  public:
    static constexpr uint16_t kCreateRunning = 65512;  // -24
    static constexpr uint16_t kCreateTimeout = 65513;  // -23
    static constexpr int16_t kProtocolUnsupported = -16;

    struct Options {
        GlobalTimer* timer = nullptr;     // the process-wide timer when null
        std::function<uint32_t()> clock;  // seconds of the creation time-out; MonotonicSeconds when empty
        uint32_t createTimeout = 3;       // seconds without a handshake answer
    };

    explicit VConnManagerImpl(TopAppThreadStatusManager* status);
    VConnManagerImpl(TopAppThreadStatusManager* status, Options options);
    ~VConnManagerImpl() override;

    uint64_t MakeVConnID(uint64_t address, uint8_t rwMode, uint32_t resId) override;
    std::string VConnIDToString(uint64_t vconnId) override;
    uint64_t MakeVConnIDByResName(uint8_t rwMode, const char* resName) override;
    std::shared_ptr<VConnection> GetVConnection(uint64_t vconnId) override;
    std::shared_ptr<VConnection> GetVConnectionByResID(uint8_t rwMode, uint32_t resId) override;
    std::shared_ptr<VConnection> GetVConnectionByResName(uint8_t rwMode, const char* resName) override;
    std::shared_ptr<VConnection> CreateVConnAsync(uint8_t rwMode, uint64_t uid, const char* resName,
                                                  uint64_t& vconnId, VConnCreateCallback callback) override;
    size_t GetVConnectionCount() override;
    void DisconnectVConn(uint64_t vconnId) override;
    void ReleaseVConnection(uint8_t rwMode, const char* resName) override;
    bool ProcessVConnCtrlMsg(std::shared_ptr<CMSMessage>& message, bool& passOn) override;
    bool VConnAccept(std::shared_ptr<CMSMessage>& message, uint64_t& vconnId,
                     VConnAcceptor* acceptor) override;
    void OnPhyConnDisconnect(uint64_t address, bool all) override;
    bool UpdateVTunnelRecvTime(uint64_t peer) override;
    bool FillVConnID(const std::shared_ptr<CMSMessage>& message) override;
    bool FillVConnID(CMSMessage* message) override;
    void SetService(AbstractClientService* service) override;
    AbstractClientService* GetService() override { return m_service.load(); }

    // Stops every timer task of the manager and its tunnels; nothing new is created afterwards.
    // The owner calls it while the service still stands.
    void Shutdown();

    // Seconds of the tunnels' clock (the timer's cached now).
    uint32_t coarseNow() const;
    GlobalTimer& timer() const { return *m_timer; }
    size_t GetVTunnelCount();
    std::shared_ptr<VTunnel> GetVTunnel(uint64_t peer);
    // The create state of a VConnID, 0 when it has none.
    int GetCreateState(uint64_t vconnId);
    // Runs the creation time-out check now (the timer runs it every 2 s).
    void checkCreateTimeout();

    // For the tunnel, with the table write lock held.
    void removeTunnelLocked(uint64_t peer);

  private:
    struct CreateEventArg {
        VConnCreateCallback callback;
        uint32_t created = 0;
        std::string resName;
        uint8_t rwMode = 0;
        uint64_t vconnId = 0;
    };

    static void CreateTimeoutTask(void* arg);
    uint32_t wallNow() const;
    uint64_t localAddress();
    void registerCreateEventArg(uint32_t psno, CreateEventArg arg);
    // Takes the pending record out and applies the outcome to the create state.
    CreateEventArg unregisterCreateEventArg(uint32_t psno, int outcome);
    bool VConnCreate(std::shared_ptr<CMSMessage>& message, bool& passOn);
    bool processVConnErrMsg(std::shared_ptr<CMSMessage>& message, bool& passOn);
    bool processVConnHBMsg(std::shared_ptr<CMSMessage>& message, bool& passOn);
    void closeTunnelOf(uint64_t peer);
    std::shared_ptr<VTunnel> newTunnel(uint64_t peer);
    void resetSeqState(uint32_t resId, uint64_t peer);

    Options m_options;
    GlobalTimer* m_timer;
    TopAppThreadStatusManager* m_status;
    std::atomic<AbstractClientService*> m_service{nullptr};
    std::atomic<bool> m_shutdown{false};

    CSRWLock m_tableLock;
    std::unordered_map<uint64_t, std::shared_ptr<VConnectionImpl>> m_connections;
    std::unordered_map<uint64_t, std::shared_ptr<VTunnel>> m_tunnels;

    std::mutex m_createMutex;
    std::unordered_map<uint32_t, CreateEventArg> m_pending;
    std::unordered_map<uint64_t, uint8_t> m_createStates;
    uint32_t m_timeoutTask = 0;
};

}  // namespace HalvexBase
