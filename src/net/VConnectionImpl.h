#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "net/VConnection.h"

namespace HalvexBase {

class VConnAcceptor;
class VTunnel;

class VConnectionImpl : public VConnection {
  public:
    // Binds itself to the tunnel.
    VConnectionImpl(std::shared_ptr<VTunnel> tunnel, uint64_t vconnId);
    ~VConnectionImpl() override;

    uint64_t GetVConnID() override { return m_vconnId; }
    std::string GetVConnIDString() override;
    const char* GetResName() override { return m_hasName ? m_resName.c_str() : nullptr; }
    uint64_t GetUID() override { return m_uid; }
    uint8_t IsWriteMode() override { return m_rwMode; }
    uint32_t GetTSNO() override { return m_tsno.load(); }
    uint64_t GetRemoteAddr() override { return m_peer; }
    bool IsAccepted() override { return m_acceptor != nullptr; }
    int SendMessage(const std::shared_ptr<CMSMessage>& message) override;
    int SendP84Message(const std::shared_ptr<CMSMessage>& message) override;

    // Set by the manager right after construction, before the connection is shared.
    void setRWMode(uint8_t rwMode) { m_rwMode = rwMode & 1; }
    void setResName(const char* name);
    void setUID(uint64_t uid) { m_uid = uid; }
    void setAcceptor(VConnAcceptor* acceptor) { m_acceptor = acceptor; }
    VConnAcceptor* getAcceptor() const { return m_acceptor; }

    std::shared_ptr<VTunnel> getTunnel();
    // True for the first caller only: one disconnection per connection.
    bool markDisconnected() { return !m_disconnected.exchange(true); }
    // The connection was disconnected: later sends answer -4. The caller drops the returned reference
    // once it holds no lock (the tunnel's end cancels timer tasks).
    std::shared_ptr<VTunnel> takeTunnel();

  private:
    int checkSend(CMSMessage* message, uint32_t type, bool p84);

    std::atomic<uint32_t> m_tsno{0};
    std::atomic<bool> m_disconnected{false};
    std::mutex m_tunnelMutex;
    std::shared_ptr<VTunnel> m_tunnel;
    uint64_t m_vconnId;
    uint64_t m_uid = 0;
    std::string m_resName;
    bool m_hasName = false;
    uint8_t m_rwMode = 0;
    uint64_t m_peer = 0;
    VConnAcceptor* m_acceptor = nullptr;
};

}  // namespace HalvexBase
