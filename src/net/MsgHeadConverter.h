#pragma once

namespace HalvexBase {

class CMSMessage;

// Converts a message's headers between host and network order.
class MsgHeadConverter {
  public:
    explicit MsgHeadConverter(CMSMessage* message) : m_message(message) {}
    void toNet();
    void toHost();

  private:
    CMSMessage* m_message;
};

}  // namespace HalvexBase
