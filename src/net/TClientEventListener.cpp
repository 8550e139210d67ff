/*
 * Forwards connection events to the client, and starts the traffic counters afresh whenever a
 * connect to a server begins.
 */
#include "net/TClientEventListener.h"

#include "net/IHalvexBaseClient.h"
#include "net/TClientCommunationStat.h"

namespace HalvexBase {

void TClientEventListener::onConnectServer(const std::string& endpoint) {
    TClientCommunationStat::getInstance().ResetNetworkFlux();
    m_client->SetConnectInfo(endpoint);
}

void TClientEventListener::onConnectError(uint16_t code, const std::string& text) {
    // Narrowing to short turns codes above 32767 negative on the usual 16-bit short: 40000 arrives
    // as -25536.
    m_client->onAsyncConnectTimeout(static_cast<short>(code), text.c_str());
}

void TClientEventListener::onConnected(ExAddress address) {
    ExAddress copy = address;
    m_client->OnConnected(copy, true);
}

void TClientEventListener::onDisconnected(ExAddress, int code, const std::string& text) {
    m_client->OnDisconnected(code, text);
}

}  // namespace HalvexBase
