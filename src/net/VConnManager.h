#pragma once
// The virtual-connection manager as the client service, its modules and the client core see it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace HalvexBase {

class AbstractClientService;
class CMSMessage;
class VConnAcceptor;
class VConnection;

// (connection or empty, VConnID, ok, RWMode bit, resource name, code, text)
using VConnCreateCallback = std::function<void(std::shared_ptr<VConnection>, uint64_t, bool, uint8_t,
                                               const std::string&, uint16_t, const std::string&)>;

class VConnManager {
  public:
    virtual ~VConnManager() = default;
    virtual uint64_t MakeVConnID(uint64_t address, uint8_t rwMode, uint32_t resId) = 0;
    virtual std::string VConnIDToString(uint64_t vconnId) = 0;
    virtual uint64_t MakeVConnIDByResName(uint8_t rwMode, const char* resName) = 0;
    virtual std::shared_ptr<VConnection> GetVConnection(uint64_t vconnId) = 0;
    virtual std::shared_ptr<VConnection> GetVConnectionByResID(uint8_t rwMode, uint32_t resId) = 0;
    virtual std::shared_ptr<VConnection> GetVConnectionByResName(uint8_t rwMode, const char* resName) = 0;
    // The existing connection, or empty: the outcome then comes through the callback.
    virtual std::shared_ptr<VConnection> CreateVConnAsync(uint8_t rwMode, uint64_t uid, const char* resName,
                                                          uint64_t& vconnId,
                                                          VConnCreateCallback callback) = 0;
    virtual size_t GetVConnectionCount() = 0;
    virtual void DisconnectVConn(uint64_t vconnId) = 0;
    virtual void ReleaseVConnection(uint8_t rwMode, const char* resName) = 0;
    // passOn comes back false when the manager consumed the message.
    virtual bool ProcessVConnCtrlMsg(std::shared_ptr<CMSMessage>& message, bool& passOn) = 0;
    // The peer side of the creation handshake.
    virtual bool VConnAccept(std::shared_ptr<CMSMessage>& message, uint64_t& vconnId,
                             VConnAcceptor* acceptor) = 0;
    // all: every tunnel is lost, whatever the address.
    virtual void OnPhyConnDisconnect(uint64_t address, bool all) = 0;
    // True when a tunnel to the peer exists.
    virtual bool UpdateVTunnelRecvTime(uint64_t peer) = 0;
    virtual bool FillVConnID(const std::shared_ptr<CMSMessage>& message) = 0;
    virtual bool FillVConnID(CMSMessage* message) = 0;
    // Only the first call has an effect.
    virtual void SetService(AbstractClientService* service) = 0;
    virtual AbstractClientService* GetService() = 0;
};

}  // namespace HalvexBase
