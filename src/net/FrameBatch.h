#pragma once
// The messages of the whole frames of one read, made together: the frames' bytes are copied once into
// one block, and each message and its body object are placed beside them, the body left where its bytes
// lie. Per frame nothing is allocated. A message handed on keeps the whole batch; the batch ends with
// the last of its messages (and of the bodies handed out by getBody).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "net/CMSMessageBody.h"
#include "net/CMSMessageP81.h"
#include "net/CMSMessageP83.h"

namespace HalvexBase {

class FrameBatch {
  public:
    // A copy of the `length` bytes at `frames`, with room for `count` messages; null when memory is short.
    static std::shared_ptr<FrameBatch> Make(const uint8_t* frames, size_t length, size_t count);
    ~FrameBatch();
    FrameBatch(const FrameBatch&) = delete;
    FrameBatch& operator=(const FrameBatch&) = delete;

    uint8_t* bytes() const { return m_bytes; }
    size_t length() const { return m_length; }
    bool full() const { return m_made == m_count; }

    // A message of T (CMSMessageP81 or CMSMessageP83), built from `args` and a body of the n bytes at
    // `body` (inside bytes()), kept by `self` (this batch); null once every slot is taken.
    template <typename T, typename... Args>
    std::shared_ptr<T> make(const std::shared_ptr<FrameBatch>& self, const uint8_t* body, uint32_t n,
                            Args&&... args) {
        static_assert(sizeof(T) <= kMessageSize && alignof(T) <= alignof(Slot));
        if (full()) return nullptr;
        Slot& slot = m_slots[m_made];
        auto* b = new (slot.body) CMSMessageBody();
        b->data = const_cast<uint8_t*>(body);
        b->capacity = n;
        b->length = n;
        b->borrowed = true;
        T* message = new (slot.message) T(std::forward<Args>(args)..., BorrowedBody{b, &m_self});
        slot.made = message;
        slot.madeBody = b;
        ++m_made;
        return std::shared_ptr<T>(self, message);
    }

  private:
    static constexpr size_t kMessageSize = std::max(sizeof(CMSMessageP81), sizeof(CMSMessageP83));
    struct alignas(std::max_align_t) Slot {
        alignas(std::max_align_t) unsigned char message[kMessageSize];
        alignas(CMSMessageBody) unsigned char body[sizeof(CMSMessageBody)];
        CMSMessage* made;
        CMSMessageBody* madeBody;
    };
    FrameBatch() = default;

    Slot* m_slots = nullptr;  // the block starts with the slots; the bytes follow
    uint8_t* m_bytes = nullptr;
    size_t m_length = 0;
    size_t m_count = 0;
    size_t m_made = 0;
    std::weak_ptr<void> m_self;
};

}  // namespace HalvexBase
