#pragma once

#include <memory>

namespace HalvexBase {

class CMSMessage;

// Receives, on an application thread, every message that passed the modules and the ordering.
class AppMessageHandler {
  public:
    virtual ~AppMessageHandler() = default;
    virtual void handleMessage(const std::shared_ptr<CMSMessage>& message) = 0;
};

}  // namespace HalvexBase
