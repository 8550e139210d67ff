#pragma once

#include "net/IMsgModule.h"

namespace HalvexBase {

// Outgoing P81 messages: the 32-bit address form, traffic statistics and the relay trace.
class TClientLowModule : public IMsgModule {
  public:
    TClientLowModule() { setName("TClientLowMsgModule"); }
    bool onInMessage(std::shared_ptr<CMSMessage>&) override { return true; }
    bool onOutMessage(std::shared_ptr<CMSMessage>& message, ISession* session) override;
};

}  // namespace HalvexBase
