#pragma once
// The messages of the whole frames of one read, made together: the frames' bytes are copied once into
// one block, and each message and its body object are placed beside them, the body left where its bytes
// lie. Per frame nothing is allocated. A message shared out keeps the whole batch; the batch ends with
// the last of its messages (and of the bodies handed out by getBody).

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "net/CMSMessageBody.h"
#include "net/CMSMessageP81.h"
#include "net/CMSMessageP83.h"

namespace HalvexBase {

// The blocks of a parser's last batches, kept for its next reads: a busy link reuses a few blocks instead
// of going to the heap, and through its trimming, for every read, also while the receive thread still
// holds the batch of the read before. Batches may end on any thread; the parser and its batches share
// the cache.
class FrameBlockCache {
  public:
    FrameBlockCache() = default;
    ~FrameBlockCache();
    FrameBlockCache(const FrameBlockCache&) = delete;
    FrameBlockCache& operator=(const FrameBlockCache&) = delete;

    // A kept block that holds at least `size` bytes (its capacity in *capacity); else null.
    void* take(size_t size, size_t* capacity);
    // Keeps the block for a next read; with every place taken, the oldest kept block is freed.
    void keep(void* block, size_t capacity);

  private:
    // Each kept block starts with its capacity.
    std::atomic<void*> m_blocks[4] = {};
};

// The message's body becomes the n bytes at `offset` in `block` (of `capacity` bytes, from the cache or
// malloc'd), which goes back to the cache when the body ends.
void KeepBlockAsBody(CMSMessage& message, uint8_t* block, size_t capacity, uint32_t offset, uint32_t n,
                     std::shared_ptr<FrameBlockCache> cache);

class FrameBatch {
  public:
    // A copy of the `length` bytes at `frames`, with room for `count` messages, in the cache's block when
    // it has one large enough; null when memory is short.
    static std::shared_ptr<FrameBatch> Make(const uint8_t* frames, size_t length, size_t count,
                                            std::shared_ptr<FrameBlockCache> cache = nullptr);
    ~FrameBatch();
    // For a batch only its parser holds any more: its messages end and it takes the next read's
    // frames in the same block. False, with nothing changed, when they do not fit.
    bool refill(const uint8_t* frames, size_t length, size_t count);
    FrameBatch(const FrameBatch&) = delete;
    FrameBatch& operator=(const FrameBatch&) = delete;

    uint8_t* bytes() const { return m_bytes; }
    size_t length() const { return m_length; }
    bool full() const { return m_made == m_count; }
    // The messages made so far, in the order they were made.
    size_t made() const { return m_made; }
    CMSMessage& message(size_t i) const { return *m_slots[i].made(); }

    // A message of T (CMSMessageP81 or CMSMessageP83), built from `args` and a body of the n bytes at
    // `body` (inside bytes()), owned by this batch; null once every slot is taken. Borrowed as it is,
    // it costs no reference count; share() gives a reference that keeps the batch.
    template <typename T, typename... Args>
    [[gnu::always_inline]] T* make(const uint8_t* body, uint32_t n, Args&&... args) {
        static_assert(sizeof(T) <= kMessageSize && alignof(T) <= alignof(Slot));
        static_assert(std::is_same_v<T, CMSMessageP81> || std::is_same_v<T, CMSMessageP83>);
        if (full()) return nullptr;
        Slot& slot = m_slots[m_made];
        auto* b = new (slot.body) CMSMessageBody();
        b->data = const_cast<uint8_t*>(body);
        b->capacity = n;
        b->length = n;
        b->borrowed = true;
        T* message = new (slot.message) T(std::forward<Args>(args)..., BorrowedBody{b, &m_self});
        slot.isP81 = std::is_same_v<T, CMSMessageP81>;
        ++m_made;
        return message;
    }
    static std::shared_ptr<CMSMessage> share(const std::shared_ptr<FrameBatch>& self, CMSMessage* message) {
        return std::shared_ptr<CMSMessage>(self, message);
    }

  private:
    static constexpr size_t kMessageSize = std::max(sizeof(CMSMessageP81), sizeof(CMSMessageP83));
    // Small: every frame of a read writes one, and three cache lines fit a P81 message with its body.
    struct alignas(std::max_align_t) Slot {
        alignas(std::max_align_t) unsigned char message[kMessageSize];
        alignas(CMSMessageBody) unsigned char body[sizeof(CMSMessageBody)];
        bool isP81;  // else a CMSMessageP83

        CMSMessage* made() {
            if (isP81) return std::launder(reinterpret_cast<CMSMessageP81*>(message));
            return std::launder(reinterpret_cast<CMSMessageP83*>(message));
        }
    };
    FrameBatch() = default;
    void fill(const uint8_t* frames, size_t length, size_t count);
    void endMessages();

    std::shared_ptr<FrameBlockCache> m_cache;
    void* m_block = nullptr;  // its capacity, the slots, then the bytes
    size_t m_capacity = 0;
    Slot* m_slots = nullptr;
    uint8_t* m_bytes = nullptr;
    size_t m_length = 0;
    size_t m_count = 0;
    size_t m_made = 0;
    std::weak_ptr<void> m_self;
};

}  // namespace HalvexBase
