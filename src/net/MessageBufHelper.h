#pragma once
// The byte buffer a frame is assembled in.

#include <cstddef>
#include <cstdint>

#include "net/InnerMsg.h"

namespace HalvexBase {

class MessageBufHelper {
  public:
    explicit MessageBufHelper(int32_t capacity);
    virtual ~MessageBufHelper();
    MessageBufHelper(const MessageBufHelper&) = delete;
    MessageBufHelper& operator=(const MessageBufHelper&) = delete;

    bool Grow(int32_t n);
    void Append(const void* bytes, size_t n);
    void PushByte(uint8_t byte);
    void WriteHeader(const L2PacketHeaderNoAddr& h) { WriteRaw(&h, sizeof(h)); }
    void WriteHeader(const L2PacketHeaderInt32& h) { WriteRaw(&h, sizeof(h)); }
    void WriteHeader(const L2PacketHeaderInt64& h) { WriteRaw(&h, sizeof(h)); }
    void WriteHeader(const Push2ClientL2PacketHeader& h) { WriteRaw(&h, sizeof(h)); }
    void WriteHeader(const HBHeader& h) { WriteRaw(&h, sizeof(h)); }
    void WriteHeader(const NodeMsgHeader& h) { WriteRaw(&h, sizeof(h)); }
    void WriteHeader(const P81Header& h) { WriteRaw(&h, sizeof(h)); }
    void WriteHeader(const P83Header& h) { WriteRaw(&h, sizeof(h)); }
    // Hands the block (free() it) and its length over; the buffer is empty afterwards.
    void Take(void** data, size_t* length);

    // True once any write was dropped for want of memory: the frame is then incomplete.
    bool Failed() const { return m_failed; }
    int32_t Length() const { return m_length; }

  private:
    void WriteRaw(const void* bytes, size_t n);

    uint8_t* m_data = nullptr;
    int32_t m_pos = 0;
    int32_t m_capacity = 0;
    int32_t m_length = 0;
    bool m_failed = false;
};

}  // namespace HalvexBase
