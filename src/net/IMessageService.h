#pragma once

#include <memory>

namespace HalvexBase {

class CMSMessage;

// What a session needs of the client service: posting a message onto the link.
class IMessageService {
  public:
    virtual ~IMessageService() = default;
    // 0 when queued; -1 when not connected.
    virtual int postMessage(const std::shared_ptr<CMSMessage>& message) = 0;
};

}  // namespace HalvexBase
