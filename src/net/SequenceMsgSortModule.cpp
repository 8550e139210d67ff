/*
 * Lets ordinary messages pass and sends sequence messages through the sorted message manager.
 */
#include "net/SequenceMsgSortModule.h"

#include "net/AbstractClientService.h"

namespace HalvexBase {

bool SequenceMsgSortModule::onInMessage(std::shared_ptr<CMSMessage>& message) {
    (void)m_value;
    if (!message || !message->isSequenceMsg()) return true;
    AbstractClientService* owner = m_owner ? m_owner : getService();
    if (!owner) return true;
    auto released = owner->getSortedMsgManager()->putAndTakeNext(message);
    if (!released.second) return false;
    // The released message may be another one than came in, so the caller's pointer is replaced.
    message.swap(released.first);
    return true;
}

}  // namespace HalvexBase
