#pragma once

#include "net/L2ParserImpl.h"

namespace HalvexBase {

// The client's frame handler: P81/P83 messages, the handshake answer and server heartbeats.
class TClientParse : public L2ParserImpl {
  public:
    bool HandleFrame(uint8_t* frame, int handle, void* context) override;
};

}  // namespace HalvexBase
