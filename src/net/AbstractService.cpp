/*
 * Destroys the managers a service holds and prepares worker threads, where a failed CPU binding is
 * only logged.
 */
#include "net/AbstractService.h"

#include "net/CPU.h"
#include "net/NetLog.h"
#include "net/SortedMsgManager.h"
#include "net/TopAppThreadStatusManager.h"
#include "net/VConnManager.h"

namespace HalvexBase {

AbstractService::AbstractService() = default;

AbstractService::~AbstractService() {
    // Explicit resets fix the order; by default the members would go in reverse order of
    // declaration, topAppStatus first.
    vconnManager.reset();
    sortedMsgManager.reset();
    topAppStatus.reset();
}

void AbstractService::bindL2Thread() {
    CPU::WakePromptly();
    if (CPU::BindToOtherCpu()) {
        HXNET_LOG_INFO("client connection's L2 thread bind to the other cpu ok.");
    } else {
        HXNET_LOG_INFO("client connection's L2 thread bind to the other cpu fail.");
    }
}

}  // namespace HalvexBase
