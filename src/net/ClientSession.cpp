/*
 * Implements the session's sending by passing messages on to its service.
 */
#include "net/ClientSession.h"

namespace HalvexBase {

int ClientSession::postMessage(const std::shared_ptr<CMSMessage>& message) {
    return m_service ? m_service->postMessage(message) : -1;
}

}  // namespace HalvexBase
