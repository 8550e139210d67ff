#include "net/IL2Parse.h"

#include <event2/buffer.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "net/FrameBatch.h"
#include "net/NetAlloc.h"
#include "net/NetLog.h"
#include "net/StringUtil.h"

namespace HalvexBase {

namespace {

uint32_t Be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

bool Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

// The first bytes of a resource message of the 32-bit address form: start byte, form, kind.
[[gnu::always_inline]] inline bool IsInt32P81Head(const uint8_t* f) {
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t w;
        std::memcpy(&w, f, 4);
        return (w & 0x00FFC0FFu) == (kFrameStartByte | (uint32_t{Int32Addr} << 14) | (0x81u << 16));
    } else {
        return f[0] == kFrameStartByte && f[2] == 0x81 && AddrTypeOf(f[1]) == Int32Addr;
    }
}

// Most reads are resource messages of the 32-bit address form only, each placed in the batch as it is
// checked: a loop of their own, out of line so that it runs in registers. It takes only frames the
// general loop would take and place, and leaves any other (a bad one, one not whole yet, one of another
// kind) to that loop. From `at` and place `n` on; the places reached, with `at` and `headerBytes` moved
// on.
constexpr size_t kScanAhead = 1024;

[[gnu::noinline]] size_t ScanPlacedRun(FrameBatch::Placer put, const uint8_t* frames, size_t length,
                                       size_t& at, size_t n, size_t capacity, uint32_t maxLen,
                                       uint32_t& headerBytes) {
    constexpr uint32_t l2 = static_cast<uint32_t>(kL2Int32AddrLen);
    constexpr uint32_t kMinLen = l2 + static_cast<uint32_t>(kP81HeaderLen) + 1;
    size_t used = at;
    uint32_t sum = headerBytes;
    while (n < capacity && length - used > 9) {
        const uint8_t* f = frames + used;
        // Frames checked where they came in (not copied first) are fetched ahead: each frame's place
        // waits on the one before.
        __builtin_prefetch(f + kScanAhead);
        const uint32_t L = Be32(f + 3);
        if (!IsInt32P81Head(f) || L - kMinLen > maxLen - kMinLen || L > length - used ||
            f[L - 1] != kFrameEndByte) [[unlikely]]
            break;
        const uint32_t headerLen = Be16(f + l2 + 5);
        // The transfer type's byte with the UID and virtual-connection bits.
        static_assert(tt::kRWModeBit / 8 == 2 && tt::kVConnFlagBit / 8 == 2);
        const uint32_t flags = f[l2 + 7 + 1];
        const uint32_t expected = static_cast<uint32_t>(kP81HeaderLen) + f[l2 + 16] + f[l2 + 17] +
                                  ((flags >> (tt::kRWModeBit - 16)) & 1u) * 8;
        if (headerLen != expected || l2 + headerLen + 1 > L || ((flags >> (tt::kVConnFlagBit - 16)) & 1u))
            [[unlikely]]
            break;
        put(n, static_cast<uint32_t>(used));
        sum += l2 + headerLen + 1;
        used += L;
        ++n;
    }
    at = used;
    headerBytes = sum;
    return n;
}

size_t SecondChunkBytes(evbuffer* input) {
    evbuffer_iovec two[2]{};
    return evbuffer_peek(input, -1, nullptr, two, 2) > 1 ? two[1].iov_len : 0;
}

void FreeHolder(void* holder) {
    evbuffer_free(static_cast<evbuffer*>(holder));
}

// The first `length` bytes of the input (its first chunk) move into an evbuffer the batch keeps, the
// chunk handed over whole rather than copied; its bytes from `used` on (the start of a frame still to
// come) go back to the input's front as a copy. False, with the input as it was, when they cannot.
bool LendChunk(evbuffer* input, size_t length, size_t used, FrameBatch& batch) {
    evbuffer* holder = evbuffer_new();
    if (!holder) return false;
    const int moved = evbuffer_remove_buffer(input, holder, length);
    const uint8_t* bytes = moved == static_cast<int>(length)
                               ? evbuffer_pullup(holder, static_cast<ev_ssize_t>(length))
                               : nullptr;
    if (bytes && used < length && evbuffer_prepend(input, bytes + used, length - used) != 0) bytes = nullptr;
    if (!bytes) {
        if (moved > 0) evbuffer_prepend_buffer(input, holder);
        evbuffer_free(holder);
        return false;
    }
    batch.keepLent(holder, &FreeHolder, bytes);
    return true;
}

// A hex dump of a whole frame could be 100 MiB; the log line holds 2 KiB anyway.
constexpr size_t kMaxDumpBytes = 600;

// Inlined into the per-frame loop; the members below are their public forms.
[[gnu::always_inline]] inline bool P81LayoutOk(const uint8_t* p, uint32_t l2, uint32_t L, std::string* why) {
    if (static_cast<uint64_t>(l2) + kP81HeaderLen + 1 > L)
        return Fail(why, "frame shorter than its P81 header");
    const uint8_t* h = p + l2;
    uint32_t headerLen = Be16(h + 5);
    bool uid = (Be32(h + 7) >> tt::kRWModeBit) & 1u;
    uint32_t expected = static_cast<uint32_t>(kP81HeaderLen) + h[16] + h[17] + (uid ? 8u : 0u);
    if (headerLen != expected) return Fail(why, "HeaderLen disagrees with the name lengths");
    if (static_cast<uint64_t>(l2) + headerLen + 1 > L) return Fail(why, "HeaderLen runs past the frame");
    return true;
}

[[gnu::always_inline]] inline bool FrameLayoutOk(const uint8_t* p, uint32_t L, std::string* why) {
    AddrType form = AddrTypeOf(p[1]);
    uint32_t l2 = static_cast<uint32_t>(L2HeaderLength(form));
    if (L < l2 + 1) return Fail(why, "frame shorter than its L2 header");
    size_t kind = 0;
    switch (p[2]) {
        case 0x01:
            kind = form == SingleInt32Addr ? 0 : kHBHeaderLen;
            break;
        case 0x80:
        case 0x85:
            kind = kNodeMsgHeaderLen;
            break;
        case 0x81:
        case 0x84:
            return P81LayoutOk(p, l2, L, why);
        case 0x83:
            kind = kP83HeaderLen;
            break;
        default:
            break;
    }
    if (static_cast<uint64_t>(l2) + kind + 1 > L) return Fail(why, "frame shorter than its kind header");
    return true;
}

}  // namespace

bool IL2Parse::CheckP81Layout(const uint8_t* p, uint32_t l2, uint32_t L, std::string* why) {
    return P81LayoutOk(p, l2, L, why);
}

bool IL2Parse::CheckFrameLayout(const uint8_t* p, uint32_t L, std::string* why) {
    return FrameLayoutOk(p, L, why);
}

int IL2Parse::CheckFrameHead(const uint8_t* head, int handle, uint32_t& L) const {
    if (head[0] != kFrameStartByte) return kBadStartByte;
    L = Be32(head + 3);
    if (L <= MaxPacketLen && L >= MinFrameLen(head[1])) [[likely]]
        return 0;
    if (L > MaxPacketLen) {
        HXNET_LOG_ERROR(
            "packet is too large. limited size is 100MB, actually packet's size is %dM. maybe the not "
            "call "
            "prepairMsgHeadForSend,handleID:%d,the first 10 bytes:%s",
            static_cast<int>(L >> 20), handle, HexDump(head, 10).c_str());
        return kFrameTooLarge;
    }
    if (L < MinFrameLen(head[1])) {
        HXNET_LOG_WARN("rev the pkg,total len is %u, shorter than its header.close the connection.\n%s", L,
                       HexDump(head, 10).c_str());
        return kBadLayout;
    }
    return 0;
}

int IL2Parse::CheckWholeFrame(const uint8_t* p, uint32_t L) const {
    if (p[L - 1] == kFrameEndByte && FrameLayoutOk(p, L, nullptr)) [[likely]]
        return 0;
    return ReportBadFrame(p, L);
}

int IL2Parse::ReportBadFrame(const uint8_t* p, uint32_t L) const {
    if (p[L - 1] != kFrameEndByte) {
        HXNET_LOG_WARN(
            "rev the pkg,total len is %d,but the end flag is not corrent(%d).close the connection.\n%s",
            static_cast<int>(L), p[L - 1], HexDump(p, std::min<size_t>(L, kMaxDumpBytes)).c_str());
        return kBadEndByte;
    }
    if (!CheckFrameLayout(p, L, nullptr)) {
        std::string why;
        CheckFrameLayout(p, L, &why);
        HXNET_LOG_WARN("rev the pkg,total len is %u,but %s.close the connection.\n%s", L, why.c_str(),
                       HexDump(p, std::min<size_t>(L, kMaxDumpBytes)).c_str());
        return kBadLayout;
    }
    return 0;
}

// Gathered for OnMessages is either a run of the current batch (from m_batchBegin to its last message) or
// messages of their own, never both: switching from one to the other hands on what was gathered first,
// so the order of the frames holds.
void IL2Parse::Deliver(std::shared_ptr<CMSMessage> message, int handle) {
    if (OnMessages) {
        if (m_batch && m_batch->size() > m_batchBegin) DeliverGathered(handle);
        m_gathered.m_own.push_back(std::move(message));
    } else if (OnMessage) {
        OnMessage(std::move(message), handle);
    }
}

void IL2Parse::DeliverFromBatchSlow(size_t index, int handle) {
    if (OnMessages) {
        OnMessages(m_gathered, handle);
        m_gathered.m_own.clear();
        m_batchBegin = index;
    } else if (OnMessage) {
        OnMessage(FrameBatch::share(m_batch, &m_batch->message(index)), handle);
    }
}

void IL2Parse::DeliverGathered(int handle) {
    if (!OnMessages) return;
    if (m_batch && m_batch->size() > m_batchBegin) {
        m_gathered.m_batch = &m_batch;
        m_gathered.m_begin = m_batchBegin;
        m_gathered.m_end = m_batch->size();
        m_batchBegin = m_gathered.m_end;
        OnMessages(m_gathered, handle);
        m_gathered.m_batch = nullptr;
    } else if (!m_gathered.m_own.empty()) {
        OnMessages(m_gathered, handle);
        m_gathered.m_own.clear();
    }
}

bool IL2Parse::HandleFrames(uint8_t* frames, size_t used, int handle, void* context, size_t& at) {
    for (at = 0; at < used;) {
        uint8_t* p = frames + at;
        at += Be32(p + 3);
        if (!HandleFrame(p, handle, context)) return false;
    }
    return true;
}

std::shared_ptr<FrameBatch> IL2Parse::TakeBatch(const uint8_t* bytes, size_t length, size_t room) {
    // Reads are let go of in order: the free batches lead the ring. The newest of them was written last,
    // the likeliest still in the caches: taking the oldest instead would cycle through every batch the
    // ring grew to while the reader lagged once, each long out of the caches.
    // The reader is mostly a read or two behind: those next to the newest are looked at first (each look
    // fetches a reference count the reader wrote).
    ptrdiff_t free = -1;
    const size_t n = m_spares.size();
    size_t hi = n;  // held from here on
    for (size_t looked = 0; looked < 3 && hi > 0 && free < 0; ++looked, --hi)
        if (m_spares[hi - 1].use_count() == 1) free = static_cast<ptrdiff_t>(hi - 1);
    if (free < 0 && hi > 0) {
        if (m_spares.front().use_count() == 1) {
            size_t lo = 0;  // lo free, hi held
            while (hi - lo > 1) {
                const size_t mid = lo + (hi - lo) / 2;
                (m_spares[mid].use_count() == 1 ? lo : hi) = mid;
            }
            free = static_cast<ptrdiff_t>(lo);
        }
    }
    if (free >= 0) {
        // Nothing but this parser holds it. The fence orders the writes of the thread that let go of
        // its last message before this.
        std::atomic_thread_fence(std::memory_order_acquire);
        std::shared_ptr<FrameBatch> batch = std::move(m_spares[static_cast<size_t>(free)]);
        m_spares.erase(m_spares.begin() + free);
        m_spareBytes -= batch->capacity();
        // The reader keeps up: beyond a few, batches it let go of go one at a time, slowly enough that
        // the next burst still finds them.
        if (++m_readsSinceTrim >= kTrimPeriod && m_spares.size() >= kKeptBatches &&
            m_spares.front().use_count() == 1) {
            m_readsSinceTrim = 0;
            m_spareBytes -= m_spares.front()->capacity();
            m_spares.pop_front();
        }
        if (batch->refill(bytes, length, room)) {
            m_spareBytes += batch->capacity();
            m_spares.push_back(batch);
            return batch;
        }
    }
    std::shared_ptr<FrameBatch> made = FrameBatch::Make(bytes, length, m_blocks, room);
    if (made && made->capacity() <= kMaxKeptBatchBytes) {
        m_spareBytes += made->capacity();
        m_spares.push_back(made);
        // The oldest, still held, leave the ring: each ends with its last message.
        while (m_spareBytes > kMaxSpareBytes) {
            m_spareBytes -= m_spares.front()->capacity();
            m_spares.pop_front();
        }
    }
    return made;
}

uint8_t* IL2Parse::TakeFrameBlock(const uint8_t* frame, size_t* capacity) {
    if (!m_frameBlock || frame != m_frameBlock) return nullptr;
    *capacity = m_frameBlockCapacity;
    return std::exchange(m_frameBlock, nullptr);
}

int IL2Parse::ScanFrames(const uint8_t* frames, size_t length, int handle, size_t& used, size_t& count,
                         FrameBatch* place, size_t& placed, uint32_t& headerBytes) const {
    constexpr uint32_t kInt32MinLen = static_cast<uint32_t>(kL2Int32AddrLen) + 1;
    const uint32_t maxLen = MaxPacketLen;
    const size_t placeCapacity = place ? place->entryCapacity() : 0;
    constexpr uint32_t kMinP81Len = static_cast<uint32_t>(kL2Int32AddrLen + kP81HeaderLen) + 1;
    if (place && placed == count && maxLen >= kMinP81Len)
        count = placed =
            ScanPlacedRun(place->placer(), frames, length, used, count, placeCapacity, maxLen, headerBytes);
    while (length - used > 9) {
        const uint8_t* f = frames + used;
        const uint32_t L = Be32(f + 3);
        // Resource messages of the 32-bit address form are most frames: their checks come first, with
        // the form's own shortest length. The checks that log stay out of the loop.
        if (f[0] == kFrameStartByte && f[2] == 0x81 && AddrTypeOf(f[1]) == Int32Addr && L >= kInt32MinLen &&
            L <= maxLen) [[likely]] {
            if (L > length - used) break;
            if (f[L - 1] != kFrameEndByte ||
                !P81LayoutOk(f, static_cast<uint32_t>(kL2Int32AddrLen), L, nullptr)) [[unlikely]]
                return ReportBadFrame(f, L);
            if (placed == count && count < placeCapacity &&
                !((Be32(f + kL2Int32AddrLen + 7) >> tt::kVConnFlagBit) & 1u)) [[likely]] {
                place->place(count, static_cast<uint32_t>(used));
                headerBytes += static_cast<uint32_t>(kL2Int32AddrLen) + Be16(f + kL2Int32AddrLen + 5) + 1;
                ++placed;
            }
        } else {
            if (f[0] != kFrameStartByte || L > maxLen || L < MinFrameLen(f[1])) {
                uint32_t ignored = 0;
                const int rc = CheckFrameHead(f, handle, ignored);
                return rc != 0 ? rc : kBadLayout;
            }
            if (L > length - used) break;
            if (f[L - 1] != kFrameEndByte || !FrameLayoutOk(f, L, nullptr)) return ReportBadFrame(f, L);
        }
        used += L;
        ++count;
    }
    return 0;
}

size_t IL2Parse::MissingBytes(evbuffer* input) const {
    const size_t n = evbuffer_get_length(input);
    uint8_t head[10];
    if (n < sizeof(head) ||
        evbuffer_copyout(input, head, sizeof(head)) != static_cast<ev_ssize_t>(sizeof(head)))
        return 0;
    uint32_t L = 0;
    if (head[0] != kFrameStartByte || (L = Be32(head + 3)) > MaxPacketLen || L < MinFrameLen(head[1]))
        return 0;
    return L > n ? L - n : 0;
}

int IL2Parse::ParseL2Frames(evbuffer* input, int handle, bool& close, void* context) {
    close = false;
    bool alone = false;  // the first chunk is one frame pulled together, handled without a batch
    for (;;) {
        size_t n = evbuffer_get_length(input);
        if (n <= 9) return 0;
        // Whole frames inside the first chunk are handled together (where they lie, or in one batch
        // with their messages) and drained together.
        evbuffer_iovec first{};
        if (evbuffer_peek(input, -1, nullptr, &first, 1) < 1) return 0;
        auto* chunk = static_cast<uint8_t*>(first.iov_base);
        const size_t length = first.iov_len;
        // The first frame is not all here yet (a large one arriving read by read): only its head is
        // checked until it is.
        if (length > 9 && Be32(chunk + 3) > n) {
            uint32_t L = 0;
            const int rc = CheckFrameHead(chunk, handle, L);
            close = rc != 0;
            return rc;
        }
        // A batch takes the chunk first, when it starts with a whole frame: one copy that streams the
        // bytes in, after which the frames are checked and handed on where they lie in the batch. (Read
        // frame by frame, each waiting on the one before for its place, they come in far slower.)
        const uint8_t* frames = chunk;
        size_t scan = length;  // the bytes at `frames` to cut frames from
        uint8_t first10[10];
        const uint8_t* start = chunk;
        if (length <= 9 && evbuffer_copyout(input, first10, sizeof(first10)) == sizeof(first10))
            start = first10;  // the few bytes left of a frame begun in the last read
        const bool pulledTogether = std::exchange(alone, false);
        if (BatchMessages && HandsOnMessages() && start[0] == kFrameStartByte &&
            (length > 9 || start != chunk) && !pulledTogether) {
            const uint32_t head = Be32(start + 3);
            if (head <= length) {
                // A large chunk's frames are handed on where they lie: the chunk goes to the batch once
                // they are checked, instead of being copied.
                const bool lend = length >= LendChunkBytes;
                m_batch = TakeBatch(chunk, lend ? 0 : length, length);
                if (m_batch && lend) m_batch->pointAt(chunk, length);
                if (m_batch) frames = m_batch->bytes();
            } else if (head < OwnBlockFrameLen && head > 9 && head <= n &&
                       SecondChunkBytes(input) >= LendChunkBytes &&
                       evbuffer_pullup(input, head)) {
                // A small frame begun in the last read, before a chunk large enough to be lent: it comes
                // together alone (a copy of its own bytes only) and goes on as a message of its own, and
                // the chunk after it is not copied.
                alone = true;
                continue;
            } else if ((head < OwnBlockFrameLen || head <= BatchFrameLen) && head > 9 && head <= n) {
                // The first frame is the end of one that ran over the last read: a small one and the
                // frames of the next chunk go in one batch, instead of the one frame being handled on
                // its own; a large one alone, copied once.
                evbuffer_iovec two[2]{};
                const int got = evbuffer_peek(input, -1, nullptr, two, 2);
                const size_t want =
                    head >= OwnBlockFrameLen
                        ? head
                        : std::min(n, std::max<size_t>(head, length + (got > 1 ? two[1].iov_len : 0)));
                m_batch = TakeBatch(chunk, length, want);
                evbuffer_ptr at{};
                if (m_batch && m_batch->extend(want) &&
                    evbuffer_ptr_set(input, &at, length, EVBUFFER_PTR_SET) == 0 &&
                    evbuffer_copyout_from(input, &at, m_batch->bytes() + length, want - length) ==
                        static_cast<ev_ssize_t>(want - length)) {
                    frames = m_batch->bytes();
                    scan = want;
                } else {
                    m_batch.reset();
                }
            }
        }
        size_t used = 0;
        size_t count = 0;
        // A read of resource messages only is placed in the batch while it is checked.
        constexpr size_t kMinP81Len = kL2Int32AddrLen + kP81HeaderLen + 1;
        FrameBatch* place = m_batch && TakesScannedFrames() && m_batch->reserveEntries(scan / kMinP81Len + 2)
                                ? m_batch.get()
                                : nullptr;
        size_t placed = 0;
        uint32_t headerBytes = 0;
        int rc = ScanFrames(frames, scan, handle, used, count, place, placed, headerBytes);
        // A small frame running over the chunk's end joins the batch too, copied out of the chunks it
        // lies in, instead of being handled on its own.
        if (rc == 0 && m_batch && used < scan && n - used > 9) {
            evbuffer_ptr at{};
            uint8_t head[10];
            if (evbuffer_ptr_set(input, &at, used, EVBUFFER_PTR_SET) == 0 &&
                evbuffer_copyout_from(input, &at, head, sizeof(head)) ==
                    static_cast<ev_ssize_t>(sizeof(head))) {
                const uint32_t L = Be32(head + 3);
                if (L < OwnBlockFrameLen && L > 9 && L <= n - used && m_batch->extend(used + L) &&
                    evbuffer_copyout_from(input, &at, m_batch->bytes() + used, L) ==
                        static_cast<ev_ssize_t>(L))
                    rc = ScanFrames(frames, used + L, handle, used, count, place, placed, headerBytes);
            }
        }
        // All placed: the handler need not see the frames one by one.
        const bool allPlaced = place && count != 0 && placed == count;
        if (m_batch && (count == 0 || !m_batch->reserve(count, allPlaced ? count : 0))) {
            // Nothing to hand on from it, or no memory for its frames' places: they go as messages of
            // their own from the chunk, without a frame the batch had taken from beyond it.
            m_batch.reset();
            frames = chunk;
            if (used > length) {
                used = count = 0;
                rc = ScanFrames(frames, length, handle, used, count, nullptr, placed, headerBytes);
            }
        }
        // A batch pointing at the chunk takes it over when its frames fill it, else a copy, before
        // anything is handed on.
        bool lent = false;
        if (m_batch && m_batch->pointsOutside()) {
            lent = rc == 0 && used <= length && length - used < OwnBlockFrameLen &&
                   LendChunk(input, length, used, *m_batch);
            if (!lent) m_batch->copyIn();
            frames = m_batch->bytes();
        }
        if (HandsOnMessages() && count != 0 && allPlaced && m_batch) {
            m_batchBegin = 0;
            NoteScannedFrames(headerBytes);
            DeliverGathered(handle);
            m_batch.reset();
        } else if (HandsOnMessages() && count != 0) {
            m_batchBegin = 0;
            size_t at = 0;
            if (!HandleFrames(const_cast<uint8_t*>(frames), used, handle, context, at)) {
                DeliverGathered(handle);
                m_batch.reset();
                if (!lent) evbuffer_drain(input, at);
                close = true;
                return kRefusedHandshake;
            }
            // Frames in the evbuffer's own chunk are drained after the messages are handed on.
            DeliverGathered(handle);
            m_batch.reset();
        }
        if (rc != 0) {
            if (!lent) evbuffer_drain(input, used);
            close = true;
            return rc;
        }
        if (used != 0) {
            if (!lent) evbuffer_drain(input, used);
            continue;
        }
        // The first frame runs over chunks.
        if (const int rc = ParseSpanningFrame(input, n, handle, close, context); rc != kMoreFrames) return rc;
    }
}

// The first frame of the input runs over its chunks: it is checked and handled alone, copied once (a
// large one into a block its handler may keep). kMoreFrames when the loop goes on with the frames
// after it; else what ParseL2Frames answers (0 too while the frame is not all here).
int IL2Parse::ParseSpanningFrame(evbuffer* input, size_t n, int handle, bool& close, void* context) {
    uint8_t head[10];
    evbuffer_copyout(input, head, sizeof(head));
    uint32_t L = 0;
    int rc = CheckFrameHead(head, handle, L);
    if (rc != 0) {
        close = true;
        return rc;
    }
    if (n < L) return 0;
    // A large frame is copied once, into a block its handler may keep as the message body: one of
    // the blocks earlier reads and frames gave back when one is free, so that a stream of large
    // frames reuses a few.
    uint8_t* block = nullptr;
    size_t capacity = 0;
    uint8_t* p = nullptr;
    if (L >= OwnBlockFrameLen) {
        block = static_cast<uint8_t*>(m_blocks->take(L, &capacity));
        if (!block) {
            capacity = L;
            block = static_cast<uint8_t*>(NetRealloc(nullptr, L));
        }
        if (block && evbuffer_remove(input, block, L) == static_cast<int>(L)) p = block;
    } else {
        p = evbuffer_pullup(input, static_cast<ssize_t>(L));
    }
    const bool copiedOut = p != nullptr && p == block;
    rc = p ? CheckWholeFrame(p, L) : kBadLayout;
    bool refused = false;
    if (rc == 0) {
        m_frameBlock = block;
        m_frameBlockCapacity = capacity;
        refused = HandsOnMessages() && !HandleFrame(p, handle, context);
        DeliverGathered(handle);
        block = m_frameBlock;
        m_frameBlock = nullptr;
    }
    if (block) m_blocks->keep(block, capacity);
    if (p && !copiedOut) evbuffer_drain(input, L);
    if (rc != 0 || refused) {
        close = true;
        return rc != 0 ? rc : kRefusedHandshake;
    }
    return kMoreFrames;
}

}  // namespace HalvexBase
