/*
 * Holds one shared registry, constructed on the first getInstance call.
 */
#include "net/ClientAsyncMsgManager.h"

namespace HalvexBase {

ClientAsyncMsgManager& ClientAsyncMsgManager::getInstance() {
    static ClientAsyncMsgManager instance;
    return instance;
}

}  // namespace HalvexBase
