/*
 * Adapts listener callbacks to calls on one client, held by a pointer it does not own.
 */
#pragma once

#include "net/IClientEventListener.h"

namespace HalvexBase {

class IHalvexBaseClient;

// Turns the physical connection's events into the client's own.
class TClientEventListener : public IClientEventListener {
  public:
    // The pointer is used unchecked, so it must be non-null and outlive this listener.
    explicit TClientEventListener(IHalvexBaseClient* client) : m_client(client) {}
    void onConnectServer(const std::string& endpoint) override;
    void onConnectError(uint16_t code, const std::string& text) override;
    void onConnected(ExAddress address) override;
    // Nothing to forward: the connector has already announced the same address through
    // onConnected.
    void onHandshake(ExAddress, bool) override {}
    void onDisconnected(ExAddress address, int code, const std::string& text) override;

  private:
    IHalvexBaseClient* m_client;
};

}  // namespace HalvexBase
