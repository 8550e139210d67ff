#include "net/FrameBatch.h"

#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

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

void FrameBatch::releaseLent() {
    if (!m_lent) return;
    m_releaseLent(std::exchange(m_lent, nullptr));
}

void FrameBatch::fill(const uint8_t* frames, size_t length) {
    releaseLent();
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

namespace {

// The headers of a resource message made from a frame of the 32-bit address form of total length L
// (its layout checked): the L2 header widened to the 64-bit address form, in host order, as a message
// made from the frame's parts holds them.
struct ReadHeads {
    [[gnu::always_inline]] static void write(L2HeaderBlock& l2, P81Header& h, const uint8_t* f, uint32_t L) {
        L2PacketHeaderInt64& w = l2.int64;
        w.start = kFrameStartByte;
        w.addrVer = static_cast<uint8_t>((f[1] & 0x3F) | 0x80);
        w.pktType = f[2];
        w.totalLen = L + static_cast<uint32_t>(kL2Int64AddrLen - kL2Int32AddrLen);
        w.psno = LoadBe32(f + 7);
        w.ttlWord = WithCrcMode(LoadBe16(f + 11), NotCalcCrc32);
        w.srcAddr = LoadBe32(f + 13);
        w.destAddr = LoadBe32(f + 17);
        w.crc32 = 0;
        ReadP81HeaderInto(h, f + kL2Int32AddrLen);
        // The kind header and the body: what follows the L2 header but the end byte.
        h.len = L - static_cast<uint32_t>(kL2Int32AddrLen) - 1;
    }
};

#if defined(__x86_64__)
// The same by byte shuffles: a few of them put every field's bytes in place and in host order at once.
struct ShuffleHeads {
    static_assert(sizeof(L2PacketHeaderInt64) == kL2Int64AddrLen &&
                  sizeof(L2HeaderBlock) == kL2Int64AddrLen && sizeof(P81Header) == kP81HeaderLen &&
                  std::endian::native == std::endian::little);
    static_assert(offsetof(L2PacketHeaderInt64, totalLen) == 3 && offsetof(L2PacketHeaderInt64, psno) == 7 &&
                  offsetof(L2PacketHeaderInt64, ttlWord) == 11 &&
                  offsetof(L2PacketHeaderInt64, srcAddr) == 13 &&
                  offsetof(L2PacketHeaderInt64, destAddr) == 21 &&
                  offsetof(L2PacketHeaderInt64, crc32) == 29);
    static_assert(offsetof(P81Header, len) == 1 && offsetof(P81Header, headerLen) == 5 &&
                  offsetof(P81Header, transferType) == 7 && offsetof(P81Header, retransferFlag) == 11 &&
                  offsetof(P81Header, tsno) == 12 && offsetof(P81Header, resNameLen) == 16 &&
                  offsetof(P81Header, bsidLen) == 17 && offsetof(P81Header, tempResNameID) == 18);

    [[gnu::target("ssse3")]] static void write(L2HeaderBlock& l2, P81Header& h, const uint8_t* f,
                                               uint32_t L) {
        constexpr char z = -128;  // a zero byte
        // L2 bytes 0-15 from frame bytes 1-16: start (set below), form, kind, the length (written
        // after), psno, TTL word, the low three bytes of the source address.
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + 1));
        __m128i head =
            _mm_shuffle_epi8(a, _mm_setr_epi8(z, 0, 1, z, z, z, z, 9, 8, 7, 6, 11, 10, 15, 14, 13));
        // The form becomes the 64-bit one; the CRC mode "not calculated".
        head =
            _mm_and_si128(head, _mm_setr_epi8(0, 0x3F, -1, 0, 0, 0, 0, -1, -1, -1, -1, -1, -7, -1, -1, -1));
        head = _mm_or_si128(head, _mm_setr_epi8(static_cast<char>(kFrameStartByte), static_cast<char>(0x80),
                                                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0));
        // L2 bytes 16-31 from frame bytes 5-20: the source address's last byte, the destination
        // address, zeros above both and the CRC's first three bytes.
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + 5));
        const __m128i tail =
            _mm_shuffle_epi8(b, _mm_setr_epi8(8, z, z, z, z, 15, 14, 13, 12, z, z, z, z, z, z, z));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(l2.raw), head);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(l2.raw + 16), tail);
        l2.raw[32] = 0;
        l2.int64.totalLen = L + static_cast<uint32_t>(kL2Int64AddrLen - kL2Int32AddrLen);
        // P81 bytes 6-21 from frame bytes 27-42 (header bytes 6-21), then bytes 0-15 from frame bytes
        // 21-36 over them: version, the length (written after), HeaderLen, transfer type, retransfer
        // flag, TSNO, name lengths, temporary resource name ID.
        const uint8_t* p = f + kL2Int32AddrLen;
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 6));
        auto* out = reinterpret_cast<uint8_t*>(&h);
        const __m128i later =
            _mm_shuffle_epi8(d, _mm_setr_epi8(z, 4, 3, 2, 1, 5, 9, 8, 7, 6, 10, 11, 15, 14, 13, 12));
        __m128i first =
            _mm_shuffle_epi8(c, _mm_setr_epi8(0, z, z, z, z, 6, 5, 10, 9, 8, 7, 11, 15, 14, 13, 12));
        // The retransfer flag's lowest bit is the sender's own.
        first = _mm_and_si128(first,
                              _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -2, -1, -1, -1, -1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 6), later);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), first);
        h.len = L - static_cast<uint32_t>(kL2Int32AddrLen) - 1;
    }
};
#endif

// Whether byte shuffles are there: asked once (the processor's features read first, as a static's
// initializer may run before they are).
#if defined(__x86_64__)
const bool g_hasShuffles = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3") != 0);
#endif

}  // namespace

void FrameBatch::make(size_t i, size_t end) const {
    const size_t stop = std::min(end, i + kMakeRun);
#if defined(__x86_64__)
    if (g_hasShuffles) {
        makeRunShuffled(i, stop);
        return;
    }
#endif
    makeRun<ReadHeads>(i, stop);
}

#if defined(__x86_64__)
void FrameBatch::makeRunShuffled(size_t i, size_t stop) const {
    makeRun<ShuffleHeads>(i, stop);
}
#endif

template <typename Heads>
void FrameBatch::makeRun(size_t i, size_t stop) const {
    // The batch's fields in registers: the messages' stores could change them, as far as the compiler
    // knows.
    const Run run{m_entries, m_slots, m_live, m_bytes, m_slotCount};
    for (size_t j = i; j < stop; ++j)
        if (!run.entries[j].made) makeOne<Heads>(run, j);
}

template <typename Heads>
void FrameBatch::makeOne(const Run& run, size_t i) const {
    Entry& e = run.entries[i];
    Slot& slot = run.slots[i];
    // Messages are mostly asked for in order: the lines of a later one's slot are on their way while
    // this one is made.
    if (i + kPrefetchAhead < run.slotCount) {
        const auto* ahead = reinterpret_cast<const char*>(&run.slots[i + kPrefetchAhead]);
        for (size_t line = 0; line < sizeof(Slot); line += kSlotAlign) __builtin_prefetch(ahead + line, 1);
    }
    // The slot's message of an earlier fill: nothing holds it any more (the batch was its parser's
    // alone when refilled, and the thread that let go of it synchronised with the parser then).
    const uint8_t live = run.live[i];
    if (live) [[likely]] {
        // One that holds nothing is made over as it is: ending it would only write its slot.
        const auto* old = std::launder(reinterpret_cast<const CMSMessageP81*>(slot.message));
        const auto* oldBody = std::launder(reinterpret_cast<const CMSMessageBody*>(slot.body));
        if (live != 1 + static_cast<uint8_t>(Kind::kP81) || !old->holdsNothing() ||
            (oldBody->data && !oldBody->borrowed)) [[unlikely]]
            endSlot(i);
    }
    const uint8_t* p = run.bytes + e.offset;
    const uint32_t totalLen = LoadBe32(p + 3);
    auto* frame = const_cast<uint8_t*>(p);
    if (e.kind == Kind::kP81) {
        const uint32_t bodyStart = static_cast<uint32_t>(kL2Int32AddrLen) + LoadBe16(p + kL2Int32AddrLen + 5);
        auto* body = new (slot.body) CMSMessageBody(frame + bodyStart, totalLen - bodyStart - 1);
        auto* msg =
            new (slot.message) CMSMessageP81(p, BorrowedBody{body, &m_self}, CMSMessageP81::HeadsLeft{});
        Heads::write(msg->m_l2, msg->m_header, p, totalLen);
    } else {
        Push2ClientL2PacketHeader l2;
        memcpy(&l2, p, sizeof(l2));
        ToHost(l2);
        P83Header h;
        memcpy(&h, p + kL2SingleInt32AddrLen, sizeof(h));
        ToHost(h);
        constexpr uint32_t fixed = kL2SingleInt32AddrLen + kP83HeaderLen + 1;
        auto* body = new (slot.body) CMSMessageBody(frame + fixed - 1, totalLen - fixed);
        new (slot.message) CMSMessageP83(l2, h, BorrowedBody{body, &m_self});
    }
    run.live[i] = 1 + static_cast<uint8_t>(e.kind);
    e.made = true;
}

bool FrameBatch::highPriority(size_t i) const {
    if (m_entries[i].kind != Kind::kP81) return false;  // the single-address form has no priority
    return PriorityOf(LoadBe16(frame(i) + 11));
}

FrameBatch::~FrameBatch() {
    endSlots(0);
    releaseLent();
    free(m_slotBlock);
    free(m_entries);
    if (m_cache)
        m_cache->keep(m_block, m_capacity);
    else
        free(m_block);
}

}  // namespace HalvexBase
