#pragma once

#include "net/IMessageService.h"
#include "net/ISession.h"

namespace HalvexBase {

class ClientSession : public ISession {
  public:
    ClientSession(ExAddress address, IMessageService* service) : m_address(address), m_service(service) {}
    ExAddress getAddress() override { return m_address; }
    // Forwards to the service; -1 without one.
    int postMessage(const std::shared_ptr<CMSMessage>& message) override;

  private:
    ExAddress m_address;
    IMessageService* m_service;  // not owned
};

}  // namespace HalvexBase
