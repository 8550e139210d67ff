#pragma once
// What the client service and its modules need of the virtual-connection manager.

#include <cstdint>
#include <memory>

namespace HalvexBase {

class AbstractClientService;
class CMSMessage;

class VConnManager {
  public:
    virtual ~VConnManager() = default;
    virtual void ReleaseVConnection(uint8_t rwMode, const char* resName) = 0;
    // passOn comes back false when the manager consumed the message.
    virtual bool ProcessVConnCtrlMsg(std::shared_ptr<CMSMessage>& message, bool& passOn) = 0;
    // True when a tunnel to the peer exists.
    virtual bool UpdateVTunnelRecvTime(uint64_t peer) = 0;
    virtual bool FillVConnID(const std::shared_ptr<CMSMessage>& message) = 0;
    virtual bool FillVConnID(CMSMessage* message) = 0;
    // Only the first call has an effect.
    virtual void SetService(AbstractClientService* service) = 0;
    virtual AbstractClientService* GetService() = 0;
};

}  // namespace HalvexBase
