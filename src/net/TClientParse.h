#pragma once

#include "net/L2ParserImpl.h"

namespace HalvexBase {

// The client's frame handler: P81/P83 messages, the handshake answer and server heartbeats.
class TClientParse : public L2ParserImpl {
  public:
    // Its messages are made in frame batches (one block per read instead of three per frame).
    TClientParse() { BatchMessages = true; }
    bool HandleFrame(uint8_t* frame, int handle, void* context) override;
    // Application header bytes are counted once per read, not per frame.
    int ParseL2Frames(evbuffer* input, int handle, bool& close, void* context) override;

  private:
    void noteFrameReceived();

    uint32_t m_appHeaderBytesIn = 0;
    bool m_receiveNoted = false;
};

}  // namespace HalvexBase
