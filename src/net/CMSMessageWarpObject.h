#pragma once

#include <memory>
#include <utility>

#include "net/CMSMessage.h"
#include "net/ReceivedMessages.h"

namespace HalvexBase {

// Carries one message, or the messages of one read of the link, through the pointer queues between
// threads.
class CMSMessageWarpObject {
  public:
    void setMessage(std::shared_ptr<CMSMessage> message) { m_message = std::move(message); }
    std::shared_ptr<CMSMessage> takeMessage() { return std::move(m_message); }
    void setRead(const ReceivedMessages& messages) {
        messages.hold(&m_read);
        m_isRead = true;
    }
    // The read's messages when it carries a read, else null.
    const ReceivedMessages::Held* read() const { return m_isRead ? &m_read : nullptr; }
    void reset() {
        m_message.reset();
        m_read.reset();
        m_isRead = false;
    }
    bool empty() const { return !m_message && !m_isRead; }

  private:
    std::shared_ptr<CMSMessage> m_message;
    ReceivedMessages::Held m_read;
    bool m_isRead = false;
};

}  // namespace HalvexBase
