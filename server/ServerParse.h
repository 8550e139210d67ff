#pragma once

#include <functional>

#include "net/L2ParserImpl.h"

namespace dataserver {

// Frame handler of the server side: what a client sends.
class ServerParse : public HalvexBase::L2ParserImpl {
  public:
    enum class FrameKind { ClientHeartbeat, NodeHeartbeat, Message, Other };
    // frame: the whole frame in network order; kind as classified.
    using FrameCallback = std::function<void(FrameKind kind, uint8_t* frame, uint32_t length)>;

    explicit ServerParse(FrameCallback onFrame);
    bool HandleFrame(uint8_t* frame, int handle, void* context) override;

  private:
    FrameCallback m_onFrame;
};

}  // namespace dataserver
