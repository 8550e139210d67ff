#include "net/FIFOQueue.h"

#include <algorithm>

namespace HalvexBase {

FIFOQueue::FIFOQueue(uint32_t capacity, Disposer disposer)
    : m_capacity(capacity), m_disposer(std::move(disposer)) {}

FIFOQueue::~FIFOQueue() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_disposer) {
        for (void* e : m_elements) m_disposer(e);
    }
    m_elements.clear();
}

int FIFOQueue::Push(void* element) {
    if (m_stopped) return kStopped;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_count >= m_capacity && !m_stopped) {
        ++m_waitingProducers;
        m_notFull.wait(lock);
        --m_waitingProducers;
    }
    if (m_count < m_capacity && !m_stopped) {
        m_elements.push_back(element);
        ++m_count;
        if (m_waitingConsumers) m_notEmpty.notify_one();
        return kOk;
    }
    return m_stopped ? kStopped : kRetry;
}

size_t FIFOQueue::PushBulk(void* const* elements, size_t n) {
    size_t pushed = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (pushed < n && !m_stopped) {
        if (m_count >= m_capacity) {
            ++m_waitingProducers;
            m_notFull.wait(lock);
            --m_waitingProducers;
            continue;
        }
        const size_t take = std::min<size_t>(n - pushed, m_capacity - m_count);
        m_elements.insert(m_elements.end(), elements + pushed, elements + pushed + take);
        m_count += static_cast<uint32_t>(take);
        pushed += take;
        if (m_waitingConsumers) {
            if (take == 1)
                m_notEmpty.notify_one();
            else
                m_notEmpty.notify_all();
        }
    }
    return pushed;
}

int FIFOQueue::Pop(void*& element) {
    if (m_stopped) return kStopped;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_elements.empty() && !m_stopped) {
        ++m_waitingConsumers;
        m_notEmpty.wait(lock);
        --m_waitingConsumers;
    }
    if (m_stopped) return kStopped;
    if (!m_elements.empty()) {
        element = m_elements.front();
        m_elements.pop_front();
        --m_count;
        if (m_waitingProducers) m_notFull.notify_one();
        return kOk;
    }
    return kRetry;
}

void FIFOQueue::Stop() {
    if (m_stopped) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notEmpty.notify_all();
    m_notFull.notify_all();
}

uint32_t FIFOQueue::Size() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

}  // namespace HalvexBase
