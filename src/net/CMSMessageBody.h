#pragma once

#include <cstdint>
#include <cstdlib>

namespace HalvexBase {

// The growable byte buffer behind a message body; its stream state lives in the message.
class CMSMessageBody {
  public:
    CMSMessageBody() = default;
    // The n bytes at `at`, in a frame batch.
    CMSMessageBody(uint8_t* at, uint32_t n) : data(at), capacity(n), length(n), borrowed(true) {}
    virtual ~CMSMessageBody() {
        if (data && !borrowed) free(data - offset);
    }
    CMSMessageBody(const CMSMessageBody&) = delete;
    CMSMessageBody& operator=(const CMSMessageBody&) = delete;

    uint8_t* data = nullptr;  // offset bytes into the malloc'd block
    uint32_t capacity = 0;    // from data on
    uint32_t length = 0;
    uint32_t offset = 0;    // a received frame's block adopted whole: its body starts after the headers
    bool borrowed = false;  // data lies in a frame batch (FrameBatch), which frees it
};

}  // namespace HalvexBase
