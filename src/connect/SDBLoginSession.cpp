/*
 * Keeps the current session in one atomic pointer, null until setInstance is called, without
 * owning it.
 */
#include "connect/SDBLoginSession.h"

#include <atomic>

namespace connection {

namespace {
std::atomic<SDBLoginSession*> gSession{nullptr};
}

SDBLoginSession* SDBLoginSession::instance() {
    return gSession.load();
}

void SDBLoginSession::setInstance(SDBLoginSession* session) {
    gSession.store(session);
}

}  // namespace connection
