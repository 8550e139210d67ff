#pragma once

#include <cstdint>
#include <string>

#include "net/IEventListener.h"
#include "net/InnerMsg.h"

namespace HalvexBase {

// Told about the life of the physical connection, in registration order.
class IClientEventListener : public IEventListener {
  public:
    // The TCP (and any proxy) connection is made.
    virtual void onConnectServer(const std::string& endpoint) = 0;
    // A connect attempt or a proxy step failed.
    virtual void onConnectError(uint16_t code, const std::string& text) {
        (void)code;
        (void)text;
    }
    // The server's handshake has assigned the address.
    virtual void onConnected(ExAddress address) { (void)address; }
    virtual void onHandshake(ExAddress address, bool clientMode) = 0;
    virtual void onDisconnected(ExAddress address, int code, const std::string& text) = 0;
};

}  // namespace HalvexBase
