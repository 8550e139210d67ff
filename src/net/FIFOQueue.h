#pragma once
// Bounded blocking queue of pointers between the client service's threads.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace HalvexBase {

class FIFOQueue {
  public:
    enum Result { kOk = 0, kStopped = 1, kRetry = 2 };
    using Disposer = std::function<void(void*)>;

    // byteCapacity: when not 0, the bytes the queued elements stand for are bounded too.
    explicit FIFOQueue(uint32_t capacity, Disposer disposer = {}, size_t byteCapacity = 0);
    // Hands every element still held to the disposer, oldest first.
    virtual ~FIFOQueue();
    FIFOQueue(const FIFOQueue&) = delete;
    FIFOQueue& operator=(const FIFOQueue&) = delete;

    // Each waits at most once: 0 done, 1 stopped, 2 condition still unmet after a wake-up. An element
    // of `weight` counts that many against the capacity (an element standing for several messages), and
    // its `bytes` against the byte capacity; one heavier than either goes in alone into an empty queue.
    int Push(void* element, uint32_t weight = 1, size_t bytes = 0);
    // Pushes them in order under one lock, waiting while the queue is full; how many went in (fewer only
    // when the queue stopped).
    size_t PushBulk(void* const* elements, size_t n);
    int Pop(void*& element);
    void Stop();

    uint32_t Size();
    // The bytes the queued elements stand for.
    size_t Bytes();

  private:
    static constexpr int kSpins = 2000;  // a few tens of microseconds
    const uint32_t m_capacity;
    const size_t m_byteCapacity;
    uint32_t m_count = 0;
    size_t m_bytes = 0;
    std::mutex m_mutex;
    std::condition_variable m_notEmpty;
    std::condition_variable m_notFull;
    struct Entry {
        void* element;
        uint32_t weight;
        size_t bytes;
    };
    std::deque<Entry> m_elements;
    std::atomic<size_t> m_entries{0};  // m_elements.size(), read without the lock
    std::atomic<bool> m_stopped{false};
    uint32_t m_waitingProducers = 0;
    uint32_t m_waitingConsumers = 0;
    Disposer m_disposer;
};

}  // namespace HalvexBase
