/*
 * Fills the sequence-message callback slot only while it is still empty.
 */
#include "net/L2ParserImpl.h"

namespace HalvexBase {

void L2ParserImpl::SetSequenceMsgCallback(SequenceMsgCallback callback) {
    if (!OnSequenceMsg) OnSequenceMsg = std::move(callback);
}

}  // namespace HalvexBase
