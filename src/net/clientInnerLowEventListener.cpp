/*
 * Connect and handshake both set the service's flag, so their order does not matter; a disconnect
 * clears it whatever its code.
 */
#include "net/clientInnerLowEventListener.h"

#include "net/TClientService.h"

namespace HalvexBase {

void clientInnerLowEventListener::onConnected(ExAddress) {
    m_service->setConnected(true);
}

void clientInnerLowEventListener::onHandshake(ExAddress, bool) {
    m_service->setConnected(true);
}

void clientInnerLowEventListener::onDisconnected(ExAddress, int, const std::string&) {
    m_service->setConnected(false);
}

}  // namespace HalvexBase
