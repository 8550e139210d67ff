#include "net/FrameBatch.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "net/NetAlloc.h"

namespace HalvexBase {

namespace {

// New blocks are rounded up so that the next reads, of about the same size, fit the kept one.
constexpr size_t kBlockGrain = 16 << 10;
// A parser keeps blocks of at most this much between reads; a rare larger read gives its block back.
constexpr size_t kMaxKeptBlock = 1 << 20;

}  // namespace

FrameBlockCache::~FrameBlockCache() {
    for (const Kept& k : m_blocks) free(k.block);
}

void* FrameBlockCache::take(size_t size, size_t* capacity) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The most recently given back first: its pages are the likeliest still in the caches.
    for (size_t i = m_blocks.size(); i-- > 0;) {
        if (m_blocks[i].capacity < size) continue;
        const Kept k = m_blocks[i];
        m_blocks.erase(m_blocks.begin() + static_cast<ptrdiff_t>(i));
        m_bytes -= k.capacity;
        *capacity = k.capacity;
        return k.block;
    }
    return nullptr;
}

void FrameBlockCache::keep(void* block, size_t capacity) {
    if (capacity <= kMaxKeptBlock) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bytes + capacity <= kMaxKeptBytes) {
            try {
                m_blocks.push_back({block, capacity});
                m_bytes += capacity;
                return;
            } catch (const std::bad_alloc&) {
            }
        }
    }
    free(block);
}

namespace {

// A body in a block of a parser's cache, given back to it at the end (not freed).
struct KeptBlockBody final : CMSMessageBody {
    KeptBlockBody(uint8_t* block, size_t capacity, std::shared_ptr<FrameBlockCache> cache)
        : m_block(block), m_capacity(capacity), m_cache(std::move(cache)) {
        borrowed = true;  // the block is not the base's to free
    }
    ~KeptBlockBody() override { m_cache->keep(m_block, m_capacity); }
    uint8_t* m_block;
    size_t m_capacity;
    std::shared_ptr<FrameBlockCache> m_cache;
};

}  // namespace

void KeepBlockAsBody(CMSMessage& message, uint8_t* block, size_t capacity, uint32_t offset, uint32_t n,
                     std::shared_ptr<FrameBlockCache> cache) {
    if (!cache) {
        message.adoptBody(block, offset, n);
        return;
    }
    auto body = std::make_shared<KeptBlockBody>(block, capacity, std::move(cache));
    body->data = block + offset;
    body->capacity = n;
    body->length = n;
    message.shareBody(body);
    message.updateBodyLen(n);
}

std::shared_ptr<FrameBatch> FrameBatch::Make(const uint8_t* frames, size_t length,
                                             std::shared_ptr<FrameBlockCache> cache, size_t room) {
    const size_t need = std::max(length, room);
    size_t capacity = 0;
    void* block = cache ? cache->take(need, &capacity) : nullptr;
    if (!block) {
        // With room for reads a little larger than this one, so that the kept blocks serve them.
        capacity = cache ? (need + need / 4 + kBlockGrain - 1) / kBlockGrain * kBlockGrain : need;
        block = NetRealloc(nullptr, capacity);
        if (!block) return nullptr;
    }
    std::shared_ptr<FrameBatch> batch(new (std::nothrow) FrameBatch());
    if (!batch) {
        free(block);
        return nullptr;
    }
    batch->m_cache = std::move(cache);
    batch->m_block = block;
    batch->m_capacity = capacity;
    batch->fill(frames, length);
    batch->m_self = batch;
    return batch;
}

bool FrameBatch::refill(const uint8_t* frames, size_t length, size_t room) {
    if (length > m_capacity || room > m_capacity) return false;
    endMessages();
    fill(frames, length);
    return true;
}

void FrameBatch::fill(const uint8_t* frames, size_t length) {
    m_bytes = static_cast<uint8_t*>(m_block);
    m_length = length;
    m_count = 0;
    m_size = 0;
    if (length) memcpy(m_bytes, frames, length);
}

bool FrameBatch::reserveEntries(size_t count) {
    if (count > m_entryCapacity) {
        // Grown with room to spare, so that the next reads of about this size fit.
        const size_t capacity = std::max(count + count / 4, size_t{64});
        void* grown = NetRealloc(m_entries, capacity * sizeof(Entry));
        if (!grown) return false;
        m_entries = static_cast<Entry*>(grown);
        m_entryCapacity = capacity;
    }
    return true;
}

bool FrameBatch::reserve(size_t count, size_t placed) {
    endMessages();
    if (!reserveEntries(count)) return false;
    if (m_slotCount < count) {
        // Placed here, on the parser's thread, where a shortage falls back to messages of their own:
        // a message made later on a receive thread must not fail for memory.
        endSlots(0);
        free(m_slotBlock);
        const size_t capacity = std::max(count + count / 4, size_t{64});
        m_slotBlock = NetRealloc(nullptr, capacity * (sizeof(Slot) + 1) + kSlotAlign);
        m_slotCount = m_slotBlock ? capacity : 0;
        m_slots = nullptr;
        m_live = nullptr;
        if (!m_slotBlock) return false;
        const auto at = reinterpret_cast<uintptr_t>(m_slotBlock);
        m_slots = reinterpret_cast<Slot*>((at + kSlotAlign - 1) & ~uintptr_t{kSlotAlign - 1});
        m_live = reinterpret_cast<uint8_t*>(m_slots + capacity);
        memset(m_live, 0, capacity);
    } else {
        // Slots this fill does not reach let go of what their messages held now.
        endSlots(count);
    }
    m_count = count;
    m_size = std::min(placed, count);
    return true;
}

void FrameBatch::endSlot(size_t i) const {
    // Each was made here as exactly its kind: ended without a virtual call.
    Slot& slot = m_slots[i];
    if (m_live[i] == 1 + static_cast<uint8_t>(Kind::kP81))
        std::launder(reinterpret_cast<CMSMessageP81*>(slot.message))->CMSMessageP81::~CMSMessageP81();
    else
        std::launder(reinterpret_cast<CMSMessageP83*>(slot.message))->CMSMessageP83::~CMSMessageP83();
    std::launder(reinterpret_cast<CMSMessageBody*>(slot.body))->CMSMessageBody::~CMSMessageBody();
    m_live[i] = 0;
}

void FrameBatch::endSlots(size_t first) {
    // Only this batch's holder gets here, after every other thread let go of it.
    for (size_t i = first; i < m_slotCount; ++i)
        if (m_live[i]) endSlot(i);
}

void FrameBatch::make(size_t i, size_t end) const {
    const size_t stop = std::min(end, i + kMakeRun);
    for (size_t j = i; j < stop; ++j)
        if (!m_entries[j].made) makeOne(j);
}

void FrameBatch::makeOne(size_t i) const {
    Entry& e = m_entries[i];
    Slot& slot = m_slots[i];
    // Messages are mostly asked for in order: the lines of a later one's slot are on their way while
    // this one is made.
    if (i + kPrefetchAhead < m_slotCount) {
        const auto* ahead = reinterpret_cast<const char*>(&m_slots[i + kPrefetchAhead]);
        for (size_t line = 0; line < sizeof(Slot); line += kSlotAlign) __builtin_prefetch(ahead + line, 1);
    }
    // The slot's message of an earlier fill: nothing holds it any more (the batch was its parser's
    // alone when refilled, and the thread that let go of it synchronised with the parser then).
    if (m_live[i]) [[likely]] {
        // One that holds nothing is made over as it is: ending it would only write its slot.
        const auto* old = std::launder(reinterpret_cast<const CMSMessageP81*>(slot.message));
        const auto* oldBody = std::launder(reinterpret_cast<const CMSMessageBody*>(slot.body));
        if (m_live[i] != 1 + static_cast<uint8_t>(Kind::kP81) || !old->holdsNothing() ||
            (oldBody->data && !oldBody->borrowed)) [[unlikely]]
            endSlot(i);
    }
    const uint8_t* p = m_bytes + e.offset;
    const uint32_t totalLen = LoadBe32(p + 3);
    auto* body = new (slot.body) CMSMessageBody();
    body->borrowed = true;
    const BorrowedBody borrowed{body, &m_self};
    if (e.kind == Kind::kP81) {
        const uint32_t bodyStart = static_cast<uint32_t>(kL2Int32AddrLen) + LoadBe16(p + kL2Int32AddrLen + 5);
        body->data = const_cast<uint8_t*>(p) + bodyStart;
        body->length = body->capacity = totalLen - bodyStart - 1;
        new (slot.message) CMSMessageP81(p, borrowed);
    } else {
        Push2ClientL2PacketHeader l2;
        memcpy(&l2, p, sizeof(l2));
        ToHost(l2);
        P83Header h;
        memcpy(&h, p + kL2SingleInt32AddrLen, sizeof(h));
        ToHost(h);
        constexpr uint32_t fixed = kL2SingleInt32AddrLen + kP83HeaderLen + 1;
        body->data = const_cast<uint8_t*>(p) + fixed - 1;
        body->length = body->capacity = totalLen - fixed;
        new (slot.message) CMSMessageP83(l2, h, borrowed);
    }
    m_live[i] = 1 + static_cast<uint8_t>(e.kind);
    e.made = true;
}

bool FrameBatch::highPriority(size_t i) const {
    if (m_entries[i].kind != Kind::kP81) return false;  // the single-address form has no priority
    return PriorityOf(LoadBe16(frame(i) + 11));
}

FrameBatch::~FrameBatch() {
    endSlots(0);
    free(m_slotBlock);
    free(m_entries);
    if (m_cache)
        m_cache->keep(m_block, m_capacity);
    else
        free(m_block);
}

}  // namespace HalvexBase
