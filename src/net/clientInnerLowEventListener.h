/*
 * Declares a listener that passes connection changes on to a TClientService; the connect-attempt
 * events have empty bodies, so a failed attempt leaves the flag as it was.
 */
#pragma once

#include "net/IClientEventListener.h"

namespace HalvexBase {

class TClientService;

// The service's own listener: keeps its connected flag.
class clientInnerLowEventListener : public IClientEventListener {
  public:
    explicit clientInnerLowEventListener(TClientService* service) : m_service(service) {}
    void onConnectServer(const std::string&) override {}
    void onConnectError(uint16_t, const std::string&) override {}
    void onConnected(ExAddress address) override;
    void onHandshake(ExAddress address, bool clientMode) override;
    void onDisconnected(ExAddress address, int code, const std::string& text) override;

  private:
    // Not owned: the service must outlive event delivery.
    TClientService* m_service;
};

}  // namespace HalvexBase
