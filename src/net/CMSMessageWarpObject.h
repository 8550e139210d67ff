#pragma once

#include <memory>
#include <utility>

#include "net/CMSMessage.h"

namespace HalvexBase {

// Carries one message through the pointer queues between threads.
class CMSMessageWarpObject {
  public:
    void setMessage(std::shared_ptr<CMSMessage> message) { m_message = std::move(message); }
    std::shared_ptr<CMSMessage> takeMessage() { return std::move(m_message); }
    void reset() { m_message.reset(); }
    bool empty() const { return !m_message; }

  private:
    std::shared_ptr<CMSMessage> m_message;
};

}  // namespace HalvexBase
