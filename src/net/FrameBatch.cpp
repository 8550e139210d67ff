#include "net/FrameBatch.h"

#include <cstdlib>
#include <cstring>

#include "net/NetAlloc.h"

namespace HalvexBase {

std::shared_ptr<FrameBatch> FrameBatch::Make(const uint8_t* frames, size_t length, size_t count) {
    void* block = NetRealloc(nullptr, count * sizeof(Slot) + length);
    if (!block) return nullptr;
    std::shared_ptr<FrameBatch> batch(new (std::nothrow) FrameBatch());
    if (!batch) {
        free(block);
        return nullptr;
    }
    batch->m_slots = static_cast<Slot*>(block);
    batch->m_bytes = static_cast<uint8_t*>(block) + count * sizeof(Slot);
    batch->m_length = length;
    batch->m_count = count;
    if (length) memcpy(batch->m_bytes, frames, length);
    batch->m_self = batch;
    return batch;
}

FrameBatch::~FrameBatch() {
    for (size_t i = 0; i < m_made; ++i) {
        m_slots[i].made->~CMSMessage();
        m_slots[i].madeBody->~CMSMessageBody();
    }
    free(m_slots);
}

}  // namespace HalvexBase
