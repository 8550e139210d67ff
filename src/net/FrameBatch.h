#pragma once
// The messages of the whole frames of one read: the frames' bytes are copied once into one block, with
// each frame's place beside them. A message is made only when asked for (or one shortly before it in its
// run was), in a slot of the same block, its body left where its bytes lie. Per frame nothing is
// allocated, and a run nobody asks about costs no message. A message shared out keeps the whole batch; the
// batch ends with the last of its messages (and of the bodies handed out by getBody).

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "net/CMSMessageBody.h"
#include "net/CMSMessageP81.h"
#include "net/CMSMessageP83.h"

namespace HalvexBase {

// The blocks of a parser's earlier batches and large frames, kept for its next reads: a busy link reuses
// blocks whose pages are in place instead of going to the heap for fresh ones. Blocks may come back on
// any thread; the parser and its batches share the cache.
class FrameBlockCache {
  public:
    // At most this many bytes of blocks are kept: about what a full receive queue holds.
    static constexpr size_t kMaxKeptBytes = 4 << 20;

    FrameBlockCache() = default;
    ~FrameBlockCache();
    FrameBlockCache(const FrameBlockCache&) = delete;
    FrameBlockCache& operator=(const FrameBlockCache&) = delete;

    // A kept block that holds at least `size` bytes (its capacity in *capacity); else null.
    void* take(size_t size, size_t* capacity);
    // Keeps the block for a next read; one that does not fit in what is kept is freed.
    void keep(void* block, size_t capacity);

  private:
    struct Kept {
        void* block;
        size_t capacity;
    };
    std::mutex m_mutex;
    std::vector<Kept> m_blocks;  // the last given back last
    size_t m_bytes = 0;
};

// The message's body becomes the n bytes at `offset` in `block` (of `capacity` bytes, from the cache or
// malloc'd), which goes back to the cache when the body ends.
void KeepBlockAsBody(CMSMessage& message, uint8_t* block, size_t capacity, uint32_t offset, uint32_t n,
                     std::shared_ptr<FrameBlockCache> cache);

class FrameBatch {
  public:
    // The kinds of frame whose messages a batch makes.
    enum class Kind : uint8_t {
        kP81,  // a resource message of the 32-bit address form
        kP83,  // a push of the single-address form
    };

    // A copy of the `length` bytes at `frames`, in the cache's block when it has one large enough, with
    // room to extend to `room` bytes; null when memory is short. Frames are added once room for them is
    // reserved.
    static std::shared_ptr<FrameBatch> Make(const uint8_t* frames, size_t length,
                                            std::shared_ptr<FrameBlockCache> cache = nullptr,
                                            size_t room = 0);
    ~FrameBatch();
    // For a batch only its parser holds any more: its messages end and it takes the next read's
    // bytes in the same block. False, with nothing changed, when they (or `room` bytes) do not fit.
    bool refill(const uint8_t* frames, size_t length, size_t room = 0);
    // The bytes grow to `length` (the caller writes the new ones); false when the block is too small or
    // the bytes lie outside it.
    bool extend(size_t length) {
        if (length > m_capacity || m_bytes != m_block) return false;
        m_length = length;
        return true;
    }
    // For a batch just refilled with nothing, room `length` in its block: the read's bytes where they
    // lie, not copied. They stay the caller's until keepLent hands them over or copyIn copies them into
    // the block; either must come before anything else holds the batch.
    void pointAt(const uint8_t* bytes, size_t length) {
        m_bytes = const_cast<uint8_t*>(bytes);
        m_length = length;
    }
    bool pointsOutside() const { return m_lent == nullptr && m_bytes != m_block; }
    void copyIn() {
        if (m_length) memmove(m_block, m_bytes, m_length);
        m_bytes = static_cast<uint8_t*>(m_block);
    }
    // The bytes pointed at, now at `bytes` (the same ones, contiguous), are kept by `owner`, which
    // `release` ends with the batch or its next fill (on whichever thread lets go of it last).
    void keepLent(void* owner, void (*release)(void*), const uint8_t* bytes) {
        m_lent = owner;
        m_releaseLent = release;
        m_bytes = const_cast<uint8_t*>(bytes);
    }
    // Room for `count` frames and their messages from the first (the earlier ones' messages ended);
    // false when memory is short. Only its parser, before anything else holds it: making a message
    // later allocates nothing and cannot fail, on whichever thread asks for it.
    // `placed`: the first so many places were already written by place(), after reserveEntries.
    bool reserve(size_t count, size_t placed = 0);
    // Room for `count` places, for a caller that writes them with place() while it checks the frames
    // (before reserve); false when memory is short. Places written before stay.
    bool reserveEntries(size_t count);
    size_t entryCapacity() const { return m_entryCapacity; }
    // Writes places as place() does, through a copy of the places' address that a loop keeps in a
    // register (the places' own stores could otherwise change it, as far as the compiler knows).
    class Placer;
    Placer placer() const;
    // Place i: a resource message of the 32-bit address form at `offset` in bytes(), its layout checked.
    [[gnu::always_inline]] void place(size_t i, uint32_t offset) {
        m_entries[i] = Entry{offset, Kind::kP81, false};
    }
    FrameBatch(const FrameBatch&) = delete;
    FrameBatch& operator=(const FrameBatch&) = delete;

    uint8_t* bytes() const { return m_bytes; }
    size_t length() const { return m_length; }
    // The bytes of its block.
    size_t capacity() const { return m_capacity; }
    bool full() const { return m_size == m_count; }
    // The frames added so far, in the order they were added.
    size_t size() const { return m_size; }

    // Adds the whole frame at `frame` (inside bytes(), its layout checked, of `kind`) as the next
    // message; its index, or -1 once every place is taken. Only the frame's place is noted: its message
    // is made when first asked for, on the thread that asks (the one holding its run of the batch).
    [[gnu::always_inline]] ptrdiff_t add(const uint8_t* frame, Kind kind) {
        if (full()) return -1;
        Entry& e = m_entries[m_size];
        e.offset = static_cast<uint32_t>(frame - m_bytes);
        e.kind = kind;
        e.made = false;
        return static_cast<ptrdiff_t>(m_size++);
    }
    // Message i, made on first use. Borrowed as it is, it costs no reference count; share() gives a
    // reference that keeps the batch.
    CMSMessage& message(size_t i) const { return message(i, i + 1); }
    // The same for the holder of the run of messages up to `end`: the run's next unmade ones are made
    // with it, in one go (its holder asks for each of them in turn).
    CMSMessage& message(size_t i, size_t end) const {
        if (!m_entries[i].made) [[unlikely]]
            make(i, end);
        return *m_slots[i].made(m_entries[i].kind);
    }
    // Whether message i goes by the priority queues, read from its frame without making the message.
    bool highPriority(size_t i) const;
    const uint8_t* frame(size_t i) const { return m_bytes + m_entries[i].offset; }
    // The bytes from the first frame of messages [begin, end) to the end of the last.
    size_t span(size_t begin, size_t end) const {
        return m_entries[end - 1].offset + LoadBe32(frame(end - 1) + 3) - m_entries[begin].offset;
    }
    static std::shared_ptr<CMSMessage> share(const std::shared_ptr<FrameBatch>& self, CMSMessage* message) {
        return std::shared_ptr<CMSMessage>(self, message);
    }

  private:
    static constexpr size_t kMessageSize = std::max(sizeof(CMSMessageP81), sizeof(CMSMessageP83));
    static constexpr size_t kSlotAlign = 64;
    static constexpr size_t kPrefetchAhead = 8;
    static constexpr size_t kMakeRun = 16;
    struct Entry {
        uint32_t offset;  // of the frame in bytes()
        Kind kind;
        bool made;  // in this fill; written only by the thread that makes the message
    };
    // On cache-line bounds: a message and its body take whole lines (three), not a fourth in part.
    struct alignas(kSlotAlign) Slot {
        alignas(std::max_align_t) unsigned char message[kMessageSize];
        alignas(CMSMessageBody) unsigned char body[sizeof(CMSMessageBody)];

        CMSMessage* made(Kind kind) {
            if (kind == Kind::kP81) return std::launder(reinterpret_cast<CMSMessageP81*>(message));
            return std::launder(reinterpret_cast<CMSMessageP83*>(message));
        }
    };
    FrameBatch() = default;
    void fill(const uint8_t* frames, size_t length);
    // The messages still unmade from i up to `end` (at most kMakeRun of them).
    [[gnu::noinline]] void make(size_t i, size_t end) const;
    // The same up to `stop`, the resource messages' headers written by Heads (see FrameBatch.cpp).
    template <typename Heads>
    void makeRun(size_t i, size_t stop) const;
#if defined(__x86_64__)
    // With byte shuffles, where the processor has them.
    [[gnu::target("ssse3"), gnu::flatten]] void makeRunShuffled(size_t i, size_t stop) const;
#endif
    struct Run;
    // Message i from its frame's bytes, in its slot (ending the one an earlier fill left there).
    template <typename Heads>
    void makeOne(const Run& run, size_t i) const;
    // Ends the message an earlier fill left in slot i, if any.
    [[gnu::noinline]] void endSlot(size_t i) const;
    // Ends the messages left in slots from `first` on.
    void endSlots(size_t first);
    // The next fill starts. Its messages are ended when their slots are made again (the slot's lines
    // are then in the caches anyway), or by reserve for slots it does not use.
    void endMessages() { m_size = 0; }

    void releaseLent();

    std::shared_ptr<FrameBlockCache> m_cache;
    void* m_block = nullptr;  // its capacity, then the bytes
    // The owner of bytes handed over outside the block (keepLent), else null.
    void* m_lent = nullptr;
    void (*m_releaseLent)(void*) = nullptr;
    size_t m_capacity = 0;
    size_t m_entryCapacity = 0;
    // Room for the messages, apart from the block, placed by reserve. Kept through refills.
    Slot* m_slots = nullptr;  // in m_slotBlock, aligned
    void* m_slotBlock = nullptr;
    // Per slot, what it holds: 0 nothing, else 1 + the Kind of the message made there. Beside the
    // slots so that ending a fill reads no slot.
    uint8_t* m_live = nullptr;
    size_t m_slotCount = 0;
    Entry* m_entries = nullptr;  // kept through refills
    uint8_t* m_bytes = nullptr;
    size_t m_length = 0;
    size_t m_count = 0;
    size_t m_size = 0;
    std::weak_ptr<void> m_self;

    // What making messages reads of the batch.
    struct Run {
        Entry* entries;
        Slot* slots;
        uint8_t* live;
        const uint8_t* bytes;
        size_t slotCount;
    };

  public:
    class Placer {
      public:
        [[gnu::always_inline]] void operator()(size_t i, uint32_t offset) const {
            if constexpr (std::endian::native == std::endian::little && sizeof(Entry) == 8) {
                // One store: the kind kP81 (0) and made (false) are the word's zero high half.
                static_assert(static_cast<int>(Kind::kP81) == 0 && offsetof(Entry, kind) == 4);
                const uint64_t word = offset;
                std::memcpy(&m_entries[i], &word, sizeof(word));
            } else {
                m_entries[i] = Entry{offset, Kind::kP81, false};
            }
        }

      private:
        friend class FrameBatch;
        explicit Placer(Entry* entries) : m_entries(entries) {}
        Entry* m_entries;
    };
};

inline FrameBatch::Placer FrameBatch::placer() const {
    return Placer(m_entries);
}

}  // namespace HalvexBase
