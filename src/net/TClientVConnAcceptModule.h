#pragma once

#include "net/IMsgModule.h"

namespace HalvexBase {

// Incoming virtual-connection traffic: peer resets, control packets, peer errors, closed tunnels.
class TClientVConnAcceptModule : public IMsgModule {
  public:
    TClientVConnAcceptModule() { setName("TClientVConnAcceptModule"); }
    bool onInMessage(std::shared_ptr<CMSMessage>& message) override;
    bool onOutMessage(std::shared_ptr<CMSMessage>&, ISession*) override { return true; }
};

}  // namespace HalvexBase
