#pragma once

#include "net/AsyncMsgManager.h"

namespace HalvexBase {

// The process-wide registry of the client's asynchronous requests.
class ClientAsyncMsgManager : public AsyncMsgManager {
  public:
    static ClientAsyncMsgManager& getInstance();
};

}  // namespace HalvexBase
