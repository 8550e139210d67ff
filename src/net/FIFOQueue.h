#pragma once
// Bounded blocking queue of pointers between the client service's threads.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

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

    // Each waits at most once (Pop may doze first, beside its producer): 0 done, 1 stopped, 2 condition still
    // unmet after a wake-up. An element of `weight` counts that many against the capacity (an element
    // standing for several messages), and its `bytes` against the byte capacity; one heavier than either goes
    // in alone into an empty queue.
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
    // A consumer's doze beside its producer, the most an element then waits for it unless the queue
    // passes half: about twenty reads of a busy link, a sixth of what the receive queue holds.
    static constexpr std::chrono::microseconds kDoze{100};
    // Room enough for a waiting producer to be woken: at most half of the count and of the bytes held.
    bool roomForWaiting() const {
        return m_count <= m_capacity / 2 && (m_byteCapacity == 0 || m_bytes <= m_byteCapacity / 2);
    }
    void notePushCpu();
    // The consumers' wait a push tells one of, counted as told: a sleeping one not yet told, else, past
    // half, a dozing one; null when none.
    std::condition_variable* tellConsumer();
    // The same for a waiting producer, once there is room enough.
    bool tellProducer();
    const uint32_t m_capacity;
    const size_t m_byteCapacity;
    uint32_t m_count = 0;
    size_t m_bytes = 0;
    std::mutex m_mutex;
    std::condition_variable m_notEmpty;
    // Dozing consumers wait apart from sleeping ones: a wake meant for a sleeper must not end a doze instead.
    std::condition_variable m_dozeEnd;
    std::condition_variable m_notFull;
    struct Entry {
        void* element;
        uint32_t weight;
        size_t bytes;
    };
    // The entries in order, in one buffer reused as they come and go: a deque would allocate a node
    // every few entries on the pushing thread and free it on the popping one.
    class Ring {
      public:
        bool empty() const { return m_size == 0; }
        size_t size() const { return m_size; }
        const Entry& front() const { return m_slots[m_head]; }
        const Entry& at(size_t i) const { return m_slots[(m_head + i) & (m_slots.size() - 1)]; }
        void push_back(const Entry& e) {
            if (m_size == m_slots.size()) grow();
            m_slots[(m_head + m_size) & (m_slots.size() - 1)] = e;
            ++m_size;
        }
        void pop_front() {
            m_head = (m_head + 1) & (m_slots.size() - 1);
            --m_size;
        }
        void clear() { m_head = m_size = 0; }

      private:
        void grow() {
            std::vector<Entry> grown(std::max<size_t>(16, m_slots.size() * 2));
            for (size_t i = 0; i < m_size; ++i) grown[i] = at(i);
            m_slots = std::move(grown);
            m_head = 0;
        }
        std::vector<Entry> m_slots;  // a power of two of them
        size_t m_head = 0;
        size_t m_size = 0;
    };
    Ring m_elements;
    std::atomic<size_t> m_entries{0};  // m_elements.size(), read without the lock
    std::atomic<bool> m_stopped{false};
    uint32_t m_waitingProducers = 0;
    uint32_t m_waitingConsumers = 0;
    uint32_t m_dozingConsumers = 0;  // in a doze, woken by a push only once the queue is past half
    // Waiters told to wake that have not yet left their wait: each is told once. On a busy machine a
    // woken thread may wait milliseconds for a processor, and every push or pop meanwhile would tell it
    // again, a system call each.
    uint32_t m_wokenProducers = 0;
    uint32_t m_wokenConsumers = 0;
    uint32_t m_wokenDozers = 0;
    // The CPU the last push ran on: a consumer there would spin only while its producer cannot run.
    std::atomic<int> m_pushCpu{-1};
    Disposer m_disposer;
};

}  // namespace HalvexBase
