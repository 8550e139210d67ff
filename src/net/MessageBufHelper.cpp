/*
 * Collects bytes in one heap block that is enlarged as writes need it. Writes land at m_pos and
 * m_length follows; if Grow() fails, the write is dropped and m_failed stays set, even after
 * Take(). Take() passes ownership of the block to the caller, so the destructor then has nothing
 * to free.
 */
#include "net/MessageBufHelper.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "net/NetAlloc.h"
#include "net/NetLog.h"

namespace HalvexBase {

MessageBufHelper::MessageBufHelper(int32_t capacity) {
    if (capacity > 0) Grow(capacity);
}

MessageBufHelper::~MessageBufHelper() {
    free(m_data);
}

bool MessageBufHelper::Grow(int32_t n) {
    if (n <= 0) return true;
    // Compared by subtraction because m_capacity + n itself could overflow.
    if (m_capacity > INT32_MAX - n) {
        HXNET_LOG_ERROR("malloc fail,size is %d", n);
        m_failed = true;
        return false;
    }
    // The result goes to a separate pointer: a failed realloc leaves the old block valid, and
    // m_data must still own it.
    void* block = NetRealloc(m_data, static_cast<size_t>(m_capacity) + static_cast<size_t>(n));
    if (!block) {
        HXNET_LOG_ERROR("malloc fail,size is %d", n);
        m_failed = true;
        return false;
    }
    if (!m_data) m_pos = m_length = 0;
    m_data = static_cast<uint8_t*>(block);
    m_capacity += n;
    return true;
}

void MessageBufHelper::Append(const void* bytes, size_t n) {
    if (n == 0) return;
    if (n > static_cast<size_t>(INT32_MAX)) {
        m_failed = true;
        return;
    }
    // An exact fit grows too: with capacity 16, position 10 and 6 bytes to write, the capacity
    // becomes 22 and 6 bytes stay spare.
    if (static_cast<int64_t>(n) >= m_capacity - m_pos && !Grow(static_cast<int32_t>(n))) return;
    memcpy(m_data + m_pos, bytes, n);
    m_pos += static_cast<int32_t>(n);
    m_length = m_pos;
}

void MessageBufHelper::PushByte(uint8_t byte) {
    if (m_capacity - m_pos <= 1 && !Grow(1)) return;
    m_data[m_pos++] = byte;
    m_length = m_pos;
}

void MessageBufHelper::WriteRaw(const void* bytes, size_t n) {
    if (static_cast<int64_t>(m_capacity - m_pos) <= static_cast<int64_t>(n) && !Grow(static_cast<int32_t>(n)))
        return;
    memcpy(m_data + m_pos, bytes, n);
    m_pos += static_cast<int32_t>(n);
    m_length = m_pos;
}

void MessageBufHelper::Take(void** data, size_t* length) {
    *data = m_data;
    *length = static_cast<size_t>(m_length);
    m_data = nullptr;
    m_pos = m_capacity = m_length = 0;
}

}  // namespace HalvexBase
