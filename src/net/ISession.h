#pragma once

#include <memory>

#include "net/InnerMsg.h"

namespace HalvexBase {

class CMSMessage;

// The logical session the server's handshake opens.
class ISession {
  public:
    virtual ~ISession() {}
    virtual ExAddress getAddress() = 0;
    virtual int postMessage(const std::shared_ptr<CMSMessage>& message) = 0;
};

}  // namespace HalvexBase
