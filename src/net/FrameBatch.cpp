#include "net/FrameBatch.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "net/NetAlloc.h"

namespace HalvexBase {

namespace {

// The block's capacity ahead of the slots, which keep their alignment.
constexpr size_t kBlockHead = alignof(std::max_align_t) > sizeof(size_t) ? alignof(std::max_align_t)
                                                                         : sizeof(size_t);
// New blocks are rounded up so that the next reads, of about the same size, fit the kept one.
constexpr size_t kBlockGrain = 16 << 10;
// A parser keeps blocks of at most this much between reads; a rare larger read gives its block back.
constexpr size_t kMaxKeptBlock = 1 << 20;

size_t CapacityOf(const void* block) {
    size_t capacity;
    memcpy(&capacity, block, sizeof(capacity));
    return capacity;
}

}  // namespace

FrameBlockCache::~FrameBlockCache() {
    for (auto& slot : m_blocks) free(slot.exchange(nullptr));
}

void* FrameBlockCache::take(size_t size, size_t* capacity) {
    for (auto& slot : m_blocks) {
        void* block = slot.exchange(nullptr, std::memory_order_acquire);
        if (!block) continue;
        *capacity = CapacityOf(block);
        if (*capacity >= size) return block;
        // Too small for this read, maybe not for the next: it stays unless its place was taken meanwhile.
        void* empty = nullptr;
        if (!slot.compare_exchange_strong(empty, block, std::memory_order_acq_rel)) free(block);
    }
    return nullptr;
}

void FrameBlockCache::keep(void* block, size_t capacity) {
    if (capacity > kMaxKeptBlock) {
        free(block);
        return;
    }
    memcpy(block, &capacity, sizeof(capacity));
    for (auto& slot : m_blocks) {
        void* empty = nullptr;
        if (slot.compare_exchange_strong(empty, block, std::memory_order_acq_rel)) return;
    }
    // Every slot is taken: this block replaces the first kept one.
    free(m_blocks[0].exchange(block, std::memory_order_acq_rel));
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

std::shared_ptr<FrameBatch> FrameBatch::Make(const uint8_t* frames, size_t length, size_t count,
                                             std::shared_ptr<FrameBlockCache> cache) {
    const size_t need = kBlockHead + count * sizeof(Slot) + length;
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
    batch->fill(frames, length, count);
    batch->m_self = batch;
    return batch;
}

bool FrameBatch::refill(const uint8_t* frames, size_t length, size_t count) {
    if (kBlockHead + count * sizeof(Slot) + length > m_capacity) return false;
    endMessages();
    fill(frames, length, count);
    return true;
}

void FrameBatch::fill(const uint8_t* frames, size_t length, size_t count) {
    m_slots = reinterpret_cast<Slot*>(static_cast<uint8_t*>(m_block) + kBlockHead);
    m_bytes = static_cast<uint8_t*>(m_block) + kBlockHead + count * sizeof(Slot);
    m_length = length;
    m_count = count;
    m_made = 0;
    if (length) memcpy(m_bytes, frames, length);
}

FrameBatch::~FrameBatch() {
    endMessages();
    if (m_cache)
        m_cache->keep(m_block, m_capacity);
    else
        free(m_block);
}

void FrameBatch::endMessages() {
    // Each was made here as exactly its kind: ended without a virtual call.
    for (size_t i = 0; i < m_made; ++i) {
        Slot& slot = m_slots[i];
        if (slot.isP81)
            std::launder(reinterpret_cast<CMSMessageP81*>(slot.message))->CMSMessageP81::~CMSMessageP81();
        else
            std::launder(reinterpret_cast<CMSMessageP83*>(slot.message))->CMSMessageP83::~CMSMessageP83();
        std::launder(reinterpret_cast<CMSMessageBody*>(slot.body))->CMSMessageBody::~CMSMessageBody();
    }
    m_made = 0;
}

}  // namespace HalvexBase
