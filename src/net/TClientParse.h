#pragma once

#include "net/L2ParserImpl.h"

namespace HalvexBase {

class CMSMessageP81;
class NetCatClient;

// The client's frame handler: P81/P83 messages, the handshake answer and server heartbeats.
class TClientParse : public L2ParserImpl {
  public:
    // Its frames go into frame batches (one block per read), their messages made when asked for.
    TClientParse();
    bool HandleFrame(uint8_t* frame, int handle, void* context) override;
    bool HandleFrames(uint8_t* frames, size_t used, int handle, void* context, size_t& at) override;
    // Application header bytes are counted once per read, not per frame.
    int ParseL2Frames(evbuffer* input, int handle, bool& close, void* context) override;
    // Reads of resource messages only skip HandleFrames while nothing relays them and their messages
    // are handed on together.
    bool TakesScannedFrames() const override;
    void NoteScannedFrames(uint32_t headerBytes) override;

  private:
    void noteFrameReceived();
    // Statistics and receive time of a P81 frame.
    [[gnu::always_inline]] inline void noteP81(const uint8_t* frame, uint32_t totalLen, uint32_t bodyLen);
    // Whether a P81 frame goes to the relay (which needs its message).
    bool relays(const uint8_t* frame) const;
    [[gnu::always_inline]] inline bool handleFrame(uint8_t* frame, int handle);
    // Out of the per-frame path: their locals would make every frame pay for a large stack frame.
    [[gnu::noinline]] void relaySequence(CMSMessageP81& msg);
    [[gnu::noinline]] bool handleOtherFrame(uint8_t* frame, int handle);

    NetCatClient& m_relay;
    uint32_t m_appHeaderBytesIn = 0;
    bool m_receiveNoted = false;
};

}  // namespace HalvexBase
